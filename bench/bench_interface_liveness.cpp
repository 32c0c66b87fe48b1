// SPDX-License-Identifier: GPL-3.0-or-later
// The interface thread stays live while an operation runs: during a long Delete Duplicates
// started through FileScanner, exactly as the window starts it, a 10 ms QTimer on the interface
// thread must fire within 50 ms of when it was due, every time.
//
//   Liveness/DeleteDuplicates   worst_late_ms: the largest delay of a timer tick past its due
//                               time over the whole run; p99_late_ms; ticks; goal_met (1 when
//                               worst_late_ms < 50).
//
// The corpus (NUVATO_LIVENESS_ENTRIES entries, 100,000 by default, about 1.5 GiB with a fifth of
// it copies) is built once in a scratch folder and put back from the scratch Trash after every
// run; the digest cache is emptied before each run so every run hashes as a first one does.

#include "controller/file_scanner.h"
#include "core/hash_cache.h"
#include "support/duplicate_corpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace nuvato::bench {
namespace {

constexpr int tickMs = 10;
constexpr double goalMs = 50;

Path scratchRoot() {
    const char* dir = std::getenv("NUVATO_BENCH_DIR");
    return Path(dir != nullptr ? dir : std::filesystem::temp_directory_path().string()) /
           "nuvato-liveness";
}

std::size_t corpusEntries() {
    const char* value = std::getenv("NUVATO_LIVENESS_ENTRIES");
    return value != nullptr ? std::strtoul(value, nullptr, 10) : 100000;
}

// The corpus, built on first use; the Trash beside it, never the real one.
const Path& corpusRoot() {
    static const Path root = [] {
        const Path scratch = scratchRoot();
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch / "home/.local/share");
        setenv("HOME", (scratch / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch / "home/.local/share").c_str(), 1);
        DuplicateCorpusSpec spec;
        spec.entries = corpusEntries();
        spec.maxSize = 64 * 1024;
        spec.largeFiles = 4;
        writeDuplicateCorpus(scratch / "corpus", spec);
        return scratch / "corpus";
    }();
    return root;
}

void liveness(benchmark::State& state) {
    const Path& root = corpusRoot();
    const Path trash = scratchRoot() / "home/.local/share/Trash";
    std::vector<double> lateness;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restoreFromTrash(trash);
        HashCache::shared().clear();
        lateness.clear();
        state.ResumeTiming();

        FileScanner scanner;
        QElapsedTimer clock;
        clock.start();
        constexpr qint64 tickNs = qint64{tickMs} * 1'000'000;
        qint64 due = tickNs;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            const qint64 now = clock.nsecsElapsed();
            lateness.push_back(static_cast<double>(std::max<qint64>(0, now - due)) / 1e6);
            due = now + tickNs;
        });
        timer.start(tickMs);
        QFuture<void> run = scanner.deleteDuplicates({root});
        while (!run.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, tickMs);
        }
        QCoreApplication::processEvents();
        timer.stop();

        for (const double late : lateness) {
            worst = std::max(worst, late);
        }
        state.counters["ticks"] = static_cast<double>(lateness.size());
        state.counters["duplicates_trashed"] = static_cast<double>(
            scanner.latestMetrics() ? scanner.latestMetrics()->duplicatesTrashed : 0);
    }
    std::vector<double> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    state.counters["worst_late_ms"] = worst;
    state.counters["p99_late_ms"] =
        sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    state.counters["goal_met"] = worst < goalMs ? 1 : 0;
}

BENCHMARK(liveness)
    ->Name("Liveness/DeleteDuplicates")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace nuvato::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(nuvato::bench::scratchRoot());
    return 0;
}
