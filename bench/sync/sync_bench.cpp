// A full sync of every bucket with a well-used installation's data against
// the loopback backend.
#include "bench/common/bench_main.h"
#include <QCoreApplication>
#include <QCoroTask>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/sync/sync_service.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"

namespace {
QString json(const QJsonValue &v) {
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

void fill(PreferenceStore &p) {
    const QDate start(2025, 1, 1);
    // 600 reading days: the day journal and the reading record.
    QStringList fasting;
    for (int d = 0; d < 600; ++d) {
        const QString day = start.addDays(d).toString(Qt::ISODate);
        p.setString("ibadah_" + day, json(QJsonObject{{"fajr", true}, {"quran_pages", d % 20}, {"adhkar", d % 3 == 0}}));
        if (d % 7 == 0)
            fasting << day;
    }
    p.setStringList("fasting_days", fasting);
    p.setInt("reading_streak", 600);
    p.setString("reading_last_day", start.addDays(599).toString(Qt::ISODate));
    p.setInt("reading_pages_this_khatma", 412);
    p.setInt("reading_khatma_count", 7);
    p.setInt("last_surah", 18);
    p.setInt("last_ayah", 10);
    // Every surah's memorisation status.
    QJsonObject memo;
    QJsonArray order;
    for (int s = 1; s <= 114; ++s) {
        memo.insert(QString::number(s), QJsonObject{{"status", s % 3}, {"updated", 1'700'000'000'000LL + s}});
        order.append(115 - s);
    }
    p.setString("memo_status_json", json(memo));
    p.setString("memo_order_json", json(order));
    // 500 difficult ayahs.
    QJsonArray difficult;
    for (int i = 0; i < 500; ++i)
        difficult.append(QJsonObject{{"surah", 1 + i % 114}, {"ayah", 1 + i % 7}, {"ease", 2.5}, {"due", 1'700'000'000 + i}});
    p.setString("difficult_ayahs_v1", json(difficult));
    // 300 recordings.
    QJsonArray recordings;
    for (int i = 0; i < 300; ++i)
        recordings.append(QJsonObject{{"id", QString("rec-%1").arg(i)}, {"surah", 1 + i % 114}, {"from", 1}, {"to", 5},
                                      {"path", QString("recordings/rec-%1.wav").arg(i)}, {"duration_ms", 30000 + i}});
    p.setString("saved_recordings_json", json(recordings));
    p.setString("theme_mode", "dark");
    p.setString("app_locale", "ar");
    p.setDouble("audio_speed", 1.25);
    p.setBool("quran_tajweed", true);
    p.setString("prayer_method", "umm_al_qura");
    p.setString("prayer_offsets_json", R"({"fajr":0,"dhuhr":2})");
    p.setInt("tasbeeh_count", 3300);
    p.setString("khatma_name", "Ramadan");
    p.setStringList("asma_learned", {"1", "2", "3"});
    p.setString("hadith_favorites_json", "[1,5,9]");
    p.setBool("short_ayah_morning_enabled", true);
}

struct Fixture {
    Fixture() {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        backend.start();
        user = backend.addUser("Bench", "bench@example.org", "password-1");
        prefs = std::make_unique<PreferenceStore>(dir.filePath("p.sqlite"));
        prefs->setString("device_id", "bench-device");
        fill(*prefs);
        api.setBaseUrl(backend.baseUrl());
        auth = std::make_unique<AuthService>(api, tokens, prefs.get());
        sync = std::make_unique<SyncService>(*auth, prefs.get());
        QCoro::waitFor(auth->login("bench@example.org", "password-1"));
    }
    TestBackend backend;
    int user = 0;
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> prefs;
    ApiClient api;
    MemoryTokenStore tokens{true};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<SyncService> sync;
};

// Push of every bucket to an empty account, then the pull.
void BM_FullSyncAllBuckets(benchmark::State &state) {
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.backend.syncData.clear();
        f.sync->forgetSyncState();
        state.ResumeTiming();
        QCoro::waitFor(f.sync->syncNow());
        if (f.sync->lastError())
            state.SkipWithError(f.sync->lastError()->toUtf8().constData());
    }
}
BENCHMARK(BM_FullSyncAllBuckets)->Unit(benchmark::kMillisecond)->Iterations(10);

// A second installation receiving every bucket of that account.
void BM_PullAllBucketsOnNewDevice(benchmark::State &state) {
    Fixture f;
    QCoro::waitFor(f.sync->syncNow());
    const auto server = f.backend.syncData;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        PreferenceStore fresh(dir.filePath("fresh.sqlite"));
        ApiClient api;
        api.setBaseUrl(f.backend.baseUrl());
        MemoryTokenStore tokens(true);
        AuthService auth(api, tokens, &fresh);
        SyncService sync(auth, &fresh);
        QCoro::waitFor(auth.login("bench@example.org", "password-1"));
        state.ResumeTiming();
        QCoro::waitFor(sync.syncAfterLogin());
        if (sync.lastError() || !fresh.contains("saved_recordings_json"))
            state.SkipWithError("pull failed");
    }
}
BENCHMARK(BM_PullAllBucketsOnNewDevice)->Unit(benchmark::kMillisecond)->Iterations(10);

// Nothing changed: hashing every bucket and deciding to send nothing.
void BM_UnchangedPushDecides(benchmark::State &state) {
    Fixture f;
    QCoro::waitFor(f.sync->syncNow());
    for (auto _ : state)
        QCoro::waitFor(f.sync->pushNow());
}
BENCHMARK(BM_UnchangedPushDecides)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    return benchMain<QCoreApplication>(argc, argv);
}
