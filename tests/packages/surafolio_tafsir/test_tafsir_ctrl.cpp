/*
 * Runs a TafsirCtrl through start-up, row choice, downloads and deletion, with a local test server
 * as its two mirrors and a temporary folder for its files. Tests seed the preference store, the
 * docs folder or the server, call make() to start a controller, then check its state, the stored
 * keys, the files and the requests the server saw. Rows are named by their index in one list:
 * tafsirs first, then translations from 28, with 3 and 28 as the defaults. State that the start
 * itself reads must be in place before make(), and a restart is played by ctrl.reset() followed by
 * make().
 */
#include "core/utils/download_failure.h"
#include "core/utils/host_language.h"
#include "preference_store.h"
#include "quran/data/surafolio_box.h"
#include "tafsir/tafsir_ctrl.h"
#include "tests/packages/surafolio_tafsir/tafsir_test_support.h"
#include "tests/support/backend/test_backend.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The array format: one object per ayah, the surah and ayah held as fields. arrayFixture(3, 3)
// gives 3:1 to 3:3, so a lookup of 3:2 finds "fixture text 3:2".
QByteArray arrayFixture(int surah, int count) {
    QJsonArray arr;
    for (int a = 1; a <= count; ++a)
        arr.append(QJsonObject{{"index", a},
                               {"sura", surah},
                               {"aya", a},
                               {"text", QStringLiteral("fixture text %1:%2").arg(surah).arg(a)},
                               {"PageNum", 1}});
    return QJsonDocument(arr).toJson(QJsonDocument::Compact);
}

