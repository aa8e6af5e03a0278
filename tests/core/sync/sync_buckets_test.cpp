#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/api/api_client.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/sync/sync_buckets.h"
#include "preference_store.h"

namespace {
QJsonObject tv(const char *tag, const QJsonValue &v) { return {{"_t", tag}, {"v", v}}; }

class BucketsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
};
} // namespace

TEST_F(BucketsTest, CollectTagsEveryTypeAndSkipsWhatNeverTravels) {
    prefs.setString("theme_mode", "dark");
    prefs.setBool("quran_tajweed", true);
    prefs.setInt("ayah_highlight_color", 4283215696);
    prefs.setDouble("audio_speed", 1.0);
    prefs.setStringList("fasting_days", {"2026-03-01", "2026-03-02"});
    prefs.setString("ibadah_2026-12-01", "{}");
    prefs.setString("hadith_favorite:forty:1", R"("forty:1")"); // kept a hadith a key
    prefs.setString("hadith_favorite:faith:0", R"("faith:0")");
    prefs.setString("ibadahx", "not by prefix");
    prefs.setString("auth_token", "secret");

    EXPECT_EQ(SyncBuckets::collect(prefs, *SyncBuckets::find("settings")),
              (QJsonObject{{"theme_mode", tv("string", "dark")},
                           {"quran_tajweed", tv("bool", true)},
                           {"ayah_highlight_color", tv("int", 4283215696LL)},
                           {"audio_speed", tv("double", 1.0)}}));
    EXPECT_EQ(SyncBuckets::collect(prefs, *SyncBuckets::find("fasting")),
              (QJsonObject{{"fasting_days", tv("list", QJsonArray{"2026-03-01", "2026-03-02"})}}));
    EXPECT_EQ(SyncBuckets::collect(prefs, *SyncBuckets::find("hadith_favorites")),
              (QJsonObject{{"hadith_favorites_json", tv("string", R"(["faith:0","forty:1"])")}}));
    EXPECT_EQ(SyncBuckets::collect(prefs, *SyncBuckets::find("ibadah")),
              (QJsonObject{{"ibadah_2026-12-01", tv("string", "{}")}}));
    EXPECT_TRUE(SyncBuckets::collect(prefs, *SyncBuckets::find("tasbeeh")).isEmpty());
    for (const SyncBucket &b : SyncBuckets::table())
        for (const QString &k : b.keys)
            EXPECT_FALSE(SyncBuckets::neverTravels(k)) << k.toStdString();
}

TEST_F(BucketsTest, ApplyDecodesTagsSkipsAndRemoves) {
    prefs.setString("design_primary", "#123456");
    prefs.setString("auth_token", "mine");
    prefs.setString("quran_bg", "text stays text");
    prefs.setInt("design_font_scale", 7);
    prefs.setInt("audio_repeat_ayah", 2);
    const QJsonObject payload = QJsonDocument::fromJson(R"({
        "quran_scale": {"_t": "int", "v": 3.7},
        "quran_tajweed": {"_t": "bool", "v": 1},
        "theme_mode": {"_t": "string", "v": 5},
        "app_locale": {"_t": "weird", "v": 2.5},
        "janazah_country": {"v": "SA"},
        "word_highlight_color": {"_t": "int", "v": null},
        "audio_speed": {"_t": "double", "v": 1.25},
        "onboarding_done": {"_t": "bool", "v": true},
        "quran_bg": {"_t": "int", "v": 2},
        "design_font_scale": {"_t": "int", "v": 1e300},
        "audio_repeat_ayah": {"_t": "int", "v": -1e19},
        "auth_token": {"_t": "string", "v": "stolen"},
        "fasting_days": {"_t": "list", "v": ["x"]},
        "design_accent": "not tagged"
    })").object();
    SyncBuckets::apply(prefs, "settings", payload);

    EXPECT_EQ(prefs.getInt("quran_scale"), 3);
    EXPECT_FALSE(prefs.contains("quran_tajweed"));
    EXPECT_EQ(prefs.getString("theme_mode"), "5");
    EXPECT_EQ(prefs.getString("app_locale"), "2.5");
    EXPECT_EQ(prefs.getString("janazah_country"), "SA");
    EXPECT_FALSE(prefs.contains("word_highlight_color"));
    EXPECT_EQ(prefs.getDouble("audio_speed"), 1.25);
    EXPECT_EQ(prefs.getBool("onboarding_done"), true);
    EXPECT_EQ(prefs.getString("quran_bg"), "text stays text"); // a value of the wrong type is skipped
    EXPECT_EQ(prefs.getString("auth_token"), "mine");
    EXPECT_FALSE(prefs.contains("fasting_days"));
    EXPECT_EQ(prefs.getInt("design_font_scale"), 7); // no integer holds it: skipped
    EXPECT_EQ(prefs.getInt("audio_repeat_ayah"), 2);
    EXPECT_FALSE(prefs.contains("design_primary")); // listed but absent: removed
}

