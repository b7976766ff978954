// convert() on several threads at once, each run a job of its own: every outcome, log and
// destination is byte for byte what the same job gives when it runs alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "talvane/convert.h"
#include "talvane/front_end.h"
#include "talvane/image_report.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

using talvane::AddressRange;
using talvane::ConvertJob;
using talvane::ConvertMode;
using talvane::ConvertOutcome;
using talvane::default_rom_size;
using talvane::ErrCode;
using talvane::filled_ranges;
using talvane::image_report;
using talvane::kSwappedMessage;
using talvane::Level;

namespace talvane_test {
namespace {

// All a run leaves, as text.
struct Result {
    std::string outcome;  // code, level, message, detail, lines, the image's report
    std::string log;
    std::optional<std::string> dest;  // none: no destination file
};

// Holds each thread until all have come, so that their runs start together. A mutex and a
// condition variable, not std::latch: without futexes (MinGW) libstdc++ 12 waits for a latch by
// checking the count and then sleeping on a condition variable, with no lock held across both
// that the last arrival's notification takes; a notification between the two is lost and the
// waiting thread sleeps for ever.
class StartLine {
  public:
    explicit StartLine(std::size_t threads) : waiting_for_(threads) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--waiting_for_ == 0) {
            all_came_.notify_all();
        } else {
            all_came_.wait(lock, [this] { return waiting_for_ == 0; });
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable all_came_;
    std::size_t waiting_for_;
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
    StartLine start(kThreads);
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

// Runs on several threads into one destination never fail because of each other: each
// takes the folder's lock around the steps that change the name; the file is one whole output.
TEST(Threads, RunsIntoOneFileNeverFailForEachOther) {
    TempDir dir;
    const std::string source = dir.file("in.mot");
    write_file(source, many_records(20));
    const ConvertJob job{.source = source, .destination = dir.file("out.HEX")};
    const Result alone = run(job);
    ASSERT_TRUE(alone.outcome.starts_with("0 ")) << alone.outcome;
    constexpr std::size_t kThreads = 4;
    constexpr int kRuns = 300;
    std::vector<int> failed(kThreads, 0);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRuns; ++i) {
                    std::string log;
                    if (!convert_logged(job, log).succeeded()) ++failed[t];
                }
            });
        }
    }
    for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(failed[t], 0) << "thread " << t;
    EXPECT_EQ(read_file(*job.destination), *alone.dest);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.mot", "out.HEX"}));
}

// An S-record file as the destination is refused before any conversion, unchanged.
TEST(Threads, SRecordDestinationIsRefused) {
    TempDir dir;
    write_file(dir.source(), many_records(3));
    const std::string srecords = lines_text({srec(0, 0, {'h'}), srec(9, 0)});
    write_file(dir.dest(), srecords);
    std::string log;
    const ConvertOutcome o =
        convert_logged({.source = dir.source(), .destination = dir.dest()}, log);
    EXPECT_EQ(o.code, ErrCode::swapped);
    EXPECT_EQ(o.level, Level::stop);
    EXPECT_EQ(o.message, kSwappedMessage);
    EXPECT_EQ(read_file(dir.dest()), srecords);
}

}  // namespace
}  // namespace talvane_test
