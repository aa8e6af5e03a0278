#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/voice_aliases.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString u(const char *t) {
    return QString::fromUtf8(t);
}

// Records restarts; the test fires the pending save when it likes.
class ManualTimer : public DebounceTimer {
  public:
    int restarts = 0;
    std::chrono::milliseconds lastDelay{0};
    std::function<void()> pending;
    void restart(std::chrono::milliseconds delay, std::function<void()> fire) override {
        ++restarts;
        lastDelay = delay;
        pending = std::move(fire);
    }
    void fire() {
        auto f = std::move(pending);
        pending = nullptr;
        if (f)
            f();
    }
};

bool writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class VoiceAliasesTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store;
    ApiClient client;
    std::unique_ptr<VoiceAliases> aliases;
    ManualTimer *timer = nullptr;
    qint64 now = 1'700'000'000'000;

    void SetUp() override {
        ArabicNormalizer::setAliasVariants({});
        store = std::make_unique<PreferenceStore>(dir.filePath("prefs.sqlite"));
        QDir().mkpath(folder());
        aliases = makeService();
    }
    void TearDown() override { ArabicNormalizer::setAliasVariants({}); }

    std::unique_ptr<VoiceAliases> makeService() {
        auto a = std::make_unique<VoiceAliases>(&client, store.get());
        a->setAssetPath(dir.filePath("asset.json"));
        a->setDataFolder(folder());
        auto t = std::make_unique<ManualTimer>();
        timer = t.get();
        a->setSaveTimer(std::move(t));
        a->setClock([this] { return now; });
        a->setDeviceId([] { return QStringLiteral("dev-1"); });
        return a;
    }
    QString folder() const { return dir.filePath("support"); }
    QString asset() const { return dir.filePath("asset.json"); }
    QString served() const { return QDir(folder()).filePath("voice_aliases.json"); }
    QString learnedFile() const { return QDir(folder()).filePath("voice_aliases_learned.json"); }
    static QSet<QString> variantsOf(const char *key) {
        return ArabicNormalizer::aliasVariants().value(u(key));
    }
};

} // namespace

namespace {
// "ك" followed by i in Arabic-Indic digits: distinct keys that survive normalising.
QString numberedWord(int i) {
    QString out = QStringLiteral("ك");
    for (QChar c : QString::number(i))
        out += QChar(0x0660 + (c.unicode() - '0'));
    return out;
}
} // namespace

TEST_F(VoiceAliasesTest, MergeLimits) {
    QJsonArray thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.append(u("كلمه") + QChar(0x0628 + i));
    const QString key40(40, QChar(0x0628));
    const QString key41(41, QChar(0x0628));
    const QJsonObject file{
        {u("قُلْ"), thirteen},
        {key40, QJsonArray{u("بب")}},
        {key41, QJsonArray{u("بب")}},
        {u("الله"), QJsonArray{u("ٱللَّهِ"), u("اللة"), u("اللا"), u(""), QString(41, QChar(0x0628)), 5}},
        {u("ربك"), QStringLiteral("not a list")}};
    AliasTable table;
    ASSERT_TRUE(VoiceAliases::mergeInto(table, QJsonDocument(file).toJson()));
    const QSet<QString> qul = table.value(u("قل"));
    EXPECT_EQ(qul.size(), 12);
    EXPECT_TRUE(qul.contains(u("كلمهب")));
    EXPECT_FALSE(qul.contains(ArabicNormalizer::normalize(thirteen.at(12).toString()))); // the 13th
    EXPECT_TRUE(table.contains(key40));
    EXPECT_FALSE(table.contains(key41));
    // Variants equal to the key once normalised, empty, too long or not text are dropped.
    EXPECT_EQ(table.value(u("الله")), QSet<QString>{u("اللا")});
    EXPECT_FALSE(table.contains(u("ربك")));
    EXPECT_FALSE(VoiceAliases::mergeInto(table, "{not json"));
    EXPECT_TRUE(VoiceAliases::mergeInto(table, "[1,2]")); // JSON, but nothing to merge

    AliasTable full;
    QJsonObject many;
    for (int i = 0; i <= VoiceAliases::kMaxKeys; ++i)
        many.insert(numberedWord(i), QJsonArray{u("قل")});
    ASSERT_TRUE(VoiceAliases::mergeInto(full, QJsonDocument(many).toJson()));
    EXPECT_EQ(full.size(), VoiceAliases::kMaxKeys);
}

