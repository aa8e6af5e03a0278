/*
 * Puts the reader's banner, heard-text card, two control bars and surah picker into known states
 * and reads back what they show. The banner, card and bar tests walk a list of states with one
 * widget reused throughout, so a later state must also undo what an earlier one left on screen.
 * The picker test works differently: it starts a coroutine, sends keys to whichever widget has the
 * focus, and then collects the coroutine's answer. The expected texts are English, so the shared
 * fixture sets the language before a widget is built.
 */
#include "core/l10n/l10n.h"
#include "features/reader/reader_controls.h"
#include "widgets/key_press.h"
#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QCoroTask>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The locale is global to the program, so TearDown sets Arabic again for the tests that run after
// these. The three aliases below share this one fixture and only give each group its own suite
// name.
struct Localised : ::testing::Test {
    void SetUp() override { l10n::setCurrentLocale(QLocale("en")); }
    void TearDown() override { l10n::setCurrentLocale(QLocale("ar")); }
};
using ReaderBannerTest = Localised;
using HeardCardTest = Localised;
using ReaderBarsTest = Localised;

// Types text as keys (QTest::keyClicks knows Latin keys only).
void typeText(QWidget *w, const QString &text) {
    // The key code stays unknown because the character travels in the event's text. The focus is
    // looked up again for each character, since typing may move it; w is used only when nothing
    // has the focus.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w, &press);
    }
}
} // namespace

TEST_F(ReaderBannerTest, RecordingWinsThenEchoThenFollow) {
    struct Case {
        bool echo, recording, following;
        QString text;
    };
    // Recording beats echo, and echo beats following: with echo and following both on, the third
    // case expects "Echo on".
    const Case cases[] = {
        {false, false, false, ""},        {false, false, true, "Voice-follow on"},
        {true, false, true, "Echo on"}, // Both
        {true, true, true, "Recording…"}, {false, true, false, "Recording…"},
    };
    ReaderModeBanner banner;
    for (const Case &c : cases) {
        banner.setState(c.echo, c.recording, c.following);
        EXPECT_EQ(banner.text(), c.text);
        // isHidden() reads the widget's own hide flag, so it can be checked although the banner is
        // never shown in a window.
        EXPECT_EQ(banner.isHidden(), c.text.isEmpty());
    }
}

TEST_F(HeardCardTest, HeardTextBarAndMicrophoneLine) {
    struct Case {
        const char *name;
        ReaderModeState state;
        // No value means that no bar is shown. 3 of 12 words gives 250, and 15 of 12 is held at
        // 1000.
        std::optional<int> bar; // thousandths
        HeardCard::Mic mic;
        const char *micText;
    };
    const auto following = [](QString text, int matched, int total, int frames, double level) {
        ReaderModeState s;
        s.following = true;
        s.heardText = text;
        s.heardMatched = matched;
        s.heardTotal = total;
        s.micFrames = frames;
        s.micLevel = level;
        return s;
    };
    // The last two levels sit on either side of the limit: 499.6 is weak and 500 is clear. The
    // level is judged before rounding, as the weak case still prints "lvl 500".
    const Case cases[] = {
        {"not following", ReaderModeState{}, std::nullopt, HeardCard::Mic::none, nullptr},
        {"listening, silent microphone", following("", 0, 0, 0, 0), std::nullopt, HeardCard::Mic::silent,
         "No audio reaching the microphone"},
        {"no words on the page: no bar", following("بسم الله", 2, 0, 10, 900), std::nullopt,
         HeardCard::Mic::clear, "Mic is receiving clear audio"},
        {"part of the page", following("بسم الله", 3, 12, 10, 499.6), 250, HeardCard::Mic::weak,
         "Signal too weak — raise the mic level"},
        {"more matched than total: full", following("بسم الله", 15, 12, 10, 500), 1000, HeardCard::Mic::clear,
         "Mic is receiving clear audio"},
    };
    HeardCard card;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        card.setState(c.state);
        EXPECT_EQ(card.progress(), c.bar);
        EXPECT_EQ(card.micStatus(), c.mic);
        auto *mic = card.findChild<QLabel *>("heardMic");
        if (c.micText) {
            EXPECT_TRUE(mic->text().contains(QString::fromUtf8(c.micText)));
            EXPECT_TRUE(mic->text().contains(QStringLiteral("lvl %1").arg(qRound(c.state.micLevel))));
        } else {
            // A null micText stands for a microphone line that must be hidden, not merely empty.
            EXPECT_TRUE(mic->isHidden());
        }
        if (c.bar)
            EXPECT_EQ(card.findChild<QLabel *>("heardMatched")->text(),
                      QStringLiteral("Matched %1 of %2 words on the page")
                          .arg(c.state.heardMatched)
                          .arg(c.state.heardTotal));
    }
}

