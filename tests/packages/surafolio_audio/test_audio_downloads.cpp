// Recitation downloads and archive downloads against the loopback backend's
// file area.
#include "tests/packages/surafolio_audio/audio_test_support.h"

#include "audio/zip_download_service.h"
#include "core/utils/host_language.h"
#include "service/asset_bundle.h"
#include "surafolio_facade.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/failing_network.h"
#include "tests/support/file_size_limit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

class DownloadTest : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        AudioNetwork::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        ReadersConstants::applyOverrides(QStringLiteral(R"({"hosts": {"ayah": "%1", "surahStream": "%1"}})")
                                             .arg(backend.fileUrl())
                                             .toUtf8());
    }
    void TearDown() override {
        ReadersConstants::resetToBuiltIn();
        AudioTest::TearDown();
    }
    // Serves surah 1's ayah files for reciter row 0; returns their names.
    QStringList serveFatiha(const QByteArray &body) {
        QStringList names;
        for (int ayah = 1; ayah <= 7; ++ayah) {
            const QString name = audio->_ayahFileNameFor(1, ayah);
            backend.files[name].body = body;
            names << name;
        }
        return names;
    }
    int requests(const QString &method, const QString &name) const {
        int n = 0;
        for (const auto &r : backend.requests())
            n += r.method == method && r.path == "/files/" + name;
        return n;
    }
    TestBackend backend;
};

QByteArray body(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 31 + 7);
    return b;
}

} // namespace

// Recitations an older build downloaded into the user's Documents move to
// the package's folder at start: files named as the downloads name them, in
// the reciters' folders, and nothing else.
TEST_F(AudioTest, DownloadsMoveOutOfTheUsersDocuments) {
    QTemporaryDir documents;
    const QString surahFolder = ReadersConstants::surahReader(0).readerNamePath;
    const QString ayahFile = ReadersConstants::ayahFileName(ReadersConstants::ayahReader(0), 1, 1, 1);
    auto legacy = [&](const QString &relative) { return QDir(documents.path()).filePath(relative); };
    writeFile(legacy(surahFolder + "001.mp3"), "surah one");
    writeFile(legacy(ayahFile), "ayah one");
    const QStringList theirs = {surahFolder + "notes.txt", surahFolder + "1.mp3", surahFolder + "115.mp3",
                                "music/001.mp3"};
    for (const QString &f : theirs)
        writeFile(legacy(f), "the user's");
    // Already downloaded again here: the one here stays in use, and the old
    // one goes only when it holds the same bytes.
    writeFile(legacy(surahFolder + "002.mp3"), "surah two");
    writeFile(docs(surahFolder + "002.mp3"), "surah two");
    writeFile(legacy(surahFolder + "003.mp3"), "surah three, an older copy");
    writeFile(docs(surahFolder + "003.mp3"), "surah three");
    AudioCtrl &a = makeAudio([&](AudioEnvironment &e) {
        const QString path = documents.path();
        e.legacyDocumentsDirectory = [path] { return path; };
    });
    EXPECT_TRUE(QFile::exists(docs(surahFolder + "001.mp3")));
    EXPECT_TRUE(QFile::exists(docs(ayahFile)));
    EXPECT_FALSE(QFile::exists(legacy(surahFolder + "001.mp3")));
    EXPECT_FALSE(QFile::exists(legacy(ayahFile)));
    EXPECT_FALSE(QFileInfo::exists(legacy(QFileInfo(ayahFile).path()))); // its emptied folder too
    for (const QString &f : theirs)
        EXPECT_TRUE(QFile::exists(legacy(f))) << f.toStdString();
    EXPECT_FALSE(QFile::exists(legacy(surahFolder + "002.mp3")));
    EXPECT_EQ(readFile(docs(surahFolder + "002.mp3")), "surah two");
    EXPECT_EQ(readFile(legacy(surahFolder + "003.mp3")), "surah three, an older copy");
    EXPECT_EQ(readFile(docs(surahFolder + "003.mp3")), "surah three");
    EXPECT_TRUE(a.state.surahDownloadStatus.value().value("0_1"));
    EXPECT_TRUE(a.state.ayahsDownloadStatus.value(1));
    EXPECT_NE(SurafolioPaths::documentsDirectory(), SurafolioPaths::legacyDocumentsDirectory());
}

