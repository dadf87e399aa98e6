// The benchmark programs' main: runs the benchmarks the command line picks
// and fails (exit status 1) when one reports an error or none ran, so that a
// broken benchmark fails the smoke run of the tests and bench/run.sh can
// tell it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

class ErrorCountingReporter final : public benchmark::ConsoleReporter {
public:
    // Coloured only on a terminal, as the library's own main does.
    ErrorCountingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) {
                ++errors;
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    int errors = 0;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ErrorCountingReporter reporter;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0)
        std::fprintf(stderr, "no benchmark ran\n");
    return reporter.errors == 0 && ran > 0 ? 0 : 1;
}
