// Word-study data: file format, index, downloads and lookups against the
// loopback backend's archive mirrors.
#include "core/utils/download_failure.h"
#include "tests/packages/surafolio_words/words_test_support.h"

#include "preference_store.h"

#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

TEST(WordFormat, SurahFileShapesAndDefaults) {
    const QByteArray json = R"([
        {"aya_number": "2", "words": [
            {"word_number": "3", "word": "a", "content": "c", "has_khilaf": "true"},
            {"word_number": 4, "word": 7, "content": true},
            "not a word",
            {"word_number": 5.5, "word": "frac"}
        ]},
        {"aya_number": 0, "words": [{"word_number": 1, "word": "dropped"}]},
        {"words": [{"word_number": 1, "word": "no ayah"}]},
        17,
        {"aya_number": 9},
        {"aya_number": 2, "words": [{"word_number": 1, "word": "later", "has_khilaf": false}]}
    ])";
    const auto surah = QiraatSurahWords::fromJson(QJsonDocument::fromJson(json).array());
    EXPECT_EQ(surah.ayahs.keys(), (QList<int>{2, 9}));
    EXPECT_TRUE(surah.ayahs[9].words.isEmpty());
    // A later ayah with the same number replaces the earlier one.
    ASSERT_EQ(surah.ayahs[2].words.size(), 1);
    EXPECT_EQ(surah.lookup({1, 2, 1})->word, "later");
    EXPECT_FALSE(surah.lookup({1, 2, 3}));
    EXPECT_FALSE(surah.lookup({1, 5, 1}));

    const auto first = QiraatSurahWords::fromJson(QJsonArray{QJsonDocument::fromJson(json).array().first()});
    const auto w3 = first.lookup({1, 2, 3});
    ASSERT_TRUE(w3);
    EXPECT_TRUE(w3->hasKhilaf); // the text "true"
    const auto w4 = first.lookup({1, 2, 4});
    ASSERT_TRUE(w4);
    EXPECT_EQ(w4->word, "7");
    EXPECT_EQ(w4->content, "true");
    EXPECT_FALSE(w4->hasKhilaf);                      // missing
    EXPECT_EQ(first.ayahs[2].words[2].wordNumber, 0); // not a whole number
}

TEST(WordFormat, OnlyExactSurahFileNamesCount) {
    const struct {
        const char *name;
        std::optional<int> surah;
    } cases[] = {{"sura_001.json", 1},  {"sura_114.json", 114}, {"sura_01.json", {}},
                 {"sura_1.json", {}},   {"sura_0001.json", {}}, {"Sura_001.json", {}},
                 {"sura_001.JSON", {}}, {"xsura_001.json", {}}, {"sura_001.json.bak", {}},
                 {"sura_٠٠١.json", {}}};
    for (const auto &c : cases)
        EXPECT_EQ(suraFileNumber(QString::fromUtf8(c.name)), c.surah) << c.name;
}

TEST(WordFormat, WordRefEqualityAndHash) {
    const WordRef a{2, 255, 1};
    EXPECT_EQ(a, (WordRef{2, 255, 1}));
    EXPECT_NE(a, (WordRef{2, 255, 0}));
    EXPECT_NE(qHash(a), qHash(WordRef{255, 2, 1}));
}

class WordDataTest : public WordsTest {};