TEST_F(DownloadTest, TransferKeepsOnlyCompleteFiles) {
    AudioCtrl &a = makeAudio();
    struct Row {
        const char *what;
        TestBackend::ServedFile file;
        bool kept;
        bool sendsGet;
    };
    TestBackend::ServedFile ok{body(4000)};
    TestBackend::ServedFile headFails{body(4000)};
    headFails.headFails = true;
    TestBackend::ServedFile shortBody{body(4000)};
    shortBody.announcedLength = 6000; // the connection closes after 4000
    TestBackend::ServedFile noLength{body(4000)};
    noLength.announcedLength = -1;
    TestBackend::ServedFile empty{QByteArray()};
    const QList<Row> rows{{"complete", ok, true, true},
                          {"HEAD refused", headFails, false, false},
                          {"short body", shortBody, false, true},
                          {"no length", noLength, true, true},
                          {"empty", empty, false, true}};
    for (const Row &r : rows) {
        const QString name = QStringLiteral("t/%1.mp3").arg(r.what);
        backend.files[name] = r.file;
        QList<double> progress;
        auto c = QObject::connect(&a, &SurafolioController::updated, &a, [&](const QString &ch) {
            if (ch == "surahDownloadManager_id")
                progress << a.state.progress.value();
        });
        const QString path = docs(name);
        const bool stored = runTask(a._downloadFile(path, backend.fileUrl(name), 262));
        QObject::disconnect(c);
        EXPECT_EQ(stored, r.kept) << r.what;
        EXPECT_EQ(QFile::exists(path), r.kept) << r.what;
        EXPECT_FALSE(QFile::exists(path + ".part")) << r.what;
        EXPECT_EQ(requests("GET", name), r.sendsGet ? 1 : 0) << r.what;
        EXPECT_FALSE(a.state.isDownloading.value()) << r.what;
        for (double p : progress)
            EXPECT_TRUE(p >= 0.0 && p <= 1.0) << r.what << " " << p;
        if (r.kept)
            EXPECT_EQ(QFileInfo(path).size(), r.file.body.size()) << r.what;
        EXPECT_EQ(a.state.ayahsDownloadStatus.at(262), r.kept) << r.what;
        a.state.ayahsDownloadStatus[262] = false;
    }
}

TEST_F(DownloadTest, StopDuringTheThirdFileKeepsTheFirstTwo) {
    AudioCtrl &a = makeAudio();
    const QStringList names = serveFatiha(body(2000));
    auto &third = backend.files[names[2]];
    third.body = body(40000);
    third.chunkBytes = 1000;
    third.chunkDelayMs = 50;
    auto batch = a.startDownloadAyahSurah(1);
    EXPECT_EQ(a.state.downloadingAyahSurahNumber.value(), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return QFile::exists(docs(names[2]) + ".part") && a.state.downloadedBytes.value() > 0; }));
    a.state.cancelRequested.set(true);
    a.cancelDownload();
    runTask(std::move(batch));
    EXPECT_TRUE(QFile::exists(docs(names[0])));
    EXPECT_TRUE(QFile::exists(docs(names[1])));
    EXPECT_FALSE(QFile::exists(docs(names[2])));
    EXPECT_FALSE(QFile::exists(docs(names[2]) + ".part"));
    for (int i = 3; i < 7; ++i) {
        EXPECT_FALSE(QFile::exists(docs(names[i]))) << i;
        EXPECT_EQ(requests("HEAD", names[i]), 0) << i;
    }
    EXPECT_EQ(a.state.downloadingAyahSurahNumber.value(), -1);
    EXPECT_FALSE(a.state.isDownloading.value());
    EXPECT_FALSE(a.state.cancelRequested.value());
    EXPECT_FALSE(runTask(a.isAyahSurahFullyDownloaded(1)));

    // The batch resumes where it stopped: present files are not asked for again.
    backend.clearRequests();
    runTask(a.startDownloadAyahSurah(1));
    EXPECT_EQ(requests("GET", names[0]) + requests("HEAD", names[0]), 0);
    EXPECT_EQ(requests("GET", names[2]), 1);
    EXPECT_TRUE(runTask(a.isAyahSurahFullyDownloaded(1)));
    EXPECT_TRUE(fixture.box().getBool(AudioKeys::surahFullyDownloaded(1, 0)).value_or(false));

    // Deleting clears files, marks and the stored mark.
    runTask(a.deleteAyahSurahDownloads(1));
    EXPECT_FALSE(QFile::exists(docs(names[0])));
    EXPECT_FALSE(a.state.ayahsDownloadStatus.at(1));
    EXPECT_FALSE(runTask(a.isAyahSurahFullyDownloaded(1)));
}

