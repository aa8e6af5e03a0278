#include "core/l10n/l10n.h"
#include "core/reminders/reminders.h"
#include "features/settings/reminders_section.h"
#include "preference_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class RemindersTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.sqlite")};
    LocalNotifications service{&store};
    ReadingReminders reading{&store, &service};
    ShortAyahReminders ayahs{&store, &service};
    std::unique_ptr<RemindersSection> section;
    std::optional<QTime> nextPick;
    int picks = 0;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        const QTimeZone zone("Africa/Cairo");
        service.setClock({[zone] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0), zone); }, zone});
        ReadingReminders::setInstance(&reading);
        ShortAyahReminders::setInstance(&ayahs);
        RemindersSection::timePicker = [this](QWidget *, QTime, auto done) {
            ++picks;
            done(nextPick);
        };
        section = std::make_unique<RemindersSection>();
        section->resize(420, 900);
        section->show();
    }
    void TearDown() override {
        section.reset();
        ReadingReminders::setInstance(nullptr);
        ShortAyahReminders::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
    }
    // The shown card of a reminder (0 daily, 1 Friday, 2..4 the slots).
    QWidget *card(int item) {
        for (QWidget *c : section->findChildren<QWidget *>(QStringLiteral("reminderCard")))
            if (c->property("item").toInt() == item && !c->parentWidget()->isHidden())
                return c;
        return nullptr;
    }
    QCheckBox *toggle(int item) {
        return card(item)->findChild<QCheckBox *>(QStringLiteral("reminderControl"));
    }
    QWidget *timeRow(int item) {
        for (QWidget *w : card(item)->findChildren<QWidget *>(QStringLiteral("reminderControl")))
            if (w->property("timeRow").toBool())
                return w;
        return nullptr;
    }
    QString subtitle(int item) { return card(item)->findChild<QLabel *>(QStringLiteral("subtitle"))->text(); }
    bool armed(int id) {
        for (const Notification &n : service.pending())
            if (n.id == id)
                return true;
        return false;
    }
};

TEST_F(RemindersTest, SwitchingOnArmsWithTheStoredTimeAndOffKeepsIt) {
    struct Case {
        int item;
        int id;
        const char *time;
    };
    for (const Case &c :
         {Case{0, 5001, "20:00"}, Case{2, 5101, "07:00"}, Case{3, 5102, "18:00"}, Case{4, 5103, "22:00"}}) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(timeRow(c.item), nullptr);
        toggle(c.item)->click();
        EXPECT_TRUE(armed(c.id));
        EXPECT_EQ(subtitle(c.item), QStringLiteral("Daily at ") + QLatin1String(c.time));
        ASSERT_NE(timeRow(c.item), nullptr);
        EXPECT_EQ(timeRow(c.item)->findChild<QLabel *>(QStringLiteral("timeValue"))->text(),
                  QLatin1String(c.time));
        toggle(c.item)->click();
        EXPECT_FALSE(armed(c.id));
        EXPECT_EQ(timeRow(c.item), nullptr);
        toggle(c.item)->click();
        EXPECT_EQ(subtitle(c.item), QStringLiteral("Daily at ") + QLatin1String(c.time));
    }
    // The Friday reminder: fixed time, no time row.
    toggle(1)->click();
    EXPECT_TRUE(reading.kahfEnabled());
    EXPECT_TRUE(armed(5002));
    EXPECT_EQ(subtitle(1), QStringLiteral("Every Friday morning at 09:00"));
    EXPECT_EQ(timeRow(1), nullptr);
}

TEST_F(RemindersTest, PickingATimeKeepsTheReminderOnAndDismissingChangesNothing) {
    toggle(0)->click();
    nextPick = QTime(7, 5);
    QTest::mouseClick(timeRow(0), Qt::LeftButton);
    EXPECT_TRUE(reading.dailyEnabled());
    EXPECT_EQ(reading.hour(), 7);
    EXPECT_EQ(reading.minute(), 5);
    EXPECT_EQ(subtitle(0), QStringLiteral("Daily at 07:05"));

    nextPick.reset();
    QTest::mouseClick(timeRow(0), Qt::LeftButton);
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(reading.hour(), 7);

    toggle(4)->click();
    nextPick = QTime(0, 0);
    QTest::mouseClick(timeRow(4), Qt::LeftButton);
    EXPECT_EQ(subtitle(4), QStringLiteral("Daily at 00:00"));
    EXPECT_TRUE(ayahs.night().enabled);
}

TEST_F(RemindersTest, ASecondTapWhileAStepRunsIsIgnored) {
    // The step's setter announces its change; a tap that arrives then is dropped.
    bool tried = false;
    QObject::connect(&reading, &ReminderService::changed, section.get(), [&] {
        if (tried)
            return;
        tried = true;
        EXPECT_TRUE(section->isBusy());
        EXPECT_FALSE(toggle(2)->isEnabled());
        emit toggle(2)->toggled(true);
    });
    toggle(0)->click();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(reading.dailyEnabled());
    EXPECT_FALSE(ayahs.morning().enabled);
    EXPECT_FALSE(section->isBusy());
    EXPECT_TRUE(toggle(2)->isEnabled());
}

TEST(ReminderTimeText, PadsHoursAndMinutes) {
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(RemindersSection::formatTime(7, 5), QStringLiteral("07:05"));
    EXPECT_EQ(RemindersSection::formatTime(0, 0), QStringLiteral("00:00"));
    EXPECT_EQ(RemindersSection::formatTime(23, 59), QStringLiteral("23:59"));
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    EXPECT_EQ(RemindersSection::formatTime(7, 5), QStringLiteral("٠٧:٠٥"));
    l10n::setCurrentLocale(std::nullopt);
}
} // namespace
