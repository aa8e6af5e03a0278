/*
 * Drives the reader's bottom sheets (difficult ayahs, saving a recitation, sharing an ayah card,
 * reader tools) as real widgets and checks what they show, store and emit. A shared fixture
 * supplies a temporary preference database, a settable clock and a visible window; the derived
 * fixtures add a local HTTP backend, scripted file dialogs or a port that logs its calls. A
 * typical test opens a sheet, finds controls by object name, clicks them or awaits the sheet's
 * coroutine, then inspects the store, backend or log. Locale, layout direction and dialog hooks
 * outlive a single test, so whatever changes them must put them back.
 */
#include "audio/readers_constants.h"
#include "core/api/tls_trust.h"
#include "core/recording/recording_store.h"
#include "core/settings/app_settings.h"
#include "features/reader/sheets/difficult_ayahs_sheet.h"
#include "features/reader/sheets/reader_tools_sheet.h"
#include "features/reader/sheets/save_recitation_sheet.h"
#include "features/reader/sheets/share_card_sheet.h"
#include "features/recordings/recording_actions.h"
#include "tafsir/tafsir_catalogue.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/wheel_guard.h"

#include "core/l10n/l10n.h"
#include "preference_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
// In milliseconds, the unit of the fixture's clock: 24 * 3,600,000 = 86,400,000. The LL suffix
// makes the product 64-bit from the first step.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

// Base of the sheet fixtures. Member order matters: the preference file lives inside dir and the
// store writes through prefs, so construction runs dir, prefs, store and destruction runs the
// other way.
class ReaderSheetsTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    // One clock for the store and the difficult sheet. Both get a lambda that reads this field at
    // call time, so due dates are exact and do not depend on how long a test runs.
    qint64 now = 1'750'000'000'000;
    DifficultAyahsStore store{&prefs, [this] { return now; }};
    QWidget window;

    // Expected texts are mostly English, so the locale is pinned before a sheet is built. The
    // window is shown because a child can only become visible, as some tests require, inside a
    // visible parent.
    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        window.resize(420, 860);
        window.show();
    }
    // Drops the locale override, which lives outside the fixture and would otherwise carry over
    // into the next test.
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }

    // Returns a sheet whose entries have loaded. exec() comes back at once and loading goes on
    // through the event loop, so the wait is needed before tiles() is read. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    DifficultAyahsSheet *openDifficult(DifficultAyahsSheet::Jump jump = {}) {
        auto *sheet =
            new DifficultAyahsSheet(&window, false, &store, std::move(jump), [this] { return now; });
        sheet->exec();
        EXPECT_TRUE(QTest::qWaitFor([sheet] { return !sheet->isLoading(); }));
        return sheet;
    }
    // Gives null when the tile has no button of that name, and the callers click the result
    // directly, so a renamed button shows up as a crash instead of a failed check.
    static QAbstractButton *button(QWidget *tile, const char *name) {
        return tile->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
};
} // namespace

// Follows one entry through both review answers. The tile is fetched again after a click instead
// of being kept, so the checks still hold if the sheet rebuilds its list.
TEST_F(ReaderSheetsTest, DifficultReviewsMoveTheBadgeAndSayWhen) {
    // 262 is the ayah's running number through the whole Quran: the 7 ayahs of surah 1 plus ayah
    // 255 of surah 2.
    store.toggle({262, 2, 255, 42, QStringLiteral("اللَّهُ لَا إِلَٰهَ إِلَّا هُوَ")});
    DifficultAyahsSheet *sheet = openDifficult();
    QStringList snacks;
    QObject::connect(sheet, &DifficultAyahsSheet::snack, [&](const QString &t) { snacks << t; });
    ASSERT_EQ(sheet->tiles().size(), 1);
    EXPECT_EQ(sheet->tiles().first()->findChild<QLabel *>("difficultLabel")->text(),
              QStringLiteral("Al-Baqarah · Ayah 255"));
    EXPECT_NE(sheet->tiles().first()->findChild<QWidget *>("difficultDue"), nullptr);

    button(sheet->tiles().first(), "difficultGotIt")->click();
    EXPECT_EQ(snacks, QStringList{"Great! Scheduled for a later review."});
    ASSERT_EQ(sheet->tiles().size(), 1);
    EXPECT_EQ(sheet->tiles().first()->findChild<QWidget *>("difficultDue"), nullptr);
    // A first success postpones the entry by no more than one day: the due mark is gone at now,
    // yet the entry is due again at now + 86,400,000.
    EXPECT_TRUE(store.all().first().isDue(now + kDay));

    // Offered also when not due; forgotten comes back tomorrow.
    button(sheet->tiles().first(), "difficultForgot")->click();
    EXPECT_EQ(snacks.last(), QStringLiteral("No worries — it'll return tomorrow."));
    // Both ends are checked, because either alone would also pass for an entry that stayed due or
    // was pushed back further than a day.
    EXPECT_FALSE(store.all().first().isDue(now));
    EXPECT_TRUE(store.all().first().isDue(now + kDay));
    sheet->dismiss();
}

// A text of blanks only still gets a tile, just without a text label. Removing the sole entry must
// empty the store and the tile list and bring up the empty state in the same click, with no reload
// in between.
TEST_F(ReaderSheetsTest, DifficultEmptyTextAndRemovingTheLastEntry) {
    store.toggle({8, 2, 1, 2, QStringLiteral("  ")});
    DifficultAyahsSheet *sheet = openDifficult();
    ASSERT_EQ(sheet->tiles().size(), 1);
    EXPECT_EQ(sheet->tiles().first()->findChild<QLabel *>("difficultText"), nullptr);
    EXPECT_EQ(sheet->findChild<QWidget *>("difficultEmpty"), nullptr);
    button(sheet->tiles().first(), "difficultRemove")->click();
    EXPECT_TRUE(store.all().isEmpty());
    EXPECT_TRUE(sheet->tiles().isEmpty());
    EXPECT_NE(sheet->findChild<QWidget *>("difficultEmpty"), nullptr);
    sheet->dismiss();
}