// A batch that leaves files missing says how many and why, in the interface
// language, until the surah's next batch.
TEST_F(DownloadTest, ABatchThatLeavesFilesMissingSaysWhy) {
    AudioCtrl &a = makeAudio();
    const QStringList names = serveFatiha(body(1000));
    backend.files.remove(names[2]);
    backend.files.remove(names[5]);
    struct Case {
        bool arabic;
        QString told;
    };
    for (const Case &c :
         {Case{true, QStringLiteral("تعذّر تحميل ٢ من الآيات: الملف غير موجود على خادم التحميل.")},
          Case{false, QStringLiteral("2 ayah(s) could not be downloaded: the file is not on the "
                                     "download server.")}}) {
        HostLanguage::setProvider([arabic = c.arabic] { return arabic; });
        runTask(a.startDownloadAyahSurah(1));
        EXPECT_EQ(a.batchFailure(1), c.told);
        EXPECT_TRUE(a.batchFailure(2).isEmpty());
    }
    // Offline, nothing is asked, that is the reason, and it is said once.
    HostLanguage::setProvider([] { return false; });
    monitor.set({QStringLiteral("none")});
    toasts.clear();
    backend.clearRequests();
    runTask(a.startDownloadAyahSurah(1));
    EXPECT_EQ(a.batchFailure(1), "2 ayah(s) could not be downloaded: there is no internet connection.");
    EXPECT_EQ(toasts, QStringList{"There is no internet connection"});
    EXPECT_TRUE(backend.requests().isEmpty());
    HostLanguage::setProvider(nullptr);
    monitor.set({QStringLiteral("wifi")});
    serveFatiha(body(1000));
    runTask(a.startDownloadAyahSurah(1));
    EXPECT_TRUE(a.batchFailure(1).isEmpty());
    EXPECT_TRUE(runTask(a.isAyahSurahFullyDownloaded(1)));
}

TEST_F(DownloadTest, MobileDataWarningOncePerBatch) {
    AudioCtrl &a = makeAudio();
    serveFatiha(body(1000));
    monitor.set({QStringLiteral("mobile")});
    runTask(a.startDownloadAyahSurah(1));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("تنبيه: أنت تستخدم بيانات الجوال للتحميل")});
    EXPECT_TRUE(runTask(a.isAyahSurahFullyDownloaded(1)));
    // A batch with everything present asks for nothing.
    backend.clearRequests();
    runTask(a.startDownloadAyahSurah(1));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_FALSE(a.state.isDownloading.value());
}

TEST_F(DownloadTest, PlayFromHereFetchesTheSurahThenPlays) {
    AudioCtrl &a = makeAudio();
    serveFatiha(toneBytes(0.3));
    runTask(a.playAyah(nullptr, 6, false));
    EXPECT_TRUE(runTask(a.isAyahSurahFullyDownloaded(1)));
    EXPECT_TRUE(a.state.isPlaying.value());
    EXPECT_EQ(a.playlistWindowLength(), 2);
    ASSERT_TRUE(waitUntil([&] { return !a.state.isPlaying.value(); }));
    EXPECT_EQ(a.state.currentAyahUQNumber.value(), 7);
}

TEST_F(DownloadTest, SurahOneDownloadsThenPlays) {
    AudioCtrl &a = makeAudio();
    const QString name = ReadersConstants::surahReader(0).readerNamePath + "001.mp3";
    backend.files[name].body = toneBytes(0.5);
    EXPECT_FALSE(a.state.isSurahDownloadedByNumber(1));
    runTask(Surafolio::instance().startDownloadSurah());
    EXPECT_TRUE(QFile::exists(a.localSurahFilePath()));
    EXPECT_TRUE(a.state.isSurahDownloadedByNumber(1));
    EXPECT_TRUE(a.state.isPlaying.value());
    ASSERT_TRUE(waitUntil([&] { return !a.state.isPlaying.value(); }));
}

