// SPDX-License-Identifier: GPL-3.0-or-later
// Scan & Organize on one folder of loose small files, beside the floor the machine allows for the
// same work, measured in the same program on the same corpus:
//   - floor: a plain loop of one lstat and one renameat2(RENAME_NOREPLACE) per file, each file into
//     the category folder the engine would pick, spread over the same number of threads (the
//     paths are built before the clock starts);
//   - engine: executeLightningScanAndOrganize with the worker count the runner passes (the
//     scheduler's metadata concurrency), once without a progress sink and once with a sink that a
//     sampler thread reads ten times a second, as the controller does.
// Every run gets a freshly written corpus; writing and removing it are outside the timing. The
// reported time is the engine's without a sink. Counters:
//   engine_files/s, floor_files/s, vs_floor (engine / floor; the goal is at least 0.70),
//   listening_files/s, listening_cost (1 - listening / engine; the goal is at most 0.02),
//   peak_MiB (the process's peak resident set during the engine run) and run_MiB (that peak above
//   the resident set just before the run).
// The engine makes one call per file more than the floor: the check that the name is free in the
// category folder, which never-overwriting naming needs before the move. On a disk the renames
// dominate and the two run level; on tmpfs, where a lookup costs about what a rename does, that
// check alone holds the engine near two thirds of the floor.
// Sizes: 10,000, 100,000 and 1,000,000 files (--benchmark_filter=ScanOrganize/100000 for one).
// NUVATO_BENCH_DIR chooses the folder the corpus is written in (default: the temporary folder; it
// must be a folder the engine accepts, so not below /dev or /run); NUVATO_BENCH_FILE_BYTES the size
// of each file (default 64; 0 keeps a corpus of a million files small on tmpfs).

#include "core/records.h"
#include "core/scan_organize.h"
#include "core/scheduler.h"
#include "support/corpus.h"
#include "support/peak_memory.h"

#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace nuvato;
using Clock = std::chrono::steady_clock;

