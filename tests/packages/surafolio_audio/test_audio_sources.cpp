// Reciter tables, file naming, configured hosts, the time format and the
// rules of the surah position saver.
#include "audio_test_support.h"

#include "audio/readers_constants.h"
#include "audio/surah_position_saver.h"

namespace {

struct RestoreTables {
    ~RestoreTables() { ReadersConstants::resetToBuiltIn(); }
};

} // namespace

TEST(ReadersConstantsTest, TablesKeepTheirShape) {
    const auto &ayah = ReadersConstants::ayahReaderInfo();
    const auto &surah = ReadersConstants::surahReaderInfo();
    ASSERT_EQ(ayah.size(), 12);
    ASSERT_EQ(surah.size(), 21);
    for (int i = 0; i < ayah.size(); ++i)
        EXPECT_EQ(ayah[i].index, i);
    for (int i = 0; i < surah.size(); ++i) {
        EXPECT_EQ(surah[i].index, i);
        EXPECT_TRUE(surah[i].readerNamePath.endsWith('/')) << i;
    }
    for (const auto &r : ayah + surah)
        EXPECT_TRUE(ReadersConstants::isSafeBaseUrl(r.url)) << r.toString().toStdString();
    // The running-number host serves rows 3 and 8 only.
    for (int i = 0; i < ayah.size(); ++i)
        EXPECT_EQ(ReadersConstants::isRunningNumberRow(ayah[i]), i == 3 || i == 8) << i;
    EXPECT_EQ(ayah[4].readerNamePath, ayah[9].readerNamePath);
    EXPECT_NE(ayah[4], ayah[9]);
    for (int i : {9, 10})
        EXPECT_TRUE(ayah[i].name.endsWith(QStringLiteral(" - مجود")));
    for (int i : {17, 18, 19})
        EXPECT_TRUE(surah[i].name.endsWith(QStringLiteral(" - مجود")));
    // Clamped lookups for stored indexes out of range.
    EXPECT_EQ(ReadersConstants::ayahReader(99).index, 11);
    EXPECT_EQ(ReadersConstants::surahReader(-3).index, 0);
}

TEST(ReadersConstantsTest, FileNamesAndPaths) {
    const ReaderInfo perAyah = ReadersConstants::ayahReaderInfo()[0];
    const ReaderInfo numbered = ReadersConstants::ayahReaderInfo()[3];
    struct Row {
        ReaderInfo row;
        int surah, ayah, uq;
        QString file;
    };
    const QList<Row> rows{
        {perAyah, 1, 1, 1, "001001.mp3"},      {perAyah, 2, 255, 262, "002255.mp3"},
        {perAyah, 114, 6, 6236, "114006.mp3"}, {numbered, 1, 1, 1, "1.mp3"},
        {numbered, 2, 255, 262, "262.mp3"},    {numbered, 114, 6, 6236, "6236.mp3"},
    };
    for (const Row &r : rows) {
        const QString name = ReadersConstants::ayahFileName(r.row, r.surah, r.ayah, r.uq);
        EXPECT_EQ(name, r.row.readerNamePath + '/' + r.file);
        EXPECT_EQ(ReadersConstants::ayahUrl(r.row, name), r.row.url + r.row.readerNamePath + '/' + r.file);
    }
    const ReaderInfo s = ReadersConstants::surahReaderInfo()[0];
    EXPECT_EQ(ReadersConstants::surahStreamUrl(s, 18), s.url + s.readerNamePath + "018.mp3");
    EXPECT_EQ(ReadersConstants::localSurahPath("/docs", s, 18), "/docs/" + s.readerNamePath + "018.mp3");
    EXPECT_EQ(ReadersConstants::localAyahPath("/docs", "f/001001.mp3"), "/docs/f/001001.mp3");
}

