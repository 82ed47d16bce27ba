// A figure timed against its floor in one loop: a batch of floor calls, a batch of figure
// calls, again and again. The two halves of a pair run within a millisecond or so of each
// other, so a busier or slower machine slows both alike; the ratio is the median of the
// pairs' ratios, and the times are the medians of the batches' means.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

struct PairedTimes {
    double floor_seconds = 0;    // one floor call
    double figure_seconds = 0;   // one figure call
    double ratio = 0;
};

struct PairShape {
    int pairs = 51;   // odd, so the median is one of them
    int calls = 100;  // of each, per pair
};

double Median(std::vector<double> values);

using PairClock = std::chrono::steady_clock;

inline double Since(PairClock::time_point start) {
    return std::chrono::duration<double>(PairClock::now() - start).count();
}

// The clock's own cost, read twice around nothing: taken off every call timed alone.
double ClockCost();

// Whole batches timed at once: for figures that need nothing between two calls.
template <typename Floor, typename Figure>
PairedTimes TimeBatchPairs(Floor&& floor, Figure&& figure, PairShape shape = {}) {
    std::vector<double> floors, figures, ratios;
    for (int p = 0; p < shape.pairs; ++p) {
        PairClock::time_point start = PairClock::now();
        for (int i = 0; i < shape.calls; ++i) floor();
        const double floor_mean = Since(start) / shape.calls;
        start = PairClock::now();
        for (int i = 0; i < shape.calls; ++i) figure();
        const double figure_mean = Since(start) / shape.calls;
        floors.push_back(floor_mean);
        figures.push_back(figure_mean);
        ratios.push_back(figure_mean / floor_mean);
    }
    return {Median(floors), Median(figures), Median(ratios)};
}

// Every call timed alone, floor and figure alike, so that prepare (which puts the figure's
// starting state back) runs untimed before each figure call.
template <typename Floor, typename Prepare, typename Figure>
PairedTimes TimeCallPairs(Floor&& floor, Prepare&& prepare, Figure&& figure, PairShape shape = {}) {
    const double clock_cost = ClockCost();
    auto timed = [clock_cost](auto&& call) {
        const PairClock::time_point start = PairClock::now();
        call();
        return std::max(Since(start) - clock_cost, 0.0);
    };
    std::vector<double> floors, figures, ratios;
    for (int p = 0; p < shape.pairs; ++p) {
        double floor_sum = 0;
        for (int i = 0; i < shape.calls; ++i) floor_sum += timed(floor);
        double figure_sum = 0;
        for (int i = 0; i < shape.calls; ++i) {
            prepare();
            figure_sum += timed(figure);
        }
        floors.push_back(floor_sum / shape.calls);
        figures.push_back(figure_sum / shape.calls);
        ratios.push_back(figure_sum / floor_sum);
    }
    return {Median(floors), Median(figures), Median(ratios)};
}

// The times as the benchmark's result: the figure as its time per iteration, the floor and
// the ratio as counters the summary reads.
void Report(benchmark::State& state, const PairedTimes& times);

}  // namespace bench
