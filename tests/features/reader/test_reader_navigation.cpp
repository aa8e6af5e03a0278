// Finding a place in the Quran: search, the surah list, the index sheet and
// the juz index, over the mushaf text that ships with the application.
#include "core/l10n/l10n.h"
#include "core/speech/quran_voice_input.h"
#include "core/speech/whisper_model_store.h"
#include "core/voice/recitation_source.h"
#include "features/reader/navigation/quran_index.h"
#include "features/reader/navigation/quran_search_screen.h"
#include "features/reader/navigation/reader_navigation.h"
#include "features/reader/navigation/surah_list_screen.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"
#include "tests/packages/surafolio_ctrl/fake_mushaf.h"
#include "widgets/key_press.h"
#include "widgets/kit_style.h"
#include "widgets/root_navigator.h"

#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPromise>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The packaged text, loaded once for the whole program.
struct PackagedText {
    QList<SurahModel> surahs;
    QStringList imlaei;
};
const PackagedText &packaged() {
    // A function's static is built on the first call and kept until the program ends, so the waits
    // for loading are paid for once. The two lists load one after the other, in the order of the
    // struct's members.
    static const PackagedText text = [] {
        auto source = QuranTextSource::makeDefault();
        return PackagedText{QCoro::waitFor(source->loadSurahs()), QCoro::waitFor(source->loadImlaei())};
    }();
    return text;
}

// Types text as keys (QTest::keyClicks knows Latin keys only).
void typeText(QWidget *w, const QString &text) {
    // Sends straight to the focused widget, so the text lands where a user's typing would;
    // sendEvent() returns only when the event has been handled, which lets press live on the
    // stack.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w, &press);
    }
}

class NavigationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test's body from running, so no test goes on to
        // index surahs in an incomplete text.
        ASSERT_EQ(packaged().surahs.size(), 114);
        auto source = std::make_shared<FakeTextSource>(packaged().surahs);
        source->imlaei = packaged().imlaei;
        // The registry takes ownership of the controller; ctrl is only a pointer to it. Both loads
        // below are waited for, so tests can search and read pages without waiting themselves.
        ctrl = ControllerRegistry::instance().put(std::make_unique<QuranCtrl>(source));
        QCoro::waitFor(ctrl->ensureCoreDataLoaded());
        QCoro::waitFor(ctrl->loadImlaeiText());
        l10n::setCurrentLocale(QLocale(QLocale::English));
        // Saved before it is replaced, because openReader is shared by the whole program.
        saved = ReaderNavigation::openReader;
        ReaderNavigation::openReader = [this](QWidget *, const ReaderTarget &t) { opened << t; };
    }
    void TearDown() override {
        // The replacement captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        ReaderNavigation::openReader = saved;
        l10n::setCurrentLocale(std::nullopt);
    }

    // Writes a target as one line, with a dash for a part that is not set: surah 18 at ayah 1
    // becomes "surah 18 ayah 1 juz - hizb -". A target with playWordsOnOpen set or active cleared
    // gets " (flags)" at the end, so comparing the text also catches an unexpected flag.
    static QString key(const ReaderTarget &t) {
        const auto n = [](const std::optional<int> &v) {
            return v ? QString::number(*v) : QStringLiteral("-");
        };
        return QStringLiteral("surah %1 ayah %2 juz %3 hizb %4%5")
            .arg(n(t.surah), n(t.ayah), n(t.juz), n(t.hizb),
                 t.playWordsOnOpen || !t.active ? " (flags)" : "");
    }
    QStringList openedKeys() const {
        QStringList out;
        for (const ReaderTarget &t : opened)
            out << key(t);
        return out;
    }

    BoxFixture box;
    QuranCtrl *ctrl = nullptr;
    // The targets asked for, oldest first; a test that expects no navigation checks that this is
    // empty.
    QList<ReaderTarget> opened;
    std::function<void(QWidget *, const ReaderTarget &)> saved;
};

bool hasAyah(const QList<AyahModel> &list, int surah, int ayah) {
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const AyahModel &a) { return a.surahNumber == surah && a.ayahNumber == ayah; });
}

// Types letter by letter, as the keyboard does.
void type(QLineEdit *field, const QString &text) {
    // Each insert() changes the field once, so the screen reacts after every letter, which a
    // single setText() would not show. Unlike typeText(), it needs no keyboard focus.
    for (QChar c : text)
        field->insert(QString(c));
}

// ---------------------------------------------------------------- search

TEST_F(NavigationTest, SearchFindsAyahsAndSurahsForEachKindOfQuery) {
    struct Case {
        const char *name;
        QString query;
        // The ayah may stand anywhere among the results, while the surah must come first. A case
        // leaves out what it does not check.
        std::optional<QPair<int, int>> ayah; // an ayah among the results
        std::optional<int> firstSurah;       // the first matching surah chip
    };
    // A surah's name also brings its ayahs: the query for surah 2 must list ayah 286, its last. A
    // number finds ayahs by their number, with either kind of digit: 255 must include 2:255.
    const Case cases[] = {
        {"vowelled", QStringLiteral("الرَّحْمَٰنِ الرَّحِيمِ"), qMakePair(1, 3), std::nullopt},
        {"unvowelled", QStringLiteral("الرحمن الرحيم"), qMakePair(1, 3), std::nullopt},
        {"plain spelling of a word the mushaf writes otherwise", QStringLiteral("الذين امنوا"),
         qMakePair(2, 9), std::nullopt},
        {"surah name", QStringLiteral("البقرة"), qMakePair(2, 286), 2},
        {"Arabic-Indic digits", QStringLiteral("٢٥٥"), qMakePair(2, 255), std::nullopt},
        {"Western digits", QStringLiteral("255"), qMakePair(2, 255), std::nullopt},
    };
    QuranSearchScreen screen;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // _run() searches at once, without the pause that typing goes through, so the results can
        // be read on the next line.
        screen._run(c.query);
        EXPECT_TRUE(screen.searched());
        EXPECT_EQ(screen.view(), QuranSearchScreen::View::Results);
        if (c.ayah)
            EXPECT_TRUE(hasAyah(screen.ayahResults(), c.ayah->first, c.ayah->second));
        if (c.firstSurah) {
            ASSERT_FALSE(screen.surahResults().isEmpty());
            EXPECT_EQ(screen.surahResults().first().surahNumber, *c.firstSurah);
        }
    }
    // Vowelled and unvowelled spellings find the same ayahs.
    screen._run(QStringLiteral("الرَّحْمَٰنِ الرَّحِيمِ"));
    const int vowelled = int(screen.ayahResults().size());
    screen._run(QStringLiteral("الرحمن الرحيم"));
    EXPECT_EQ(vowelled, screen.ayahResults().size());

    screen._run(QStringLiteral("كلمةلاتوجد"));
    // A search that found nothing has a view of its own, separate from the hint shown before any
    // search.
    EXPECT_EQ(screen.view(), QuranSearchScreen::View::Empty);
}

