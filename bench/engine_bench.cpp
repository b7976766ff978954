// In-process throughput of both conversion modes on a 1 MiB ROM source, in bytes of
// source text per second. The runs log nothing; results go to stderr.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <system_error>

#include "rom_source.h"
#include "talvane/convert.h"

using talvane::convert;
using talvane::ConvertJob;
using talvane::ConvertMode;
using talvane::ConvertOutcome;

namespace {

namespace fs = std::filesystem;

// A scratch folder in memory where there is one, holding the source and the output.
class Scratch {
  public:
    // Uses /dev/shm when it is a folder (the error_code form answers false where it cannot tell),
    // else the system's temp folder; the random suffix keeps runs apart. bytes_ is the length of
    // the S-record text, not the 1 MiB of ROM data, so throughput counts source text.
    Scratch() {
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir_ = base / ("talvane-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        const std::string text = rom_source(std::size_t{1} << 20);
        std::ofstream(source(), std::ios::binary).write(text.data(), std::ssize(text));
        bytes_ = static_cast<std::int64_t>(text.size());
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A copy would remove the same folder a second time when it is destroyed.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path source() const { return dir_ / "rom.mot"; }
    fs::path destination() const { return dir_ / "rom.HEX"; }
    std::int64_t bytes() const { return bytes_; }

  private:
    fs::path dir_;
    std::int64_t bytes_ = 0;
};

// Built once, by the first benchmark that asks, and shared by all of them; its destructor at exit
// removes the folder.
const Scratch& scratch() {
    static const Scratch s;
    return s;
}

// Whole runs into a file.
void into_file(benchmark::State& state, ConvertMode mode) {
    const Scratch& files = scratch();
    const ConvertJob job{.source = files.source().string(),
                         .destination = files.destination().string(),
                         .mode = mode,
                         .log = nullptr};
    // Only the last iteration's line count is kept, and it is reported as the lines counter.
    std::int32_t lines = 0;
    for (auto _ : state) {
        const ConvertOutcome outcome = convert(job);
        // A failing conversion ends the benchmark with the converter's message, so failures are
        // never timed.
        if (!outcome.succeeded()) {
            state.SkipWithError(outcome.message.c_str());
            break;
        }
        lines = outcome.lines;
    }
    // Bytes processed is iterations times the source text's length, which the framework reports as
    // bytes per second.
    state.SetBytesProcessed(state.iterations() * files.bytes());
    state.counters["lines"] = lines;
}

void BM_convert8(benchmark::State& state) {
    into_file(state, ConvertMode::bit8);
}
void BM_convert16(benchmark::State& state) {
    into_file(state, ConvertMode::bit16);
}

// The line loop alone: the source read from memory's page cache, every record parsed and its
// Intel HEX built, nothing written.
void line_loop(benchmark::State& state, ConvertMode mode, bool image) {
    const Scratch& files = scratch();
    // No destination is given, so these runs write nothing; collect_image is the only difference
    // between BM_line_loop8 and BM_line_loop8_image, which isolates the cost of collecting the
    // image.
    const ConvertJob job{
        .source = files.source().string(), .mode = mode, .collect_image = image, .log = nullptr};
    for (auto _ : state) {
        const ConvertOutcome outcome = convert(job);
        if (!outcome.succeeded()) {
            state.SkipWithError(outcome.message.c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * files.bytes());
}

void BM_line_loop8(benchmark::State& state) {
    line_loop(state, ConvertMode::bit8, false);
}
void BM_line_loop16(benchmark::State& state) {
    line_loop(state, ConvertMode::bit16, false);
}
void BM_line_loop8_image(benchmark::State& state) {
    line_loop(state, ConvertMode::bit8, true);
}

BENCHMARK(BM_convert8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_line_loop8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_line_loop16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_line_loop8_image)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Initialize takes the framework's own flags out of argv; any argument left over is reported
    // and ends the program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::ConsoleReporter reporter;
    // Results and errors both go to standard error, so standard output stays empty.
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