// The sheet runs in the interface's direction: its title starts at the
// leading edge, while the ayahs it lists stay right to left.
TEST_F(ReaderSheetsTest, DifficultRunsInTheInterfacesDirection) {
    store.toggle({262, 2, 255, 42, QStringLiteral("اللَّهُ لَا إِلَٰهَ إِلَّا هُوَ")});
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Puts the direction's number into failure messages, as both passes run the same checks.
        SCOPED_TRACE(int(dir));
        // Direction and locale are both set before the sheet is opened, so it is built under them.
        // The loop's dir hides the fixture's temporary directory of the same name.
        QApplication::setLayoutDirection(dir);
        l10n::setCurrentLocale(QLocale(dir == Qt::LeftToRight ? QStringLiteral("en") : QStringLiteral("ar")));
        DifficultAyahsSheet *sheet = openDifficult();
        EXPECT_EQ(sheet->panel()->layoutDirection(), dir);
        // The title is found by its translated text, so this lookup also fails if the sheet was
        // built in the other language.
        QLabel *title = nullptr;
        for (QLabel *l : sheet->panel()->findChildren<QLabel *>())
            if (l->text() == l10n::tr("آياتي الصعبة", "My Difficult Ayahs"))
                title = l;
        ASSERT_NE(title, nullptr);
        // Qt stores a leading alignment as AlignLeft and mirrors it for right-to-left widgets.
        // visualAlignment applies that mirroring, so AlignLeft on a right-to-left label comes out
        // as AlignRight; the mask then removes vertical and absolute flags before the comparison.
        EXPECT_EQ(QStyle::visualAlignment(title->layoutDirection(), title->alignment()) &
                      (Qt::AlignLeft | Qt::AlignRight),
                  dir == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight);
        auto *ayah = sheet->findChild<QLabel *>("difficultText");
        ASSERT_NE(ayah, nullptr);
        // Expected to be right in both passes, unlike the title: the ayah's side depends on its
        // script and not on the interface.
        EXPECT_EQ(QStyle::visualAlignment(ayah->layoutDirection(), ayah->alignment()) & Qt::AlignRight,
                  Qt::AlignRight);
        sheet->dismiss();
    }
    // The direction belongs to the whole application and TearDown resets only the locale, so it is
    // put back here for the tests that follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// Surahs run from 1 to 114. A number on either side of that range, here 115 and 0, falls back to a
// generic name with the number, written in the digits of the current locale.
TEST_F(ReaderSheetsTest, DifficultSurahNames) {
    EXPECT_EQ(DifficultAyahsSheet::_surahName(1), QStringLiteral("Al-Fatihah"));
    EXPECT_EQ(DifficultAyahsSheet::_surahName(115), QStringLiteral("Surah 115"));
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    EXPECT_EQ(DifficultAyahsSheet::_surahName(0), QStringLiteral("سورة ٠"));
}

namespace {
// The explicit length of 6 is needed because the literal contains zero bytes; without it
// QByteArray would stop at the first one and keep 4. With the filler the body is 206 bytes long.
const QByteArray kMp3 = QByteArray("ID3\x04\x00\x00", 6) + QByteArray(200, '\x01');

// Runs the real saving service against a local backend, so a test can check both the URL requested
// and what ends up in the recordings store.
class SaveRecitationTest : public ReaderSheetsTest {
  protected:
    TestBackend backend;
    RecordingStore recordings{&prefs, dir.filePath("docs/recordings")};
    SavedReciterService service{&recordings, &prefs, dir.filePath("docs/saved_recitations")};
    // Read by the route handler when a request arrives, so a test can change it between downloads
    // without registering the routes again.
    int status = 200;
    // Filled in SetUp with nine rows whose paths carry their index: row 2 has the ayah folder
    // R2_128kbps and the surah path r2/murattal/. Row 4 has no whole-surah source.
    QList<SavedReciter> reciters;

    void SetUp() override {
        ReaderSheetsTest::SetUp();
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        // Two patterns because the two kinds of download differ in depth: an ayah is folder/file,
        // as in /data/R2_128kbps/002255.mp3, while a surah has two folders before the file, as in
        // /surahs/r2/murattal/002.mp3.
        for (const char *route : {"/data/:folder/:file", "/surahs/:a/:b/:file"})
            backend.route("GET", route, Access::Public, [this](const BackendRequest &) {
                BackendReply r;
                r.status = status;
                // Sent with error statuses too, so a refused download has to be recognised by its
                // status; the body looks the same as a good one.
                r.body = kMp3;
                r.contentType = "audio/mpeg";
                return r;
            });
        ASSERT_TRUE(backend.start());
        // Ayah downloads take their host from this preference, so it has to name the backend.
        // Whole-surah downloads use the base URL stored in the reciter's row instead. The backend
        // must be started first, as its origin is used here.
        prefs.setString(SavedReciterService::kAyahHostKey, backend.origin() + TestBackend::basePath() + "/");
        // The real table's shape: nine rows, the fifth without a whole-surah source.
        for (int i = 0; i < 9; ++i)
            reciters << SavedReciter{QStringLiteral("قارئ %1").arg(i + 1),
                                     QStringLiteral("R%1_128kbps").arg(i),
                                     i == 4 ? QString() : backend.baseUrl() + "/surahs/",
                                     i == 4 ? QString() : QStringLiteral("r%1/murattal/").arg(i)};
    }

    // An empty ayah opens the sheet for the whole surah; a number offers that ayah, with the whole
    // surah as the alternative.
    SaveRecitationSheet *openSave(int surah, std::optional<int> ayah) {
        auto *sheet = new SaveRecitationSheet(&window, surah, ayah, {&service, reciters});
        sheet->exec();
        return sheet;
    }
};
} // namespace