TEST_F(BucketsTest, ApplyKeepsPrefixKeysAndIgnoresUnknownBuckets) {
    prefs.setString("ibadah_a", "old");
    prefs.setString("ibadah_b", "kept");
    prefs.setStringList("asma_learned", {"1"});
    SyncBuckets::apply(prefs, "ibadah", QJsonObject{{"ibadah_a", tv("string", "new")}});
    EXPECT_EQ(prefs.getString("ibadah_a"), "new");
    EXPECT_EQ(prefs.getString("ibadah_b"), "kept");
    SyncBuckets::apply(prefs, "no_such_bucket", QJsonObject{{"asma_learned", tv("list", QJsonArray{})}});
    SyncBuckets::apply(prefs, "dua_journal", QJsonValue("not an object"));
    EXPECT_EQ(prefs.getStringList("asma_learned"), QStringList{"1"});
    SyncBuckets::apply(prefs, "dua_journal", QJsonObject{{"asma_learned", tv("list", QJsonArray{1, true, "x"})}});
    EXPECT_EQ(prefs.getStringList("asma_learned"), (QStringList{"1", "true", "x"}));
}

// A pulled value longer than its data can be is skipped, and the value
// stored before stays; a long one within its cap is taken.
TEST_F(BucketsTest, ApplySkipsValuesBeyondTheirCap) {
    struct Case {
        const char *bucket, *key;
        QJsonValue value; // tagged below
        bool taken;
    };
    const qsizetype MiB = 1024 * 1024;
    QJsonArray manyDays;
    for (int i = 0; i < 30000; ++i)
        manyDays.append(QStringLiteral("2026-01-01"));
    const QList<Case> cases{
        {"dua_journal", "dua_journal", QString(3 * MiB, 'a'), true},
        {"dua_journal", "dua_journal", QString(8 * MiB + 1, 'a'), false},
        {"settings", "theme_mode", QString(5000, 'd'), false},
        {"khatma", "khatma_name", QString(400, 'k'), true},
        {"fasting", "fasting_days", manyDays, false},
        {"ibadah", "ibadah_2026_01_01", QString(10 * 1024, '{'), true},
        {"recordings_meta", "saved_recordings_json", QString(8 * MiB + 1, '['), false},
        {"recordings_meta", "deleted_recordings_json", QString(100 * 1024, 'd'), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const bool list = c.value.isArray();
        if (list)
            prefs.setStringList(c.key, {"before"});
        else
            prefs.setString(c.key, "before");
        SyncBuckets::apply(prefs, c.bucket, QJsonObject{{c.key, tv(list ? "list" : "string", c.value)}});
        const bool kept = list ? prefs.getStringList(c.key) == QStringList{"before"}
                               : prefs.getString(c.key) == QStringLiteral("before");
        EXPECT_EQ(kept, !c.taken);
    }
}

TEST(BucketsHash, OrderFreeCanonicalAndTypeAware) {
    const QJsonObject a = QJsonDocument::fromJson(
        R"({"b":{"_t":"double","v":1},"a":{"_t":"string","v":"ق\"\n"},"c":{"_t":"int","v":2}})").object();
    const QJsonObject b = QJsonDocument::fromJson(
        R"({"c":{"v":2,"_t":"int"},"a":{"v":"ق\"\n","_t":"string"},"b":{"v":1.0,"_t":"double"}})").object();
    EXPECT_EQ(SyncBuckets::canonicalJson(a),
              QByteArray(R"({"a":{"_t":"string","v":"ق\"\n"},"b":{"_t":"double","v":1.0},"c":{"_t":"int","v":2}})"));
    EXPECT_EQ(SyncBuckets::payloadHash(a), SyncBuckets::payloadHash(b));
    EXPECT_EQ(SyncBuckets::payloadHash(a).size(), 64);
    EXPECT_EQ(SyncBuckets::payloadHash(QJsonObject{}),
              "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"); // sha256("{}")
    const QJsonObject asInt{{"x", tv("int", 1)}};
    const QJsonObject asDouble{{"x", tv("double", 1.0)}};
    EXPECT_NE(SyncBuckets::payloadHash(asInt), SyncBuckets::payloadHash(asDouble));
}