TEST_F(NavigationTest, SearchRetriesAsTypedOnlyWhenTheStrippedQueryFindsNothing) {
    QuranSearchScreen screen;
    // The search cache keeps a key for each query that was run, in order, so it serves here as a
    // record of what the screen searched for. The filter keeps the text-search keys and drops
    // other kinds.
    const auto searchedKeys = [] {
        return Surafolio::searchCacheOrder().filter(QRegularExpression("^search_"));
    };

    // Only marks: stripping leaves nothing, so the raw query is searched, once.
    const QString marks = QStringLiteral("\u064E\u064F");
    screen._run(marks);
    // With nothing left after stripping, an empty query must not be searched as well: the one key
    // holds the marks as they were typed.
    EXPECT_EQ(searchedKeys(), QStringList{QStringLiteral("search_") + marks});

    // Found after stripping: no second search.
    Surafolio::resetForTesting();
    // The cache was emptied just above; otherwise the keys of the earlier query would still be in
    // the list and the comparison would fail.
    screen._run(QStringLiteral("الرَّحِيمِ"));
    EXPECT_EQ(searchedKeys(), QStringList{QStringLiteral("search_الرحيم")});

    // Nothing after stripping: searched again as typed.
    Surafolio::resetForTesting();
    const QString odd = QStringLiteral("زقزَقز");
    screen._run(odd);
    // The order is part of the check: the stripped query comes first, and the query as typed
    // follows only because the first found nothing.
    EXPECT_EQ(searchedKeys(), (QStringList{QStringLiteral("search_زقزقز"), QStringLiteral("search_") + odd}));
}

TEST_F(NavigationTest, SurahChipsStopAtSixWhileEveryAyahIsListed) {
    QuranSearchScreen screen;
    const QString query = QStringLiteral("ال");
    // Counts the matches without the screen's limit. The check for more than six makes sure that
    // the limit is really put to use by this query.
    const int allSurahs = int(Surafolio::instance().surahSearch(query).size());
    ASSERT_GT(allSurahs, 6);
    screen._run(query);
    EXPECT_EQ(screen.surahResults().size(), 6);
    EXPECT_EQ(screen.ayahResults().size(), Surafolio::instance().search(query).size());
    EXPECT_GT(screen.ayahResults().size(), 1000);
    // The list: the chip row, the count line, then one row per ayah.
    EXPECT_EQ(screen.resultList()->model()->rowCount(), 2 + screen.ayahResults().size());

    // Ayahs only: the list starts with the count line.
    screen._run(QStringLiteral("قالوا ربنا"));
    ASSERT_TRUE(screen.surahResults().isEmpty());
    ASSERT_FALSE(screen.ayahResults().isEmpty());
    // Without matching surahs the chip row is left out altogether, so the count line moves up to
    // row 0 and the ayahs start at row 1.
    EXPECT_EQ(screen.resultList()->model()->rowCount(), 1 + screen.ayahResults().size());
    EXPECT_TRUE(screen.surahChipRect(0).isEmpty());
}