// The nine reciters are rows of the recitation tables: their folders and
// hosts exist on the services the tables name.
TEST(SavedRecitersTable, NineRowsFromTheRecitationTables) {
    // Uses the real table, not the fixture's rows, and needs no network: it only compares the
    // table with the constants it must agree with.
    const QList<SavedReciter> table = SavedReciters::table();
    ASSERT_EQ(table.size(), 9);
    EXPECT_EQ(SavedReciters::available(table, false).size(), 9);
    // The second argument asks for whole-surah sources. Row 4 has none and is left out, while the
    // others keep their original indices, so the results are positions in the table and not in the
    // shortened list.
    EXPECT_EQ(SavedReciters::available(table, true), (QList<int>{0, 1, 2, 3, 5, 6, 7, 8}));
    const QList<ReaderInfo> &ayahRows = ReadersConstants::ayahReaderInfo();
    const QList<ReaderInfo> &surahRows = ReadersConstants::surahReaderInfo();
    for (const SavedReciter &r : table) {
        // Name, folder and host must match in the same row; a folder that exists only under
        // another host would not count.
        const auto ayah = std::find_if(ayahRows.begin(), ayahRows.end(), [&](const ReaderInfo &row) {
            return row.name == r.name && row.readerNamePath == r.ayahFolder && row.url == r.ayahBaseUrl;
        });
        // Has to be an ASSERT, because the next line dereferences the iterator.
        ASSERT_NE(ayah, ayahRows.end()) << r.ayahFolder.toStdString();
        EXPECT_EQ(r.ayahByNumber, ReadersConstants::isRunningNumberRow(*ayah));
        // Without a whole-surah host there is nothing to look up. Line by line this applies to row
        // 4, which is checked on its own after the loop.
        if (r.surahBaseUrl.isEmpty())
            continue;
        EXPECT_TRUE(std::any_of(surahRows.begin(), surahRows.end(), [&](const ReaderInfo &row) {
            return row.url == r.surahBaseUrl && row.readerNamePath == r.surahPath;
        })) << r.surahPath.toStdString();
    }
    EXPECT_TRUE(table[4].surahBaseUrl.isEmpty());
    EXPECT_EQ(table[0].ayahBaseUrl + table[0].ayahFolder, "https://everyayah.com/data/Alafasy_128kbps");
    EXPECT_EQ(table[0].surahBaseUrl + table[0].surahPath,
              "https://audio-cdn.tarteel.ai/quran/surah/alafasy/murattal/mp3/");
}

// The number of reciters follows the target: 8 for a whole surah, since row 4 has no source for
// one, and 9 for a single ayah.
TEST_F(SaveRecitationTest, OfferFollowsTheTarget) {
    SaveRecitationSheet *fromBar = openSave(18, std::nullopt);
    EXPECT_TRUE(fromBar->wholeSurah());
    EXPECT_EQ(fromBar->findChild<QWidget *>("saveThisAyah"), nullptr);
    EXPECT_EQ(fromBar->offered().size(), 8);
    EXPECT_EQ(fromBar->findChild<QComboBox *>("saveReciter")->count(), 8);
    EXPECT_EQ(fromBar->targetLine(), QStringLiteral("Surah Al-Kahf"));
    fromBar->dismiss();

    // Starts on the ayah and then switches to the whole surah while reciter 4 is chosen. That
    // reciter cannot supply a surah, so the choice falls back to index 0 instead of pointing at a
    // row that is no longer offered.
    SaveRecitationSheet *fromMenu = openSave(2, 255);
    EXPECT_FALSE(fromMenu->wholeSurah());
    EXPECT_EQ(fromMenu->offered().size(), 9);
    EXPECT_EQ(fromMenu->targetLine(), QStringLiteral("Al-Baqarah • Ayah 255"));
    fromMenu->setReciterIndex(4);
    fromMenu->findChild<QAbstractButton *>("saveWholeSurah")->click();
    EXPECT_TRUE(fromMenu->wholeSurah());
    EXPECT_EQ(fromMenu->reciterIndex(), 0);
    fromMenu->dismiss();
}

// Runs a download to its end for an ayah, a surah and a refusal, and checks the message, the
// requested path and what was stored.
TEST_F(SaveRecitationTest, SavesAndSaysSoOnTheScreenBelow) {
    struct Case {
        const char *what;
        int status;
        std::optional<int> ayah;
        QString message;
        QString path;
    };
    // File names are zero-padded to three digits per number: surah 2, ayah 255 is 002255.mp3, ayah
    // 7 is 002007.mp3, and the whole surah is 002.mp3. The folders come from row 2, selected
    // below.
    const QList<Case> cases{
        {"one ayah", 200, 255, "Saved to “Saved” in My Recordings.", "/data/R2_128kbps/002255.mp3"},
        {"whole surah", 200, std::nullopt, "Saved to “Saved” in My Recordings.",
         "/surahs/r2/murattal/002.mp3"},
        {"refused", 404, 7, "Download failed. Check your internet and try again.",
         "/data/R2_128kbps/002007.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        status = c.status;
        // Requests of the previous case are dropped, so the path compared at the end belongs to
        // this one.
        backend.clearRequests();
        SaveRecitationSheet *sheet = openSave(2, c.ayah);
        sheet->setReciterIndex(2);
        // The sheet deletes itself when it is done, after a success as well as a failure. QPointer
        // turns null at that moment, which gives the test something to wait for without touching a
        // dead object.
        QPointer<SaveRecitationSheet> alive(sheet);
        QStringList said;
        QObject::connect(sheet, &SaveRecitationSheet::finished, [&](const QString &m) { said << m; });
        // Busy is expected as soon as click() returns, before the event loop runs. From then on
        // the reciter box is disabled, so the choice cannot change under a running download.
        sheet->findChild<QAbstractButton *>("saveButton")->click();
        EXPECT_TRUE(sheet->busy());
        EXPECT_FALSE(sheet->findChild<QComboBox *>("saveReciter")->isEnabled());
        // Waiting for the deletion also guarantees that the signal can no longer fire into said,
        // which goes out of scope with this pass of the loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 20000));
        EXPECT_EQ(said, QStringList{c.message});
        ASSERT_FALSE(backend.requests().isEmpty());
        EXPECT_EQ(backend.requests().last().path, c.path);
    }
    // Three cases ran but only two files were stored, so the refused one left no entry behind.
    EXPECT_EQ(recordings.items().size(), 2);
    EXPECT_EQ(recordings.items().first().kind, "saved");
}

TEST_F(SaveRecitationTest, ClosingDuringTheDownloadSaysNothingButKeepsTheFile) {
    SaveRecitationSheet *sheet = openSave(1, 1);
    QStringList said;
    QObject::connect(sheet, &SaveRecitationSheet::finished, [&](const QString &m) { said << m; });
    sheet->findChild<QAbstractButton *>("saveButton")->click();
    // Dismissed right after the click, with no event loop in between, so the download cannot have
    // finished yet. It belongs to the service, which the fixture owns, and goes on without the
    // sheet.
    sheet->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordings.items().size() == 1; }, 20000));
    // A late message would arrive shortly after the file is stored; these 50 ms give it the chance
    // to do so before the list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(said.isEmpty());
}

