/*
 * Takes medians of timing samples, so a few slow outliers barely move a figure, and passes
 * finished times to the benchmark in the units its counters use.
 */
#include "paired.h"

namespace bench {

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + long(values.size() / 2);
    // With an even count this is the upper middle value: {1, 2, 3, 4} gives 3.
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double ClockCost() {
    std::vector<double> costs;
    for (int i = 0; i < 1001; ++i) costs.push_back(Since(PairClock::now()));
    return Median(costs);
}

void Report(benchmark::State& state, const PairedTimes& times) {
    state.SetIterationTime(times.figure_seconds);
    state.counters["floor_us"] = times.floor_seconds * 1e6;
    state.counters["ratio"] = times.ratio;
}

}  // namespace bench
