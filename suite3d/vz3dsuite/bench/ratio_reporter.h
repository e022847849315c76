#pragma once
// The console report of the suite's benchmarks, followed by one line per pair: our time, the
// reference's time from the same run and the ratio reference / ours (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vz3dsuite_bench {

struct RatioPair {
    std::string label, ours, reference; // benchmark names
    const char* referenceName;          // as printed
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<RatioPair> pairs) : pairs_(std::move(pairs)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            ms_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const RatioPair& p : pairs_) {
            if (ms_.count(p.ours) == 0 || ms_.count(p.reference) == 0)
                continue; // left out by a filter
            const double ours = ms_[p.ours];
            const double ref = ms_[p.reference];
            std::printf("%-22s ours %9.3f ms  %s %9.3f ms  ratio %.2f\n", p.label.c_str(), ours,
                        p.referenceName, ref, ours > 0 ? ref / ours : 0.0);
        }
    }

private:
    std::vector<RatioPair> pairs_;
    std::map<std::string, double> ms_;
};

} // namespace vz3dsuite_bench