namespace {
// Reduces a layout to the order of its parts, leaving out the geometry. The content is fixed, so
// the result depends on the options alone.
QList<ShareCard::Part> partsOf(const ShareCardOptions &o) {
    QList<ShareCard::Part> parts;
    for (const ShareCard::Item &item : ShareCard::layout(o, {QStringLiteral("قل هو الله أحد"), "الإخلاص", 1}))
        parts << item.part;
    return parts;
}
} // namespace

// Layout 1 has neither badge nor divider, whatever the badge option says. A top signature moves in
// front of the badge, and the top option has no effect while the signature is off.
TEST(ShareCardLayout, PartsFollowLayoutAndChips) {
    using P = ShareCard::Part;
    struct Case {
        const char *what;
        int layout;
        bool badge, signature, onTop;
        QList<P> parts;
    };
    const QList<Case> cases{
        {"classic", 0, true, true, false, {P::badge, P::text, P::divider, P::signature}},
        {"minimal ignores the badge", 1, true, true, false, {P::text, P::signature}},
        {"signature on top first", 2, true, true, true, {P::signature, P::badge, P::text, P::divider}},
        {"on top without signature", 0, true, false, true, {P::badge, P::text, P::divider}},
        {"bare minimal", 1, false, false, false, {P::text}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShareCardOptions o;
        o.layout = c.layout;
        o.showBadge = c.badge;
        o.showSignature = c.signature;
        o.signatureOnTop = c.onTop;
        EXPECT_EQ(partsOf(o), c.parts);
    }
    // Gaps: 20 between a top signature and the badge, 24 above the text.
    ShareCardOptions o;
    // The other options keep their defaults, which yield signature, badge and text as items 0, 1
    // and 2. The card's top margin of 28 is checked on item 0.
    o.signatureOnTop = true;
    const auto items = ShareCard::layout(o, {QStringLiteral("قل هو الله أحد"), "الإخلاص", 1});
    EXPECT_DOUBLE_EQ(items[1].rect.top() - items[0].rect.bottom(), 20);
    EXPECT_DOUBLE_EQ(items[2].rect.top() - items[1].rect.bottom(), 24);
    EXPECT_DOUBLE_EQ(items[0].rect.top(), 28);
    // The badge without a surah name, and its text colour by the accent's luminance.
    EXPECT_EQ(ShareCard::badgeText({"x", "", 7}), QStringLiteral("آية ٧"));
    // Digits are Arabic-Indic although this test sets no locale: the card's badge does not follow
    // the interface language.
    EXPECT_EQ(ShareCard::badgeText({"x", "الإخلاص", 1}), QStringLiteral("الإخلاص • ١"));
    // Dark text is used only on a light accent. White has luminance 1 and gets it, while 0.44
    // still gets white text, so the threshold lies somewhere between the two.
    EXPECT_EQ(ShareCard::onAccent(QColor(0xFFFFFFFF)), QColor(0xFF1A1A1A));
    EXPECT_EQ(ShareCard::onAccent(QColor(0xFFCDAD80)), QColor(Qt::white)); // luminance 0.44
    EXPECT_EQ(ShareCard::onAccent(QColor(0xFF5B2E9D)), QColor(Qt::white));
}

// Replaces the file dialogs with canned answers, so that picking and saving run without a user.
class ShareSheetTest : public ReaderSheetsTest {
  protected:
    // Copied while the fixture is constructed, before SetUp overwrites the shared dialogs.
    RecordingActions::Dialogs saved = RecordingActions::dialogs();
    // Paths the fake dialogs return, read when a dialog is asked for, so a test may change them
    // while a sheet is open. An empty string stands for a cancelled dialog.
    QString pickAnswer, saveAnswer;
    void SetUp() override {
        ReaderSheetsTest::SetUp();
        RecordingActions::dialogs().openFile = [this](QWidget *, const QString &, const QString &) {
            return pickAnswer;
        };
        RecordingActions::dialogs().saveFile = [this](QWidget *, const QString &, const QString &) {
            return saveAnswer;
        };
    }
    // The fake dialogs capture this fixture, so they have to be gone before it is destroyed.
    void TearDown() override {
        RecordingActions::dialogs() = saved;
        ReaderSheetsTest::TearDown();
    }
    // Passes two texts, the second padded with blanks. The sheet's content is expected to be the
    // second one, trimmed.
    AyahShareSheet *openShare(int uq, int surah, int number) {
        auto *sheet =
            new AyahShareSheet(&window, {uq, surah, number, QStringLiteral("نص"), QStringLiteral(" اللَّهُ ")});
        sheet->exec();
        return sheet;
    }
    // Writes a small real image into the temporary directory, overwriting an earlier one, and
    // returns its path for pickAnswer.
    QString picture() {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = dir.filePath("bg.png");
        image.save(path);
        return path;
    }
};

// A picture and a gradient exclude each other: picking an image sets the gradient index to -1, and
// choosing a gradient drops the image along with its overlay control.
TEST_F(ShareSheetTest, PickedImageRaisesALowOverlayAndAGradientDropsIt) {
    AyahShareSheet *sheet = openShare(255, 2, 255);
    EXPECT_EQ(sheet->content().text, QStringLiteral("اللَّهُ"));
    // One value on each side of the 0.25 limit: 0.1 is raised to 0.4, while 0.3 is kept as the
    // user set it. Options are replaced at the start of both passes, so the second does not
    // inherit the first one's image.
    for (double before : {0.1, 0.3}) {
        ShareCardOptions o;
        o.overlayOpacity = before;
        sheet->setOptions(o);
        pickAnswer = picture();
        QCoro::waitFor(sheet->_pickImage());
        EXPECT_EQ(sheet->options().gradientIndex, -1);
        EXPECT_DOUBLE_EQ(sheet->options().overlayOpacity, before < 0.25 ? 0.4 : before);
        EXPECT_TRUE(sheet->findChild<QWidget *>("shareOverlay")->isVisibleTo(sheet));
    }
    // Cancelled: nothing changes.
    pickAnswer.clear();
    QCoro::waitFor(sheet->_pickImage());
    EXPECT_TRUE(sheet->options().imagePath.has_value());
    sheet->findChild<QAbstractButton *>("shareGradient3")->click();
    EXPECT_EQ(sheet->options().gradientIndex, 3);
    // Checked through isVisibleTo, which asks about the control's own state relative to the sheet
    // and does not depend on the window being on screen.
    EXPECT_FALSE(sheet->options().imagePath.has_value());
    EXPECT_FALSE(sheet->findChild<QWidget *>("shareOverlay")->isVisibleTo(sheet));
    sheet->dismiss();
}

// Sharing writes ayah_<number>.png into the share folder and a copy to the path chosen in the save
// dialog. Earlier ayah pictures are removed, but only those matching that name pattern.
TEST_F(ShareSheetTest, SharingKeepsOnlyTheLastPictureAtFullWidth) {
    const QString folder = AyahShareSheet::shareFolder();
    ASSERT_FALSE(folder.isEmpty());
    // Not ours by name: left alone.
    QFile other(QDir(folder).filePath("notes_1.png"));
    other.open(QIODevice::WriteOnly);
    other.close();
    // Given without a suffix on purpose: the copy is expected as kept.png.
    saveAnswer = dir.filePath("kept");
    QStringList captions;
    // 262 then 263 shows that the older picture goes away; the repeated 263 shows that sharing the
    // same ayah again still leaves one file. uq - 7 turns the running number into the ayah of
    // surah 2, so 263 becomes 256.
    for (int uq : {262, 263, 263}) {
        QFile::remove(dir.filePath("kept.png")); // nothing to ask about replacing
        AyahShareSheet *sheet = openShare(uq, 2, uq - 7);
        QObject::connect(sheet, &AyahShareSheet::shared,
                         [&](const QString &, const QString &c) { captions << c; });
        QCoro::waitFor(sheet->_share());
        EXPECT_FALSE(sheet->sharing());
        sheet->dismiss();
    }
    QDir d(folder);
    EXPECT_EQ(d.entryList({"ayah_*.png"}, QDir::Files), QStringList{"ayah_263.png"});
    EXPECT_TRUE(d.exists("notes_1.png"));
    EXPECT_EQ(captions.last(), QStringLiteral("Al-Baqarah • Ayah 256\nvia Nuravo"));
    QImage shot(d.filePath("ayah_263.png"));
    // The picture has a fixed pixel width, independent of the 420-pixel window it is previewed in.
    EXPECT_EQ(shot.width(), 1080);
    EXPECT_TRUE(QFile::exists(dir.filePath("kept.png")));
}

// An existing picture is replaced only after the user agreed, whether or not
// the typed name ends in ".png", and then whole.
TEST_F(ShareSheetTest, SavingOverAnExistingPictureAsksFirst) {
    struct Case {
        const char *typed;
        const char *answer; // the button pressed in the question
        bool replaced;
    };
    const Case cases[] = {
        {"card", "alertCancel", false},
        {"card", "alertConfirm", true},
        {"card.png", "alertCancel", false},
        {"card.PNG", "alertConfirm", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The file the answer should end up as: a missing suffix is added in lower case, and a
        // suffix typed in capitals is kept as it is.
        const QString target =
            dir.filePath(QString::fromLatin1(c.typed).endsWith(".PNG") ? "card.PNG" : "card.png");
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        earlier.write("the user's own picture");
        earlier.close();
        saveAnswer = dir.filePath(QString::fromLatin1(c.typed));
        AyahShareSheet *sheet = openShare(262, 2, 255);
        bool asked = false;
        QTimer answer;
        // The question appears while _share() is being awaited, so the test cannot click it in
        // sequence. waitFor keeps the event loop running, and this timer looks for the dialog
        // every 5 ms from inside it.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *ask = window.findChild<QWidget *>("replaceDialog"))
                if (auto *button = ask->findChild<QAbstractButton *>(QString::fromLatin1(c.answer))) {
                    // Stopped before the click, so that a further tick cannot press the button
                    // again while the dialog is closing.
                    answer.stop();
                    asked = true;
                    button->click();
                }
        });
        answer.start(5);
        QCoro::waitFor(sheet->_share());
        EXPECT_TRUE(asked);
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QByteArray bytes = kept.readAll();
        // Holds in both directions: the old bytes must still be there after a refusal and must be
        // gone after consent.
        EXPECT_EQ(bytes == "the user's own picture", !c.replaced);
        if (c.replaced)
            EXPECT_EQ(QImage::fromData(bytes, "PNG").width(), 1080);
        // A single match rules out a doubled suffix such as card.PNG.png and leftovers of a
        // partial write beside the target.
        EXPECT_EQ(QDir(dir.path()).entryList({"card*"}, QDir::Files).size(), 1);
        sheet->dismiss();
        // Depending on the file system, card.png and card.PNG are two files or one, so the target
        // is removed to keep the count above valid for the next case.
        QFile::remove(target);
    }
}

