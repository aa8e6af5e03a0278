#include "service/gzip_json_asset_service.h"
#include "service/surafolio_error.h"
#include "tests/packages/surafolio_data/data_test_support.h"

#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>
#include <zlib.h>

using namespace surafolio_test;

namespace {
const QString kText = QStringLiteral("packages/surafolio/assets/jsons/surahs_name.json.gz");

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ServiceSandbox : AssetSandbox {
    GzipJsonAssetService::Config config() const {
        GzipJsonAssetService::Config c;
        c.documentsDirectory = documents();
        return c;
    }
    QString versionDir() const { return documents() + "/surafolio_json_cache/" + QString(kPackDataVersion); }
};
} // namespace

TEST(GzipJsonAssetService, ConcurrentCallersShareOneLoadAndMemoryServesLaterCalls) {
    ServiceSandbox box;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    // Hold the only worker so both calls are made while the load is pending.
    (void)QtConcurrent::run(&pool, [&gate] { gate.acquire(); });
    auto config = box.config();
    config.pool = &pool;
    GzipJsonAssetService service(config);
    QFuture<QString> first = service.loadText(kText);
    QFuture<QString> second = service.loadText(kText);
    EXPECT_EQ(service.assetDecodeCount(), 0);
    gate.release();
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    EXPECT_EQ(first.result(), second.result());
    EXPECT_TRUE(first.result().contains(QStringLiteral("البقرة")));
    EXPECT_EQ(service.assetDecodeCount(), 1);

    // From memory: neither the asset nor the disk copy is touched again.
    QFile::remove(box.asset(kText));
    QDir(box.documents()).removeRecursively();
    QFuture<QString> third = service.loadText(kText);
    ASSERT_TRUE(waitFor(third));
    EXPECT_EQ(third.result(), first.result());
    EXPECT_EQ(service.assetDecodeCount(), 1);
}

