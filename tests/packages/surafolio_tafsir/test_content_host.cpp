// Rows fetched from the content host: the whole download, its resume after
// a cut, replies that must be refused, rows without a source, the edition's
// version and the offer of a newer one.
#include "core/utils/download_failure.h"
#include "network_access.h"
#include "preference_store.h"
#include "quran/data/surafolio_box.h"
#include "tafsir/ayah_table.h"
#include "tafsir/content_hosts.h"
#include "tafsir/quranenc_reply.h"
#include "tafsir/tafsir_ctrl.h"
#include "tests/packages/surafolio_tafsir/content_host_test_support.h"
#include "tests/support/backend/test_backend.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kDefaultRow = 3;  // al-Muyassar, array format
constexpr int kSpanishRow = 29; // a translation, keyed format
constexpr int kUnsourcedRow = 0;

class ContentHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        box = std::make_unique<PreferenceStore>(dir.filePath("box.sqlite"));
        PreferenceStore::setBoxInstance(box.get());
        ASSERT_TRUE(backend.start());
        backend.installContentHostRoutes();
        backend.contentEditions["ar"] = {{"arabic_moyassar", "1.0.1"}};
        backend.contentEditions["es"] = {{"spanish_garcia", "1.0.3"}, {"spanish_other", "2.0"}};
        backend.contentSura = [this](const QString &key, int surah) {
            QJsonArray items = contentSuraItems(key, surah);
            if (editReply)
                editReply(key, surah, items);
            return items.isEmpty() ? QByteArray() : contentSuraReply(items);
        };
    }
    void TearDown() override {
        ctrl.reset();
        PreferenceStore::setBoxInstance(nullptr);
    }

    TafsirCtrl &make(const std::function<void(TafsirCtrl::Config &)> &edit = {}) {
        ctrl.reset();
        TafsirCtrl::Config c;
        c.documentsDirectory = dir.filePath("docs");
        c.contentHosts = ContentHosts::bundled().withApiBase(backend.contentApiBase());
        c.prepareRequest = [](QNetworkRequest &r) {
            QSslConfiguration conf = r.sslConfiguration();
            conf.addCaCertificate(TestCertificate::trusted().certificate);
            r.setSslConfiguration(conf);
        };
        c.loadBundledText = [](const QString &asset, const QString &) {
            // This build brings no copy of the default tafsir.
            if (asset.contains("qalemdi"))
                return QtFuture::makeExceptionalFuture<QString>(
                    std::make_exception_ptr(SurafolioDataError("no such asset")));
            return QtFuture::makeReadyFuture(QStringLiteral(R"({"1:1":{"t":"fixture english 1:1"}})"));
        };
        c.now = [this] { return now; };
        c.finishHoldMs = 0;
        if (edit)
            edit(c);
        ctrl = std::make_unique<TafsirCtrl>(c);
        QCoro::waitFor(ctrl->initTafsir());
        return *ctrl;
    }
    QString surahPath(const QString &key, int surah) const {
        return QStringLiteral("/content/api/v1/translation/sura/%1/%2").arg(key).arg(surah);
    }
    bool download(int index) {
        ctrl->setDownloadIndex(index);
        QCoro::waitFor(ctrl->tafsirAndTranslationDownload(index));
        return ctrl->downloadedIndices().contains(index) && QFile::exists(ctrl->localPathFor(index));
    }
    QJsonDocument localJson(int index) const {
        QFile f(ctrl->localPathFor(index));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll());
    }

    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> box;
    TestBackend backend;
    std::unique_ptr<TafsirCtrl> ctrl;
    std::function<void(const QString &, int, QJsonArray &)> editReply;
    QDateTime now{QDate(2026, 3, 1), QTime(10, 0)};
};

TEST_F(ContentHostTest, TheBundledTableNamesAnEditionForEverySourcedRowAndNoneForTheRest) {
    const ContentHosts &hosts = ContentHosts::bundled();
    ASSERT_FALSE(hosts.isEmpty());
    EXPECT_TRUE(hosts.apiBase().startsWith("https://"));
    const auto items = TafsirCatalogue::defaultTafsirList();
    EXPECT_EQ(hosts.editionFor(items[kDefaultRow].fileName)->key, "arabic_moyassar");
    EXPECT_EQ(hosts.editionFor(items[kSpanishRow].fileName)->language, "es");
    EXPECT_FALSE(hosts.editionFor(items[kUnsourcedRow].fileName));
    EXPECT_FALSE(hosts.editionFor("en")) << "the English translation comes with the application";
    // A base that is not https serves nothing.
    EXPECT_TRUE(hosts.withApiBase("http://example.org/api").isEmpty());
}

