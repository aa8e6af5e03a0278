#include "core/l10n/l10n.h"
#include "features/recordings/recordings_screen.h"
#include "tests/features/recordings/recordings_fixture.h"
#include "widgets/row_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>

namespace {

TEST(FormatClock, ShortAndLongForms) {
    const QList<std::pair<qint64, const char *>> cases{
        {0, "0:00"},          {59'900, "0:59"},         {61'000, "1:01"},
        {3'599'000, "59:59"}, {3'600'000, "1:00:00"},   {3'725'000, "1:02:05"},
        {-5'000, "0:00"},     {36'000'000, "10:00:00"},
    };
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(formatClock(ms), QString::fromLatin1(text)) << ms;
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    EXPECT_EQ(formatClock(3'725'000), QStringLiteral("١:٠٢:٠٥"));
    l10n::setCurrentLocale(std::nullopt);
}

Recording rec(const char *id, const char *title, qint64 createdSecs, qint64 duration, int surah,
              bool favourite = false, const char *dedication = "") {
    Recording r;
    r.id = QString::fromLatin1(id);
    r.title = QString::fromUtf8(title);
    r.surahName = QString::fromUtf8("يس");
    r.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + createdSecs);
    r.durationMs = duration;
    r.surahNumber = surah;
    r.favorite = favourite;
    r.dedication = QString::fromUtf8(dedication);
    return r;
}

QStringList ids(const QList<Recording> &list) {
    QStringList out;
    for (const Recording &r : list)
        out << r.id;
    return out;
}

TEST(VisibleRecordings, SearchFavouritesAndSorting) {
    const QList<Recording> items{
        rec("a", "الفَاتِحَةُ بصوتي", 30, 5000, 1),
        rec("b", "Morning take", 10, 9000, 36, true),
        rec("c", "تلاوة", 20, 1000, 18, false, "لروح والدي"),
    };
    struct Case {
        const char *name;
        const char *query;
        bool favourites;
        RecordingSort sort;
        QStringList expected;
    };
    const QList<Case> cases{
        {"no query, newest", "", false, RecordingSort::newest, {"a", "c", "b"}},
        {"oldest", "", false, RecordingSort::oldest, {"b", "c", "a"}},
        {"longest", "", false, RecordingSort::longest, {"b", "a", "c"}},
        {"by surah", "", false, RecordingSort::surah, {"a", "c", "b"}},
        {"unvocalised word finds a vocalised title", "الفاتحة", false, RecordingSort::newest, {"a"}},
        {"capitals find lower case", "MORNING", false, RecordingSort::newest, {"b"}},
        {"spaces only is no query", "   ", false, RecordingSort::newest, {"a", "c", "b"}},
        {"vowel marks only match everything", "\u064E\u0650", false, RecordingSort::newest, {"a", "c", "b"}},
        {"surah name", "يس", false, RecordingSort::oldest, {"b", "c", "a"}},
        {"dedication", "والدي", false, RecordingSort::newest, {"c"}},
        {"favourites", "", true, RecordingSort::newest, {"b"}},
        {"favourites and a query", "تلاوة", true, RecordingSort::newest, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(visibleRecordings(items, QString::fromUtf8(c.query), c.sort, c.favourites)), c.expected)
            << c.name;
}

class RecordingsScreenTest : public RecordingsFixture {
  protected:
    RecordingsScreen *screen = nullptr;
    void open() {
        screen = new RecordingsScreen(true, *store, *player);
        window->layout()->addWidget(screen);
        QTest::qWait(10);
    }
};

TEST_F(RecordingsScreenTest, EmptyTextsFollowTheQueryAndTheFilter) {
    open();
    const QString ownEmpty = QStringLiteral("No recordings yet.\nRecord your recitation from the mushaf.");
    const QString savedEmpty =
        QStringLiteral("No saved recitations yet.\nSave an ayah or surah from the reciter in the mushaf.");
    EXPECT_EQ(screen->emptyText(RecordingsScreen::OwnTab), ownEmpty);
    EXPECT_EQ(screen->emptyText(RecordingsScreen::SavedTab), savedEmpty);
    screen->searchField()->setText("   ");
    EXPECT_EQ(screen->emptyText(RecordingsScreen::OwnTab), ownEmpty);
    screen->searchField()->setText(QString::fromUtf8("\u064E"));
    EXPECT_EQ(screen->emptyText(RecordingsScreen::OwnTab), QStringLiteral("No matches"));
    screen->searchField()->clear();
    store->add(make("1", "one"));
    store->add(make("2", "two", 1000, "saved"));
    screen->favouritesToggle()->click();
    EXPECT_EQ(screen->emptyText(RecordingsScreen::OwnTab), QStringLiteral("No matches"));
    EXPECT_EQ(screen->emptyText(RecordingsScreen::SavedTab), QStringLiteral("No matches"));
    screen->favouritesToggle()->click();
    EXPECT_EQ(screen->cards(RecordingsScreen::OwnTab).size(), 1);
    // A tab behind the other makes its cards once shown.
    EXPECT_EQ(screen->count(RecordingsScreen::SavedTab), 1);
    screen->tabBar()->setCurrentIndex(RecordingsScreen::SavedTab);
    ASSERT_EQ(screen->cards(RecordingsScreen::SavedTab).size(), 1);
    EXPECT_EQ(screen->cards(RecordingsScreen::SavedTab).first()->recording().id, "2");
    EXPECT_TRUE(screen->emptyText(RecordingsScreen::OwnTab).isEmpty());
}

TEST_F(RecordingsScreenTest, ActiveCardShowsPositionAndSpeed) {
    Recording r = make("1", "zero length", 0);
    r.durationMs = 0;
    store->add(r);
    store->add(make("2", "other", 3000));
    open();
    RecordingCard *card = nullptr;
    for (RecordingCard *c : screen->cards(RecordingsScreen::OwnTab))
        if (c->recording().id == "1")
            card = c;
    ASSERT_TRUE(card);
    // The date and the length in the interface language, each with its digits.
    static const QRegularExpression arabicLetters(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z0-9]"));
    const QString english = card->lengthLabel()->text();
    EXPECT_TRUE(english.endsWith(QStringLiteral(" • 0:00"))) << english.toStdString();
    EXPECT_FALSE(english.contains(arabicLetters)) << english.toStdString();
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(screen, &change);
    for (RecordingCard *c : screen->cards(RecordingsScreen::OwnTab))
        if (c->recording().id == "1") {
            const QString arabic = c->lengthLabel()->text();
            EXPECT_TRUE(arabic.endsWith(QStringLiteral(" • ٠:٠٠"))) << arabic.toStdString();
            EXPECT_FALSE(arabic.contains(latin)) << arabic.toStdString();
        }
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    QApplication::sendEvent(screen, &change);
    card = nullptr;
    for (RecordingCard *c : screen->cards(RecordingsScreen::OwnTab))
        if (c->recording().id == "1")
            card = c;
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->activeRows()->isVisibleTo(card));

    card->playButton()->click();
    ASSERT_TRUE(player->isActive("1"));
    EXPECT_TRUE(card->activeRows()->isVisibleTo(card));
    // Neither the player nor the record knows the length yet.
    EXPECT_FALSE(card->positionSlider()->isEnabled());
    EXPECT_EQ(card->positionSlider()->value(), 0);

    emit fake->durationChanged(4000);
    emit fake->positionChanged(1000);
    EXPECT_TRUE(card->positionSlider()->isEnabled());
    EXPECT_EQ(card->positionSlider()->value(), 250);
    EXPECT_EQ(card->positionText()->text(), "0:01");
    EXPECT_EQ(card->totalText()->text(), "0:04");
    EXPECT_EQ(card->rateText()->text(), QStringLiteral("1.00×"));

    card->speedSlider()->setValue(3);
    EXPECT_DOUBLE_EQ(player->rate, 1.25);
    EXPECT_EQ(card->rateText()->text(), QStringLiteral("1.25×"));
    card->positionSlider()->triggerAction(QSlider::SliderPageStepAdd);
    EXPECT_TRUE(fake->calls.contains(
        QStringLiteral("seek %1").arg(std::llround(card->positionSlider()->value() / 1000.0 * 4000))));

    // The other card has no active rows; the rate stays with the player.
    for (RecordingCard *c : screen->cards(RecordingsScreen::OwnTab))
        if (c != card)
            EXPECT_FALSE(c->activeRows()->isVisibleTo(c));
}

// The player (libmpv) opens when the screen is shown, not before; a press
// while it still opens is kept and plays once it is open.
TEST_F(RecordingsScreenTest, ShowingOpensThePlayerAndAnEarlyPressPlaysOnceOpen) {
    QPromise<bool> opening;
    opening.start();
    fake->library = opening.future();
    store->add(make("1", "one"));
    screen = new RecordingsScreen(true, *store, *player);
    EXPECT_FALSE(fake->prepared);
    window->layout()->addWidget(screen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake->prepared; }));

    RecordingCard *card = screen->cards(RecordingsScreen::OwnTab).value(0);
    ASSERT_TRUE(card);
    card->playButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card->playButton(), Qt::Key_Space);
    EXPECT_TRUE(player->isActive("1"));
    EXPECT_FALSE(fake->calls.contains("play " + card->recording().filePath));
    opening.addResult(true);
    opening.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->isPlaying; }));
    EXPECT_TRUE(fake->calls.contains("play " + card->recording().filePath));
}

