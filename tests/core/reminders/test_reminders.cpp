#include "core/reminders/reminders.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
const QTimeZone kBerlin("Europe/Berlin");

QDateTime local(int y, int mo, int d, int h, int mi, const QTimeZone &zone = kBerlin) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone);
}

struct ReminderFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store{new PreferenceStore(dir.filePath("prefs.db"))};
    LocalNotifications service{store.get()};
    QDateTime now = local(2026, 12, 14, 12, 0); // a Monday

    void SetUp() override {
        service.setClock({[this] { return now; }, kBerlin});
    }
    std::optional<Notification> scheduled(int id) const {
        for (const Notification &n : service.pending())
            if (n.id == id)
                return n;
        return std::nullopt;
    }
};
} // namespace

TEST(ReminderTimes, DailyAndWeeklyWalks) {
    struct Case {
        const char *what;
        QDateTime now;
        int dayOfWeek; // 0: daily
        int hour, minute;
        QDateTime expected;
    };
    const Case cases[] = {
        {"later today", local(2026, 12, 14, 19, 59), 0, 20, 0, local(2026, 12, 14, 20, 0)},
        {"exactly now goes to tomorrow", local(2026, 12, 14, 20, 0), 0, 20, 0, local(2026, 12, 15, 20, 0)},
        {"friday before nine", local(2026, 12, 18, 8, 59), Qt::Friday, 9, 0, local(2026, 12, 18, 9, 0)},
        {"friday at nine", local(2026, 12, 18, 9, 0), Qt::Friday, 9, 0, local(2026, 12, 25, 9, 0)},
        {"monday fast from tuesday", local(2026, 12, 15, 4, 0), Qt::Monday, 5, 30,
         local(2026, 12, 21, 5, 30)},
        {"thursday fast", local(2026, 12, 14, 6, 0), Qt::Thursday, 5, 30, local(2026, 12, 17, 5, 30)},
        // 02:30 is skipped on 29 March: the reminder comes an hour later on the clock
        {"skipped hour", local(2026, 3, 29, 1, 0), 0, 2, 30,
         QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc())},
        // 02:30 happens twice on 25 October: the first one
        {"repeated hour", local(2026, 10, 25, 1, 0), 0, 2, 30,
         QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc())},
        {"day after the change keeps wall time", local(2026, 3, 29, 21, 0), 0, 20, 0,
         local(2026, 3, 30, 20, 0)},
    };
    for (const Case &c : cases) {
        const QDateTime got = c.dayOfWeek ? nextWeekday(c.now, kBerlin, c.dayOfWeek, c.hour, c.minute)
                                          : nextDaily(c.now, kBerlin, c.hour, c.minute);
        EXPECT_EQ(got.toUTC(), c.expected.toUTC())
            << c.what << ": " << got.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(nextDaily(local(2026, 3, 29, 1, 0), kBerlin, 2, 30).toTimeZone(kBerlin).time(), QTime(3, 30));
}