TEST_F(VoiceAliasesTest, EachCorruptSourceIsSkippedAlone) {
    const QByteArray good[3] = {u("{\"ٱلْكِتَٰبِ\":[\"الكتاب\"]}").toUtf8(),
                                u("{\"الصلوة\":[\"الصلاة\"]}").toUtf8(), u("{\"ملك\":[\"مالك\"]}").toUtf8()};
    const char *keys[3] = {"الكتب", "الصلوه", "ملك"};
    const char *variants[3] = {"الكتاب", "الصلاه", "مالك"};
    for (int broken = 0; broken < 3; ++broken) {
        const QString paths[3] = {asset(), served(), learnedFile()};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writeFile(paths[i], i == broken ? QByteArray("{\"broken\": [") : good[i]));
        auto service = makeService();
        service->load();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(variantsOf(keys[i]).contains(u(variants[i])), i != broken)
                << "broken " << broken << " source " << i;
        EXPECT_EQ(service->learned().contains(u("ملك")), broken != 2);
    }
    // No files at all: an empty table, no failure.
    QFile::remove(asset());
    QFile::remove(served());
    QFile::remove(learnedFile());
    makeService()->load();
    EXPECT_TRUE(ArabicNormalizer::aliasVariants().isEmpty());
}

TEST_F(VoiceAliasesTest, BundledTableIsAResource) {
    VoiceAliases shipped(&client, store.get());
    shipped.setDataFolder(folder());
    shipped.load();
    EXPECT_TRUE(variantsOf("الكتب").contains(u("الكتاب")));
    EXPECT_DOUBLE_EQ(ArabicNormalizer::similarity(u("الكتاب"), u("الكتب")), 0.97);
}

TEST_F(VoiceAliasesTest, LearningLimitsAndOneDebouncedWrite) {
    aliases->learn(u("الرحمان"), u("ٱلرَّحْمَٰنِ"));
    aliases->learn(u("الرحمان"), u("الرحمن")); // same pair again
    aliases->learn(u("ر"), u("الرحمن"));       // one letter
    aliases->learn(u("الرحمن"), u("الرحمن"));  // equal
    aliases->learn(u("الرحمن"), u(""));
    aliases->learn(u("الرحمانن"), u("الرحمن"));
    aliases->learn(u("رحمان"), u("الرحمن"));
    EXPECT_EQ(aliases->learned().value(u("الرحمن")), (QStringList{u("الرحمان"), u("الرحمانن"), u("رحمان")}));
    EXPECT_TRUE(ArabicNormalizer::isAlias(u("رحمان"), u("الرحمن"))); // live at once
    // Three learns, three restarts of one 5 s timer, nothing written yet.
    EXPECT_EQ(timer->restarts, 3);
    EXPECT_EQ(timer->lastDelay, 5000ms);
    EXPECT_FALSE(QFile::exists(learnedFile()));
    timer->fire();
    const QJsonObject saved = QJsonDocument::fromJson(readFile(learnedFile())).object();
    EXPECT_EQ(saved.value(u("الرحمن")).toArray().size(), 3);

    // At most eight per meant word; learned ones go beyond the file limit of 12.
    for (int i = 0; i < 10; ++i)
        aliases->learn(u("كلمه") + QChar(0x0628 + i), u("قل"));
    EXPECT_EQ(aliases->learned().value(u("قل")).size(), 8);
    QJsonArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(u("قول") + QChar(0x0628 + i));
    ASSERT_TRUE(writeFile(asset(), QJsonDocument(QJsonObject{{u("قل"), twelve}}).toJson()));
    aliases->load();
    EXPECT_EQ(variantsOf("قل").size(), 20);
}

namespace {
class VoiceBackendTest : public VoiceAliasesTest {
  protected:
    TestBackend backend;
    void SetUp() override {
        VoiceAliasesTest::SetUp();
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        store->setString("api_base_url", backend.baseUrl());
        client.setTimeouts(2000ms, 50ms);
    }
};
} // namespace