// A recitation that cannot start says why, once, in the interface language.
TEST_F(DownloadTest, AFailedStartIsToldOnceWithItsCause) {
    bool closeSheet = false;
    AudioCtrl &a = makeAudio([&](AudioEnvironment &e) {
        e.showAyahDownloadSheet = [this, &closeSheet](QWidget *, int surah) -> QCoro::Task<void> {
            // The user closes the sheet, or downloads from it.
            if (!closeSheet)
                co_await audio->startDownloadAyahSurah(surah);
        };
    });
    struct Case {
        const char *what;
        std::function<void()> setUp;
        bool singleAyah;
        PlaybackFailure told;
    };
    const QString loopback = backend.fileUrl();
    const auto hostAt = [](const QString &url) {
        ReadersConstants::applyOverrides(QStringLiteral(R"({"hosts": {"ayah": "%1"}})").arg(url).toUtf8());
    };
    const QList<Case> cases{
        {"the host has no such file (404)", [] {}, true, PlaybackFailure::notOnServer},
        {"the host refuses the connection", [&] { hostAt(QStringLiteral("https://127.0.0.1:1/")); }, true,
         PlaybackFailure::unreachable},
        {"no connection", [&] { monitor.set({QStringLiteral("none")}); }, true, PlaybackFailure::offline},
        {"a surah whose downloads fail", [] {}, false, PlaybackFailure::notOnServer},
        {"a surah whose sheet was closed", [&] { closeSheet = true; }, false, PlaybackFailure::incomplete},
        {"a file that is not audio", [&] { serveFatiha("not an mp3 at all"); }, true,
         PlaybackFailure::cannotPlay},
    };
    for (const Case &c : cases) {
        toasts.clear();
        c.setUp();
        runTask(a.playAyah(nullptr, 5, c.singleAyah));
        ASSERT_TRUE(waitUntil([&] { return !a.state.playbackError.value().isEmpty(); })) << c.what;
        QTest::qWait(50); // a second message would come now
        EXPECT_FALSE(a.state.isPlaying.value()) << c.what;
        EXPECT_EQ(a.state.playbackError.value(), AudioCtrl::failureText(c.told)) << c.what;
        EXPECT_EQ(toasts, QStringList{AudioCtrl::failureText(c.told)}) << c.what;
        hostAt(loopback);
        monitor.set({QStringLiteral("wifi")});
        closeSheet = false;
        backend.files.clear();
        runTask(a.deleteAyahSurahDownloads(1));
    }
    EXPECT_EQ(AudioCtrl::failureText(PlaybackFailure::offline), QStringLiteral("لا يوجد اتصال بالإنترنت"));

    // In English, and on the bar instead of a toast while a bar is on screen.
    HostLanguage::setProvider([] { return false; });
    QObject bar;
    bool barShown = true;
    a.addMessageView(&bar, [&] { return barShown; });
    toasts.clear();
    runTask(a.playAyah(nullptr, 5, true));
    EXPECT_EQ(a.state.playbackError.value(), QStringLiteral("The file is not on the download server"));
    EXPECT_TRUE(toasts.isEmpty());
    // A bar that is not on screen leaves the message to the toast.
    barShown = false;
    runTask(a.playAyah(nullptr, 5, true));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("The file is not on the download server")});
    HostLanguage::setProvider({});

    // A recitation that plays clears the message.
    serveFatiha(toneBytes(0.3));
    runTask(a.playAyah(nullptr, 5, true));
    EXPECT_TRUE(a.state.isPlaying.value());
    EXPECT_TRUE(a.state.playbackError.value().isEmpty());
}