namespace {
// Made-up titles, each with its kind and language as a catalogue gives them.
const QList<ToolsCatalogueRow> kCatalogue{{"تفسير ابن كثير", true, "ar"},
                                          {"تفسير الطبري", true, "ar"},
                                          {"English", false, "en"},
                                          {"Tafsir Ibn Kathir (EN)", true, "en"},
                                          {"اردو", false, "ur"},
                                          {"تفسير ابن كثير (UR)", true, "ur"},
                                          {"Español", false, "es"},
                                          {"bahasa Indonesia", false, "id"},
                                          {"Tafsir Jalalayn (ID)", true, "id"},
                                          {"Tafsir Quraish (IN)", true, "id"},
                                          {"فتح القدير", true, "ar"},
                                          {"Türkçe", false, "tr"},
                                          {"Fe Zalul Quran (TR)", true, "tr"}};

// Stands in for the reader behind the tools sheet. Actions are logged as short strings in the
// order they arrive, so a test can compare both what the sheet did and in which sequence.
class FakeToolsPort : public ReaderToolsPort {
  public:
    QuranDisplayMode mode = QuranDisplayMode::defaultMode;
    std::optional<int> selected;
    QStringList calls;
    // Set to false to make selectCatalogueRow report a failed load.
    bool selectOk = true;
    // Surah of the last listening position; 0 means there is none.
    int last = 0;
    QuranDisplayMode displayMode() override { return mode; }
    // Also updates mode, so a later displayMode() returns what the sheet chose.
    void setDisplayMode(QuranDisplayMode m) override {
        mode = m;
        calls << QStringLiteral("mode %1").arg(int(m));
    }
    bool autoScrollActive() override { return false; }
    double autoScrollSpeed() override { return 9.0; }
    void updateAutoScrollSpeed(double s) override { calls << QStringLiteral("speed %1").arg(s); }
    void startAutoScroll(int page) override { calls << QStringLiteral("scroll %1").arg(page); }
    void stopAutoScroll() override { calls << "stop scroll"; }
    std::optional<int> selectedTafsirIndex() override { return selected; }
    // The stored selection, which only the catalogue's loading reads.
    std::optional<int> storedSelection;
    // Copies the stored selection into selected, as loading the real catalogue would. Before this
    // runs, selectedTafsirIndex() still returns the earlier value. It finishes without suspending.
    QCoro::Task<> initCatalogue() override {
        if (storedSelection)
            selected = storedSelection;
        co_return;
    }
    QList<ToolsCatalogueRow> rows = kCatalogue;
    QList<ToolsCatalogueRow> catalogue() override { return rows; }
    // Logs the request and returns selectOk, but leaves selected alone. What the sheet shows
    // afterwards therefore comes from its own state and not from this port.
    QCoro::Task<bool> selectCatalogueRow(int index) override {
        calls << QStringLiteral("select %1").arg(index);
        co_return selectOk;
    }
    int currentPage() override { return 77; }
    int currentSurah() override { return 5; }
    int lastSurah() override { return last; }
    QString lastTime() override { return "00:01:05"; }
    QCoro::Task<bool> playLastPosition() override { co_return false; }
    void setPlayerSpeed(double s) override { calls << QStringLiteral("player %1").arg(s); }
    void setPlayerRepeat(bool on) override { calls << QStringLiteral("repeat %1").arg(on); }
    void openSurahInfo(bool, int s) override { calls << QStringLiteral("info %1").arg(s); }
    void openWordStudy(bool) override { calls << "word study"; }
    void openDifficultAyahs(bool) override { calls << "difficult"; }
    void openIndex(bool) override { calls << "index"; }
};

QStringList comboTexts(QComboBox *box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}
} // namespace