// The whole edition becomes the row's file in its format, with the
// edition's key and version; its surahs' replies are gone once it is whole.
TEST_F(ContentHostTest, AWholeDownloadWritesTheRowsFileInItsFormat) {
    auto &c = make();
    ASSERT_TRUE(download(kSpanishRow));
    const QJsonObject keyed = localJson(kSpanishRow).object();
    EXPECT_EQ(keyed.value("2:255").toObject().value("t").toString(), "fixture spanish_garcia 2:255");
    EXPECT_EQ(keyed.value("2:255").toObject().value("f").toObject().value("notes").toString(),
              "[1] fixture note 2:255");
    EXPECT_EQ(keyed.value("edition").toObject().value("version").toString(), "1.0.3");
    EXPECT_EQ(keyed.value("edition").toObject().value("key").toString(), "spanish_garcia");
    // The loader reads every ayah of it, in order.
    QFile f(c.localPathFor(kSpanishRow));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto entries = TafsirFormats::parseKeyedFormat(QString::fromUtf8(f.readAll()));
    ASSERT_EQ(entries.size(), 6236);
    EXPECT_EQ(entries.first().surahAyah, "1:1");
    EXPECT_EQ(entries.last().surahAyah, "114:6");
    EXPECT_FALSE(QDir(c.localPathFor(kSpanishRow) + ".parts").exists());
    EXPECT_EQ(c.editionInfo(kSpanishRow)->version, "1.0.3");
    EXPECT_EQ(c.radioValue(), kSpanishRow);
    ASSERT_TRUE(c.translationForAyah(2, 255));
    EXPECT_EQ(c.translationForAyah(2, 255)->unreferencedFootnotes(), QStringList{"[1] fixture note 2:255"});
    // Every request names the application, its version and the build's contact.
    ASSERT_FALSE(backend.requests().isEmpty());
    for (const RecordedRequest &r : backend.requests())
        EXPECT_EQ(r.headers.value("user-agent").toStdString(), NetworkAccess::userAgent().toStdString())
            << r.rawPath.toStdString();

    // The default tafsir: the array format, rows carrying running numbers and pages.
    ASSERT_TRUE(download(kDefaultRow));
    const QJsonArray rows = localJson(kDefaultRow).array();
    ASSERT_EQ(rows.size(), 6236);
    const QJsonObject kursi = rows.at(261).toObject();
    EXPECT_EQ(kursi.value("index").toInt(), 262);
    EXPECT_EQ(kursi.value("sura").toInt(), 2);
    EXPECT_EQ(kursi.value("aya").toInt(), 255);
    EXPECT_EQ(kursi.value("PageNum").toInt(), AyahTable::pageOf(2, 255));
    EXPECT_EQ(kursi.value("footnotes").toString(), "[1] fixture note 2:255");
    QCoro::waitFor(c.fetchData());
    ASSERT_TRUE(c.tafsirRowForAyah(2, 255));
    EXPECT_EQ(c.tafsirRowForAyah(2, 255)->tafsirText, "fixture arabic_moyassar 2:255");
    EXPECT_EQ(c.editionInfo(kDefaultRow)->key, "arabic_moyassar");
}

// A cut keeps the surahs fetched; the next try asks only for the rest.
TEST_F(ContentHostTest, AResumeAfterACutKeepsTheSurahsAlreadyFetched) {
    auto &c = make();
    backend.addFault("GET", surahPath("spanish_garcia", 3), Fault{Fault::Drop});
    EXPECT_FALSE(download(kSpanishRow));
    EXPECT_FALSE(QFile::exists(c.localPathFor(kSpanishRow)));
    EXPECT_FALSE(c.downloadFailure(kSpanishRow).isEmpty());
    for (int s : {1, 2})
        EXPECT_TRUE(QFile::exists(QDir(c.localPathFor(kSpanishRow) + ".parts")
                                      .filePath(QStringLiteral("%1.json").arg(s, 3, 10, QLatin1Char('0')))));

    // A restart in between changes nothing.
    make();
    EXPECT_FALSE(ctrl->downloadedIndices().contains(kSpanishRow));
    ASSERT_TRUE(download(kSpanishRow));
    EXPECT_EQ(backend.requestsTo(surahPath("spanish_garcia", 1)).size(), 1);
    EXPECT_EQ(backend.requestsTo(surahPath("spanish_garcia", 2)).size(), 1);
    EXPECT_EQ(backend.requestsTo(surahPath("spanish_garcia", 3)).size(), 2);
    EXPECT_EQ(backend.requestsTo(surahPath("spanish_garcia", 114)).size(), 1);
}