TEST(ReminderTimes, ShortAyahAdvancesAtUtcMidnight) {
    const QDateTime day0(QDate(2020, 1, 1), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(ShortAyahReminders::ayahFor(5101, day0).ayah, 5);   // 94:5
    EXPECT_EQ(ShortAyahReminders::ayahFor(5102, day0).surah, 53); // 53:32
    EXPECT_EQ(ShortAyahReminders::ayahFor(5103, day0).surah, 9);  // 9:40
    const ShortAyah tenth = ShortAyahReminders::ayahFor(5101, day0.addDays(9));
    EXPECT_EQ(QString("%1:%2").arg(tenth.surah).arg(tenth.ayah), "94:6");

    // the same evening in Riyadh, either side of 00:00 UTC
    const QDateTime before(QDate(2026, 12, 14), QTime(23, 59), QTimeZone::utc());
    const auto a = ShortAyahReminders::ayahFor(5102, before);
    const auto b = ShortAyahReminders::ayahFor(5102, before.addSecs(120));
    EXPECT_NE(a.text, b.text);
    EXPECT_EQ(ShortAyahReminders::ayahFor(5102, before.addDays(-9)).text, b.text);
}

TEST_F(ReminderFixture, SettingsClampPersistAndRearm) {
    ShortAyahReminders ayahs(store.get(), &service);
    ayahs.setMorning(true, 25, 61);
    EXPECT_EQ(ayahs.morning().hour, 23);
    EXPECT_EQ(store->getInt("short_ayah_morning_hour"), 23);
    EXPECT_EQ(store->getInt("short_ayah_morning_minute"), 59);
    const auto n = scheduled(5101);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->when.toUTC(), local(2026, 12, 14, 23, 59).toUTC());
    EXPECT_EQ(n->title, "صباح الخير 🌅");
    EXPECT_TRUE(n->body.endsWith("  •  انقر لسماعها"));
    EXPECT_TRUE(n->payload.startsWith("short_ayah:"));

    store->setInt("short_ayah_evening_minute", -3);
    store->setInt("short_ayah_night_hour", 99);
    ShortAyahReminders reloaded(store.get(), &service);
    reloaded.load();
    EXPECT_EQ(reloaded.evening().minute, 0);
    EXPECT_EQ(reloaded.night().hour, 23);
    EXPECT_TRUE(reloaded.morning().enabled);

    ayahs.setMorning(false);
    EXPECT_FALSE(scheduled(5101));

    ReadingReminders reading(store.get(), &service);
    reading.load();
    EXPECT_EQ(reading.hour(), 20);
    reading.rescheduleAll();
    EXPECT_FALSE(scheduled(5001)) << "off by default";
    reading.setDaily(true);
    reading.setKahf(true);
    EXPECT_EQ(scheduled(5001)->when.toUTC(), local(2026, 12, 14, 20, 0).toUTC());
    EXPECT_EQ(scheduled(5002)->when.toUTC(), local(2026, 12, 18, 9, 0).toUTC());
    EXPECT_EQ(scheduled(5002)->title, "جمعة مباركة");

    TrackerReminders tracker(store.get(), &service);
    tracker.load();
    tracker.rescheduleAll();
    EXPECT_EQ(scheduled(5201)->when.toUTC(), local(2026, 12, 14, 17, 0).toUTC());
    EXPECT_EQ(scheduled(5203)->when.toUTC(), local(2026, 12, 21, 5, 30).toUTC());
    store->setBool("tracker_reminder_fasting", false);
    tracker.load();
    tracker.rescheduleAll();
    EXPECT_FALSE(scheduled(5203));
    EXPECT_FALSE(scheduled(5204));
    EXPECT_TRUE(scheduled(5202));
}

TEST_F(ReminderFixture, PayloadsAndNavigation) {
    ShortAyahReminders ayahs(store.get(), &service);
    for (const char *bad : {"short_ayah:2", "short_ayah:x:5", "khatma:2:5", "short_ayah:2:5:1", ""}) {
        ayahs.stash(bad);
        EXPECT_FALSE(ayahs.pending()) << bad;
    }
    QList<std::pair<int, int>> opened;
    bool navigatorReady = false;
    ayahs.setNavigator([&](int s, int a) {
        if (!navigatorReady)
            return false;
        opened.append({s, a});
        return true;
    });
    ayahs.stash("short_ayah:94:6");
    ayahs.navigateToPending();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(ayahs.pending()) << "kept until the navigator exists";

    navigatorReady = true;
    ayahs.navigateToPending();
    ayahs.navigateToPending();
    EXPECT_EQ(opened, (QList<std::pair<int, int>>{{94, 6}}));
}

TEST_F(ReminderFixture, TapOnNotificationOpensTheAyah) {
    class TapPresenter : public NotificationPresenter {
      public:
        void present(const Notification &, Done done) override {
            if (done)
                done({true, {}});
        }
        void tap(const QString &payload) { emit activated(5101, payload); }
    } presenter;
    service.setPresenter(&presenter);
    ShortAyahReminders ayahs(store.get(), &service);
    QList<std::pair<int, int>> opened;
    ayahs.setNavigator([&](int s, int a) {
        opened.append({s, a});
        return true;
    });
    ayahs.requestPermissions();
    presenter.tap("short_ayah:2:153");
    EXPECT_EQ(opened, (QList<std::pair<int, int>>{{2, 153}}));

    ShortAyahReminders later(store.get(), &service);
    later.checkLaunch();
    EXPECT_EQ(later.pending(), std::make_pair(2, 153)) << "the launch payload is stashed";
}