TEST_F(ReaderBarsTest, BothAndHeardCardOnlyWithSmartRecitation) {
    ReaderControlBar bar({});
    ReaderDesktopRail rail({});
    // The state without smart recitation comes first, so the second pass shows that the controls
    // appear through setState() on bars that already exist.
    for (const bool smart : {false, true}) {
        ReaderModeState s;
        s.showBoth = s.showHeard = smart;
        s.echoOn = s.following = s.both = smart;
        bar.setState(s);
        rail.setState(s);
        // Neither bar is on screen, where isVisible() would be false for every child; isHidden()
        // tells the control's own state.
        EXPECT_EQ(!bar.pill("both")->isHidden(), smart);
        EXPECT_EQ(!rail.toggle("both")->isHidden(), smart);
        EXPECT_EQ(!rail.heardCard()->isHidden(), smart);
        // In Both the three controls are all active.
        for (const char *name : {"echo", "follow", "both"})
            EXPECT_EQ(bar.pill(name)->isActive(), smart) << name;
    }
}

// The surah picker from the keyboard: the filter has the keyboard, typing
// filters by number or name (Arabic or English), Down goes into the list,
// Return chooses; Return in the field takes the first surah shown.
TEST_F(ReaderBarsTest, SurahPickerTakesTypingTheArrowsAndReturn) {
    KeyPress::install();
    const struct {
        const char *typed;
        QList<Qt::Key> keys;
        int chosen;
    } cases[] = {
        {"36", {Qt::Key_Return}, 36},
        {"al-f", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 25}, // Al-Fatihah, Al-Furqan
        {"الكهف", {Qt::Key_Return}, 18},
        {"al-f",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return},
         1}, // back in the field
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget window;
        window.resize(800, 700);
        window.show();
        // Qt gives keyboard focus only inside the active window, so without this focusWidget()
        // could stay null and the keys would have no target.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The task runs up to its first wait as soon as it is called, so the picker opens here
        // while the test keeps control to send keys.
        QCoro::Task<std::optional<int>> picked = pickSurah(&window);
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return QApplication::focusWidget() &&
                       QApplication::focusWidget()->objectName() == "surahPickerFilter";
            },
            3000));
        typeText(QApplication::focusWidget(), QString::fromUtf8(c.typed));
        // Down moves the focus from the field into the list, so each key goes to the widget that
        // has it at that moment.
        for (Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        // A picker the keys left open would keep the test waiting for ever.
        if (!QTest::qWaitFor([&] { return picked.isReady(); }, 5000)) {
            ADD_FAILURE() << "the keys chose no surah";
            // Closing the sheet lets the picker's coroutine finish, so that waitFor() below
            // returns after the failure has been recorded.
            if (auto *sheet = window.findChild<ModalOverlay *>("surahPickerSheet"))
                sheet->close(false);
        }
        EXPECT_EQ(QCoro::waitFor(std::move(picked)), std::optional<int>(c.chosen));
    }
}