// The surah chips and the result pills name the surah in the interface's
// language; the ayahs stay Arabic.
TEST_F(NavigationTest, ResultsNameTheirSurahsInTheInterfacesLanguage) {
    const struct {
        QLocale::Language language;
        QString name;
    } cases[] = {{QLocale::English, QStringLiteral("Al-Kahf")}, {QLocale::Arabic, QStringLiteral("الكهف")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The language is set before the screen is built, and each language gets a new screen.
        l10n::setCurrentLocale(QLocale(c.language));
        QuranSearchScreen screen;
        screen._run(QStringLiteral("الكهف"));
        ASSERT_FALSE(screen.surahResults().isEmpty());
        ASSERT_EQ(screen.surahResults().first().surahNumber, 18);
        const QAbstractItemModel *rows = screen.resultList()->model();
        // Reads a row as a screen reader would. The rows are painted inside one list and have no
        // labels of their own to look up, so this text is how a test sees what they say.
        const auto said = [&](int row) {
            return rows->index(row, 0).data(Qt::AccessibleTextRole).toString();
        };
        EXPECT_TRUE(said(0).startsWith(c.name)) << said(0).toStdString();
        // The position of the first result from surah 18. If there were none, it would equal the
        // size of the list, which the check below catches before the row is used.
        const int kahf = int(std::find_if(screen.ayahResults().cbegin(), screen.ayahResults().cend(),
                                          [](const AyahModel &a) { return a.surahNumber == 18; }) -
                             screen.ayahResults().cbegin());
        ASSERT_LT(kahf, screen.ayahResults().size());
        // Row 0 holds the chips and row 1 the count, so result number kahf is at row 2 + kahf. The
        // separator after the name shows that the whole name was written, not just a longer word
        // that begins with it.
        EXPECT_TRUE(said(2 + kahf).startsWith(c.name + QStringLiteral(" · ")))
            << said(2 + kahf).toStdString();
    }
}

// A result's pill keeps the brand gold's hue and its white text reads on
// both ends of its gradient (4.5:1), in either direction: measured on the
// list as drawn.
TEST_F(NavigationTest, ResultPillsKeepTheGoldAndReadOnIt) {
    // Relative luminance as the WCAG contrast rules define it: each sRGB channel is made linear
    // first, then the three are weighted, with green counting most. Black gives 0 and white gives
    // 1.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double s) {
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The lighter colour always goes on top, so the order of the arguments does not matter. White
    // on black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    const auto contrast = [&](const QColor &a, const QColor &b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // The hue of this gold is about 35 degrees: red 205 is the highest channel, blue 128 the
    // lowest, and green 173 lies 45/77 of the way between, which is 60 * 45 / 77.
    const int goldHue = QColor::fromRgba(0xFFCDAD80).hsvHue();
    for (const QLocale::Language language : {QLocale::English, QLocale::Arabic}) {
        SCOPED_TRACE(language);
        l10n::setCurrentLocale(QLocale(language));
        QuranSearchScreen screen;
        screen.resize(420, 860);
        screen.show();
        screen._run(QStringLiteral("الصابرين"));
        ASSERT_FALSE(screen.ayahResults().isEmpty());
        QListView *list = screen.resultList();
        // Counted from the end of the list, because the chip row is there only when a surah
        // matches. It gives row 2 with chips and row 1 without.
        const QModelIndex first =
            list->model()->index(list->model()->rowCount() - int(screen.ayahResults().size()), 0);
        // The rows get their geometry only once the list has been laid out, so the picture must
        // wait for a row of real height.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return list->isVisible() && list->visualRect(first).height() > 40; }, 5000));
        const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The picture is in device pixels while visualRect() is in logical ones. On a screen with
        // a ratio of 2, a row that starts at y = 50 starts at pixel 100.
        const qreal dpr = shot.devicePixelRatio();
        const QRect row =
            QRect(list->visualRect(first).topLeft() * dpr, list->visualRect(first).size() * dpr);
        // The pill: the row's gold-hued pixels, not its white text.
        QRect pill;
        // Grows the rectangle by each matching pixel until it surrounds them all. White text has
        // almost no saturation and is passed over, and the hue may differ by 12 degrees from the
        // gold. The limits on y and x keep the scan inside the picture when the row runs past its
        // edge.
        for (int y = row.top(); y <= row.bottom() && y < shot.height(); ++y)
            for (int x = row.left(); x <= row.right() && x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                if (c.hsvSaturation() > 40 && std::abs(c.hsvHue() - goldHue) <= 12)
                    pill |= QRect(x, y, 1, 1);
            }
        // Shows that the scan found a pill and not a few stray pixels. If nothing matched, the
        // rectangle is empty and 0 > 0 fails here as well.
        ASSERT_GT(pill.width(), 2 * pill.height()) << pill.width() << "x" << pill.height();
        // The text's ink: the brightest pixel inside the pill's rounded ends.
        QColor ink(Qt::black);
        // Half the height is cut from the left and right, and a quarter from the top and bottom. A
        // pill of 80 by 24 leaves 56 by 12, so the light background beyond the rounded corners
        // cannot be taken for the text.
        const QRect inside =
            pill.adjusted(pill.height() / 2, pill.height() / 4, -pill.height() / 2, -pill.height() / 4);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (luminance(QColor(shot.pixel(x, y))) > luminance(ink))
                    ink = QColor(shot.pixel(x, y));
        // Each end of the gradient, on its middle line: clear of the text.
        for (const int x : {pill.left() + 5, pill.right() - 5}) {
            // Samples five pixels in from either end. The hue must now lie within 3 degrees, much
            // closer than the scan that found the pill allowed.
            const QColor fill(shot.pixel(x, pill.center().y()));
            EXPECT_NEAR(fill.hsvHue(), goldHue, 3) << fill.name().toStdString();
            EXPECT_GE(contrast(ink, fill), 4.5)
                << ink.name().toStdString() << " on " << fill.name().toStdString();
        }
    }
}

TEST_F(NavigationTest, TypingWaitsForTwoLettersAndAPause) {
    QuranSearchScreen screen;
    screen.resize(420, 800);
    screen.show();
    QLineEdit *field = screen.field();

    type(field, QStringLiteral("ا"));
    // One letter is too short to search for, so no wait is even started.
    EXPECT_FALSE(screen.debouncePending());
    EXPECT_EQ(screen.view(), QuranSearchScreen::View::Hint);

    type(field, QStringLiteral("لرحمن"));
    EXPECT_TRUE(screen.debouncePending());
    EXPECT_FALSE(screen.searched()); // not before the pause
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.searched(); }, 5000));
    // Kept to compare with the next query, whose second word must narrow the results.
    const qsizetype found = screen.ayahResults().size();
    EXPECT_GT(found, 0);

    // The earlier results stay while the next query waits.
    type(field, QStringLiteral(" الرحيم"));
    EXPECT_TRUE(screen.debouncePending());
    EXPECT_EQ(screen.ayahResults().size(), found);
    // Waits for the pending flag this time, because searched() is already true from the first
    // query and would end the wait at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.debouncePending(); }, 5000));
    EXPECT_LT(screen.ayahResults().size(), found);

    // One letter left: the hint at once, nothing pending.
    field->setText(QStringLiteral("ب"));
    EXPECT_FALSE(screen.debouncePending());
    EXPECT_FALSE(screen.searched());
    EXPECT_TRUE(screen.ayahResults().isEmpty());
    EXPECT_EQ(screen.view(), QuranSearchScreen::View::Hint);

    // The clear button empties the field and shows the hint.
    field->setText(QStringLiteral("الله"));
    auto *clear = screen.findChild<QToolButton *>(QStringLiteral("clearQuery"));
    ASSERT_TRUE(clear && clear->isVisible());
    // The new text had started another wait, so the button must cancel that as well, or a search
    // would still run on an emptied field.
    clear->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(screen.debouncePending());
    EXPECT_EQ(screen.view(), QuranSearchScreen::View::Hint);
}

TEST_F(NavigationTest, TappingAResultOpensTheReaderThere) {
    QuranSearchScreen screen;
    screen.resize(420, 860);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen._run(QStringLiteral("الكهف"));
    ASSERT_EQ(screen.view(), QuranSearchScreen::View::Results);
    ASSERT_FALSE(screen.surahResults().isEmpty());
    ASSERT_EQ(screen.surahResults().first().surahNumber, 18);
    QListView *list = screen.resultList();
    // The list lays its rows out in batches on the event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->indexAt(list->visualRect(list->model()->index(2, 0)).center()).row() == 2; },
        5000));

    // A surah chip opens its surah at ayah 1; an ayah tile opens that ayah.
    const QRect chip = screen.surahChipRect(0);
    // The chips are painted by the list and are not widgets, so they are clicked through their
    // rectangle in the viewport's coordinates.
    ASSERT_FALSE(chip.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chip.center());
    const QModelIndex firstAyah = list->model()->index(2, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(firstAyah).center());
    // The count line opens nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    const AyahModel &a = screen.ayahResults().first();
    // Three clicks but only two targets: the comparison with the whole list is what shows that the
    // click on the count line opened nothing.
    EXPECT_EQ(
        openedKeys(),
        (QStringList{QStringLiteral("surah 18 ayah 1 juz - hizb -"),
                     QStringLiteral("surah %1 ayah %2 juz - hizb -").arg(a.surahNumber).arg(a.ayahNumber)}));
}

