#include "core/clock/app_clock.h"
#include "core/l10n/l10n.h"
#include "features/devotions/adhkar_screen.h"
#include "features/devotions/haptic_feedback.h"
#include "features/devotions/ibadah_journal_screen.h"
#include "features/devotions/knowledge_screen.h"
#include "features/devotions/tasbeeh_screen.h"
#include "preference_store.h"
#include "widgets/modal_overlay.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class PagesTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    QStringList haptics;
    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        HapticFeedback::run = [this](bool heavy) { haptics << (heavy ? "heavy" : "light"); };
    }
    void TearDown() override {
        l10n::setCurrentLocale(std::nullopt);
        HapticFeedback::run = [](bool) {};
        Clock::resetApp();
    }
};

TEST_F(PagesTest, AdhkarListAndCounterCards) {
    AdhkarScreen list;
    ASSERT_NE(list.card(8), nullptr);
    QStringList texts;
    for (QLabel *l : list.card(8)->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Distress & Worry")));
    QStringList afterPrayer;
    for (QLabel *l : list.card(3)->findChildren<QLabel *>())
        afterPrayer << l->text();
    EXPECT_TRUE(afterPrayer.contains(QStringLiteral("7 adhkar")));

    const AdhkarCategory &morning = Adhkar::categories().first();
    AdhkarDetailScreen page(morning);
    // Row 5 is said once: one tap finishes it, the next starts it over.
    EXPECT_EQ(page.counterText(4), QStringLiteral("1"));
    QTest::mouseClick(page.card(4), Qt::LeftButton);
    EXPECT_EQ(page.counterText(4), QStringLiteral("✓"));
    EXPECT_EQ(page.statusText(4), QStringLiteral("Done — tap to repeat"));
    QTest::mouseClick(page.card(4), Qt::LeftButton);
    EXPECT_EQ(page.counterText(4), QStringLiteral("1"));
    EXPECT_EQ(page.statusText(4), QStringLiteral("Tap to count"));
    EXPECT_EQ(haptics, QStringList({"heavy", "light"}));
    // Another page of the same category starts from the full counts.
    page.tap(1);
    EXPECT_EQ(page.counterText(1), QStringLiteral("2"));
    EXPECT_EQ(AdhkarDetailScreen(morning).counterText(1), QStringLiteral("3"));
}

TEST_F(PagesTest, TasbeehCountsAndAsksBeforeResettingAll) {
    prefs.setInt("tasbeeh_count", 31);
    prefs.setInt("tasbeeh_target", 33);
    QWidget window;
    window.resize(420, 860);
    auto *page = new TasbeehScreen(&prefs, &window);
    page->resize(420, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(page->dial(), Qt::LeftButton);
    QTest::mouseClick(page->dial(), Qt::LeftButton);
    EXPECT_EQ(page->counter().count(), 0);
    EXPECT_EQ(page->counter().cycles(), 1);
    EXPECT_EQ(haptics, QStringList({"light", "heavy"}));
    EXPECT_EQ(page->roundsLabel()->text(), QStringLiteral("Rounds: 1"));
    EXPECT_TRUE(page->targetChips()[0]->isChecked());

    // Cancel keeps everything; Reset clears the count and the rounds.
    for (const bool confirm : {false, true}) {
        QTest::mouseClick(page->resetAllButton(), Qt::LeftButton);
        QPointer<ModalOverlay> alert = window.findChild<ModalOverlay *>(QStringLiteral("resetAllConfirm"));
        ASSERT_NE(alert, nullptr);
        alert->close(confirm);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alert; }, 5000));
        EXPECT_EQ(page->counter().cycles(), confirm ? 0 : 1);
    }
    EXPECT_EQ(prefs.getInt("tasbeeh_cycles"), 0);
}

// At the narrow width every phrase chip is in sight whole, in either language.
TEST_F(PagesTest, TasbeehPhrasesAllShowAtANarrowWidth) {
    for (const char *language : {"en", "ar"}) {
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(language)));
        QWidget window;
        window.resize(420, 860);
        auto *page = new TasbeehScreen(&prefs, &window);
        page->resize(420, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto allInSight = [page] {
            for (QPushButton *chip : page->phraseChips())
                if (chip->visibleRegion().boundingRect() != chip->rect())
                    return false;
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor(allInSight, 5000)) << language;
    }
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
}

