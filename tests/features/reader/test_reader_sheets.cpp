#include "difficult_ayahs_sheet.h"
#include "recording_store.h"
#include "save_recitation_sheet.h"
#include "test_backend.h"
#include "tls_trust.h"

#include "l10n.h"
#include "preference_store.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

class ReaderSheetsTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    qint64 now = 1'750'000'000'000;
    DifficultAyahsStore store{&prefs, [this] { return now; }};
    QWidget window;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        window.resize(420, 860);
        window.show();
    }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }

    DifficultAyahsSheet *openDifficult(DifficultAyahsSheet::Jump jump = {}) {
        auto *sheet = new DifficultAyahsSheet(&window, false, &store, std::move(jump), [this] { return now; });
        sheet->exec();
        EXPECT_TRUE(QTest::qWaitFor([sheet] { return !sheet->isLoading(); }));
        return sheet;
    }
    static QAbstractButton *button(QWidget *tile, const char *name) {
        return tile->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
};
} // namespace

TEST_F(ReaderSheetsTest, DifficultReviewsMoveTheBadgeAndSayWhen) {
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
    EXPECT_TRUE(store.all().first().isDue(now + kDay));

    // Offered also when not due; forgotten comes back tomorrow.
    button(sheet->tiles().first(), "difficultForgot")->click();
    EXPECT_EQ(snacks.last(), QStringLiteral("No worries — it'll return tomorrow."));
    EXPECT_FALSE(store.all().first().isDue(now));
    EXPECT_TRUE(store.all().first().isDue(now + kDay));
    sheet->dismiss();
}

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

TEST_F(ReaderSheetsTest, DifficultSurahNames) {
    EXPECT_EQ(DifficultAyahsSheet::_surahName(1), QStringLiteral("Al-Fatihah"));
    EXPECT_EQ(DifficultAyahsSheet::_surahName(115), QStringLiteral("Surah 115"));
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    EXPECT_EQ(DifficultAyahsSheet::_surahName(0), QStringLiteral("سورة 0"));
}

namespace {
const QByteArray kMp3 = QByteArray("ID3\x04\x00\x00", 6) + QByteArray(200, '\x01');

class SaveRecitationTest : public ReaderSheetsTest {
  protected:
    TestBackend backend;
    RecordingStore recordings{&prefs, dir.filePath("docs/recordings")};
    SavedReciterService service{&recordings, &prefs, dir.filePath("docs/saved_recitations")};
    int status = 200;
    QList<SavedReciter> reciters;

    void SetUp() override {
        ReaderSheetsTest::SetUp();
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        for (const char *route : {"/data/:folder/:file", "/surahs/:a/:b/:file"})
            backend.route("GET", route, Access::Public, [this](const BackendRequest &) {
                BackendReply r;
                r.status = status;
                r.body = kMp3;
                r.contentType = "audio/mpeg";
                return r;
            });
        ASSERT_TRUE(backend.start());
        prefs.setString(SavedReciterService::kAyahHostKey, backend.origin() + TestBackend::basePath() + "/");
        // The real table's shape: nine rows, the fifth without a whole-surah source.
        for (int i = 0; i < 9; ++i)
            reciters << SavedReciter{QStringLiteral("قارئ %1").arg(i + 1), QStringLiteral("R%1_128kbps").arg(i),
                                     i == 4 ? QString() : backend.baseUrl() + "/surahs/",
                                     i == 4 ? QString() : QStringLiteral("r%1/murattal/").arg(i)};
    }

    SaveRecitationSheet *openSave(int surah, std::optional<int> ayah) {
        auto *sheet = new SaveRecitationSheet(&window, surah, ayah, {&service, reciters});
        sheet->exec();
        return sheet;
    }
};
} // namespace