TEST(ReadersConstantsTest, OverridesTakeOnlySafeValues) {
    RestoreTables restore;
    const QString oldAyahHost = ReadersConstants::ayahReaderInfo()[0].url;
    const QStringList problems = ReadersConstants::applyOverrides(R"({
        "hosts": {"ayah": "https://audio.example.org/a/", "surahStream": "http://plain.example.org/",
                  "mirror9": "https://x.example.org/"},
        "ayahRows": [{"index": 1, "readerNamePath": "../../etc"},
                     {"index": 2, "name": "قارئ", "readerNamePath": "custom_128kbps"},
                     {"index": 40, "name": "x"}],
        "surahRows": [{"index": 0, "url": "https://s.example.org/", "readerNamePath": "r/"},
                      {"index": 1, "readerNamePath": "no-slash"}]
    })");
    EXPECT_EQ(problems.size(), 5) << problems.join("; ").toStdString();
    const auto &ayah = ReadersConstants::ayahReaderInfo();
    // The host moves every row that used it, and nothing else.
    for (int i : {0, 1, 2, 4})
        EXPECT_EQ(ayah[i].url, "https://audio.example.org/a/") << i;
    EXPECT_NE(ayah[3].url, "https://audio.example.org/a/");
    EXPECT_NE(ayah[1].readerNamePath, "../../etc");
    EXPECT_EQ(ayah[2].readerNamePath, "custom_128kbps");
    EXPECT_EQ(ayah[2].name, QStringLiteral("قارئ"));
    const auto &surah = ReadersConstants::surahReaderInfo();
    EXPECT_EQ(surah[0].url, "https://s.example.org/");
    EXPECT_TRUE(surah[1].url.startsWith("https://")); // the plain-http host was refused
    EXPECT_TRUE(surah[1].readerNamePath.endsWith('/'));
    ReadersConstants::resetToBuiltIn();
    EXPECT_EQ(ReadersConstants::ayahReaderInfo()[0].url, oldAyahHost);
}

TEST(ReadersConstantsTest, SafetyChecks) {
    for (const char *bad : {"", "/abs", "a/../b", "..", "c:/x", "a\\b", "./a"})
        EXPECT_FALSE(ReadersConstants::isSafeFolder(bad)) << bad;
    for (const char *good : {"a", "128/ar.minshawi", "r/e/"})
        EXPECT_TRUE(ReadersConstants::isSafeFolder(good)) << good;
    for (const char *bad :
         {"http://h/", "https://h", "https:///", "https://u:p@h/", "ftp://h/", "https://h/?q=1"})
        EXPECT_FALSE(ReadersConstants::isSafeBaseUrl(bad)) << bad;
}

TEST(ReadersConstantsTest, OverrideFromBoxWinsOverFile) {
    RestoreTables restore;
    BoxFixture fixture;
    QTemporaryDir dir;
    const QString file = dir.filePath("audio_sources.json");
    writeFile(file, R"({"hosts": {"ayah": "https://from-file.example.org/"}})");
    ReadersConstants::loadOverrides(&fixture.box(), file);
    EXPECT_EQ(ReadersConstants::ayahReaderInfo()[0].url, "https://from-file.example.org/");
    fixture.box().setString("AUDIO_SOURCES", R"({"hosts": {"ayah": "https://from-box.example.org/"}})");
    ReadersConstants::loadOverrides(&fixture.box(), file);
    EXPECT_EQ(ReadersConstants::ayahReaderInfo()[0].url, "https://from-box.example.org/");
}

TEST(FormatDurationTest, HoursMinutesSeconds) {
    const QList<QPair<qint64, QString>> rows{
        {0, "00:00:00"}, {187, "00:03:07"}, {3725, "01:02:05"}, {360000, "100:00:00"}, {-5, "00:00:00"}};
    for (const auto &[seconds, text] : rows)
        EXPECT_EQ(AudioCtrl::formatDuration(seconds), text) << seconds;
}

TEST(SurahPositionSaverTest, ThreeSecondsOrAFiveSecondJump) {
    qint64 now = 0;
    SurahPositionSaver saver([&] { return now; });
    // Positions every 200 ms while a surah plays normally for 10 s.
    QList<int> saved;
    for (now = 0; now <= 10000; now += 200)
        if (saver.offer(int(now / 1000)))
            saved << int(now / 1000);
    EXPECT_EQ(saved, (QList<int>{0, 3, 6, 9}));

    // Within 3 s of a save: a jump of 5 s either way is saved at once, 4 s is not.
    saver.reset();
    now = 100000;
    ASSERT_TRUE(saver.offer(100));
    now += 500;
    EXPECT_FALSE(saver.offer(104));
    EXPECT_TRUE(saver.offer(105));
    now += 500;
    EXPECT_TRUE(saver.offer(100));
    EXPECT_FALSE(saver.offer(96));
    now += 3000;
    EXPECT_TRUE(saver.offer(97));
}
