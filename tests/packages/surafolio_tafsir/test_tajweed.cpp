#include "audio/recitation_download.h"
#include "preference_store.h"
#include "tafsir/tajweed_aya.h"
#include "tests/packages/surafolio_tafsir/tajweed_test_support.h"
#include "tests/support/backend/test_backend.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(TajweedNotes, ElementsAreReadByTheirAyahNumber) {
    const auto doc = QJsonDocument::fromJson(R"([
        {"aya_number": 0, "content": "zero"},
        {"content": "no number"},
        {"aya_number": null, "content": "null number"},
        {"aya_number": "x", "content": "bad text"},
        "not an object",
        {"aya_number": 1, "content": "first"},
        {"aya_number": 1, "content": "first again"},
        {"aya_number": 3.0, "content": "three", "aya_text": "ignored"},
        {"aya_number": " 4 ", "content": 12},
        {"aya_number": 5.9},
        {"aya_number": "6", "content": null}
    ])");
    const TajweedSurahAyahs surah = TajweedSurahAyahs::fromJson(doc.array());
    EXPECT_EQ(surah.ayahs.size(), 5);
    EXPECT_FALSE(surah.lookup(0));
    EXPECT_EQ(surah.lookup(1)->content, "first again");
    EXPECT_EQ(surah.lookup(3)->content, "three");
    EXPECT_EQ(surah.lookup(4)->content, "12");
    EXPECT_EQ(surah.lookup(5)->content, "");
    EXPECT_EQ(surah.lookup(6)->content, "");
    EXPECT_FALSE(surah.lookup(2));
}

TEST(TajweedNotes, OnlySurahFileNamesCount) {
    const std::pair<const char *, int> cases[] = {
        {"sura_002.json", 2}, {"sura_114.json", 114},   {"sura_02.json", 0},  {"sura_0002.json", 0},
        {"Sura_002.json", 0}, {"sura_002.json.bak", 0}, {"sura_a02.json", 0}, {"xsura_002.json", 0},
    };
    for (const auto &[name, surah] : cases)
        EXPECT_EQ(SuraJsonFilesService::surahOfFileName(name), surah) << name;
}

class TajweedDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        box = std::make_unique<PreferenceStore>(dir.filePath("box.sqlite"));
        PreferenceStore::setBoxInstance(box.get());
        AudioNetwork::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
    }
    void TearDown() override {
        ctrl.reset();
        PreferenceStore::setBoxInstance(nullptr);
    }
    TajweedAyaCtrl &make(QStringList mirrors) {
        auto s = TajweedAyaRepository::defaultSettings();
        s.documentsDirectory = dir.filePath("docs");
        s.mirrors = std::move(mirrors);
        s.minArchiveBytes = 100;
        ctrl = std::make_unique<TajweedAyaCtrl>(s);
        return *ctrl;
    }
    QString serve(const QString &name, const QByteArray &bytes, const QByteArray &type = "application/zip") {
        backend.files[name].body = bytes;
        backend.files[name].contentType = type;
        return backend.fileUrl(name);
    }
    // Runs the download; the failure's message, or empty.
    QString download(TajweedAyaCtrl &c) {
        QString error;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            try {
                co_await c.download();
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        }());
        return error;
    }
    // The lookup's failure, or empty.
    QString lookupError(TajweedAyaCtrl &c, int ayah, int surah) {
        QString error;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            try {
                co_await c.getAyahInfo(ayah, surah);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        }());
        return error;
    }
    QString unpacked(const QString &relative) const { return dir.filePath("docs/tajweed_aya/" + relative); }

    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> box;
    TestBackend backend;
    std::unique_ptr<TajweedAyaCtrl> ctrl;
};