constexpr double idleThreshold = 15552000;
constexpr std::int64_t largeThreshold = 104857600;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The floor: what one lstat and one no-replace rename per file cost on this machine.
double runFloor(const bench::Path& root, std::size_t files, std::int64_t workers, bool& ok) {
    std::array<std::string, allCategories.size()> folders;
    for (std::size_t c = 0; c < folders.size(); ++c) {
        const bench::Path folder =
            root / organizedFolderName / std::string(rawValue(allCategories[c]));
        std::filesystem::create_directories(folder);
        folders[c] = folder.string() + "/";
    }
    std::vector<std::string> sources(files);
    std::vector<std::string> destinations(files);
    const std::string prefix = root.string() + "/";
    for (std::size_t i = 0; i < files; ++i) {
        const std::string name = bench::looseFileName(i);
        sources[i] = prefix + name;
        destinations[i] = folders[i % folders.size()] + name;
    }
    std::atomic<std::size_t> failures{0};
    const auto threads = static_cast<std::size_t>(std::max<std::int64_t>(workers, 1));
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            struct stat st {};
            for (std::size_t i = files * t / threads; i < files * (t + 1) / threads; ++i) {
                if (::lstat(sources[i].c_str(), &st) != 0 ||
                    ::renameat2(AT_FDCWD, sources[i].c_str(), AT_FDCWD, destinations[i].c_str(),
                                RENAME_NOREPLACE) != 0) {
                    failures.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    for (auto& thread : pool) {
        thread.join();
    }
    const double seconds = secondsSince(start);
    ok = failures.load() == 0;
    return seconds;
}

struct EngineRun {
    double seconds = 0;
    std::int64_t moved = 0;
    std::int64_t warnings = 0;
    std::int64_t peakBytes = 0;
    std::int64_t baseBytes = 0;
};

EngineRun runEngine(const bench::Path& root, std::int64_t workers, bool listening) {
    EngineRun run;
    bench::resetPeakResident();
    run.baseBytes = bench::currentResidentBytes();
    ProgressSink sink;
    std::atomic<bool> done{false};
    std::thread sampler;
    if (listening) {
        sampler = std::thread([&sink, &done] {
            std::int64_t seen = 0;
            while (!done.load(std::memory_order_relaxed)) {
                seen = sink.itemsExamined.load(std::memory_order_relaxed);
                benchmark::DoNotOptimize(seen);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    const Clock::time_point start = Clock::now();
    const LightningScanResult result =
        executeLightningScanAndOrganize({root}, workers, idleThreshold, largeThreshold,
                                        localFileSystem(), listening ? &sink : nullptr);
    run.seconds = secondsSince(start);
    done = true;
    if (sampler.joinable()) {
        sampler.join();
    }
    run.moved = result.movedCount;
    run.warnings = result.warningCount;
    run.peakBytes = bench::peakResidentBytes();
    return run;
}

// Writes a fresh corpus of `files` loose files into scratch/Loose, the folder made anew so that a
// directory grown by an earlier run does not slow the next listing.
std::size_t fileBytes() {
    const char* value = std::getenv("NUVATO_BENCH_FILE_BYTES");
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : 64;
}

bench::Path freshCorpus(const bench::ScratchFolder& scratch, std::size_t files, bool& ok) {
    bench::emptyFolder(scratch.path());
    bench::Path root = scratch.path() / "Loose";
    ok = bench::writeLooseFiles(root, files, fileBytes());
    return root;
}

void ScanOrganize(benchmark::State& state) {
    const auto files = static_cast<std::size_t>(state.range(0));
    const std::int64_t workers = LightningScheduler::shared().metadataConcurrency();
    const bench::ScratchFolder scratch("scan-organize");
    double floorSeconds = 0;
    double engineSeconds = 0;
    double listeningSeconds = 0;
    std::int64_t peakBytes = 0;
    std::int64_t runBytes = 0;
    std::size_t iteration = 0;
    for (auto _ : state) {
        bool ok = true;
        floorSeconds += runFloor(freshCorpus(scratch, files, ok), files, workers, ok);
        if (!ok) {
            state.SkipWithError("the floor loop could not move every file");
            break;
        }
        // Alternate which engine run goes first, so drift over the iterations falls on both.
        double quiet = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool listening = (pass == 0) == (iteration % 2 == 1);
            const bench::Path root = freshCorpus(scratch, files, ok);
            const EngineRun run = runEngine(root, workers, listening);
            if (!ok || run.moved != static_cast<std::int64_t>(files)) {
                const std::string error = "the engine moved " + std::to_string(run.moved) +
                                          " files with " + std::to_string(run.warnings) +
                                          " warnings";
                state.SkipWithError(error.c_str());
                break;
            }
            if (listening) {
                listeningSeconds += run.seconds;
            } else {
                quiet = run.seconds;
                engineSeconds += run.seconds;
                peakBytes = std::max(peakBytes, run.peakBytes);
                runBytes = std::max(runBytes, run.peakBytes - run.baseBytes);
            }
        }
        state.SetIterationTime(quiet);
        ++iteration;
    }
    bench::emptyFolder(scratch.path());
    const auto done = static_cast<double>(files * iteration);
    const double engineRate = done / engineSeconds;
    const double floorRate = done / floorSeconds;
    const double listeningRate = done / listeningSeconds;
    state.counters["workers"] = static_cast<double>(workers);
    state.counters["engine_files/s"] = engineRate;
    state.counters["floor_files/s"] = floorRate;
    state.counters["vs_floor"] = engineRate / floorRate;
    state.counters["listening_files/s"] = listeningRate;
    state.counters["listening_cost"] = 1 - listeningRate / engineRate;
    state.counters["peak_MiB"] = static_cast<double>(peakBytes) / 1048576.0;
    state.counters["run_MiB"] = static_cast<double>(runBytes) / 1048576.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(done));
}

BENCHMARK(ScanOrganize)
    ->Arg(10'000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScanOrganize)
    ->Arg(100'000)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScanOrganize)
    ->Arg(1'000'000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