// An English word finds nothing, and the empty page says why: the search
// runs over the Arabic text. A result marks the words that hold what was
// searched, whatever their marks and letter forms.
TEST_F(NavigationTest, TheEmptySearchSaysItSearchesTheArabicTextAndResultsMarkTheirWords) {
    QuranSearchScreen screen;
    screen._run(QStringLiteral("mercy"));
    ASSERT_EQ(screen.view(), QuranSearchScreen::View::Empty);
    auto *empty = screen.findChild<QWidget *>(QStringLiteral("searchEmpty"));
    ASSERT_NE(empty, nullptr);
    // Gathers the text of all labels on the page, so the check does not depend on which one
    // carries the sentence.
    QStringList texts;
    for (QLabel *l : empty->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.join(' ').contains("Arabic text of the Quran")) << texts.join(" | ").toStdString();

    screen._run(QStringLiteral("الرحيم"));
    ASSERT_EQ(screen.view(), QuranSearchScreen::View::Results);
    EXPECT_EQ(screen.markedKeys(), QStringList{QStringLiteral("الرحيم")});
    // Al-Fatiha's first ayah: its last word is the one searched.
    const AyahModel *fatiha = nullptr;
    for (const AyahModel &a : screen.ayahResults())
        if (a.surahNumber == 1 && a.ayahNumber == 1)
            fatiha = &a;
    ASSERT_NE(fatiha, nullptr);
    // Each match is a start and a length within the ayah's own text, marks included, so mid() cuts
    // the word out just as it is written.
    const auto marked = QuranSearchScreen::matchedWords(fatiha->text, screen.markedKeys());
    ASSERT_EQ(marked.size(), 1) << fatiha->text.toStdString();
    const QString word = fatiha->text.mid(marked.first().first, marked.first().second);
    EXPECT_TRUE(fatiha->text.trimmed().endsWith(word)) << word.toStdString();

    // On screen the ayah is drawn, its searched word in the primary colour.
    screen.resize(420, 860);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QListView *list = screen.resultList();
    // Without a matching surah there is no chip row, and the first ayah is at row 1 instead of 2.
    const QModelIndex first = list->model()->index(screen.surahResults().isEmpty() ? 1 : 2, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(first).height() > 60; }, 5000));
    const QRect row = list->visualRect(first);
    // Leaves out the top 50 and the bottom 10 pixels of the row. That is why the wait above asks
    // for a height over 60: a lower row would leave nothing to look at.
    const QImage shot =
        list->viewport()->grab(QRect(row.left(), row.top() + 50, row.width(), row.height() - 60)).toImage();
    const QColor primary = Kit::color(Kit::Role::Primary, list);
    int ink = 0, marks = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Dark pixels count as the ayah's text. Pixels within 30 of the primary colour in each
            // channel count as the marked word, which leaves room for smoothed edges. Both limits
            // below are low, as they only tell drawn from not drawn.
            if (c.lightness() < 90)
                ++ink;
            if (std::abs(c.red() - primary.red()) < 30 && std::abs(c.green() - primary.green()) < 30 &&
                std::abs(c.blue() - primary.blue()) < 30)
                ++marks;
        }
    EXPECT_GT(ink, 100) << "the ayah's text is not drawn";
    EXPECT_GT(marks, 20) << "the searched word is not marked";

    // Here marks counts words, not letters. In the third case the word is longer than the query
    // and writes its waw with a hamza, yet it is still found. A single letter and a Latin word
    // yield nothing to mark, so they give 0 instead of marking every word.
    struct Case {
        const char *name;
        QString text, query;
        int marks;
    } const cases[] = {
        {"vowelled text, plain query", QStringLiteral("قَالَ رَبِّ ٱغْفِرْ لِى"), QStringLiteral("اغفر"), 1},
        {"two words searched", QStringLiteral("قَالَ رَبِّ ٱغْفِرْ لِى"), QStringLiteral("قال رب"), 2},
        {"a word that holds the query", QStringLiteral("وَٱلْمُؤْمِنُونَ كُلٌّ"), QStringLiteral("مومن"), 1},
        {"one letter marks nothing", QStringLiteral("قَالَ رَبِّ"), QStringLiteral("ق"), 0},
        {"a Latin query marks nothing", QStringLiteral("قَالَ رَبِّ"), QStringLiteral("mercy"), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuranSearchScreen::matchedWords(c.text, QuranSearchScreen::matchKeys(c.query)).size(),
                  c.marks)
            << c.name;
}

// The results are Tab stops one by one, as Down walks them: Tab from the
// field reaches the surah chips, then each ayah in turn, then goes on past
// the list; Shift+Tab comes back the same way, and Return opens the result
// reached.
TEST_F(NavigationTest, TabWalksTheResultsOneByOneAndReturnOpensTheOneReached) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new QuranSearchScreen;
    layout->addWidget(screen);
    window.resize(420, 860);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    screen->field()->setFocus();
    type(screen->field(), QStringLiteral("الكوثر"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->view() == QuranSearchScreen::View::Results; }, 5000));
    QListView *list = screen->resultList();
    // Other controls may take the focus between the field and the list, so a few Tabs are allowed,
    // but not without end.
    for (int i = 0; i < 8 && !list->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus()) << "Tab never reached the results";
    QList<int> walked; // the rows marked, one a Tab
    // Ends when Tab leaves the list. The limit of 10 stops the loop if the list never lets the
    // focus go.
    while (list->hasFocus() && walked.size() < 10) {
        ASSERT_TRUE(list->currentIndex().isValid()) << "the results hold the keyboard with no result marked";
        walked << list->currentIndex().row();
        QTest::keyClick(list, Qt::Key_Tab);
    }
    // The chips of the matching surah, then al-Kawthar's three ayahs (not the count line between).
    ASSERT_EQ(walked.size(), 1 + screen->ayahResults().size());
    // Sorted and without equal neighbours means that each Tab moved strictly downwards and no row
    // was visited twice.
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()) &&
                std::adjacent_find(walked.begin(), walked.end()) == walked.end());
    EXPECT_FALSE(list->hasFocus()) << "Tab did not go on past the last result";
    // Back into the results at the last one reached, and back along them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(list->hasFocus()) << "Shift+Tab did not come back to the results";
    EXPECT_EQ(list->currentIndex().row(), walked.last());
    QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
    // From row 4, two steps back pass row 3 and reach row 2, which is walked[1], the first ayah.
    // That is why Return must open surah 108 at ayah 1.
    EXPECT_EQ(list->currentIndex().row(), walked.value(1));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(key(opened.first()), QStringLiteral("surah 108 ayah 1 juz - hizb -"));
}

// ---------------------------------------------------------------- voice

// An operating-system recogniser that answers as scripted.
class FakeRecognizer : public SystemSpeechRecognizer {
  public:
    bool initOk = true;
    bool available = true;
    // With no value here, locales() throws, which stands for a system that cannot list its
    // languages.
    std::optional<QStringList> localeList = QStringList{QStringLiteral("en_US"), QStringLiteral("ar_EG")};
    int inits = 0, stops = 0;
    // Empty until listen() is called, so a test can tell from it that listening never began.
    std::optional<ListenOptions> options;
    ResultHandler onResult;
    std::function<void(const QString &)> onStatus;
    bool listeningNow = false;

    QFuture<bool> initialize(std::function<void(const Error &)>,
                             std::function<void(const QString &)> status) override {
        ++inits;
        // Kept so that a test can report a status such as "done" whenever it likes. The error
        // handler is not kept, so this fake reports no errors.
        onStatus = std::move(status);
        return QtFuture::makeReadyFuture(initOk);
    }
    bool isAvailable() const override { return available; }
    bool isListening() const override { return listeningNow; }
    QStringList locales() override {
        if (!localeList)
            throw std::runtime_error("no locales");
        return *localeList;
    }
    void listen(ResultHandler handler, const ListenOptions &o) override {
        // Only stores what it was given. No result comes by itself: the test calls onResult with
        // the texts and says whether they are final.
        options = o;
        onResult = std::move(handler);
        listeningNow = true;
    }
    QFuture<void> stop() override {
        ++stops;
        listeningNow = false;
        return QtFuture::makeReadyFuture();
    }
};