// One story per failure: for the same cause, play from the audio bar (a
// surah's ayahs, fetched from its download sheet), play from the ayah menu
// (one ayah) and a download say the same thing. No connection, or no host
// name that can be looked up, is no internet connection; "did not answer"
// only when the connection is there and the server fails; an error status
// is a file that is not on the server.
TEST_F(DownloadTest, EveryPathTellsTheSameCauseAlike) {
    FailingNetwork *network = nullptr;
    AudioCtrl &a = makeAudio([&](AudioEnvironment &e) {
        e.network = [&network](QObject *owner) { return network = new FailingNetwork(owner); };
        // The user downloads from the sheet the bar opens.
        e.showAyahDownloadSheet = [this](QWidget *, int surah) -> QCoro::Task<void> {
            co_await audio->startDownloadAyahSurah(surah);
        };
    });
    serveFatiha(toneBytes(0.3));
    HostLanguage::setProvider([] { return false; });
    struct Cause {
        const char *what;
        QStringList connectivity;
        QNetworkReply::NetworkError error;
        int status;
        DownloadFailure told;
    } const causes[] = {
        {"no network at all",
         {QStringLiteral("none")},
         QNetworkReply::HostNotFoundError,
         0,
         DownloadFailure::offline},
        {"no host of that name while the monitor says connected",
         {},
         QNetworkReply::HostNotFoundError,
         0,
         DownloadFailure::offline},
        {"the host refuses",
         {QStringLiteral("wifi")},
         QNetworkReply::ConnectionRefusedError,
         0,
         DownloadFailure::unreachable},
        {"the host lets the time run out",
         {QStringLiteral("wifi")},
         QNetworkReply::TimeoutError,
         0,
         DownloadFailure::unreachable},
        {"the host answers with an error",
         {QStringLiteral("wifi")},
         QNetworkReply::ContentNotFoundError,
         404,
         DownloadFailure::notOnServer},
    };
    for (const Cause &c : causes) {
        SCOPED_TRACE(c.what);
        monitor.set(c.connectivity.isEmpty() ? QStringList{QStringLiteral("other")} : c.connectivity);
        const QString reason = DownloadFailures::reason(c.told);
        const QString said = AudioCtrl::failureText(AudioCtrl::playbackFailureOf(c.told));
        // The cause in the same words on every path.
        EXPECT_EQ(said.toLower(), reason.toLower());

        // A download, from the sheet.
        runTask(a.deleteAyahSurahDownloads(1));
        a.network(); // made once, then told how to fail
        ASSERT_NE(network, nullptr);
        network->error = c.error;
        network->status = c.status;
        runTask(a.startDownloadAyahSurah(1));
        EXPECT_TRUE(a.batchFailure(1).endsWith(": " + reason + ".")) << a.batchFailure(1).toStdString();

        // Play from the ayah menu (one ayah) and from the bar (the surah from here).
        for (const bool single : {true, false}) {
            a.state.playbackError.set(QString());
            runTask(a.playAyah(nullptr, 5, single));
            ASSERT_TRUE(waitUntil([&] { return !a.state.playbackError.value().isEmpty(); }))
                << (single ? "menu" : "bar");
            EXPECT_EQ(a.state.playbackError.value(), said) << (single ? "menu" : "bar");
            EXPECT_FALSE(a.state.isPlaying.value());
        }
    }
    network->error = QNetworkReply::NoError;
    monitor.set({QStringLiteral("wifi")});
    HostLanguage::setProvider({});
}

// ---------------------------------------------------------------- archives

namespace {

struct Entry {
    QString name;
    QByteArray bytes;
    bool symlink = false;
};

QByteArray makeZip(const QList<Entry> &entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.zip");
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create zip");
    for (const Entry &e : entries) {
        QuaZipNewInfo info(e.name);
        if (e.symlink)
            info.externalAttr = quint32(0120777) << 16;
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, info))
            qFatal("cannot add %s", qPrintable(e.name));
        f.write(e.bytes);
        f.close();
    }
    zip.close();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class ZipTest : public DownloadTest {
  protected:
    QString serve(const QString &name, const QByteArray &bytes, const QByteArray &type = "application/zip") {
        backend.files[name].body = bytes;
        backend.files[name].contentType = type;
        return backend.fileUrl(name);
    }
    // Rethrows what the download threw (waitFor itself must see none).
    void download(const QStringList &urls, qint64 minBytes = 10, ZipLimits limits = {}) {
        std::exception_ptr error;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await ZipDownloadService::downloadAndExtract(
                    urls, target, zipFile, minBytes, [this](double p) { progress << p; }, "test", limits);
            } catch (...) {
                error = std::current_exception();
            }
        };
        runTask(run());
        if (error)
            std::rethrow_exception(error);
    }
    QString target = docs("unpacked");
    QString zipFile = docs("data.zip");
    QList<double> progress;
};

