#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

// main() of a benchmark that needs Qt: an offscreen application (the SQL driver is a plugin and
// windows need a platform) with the program's font names mapped, then Google Benchmark.
int RunQtBenchmarks(int argc, char **argv);

#define CORVASSA_BENCHMARK_MAIN() \
    int main(int argc, char **argv) { return RunQtBenchmarks(argc, argv); }
