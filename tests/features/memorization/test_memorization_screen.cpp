#include "tests/features/memorization/memo_fakes.h"

#include "core/khatma/khatma_plan.h"
#include "core/l10n/l10n.h"
#include "core/memorization/memorization_store.h"
#include "features/memorization/khatma_planner_screen.h"
#include "features/memorization/memorization_screen.h"
#include "widgets/card.h"
#include "widgets/modal_overlay.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>

namespace {

TEST(MemorizationPercent, TextFollowsTheShareOfTheMushaf) {
    const struct {
        int ayahs;
        const char *text;
    } cases[] = {{0, "0.0"}, {3, "<0.1"}, {7, "0.1"}, {349, "5.6"}, {750, "12"}, {6236, "100"}};
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    for (const auto &c : cases)
        EXPECT_EQ(MemorizationScreen::percentText(c.ayahs), QString::fromLatin1(c.text)) << c.ayahs;
    // The Arabic interface writes the same number in its own digits.
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    EXPECT_EQ(MemorizationScreen::percentText(349), QStringLiteral("٥٫٦"));
    EXPECT_EQ(MemorizationScreen::percentText(3), QStringLiteral("<٠٫١"));
    l10n::setCurrentLocale(std::nullopt);
}

class MemorizationScreenTest : public MemoFixture {
  protected:
    MemorizationStore store{&prefs};
    QList<std::pair<int, MemorizationScreen::Finished>> opened;

    void SetUp() override {
        MemoFixture::SetUp();
        store.load();
        MemorizationScreen::setChallengeOpener(
            [this](QWidget *, int surah, MemorizationScreen::Finished done) {
                opened.append({surah, std::move(done)});
            });
    }
    void TearDown() override {
        MemorizationScreen::setChallengeOpener({});
        MemoFixture::TearDown();
    }
    ModalOverlay *dialog(MemorizationScreen *s) {
        QCoreApplication::processEvents();
        return s->dialog() && !s->dialog()->isClosed() ? s->dialog() : nullptr;
    }
    void press(MemorizationScreen *s, const QString &button) {
        ModalOverlay *d = dialog(s);
        ASSERT_TRUE(d);
        auto *b = d->findChild<QPushButton *>(button);
        ASSERT_TRUE(b) << button.toStdString();
        b->click();
        QCoreApplication::processEvents();
    }
};

TEST_F(MemorizationScreenTest, SummaryCountsMemorisedSurahsAndThoseInProgress) {
    auto *s = show(new MemorizationScreen(&store));
    EXPECT_EQ(s->countLabel()->text(), "0 surahs");
    EXPECT_EQ(s->percentLabel()->text(), "0.0% of the Mushaf");
    store.setStatus(1, MemoStatus::memorized);
    store.setStatus(36, MemoStatus::learning);
    store.setStatus(67, MemoStatus::learning);
    EXPECT_EQ(s->countLabel()->text(), "1 surahs");
    EXPECT_EQ(s->percentLabel()->text(), "0.1% of the Mushaf · 2 in progress");
    EXPECT_EQ(s->tile(36)->findChild<QLabel *>("status")->property("status").toInt(),
              int(MemoStatus::learning));
    // The surahs are named in the interface's language.
    EXPECT_EQ(s->tile(36)->findChild<QLabel *>("memoSurahName")->text(), "Ya-Sin");
    for (int n = 1; n <= 114; ++n)
        store.setStatus(n, MemoStatus::memorized);
    EXPECT_EQ(s->percentLabel()->text(), "100% of the Mushaf");
    EXPECT_EQ(s->progress()->value(), s->progress()->maximum());
}

TEST_F(MemorizationScreenTest, OnlyAPassedChallengeMarksASurahMemorised) {
    const struct {
        int accuracy;
        MemoStatus after;
        bool message;
    } cases[] = {{79, MemoStatus::learning, false},
                 {80, MemoStatus::memorized, true},
                 {100, MemoStatus::memorized, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.accuracy);
        store.setStatus(112, MemoStatus::none);
        opened.clear();
        auto *s = show(new MemorizationScreen(&store));
        s->_onTapSurah(112);
        EXPECT_EQ(store.statusOf(112), MemoStatus::learning);
        EXPECT_FALSE(dialog(s)) << "the first tap asks nothing";
        s->_onTapSurah(112);
        ModalOverlay *d = dialog(s);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QLabel *>("alertTitle")->text(), "Confirm memorization");
        EXPECT_TRUE(
            d->findChild<QLabel *>("alertMessage")->text().startsWith("To mark \"Al-Ikhlas\" as memorized"));
        press(s, "alertConfirm");
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].first, 112);
        opened[0].second(112, c.accuracy);
        EXPECT_EQ(store.statusOf(112), c.after);
        EXPECT_EQ(snack() == "Well done! \"Al-Ikhlas\" saved as memorized 🎉", c.message)
            << snack().toStdString();
        delete s;
        hideSnackBar(window.get());
    }
}