TEST_F(RecordingsScreenTest, MissingFileAndFavouriteFromTheCard) {
    Recording r = make("1", "gone");
    QFile::remove(r.filePath);
    store->add(r);
    open();
    RecordingCard *card = screen->cards(RecordingsScreen::OwnTab).value(0);
    ASSERT_TRUE(card);
    card->playButton()->click();
    EXPECT_EQ(snackText(), QStringLiteral("Could not play the recording. The file may have been deleted."));
    card->favouriteButton()->click();
    EXPECT_TRUE(store->items().first().favorite);
}

// A library far longer than the screen: cards only for the takes in sight,
// in the order, filter and sort the lists had, and the keyboard through them.
TEST_F(RecordingsScreenTest, ALongLibraryKeepsOrderFilterSortAndKeyboard) {
    for (int i = 1; i <= 150; ++i) {
        Recording r = make(QString::number(i), QStringLiteral("take %1").arg(i), 1000 + (i * 37) % 500);
        store->add(r);
    }
    open();
    ASSERT_EQ(screen->count(RecordingsScreen::OwnTab), 150);
    const auto shownIds = [&] {
        QStringList out;
        for (RecordingCard *c : screen->cards(RecordingsScreen::OwnTab))
            out << c->recording().id;
        return out;
    };
    const auto expectedIds = [&](const QString &query, RecordingSort sort) {
        QStringList out;
        for (const Recording &r : visibleRecordings(store->items(), query, sort, false))
            out << r.id;
        return out.mid(0, int(screen->cards(RecordingsScreen::OwnTab).size()));
    };
    EXPECT_LT(screen->cards(RecordingsScreen::OwnTab).size(), 30);
    EXPECT_EQ(shownIds(), expectedIds({}, RecordingSort::newest));
    EXPECT_EQ(shownIds().value(0), "150");
    screen->searchField()->setText("take 7");
    EXPECT_EQ(screen->count(RecordingsScreen::OwnTab),
              visibleRecordings(store->items(), "take 7", RecordingSort::newest, false).size());
    EXPECT_EQ(shownIds(), expectedIds("take 7", RecordingSort::newest));
    screen->setSort(RecordingSort::longest);
    EXPECT_EQ(shownIds(), expectedIds("take 7", RecordingSort::longest));
    screen->searchField()->clear();
    // A take that grows longer moves to the top of that order, with its new length.
    store->setDuration("3", 999'000);
    EXPECT_EQ(shownIds(), expectedIds({}, RecordingSort::longest));
    ASSERT_EQ(shownIds().value(0), "3");
    EXPECT_TRUE(screen->cards(RecordingsScreen::OwnTab)
                    .value(0)
                    ->lengthLabel()
                    ->text()
                    .endsWith(formatClock(999'000)));
    screen->setSort(RecordingSort::oldest);
    EXPECT_EQ(shownIds().value(0), "1");

    // Tab goes from the search through the tool buttons into the first
    // card, through its buttons and on to the next card.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    screen->searchField()->setFocus(Qt::TabFocusReason);
    for (int i = 0;
         i < 6 && !screen->list(RecordingsScreen::OwnTab)->isAncestorOf(QApplication::focusWidget()); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    RecordingCard *first = screen->cards(RecordingsScreen::OwnTab).value(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(QApplication::focusWidget(), first->playButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first->favouriteButton());
    // Space marks the favourite; the keyboard stays on that take's star.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(store->items().constLast().favorite);
    RecordingCard *again = screen->cards(RecordingsScreen::OwnTab).value(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->recording().id, "1");
    EXPECT_EQ(QApplication::focusWidget(), again->favouriteButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), again->menuButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    RecordingCard *second = screen->cards(RecordingsScreen::OwnTab).value(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->recording().id, "2");
    EXPECT_EQ(QApplication::focusWidget(), second->playButton());

    // One take added and one removed: the cards of the others stay.
    QPointer<RecordingCard> kept = second;
    store->add(make("151", "take 151"));
    EXPECT_EQ(screen->count(RecordingsScreen::OwnTab), 151);
    EXPECT_EQ(kept.data(), screen->cards(RecordingsScreen::OwnTab).value(1));
    store->remove("151");
    EXPECT_EQ(screen->count(RecordingsScreen::OwnTab), 150);
    EXPECT_EQ(kept.data(), screen->cards(RecordingsScreen::OwnTab).value(1));
}

} // namespace