// The difficult ayahs are stored an entry a key on a device and still travel
// as the one list older builds send and read; a list received replaces them.
TEST_F(BucketsTest, DifficultAyahsTravelAsOneList) {
    DifficultAyahsStore store(&prefs);
    store.toggle({20, 2, 13, 2, QStringLiteral("b"), 0, 0, 0});
    store.toggle({10, 2, 3, 2, QStringLiteral("a"), 0, 0, 0});
    const SyncBucket &bucket = *SyncBuckets::find("difficult_ayahs");
    const QJsonObject sent = SyncBuckets::collect(prefs, bucket);
    EXPECT_EQ(sent, QJsonObject({{"difficult_ayahs_v1",
                                  tv("string", R"([{"uq":10,"surah":2,"ayah":3,"page":2,"text":"a","iv":0,"due":0,"reps":0},)"
                                               R"({"uq":20,"surah":2,"ayah":13,"page":2,"text":"b","iv":0,"due":0,"reps":0}])")}}));

    SyncBuckets::apply(prefs, "difficult_ayahs",
                       QJsonObject{{"difficult_ayahs_v1", tv("string", R"([{"uq":30,"surah":2,"ayah":23,"page":4}])")}});
    store.reloadFromSync();
    ASSERT_EQ(store.all().size(), 1);
    EXPECT_EQ(store.all()[0].uq, 30);
    EXPECT_FALSE(prefs.contains("difficult_ayahs_v1"));
    EXPECT_EQ(SyncBuckets::collect(prefs, bucket), QJsonObject({{"difficult_ayahs_v1",
        tv("string", R"([{"uq":30,"surah":2,"ayah":23,"page":4,"text":"","iv":0,"due":0,"reps":0}])")}}));
}

// Caps are bytes of the value as a server may write it at most, and every
// bucket at its caps fits the sync reply together with all the others.
TEST(BucketsCaps, BytesAsTheyTravelAndWithinTheReply) {
    struct Case {
        QJsonValue value;
        qsizetype bytes;
    };
    const QList<Case> cases{
        {QString("abc"), 5},
        {QString::fromUtf8("مرحبا"), 2 + 5 * 6},
        {QString("a/b\"c\\d\n\x01"), 2 + 1 + 2 + 1 + 2 + 1 + 2 + 1 + 2 + 6},
        {QJsonArray{"a", QString::fromUtf8("ب")}, 2 + 3 + 1 + 8},
        {QJsonObject{{"k", 1}}, 2 + 3 + 1 + 1},
        {true, 4},
        {12345, 5},
        {QJsonValue(), 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SyncBuckets::encodedSize(c.value), c.bytes)
            << QJsonDocument(QJsonArray{c.value}).toJson().toStdString();

    qsizetype reply = 64; // {"buckets":{...},"server_time":"..."}
    for (const SyncBucket &b : SyncBuckets::table())
        reply += SyncBuckets::encodedSize(b.name) + 1 + 40 +
                 SyncBuckets::payloadCap(b); // {"payload":…,"version":N},
    EXPECT_LE(reply, ApiClient::replyCap("/api/sync"));
    EXPECT_EQ(SyncBuckets::prefixCap(*SyncBuckets::find("ibadah")), 4 * 1024 * 1024);
    EXPECT_EQ(SyncBuckets::prefixCap(*SyncBuckets::find("dua_journal")),
              0); // its elements travel in the list
}

// The worship days a pulled bucket brings stop at what they can hold
// together; the days before that limit are taken.
TEST_F(BucketsTest, PrefixKeysStopAtTheirBucketsCap) {
    const SyncBucket &ibadah = *SyncBuckets::find("ibadah");
    const QString day(15 * 1024, QLatin1Char('x'));
    QJsonObject payload;
    const int days = int(SyncBuckets::prefixCap(ibadah) / day.size()) + 10;
    for (int i = 0; i < days; ++i)
        payload.insert(QStringLiteral("ibadah_day_%1").arg(i, 5, 10, QLatin1Char('0')), tv("string", day));
    SyncBuckets::apply(prefs, "ibadah", payload);
    int stored = 0;
    for (const QString &k : prefs.keys())
        stored += k.startsWith("ibadah_") ? 1 : 0;
    EXPECT_GT(stored, days - 20);
    EXPECT_LT(stored, days);
    EXPECT_TRUE(prefs.contains("ibadah_day_00000"));
    EXPECT_LE(SyncBuckets::encodedSize(SyncBuckets::collect(prefs, ibadah)), SyncBuckets::payloadCap(ibadah));
}

// The recordings list is written newest first, whatever order it came in.
TEST_F(BucketsTest, RecordingsListIsStoredNewestFirst) {
    const QString received =
        R"([{"id":"b","createdAt":2},{"id":"x"},{"id":"c","createdAt":30},{"id":"a","createdAt":2}])";
    SyncBuckets::apply(prefs, "recordings_meta",
                       QJsonObject{{"saved_recordings_json", tv("string", received)}});
    EXPECT_EQ(
        prefs.getString("saved_recordings_json"),
        QString(
            R"([{"id":"c","createdAt":30},{"id":"a","createdAt":2},{"id":"b","createdAt":2},{"id":"x"}])"));
    EXPECT_EQ(SyncBuckets::newestFirst("not a list", "createdAt"), "not a list");
}
