#include "core/prayer/prayer_service.h"

#include <QTimeZone>
#include <benchmark/benchmark.h>

// A year of daily times for one place, as the timetable and the scheduler
// ask for them. Goal: under 2 ms a year.
static void BM_YearOfDailyTimes(benchmark::State &state) {
    const QTimeZone zone(QByteArrayLiteral("Europe/London"));
    const auto params =
        PrayerService::params(QStringLiteral("moon_sighting_committee"), QStringLiteral("hanafi"));
    for (auto _ : state) {
        QDate day(2026, 1, 1);
        for (int i = 0; i < 365; ++i, day = day.addDays(1)) {
            auto r = calculatePrayerTimes(51.507194, -0.116711, day, zone, params);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetLabel("goal: under 2 ms a year");
}
BENCHMARK(BM_YearOfDailyTimes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