TEST_F(MemorizationScreenTest, LaterOrDismissKeepsTheSurahInProgress) {
    store.setStatus(113, MemoStatus::learning);
    auto *s = show(new MemorizationScreen(&store));
    s->_onTapSurah(113);
    press(s, "alertCancel");
    s->_onTapSurah(113);
    QTest::keyClick(dialog(s), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(store.statusOf(113), MemoStatus::learning);
}

TEST_F(MemorizationScreenTest, AMemorisedSurahCanBeSetBack) {
    const struct {
        const char *button;
        MemoStatus after;
    } cases[] = {{"dialogAction0", MemoStatus::memorized},
                 {"dialogAction1", MemoStatus::learning},
                 {"dialogAction2", MemoStatus::none},
                 {nullptr, MemoStatus::memorized}};
    auto *s = show(new MemorizationScreen(&store));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button ? c.button : "dismissed");
        store.setStatus(114, MemoStatus::memorized);
        s->_onTapSurah(114);
        ModalOverlay *d = dialog(s);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QLabel *>("alertTitle")->text(), "Reset \"An-Nas\"?");
        if (c.button)
            press(s, c.button);
        else
            d->close(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(store.statusOf(114), c.after);
    }
}

// ---- the khatma planner

class PlannerTest : public MemoFixture {
  protected:
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0));
    std::unique_ptr<KhatmaPlan> plan;

    void make() {
        plan = std::make_unique<KhatmaPlan>(&prefs, [this] { return now; });
        plan->load();
    }
    QStringList chosenChips(KhatmaPlannerScreen *s) {
        QStringList out;
        for (QPushButton *c : s->chips())
            if (c->isChecked())
                out << c->text();
        return out;
    }
};

TEST_F(PlannerTest, ShowsThePlanFromFreshInstallToItsEnd) {
    make();
    auto *s = show(new KhatmaPlannerScreen(plan.get()));
    EXPECT_EQ(chosenChips(s), QStringList{"30 days"});
    EXPECT_EQ(s->perDayLabel()->text(), "21 pages/day");
    EXPECT_EQ(s->stateLabel()->text(), "Tap \"Start plan today\" to begin.");
    EXPECT_FALSE(s->reminderSwitch()->isChecked());

    s->startButton()->click();
    EXPECT_EQ(s->stateLabel()->text(), "Day 1 of 30");
    EXPECT_EQ(s->pagesLabel()->text(), "Read pages 1 – 21");

    now = now.addDays(2);
    s->chips().at(0)->click(); // 7 days restarts the running plan
    EXPECT_EQ(chosenChips(s), QStringList{"7 days"});
    EXPECT_EQ(s->perDayLabel()->text(), "87 pages/day");
    EXPECT_EQ(s->stateLabel()->text(), "Day 1 of 7");
    EXPECT_EQ(s->pagesLabel()->text(), "Read pages 1 – 87");

    now = now.addDays(7);
    plan->reloadFromSync();
    EXPECT_EQ(s->stateLabel()->text(), "You completed your plan — taqabbal Allah 🤍");
    EXPECT_TRUE(s->pagesLabel()->isHidden());
}

TEST_F(PlannerTest, ASyncedLengthNoChipOffersShowsItsPortions) {
    prefs.setInt("khatma_goal_days", 20);
    prefs.setInt("khatma_start_ms", now.addDays(-3).toMSecsSinceEpoch());
    make();
    auto *s = show(new KhatmaPlannerScreen(plan.get()));
    EXPECT_TRUE(chosenChips(s).isEmpty());
    EXPECT_EQ(s->perDayLabel()->text(), "31 pages/day");
    EXPECT_EQ(s->stateLabel()->text(), "Day 4 of 20");
    EXPECT_EQ(s->pagesLabel()->text(),
              QStringLiteral("Read pages %1 – %2").arg(plan->targetStart()).arg(plan->targetEnd()));
    EXPECT_GT(plan->targetStart(), 31 * 2);
}

class DenyingScheduler : public KhatmaReminderScheduler {
  public:
    bool allow = false;
    void cancel(int) override {}
    bool schedule(int, const QDateTime &, const QString &, const QString &) override { return true; }
    bool requestPermissions() override { return allow; }
};

TEST_F(PlannerTest, ARefusedReminderSaysSoAndStaysOff) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        make();
        auto scheduler = std::make_shared<DenyingScheduler>();
        scheduler->allow = allow;
        plan->setScheduler(scheduler);
        auto *s = show(new KhatmaPlannerScreen(plan.get()));
        s->reminderSwitch()->click();
        EXPECT_EQ(s->reminderSwitch()->isChecked(), allow);
        EXPECT_EQ(snack().startsWith("Notifications permission is denied"), !allow);
        delete s;
        hideSnackBar(window.get());
        plan->setNotify(false);
    }
}

} // namespace