TEST(GzipJsonAssetService, DiskCopyIsPlainTextUnderBase64NameAndServesTheNextRun) {
    ServiceSandbox box;
    QString text;
    {
        GzipJsonAssetService service(box.config());
        text = service.loadText(kText).result();
    }
    const QString expectedName = QString::fromLatin1(kText.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    const QString copy = box.versionDir() + "/" + expectedName + ".json";
    EXPECT_EQ(GzipJsonAssetService::_safeFileName(kText), expectedName);
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(QString::fromUtf8(readFile(copy)), text);

    // A later run reads the plain copy; the packaged asset is not needed.
    QFile::remove(box.asset(kText));
    GzipJsonAssetService next(box.config());
    EXPECT_EQ(next.loadText(kText).result(), text);
    EXPECT_EQ(next.assetDecodeCount(), 0);
}

TEST(GzipJsonAssetService, EmptyOrDamagedDiskCopyIsRebuiltFromTheAsset) {
    ServiceSandbox box;
    GzipJsonAssetService probe(box.config());
    const QString copy = probe._diskCacheFileFor(kText);
    for (const QByteArray &bad : {QByteArray(), QByteArray("\xff\xfe\xfd")}) {
        writeFile(copy, bad);
        GzipJsonAssetService service(box.config());
        const QString text = service.loadText(kText).result();
        EXPECT_EQ(service.assetDecodeCount(), 1);
        EXPECT_TRUE(text.startsWith('{'));
        EXPECT_EQ(readFile(copy), text.toUtf8());
    }
}

TEST(GzipJsonAssetService, PlainFallbackIsReadAndKeptUnderTheGzName) {
    ServiceSandbox box;
    const QString gz = "packages/surafolio/assets/en.json.gz";
    const QString plain = "packages/surafolio/assets/en.json";
    writeFile(box.asset(plain), QByteArray("{\"1\":\"In the name\"}"));
    GzipJsonAssetService service(box.config());
    EXPECT_EQ(service.loadText(gz, plain).result(), QStringLiteral("{\"1\":\"In the name\"}"));
    EXPECT_TRUE(QFileInfo::exists(service._diskCacheFileFor(gz)));
    EXPECT_FALSE(QFileInfo::exists(service._diskCacheFileFor(plain)));

    // Without a fallback a missing asset is the caller's failure, and it is not remembered.
    GzipJsonAssetService other(box.config());
    const QString missing = "packages/surafolio/assets/missing.json.gz";
    EXPECT_TRUE(failureOf(other.loadText(missing)).contains("missing.json.gz"));
    writeFile(box.asset(missing), gzip("[1]"));
    EXPECT_EQ(other.loadText(missing).result(), QStringLiteral("[1]"));
}

TEST(GzipJsonAssetService, DecodingFollowsTheExtension) {
    ServiceSandbox box;
    GzipJsonAssetService service(box.config());
    struct Case {
        const char *path;
        QByteArray bytes;
        QString expected; // empty: a failure
    } cases[] = {
        {"packages/surafolio/assets/a.json", "{\"k\": \"ي\"}", QStringLiteral("{\"k\": \"ي\"}")},
        {"packages/surafolio/assets/b.json.gz", gzip("[\"ي\"]"), QStringLiteral("[\"ي\"]")},
        {"packages/surafolio/assets/c.json", gzip("[1]"), QString()},          // gzip bytes, not UTF-8
        {"packages/surafolio/assets/d.json.gz", "not gzip at all", QString()}, // damaged stream
        {"packages/surafolio/assets/e.json.gz", gzip("[1]").left(12), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        writeFile(box.asset(c.path), c.bytes);
        QFuture<QString> f = service.loadText(c.path);
        if (c.expected.isEmpty())
            EXPECT_FALSE(failureOf(f).isEmpty());
        else
            EXPECT_EQ(f.result(), c.expected);
    }
}

TEST(GzipJsonAssetService, FirstLoadRemovesOtherVersionFoldersOnly) {
    ServiceSandbox box;
    const QString root = box.documents() + "/surafolio_json_cache";
    writeFile(root + "/v4.1.0/old.json", "x");
    writeFile(root + "/v3/nested/old.json", "x");
    writeFile(root + "/" + kPackDataVersion + "/keep.json", "x");
    writeFile(root + "/notes.txt", "x");
    GzipJsonAssetService service(box.config());
    ASSERT_TRUE(waitFor(service.loadText(kText)));
    EXPECT_FALSE(QFileInfo::exists(root + "/v4.1.0"));
    EXPECT_FALSE(QFileInfo::exists(root + "/v3"));
    EXPECT_TRUE(QFileInfo::exists(root + "/" + kPackDataVersion + "/keep.json"));
    EXPECT_TRUE(QFileInfo::exists(root + "/notes.txt"));
    // Once per service: a folder appearing later stays.
    writeFile(root + "/v9/x.json", "x");
    ASSERT_TRUE(waitFor(service.loadText("packages/surafolio/assets/jsons/qpc-v4.json.gz")));
    EXPECT_TRUE(QFileInfo::exists(root + "/v9/x.json"));
}

TEST(GzipJsonAssetService, JsonLoadsParseOnEveryCallAndCheckTheTopLevel) {
    ServiceSandbox box;
    GzipJsonAssetService service(box.config());
    const QString list = "packages/surafolio/assets/jsons/qpc_v4_ayah_info.json.gz";
    QFuture<QJsonValue> dynamic = service.loadJsonDynamic(list);
    ASSERT_TRUE(waitFor(dynamic));
    EXPECT_TRUE(dynamic.result().isArray());
    EXPECT_EQ(failureOf(service.loadJsonMap(list)), QStringLiteral("Expected JSON Map in ") + list);
    EXPECT_TRUE(service.loadJsonMap(kText).result().contains("data"));

    writeFile(box.asset("packages/surafolio/assets/bad.json"), "{\"a\": ");
    EXPECT_TRUE(
        failureOf(service.loadJsonDynamic("packages/surafolio/assets/bad.json")).startsWith("JSON: "));
}

TEST(GzipJsonAssetService, DiskCopyThatDoesNotParseIsRebuiltOnceThenReported) {
    ServiceSandbox box;
    GzipJsonAssetService probe(box.config());
    writeFile(probe._diskCacheFileFor(kText), "{\"data\": "); // torn copy
    GzipJsonAssetService service(box.config());
    QFuture<QJsonObject> map = service.loadJsonMap(kText);
    ASSERT_TRUE(waitFor(map));
    EXPECT_TRUE(map.result().contains("data"));
    EXPECT_EQ(service.assetDecodeCount(), 1);
    EXPECT_TRUE(readFile(probe._diskCacheFileFor(kText)).startsWith("{\"code\""));
    EXPECT_TRUE(service.loadJsonMap(kText).result().contains("data")); // memory now holds the good text

    // An asset that is itself no JSON: decoded twice, then the failure is reported.
    const QString bad = "packages/surafolio/assets/broken.json.gz";
    writeFile(box.asset(bad), gzip("[1, "));
    GzipJsonAssetService other(box.config());
    EXPECT_TRUE(failureOf(other.loadJsonDynamic(bad)).startsWith("JSON: "));
    EXPECT_EQ(other.assetDecodeCount(), 2);
}

TEST(GzipJsonAssetService, DiskCopyIsTrustedOnlyWhileItMatchesItsAssetAndItsOwnDigest) {
    ServiceSandbox box;
    {
        GzipJsonAssetService first(box.config());
        ASSERT_TRUE(waitFor(first.loadText(kText)));
    }
    const QString copy = GzipJsonAssetService(box.config())._diskCacheFileFor(kText);
    ASSERT_TRUE(QFileInfo::exists(copy + ".sha256"));
    struct Case {
        const char *name;
        std::function<void()> damage;
        QByteArray expectStart;
    } cases[] = {
        {"copy changed but parses", [&] { writeFile(copy, R"({"code": 1})"); }, "{\"code\": 200"},
        {"digests missing", [&] { QFile::remove(copy + ".sha256"); }, "{\"code\": 200"},
        {"asset changed", [&] { writeFile(box.asset(kText), gzip(R"({"fresh": true})")); }, "{\"fresh\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        GzipJsonAssetService service(box.config());
        const QFuture<QString> text = service.loadText(kText);
        ASSERT_TRUE(waitFor(text));
        EXPECT_TRUE(text.result().toUtf8().startsWith(c.expectStart)) << text.result().left(40).toStdString();
        EXPECT_EQ(service.assetDecodeCount(), 1);
        GzipJsonAssetService again(box.config()); // the rebuilt copy serves the next run
        ASSERT_TRUE(waitFor(again.loadText(kText)));
        EXPECT_EQ(again.assetDecodeCount(), 0);
    }
}

TEST(Gunzip, OutputIsCappedAndMembersFollowEachOther) {
    const QByteArray plain(1000, 'a');
    EXPECT_EQ(gunzipBytes(gzip(plain), 1000), plain); // exactly at the cap
    EXPECT_THROW(gunzipBytes(gzip(plain), 999), SurafolioDataError);
    // A member after the first is appended, not written over it.
    EXPECT_EQ(gunzipBytes(gzip("first ") + gzip("second")), QByteArray("first second"));
    EXPECT_THROW(gunzipBytes(gzip(plain) + gzip(plain), 1500), SurafolioDataError);
    // A small stream that inflates past the default cap fails without asking for the whole.
    const QByteArray bomb = gzip(QByteArray(kMaxGunzipOutput + 1, '\0'));
    EXPECT_LT(bomb.size(), 200 * 1024);
    try {
        gunzipBytes(bomb);
        ADD_FAILURE() << "no failure";
    } catch (const SurafolioDataError &e) {
        EXPECT_TRUE(e.message().contains("larger than")) << e.message().toStdString();
    }
}

TEST(GzipJsonAssetService, GunzipHelperDecodesUtf8) {
    EXPECT_EQ(GzipJsonAssetService::decodeGzipBytesToString(gzip("بسم")), QStringLiteral("بسم"));
    EXPECT_THROW(GzipJsonAssetService::decodeGzipBytesToString("xx"), SurafolioDataError);
}

// The copies older versions kept among the user's documents go, file by
// file; a file of the user's in that folder stays, and so does the folder.
TEST(GzipJsonAssetService, LegacyDocumentsCacheKeepsTheUsersFiles) {
    ServiceSandbox box;
    const QString legacyDocs = box.documents() + "/old-documents";
    const QString legacy = legacyDocs + "/surafolio_json_cache";
    const QString copy = QString::fromLatin1(QByteArray("packages/surafolio/assets/jsons/quranV4.json.gz")
                                                 .toBase64(QByteArray::Base64UrlEncoding)) +
                         ".json";
    const QStringList ours{"v4.2.0/" + copy, "v4.2.0/" + copy + ".sha256", "v4.4.0/" + copy};
    const QStringList theirs{"notes.txt", "v4.2.0/my list.json",
                             "v4.2.0/" + QString::fromLatin1(QByteArray("/etc/passwd").toBase64()) + ".json"};
    for (const QString &name : ours + theirs) {
        QDir().mkpath(QFileInfo(legacy + "/" + name).path());
        QFile f(legacy + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    auto config = box.config();
    config.legacyDocumentsDirectory = legacyDocs;
    GzipJsonAssetService service(config);
    ASSERT_TRUE(waitFor(service.loadText(kText)));
    // Emptied, its folder goes too.
    EXPECT_TRUE(waitUntil([&] {
        return !QFileInfo::exists(legacy + "/v4.4.0") &&
               std::none_of(ours.begin(), ours.end(),
                            [&](const QString &n) { return QFileInfo::exists(legacy + "/" + n); });
    }));
    for (const QString &name : theirs)
        EXPECT_TRUE(QFileInfo::exists(legacy + "/" + name)) << name.toStdString();

    // Only ours in it: the whole folder goes.
    for (const QString &name : theirs)
        QFile::remove(legacy + "/" + name);
    QFile again(legacy + "/v4.2.0/" + copy);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.close();
    GzipJsonAssetService next(config);
    ASSERT_TRUE(waitFor(next.loadText(kText)));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(legacy); }));
}