TEST_F(TajweedDownloadTest, FallbackMirrorDeliversAndNotesAreReadOncePerSurah) {
    const QByteArray zip =
        makeZip({{"set/sura_002.json", R"([{"aya_number":255,"content":"fixture note 2:255"}])"},
                 {"set/sura_003.json", "{not json"},
                 {"readme.txt", QByteArray(200, 'x')}});
    auto &c = make({serve("page.html", "<html>no</html>", "text/html"), serve("tajweed_aya.zip", zip)});
    EXPECT_FALSE(c.isAvailable());
    QStringList channels;
    QList<bool> preparing;
    QObject::connect(&c, &TajweedAyaCtrl::updated, [&](const QString &ch) {
        channels << ch;
        preparing << c.isPreparing();
    });
    EXPECT_EQ(download(c), "");
    EXPECT_TRUE(c.isAvailable());
    EXPECT_EQ(box->getBool("tajweed_aya_downloaded_v1"), true);
    EXPECT_FALSE(c.isDownloading());
    EXPECT_FALSE(c.isPreparing());
    EXPECT_EQ(c.downloadProgress(), 100);
    ASSERT_GE(channels.size(), 3);
    EXPECT_TRUE(preparing.first());
    EXPECT_EQ(channels.mid(channels.size() - 2), (QStringList{"tajweed_download", "tajweed_data"}));

    const auto note = QCoro::waitFor(c.getAyahInfo(255, 2));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->content, "fixture note 2:255");
    EXPECT_FALSE(QCoro::waitFor(c.getAyahInfo(1, 2)));
    EXPECT_FALSE(QCoro::waitFor(c.getAyahInfo(1, 4))); // no file for the surah
    // Kept parsed: the file is not read again.
    ASSERT_TRUE(QFile::remove(unpacked("set/sura_002.json")));
    EXPECT_TRUE(QCoro::waitFor(c.getAyahInfo(255, 2)));

    // A malformed file fails the lookup and is not cached, so a later call tries again.
    EXPECT_FALSE(lookupError(c, 1, 3).isEmpty());
    EXPECT_FALSE(c.repository().isCached(3));
    QFile fixed(unpacked("set/sura_003.json"));
    ASSERT_TRUE(fixed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fixed.write(R"([{"aya_number":"1","content":"fixture note 3:1"}])");
    fixed.close();
    EXPECT_EQ(QCoro::waitFor(c.getAyahInfo(1, 3))->content, "fixture note 3:1");
}

TEST_F(TajweedDownloadTest, FailuresResetTheStateAndLeaveTheSetUnavailable) {
    struct Case {
        const char *name;
        QByteArray body;
        QString error;
    } cases[] = {
        {"no_surah_files.zip", makeZip({{"notes/intro.json", QByteArray(300, 'x')}}),
         SuraJsonFilesService::noFilesMessage()},
        {"too_small.zip", makeZip({{"sura_001.json", "[]"}}).left(40), {}},
        {"not_a_zip.zip", QByteArray(400, 'z'), {}},
    };
    for (const auto &k : cases) {
        auto &c = make({serve(k.name, k.body)});
        const QString error = download(c);
        EXPECT_FALSE(error.isEmpty()) << k.name;
        if (!k.error.isEmpty())
            EXPECT_EQ(error, k.error) << k.name;
        EXPECT_FALSE(c.isAvailable()) << k.name;
        EXPECT_FALSE(c.isDownloading()) << k.name;
        EXPECT_FALSE(c.isPreparing()) << k.name;
        EXPECT_EQ(c.downloadProgress(), 0) << k.name;
        EXPECT_FALSE(QCoro::waitFor(c.getAyahInfo(1, 1))) << k.name;
    }
}

TEST_F(TajweedDownloadTest, ASecondRequestDuringADownloadStartsNothing) {
    const QByteArray zip = makeZip({{"sura_001.json", R"([{"aya_number":1,"content":"fixture note 1:1"}])"},
                                    {"pad.bin", QByteArray(4000, 'p')}});
    const QString url = serve("slow.zip", zip);
    backend.files["slow.zip"].chunkBytes = 256;
    backend.files["slow.zip"].chunkDelayMs = 5;
    auto &c = make({url});
    bool firstDone = false;
    // The closure outlives its coroutine.
    auto body = [&]() -> QCoro::Task<void> {
        co_await c.download();
        firstDone = true;
    };
    QCoro::Task<void> first = body();
    EXPECT_TRUE(c.isDownloading());
    EXPECT_EQ(download(c), ""); // returns at once
    EXPECT_FALSE(firstDone);
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(c.isAvailable());
    EXPECT_EQ(backend.requestsTo("/files/slow.zip").size(), 1);
}

} // namespace