// A cancel stops the transfer, keeps what came and leaves nothing that
// reads as downloaded.
TEST_F(ContentHostTest, ACancelKeepsTheSurahsFetchedAndNothingReadsAsDownloaded) {
    auto &c = make();
    backend.addFault("GET", surahPath("spanish_garcia", 10), Fault{Fault::Stall});
    c.setDownloadIndex(kSpanishRow);
    auto running = c.tafsirAndTranslationDownload(kSpanishRow);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !backend.requestsTo(surahPath("spanish_garcia", 10)).isEmpty(); }, 30000));
    c.cancelDownload();
    QCoro::waitFor(std::move(running));
    EXPECT_FALSE(QFile::exists(c.localPathFor(kSpanishRow)));
    EXPECT_FALSE(c.downloadedIndices().contains(kSpanishRow));
    EXPECT_TRUE(c.downloadFailure(kSpanishRow).isEmpty()) << "a cancel is not a failure";
    backend.clearFaults();
    ASSERT_TRUE(download(kSpanishRow));
    EXPECT_EQ(backend.requestsTo(surahPath("spanish_garcia", 9)).size(), 1);
}

// Replies that are not the surah asked for are refused; nothing of them
// reads as downloaded, and the row says why.
TEST_F(ContentHostTest, RepliesThatAreNotTheSurahLeaveNothingHalfWritten) {
    struct Case {
        const char *what;
        std::function<void(const QString &, int, QJsonArray &)> edit;
        std::function<void(TestBackend &)> fault;
        DownloadFailure why;
    };
    const auto onSurah2 = [](std::function<void(QJsonArray &)> f) {
        return [f](const QString &, int surah, QJsonArray &items) {
            if (surah == 2)
                f(items);
        };
    };
    const QList<Case> cases = {
        {"a missing ayah",
         onSurah2([](QJsonArray &items) { items.removeAt(100); }),
         {},
         DownloadFailure::damaged},
        {"an ayah twice",
         onSurah2([](QJsonArray &items) { items[101] = items[100]; }),
         {},
         DownloadFailure::damaged},
        {"an ayah of another surah",
         onSurah2([](QJsonArray &items) {
             QJsonObject o = items[5].toObject();
             o["sura"] = 3;
             items[5] = o;
         }),
         {},
         DownloadFailure::damaged},
        {"a text of the wrong type",
         onSurah2([](QJsonArray &items) {
             QJsonObject o = items[7].toObject();
             o["translation"] = 7;
             items[7] = o;
         }),
         {},
         DownloadFailure::damaged},
        {"an empty text",
         onSurah2([](QJsonArray &items) {
             QJsonObject o = items[7].toObject();
             o["translation"] = " ";
             items[7] = o;
         }),
         {},
         DownloadFailure::damaged},
        {"an ayah number out of range",
         onSurah2([](QJsonArray &items) {
             QJsonObject o = items[0].toObject();
             o["aya"] = 287;
             items[0] = o;
         }),
         {},
         DownloadFailure::damaged},
        {"an oversized reply",
         onSurah2([](QJsonArray &items) {
             QJsonObject o = items[0].toObject();
             o["footnotes"] = QString(QuranEncReply::kMaxSuraReplyBytes, QLatin1Char('x'));
             items[0] = o;
         }),
         {},
         DownloadFailure::tooLarge},
        {"a server error",
         {},
         [this](TestBackend &b) {
             b.addFault("GET", surahPath("spanish_garcia", 5), Fault{Fault::Status, 500});
         },
         DownloadFailure::notOnServer},
        {"an HTML page instead of the reply",
         {},
         [this](TestBackend &b) {
             b.addFault("GET", surahPath("spanish_garcia", 5), Fault{Fault::HtmlPage, 200});
         },
         DownloadFailure::damaged},
        {"an edition the list does not hold",
         {},
         [](TestBackend &b) { b.contentEditions["es"].remove("spanish_garcia"); },
         DownloadFailure::notOnServer},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QDir(dir.filePath("docs")).removeRecursively();
        backend.clearFaults();
        backend.contentEditions["es"] = {{"spanish_garcia", "1.0.3"}};
        editReply = k.edit;
        if (k.fault)
            k.fault(backend);
        auto &c = make();
        EXPECT_FALSE(download(kSpanishRow));
        EXPECT_FALSE(QFile::exists(c.localPathFor(kSpanishRow)));
        EXPECT_FALSE(QFile::exists(c.localPathFor(kSpanishRow) + ".part"));
        EXPECT_FALSE(c.editionInfo(kSpanishRow));
        EXPECT_EQ(c.downloadFailure(kSpanishRow), DownloadFailures::text(k.why));
        // The refused surah was not kept for a resume.
        if (k.edit)
            EXPECT_FALSE(QFile::exists(QDir(c.localPathFor(kSpanishRow) + ".parts").filePath("002.json")));
        EXPECT_NE(c.radioValue(), kSpanishRow);
        make();
        EXPECT_FALSE(ctrl->downloadedIndices().contains(kSpanishRow));
        EXPECT_FALSE(ctrl->tafsirDownloadStatus().value(kSpanishRow));
    }
}