TEST_F(ZipTest, UnsafeNamesAndLinksAreRefused) {
    const QByteArray zip = makeZip({{"sura_001.json", "[1]"},
                                    {"/abs.json", "x"},
                                    {"C:evil.json", "x"},
                                    {"a/../../evil.json", "x"},
                                    {"a\\..\\..\\evil2.json", "x"},
                                    {"link.json", "/etc/passwd", true},
                                    {"dir/", {}},
                                    {"dir/sura_002.json", "[2]"}});
    const QString html = serve("page.html", "<html>not a zip</html>", "text/html");
    download({html, serve("d.zip", zip)});
    EXPECT_EQ(progress.last(), 100.0);
    QStringList written;
    QDirIterator it(docsDir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(docsDir.path()).relativeFilePath(it.next());
    written.sort();
    EXPECT_EQ(written, (QStringList{"data.zip", "unpacked/dir/sura_002.json", "unpacked/sura_001.json"}));
    EXPECT_FALSE(QFileInfo(target + "/link.json").isSymLink());
}

TEST_F(ZipTest, LimitsFailEveryMirrorAndKeepTheOldFolder) {
    writeFile(target + "/old.json", "keep");
    struct Row {
        const char *what;
        ZipLimits limits;
        QByteArray zip;
    };
    ZipLimits fewEntries;
    fewEntries.maxEntries = 2;
    ZipLimits smallUnpack;
    smallUnpack.maxUnpackedBytes = 1000;
    ZipLimits smallArchive;
    smallArchive.maxArchiveBytes = 100;
    const QByteArray three = makeZip({{"a.json", "1"}, {"b.json", "2"}, {"c.json", "3"}});
    const QByteArray big = makeZip({{"a.json", QByteArray(600, 'a')}, {"b.json", QByteArray(600, 'b')}});
    for (const Row &r : {Row{"entries", fewEntries, three}, Row{"unpacked", smallUnpack, big},
                         Row{"archive", smallArchive, big}}) {
        EXPECT_THROW(download({serve(QStringLiteral("%1.zip").arg(r.what), r.zip)}, 10, r.limits),
                     std::runtime_error)
            << r.what;
        EXPECT_FALSE(QFile::exists(zipFile)) << r.what;
        EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"old.json"}) << r.what;
        // No unpacking folder is left beside the target.
        EXPECT_EQ(QDir(docsDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"unpacked"})
            << r.what;
    }
    // A good archive replaces the folder whole.
    download({serve("good.zip", three)});
    QStringList files = QDir(target).entryList(QDir::Files);
    EXPECT_EQ(files, (QStringList{"a.json", "b.json", "c.json"}));
}

TEST_F(ZipTest, MinimumSizeWithoutLength) {
    const QByteArray zip = makeZip({{"sura_001.json", QByteArray(300, 'x')}});
    const int size = int(zip.size());
    backend.files["small.zip"].body = zip;
    backend.files["small.zip"].contentType = "application/zip";
    backend.files["small.zip"].announcedLength = -1;
    EXPECT_THROW(download({backend.fileUrl("small.zip")}, size + 1), std::runtime_error);
    EXPECT_FALSE(QFile::exists(zipFile));
    EXPECT_TRUE(progress.isEmpty()); // no length: no progress, and no final 100 after failing
    download({backend.fileUrl("small.zip")}, size);
    EXPECT_EQ(progress, QList<double>{100.0});
    EXPECT_TRUE(QFile::exists(target + "/sura_001.json"));
    EXPECT_THROW(download({}), std::invalid_argument);
}

// The disk fills while an entry is written: in its last piece (which the
// file only writes out when closed) or in the middle. Either fails the whole
// archive and leaves the previous folder as it was.
TEST_F(ZipTest, FullDiskDuringAnEntryFailsTheArchive) {
    writeFile(target + "/old.json", "keep");
    // 400,000 bytes: six 64 KiB pieces written at once, then a last piece
    // of 6,784 bytes that waits in the file's buffer.
    const QByteArray zip = makeZip({{"a.json", "[1]"}, {"big.bin", body(400000)}});
    for (const rlim_t room : {rlim_t(395000), rlim_t(100000)}) {
        SCOPED_TRACE(room);
        const QString url = serve("full.zip", zip);
        {
            const FileSizeLimit full(room);
            ASSERT_TRUE(full.active());
            EXPECT_THROW(download({url}), std::runtime_error);
        }
        EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"old.json"});
        EXPECT_FALSE(QFile::exists(zipFile));
        EXPECT_EQ(QDir(docsDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"unpacked"});
    }
}
