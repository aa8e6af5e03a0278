// Reciter tables, file naming, configured hosts, the time format and the
// rules of the surah position saver.
#include "tests/packages/surafolio_audio/audio_test_support.h"

#include "audio/readers_constants.h"
#include "audio/surah_position_saver.h"
#include "core/utils/host_language.h"
#include "words/word_audio_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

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

// Every reciter has an English name, shown in the English interface; the
// Arabic one in the Arabic interface. A row replaced by the user's hosts
// file without an English name shows its Arabic one in both.
TEST(ReadersConstantsTest, ReciterNamesFollowTheInterfaceLanguage) {
    RestoreTables restore;
    static const QRegularExpression arabicLetters(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    for (const bool arabic : {false, true}) {
        HostLanguage::setProvider([arabic] { return arabic; });
        for (const auto &r : ReadersConstants::ayahReaderInfo() + ReadersConstants::surahReaderInfo()) {
            EXPECT_FALSE(r.shownName().isEmpty());
            EXPECT_EQ(r.shownName().contains(arabicLetters), arabic) << r.shownName().toStdString();
        }
    }
    HostLanguage::setProvider([] { return false; });
    EXPECT_EQ(ReadersConstants::ayahReader(9).shownName(),
              QStringLiteral("Abdulbasit Abdulsamad - Mujawwad"));
    ReadersConstants::applyOverrides(
        QStringLiteral(R"({"ayahRows": [{"index": 1, "name": "قارئ آخر"}]})").toUtf8());
    EXPECT_EQ(ReadersConstants::ayahReader(1).shownName(), QStringLiteral("قارئ آخر"));
    HostLanguage::setProvider({});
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

namespace {
QJsonObject hostsFile() {
    QFile f(QStringLiteral(NURAVO_RECITATION_HOSTS));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}
} // namespace

// Every built-in row is the hosts file's row and builds its service's names:
// SSSAAA.mp3 on the per-ayah service, N.mp3 on the running-number service,
// SSS.mp3 for a surah and /wbw/SSS_AAA_WWW.mp3 for a word.
TEST(ReadersConstantsTest, BuiltInRowsAreTheHostsFileAndBuildTheirAddresses) {
    const QJsonObject file = hostsFile();
    ASSERT_FALSE(file.isEmpty());
    const QString running = file.value("runningNumberBase").toString();
    EXPECT_EQ(ReadersConstants::runningNumberAyahUrl(), running);
    struct Ayah {
        int surah, ayah, uq;
    };
    const QList<Ayah> ayahs{{1, 1, 1}, {2, 255, 262}, {114, 6, 6236}};
    const QJsonArray ayahRows = file.value("ayahRows").toArray();
    ASSERT_EQ(ayahRows.size(), ReadersConstants::ayahReaderCount);
    for (int i = 0; i < ayahRows.size(); ++i) {
        const QJsonObject row = ayahRows.at(i).toObject();
        const ReaderInfo &built = ReadersConstants::ayahReaderInfo().at(i);
        const QString url = row.value("url").toString(), folder = row.value("readerNamePath").toString();
        EXPECT_EQ(built, (ReaderInfo{i, row.value("name").toString(), folder, url})) << i;
        const bool byNumber = url == running;
        EXPECT_EQ(byNumber, i == 3 || i == 8) << i;
        EXPECT_EQ(ReadersConstants::isRunningNumberRow(built), byNumber) << i;
        for (const Ayah &a : ayahs) {
            const QString file =
                byNumber ? QString::number(a.uq) + ".mp3"
                         : ReadersConstants::padded3(a.surah) + ReadersConstants::padded3(a.ayah) + ".mp3";
            const QString name = ReadersConstants::ayahFileName(built, a.surah, a.ayah, a.uq);
            EXPECT_EQ(ReadersConstants::ayahUrl(built, name), url + folder + "/" + file) << i;
        }
    }
    EXPECT_EQ(ReadersConstants::ayahFileName(ReadersConstants::ayahReader(1), 2, 255, 262),
              "Alafasy_128kbps/002255.mp3");
    EXPECT_EQ(ReadersConstants::ayahFileName(ReadersConstants::ayahReader(3), 2, 255, 262),
              "128/ar.minshawi/262.mp3");
    const QJsonArray surahRows = file.value("surahRows").toArray();
    ASSERT_EQ(surahRows.size(), ReadersConstants::surahReaderCount);
    for (int i = 0; i < surahRows.size(); ++i) {
        const QJsonObject row = surahRows.at(i).toObject();
        const ReaderInfo &built = ReadersConstants::surahReaderInfo().at(i);
        const QString url = row.value("url").toString(), folder = row.value("readerNamePath").toString();
        EXPECT_EQ(built, (ReaderInfo{i, row.value("name").toString(), folder, url})) << i;
        for (const auto &[surah, sss] : QList<QPair<int, QString>>{{1, "001"}, {18, "018"}, {114, "114"}})
            EXPECT_EQ(ReadersConstants::surahStreamUrl(built, surah), url + folder + sss + ".mp3") << i;
    }
    const QString words = file.value("wordAudioBase").toString();
    EXPECT_EQ(ReadersConstants::wordAudioBase(), words);
    EXPECT_EQ(WordAudioService::wordUrl({2, 255, 1}), words + "/wbw/002_255_001.mp3");
}

TEST(ReadersConstantsTest, WordAudioBaseSettingTakesHttpsOnly) {
    const QString packaged = ReadersConstants::wordAudioBase();
    const QList<QPair<std::optional<QString>, QString>> rows{
        {std::nullopt, packaged},
        {QString(), packaged},
        {QStringLiteral("https://words.example.org/"), QStringLiteral("https://words.example.org")},
        {QStringLiteral("https://words.example.org/audio"),
         QStringLiteral("https://words.example.org/audio")},
        {QStringLiteral("http://words.example.org"), packaged},
        {QStringLiteral("not a url"), packaged},
    };
    for (const auto &[setting, expected] : rows)
        EXPECT_EQ(ReadersConstants::wordAudioBaseFor(setting), expected)
            << setting.value_or("(none)").toStdString();
}

// The hosts file's own form works as an override: the running-number rows
// are known by the base they name, with no separate host key.
TEST(ReadersConstantsTest, HostsFileFormOverridesKeepRunningNumberRows) {
    RestoreTables restore;
    QFile f(QStringLiteral(NURAVO_RECITATION_HOSTS));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<ReaderInfo> before = ReadersConstants::ayahReaderInfo();
    EXPECT_TRUE(ReadersConstants::applyOverrides(f.readAll()).isEmpty());
    EXPECT_EQ(ReadersConstants::ayahReaderInfo(), before);

    const QStringList problems = ReadersConstants::applyOverrides(R"({
        "runningNumberBase": "https://numbered.example.org/audio/",
        "ayahRows": [{"index": 8, "url": "https://numbered.example.org/audio/"}],
        "wordAudioBase": "https://words.example.org/"
    })");
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    const auto &ayah = ReadersConstants::ayahReaderInfo();
    for (int i = 0; i < ayah.size(); ++i)
        EXPECT_EQ(ReadersConstants::isRunningNumberRow(ayah[i]), i == 3 || i == 8) << i;
    EXPECT_EQ(ReadersConstants::ayahFileName(ayah[3], 2, 255, 262), ayah[3].readerNamePath + "/262.mp3");
    EXPECT_EQ(ReadersConstants::wordAudioBase(), "https://words.example.org");
    EXPECT_FALSE(
        ReadersConstants::applyOverrides(R"({"runningNumberBase": "http://x.example.org/"})").isEmpty());
}

TEST(ReadersConstantsTest, OverridesTakeOnlySafeValues) {
    RestoreTables restore;
    const QString oldAyahHost = ReadersConstants::ayahReaderInfo()[0].url;
    const QStringList problems = ReadersConstants::applyOverrides(R"({
        "hosts": {"ayah": "https://audio.example.org/a/", "surahStream": "http://plain.example.org/",
                  "mirror9": "https://x.example.org/"},
        "ayahRows": [{"index": 1, "readerNamePath": "../../etc"},
                     {"index": 2, "name": "قارئ", "readerNamePath": "custom_128kbps"},
                     {"index": 40, "name": "x"}, {"index": 1e300, "name": "x"}, {"index": 2.5, "name": "x"}],
        "surahRows": [{"index": 0, "url": "https://s.example.org/", "readerNamePath": "r/"},
                      {"index": 1, "readerNamePath": "no-slash"}]
    })");
    EXPECT_EQ(problems.size(), 7) << problems.join("; ").toStdString();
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
    ReadersConstants::resetToBuiltIn();
    const QString builtIn = ReadersConstants::ayahReaderInfo()[0].url;
    BoxFixture fixture;
    QTemporaryDir dir;
    const QString file = dir.filePath("audio_sources.json");
    writeFile(file, R"({"hosts": {"ayah": "https://from-file.example.org/"}})");
    ReadersConstants::loadOverrides(&fixture.box(), file);
    EXPECT_EQ(ReadersConstants::ayahReaderInfo()[0].url, "https://from-file.example.org/");
    fixture.box().setString("AUDIO_SOURCES", R"({"hosts": {"ayah": "https://from-box.example.org/"}})");
    ReadersConstants::loadOverrides(&fixture.box(), file);
    EXPECT_EQ(ReadersConstants::ayahReaderInfo()[0].url, "https://from-box.example.org/");
    // An override beyond any list of hosts is refused whole, valid or not:
    // the file's is used instead.
    const QString padded = QStringLiteral(R"({"hosts": {"ayah": "https://huge.example.org/"}, "pad": "%1"})")
                               .arg(QString(ReadersConstants::kMaxOverrideBytes, 'x'));
    fixture.box().setString("AUDIO_SOURCES", padded);
    ReadersConstants::loadOverrides(&fixture.box(), file);
    EXPECT_EQ(ReadersConstants::ayahReaderInfo()[0].url, "https://from-file.example.org/");
    fixture.box().remove("AUDIO_SOURCES");
    writeFile(file, padded.toUtf8());
    ReadersConstants::loadOverrides(&fixture.box(), file);
    EXPECT_EQ(ReadersConstants::ayahReaderInfo()[0].url, builtIn);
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
