// convert() on several threads at once, each run a job of its own: every outcome, log and
// destination is byte for byte what the same job gives when it runs alone.

#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/convert.h"
#include "engine/image/image_report.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

namespace talvane_test {
namespace {

// All a run leaves, as text.
struct Result {
    std::string outcome;  // code, level, message, detail, lines, the image's report
    std::string log;
    std::optional<std::string> dest;  // none: no destination file
};

Result run(ConvertJob job) {
    Result r;
    const ConvertOutcome o = convert_logged(job, r.log);
    r.outcome = std::to_string(static_cast<int>(o.code)) + " " +
                std::to_string(static_cast<int>(o.level)) + " " + o.message + " (" + o.detail +
                ") " + std::to_string(o.lines) + (o.lines_counted ? " counted" : " not counted");
    if (o.image) {
        const std::vector<AddressRange> ranges = filled_ranges(*o.image);
        r.outcome += "\n" + image_report(*o.image, ranges, default_rom_size(ranges));
    }
    if (job.destination) {
        try {
            r.dest = read_file(*job.destination);
        } catch (const std::exception&) {
            r.dest.reset();
        }
    }
    return r;
}

// Sources of different shapes: long runs across pages, a failure part-way after output
// reached the disk, an unsupported record, a source that is not there.
std::vector<std::string> sources(const TempDir& dir) {
    std::string paged = lines_text({srec(0, 0, {'h', 'd', 'r'})});
    for (std::uint32_t a = 0x0E0000; a < 0x0F0000; a += 0x7F0) paged += srec(2, a, seq(32)) + "\n";
    paged += lines_text({srec(1, 0xFFF0, seq(32)), srec(2, 0x03FFF8, seq(16)), srec(8, 0)});
    const std::string texts[] = {
        many_records(6000),
        paged,
        many_records(5000, 7) + srec_bad_sum(1, 0x4321, {1}) + "\n",
        lines_text({srec(1, 0x0010, {1, 2}), "S30500000000FA"}),
    };
    std::vector<std::string> paths;
    for (const std::string& text : texts) {
        paths.push_back(dir.file("in" + std::to_string(paths.size()) + ".mot"));
        write_file(paths.back(), text);
    }
    paths.push_back(dir.file("missing.mot"));
    return paths;
}

TEST(Threads, RunsAtOnceGiveWhatEachGivesAlone) {
    TempDir dir;
    // Every source in both modes, into a file and into none with the image kept.
    std::vector<ConvertJob> jobs;
    for (const std::string& source : sources(dir)) {
        for (const ConvertMode mode : {ConvertMode::bit8, ConvertMode::bit16}) {
            jobs.push_back(
                {.source = source, .destination = "", .mode = mode, .collect_image = false});
            jobs.push_back({.source = source,
                            .destination = std::nullopt,
                            .mode = mode,
                            .collect_image = true});
        }
    }
    const auto destination = [&](std::size_t thread, std::size_t job) {
        return dir.file("out" + std::to_string(thread) + "." + std::to_string(job) + ".HEX");
    };

    std::vector<Result> alone;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        ConvertJob job = jobs[j];
        if (job.destination) job.destination = destination(0, j);
        alone.push_back(run(job));
    }

    // Each thread goes through every job from a place of its own, so that different jobs
    // meet: the same mode on other sources, the other mode on the same source.
    constexpr std::size_t kThreads = 6;
    std::vector<std::vector<Result>> together(kThreads, std::vector<Result>(jobs.size()));
    std::latch start(kThreads);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (std::size_t k = 0; k < jobs.size(); ++k) {
                    const std::size_t j = (k + t * 3) % jobs.size();
                    ConvertJob job = jobs[j];
                    if (job.destination) job.destination = destination(t + 1, j);
                    together[t][j] = run(job);
                }
            });
        }
    }

    for (std::size_t t = 0; t < kThreads; ++t) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", job " + std::to_string(j));
            EXPECT_EQ(together[t][j].outcome, alone[j].outcome);
            EXPECT_EQ(together[t][j].log, alone[j].log);
            EXPECT_EQ(together[t][j].dest, alone[j].dest);
        }
    }
    // The jobs cover success and failure, with output and without.
    std::size_t succeeded = 0;
    std::size_t written = 0;
    for (const Result& r : alone) {
        succeeded += r.outcome.starts_with("0 ");
        written += r.dest.has_value();
    }
    EXPECT_GT(succeeded, 0u);
    EXPECT_LT(succeeded, jobs.size());
    EXPECT_GT(written, 0u);
}

}  // namespace
}  // namespace talvane_test