// Every row of the real catalogue lands in its list by its kind and language,
// whatever its title says: the language list holds the translations, and each
// language's tafsir list its own tafsirs (the Arabic ones with no language).
TEST(TafsirKindsTable, FilesEveryRowOfTheRealCatalogue) {
    const QList<ToolsCatalogueRow> rows = TafsirKinds::fromCatalogue(TafsirCatalogue::defaultTafsirList());
    // The indices below are positions in this list, so adding or reordering catalogue rows means
    // updating them. The 45 rows are 28 Arabic tafsirs, 9 translations and 8 tafsirs in other
    // languages.
    ASSERT_EQ(rows.size(), 45);
    const QList<int> languages = TafsirKinds::languageRows(rows);
    EXPECT_EQ(languages, (QList<int>{28, 29, 30, 31, 32, 33, 34, 35, 36}));
    QList<int> arabic;
    for (int i = 0; i < 28; ++i)
        arabic << i;
    // Pairs a language row with the tafsirs filed under it, where no language means Arabic. An
    // empty list is a valid result: row 29 has a translation but no tafsir.
    const QList<std::pair<std::optional<int>, QList<int>>> cases{
        {std::nullopt, arabic}, {28, {37}}, {29, {}},       {30, {}}, {31, {39, 41, 42}}, {32, {}},
        {33, {40, 43}},         {34, {}},   {35, {38, 44}}, {36, {}},
    };
    // Collects the rows of both kinds of list. After sorting it must equal 0 to 44, so a row that
    // was missed or filed twice breaks the comparison.
    QList<int> filed = languages;
    for (const auto &[language, tafsirs] : cases) {
        SCOPED_TRACE(language ? rows[*language].name.toStdString() : "Arabic");
        EXPECT_EQ(TafsirKinds::filteredTafsir(rows, language), tafsirs);
        // 99 is passed as the previous language. It lies outside the catalogue, so it would show
        // up in the result if the lookup fell back on it.
        for (int t : tafsirs) // and back from the tafsir to its language
            EXPECT_EQ(TafsirKinds::languageOf(rows, t, 99), language) << t;
        filed += tafsirs;
    }
    std::sort(filed.begin(), filed.end());
    QList<int> all;
    for (int i = 0; i < rows.size(); ++i)
        all << i;
    EXPECT_EQ(filed, all) << "each row in exactly one list";

    EXPECT_EQ(TafsirKinds::languageOf(rows, 30, std::nullopt), 30); // a translation is its own language
    EXPECT_EQ(TafsirKinds::languageOf(rows, 99, 2), 2);             // outside: kept
    // Having no tafsir clears the language, whereas an index outside the list, as in the check
    // before, leaves the previous one standing.
    EXPECT_EQ(TafsirKinds::languageOf(rows, std::nullopt, 2), std::nullopt);
    // A custom row does not store its language: it is an Arabic tafsir.
    const QList<ToolsCatalogueRow> custom{{"custom", true, ""}, {"English", false, "en"}};
    EXPECT_EQ(TafsirKinds::filteredTafsir(custom, std::nullopt), QList<int>{0});
    // The previous language is 1, English, and must not stick to the custom row.
    EXPECT_EQ(TafsirKinds::languageOf(custom, 0, 1), std::nullopt);
}

// Opens the tools sheet on the fake port, with settings kept in the fixture's preference file.
class ToolsSheetTest : public ReaderSheetsTest {
  protected:
    FakeToolsPort port;
    AppSettings settings{&prefs};
    // The catalogue is loaded through a coroutine after the sheet opens, so the drop-downs are
    // complete only once listReady() is true. Port and settings have to be prepared before this
    // call.
    ReaderToolsSheet *openTools() {
        auto *sheet = new ReaderToolsSheet(&window, false, &port, &settings);
        sheet->exec();
        EXPECT_TRUE(QTest::qWaitFor([sheet] { return sheet->listReady(); }));
        return sheet;
    }
    QComboBox *box(ReaderToolsSheet *s, const char *name) { return s->findChild<QComboBox *>(name); }
};