TEST_F(VoiceBackendTest, RefreshStoresAUsableFileAndRefusesTheRest) {
    backend.voiceAliasesFile = u("{\"ٱلسَّمَٰوَٰتِ\":[\"السماوات\"]}").toUtf8();
    QCoro::waitFor(aliases->refreshFromServer());
    const QByteArray kept = readFile(served());
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_TRUE(variantsOf("السموت").contains(u("السماوات")));
    ASSERT_EQ(backend.requestsTo("/voice/aliases.json").size(), 1);
    EXPECT_FALSE(backend.requestsTo("/voice/aliases.json").first().headers.contains("authorization"));

    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    QByteArray big = "{\"" + u("قل").toUtf8() + "\":[\"" + QByteArray(600 * 1024, 'a') + "\"]}";
    const Case cases[] = {
        {"server error",
         [&] {
             backend.addFault("GET", "/voice/aliases.json", {Fault::Status, 500});
         }},
        {"not found page", [&] { backend.addFault("GET", "/voice/aliases.json", {Fault::HtmlPage}); }},
        {"600 KiB", [&] { backend.voiceAliasesFile = big; }},
        {"blank", [&] { backend.voiceAliasesFile = " \n\t "; }},
        {"not json", [&] { backend.addFault("GET", "/voice/aliases.json", {Fault::NonJson}); }},
        {"http",
         [&] { store->setString("api_base_url", QString(backend.baseUrl()).replace("https:", "http:")); }},
    };
    for (const Case &c : cases) {
        backend.voiceAliasesFile = u("{\"قل\":[\"قول\"]}").toUtf8();
        backend.clearRequests();
        c.arrange();
        QCoro::waitFor(aliases->refreshFromServer());
        EXPECT_EQ(readFile(served()), kept) << c.name;
        EXPECT_FALSE(variantsOf("قل").contains(u("قول"))) << c.name;
        backend.clearFaults();
        store->setString("api_base_url", backend.baseUrl());
    }
    backend.clearRequests();
    store->setString("api_base_url", QString(backend.baseUrl()).replace("https:", "http:"));
    QCoro::waitFor(aliases->refreshFromServer());
    EXPECT_TRUE(backend.requests().isEmpty()); // http is never even tried
}

TEST_F(VoiceBackendTest, UploadOnceAWeekWithoutRepeats) {
    ApiClient::setInstance(&client);
    QCoro::waitFor(aliases->uploadLearned()); // nothing learned: nothing sent, no time stored
    EXPECT_FALSE(store->contains("voice_aliases_last_upload"));

    aliases->learn(u("الرحمان"), u("الرحمن"));
    aliases->learn(u("مالك"), u("ملك"));
    backend.addFault("POST", "/api/voice/aliases/report",
                     {Fault::Status, 500, 0, {}, 1, 1}); // second post fails
    QCoro::waitFor(aliases->uploadLearned());
    ASSERT_EQ(backend.voiceAliasReports.size(), 1);
    EXPECT_EQ(backend.voiceAliasReports[0],
              (QJsonObject{{"device_id", "dev-1"}, {"meant", u("الرحمن")}, {"heard", u("الرحمان")}}));
    EXPECT_EQ(store->getStringList("voice_aliases_uploaded"), QStringList{u("الرحمن\tالرحمان")});
    EXPECT_EQ(store->getInt("voice_aliases_last_upload"), now);

    now += VoiceAliases::kUploadEveryMs - 1;
    QCoro::waitFor(aliases->uploadLearned());
    EXPECT_EQ(backend.requestsTo("/api/voice/aliases/report").size(), 2);

    now += 1;
    QCoro::waitFor(aliases->uploadLearned());
    ASSERT_EQ(backend.voiceAliasReports.size(), 2); // only the pair that failed before
    EXPECT_EQ(backend.voiceAliasReports[1].value("meant").toString(), u("ملك"));
    EXPECT_EQ(store->getStringList("voice_aliases_uploaded")->size(), 2);
    ApiClient::setInstance(nullptr);
}
