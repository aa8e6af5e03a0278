#include "bench/common/bench_main.h"
#include "core/location/world_cities.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

// Reading the built-in world city table as the first city search does on
// its worker: inflate, parse and index every name. Goal: under 100 ms on
// two cores (run it pinned, e.g. taskset -c 0,1).
static void BM_LoadWorldCities(benchmark::State &state) {
    qsizetype cities = 0;
    for (auto _ : state) {
        const WorldCityTablePtr table = WorldCityTable::fromResource();
        if (!table) {
            state.SkipWithError("the city table did not load");
            return;
        }
        cities = table->size();
        benchmark::DoNotOptimize(table.get());
    }
    state.counters["cities"] = double(cities);
    state.SetLabel("goal: under 100 ms on two cores");
}
BENCHMARK(BM_LoadWorldCities)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// One search as the dialog runs it on every typed letter. Goal: under 10 ms.
static void BM_SearchWorldCities(benchmark::State &state) {
    const WorldCityTablePtr table = WorldCityTable::fromResource();
    if (!table) {
        state.SkipWithError("the city table did not load");
        return;
    }
    const QStringList queries{QStringLiteral("Cairo"), QStringLiteral("القاهرة"), QStringLiteral("new york"),
                              QStringLiteral("Lodnon"), QStringLiteral("s")};
    qsizetype i = 0;
    for (auto _ : state) {
        auto found = table->search(queries.at(i++ % queries.size()));
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel("goal: under 10 ms a search");
}
BENCHMARK(BM_SearchWorldCities)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return benchMain<QCoreApplication>(argc, argv); // the resource system and Unicode tables
}