// On a desktop the dial counts from the keyboard too: Space and Return as a
// tap, a held key once.
TEST_F(PagesTest, TasbeehCountsFromTheKeyboard) {
    prefs.setInt("tasbeeh_count", 0);
    prefs.setInt("tasbeeh_target", 33);
    QWidget window;
    window.resize(420, 860);
    auto *page = new TasbeehScreen(&prefs, &window);
    page->resize(420, 860);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(page->dial()->hasFocus());
    QTest::keyClick(page->dial(), Qt::Key_Space);
    QTest::keyClick(page->dial(), Qt::Key_Return);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(page->dial(), &held);
    EXPECT_EQ(page->counter().count(), 2);
}

TEST_F(PagesTest, JournalTicksTodayAndShowsTheHint) {
    Clock c;
    c.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(20, 0)); };
    c.zone = QTimeZone("Africa/Cairo");
    Clock::setApp(c);
    for (int i = 1; i <= 4; ++i)
        prefs.setStringList(IbadahJournal::dayKey(QDate(2026, 3, 7).addDays(-i)),
                            {"dhuhr", "asr", "maghrib", "isha"});
    IbadahJournalScreen page(&prefs);
    ASSERT_TRUE(page.hintCard()->isVisibleTo(&page));
    EXPECT_EQ(page.hintLabel()->text(),
              QStringLiteral("You miss Fajr most — make it your focus this week 🤍"));
    EXPECT_EQ(page.doneLabel()->text(), QStringLiteral("0/7"));
    page.boxes()[0]->click();
    page.boxes()[5]->click();
    EXPECT_EQ(prefs.getStringList("ibadah_2026_03_07"), QStringList({"fajr", "quran"}));
    EXPECT_EQ(page.doneLabel()->text(), QStringLiteral("2/7"));
    // A list replaced behind the page's back is the one the next tick updates.
    prefs.setStringList("ibadah_2026_03_07", {"isha"});
    page.boxes()[1]->click();
    EXPECT_EQ(prefs.getStringList("ibadah_2026_03_07"), QStringList({"isha", "dhuhr"}));
    EXPECT_TRUE(page.boxes()[4]->isChecked());
    EXPECT_FALSE(page.boxes()[0]->isChecked());
    EXPECT_EQ(page.streakLabel()->text(), QStringLiteral("Streak: 0 days"));
}
} // namespace

// The knowledge intro says what this build offers: reading inside the app,
// offline where article texts ship, with a connection where none do (the
// build as packaged).
TEST_F(PagesTest, KnowledgeIntroSaysWhatTheBuildOffers) {
    KnowledgeArticles &articles = KnowledgeArticles::instance();
    const QString packaged = articles.path;
    QFile f(dir.filePath("articles.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"ar":{"غزوة بدر":"نص"},"en":{"Battle of Badr":"text"}})");
    f.close();
    struct Case {
        QString path;
        const char *locale;
        QString says;
    };
    const QString online = QStringLiteral("each topic is read in full inside the app when a connection is available");
    for (const Case &c :
         {Case{packaged, "en", online}, Case{dir.filePath("none.json"), "en", online},
          Case{packaged, "ar", QStringLiteral("يُقرأ كل موضوع كاملاً داخل التطبيق عند توفّر الاتصال بالإنترنت")},
          Case{f.fileName(), "en", QStringLiteral("each topic is read in full inside the app")},
          Case{f.fileName(), "ar", QStringLiteral("يُقرأ كل موضوع كاملاً داخل التطبيق")}}) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.locale);
        articles.reset();
        articles.path = c.path;
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(c.locale)));
        KnowledgeScreen screen;
        auto *intro = screen.findChild<QLabel *>(QStringLiteral("knowledgeIntro"));
        ASSERT_TRUE(intro);
        EXPECT_TRUE(intro->text().contains(c.says)) << intro->text().toStdString();
    }
    articles.reset();
    articles.path = packaged;
}
