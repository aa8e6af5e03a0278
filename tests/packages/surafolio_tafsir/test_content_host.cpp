// Rows fetched from the content host: the whole download, its resume after
// a cut, replies that must be refused and why, rows without a source, ayahs
// the source leaves blank, the edition's version and the offer of a newer
// one, the edition's cap and a cancel at every step.
#include "core/utils/download_failure.h"
#include "core/utils/host_language.h"
#include "network_access.h"
#include "preference_store.h"
#include "quran/data/surafolio_box.h"
#include "tafsir/ayah_table.h"
#include "tafsir/content_hosts.h"
#include "tafsir/quranenc_reply.h"
#include "tafsir/tafsir_ctrl.h"
#include "tests/packages/surafolio_tafsir/content_host_test_support.h"
#include "tests/support/backend/test_backend.h"
#include "whole_file_writer.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr int kDefaultRow = 3;  // al-Muyassar, array format
constexpr int kSerajRow = 6;    // word meanings, keyed format, many ayahs blank at the source
constexpr int kSpanishRow = 29; // a translation, keyed format
constexpr int kBengaliRow = 30; // a translation its language's list leaves out
constexpr int kUnsourcedRow = 0;

// A gzip stream of `data` followed by `zeros` zero bytes, made piece by piece.
QByteArray gzipped(const QByteArray &data, qint64 zeros = 0) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out;
    char buffer[1 << 16];
    const auto feed = [&](const QByteArray &piece, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        z.avail_in = uInt(piece.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    };
    feed(data, Z_NO_FLUSH);
    const QByteArray block(1 << 20, '\0');
    for (qint64 left = zeros; left > 0; left -= block.size())
        feed(block.left(int(std::min<qint64>(left, block.size()))), Z_NO_FLUSH);
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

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
        if (running && ctrl && !running->isReady()) {
            ctrl->cancelDownload();
            (void)QTest::qWaitFor([&] { return running->isReady(); }, 30000);
        }
        running.reset();
        ctrl.reset();
        PreferenceStore::setBoxInstance(nullptr);
    }

    TafsirCtrl &make(const std::function<void(TafsirCtrl::Config &)> &edit = {}) {
        ctrl.reset();
        TafsirCtrl::Config c = contentHostConfig(backend, dir.filePath("docs"));
        c.loadBundledText = [](const QString &asset, const QString &) {
            // This build brings no copy of the default tafsir.
            if (asset.contains("qalemdi"))
                return QtFuture::makeExceptionalFuture<QString>(
                    std::make_exception_ptr(SurafolioDataError("no such asset")));
            return QtFuture::makeReadyFuture(QStringLiteral(R"({"1:1":{"t":"fixture english 1:1"}})"));
        };
        c.now = [this] { return now; };
        if (edit)
            edit(c);
        ctrl = std::make_unique<TafsirCtrl>(c);
        QCoro::waitFor(ctrl->initTafsir());
        return *ctrl;
    }
    QString surahPath(const QString &key, int surah) const {
        return QStringLiteral("/content/api/v1/translation/sura/%1/%2").arg(key).arg(surah);
    }
    static QString updatesPath() { return QStringLiteral("/content/api/v1/translations/updates"); }
    static QString listPath(const QString &language) {
        return QStringLiteral("/content/api/v1/translations/list/") + language;
    }
    // Starts the row's download and waits until it has ended (or `ms` passed).
    bool downloadEnds(int index, int ms = 60000) {
        ctrl->setDownloadIndex(index);
        running.emplace(ctrl->tafsirAndTranslationDownload(index));
        return QTest::qWaitFor([&] { return running->isReady(); }, ms);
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
    std::optional<QCoro::Task<void>> running;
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
// A reply packed with gzip is read as the same reply.
TEST_F(ContentHostTest, AWholeDownloadWritesTheRowsFileInItsFormat) {
    auto &c = make();
    // A reply may come packed.
    Fault packed{Fault::Body, 200};
    packed.body = gzipped(contentSuraReply(contentSuraItems("spanish_garcia", 2)));
    packed.headers = {{"Content-Encoding", "gzip"}};
    backend.addFault("GET", surahPath("spanish_garcia", 2), packed);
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

// An edition may leave ayahs without text (an empty, null or absent
// "translation"): they are part of it, kept as they came in either format,
// and read as an ayah without text. An edition without any text is refused,
// and nothing of it is kept.
TEST_F(ContentHostTest, BlankAyahsArePartOfTheEditionAndAnEditionWithoutTextIsRefused) {
    backend.contentUpdates["arabic_seraj"] = "1.0.0";
    backend.contentUpdates["arabic_moyassar"] = "1.0.1";
    bool allBlank = false;
    editReply = [&](const QString &, int surah, QJsonArray &items) {
        for (int i = 0; i < items.size(); ++i) {
            QJsonObject o = items[i].toObject();
            if (allBlank || (surah == 2 && i == 2))
                o["translation"] = "";
            else if (surah == 2 && i == 3)
                o["translation"] = QJsonValue::Null;
            else if (surah == 2 && i == 4)
                o.remove("translation");
            items[i] = o;
        }
    };
    for (const int row : {kSerajRow, kDefaultRow}) {
        SCOPED_TRACE(row);
        auto &c = make();
        ASSERT_TRUE(download(row));
        if (c.radioValue() != row)
            QCoro::waitFor(c.handleRadioValueChanged(row));
        QCoro::waitFor(c.fetchSelected());
        ASSERT_TRUE(c.selectedTextLoaded());
        for (int ayah : {3, 4, 5})
            EXPECT_TRUE(c.ayahHasNoText(2, ayah)) << ayah;
        for (int ayah : {2, 6})
            EXPECT_FALSE(c.ayahHasNoText(2, ayah)) << ayah;
        EXPECT_FALSE(c.ayahHasNoText(2, 1000)) << "no such ayah is not a blank one";
        if (row == kSerajRow) {
            const QJsonObject file = localJson(row).object();
            EXPECT_EQ(file.value("2:3").toObject().value("t"), QJsonValue(""));
            EXPECT_EQ(file.value("2:5").toObject().value("t"), QJsonValue(""));
            EXPECT_EQ(c.translationForAyah(2, 6)->text, "fixture arabic_seraj 2:6");
        } else {
            EXPECT_EQ(localJson(row).array().at(7 + 3).toObject().value("text"), QJsonValue(""));
            EXPECT_EQ(c.tafsirRowForAyah(2, 6)->tafsirText, "fixture arabic_moyassar 2:6");
        }
    }
    allBlank = true;
    QDir(dir.filePath("docs")).removeRecursively();
    auto &c = make();
    EXPECT_FALSE(download(kSerajRow));
    EXPECT_EQ(c.downloadFailure(kSerajRow), DownloadFailures::text(DownloadFailure::damaged));
    EXPECT_FALSE(QFile::exists(c.localPathFor(kSerajRow)));
    EXPECT_FALSE(QDir(c.localPathFor(kSerajRow) + ".parts").exists());
    EXPECT_FALSE(c.editionInfo(kSerajRow));
}

// The version of an edition comes from its own record at the host, else from
// its language's list (which leaves many editions out, this one among them);
// the list gives the title. An edition neither names is downloaded, its
// version told as not published.
TEST_F(ContentHostTest, TheVersionComesFromTheEditionsRecordElseItsList) {
    const QString title = QStringLiteral("fixture edition bengali_zakaria");
    struct Case {
        const char *what;
        std::optional<QString> record, listed;
        QString version, title;
    };
    const Case cases[] = {
        {"the record names it, the list leaves it out", "1.1.1", std::nullopt, "1.1.1", ""},
        {"both name it: the record's version, the list's title", "1.1.1", "1.0.0", "1.1.1", title},
        {"only the list names it", std::nullopt, "1.0.9", "1.0.9", title},
        {"the record's version is blank", "", "1.0.9", "1.0.9", title},
        {"the list names it without a version", std::nullopt, "", "", title},
        {"neither names it", std::nullopt, std::nullopt, "", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QDir(dir.filePath("docs")).removeRecursively();
        backend.contentUpdates.clear();
        backend.contentEditions["bn"].clear();
        if (k.record)
            backend.contentUpdates["bengali_zakaria"] = *k.record;
        if (k.listed)
            backend.contentEditions["bn"]["bengali_zakaria"] = *k.listed;
        backend.clearRequests();
        auto &c = make();
        ASSERT_TRUE(download(kBengaliRow));
        QCoro::waitFor(c.fetchSelected());
        const auto info = c.editionInfo(kBengaliRow);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->key, "bengali_zakaria");
        EXPECT_EQ(info->version, k.version);
        EXPECT_EQ(info->versionPublished(), !k.version.isEmpty());
        EXPECT_EQ(info->title, k.title);
        EXPECT_EQ(localJson(kBengaliRow).object().value("edition").toObject().value("version").toString(),
                  k.version);
        ASSERT_FALSE(backend.requestsTo(updatesPath()).isEmpty());
        EXPECT_EQ(backend.requestsTo(updatesPath()).first().rawPath.section('?', 1), "key=bengali_zakaria");
        EXPECT_TRUE(c.translationForAyah(2, 255));
    }
    // The chooser and About tell an unpublished version so, in the interface language.
    const auto unpublished = ctrl->editionInfo(kBengaliRow);
    for (const bool arabic : {true, false}) {
        HostLanguage::setProvider([arabic] { return arabic; });
        EXPECT_EQ(unpublished->versionText(),
                  arabic ? QStringLiteral("لم ينشره المصدر") : QStringLiteral("not published by the source"));
    }
    HostLanguage::setProvider({});

    // A host that answers neither with its record nor its list is not asked for the text.
    QDir(dir.filePath("docs")).removeRecursively();
    backend.addFault("GET", updatesPath(), Fault{Fault::Status, 503});
    backend.addFault("GET", listPath("bn"), Fault{Fault::Status, 503});
    backend.clearRequests();
    auto &c = make();
    EXPECT_FALSE(download(kBengaliRow));
    EXPECT_EQ(c.downloadFailure(kBengaliRow), DownloadFailures::text(DownloadFailure::notOnServer));
    EXPECT_TRUE(backend.requestsTo(surahPath("bengali_zakaria", 1)).isEmpty());
}

// The daily check asks as the download does: the edition's record first,
// the list only for want of a version. An edition kept without a published
// version is offered the version the source publishes later.
TEST_F(ContentHostTest, TheDailyCheckAsksTheEditionsRecordFirst) {
    auto &c = make();
    ASSERT_TRUE(download(kBengaliRow));
    ASSERT_FALSE(c.editionInfo(kBengaliRow)->versionPublished());
    now = now.addDays(1);
    backend.clearRequests();
    QCoro::waitFor(c.checkForUpdates());
    EXPECT_TRUE(c.newerVersion(kBengaliRow).isEmpty());
    EXPECT_EQ(backend.requestsTo(updatesPath()).size(), 1);
    EXPECT_EQ(backend.requestsTo(listPath("bn")).size(), 1);

    backend.contentUpdates["bengali_zakaria"] = "1.1.1";
    now = now.addDays(1);
    backend.clearRequests();
    QCoro::waitFor(c.checkForUpdates());
    EXPECT_EQ(c.newerVersion(kBengaliRow), "1.1.1");
    EXPECT_TRUE(backend.requestsTo(listPath("bn")).isEmpty()) << "the record named it";
    ASSERT_TRUE(download(kBengaliRow));
    EXPECT_EQ(c.editionInfo(kBengaliRow)->version, "1.1.1");
    EXPECT_TRUE(c.newerVersion(kBengaliRow).isEmpty());
}

// The edition as a whole is held to what the reader takes, while it comes:
// the download stops at the reply that passes it, and nothing is kept.
TEST_F(ContentHostTest, AnEditionOverTheReadersCapIsRefusedWhileItComes) {
    EXPECT_EQ(TafsirCtrl::Config{}.maxEditionBytes, TafsirFormats::kMaxTextBytes);
    auto &c = make([](TafsirCtrl::Config &config) { config.maxEditionBytes = 200 * 1024; });
    EXPECT_FALSE(download(kSpanishRow));
    EXPECT_EQ(c.downloadFailure(kSpanishRow), DownloadFailures::text(DownloadFailure::tooLarge));
    EXPECT_TRUE(backend.requestsTo(surahPath("spanish_garcia", 20)).isEmpty()) << "stopped where it passed";
    const QString local = c.localPathFor(kSpanishRow);
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_FALSE(QDir(local + ".parts").exists());
    EXPECT_TRUE(QDir(dir.filePath("docs")).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(c.editionInfo(kSpanishRow));
    EXPECT_FALSE(c.downloadedIndices().contains(kSpanishRow));
}

// A cancel is seen at every step: pressed while the last surah's reply is
// checked and kept, or while the file is assembled, it leaves the row as it
// was (not downloaded, no failure) and the surahs fetched kept for the next
// try.
TEST_F(ContentHostTest, ACancelWhileASurahIsCheckedOrTheFileAssembledLeavesTheRowAsItWas) {
    struct Case {
        const char *what;
        QString folder; // where the write that is held goes
        int nth;        // and which of the writes there it is
    };
    // The surahs' folder first takes the edition's version, then the 114 replies.
    for (const Case &k : {Case{"while the last surah is checked", "es.json.parts", 115},
                          Case{"while the file is assembled", "docs", 1}}) {
        SCOPED_TRACE(k.what);
        QDir(dir.filePath("docs")).removeRecursively();
        backend.clearRequests();
        auto &c = make();
        // Shared with the workers, which may still hold the call when the case ends.
        struct Hold {
            QString folder;
            int nth = 0;
            std::atomic<int> writes{0};
            std::atomic<bool> held{false};
            QSemaphore release;
        };
        auto hold = std::make_shared<Hold>();
        hold->folder = k.folder;
        hold->nth = k.nth;
        WholeFileWriter::setEndCallsForTesting(
            {[hold](int fd) {
                 // The file may have no name yet: its folder tells it.
                 const QString file = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
                 if (QFileInfo(file).dir().dirName() == hold->folder && ++hold->writes == hold->nth) {
                     hold->held = true;
                     hold->release.acquire();
                 }
                 return ::fdatasync(fd);
             },
             {}});
        c.setDownloadIndex(kSpanishRow);
        running.emplace(c.tafsirAndTranslationDownload(kSpanishRow));
        const bool reached = QTest::qWaitFor([&] { return hold->held.load(); }, 60000);
        c.cancelDownload();
        hold->release.release();
        WholeFileWriter::setEndCallsForTesting({});
        ASSERT_TRUE(reached);
        ASSERT_TRUE(QTest::qWaitFor([&] { return running->isReady(); }, 60000));
        EXPECT_FALSE(QFile::exists(c.localPathFor(kSpanishRow)));
        EXPECT_FALSE(c.downloadedIndices().contains(kSpanishRow));
        EXPECT_FALSE(c.editionInfo(kSpanishRow));
        EXPECT_TRUE(c.downloadFailure(kSpanishRow).isEmpty()) << "a cancel is not a failure";
        // The next try fetches no surah again.
        ASSERT_TRUE(download(kSpanishRow));
        for (int s : {1, 113, 114})
            EXPECT_EQ(backend.requestsTo(surahPath("spanish_garcia", s)).size(), 1) << s;
    }
}

// A failed reply is told by its true cause: one that unpacks past the cap is
// too large, one that ends short of its length header came broken, one that
// keeps dripping past the time a reply may take did not answer.
TEST_F(ContentHostTest, AFailedReplyIsToldByItsTrueCause) {
    const QByteArray surah5 = contentSuraReply(contentSuraItems("spanish_garcia", 5));
    struct Case {
        const char *what;
        Fault fault;
        DownloadFailure why;
        int replyTimeLimitMs = TafsirCtrl::Config{}.replyTimeLimitMs;
    };
    Fault bomb{Fault::Body, 200};
    bomb.body = gzipped(QByteArray(), 200LL * 1024 * 1024);
    bomb.headers = {{"Content-Encoding", "gzip"}};
    Fault shortOfItsLength{Fault::Body, 200};
    shortOfItsLength.body = surah5.left(surah5.size() / 2);
    shortOfItsLength.announcedLength = surah5.size();
    const Case cases[] = {
        {"a reply that unpacks past the cap", bomb, DownloadFailure::tooLarge},
        {"a reply short of its length header", shortOfItsLength, DownloadFailure::damaged},
        {"a reply that drips", Fault{Fault::Trickle}, DownloadFailure::unreachable, 1500},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QDir(dir.filePath("docs")).removeRecursively();
        backend.clearFaults();
        backend.addFault("GET", surahPath("spanish_garcia", 5), k.fault);
        auto &c = make([&](TafsirCtrl::Config &config) { config.replyTimeLimitMs = k.replyTimeLimitMs; });
        ASSERT_TRUE(downloadEnds(kSpanishRow, 30000)) << "the reply was never cut";
        EXPECT_EQ(c.downloadFailure(kSpanishRow), DownloadFailures::text(k.why));
        EXPECT_FALSE(QFile::exists(c.localPathFor(kSpanishRow)));
        EXPECT_TRUE(backend.requestsTo(surahPath("spanish_garcia", 6)).isEmpty());
    }
}

} // namespace