TEST_F(ToolsSheetTest, OpensOnTheSelectedUrduTafsir) {
    port.mode = QuranDisplayMode::ayahWithTafsirInline;
    // Row 5 is the Urdu tafsir. The sheet has to work out its language from the row, which leads
    // to row 4, and list only that language's tafsirs after None.
    port.selected = 5;
    ReaderToolsSheet *sheet = openTools();
    EXPECT_EQ(box(sheet, "toolsLanguage")->currentText(), "اردو");
    EXPECT_EQ(comboTexts(box(sheet, "toolsTafsir")), (QStringList{"None", "تفسير ابن كثير (UR)"}));
    EXPECT_EQ(box(sheet, "toolsTafsir")->currentText(), "تفسير ابن كثير (UR)");
    // Word study is offered with the mushaf page and hidden while a tafsir is shown under the
    // ayahs.
    EXPECT_FALSE(sheet->findChild<QWidget *>("toolsWordStudyCard")->isVisibleTo(sheet));
    sheet->dismiss();
}

// After a restart the catalogue (and the selection stored with it) loads
// only when the sheet asks for it: the sheet states the stored translation,
// not the default it saw before.
TEST_F(ToolsSheetTest, StatesTheStoredTranslationBeforeTheCatalogueWasLoaded) {
    port.mode = QuranDisplayMode::ayahWithTafsirInline;
    port.selected = 0;        // the catalogue's default before it is loaded
    port.storedSelection = 2; // English
    ReaderToolsSheet *sheet = openTools();
    EXPECT_EQ(box(sheet, "toolsLanguage")->currentText(), "English");
    EXPECT_EQ(box(sheet, "toolsTafsir")->currentText(), "None");
    // Opening must only read. A logged call would mean that filling the drop-downs had been taken
    // for a choice by the user.
    EXPECT_TRUE(port.calls.isEmpty()) << port.calls.join(", ").toStdString();
    sheet->dismiss();
}

// The sheet runs in the interface's direction: its first mode chip and its
// titles start at the leading edge.
TEST_F(ToolsSheetTest, RunsInTheInterfacesDirection) {
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(dir));
        // The locale stays English here, so the title below can be looked up by the same text in
        // both passes.
        QApplication::setLayoutDirection(dir);
        ReaderToolsSheet *sheet = openTools();
        EXPECT_EQ(sheet->panel()->layoutDirection(), dir);
        QList<QPushButton *> chips;
        for (QPushButton *b : sheet->findChild<QWidget *>("toolsModeCard")->findChildren<QPushButton *>())
            chips << b;
        ASSERT_GE(chips.size(), 2);
        // Before the first layout the chips share one x position, so comparing them right away
        // would say nothing about their order.
        EXPECT_TRUE(QTest::qWaitFor([&] { return chips[0]->isVisible() && chips[0]->x() != chips[1]->x(); }));
        EXPECT_EQ(chips[0]->x() < chips[1]->x(), dir == Qt::LeftToRight);
        QLabel *title = nullptr;
        for (QLabel *l : sheet->findChild<QWidget *>("toolsModeCard")->findChildren<QLabel *>())
            if (l->text() == "Display mode")
                title = l;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(QStyle::visualAlignment(title->layoutDirection(), title->alignment()) &
                      (Qt::AlignLeft | Qt::AlignRight),
                  dir == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight);
        sheet->dismiss();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ToolsSheetTest, LanguageAndNoneChooseWhatShowsUnderTheAyahs) {
    // Starts in the default mode with nothing selected. The steps build on each other, and the log
    // is cleared or consumed between them so that a check sees only its own step.
    ReaderToolsSheet *sheet = openTools();
    EXPECT_TRUE(sheet->findChild<QWidget *>("toolsWordStudyCard")->isVisibleTo(sheet));
    // Choosing a language loads its translation row and switches to the view with text under the
    // ayahs. Spanish has no tafsir in this catalogue, so a note takes the place of the tafsir
    // list.
    QCoro::waitFor(sheet->_selectLanguage(6)); // Español
    EXPECT_EQ(port.calls.takeFirst(), "select 6");
    EXPECT_EQ(sheet->mode(), QuranDisplayMode::ayahWithTafsirInline);
    EXPECT_TRUE(sheet->findChild<QWidget *>("toolsNoTafsir")->isVisibleTo(sheet));
    EXPECT_FALSE(box(sheet, "toolsTafsir")->isVisibleTo(sheet));

    QCoro::waitFor(sheet->_selectLanguage(2)); // English, then None: its translation
    port.calls.clear();
    // None means different things by language: with English it goes back to the translation, row
    // 2, while with Arabic, which has no translation, it returns to the mushaf page.
    QCoro::waitFor(sheet->_selectTafsir(std::nullopt));
    EXPECT_EQ(port.calls.value(0), "select 2");

    QCoro::waitFor(sheet->_selectLanguage(std::nullopt)); // Arabic, then None: the mushaf page
    port.calls.clear();
    QCoro::waitFor(sheet->_selectTafsir(std::nullopt));
    EXPECT_EQ(port.calls, QStringList{QStringLiteral("mode %1").arg(int(QuranDisplayMode::defaultMode))});
    EXPECT_EQ(sheet->mode(), QuranDisplayMode::defaultMode);

    // A failing load keeps the previous choice and says so.
    QStringList snacks;
    QObject::connect(sheet, &ReaderToolsSheet::snack, [&](const QString &t) { snacks << t; });
    // Row 1 loads and becomes the choice to fall back on; the refused row 10 must then leave it
    // selected and clear the busy state.
    QCoro::waitFor(sheet->_selectTafsir(1));
    port.selectOk = false;
    QCoro::waitFor(sheet->_selectTafsir(10));
    EXPECT_EQ(sheet->selectedIndex(), 1);
    EXPECT_FALSE(sheet->busy());
    EXPECT_EQ(snacks, QStringList{"Could not load it. Check your internet connection."});

    // The mushaf page clears the tafsir but keeps the language.
    QCoro::waitFor(sheet->_selectLanguage(2));
    port.selectOk = true;
    sheet->_setMode(QuranDisplayMode::defaultMode);
    EXPECT_FALSE(sheet->selectedIndex());
    // The language is kept apart from the selected row, so it stays at 2 although the mode change
    // has cleared the selection.
    EXPECT_EQ(sheet->langIndex(), 2);
    sheet->dismiss();
}