// Writes a small file where it is told; refuses when told.
class FakeRecorder : public VoiceSearchRecorder {
  public:
    // The path is written into a string that the test owns, because the recorder itself belongs to
    // the voice input and may be gone when the test looks for the file.
    explicit FakeRecorder(bool permission, QString *path) : m_permission(permission), m_path(path) {}
    bool hasPermission() override { return m_permission; }
    bool start(const QString &p) override {
        *m_path = p;
        QFile f(p);
        // Creates a real file, so that a test can check on disk whether it was removed later.
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(3244, '\0')) > 0;
    }
    std::optional<QString> stop() override { return *m_path; }
    void dispose() override {}

  private:
    bool m_permission;
    QString *m_path;
};

// Adds voice search to the navigation fixture. make() builds a screen whose sources of speech are
// all scripted: whether an on-device model is reported, whether the microphone is granted, and the
// system recogniser. The screen's callbacks point into this fixture, so a screen must not outlive
// the test that made it.
class VoiceSearchTest : public NavigationTest {
  protected:
    void SetUp() override {
        NavigationTest::SetUp();
        WhisperModelStore::Config c;
        c.directory = dir.path();                                        // no model there
        c.baseUrl = [] { return QStringLiteral("http://127.0.0.1:9"); }; // refused: never downloads
        store = std::make_unique<WhisperModelStore>(c);
    }
    // model is the answer to whether an on-device model is available, and micGranted is what the
    // recorder says about permission. The screen's own fallback from one recogniser to the other
    // is left to run.
    std::unique_ptr<QuranSearchScreen> make(bool model, bool micGranted) {
        QuranSearchScreen::Voice v;
        v.whisperAvailable = [this, model] {
            ++modelAsked;
            // When gate is set, the answer waits until the test gives it, which holds a voice
            // toggle halfway.
            return gate ? gate->future() : QtFuture::makeReadyFuture(model);
        };
        v.makeInput = [this, micGranted] {
            QuranVoiceInput::Seams s;
            s.modelStore = store.get();
            s.makeRecorder = [this, micGranted] {
                return std::make_unique<FakeRecorder>(micGranted, &recordedPath);
            };
            return std::make_unique<QuranVoiceInput>(s);
        };
        v.speech = &speech;
        auto screen = std::make_unique<QuranSearchScreen>(v);
        screen->resize(420, 860);
        screen->show();
        return screen;
    }
    static QString snack(QWidget *w) {
        // Looks from the window downwards, as the message need not be a child of the screen.
        // Without a message the result is an empty string.
        auto *bar = w->window()->findChild<QLabel *>(QStringLiteral("snackBar"));
        return bar ? bar->text() : QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<WhisperModelStore> store;
    FakeRecognizer speech;
    QString recordedPath;
    int modelAsked = 0;
    std::optional<QPromise<bool>> gate;
};

TEST_F(VoiceSearchTest, WithoutAnyRecogniserTheScreenSaysVoiceSearchIsUnavailable) {
    const std::pair<bool, bool> cases[] = {{false, true}, {true, false}}; // init fails; not available
    for (const auto &[initOk, available] : cases) {
        speech.initOk = initOk;
        speech.available = available;
        // No on-device model is reported, so the screen turns to the system recogniser, which
        // fails in a different way in each case.
        auto screen = make(false, true);
        QCoro::waitFor(screen->_toggleVoice());
        EXPECT_EQ(snack(screen.get()), QStringLiteral("Voice search is not available on this device."));
        EXPECT_FALSE(screen->listening());
        // The recogniser must not have been asked to listen at all, not just have stopped again.
        EXPECT_FALSE(speech.options);
    }
    // The application's own recogniser on this platform has no service behind it.
    QuranSearchScreen plain;
    plain.show();
    QCoro::waitFor(plain._toggleVoice());
    EXPECT_EQ(snack(&plain), QStringLiteral("Voice search is not available on this device."));
}

TEST_F(VoiceSearchTest, TheSystemRecogniserFillsTheFieldAndSearches) {
    // The model is there but the microphone is refused: the system recogniser is tried.
    auto screen = make(true, false);
    type(screen->field(), QStringLiteral("typed"));
    QCoro::waitFor(screen->_toggleVoice());
    EXPECT_EQ(modelAsked, 1);
    // An empty path shows that the recorder never started: the refused permission was noticed
    // first.
    EXPECT_TRUE(recordedPath.isEmpty());
    ASSERT_TRUE(speech.options);
    EXPECT_TRUE(screen->listening());
    // The fake lists en_US before ar_EG, so the Arabic one was picked for its language and not for
    // its place.
    EXPECT_EQ(speech.options->localeId, QStringLiteral("ar_EG"));
    EXPECT_EQ(speech.options->listenForSeconds, 30);
    EXPECT_EQ(speech.options->pauseForSeconds, 3);
    EXPECT_EQ(speech.options->listenMode, QStringLiteral("search"));
    EXPECT_TRUE(speech.options->partialResults);
    EXPECT_TRUE(speech.options->cancelOnError);
    EXPECT_EQ(screen->micButton()->toolTip(), QStringLiteral("Tap to stop"));

    // A partial result replaces what was typed; a final one ends listening.
    speech.onResult({QStringLiteral("  الرحمن  "), QStringLiteral("other")}, false);
    // The first suggestion is used with the blanks around it removed, and "other" is ignored. The
    // text has six letters, so position 6 puts the cursor at its end.
    EXPECT_EQ(screen->field()->text(), QStringLiteral("الرحمن"));
    EXPECT_EQ(screen->field()->cursorPosition(), 6);
    EXPECT_TRUE(screen->listening());
    speech.onResult({QStringLiteral("الرحمن الرحيم")}, true);
    EXPECT_FALSE(screen->listening());
    // A spoken text goes through the same pause as a typed one, so the search has not run yet when
    // listening ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->debouncePending(); }, 5000));
    EXPECT_TRUE(screen->searched());
    EXPECT_TRUE(hasAyah(screen->ayahResults(), 1, 3));

    // A blank result changes nothing; the "done" status also ends listening.
    QCoro::waitFor(screen->_toggleVoice());
    speech.onResult({QStringLiteral("   ")}, false);
    // The earlier text must survive; a blank result that was taken as it is would wipe the query.
    EXPECT_EQ(screen->field()->text(), QStringLiteral("الرحمن الرحيم"));
    speech.onStatus(QStringLiteral("done"));
    EXPECT_FALSE(screen->listening());

    // A tap while listening stops the recogniser.
    QCoro::waitFor(screen->_toggleVoice());
    ASSERT_TRUE(screen->listening());
    QCoro::waitFor(screen->_toggleVoice());
    EXPECT_FALSE(screen->listening());
    // Only the tap calls stop(). The two sessions before ended through a final result and a
    // status, without asking the recogniser to stop.
    EXPECT_EQ(speech.stops, 1);
}

TEST_F(VoiceSearchTest, TheRecogniserLocaleIsChosenOnceForTheScreen) {
    struct Case {
        const char *name;
        std::optional<QStringList> locales;
        QString chosen;
    };
    // Case is ignored when an Arabic locale is looked for, and the first such entry wins, spelled
    // as the system gave it. An empty list and a failing one both fall back to ar_SA.
    const Case cases[] = {
        {"an Arabic one, any case", QStringList{"en_US", "AR-sa", "ar_EG"}, "AR-sa"},
        {"none Arabic: the first", QStringList{"fr_FR", "en_US"}, "fr_FR"},
        {"none listed", QStringList{}, "ar_SA"},
        {"listing fails", std::nullopt, "ar_SA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        speech.localeList = c.locales;
        // A new screen for each case, since the choice lasts as long as the screen does.
        auto screen = make(false, true);
        QCoro::waitFor(screen->_toggleVoice());
        EXPECT_EQ(screen->speechLocale(), c.chosen);
        // Later sessions keep it.
        speech.localeList = QStringList{"ar_JO"};
        // The first toggle ends the running session and the second starts a new one. The list now
        // offers only ar_JO, so keeping the old locale proves that it was not chosen again.
        QCoro::waitFor(screen->_toggleVoice());
        QCoro::waitFor(screen->_toggleVoice());
        EXPECT_EQ(speech.options->localeId, c.chosen);
    }
}

TEST_F(VoiceSearchTest, OnDeviceCaptureIsTranscribedOrCancelledWithoutLeavingItsFile) {
    {
        auto screen = make(true, true);
        QCoro::waitFor(screen->_toggleVoice());
        EXPECT_TRUE(screen->listening());
        // With a model reported and the microphone granted, the system recogniser is not even
        // initialised.
        EXPECT_EQ(speech.inits, 0);
        ASSERT_TRUE(QFile::exists(recordedPath));
        // No model to transcribe with: nothing understood, the file is gone.
        QCoro::waitFor(screen->_toggleVoice());
        // The store's folder is empty although a model was reported, so the transcription has
        // nothing to work with. The screen must come back to rest as after any recording.
        EXPECT_FALSE(screen->listening());
        EXPECT_FALSE(screen->transcribing());
        EXPECT_FALSE(QFile::exists(recordedPath));
        EXPECT_EQ(snack(screen.get()), QStringLiteral("Didn't catch that, try again."));
        EXPECT_TRUE(screen->field()->text().isEmpty());
    }
    {
        // Closing the screen mid-capture deletes the recording.
        recordedPath.clear();
        auto screen = make(true, true);
        QCoro::waitFor(screen->_toggleVoice());
        ASSERT_TRUE(QFile::exists(recordedPath));
        // Nobody is left to wait for the clean-up once the screen is destroyed, so the file may
        // vanish a little later and the test polls for it.
        screen.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(recordedPath); }, 5000));
    }
}