TEST_F(WordDataTest, DownloadIndexesAndLooksUpKnownWords) {
    WordInfoRepository repo;
    EXPECT_FALSE(repo.isKindDownloaded(WordInfoKind::recitations));
    // Not downloaded: nothing, and no file is read.
    EXPECT_FALSE(runTask(repo.getWordInfo(WordInfoKind::recitations, {1, 1, 1})));
    EXPECT_EQ(repo.fileReads(), 0);

    QList<double> progress;
    EXPECT_EQ(runTask(repo.downloadKind(WordInfoKind::recitations, [&](double p) { progress << p; })), "");
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_TRUE(repo.isKindDownloaded(WordInfoKind::recitations));
    EXPECT_FALSE(repo.isKindDownloaded(WordInfoKind::eerab));
    EXPECT_EQ(fixture.box().value(WordInfoRepository::kDownloadedKey).toStringList(),
              QStringList{"recitations"});

    const struct {
        WordRef ref;
        const char *word; // nullptr: no entry
        bool khilaf;
    } cases[] = {
        {{1, 1, 1}, "w1:1:1", false},                                   // the first word of the mushaf
        {{1, 2, 1}, "w1:2:1", false},                                   // the word after an ayah end
        {{1, 2, 3}, "w1:2:3", true},   {{114, 6, 3}, "w114:6:3", true}, // the last word, from a sub-folder
        {{114, 6, 4}, nullptr, false}, {{3, 1, 1}, nullptr, false},     // a surah without a file
    };
    for (const auto &c : cases) {
        const auto info = runTask(repo.getWordInfo(WordInfoKind::recitations, c.ref));
        ASSERT_EQ(info.has_value(), c.word != nullptr) << c.ref.surahNumber << ":" << c.ref.ayahNumber;
        if (!info)
            continue;
        EXPECT_EQ(info->word, QString::fromLatin1(c.word));
        EXPECT_EQ(info->hasKhilaf, c.khilaf);
        EXPECT_TRUE(info->content.startsWith("recitations entry @"));
    }
    // Each surah file was read once.
    EXPECT_EQ(repo.fileReads(), 2);
    // A second download of a kind on the device asks for nothing.
    backend.clearRequests();
    runTask(repo.downloadKind(WordInfoKind::recitations, {}));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(WordDataTest, FallbackMirrorAndFailures) {
    const WordInfoKindConfig tasreef = WordInfoKindConfig::of(WordInfoKind::tasreef);
    const QString key = tasreef.folder + "/" + tasreef.archiveFile;
    WordInfoRepository repo;

    // A damaged archive everywhere: the kind stays not downloaded.
    const QByteArray good = backend.wordArchives.value(key);
    QByteArray damaged = good;
    damaged.replace(40, 200, QByteArray(200, '\0'));
    backend.wordArchives[key] = damaged;
    EXPECT_EQ(runTask(repo.downloadKind(WordInfoKind::tasreef, {})),
              DownloadFailures::text(DownloadFailure::damaged));
    EXPECT_FALSE(repo.isKindDownloaded(WordInfoKind::tasreef));
    EXPECT_FALSE(runTask(repo.getWordInfo(WordInfoKind::tasreef, {1, 1, 1})));

    // An archive without surah files.
    backend.wordArchives[key] = TestBackend::zipArchive({{"notes/readme.json", QByteArray(300, ' ')}});
    EXPECT_EQ(runTask(repo.downloadKind(WordInfoKind::tasreef, {})),
              DownloadFailures::text(DownloadFailure::damaged));
    EXPECT_FALSE(repo.isKindDownloaded(WordInfoKind::tasreef));

    // Nowhere to be had.
    backend.wordArchives.remove(key);
    EXPECT_EQ(runTask(repo.downloadKind(WordInfoKind::tasreef, {})),
              DownloadFailures::text(DownloadFailure::notOnServer));
    EXPECT_FALSE(repo.isKindDownloaded(WordInfoKind::tasreef));

    // The first mirror's copy is damaged; the second mirror's is whole.
    backend.releaseWordArchives[key] = damaged;
    backend.wordArchives[key] = good;
    EXPECT_TRUE(runTask(repo.downloadKind(WordInfoKind::tasreef, {})).isEmpty());
    EXPECT_EQ(runTask(repo.getWordInfo(WordInfoKind::tasreef, {2, 3, 5}))->word, "w2:3:5");
}

TEST_F(WordDataTest, MissingOrDamagedDataOnDiskIsNoticed) {
    {
        WordInfoRepository first;
        runTask(first.downloadKind(WordInfoKind::recitations, {}));
        runTask(first.downloadKind(WordInfoKind::eerab, {}));
    }
    // Next run: the readings folder is gone, a grammar file is damaged.
    WordInfoRepository probe;
    ASSERT_TRUE(QDir(probe.folderPath(WordInfoKind::recitations)).removeRecursively());
    QFile damaged(QDir(probe.folderPath(WordInfoKind::eerab)).filePath("sura_001.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("[{\"aya_number\": 1, \"words\": [");
    damaged.close();

    WordInfoRepository repo;
    // The stored mark is re-checked: the download is offered again.
    EXPECT_FALSE(repo.isKindDownloaded(WordInfoKind::recitations));
    EXPECT_EQ(fixture.box().value(WordInfoRepository::kDownloadedKey).toStringList(), QStringList{"eerab"});
    EXPECT_FALSE(runTask(repo.getWordInfo(WordInfoKind::recitations, {1, 1, 1})));
    // A damaged file reaches the caller as an error; other surahs still answer.
    EXPECT_TRUE(repo.isKindDownloaded(WordInfoKind::eerab));
    auto lookup = [&]() -> QCoro::Task<void> { co_await repo.getWordInfo(WordInfoKind::eerab, {1, 1, 1}); };
    EXPECT_TRUE(failureOf(lookup()).startsWith("damaged sura_001.json"));
    EXPECT_EQ(runTask(repo.getWordInfo(WordInfoKind::eerab, {114, 1, 1}))->word, "w114:1:1");

    runTask(repo.downloadKind(WordInfoKind::recitations, {}));
    EXPECT_EQ(runTask(repo.getWordInfo(WordInfoKind::recitations, {1, 7, 10}))->word, "w1:7:10");
}

// A data set an older build downloaded into the user's Documents moves to
// the package's folder when it is first looked at.
TEST_F(WordDataTest, DataSetsMoveOutOfTheUsersDocuments) {
    QTemporaryDir documents;
    WordStudyMirrors &m = WordStudyMirrors::current();
    const auto here = m.documentsDirectory;
    m.documentsDirectory = [path = documents.path()] { return path; };
    runTask(WordInfoRepository().downloadKind(WordInfoKind::recitations, {}));
    m.documentsDirectory = here;
    m.legacyDocumentsDirectory = [path = documents.path()] { return path; };
    const QString folder = WordInfoKindConfig::of(WordInfoKind::recitations).folder;
    QDir().mkpath(QDir(documents.path()).filePath("music"));

    WordInfoRepository repo;
    EXPECT_TRUE(repo.isKindDownloaded(WordInfoKind::recitations));
    EXPECT_EQ(runTask(repo.getWordInfo(WordInfoKind::recitations, {1, 7, 10}))->word, "w1:7:10");
    EXPECT_TRUE(QFileInfo(docsPath(folder)).isDir());
    EXPECT_FALSE(QFileInfo::exists(QDir(documents.path()).filePath(folder)));
    EXPECT_TRUE(QFileInfo(QDir(documents.path()).filePath("music")).isDir());
}

TEST_F(WordDataTest, BackgroundLoadOfReadings) {
    WordInfoRepository repo;
    EXPECT_FALSE(runTask(repo.prewarmRecitationsSurah(1))); // not downloaded
    runTask(repo.downloadKind(WordInfoKind::recitations, {}));
    EXPECT_FALSE(repo.getRecitationWordInfoSync({1, 1, 1}));
    // Two loads started together read the file once; the second gives false.
    auto a = repo.prewarmRecitationsSurah(1);
    auto b = repo.prewarmRecitationsSurah(1);
    EXPECT_TRUE(runTask(std::move(a)));
    EXPECT_FALSE(runTask(std::move(b)));
    EXPECT_EQ(repo.fileReads(), 1);
    EXPECT_EQ(repo.getRecitationWordInfoSync({1, 1, 1})->word, "w1:1:1");
    EXPECT_FALSE(runTask(repo.prewarmRecitationsSurah(50))); // no file for it
}

} // namespace