// The keyed format: one object whose keys are "surah:ayah", as "2:1" and "2:2" for keyedFixture(2,
// 2). QJsonObject keeps its keys sorted, so equal arguments give equal bytes and tests can compare
// a stored file with the fixture directly.
QByteArray keyedFixture(int surah, int count) {
    QJsonObject o;
    for (int a = 1; a <= count; ++a)
        o.insert(QStringLiteral("%1:%2").arg(surah).arg(a),
                 QJsonObject{{"t", QStringLiteral("fixture text %1:%2").arg(surah).arg(a)}});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

class TafsirCtrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        box = std::make_unique<PreferenceStore>(dir.filePath("box.sqlite"));
        // The instance is a plain pointer into the fixture's own store, so it has to be set before
        // a controller starts and cleared before the store goes.
        PreferenceStore::setBoxInstance(box.get());
        ASSERT_TRUE(backend.start());
        backend.installTafsirMirrorRoutes();
    }
    void TearDown() override {
        // The controller goes first, while the store it was started with is still the current
        // instance.
        ctrl.reset();
        PreferenceStore::setBoxInstance(nullptr);
    }

    // Builds a controller with working defaults and returns once its start has finished. The edit
    // hook runs after the defaults, so it can replace any of them. The reference holds until the
    // next make() or ctrl.reset(). Restarting tests reset first because the new controller is
    // constructed before the assignment destroys the old one, and two would otherwise be alive
    // together.
    TafsirCtrl &make(const std::function<void(TafsirCtrl::Config &)> &edit = {}) {
        TafsirCtrl::Config c;
        c.documentsDirectory = docs();
        c.mirrors = {backend.baseUrl() + "/mirror/a", backend.baseUrl() + "/mirror/b"};
        // Adds the test certificate to the request's accepted authorities, so the server passes
        // normal TLS verification. sslConfiguration() returns a copy, hence the call that sets it
        // back.
        c.prepareRequest = [](QNetworkRequest &r) {
            QSslConfiguration conf = r.sslConfiguration();
            conf.addCaCertificate(TestCertificate::trusted().certificate);
            r.setSslConfiguration(conf);
        };
        // Stands in for the shipped texts and picks the format from the asset name: the default
        // tafsir gets array rows, the rest a keyed object. Both hold 1:1 to 1:7, which is where
        // the seven rows of the default tafsir come from.
        c.loadBundledText = [this](const QString &asset, const QString &) {
            ++bundledLoads;
            const QString text =
                QString::fromUtf8(asset.contains("qalemdi") ? arrayFixture(1, 7) : keyedFixture(1, 7));
            return QtFuture::makeReadyFuture(text);
        };
        c.finishHoldMs = 0;
        // Long enough not to cut a slow transfer short; the stall test lowers it to 1500 to reach
        // the timeout quickly.
        c.transferTimeoutMs = 30000;
        if (edit)
            edit(c);
        ctrl = std::make_unique<TafsirCtrl>(c);
        QCoro::waitFor(ctrl->initTafsir());
        return *ctrl;
    }
    QString docs() const { return dir.filePath("docs"); }
    // Creates the folder on demand, since SetUp leaves it absent. The file is closed, and so
    // flushed, when the helper returns. A failed ASSERT here leaves only the helper, and the
    // calling test runs on.
    void putLocal(const QString &name, const QByteArray &bytes) {
        QDir().mkpath(docs());
        QFile f(QDir(docs()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing key and an empty list both come back empty; tests that must tell them apart ask
    // box->contains().
    QStringList storedIndices() const {
        return box->getStringList("tafsirDownloadIndices").value_or(QStringList{});
    }

    // Members are destroyed in reverse order, so the folder is declared first: it must outlive the
    // store whose database file lies in it.
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> box;
    TestBackend backend;
    std::unique_ptr<TafsirCtrl> ctrl;
    int bundledLoads = 0;
};

// The 45 rows are 28 tafsirs (0 to 27) and 17 translations (28 to 44). Rows 27 and 44 check the
// kind at the last index of each group.
TEST_F(TafsirCtrlTest, FirstStartState) {
    auto &c = make();
    EXPECT_EQ(c.tafsirAndTranslationItems().size(), 45);
    EXPECT_EQ(c.radioValue(), 3);
    EXPECT_EQ(c.translationFileStem(), "en");
    EXPECT_EQ(c.fontSize(), 20);
    EXPECT_EQ(c.downloadedIndices(), (QList<int>{3, 28}));
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(c.tafsirDownloadStatus().value(i), i == 3 || i == 28) << i;
    EXPECT_FALSE(c.isCurrentATranslation());
    QCoro::waitFor(c.handleRadioValueChanged(27));
    EXPECT_FALSE(c.isCurrentATranslation());
    QCoro::waitFor(c.handleRadioValueChanged(44));
    EXPECT_TRUE(c.isCurrentATranslation());
}

// One custom row goes in at index 0 and moves each built-in row up by one: the default tafsir from
// 3 to 4, the first translation from 28 to 29.
TEST_F(TafsirCtrlTest, CustomRowsShiftIndexesAndStoredValuesAreClamped) {
    const QJsonObject model{{"name", "custom"},     {"fileName", "custom"},
                            {"bookName", "custom"}, {"databaseName", "custom.json.gz"},
                            {"isCustom", true},     {"type", "json"}};
    const QJsonObject item{
        {"id", 1}, {"surahNum", 1}, {"ayahNum", 1}, {"tafsirText", "fixture custom 1:1"}, {"pageNum", 1}};
    const QJsonObject entry{{"name", "custom"}, {"model", model}, {"items", QJsonArray{item}}};
    // The second entry has a number for its name and no model. It is skipped without losing the
    // valid one, so the count is 46 and not 47.
    box->setString("custom_tafsirs_v3",
                   QJsonDocument(QJsonArray{entry, QJsonObject{{"name", 3}}}).toJson(QJsonDocument::Compact));
    box->setInt("TAFSEER_VAL", 0);
    box->setDouble("FONT_SIZE", 400);
    // Stored indexes are read in the shifted numbering. "4" and "29" are the defaults here, "x" is
    // no number and "999" lies past the last row, so the last two are dropped.
    box->setStringList("tafsirDownloadIndices", {"4", "29", "x", "999"});
    auto &c = make();
    EXPECT_EQ(c.tafsirAndTranslationItems().size(), 46);
    EXPECT_EQ(c.defaultTafsirIndex(), 4);
    EXPECT_EQ(c.translationsStartIndex(), 29);
    EXPECT_EQ(c.fontSize(), 50);
    EXPECT_TRUE(c.isCurrentAcustomTafsir());
    EXPECT_EQ(c.downloadedIndices(), (QList<int>{4, 29}));
    QCoro::waitFor(c.fetchData());
    ASSERT_EQ(c.tafsirRows().size(), 1);
    EXPECT_EQ(c.tafsirRows()[0].tafsirText, "fixture custom 1:1");
    EXPECT_FALSE(QCoro::waitFor(c.deleteTafsirOrTranslation(0)));

    ctrl.reset();
    // An object where a list is expected counts as no custom rows, so the numbering returns to 45
    // rows. The stored choice 99 is then out of range and falls back to 3.
    box->setString("custom_tafsirs_v3", "{\"not\":\"a list\"}");
    box->setInt("TAFSEER_VAL", 99);
    auto &d = make();
    EXPECT_EQ(d.tafsirAndTranslationItems().size(), 45);
    EXPECT_EQ(d.radioValue(), 3);
}

TEST_F(TafsirCtrlTest, SelectionLoadsByFormatAndCachesTwoTafsirs) {
    auto &c = make();
    QSignalSpy spy(&c, &TafsirCtrl::updated);
    // Choosing the row already selected does nothing: no signal is sent and no choice is stored.
    QCoro::waitFor(c.handleRadioValueChanged(3));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(box->contains("TAFSEER_VAL"));

    putLocal("katheer.json.gz", gzipBytes(arrayFixture(2, 3)));
    // Plain JSON under a .gz name: the loader must go by the bytes and not by the file name. Row 1
    // reads this file, row 0 the compressed one above.
    putLocal("tabari.json.gz", arrayFixture(3, 3));
    QCoro::waitFor(c.fetchData());
    EXPECT_EQ(c.tafsirRows().size(), 7);
    const int afterDefault = c.parseCount();
    // Count of parses: 0 adds one, 3 and 0 add none, 1 adds the second and the last 3 the third.
    // Row 3 is both the oldest entry and the least recently used when 1 arrives, so this order
    // does not tell the two eviction rules apart.
    for (int i : {0, 3, 0, 1, 3})
        QCoro::waitFor(c.handleRadioValueChanged(i));
    // 0 and 3 were cached; 1 pushed the default out, so going back parses it again.
    EXPECT_EQ(c.parseCount(), afterDefault + 3);
    EXPECT_EQ(box->getInt("TAFSEER_VAL"), 3);
    EXPECT_EQ(box->getBool("IS_TAFSEER"), true);
    QCoro::waitFor(c.handleRadioValueChanged(1));
    // Asserted, since the next line dereferences the result.
    ASSERT_TRUE(c.tafsirRowForAyah(3, 2));
    EXPECT_EQ(c.tafsirRowForAyah(3, 2)->tafsirText, "fixture text 3:2");

    // Keyed row: the tafsir rows are emptied and a missing key gives nothing.
    putLocal("es.json", keyedFixture(2, 2) + "");
    QCoro::waitFor(c.handleRadioValueChanged(29));
    EXPECT_TRUE(c.tafsirRows().isEmpty());
    EXPECT_EQ(c.translationList().size(), 2);
    EXPECT_EQ(c.translationForAyah(2, 2)->text, "fixture text 2:2");
    EXPECT_FALSE(c.translationForAyah(1, 1).has_value());
    EXPECT_EQ(box->getString("TRANS"), "es");
    EXPECT_EQ(box->getBool("IS_TAFSEER"), false);
    QCoro::waitFor(c.handleRadioValueChanged(28));
    EXPECT_EQ(c.translationForAyah(1, 7)->text, "fixture text 1:7");
}

TEST_F(TafsirCtrlTest, DeletingRefusesDefaultsAndClearsADownloadedSelection) {
    box->setStringList("tafsirDownloadIndices", {"3", "28", "30"});
    // Written before make(), because the start drops a recorded row whose file is absent.
    putLocal("be.json", keyedFixture(1, 2));
    auto &c = make();
    EXPECT_EQ(c.downloadedIndices(), (QList<int>{3, 28, 30}));
    EXPECT_TRUE(c.getIsRemovableItem(30));
    EXPECT_FALSE(c.getIsRemovableItem(3));
    QCoro::waitFor(c.handleRadioValueChanged(30));
    // The two defaults, then the indexes just outside the valid range of 0 to 44.
    for (int i : {3, 28, -1, 45})
        EXPECT_FALSE(QCoro::waitFor(c.deleteTafsirOrTranslation(i))) << i;
    EXPECT_TRUE(QCoro::waitFor(c.deleteTafsirOrTranslation(30)));
    EXPECT_FALSE(QFile::exists(QDir(docs()).filePath("be.json")));
    EXPECT_EQ(storedIndices(), (QStringList{"3", "28"}));
    // The deleted row was the selected one, so the choice returns to the default tafsir.
    EXPECT_EQ(c.radioValue(), 3);

    // A file removed outside the application leaves the list at the next start.
    box->setStringList("tafsirDownloadIndices", {"3", "28", "31"});
    ctrl.reset();
    make();
    EXPECT_EQ(storedIndices(), (QStringList{"3", "28"}));
}

// Rows an older build downloaded into the user's Documents move to the
// package's folder at start. A file there that no download recorded is the
// user's: it never counts as downloaded, and deleting a row leaves it.
TEST_F(TafsirCtrlTest, DownloadsMoveOutOfTheUsersDocumentsAndTheUsersFilesStay) {
    const QString documents = dir.filePath("Documents");
    QDir().mkpath(documents);
    auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(QDir(documents).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Gives a marker for a file that cannot be opened, so an absent file is not mistaken for an
    // empty one.
    auto read = [&](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    };
    box->setStringList("tafsirDownloadIndices", {"3", "28", "30"});
    put("be.json", keyedFixture(1, 2));
    // The file bears the exact name row 31 would download to. Only the missing 31 in the stored
    // list marks it as the user's.
    const QString theirs = TafsirCatalogue::defaultTafsirList().at(31).localFileName();
    put(theirs, "the user's own file");
    auto withDocuments = [&](TafsirCtrl::Config &c) { c.legacyDocumentsDirectory = documents; };
    auto &again = make(withDocuments);
    EXPECT_EQ(read(QDir(docs()).filePath("be.json")), keyedFixture(1, 2));
    EXPECT_EQ(read(QDir(documents).filePath("be.json")), "<absent>");
    EXPECT_TRUE(again.tafsirDownloadStatus().value(30));
    EXPECT_FALSE(again.tafsirDownloadStatus().value(31));
    EXPECT_EQ(again.downloadedIndices(), (QList<int>{3, 28, 30}));

    // Row 30's file has moved by now, so a new file of the same name in Documents is the user's.
    // Deleting the row must remove the package's copy alone.
    put("be.json", "the user's own be.json");
    EXPECT_TRUE(QCoro::waitFor(again.deleteTafsirOrTranslation(30)));
    EXPECT_EQ(read(QDir(docs()).filePath("be.json")), "<absent>");
    EXPECT_EQ(read(QDir(documents).filePath("be.json")), "the user's own be.json");
    EXPECT_EQ(read(QDir(documents).filePath(theirs)), "the user's own file");
    ctrl.reset();
    // Row 30 is no longer recorded after the deletion, so this start neither moves the user's
    // be.json nor counts it.
    EXPECT_FALSE(make(withDocuments).tafsirDownloadStatus().value(30));
    EXPECT_EQ(read(QDir(documents).filePath("be.json")), "the user's own be.json");
}

// One mirror set-up with its outcome. The two counts are the requests expected at each mirror; a
// fallback count of 0 means the primary's body was accepted.
struct DownloadCase {
    const char *name;
    std::function<void(TestBackend &)> serve;
    bool ok;
    int primaryRequests, fallbackRequests;
};

TEST_F(TafsirCtrlTest, DownloadsCheckTheBodyAndFallBack) {
    // Row 29 ("es") is keyed: remote "es.json.gz"; row 0 is an array row.
    const QByteArray keyed = keyedFixture(1, 3);
    const DownloadCase cases[] = {
        {"primary gzip", [&](TestBackend &b) { b.primaryMirrorFiles["es.json.gz"] = gzipBytes(keyed); }, true,
         1, 0},
        {"plain body from a .gz name", [&](TestBackend &b) { b.primaryMirrorFiles["es.json.gz"] = keyed; },
         true, 1, 0},
        {"primary 404", [&](TestBackend &b) { b.fallbackMirrorFiles["es.json.gz"] = gzipBytes(keyed); }, true,
         1, 1},
        {"primary html page",
         [&](TestBackend &b) {
             // A page served in place of the file: the body has to be checked, as a reply that
             // arrives is not proof of the right content.
             b.primaryMirrorFiles["es.json.gz"] = "<html><body>Not here</body></html>";
             b.fallbackMirrorFiles["es.json.gz"] = keyed;
         },
         true, 1, 1},
        {"unknown length",
         [&](TestBackend &b) {
             b.mirrorSendsNoLength = true;
             b.primaryMirrorFiles["es.json.gz"] = gzipBytes(keyed);
         },
         true, 1, 0},
        {"both fail",
         [&](TestBackend &b) {
             const QByteArray gz = gzipBytes(keyed);
             // Cuts off the 8-byte gzip trailer and the last 4 bytes before it, so the stream
             // cannot be unpacked to its end.
             b.primaryMirrorFiles["es.json.gz"] = gz.left(gz.size() - 12);
             // Valid JSON, but its key is not of the "surah:ayah" form, so it is refused as a
             // keyed text.
             b.fallbackMirrorFiles["es.json.gz"] = "{\"intro\":{\"t\":\"fixture\"}}";
         },
         false, 1, 1},
        {"array body for a keyed row",
         [&](TestBackend &b) { b.primaryMirrorFiles["es.json.gz"] = arrayFixture(1, 2); }, false, 1, 1},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each case starts from nothing: a file, record or request left by the one before would
        // change its result or its counts. The server is filled only after this, and before the
        // new controller starts.
        backend.primaryMirrorFiles.clear();
        backend.fallbackMirrorFiles.clear();
        backend.mirrorSendsNoLength = false;
        backend.clearRequests();
        box->remove("tafsirDownloadIndices");
        box->remove("TAFSEER_VAL");
        QDir(docs()).removeRecursively();
        ctrl.reset();
        tc.serve(backend);
        auto &c = make();
        QCoro::waitFor(c.tafsirAndTranslationDownload(29));
        const QString local = QDir(docs()).filePath("es.json");
        EXPECT_EQ(QFile::exists(local), tc.ok);
        // The partial file must be gone after success and failure alike.
        EXPECT_FALSE(QFile::exists(local + ".part"));
        EXPECT_EQ(c.tafsirDownloadStatus().value(29), tc.ok);
        EXPECT_EQ(backend.requestsTo("/mirror/a/es.json.gz").size(), tc.primaryRequests);
        EXPECT_EQ(backend.requestsTo("/mirror/b/es.json.gz").size(), tc.fallbackRequests);
        EXPECT_FALSE(c.isDownloading());
        EXPECT_FALSE(c.isDownloadStarting());
        if (tc.ok) {
            QFile f(local);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), keyed); // stored decompressed
            // The first recorded download writes the defaults into the list too; a failed one
            // leaves the key unset, as checked below.
            EXPECT_EQ(storedIndices(), (QStringList{"3", "28", "29"}));
            EXPECT_EQ(c.radioValue(), 29);
            EXPECT_EQ(c.translationForAyah(1, 2)->text, "fixture text 1:2");
            EXPECT_EQ(c.progressText(), "100");
            EXPECT_EQ(c.downloadProgress(), 1.0);
            // Downloading a row again must not add its index a second time.
            QCoro::waitFor(c.tafsirAndTranslationDownload(29));
            EXPECT_EQ(storedIndices(), (QStringList{"3", "28", "29"}));
        } else {
            EXPECT_FALSE(box->contains("tafsirDownloadIndices"));
            EXPECT_EQ(c.radioValue(), 3);
        }
    }
}

TEST_F(TafsirCtrlTest, MissingArrayFileDownloadsOnLoadAndASecondRequestIsDropped) {
    backend.primaryMirrorFiles["katheer.json.gz"] = gzipBytes(arrayFixture(1, 4));
    backend.addFault("GET", "/mirror/a/katheer.json.gz", Fault{Fault::None, 0, 400});
    auto &c = make();
    // The task runs up to its first wait inside this call, so the download already counts as
    // running on the next line.
    auto first = c.tafsirAndTranslationDownload(0);
    EXPECT_TRUE(c.isDownloading());
    // Returns without being queued: row 30 is still not requested once the first download has
    // ended.
    QCoro::waitFor(c.tafsirAndTranslationDownload(30)); // dropped
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(backend.requestsTo("/mirror/a/be.json.gz").isEmpty());
    EXPECT_EQ(c.radioValue(), 0);
    QCoro::waitFor(c.fetchData());
    EXPECT_EQ(c.tafsirRows().size(), 4);

    // The selected row's file is gone: loading fetches it again.
    QFile::remove(c.localPathFor(0));
    ctrl.reset();
    make();
    // The stored choice outlives the loss of its file. Row 0 stays selected at the start, and
    // fetchData() is what brings the file back.
    EXPECT_EQ(ctrl->radioValue(), 0);
    QCoro::waitFor(ctrl->fetchData());
    EXPECT_TRUE(QFile::exists(ctrl->localPathFor(0)));
    QCoro::waitFor(ctrl->fetchData());
    EXPECT_EQ(ctrl->tafsirRows().size(), 4);
}

TEST_F(TafsirCtrlTest, StallFallsBackAfterTheTimeoutAndCancelStopsEverything) {
    backend.addFault("GET", "/mirror/a/es.json.gz", Fault{Fault::Stall, 0, 0, {}, 2});
    backend.fallbackMirrorFiles["es.json.gz"] = keyedFixture(1, 1);
    auto &c = make([](TafsirCtrl::Config &cfg) { cfg.transferTimeoutMs = 1500; });
    QCoro::waitFor(c.tafsirAndTranslationDownload(29));
    EXPECT_TRUE(QFile::exists(c.localPathFor(29)));

    auto task = c.tafsirAndTranslationDownload(30);
    // Fires only once waitFor below runs the event loop, so the cancel lands while the download is
    // waiting.
    QTimer::singleShot(300, &c, [&c] { c.cancelDownload(); });
    backend.primaryMirrorFiles["be.json.gz"] = keyedFixture(1, 1);
    backend.addFault("GET", "/mirror/a/be.json.gz", Fault{Fault::Stall});
    QCoro::waitFor(std::move(task));
    EXPECT_FALSE(QFile::exists(c.localPathFor(30)));
    EXPECT_FALSE(QFile::exists(c.localPathFor(30) + ".part"));
    // A cancel ends the whole download, unlike the timeout above, which moves on to the fallback.
    EXPECT_TRUE(backend.requestsTo("/mirror/b/be.json.gz").isEmpty());
    EXPECT_FALSE(c.isDownloading());
}

// A row whose download fails keeps why, as the user is told it, until it is
// tried again; the reason is the one that says most of the two mirrors'.
TEST_F(TafsirCtrlTest, AFailedDownloadKeepsItsReason) {
    // An empty mirrors function keeps the defaults of make(), and an empty serve leaves both
    // mirrors without the file.
    struct Case {
        const char *what;
        std::function<void(TafsirCtrl::Config &)> mirrors;
        std::function<void(TestBackend &)> serve;
        DownloadFailure why;
    };
    const QList<Case> cases{
        {"on neither mirror", {}, {}, DownloadFailure::notOnServer},
        {"the mirrors do not answer",
         [](TafsirCtrl::Config &cfg) {
             cfg.mirrors = {"https://127.0.0.1:1/a", "https://127.0.0.1:1/b"};
         },
         {},
         DownloadFailure::unreachable},
        {"no https mirror set",
         [](TafsirCtrl::Config &cfg) {
             cfg.mirrors = {"http://mirror.example/a", ""};
         },
         {},
         DownloadFailure::noSource},
        {"one refuses, the other sends something else",
         [](TafsirCtrl::Config &cfg) { cfg.mirrors.primaryBase = "https://127.0.0.1:1/a"; },
         [](TestBackend &b) { b.fallbackMirrorFiles["es.json.gz"] = arrayFixture(1, 2); },
         DownloadFailure::damaged},
    };
    // English comes last on purpose: the check after the loop expects the English sentence while
    // that provider is still set.
    for (const bool arabic : {true, false}) {
        HostLanguage::setProvider([arabic] { return arabic; });
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            backend.fallbackMirrorFiles.clear();
            ctrl.reset();
            if (c.serve)
                c.serve(backend);
            auto &t = make(c.mirrors);
            // A new controller starts without reasons, so a failure from the previous case does
            // not carry over.
            EXPECT_TRUE(t.downloadFailure(29).isEmpty());
            QCoro::waitFor(t.tafsirAndTranslationDownload(29));
            EXPECT_EQ(t.downloadFailure(29), DownloadFailures::text(c.why));
            // The reason belongs to the row that failed and does not spread to others.
            EXPECT_TRUE(t.downloadFailure(30).isEmpty());
        }
    }
    EXPECT_EQ(DownloadFailures::text(DownloadFailure::unreachable),
              "The download failed: the download server did not answer.");
    HostLanguage::setProvider(nullptr);
    // Tried again and had: nothing is left to tell.
    backend.fallbackMirrorFiles["es.json.gz"] = keyedFixture(1, 1);
    // This is still the last case's controller, whose primary refuses connections; the fallback
    // alone supplies the file, and that is enough to clear the reason.
    QCoro::waitFor(ctrl->tafsirAndTranslationDownload(29));
    EXPECT_TRUE(ctrl->downloadFailure(29).isEmpty());
}

// Addresses with another scheme are dropped before a request is made, so the server's log stays
// empty. The reason given for this is checked by the "no https mirror set" case above.
TEST_F(TafsirCtrlTest, NonHttpsMirrorsAreNeverAsked) {
    auto &c = make([this](TafsirCtrl::Config &cfg) {
        cfg.mirrors.primaryBase =
            "http://127.0.0.1:" + QString::number(backend.port()) + "/backend/public/mirror/a";
        cfg.mirrors.fallbackBase = "file:///tmp";
    });
    backend.primaryMirrorFiles["es.json.gz"] = keyedFixture(1, 1);
    QCoro::waitFor(c.tafsirAndTranslationDownload(29));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(c.localPathFor(29)));
}

} // namespace