TEST_F(VoiceSearchTest, ATapWhileAVoiceToggleRunsIsIgnored) {
    // Holds back the answer about the model, so the first toggle stays halfway until the gate is
    // opened below.
    gate.emplace();
    gate->start();
    auto screen = make(false, true);
    auto first = screen->_toggleVoice();
    // This wait can end while the gate is still closed only because the second toggle returns at
    // once. If it were queued behind the first, the test would hang here.
    QCoro::waitFor(screen->_toggleVoice()); // ignored: the first is still asking
    EXPECT_EQ(modelAsked, 1);
    gate->addResult(false);
    gate->finish();
    QCoro::waitFor(std::move(first));
    // Once the gate says that there is no model, the first toggle goes on to the system
    // recogniser, exactly once.
    EXPECT_EQ(speech.inits, 1);
    EXPECT_TRUE(screen->listening());
}

// ---------------------------------------------------------------- surah list

TEST_F(NavigationTest, SurahListFiltersByNumberAndName) {
    // The expected list is built from the surah table itself. The two bounds make sure that the
    // query matches a real part of it, neither almost nothing nor all 114.
    QList<int> withAl;
    for (const SurahInfo &s : surahTable)
        if (s.englishName.toString().toLower().contains(QStringLiteral("al")))
            withAl << s.number;
    ASSERT_GT(withAl.size(), 10);
    ASSERT_LT(withAl.size(), 114);
    QList<int> all;
    for (int n = 1; n <= 114; ++n)
        all << n;
    struct Case {
        const char *name;
        QString query;
        QList<int> expected;
    };
    // Numbers must match exactly, so "1" does not bring 10 or 114, and only Western digits without
    // a sign are taken. Arabic names are compared as written: a bare alef does not find the name
    // spelled with a madda. This is stricter than the ayah search, which accepts both kinds of
    // digits and plain spellings.
    const Case cases[] = {
        {"number", QStringLiteral("18"), {18}},
        {"one digit: only that number", QStringLiteral("1"), {1}},
        {"blanks around", QStringLiteral("  18 "), {18}},
        {"Arabic-Indic digits", QStringLiteral("١٨"), {}},
        {"signed number", QStringLiteral("+18"), {}},
        {"English, lower case", QStringLiteral("al"), withAl},
        {"English, any case", QStringLiteral("AL"), withAl},
        {"Arabic name as written", QStringLiteral("آل عمران"), {3}},
        {"Arabic name with a bare alef", QStringLiteral("ال عمران"), {}},
        {"empty", QString(), all},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SurahListScreen::filter(c.query), c.expected) << c.name;
}

TEST_F(NavigationTest, SurahListShowsTheFilteredRowsAndOpensTheReaderAtTheSurah) {
    SurahListScreen screen;
    screen.resize(420, 860);
    screen.show();
    EXPECT_EQ(screen.visibleNumbers().size(), 114);
    type(screen.field(), QStringLiteral("18"));
    EXPECT_EQ(screen.visibleNumbers(), QList<int>{18});
    // row() takes the surah's number, not its place in the filtered list. Rows that do not match
    // are hidden and still exist, so they can be asked about.
    EXPECT_TRUE(screen.row(18)->isVisible());
    EXPECT_FALSE(screen.row(1)->isVisible());
    QTest::mouseClick(screen.row(18), Qt::LeftButton);
    EXPECT_EQ(openedKeys(), QStringList{QStringLiteral("surah 18 ayah 1 juz - hizb -")});

    auto *empty = screen.findChild<QLabel *>(QStringLiteral("noMatchingSurah"));
    ASSERT_TRUE(empty);
    screen.field()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(screen.visibleNumbers().isEmpty());
    // The message must go away again when the filter is cleared, which is checked below with the
    // last row back in view.
    EXPECT_TRUE(empty->isVisible());
    screen.field()->clear();
    EXPECT_EQ(screen.visibleNumbers().size(), 114);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(screen.row(114)->isVisible());
}

