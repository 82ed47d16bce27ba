// What the benchmarks share with the summary of bench_main.cpp: the rows that need a
// display or an audio device, which a run may leave out on purpose (--no-window).
#pragma once
#include <benchmark/benchmark.h>

namespace bench {

// Set by --no-window: the window's rows are not measured and not counted.
void SetWindowLeftOut(bool left_out);
bool WindowLeftOut();

// For a benchmark that needs the window: true, with the benchmark ended as left out on
// purpose, when the run leaves the window out.
bool LeaveOutWindow(benchmark::State& state);

// The error text of a benchmark left out on purpose.
constexpr const char* kLeftOut = "left out (--no-window)";

}  // namespace bench