TEST(SavedRecitersTable, NineRowsWithTheWholeSurahHostsFromSettings) {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    prefs.setString(SavedReciters::kSurahHostA, "https://mirror.example/quran/surah");
    const QList<SavedReciter> table = SavedReciters::table(&prefs);
    ASSERT_EQ(table.size(), 9);
    EXPECT_EQ(SavedReciters::available(table, false).size(), 9);
    EXPECT_EQ(SavedReciters::available(table, true), (QList<int>{0, 1, 2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(table[0].surahBaseUrl, "https://mirror.example/quran/surah/");
    EXPECT_TRUE(table[0].ayahFolder.endsWith("_Murattal_192kbps"));
    EXPECT_TRUE(table[2].surahPath.endsWith("_iza3a/"));
    EXPECT_TRUE(table[3].surahPath.endsWith("/year1440/"));
    EXPECT_TRUE(table[2].surahBaseUrl.endsWith("/quran/"));
}

TEST_F(SaveRecitationTest, OfferFollowsTheTarget) {
    SaveRecitationSheet *fromBar = openSave(18, std::nullopt);
    EXPECT_TRUE(fromBar->wholeSurah());
    EXPECT_EQ(fromBar->findChild<QWidget *>("saveThisAyah"), nullptr);
    EXPECT_EQ(fromBar->offered().size(), 8);
    EXPECT_EQ(fromBar->findChild<QComboBox *>("saveReciter")->count(), 8);
    EXPECT_EQ(fromBar->targetLine(), QStringLiteral("Surah الكهف"));
    fromBar->dismiss();

    SaveRecitationSheet *fromMenu = openSave(2, 255);
    EXPECT_FALSE(fromMenu->wholeSurah());
    EXPECT_EQ(fromMenu->offered().size(), 9);
    EXPECT_EQ(fromMenu->targetLine(), QStringLiteral("البقرة • Ayah 255"));
    fromMenu->setReciterIndex(4);
    fromMenu->findChild<QAbstractButton *>("saveWholeSurah")->click();
    EXPECT_TRUE(fromMenu->wholeSurah());
    EXPECT_EQ(fromMenu->reciterIndex(), 0);
    fromMenu->dismiss();
}

TEST_F(SaveRecitationTest, SavesAndSaysSoOnTheScreenBelow) {
    struct Case {
        const char *what;
        int status;
        std::optional<int> ayah;
        QString message;
        QString path;
    };
    const QList<Case> cases{
        {"one ayah", 200, 255, "Saved to “Saved” in My Recordings.", "/data/R2_128kbps/002255.mp3"},
        {"whole surah", 200, std::nullopt, "Saved to “Saved” in My Recordings.", "/surahs/r2/murattal/002.mp3"},
        {"refused", 404, 7, "Download failed. Check your internet and try again.", "/data/R2_128kbps/002007.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        status = c.status;
        backend.clearRequests();
        SaveRecitationSheet *sheet = openSave(2, c.ayah);
        sheet->setReciterIndex(2);
        QPointer<SaveRecitationSheet> alive(sheet);
        QStringList said;
        QObject::connect(sheet, &SaveRecitationSheet::finished, [&](const QString &m) { said << m; });
        sheet->findChild<QAbstractButton *>("saveButton")->click();
        EXPECT_TRUE(sheet->busy());
        EXPECT_FALSE(sheet->findChild<QComboBox *>("saveReciter")->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 20000));
        EXPECT_EQ(said, QStringList{c.message});
        ASSERT_FALSE(backend.requests().isEmpty());
        EXPECT_EQ(backend.requests().last().path, c.path);
    }
    EXPECT_EQ(recordings.items().size(), 2);
    EXPECT_EQ(recordings.items().first().kind, "saved");
}

TEST_F(SaveRecitationTest, ClosingDuringTheDownloadSaysNothingButKeepsTheFile) {
    SaveRecitationSheet *sheet = openSave(1, 1);
    QStringList said;
    QObject::connect(sheet, &SaveRecitationSheet::finished, [&](const QString &m) { said << m; });
    sheet->findChild<QAbstractButton *>("saveButton")->click();
    sheet->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordings.items().size() == 1; }, 20000));
    QTest::qWait(50);
    EXPECT_TRUE(said.isEmpty());
}