// ---------------------------------------------------------------- juz index

TEST_F(NavigationTest, JuzIndexColumnsAndLabels) {
    // 420 and 599 both give two columns, and the number stops growing at five: 1500 and 2560 give
    // the same.
    const std::pair<double, int> widths[] = {{420, 2}, {599, 2}, {900, 3}, {1200, 4}, {1500, 5}, {2560, 5}};
    for (const auto &[width, columns] : widths)
        EXPECT_EQ(JuzIndexScreen::columnsFor(width), columns) << width;

    // The interface is still English here, so these digits are Arabic whatever the language is.
    // The two label functions below do follow the language, at the moment they are called.
    EXPECT_EQ(JuzIndexScreen::_ar(60), QStringLiteral("٦٠"));
    EXPECT_EQ(JuzIndexScreen::_ar(7), QStringLiteral("٧"));
    l10n::setCurrentLocale(QLocale(QLocale::Arabic));
    EXPECT_EQ(JuzIndexScreen::hizbLabel(60), QStringLiteral("الحزب ٦٠"));
    EXPECT_EQ(JuzIndexScreen::juzLabel(30), QStringLiteral("الجزء ٣٠"));
    l10n::setCurrentLocale(QLocale(QLocale::English));
    EXPECT_EQ(JuzIndexScreen::hizbLabel(60), QStringLiteral("Hizb 60"));
    EXPECT_EQ(JuzIndexScreen::juzLabel(1), QStringLiteral("Juz 1"));
}

TEST_F(NavigationTest, JuzIndexTilesOpenTheReaderAtTheirJuzOrHizb) {
    JuzIndexScreen screen;
    screen.resize(1200, 800);
    screen.show();
    EXPECT_EQ(screen.columns(), 4);
    // The number of columns must follow a resize of a screen that is already shown, not only its
    // first size.
    screen.resize(599, 800);
    EXPECT_EQ(screen.columns(), 2);
    // The first argument is the tab, 0 for the juz and 1 for the hizb, and the second is the
    // number itself, counted from 1. The target carries just that one value and leaves the others
    // unset.
    screen.tile(0, 30)->click();
    screen.tabBar()->setCurrentIndex(1);
    screen.tile(1, 60)->click();
    screen.tile(1, 1)->click();
    EXPECT_EQ(openedKeys(), (QStringList{QStringLiteral("surah - ayah - juz 30 hizb -"),
                                         QStringLiteral("surah - ayah - juz - hizb 60"),
                                         QStringLiteral("surah - ayah - juz - hizb 1")}));
}

// ---------------------------------------------------------------- index sheet

TEST_F(NavigationTest, IndexSheetMovesTheOpenMushafAndCloses) {
    struct Case {
        QuranIndexSheet::Tab tab;
        int row; // 0-based
        int expectedPage;
        int count;
    };
    // Rows count from 0, so row 17 is surah 18. getHizbStartPage() takes the number of a quarter,
    // with four to a hizb: hizb n starts at quarter 4n - 3, which gives 237 for hizb 60 and 5 for
    // hizb 2.
    const Case cases[] = {
        {QuranIndexSheet::Surahs, 17, ctrl->surahs.at(17).ayahs.first().page, 114},
        {QuranIndexSheet::Juz, 29, ctrl->getJuzStartPage(30).page, 30},
        {QuranIndexSheet::Hizb, 59, ctrl->getHizbStartPage(60 * 4 - 3).page, 60},
        {QuranIndexSheet::Hizb, 1, ctrl->getHizbStartPage(5).page, 60},
    };
    RootNavigator nav;
    nav.resize(420, 860);
    auto *reader = new QWidget;
    nav.push(reader);
    nav.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedPage);
        // Back to page 1 before each case, so the page expected afterwards is not left over from
        // the case before.
        ctrl->state.currentPageNumber.set(1);
        // The sheet deletes itself after it closes. The guarded pointer turns null then, which is
        // what the wait below looks for.
        QPointer<QuranIndexSheet> sheet = new QuranIndexSheet(reader, false);
        sheet->show();
        sheet->tabBar()->setCurrentIndex(c.tab);
        const QList<QAbstractButton *> rows = sheet->rows(c.tab);
        ASSERT_EQ(rows.size(), c.count);
        EXPECT_EQ(rows.first()->text().isEmpty(), false);
        rows.at(c.row)->click();
        EXPECT_EQ(ctrl->state.currentPageNumber.value(), c.expectedPage);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000));
        EXPECT_EQ(nav.top(), reader); // the same reader, no new page
    }
    // The sheet moves the controller's page directly and never goes through openReader.
    EXPECT_TRUE(opened.isEmpty());
    // The rows in the interface language.
    const struct {
        QLocale::Language lang;
        QuranIndexSheet::Tab tab;
        int row;
        QString text;
    } labels[] = {
        {QLocale::English, QuranIndexSheet::Surahs, 17, Surafolio::getAllSurahs(false).at(17)},
        {QLocale::English, QuranIndexSheet::Juz, 0, QStringLiteral("Juz 1")},
        {QLocale::English, QuranIndexSheet::Hizb, 59, QStringLiteral("Hizb 60")},
        {QLocale::Arabic, QuranIndexSheet::Surahs, 17, Surafolio::getAllSurahs(true).at(17)},
        {QLocale::Arabic, QuranIndexSheet::Juz, 0, Surafolio::allJoz().at(0)},
        {QLocale::Arabic, QuranIndexSheet::Hizb, 59, Surafolio::allHizb().at(59)},
    };
    for (const auto &l : labels) {
        // The language is set before the sheet is built, and the sheet is a temporary that is
        // never shown: its rows already have their text once it has been constructed.
        l10n::setCurrentLocale(QLocale(l.lang));
        EXPECT_EQ(QuranIndexSheet(reader, false).rows(l.tab).at(l.row)->text(), l.text)
            << l.text.toStdString();
    }
    // If both lists held the same name, the checks above would pass in the wrong language too.
    EXPECT_NE(Surafolio::getAllSurahs(false).at(17), Surafolio::getAllSurahs(true).at(17));
    l10n::setCurrentLocale(QLocale(QLocale::English));

    // Opened as the reader does: the call returns once a choice has closed the sheet.
    ctrl->state.currentPageNumber.set(300);
    // The call opens the sheet before it first waits, so the sheet can be found straight away
    // while shown is still unfinished.
    QCoro::Task<> shown = showQuranIndexSheet(reader, true);
    auto *sheet = nav.findChild<QuranIndexSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isDark());
    EXPECT_EQ(sheet->tabBar()->currentIndex(), int(QuranIndexSheet::Surahs));
    sheet->rows(QuranIndexSheet::Juz).first()->click();
    QCoro::waitFor(std::move(shown));
    // The first juz starts on page 1. Starting from page 300 makes this a real move.
    EXPECT_EQ(ctrl->state.currentPageNumber.value(), 1);
}

