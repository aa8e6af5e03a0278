#pragma once

#include <benchmark/benchmark.h>

// Google Benchmark's run of the registered benchmarks, for a main that sets up more around it
// (the application object and whatever must outlive the run are made before this).
inline int runBenchmarks(int &argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole main of a benchmark program that needs only an application object of type App
// (QCoreApplication, or QApplication for widgets) around the run.
template <typename App> int benchMain(int argc, char **argv) {
    App app(argc, argv);
    return runBenchmarks(argc, argv);
}