// On the real catalogue a language offers its own tafsirs, retitled ones
// included, and the language list holds only languages.
TEST_F(ToolsSheetTest, ALanguageOffersItsTafsirsOfTheRealCatalogue) {
    port.rows = TafsirKinds::fromCatalogue(TafsirCatalogue::defaultTafsirList());
    ReaderToolsSheet *sheet = openTools();
    // The entry for Arabic comes first, followed by the nine translation rows 28 to 36 in
    // catalogue order.
    EXPECT_EQ(comboTexts(box(sheet, "toolsLanguage")),
              (QStringList{"Arabic (no translation)", "English", "Español", "বাংলা", "اردو", "Soomaali",
                           "bahasa Indonesia", "کوردی", "Türkçe", "French"}));
    EXPECT_TRUE(comboTexts(box(sheet, "toolsTafsir")).contains(port.rows[6].name));
    // The same pairing as in the table test, seen through the widgets: language 28 owns row 37, 35
    // owns 38 and 44, and 33 owns 40 and 43, with None put in front.
    const std::pair<int, QStringList> cases[] = {
        {28, {"None", "Al-Mukhtasar (EN)"}},
        {35, {"None", "Al-Mukhtasar (TR)", "Tafsir Elmalili (TR)"}},
        {33, {"None", "Al-Mukhtasar (ID)", "Tafsir Wajiz (IN)"}},
    };
    for (const auto &[language, tafsirs] : cases) {
        SCOPED_TRACE(port.rows[language].name.toStdString());
        QCoro::waitFor(sheet->_selectLanguage(language));
        EXPECT_EQ(comboTexts(box(sheet, "toolsTafsir")), tafsirs);
        EXPECT_TRUE(box(sheet, "toolsTafsir")->isVisibleTo(sheet));
        EXPECT_FALSE(sheet->findChild<QWidget *>("toolsNoTafsir")->isVisibleTo(sheet));
    }
    sheet->dismiss();
}

// Scrolling the sheet over its drop-downs and sliders changes none of them.
TEST_F(ToolsSheetTest, TheWheelScrollsTheSheetPastItsControls) {
    // Without the guard a combo box or slider takes the wheel for itself and changes its value.
    WheelGuard::install();
    ReaderToolsSheet *sheet = openTools();
    auto *scroll = sheet->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The content has to be taller than the view, otherwise the scroll bar could not move and the
    // test would prove nothing.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    auto *language = box(sheet, "toolsLanguage");
    auto *speed = sheet->findChild<QSlider *>("toolsScrollSpeed");
    ASSERT_TRUE(language && speed);
    const int speedBefore = speed->value();
    port.calls.clear();
    for (QWidget *control : {static_cast<QWidget *>(language), static_cast<QWidget *>(speed)}) {
        // Read again for the second control, because the first one has already scrolled the sheet.
        const int before = scroll->verticalScrollBar()->value();
        const QPoint at = control->rect().center();
        // An angle delta of -120 is one notch of an ordinary wheel towards the user, which scrolls
        // down.
        QWheelEvent down(at, control->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        // Delivered synchronously, so the scroll bar can be checked on the next line.
        QCoreApplication::sendEvent(control, &down);
        EXPECT_GT(scroll->verticalScrollBar()->value(), before) << control->objectName().toStdString();
    }
    EXPECT_EQ(language->currentIndex(), 0);
    EXPECT_EQ(speed->value(), speedBefore);
    EXPECT_TRUE(port.calls.isEmpty()) << port.calls.join(", ").toStdString();
    sheet->dismiss();
}

TEST_F(ToolsSheetTest, AutoScrollSwitchesToTheVerticalViewAndCloses) {
    ReaderToolsSheet *sheet = openTools();
    QPointer<ReaderToolsSheet> alive(sheet);
    sheet->findChild<QCheckBox *>("toolsAutoScroll")->setChecked(true);
    // Order matters: the view is switched to the vertical one and the speed is set before
    // scrolling starts. 77 is the port's current page.
    EXPECT_EQ(port.calls, (QStringList{QStringLiteral("mode %1").arg(int(QuranDisplayMode::singleScrollable)),
                                       "speed 3", "scroll 77"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }));
}

// Covers the playback controls: speed and repeat go to the settings and to the player port
// together, while resume depends on a last position being known.
TEST_F(ToolsSheetTest, SpeedChipsRepeatAndResume) {
    settings.setAudioSpeed(1.25);
    ReaderToolsSheet *sheet = openTools();
    auto *chip = sheet->findChild<QPushButton *>("toolsSpeed_1.25");
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isChecked());
    EXPECT_EQ(chip->text(), "1.25x");
    // Whole speeds are written without decimals, in the label as well as in the object name.
    EXPECT_EQ(sheet->findChild<QPushButton *>("toolsSpeed_1")->text(), "1x");
    chip->click();
    EXPECT_EQ(port.calls, QStringList{"player 1.25"});
    EXPECT_DOUBLE_EQ(settings.audioSpeed(), 1.25);
    sheet->findChild<QCheckBox *>("toolsRepeat")->setChecked(true);
    EXPECT_TRUE(settings.repeatAyah());
    EXPECT_EQ(port.calls.last(), "repeat 1");
    // No last position: resume is off.
    EXPECT_FALSE(sheet->findChild<QPushButton *>("toolsResume")->isEnabled());
    sheet->dismiss();

    // Set before the sheet is opened again, so that the new sheet finds a last position when it is
    // built. The label joins the surah's name with the port's time.
    port.last = 18;
    sheet = openTools();
    EXPECT_EQ(sheet->lastPositionLabel(), QStringLiteral("Al-Kahf — 00:01:05"));
    EXPECT_TRUE(sheet->findChild<QPushButton *>("toolsResume")->isEnabled());
    QPointer<ReaderToolsSheet> alive(sheet);
    sheet->findChild<QPushButton *>("toolsDifficult")->click();
    // The tool is expected to have been opened once the sheet is gone, so the log is read after
    // the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }));
    EXPECT_EQ(port.calls.last(), "difficult");
}