// The index sheet runs in the interface's direction like the reader's other sheets.
TEST_F(NavigationTest, IndexSheetRunsInTheInterfacesDirection) {
    QWidget reader;
    reader.resize(420, 860);
    reader.show();
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(dir));
        // Set before the sheet is built. It applies to the whole application, so it is put back to
        // left-to-right after the loop.
        QApplication::setLayoutDirection(dir);
        QPointer<QuranIndexSheet> sheet = new QuranIndexSheet(&reader, false);
        sheet->show();
        EXPECT_EQ(sheet->panel()->layoutDirection(), dir);
        // The rows are checked as well as the panel, because a widget can be given a direction
        // that differs from its parent's.
        EXPECT_EQ(sheet->rows(QuranIndexSheet::Surahs).first()->layoutDirection(), dir);
        delete sheet;
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// The index sheet from the keyboard: typing filters the shown tab (a surah
// by its Arabic or English name or number, a juz or hizb by number), Down
// goes into the rows, Return takes one; Return in the field takes the first.
TEST_F(NavigationTest, IndexSheetTakesTypingTheArrowsAndReturn) {
    KeyPress::install();
    struct Case {
        const char *name;
        QuranIndexSheet::Tab tab;
        QString typed;
        QList<Qt::Key> keys;
        int expectedPage;
    };
    // The list of surahs counts from 0, so at(35) is surah 36 and at(22) is surah 23. In the
    // second case the first Down marks the first match and the second Down the next, which Return
    // then takes.
    const Case cases[] = {
        {"a number, Return in the field",
         QuranIndexSheet::Surahs,
         "36",
         {Qt::Key_Return},
         ctrl->surahs.at(35).ayahs.first().page},
        {"an English name, the second match",
         QuranIndexSheet::Surahs,
         "al-m",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         ctrl->surahs.at(22).ayahs.first().page}, // Al-Ma'idah (5), then Al-Mu'minun (23)
        {"an Arabic name",
         QuranIndexSheet::Surahs,
         "الكهف",
         {Qt::Key_Return},
         ctrl->surahs.at(17).ayahs.first().page},
        {"a juz by number",
         QuranIndexSheet::Juz,
         "30",
         {Qt::Key_Down, Qt::Key_Return},
         ctrl->getJuzStartPage(30).page},
    };
    RootNavigator nav;
    nav.resize(420, 860);
    auto *reader = new QWidget;
    nav.push(reader);
    nav.show();
    QApplication::setActiveWindow(&nav);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ctrl->state.currentPageNumber.set(1);
        QPointer<QuranIndexSheet> sheet = new QuranIndexSheet(reader, false);
        // Control comes back while the sheet is open, so the keys can be sent from here.
        sheet->exec();
        sheet->tabBar()->setCurrentIndex(c.tab);
        // Typing goes to whatever has the focus, so it has to wait until the field of the chosen
        // tab holds it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->filterField()->hasFocus(); }, 3000));
        typeText(sheet->filterField(), c.typed);
        for (Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(ctrl->state.currentPageNumber.value(), c.expectedPage);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000));
    }
    // The row shows the Arabic name, yet the English one matches too, since the surah's number is
    // also given. A hizb is matched by its number, and 2 does not match 3.
    EXPECT_TRUE(QuranIndexSheet::matches(QuranIndexSheet::Surahs, 2, "البقرة", "baqarah"));
    EXPECT_FALSE(QuranIndexSheet::matches(QuranIndexSheet::Hizb, 2, "الحزب ٢", "3"));
}

// The surah list from the keyboard: Down from the field into the rows, Up
// and Down between them, Return opens the reader at the row's surah.
TEST_F(NavigationTest, SurahListRowsAreReachedAndOpenedFromTheKeyboard) {
    KeyPress::install();
    SurahListScreen screen;
    screen.resize(420, 860);
    screen.show();
    QApplication::setActiveWindow(&screen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    QLineEdit *field = screen.findChild<QLineEdit *>("surahFilter");
    field->setFocus();
    // keyClicks() is enough here because the text is Latin; Arabic text would need typeText().
    QTest::keyClicks(field, "al-f");
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The first Down reaches the first visible row and the second Down the next, so the focus must
    // be on the row of the second number listed.
    EXPECT_EQ(QApplication::focusWidget(), screen.row(screen.visibleNumbers().at(1)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Sent to the field directly, wherever the focus is now, so that it takes the first match
    // instead of the row chosen before.
    QTest::keyClick(field, Qt::Key_Return);
    // Al-Fatihah, then Al-Furqan: Return on the second row, then in the field (the first).
    EXPECT_EQ(screen.visibleNumbers().mid(0, 2), (QList<int>{1, 25}));
    EXPECT_EQ(openedKeys(), (QStringList{"surah 25 ayah 1 juz - hizb -", "surah 1 ayah 1 juz - hizb -"}));
}

TEST_F(NavigationTest, IndexSheetSurvivesFailingListsAndJumps) {
    QWidget host;
    host.resize(420, 860);
    host.show();
    // Replaces the sheet's sources with three kinds of trouble: surah names that throw, an empty
    // list of juz, and a hizb list that loads but whose jump throws.
    QuranIndexSheet::Source failing;
    failing.surahs = []() -> QStringList { throw std::runtime_error("names not loaded"); };
    failing.juz = [] { return QStringList(); };
    failing.hizb = [] { return QStringList{QStringLiteral("الحزب الأول")}; };
    failing.jumpHizb = [](int) { throw std::runtime_error("not ready"); };
    QPointer<QuranIndexSheet> sheet = new QuranIndexSheet(&host, true, failing);
    sheet->show();
    // A source that throws and one that returns nothing look the same to the user, and neither
    // keeps the hizb tab from showing its one row.
    EXPECT_EQ(sheet->emptyText(QuranIndexSheet::Surahs), QStringLiteral("No data."));
    EXPECT_EQ(sheet->emptyText(QuranIndexSheet::Juz), QStringLiteral("No data."));
    ASSERT_EQ(sheet->rows(QuranIndexSheet::Hizb).size(), 1);
    ctrl->state.currentPageNumber.set(50);
    sheet->rows(QuranIndexSheet::Hizb).first()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000));
    // The jump threw, so the page stays where it was, but the sheet has closed as after any choice
    // and the exception did not escape from the click.
    EXPECT_EQ(ctrl->state.currentPageNumber.value(), 50);
}

} // namespace