TEST_F(ContentHostTest, RowsWithoutASourceCannotBeDownloaded) {
    auto &c = make();
    EXPECT_EQ(c.tafsirAndTranslationItems().size(), 45);
    EXPECT_TRUE(c.isUnavailable(kUnsourcedRow));
    EXPECT_FALSE(c.isDownloadable(kUnsourcedRow));
    EXPECT_FALSE(c.isUnavailable(kSpanishRow));
    EXPECT_TRUE(c.isDownloadable(kSpanishRow));
    EXPECT_FALSE(c.isUnavailable(c.translationsStartIndex()));
    // The default tafsir is not bundled in this build: it is fetched.
    EXPECT_FALSE(c.isUnavailable(kDefaultRow));
    EXPECT_TRUE(c.isDownloadable(kDefaultRow));
    c.setDownloadIndex(kUnsourcedRow);
    QCoro::waitFor(c.tafsirAndTranslationDownload(kUnsourcedRow));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(c.downloadFailure(kUnsourcedRow), DownloadFailures::text(DownloadFailure::noSource));
}

// The default tafsir's first opening fetches it and then shows it.
TEST_F(ContentHostTest, TheDefaultTafsirIsFetchedOnItsFirstOpening) {
    auto &c = make();
    EXPECT_EQ(c.radioValue(), kDefaultRow);
    QCoro::waitFor(c.fetchSelected());
    EXPECT_TRUE(QFile::exists(c.localPathFor(kDefaultRow)));
    ASSERT_TRUE(c.selectedTextLoaded());
    EXPECT_EQ(c.tafsirRowForAyah(1, 1)->tafsirText, "fixture arabic_moyassar 1:1");
    // Later openings read the file.
    backend.clearRequests();
    make();
    QCoro::waitFor(ctrl->fetchSelected());
    EXPECT_TRUE(ctrl->selectedTextLoaded());
    EXPECT_TRUE(backend.requests().isEmpty());
}

// A newer version listed by the source is offered, looked for at most once a
// calendar day; taking it replaces the edition.
TEST_F(ContentHostTest, ANewerVersionIsOfferedAtMostOnceADay) {
    auto &c = make();
    ASSERT_TRUE(download(kSpanishRow));
    const QString list = "/content/api/v1/translations/list/es";
    QCoro::waitFor(c.checkForUpdates());
    EXPECT_TRUE(c.newerVersion(kSpanishRow).isEmpty());
    const auto asked = backend.requestsTo(list).size();

    backend.contentEditions["es"]["spanish_garcia"] = "1.0.4";
    QCoro::waitFor(c.checkForUpdates());
    EXPECT_EQ(backend.requestsTo(list).size(), asked) << "asked once that day";
    EXPECT_TRUE(c.newerVersion(kSpanishRow).isEmpty());

    now = now.addDays(1);
    QCoro::waitFor(c.checkForUpdates());
    EXPECT_EQ(c.newerVersion(kSpanishRow), "1.0.4");
    EXPECT_EQ(c.newerVersion(kDefaultRow), "") << "not downloaded";

    ASSERT_TRUE(download(kSpanishRow));
    EXPECT_TRUE(c.newerVersion(kSpanishRow).isEmpty());
    EXPECT_EQ(c.editionInfo(kSpanishRow)->version, "1.0.4");
    EXPECT_EQ(localJson(kSpanishRow).object().value("edition").toObject().value("version").toString(),
              "1.0.4");

    // Deleting the row forgets its edition.
    EXPECT_TRUE(QCoro::waitFor(c.deleteTafsirOrTranslation(kSpanishRow)));
    EXPECT_FALSE(c.editionInfo(kSpanishRow));
}

} // namespace
