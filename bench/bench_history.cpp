// SPDX-License-Identifier: GPL-3.0-or-later
// Listing the history: the 50 journals kept, 5 of them of 100,000 steps (moves done as intended,
// as a Scan & Organize of 100,000 loose files writes them) and 45 of 100 steps. History/Listing
// is what `nuvato history` and the window's History page read (readHistorySummaries);
// History/WholeJournals reads every journal with its steps (readHistory), as the listing did
// before; History/ListingOlderJournals lists journals whose end record does not count the steps,
// as those written before that count was kept, which are then counted record by record.
// Environment: NUVATO_BENCH_DIR as for the other benchmarks.

#include "core/journal/journal_history.h"
#include "support/corpus.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace nuvato::bench {
namespace {

constexpr int journals = 50;
constexpr int largeJournals = 5;
constexpr std::uint64_t largeSteps = 100'000;
constexpr std::uint64_t smallSteps = 100;

ScratchFolder& scratch() {
    static ScratchFolder folder("history");
    return folder;
}

void writeJournal(const Path& file, int index, std::uint64_t steps, bool counted) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    OperationHeader header;
    header.id = "20261222-1000" + std::to_string(10 + index) + "-000000-abcd";
    header.operation = "scan-organize";
    header.title = "Scan & Organize";
    header.roots = {"/home/ann/Downloads"};
    header.startedNanoseconds = 1'700'000'000'000'000'000 + index;
    out << encodeRecord(header);
    std::string records;
    for (std::uint64_t number = 1; number <= steps; ++number) {
        StepIntent intent;
        Step& step = intent.step;
        step.number = number;
        step.action = StepAction::move;
        step.source = "/home/ann/Downloads/file " + std::to_string(number) + ".pdf";
        step.destination = "/home/ann/Downloads/Nuvato Organized/Documents/file " +
                           std::to_string(number) + ".pdf";
        step.note = StepNote{"Documents", "Nuvato Organized/Documents", {}};
        step.sourceIdentity = ItemIdentity{77, 2049, 1000 + number, 64, 1, 2};
        appendRecord(records, intent);
        JournalOutcome outcome;
        outcome.number = number;
        outcome.done = true;
        outcome.destination = step.destination;
        outcome.identityAfter = ItemIdentity{77, 2049, 1000 + number, 64, 1, 3};
        markAsIntended(intent, outcome);
        appendRecord(records, outcome);
        if (records.size() > (1 << 20)) {
            out << records;
            records.clear();
        }
    }
    OperationEnd end{OperationEnding::complete, header.startedNanoseconds + 1};
    if (counted) {
        end.stepsDone = steps;
    }
    out << records << encodeRecord(end);
}

// The folder of 50 journals, written once for each kind.
const Path& historyFolder(bool counted) {
    static const auto write = [](bool withCount) {
        const Path folder = scratch().path() / (withCount ? "counted" : "older");
        std::filesystem::create_directories(folder);
        for (int i = 0; i < journals; ++i) {
            writeJournal(folder / ("j" + std::to_string(100 + i) + ".journal"), i,
                         i % (journals / largeJournals) == 0 ? largeSteps : smallSteps, withCount);
        }
        return folder;
    };
    static const Path countedFolder = write(true);
    static const Path olderFolder = write(false);
    return counted ? countedFolder : olderFolder;
}

template <typename Read>
void listing(benchmark::State& state, bool counted, Read read) {
    const Path& folder = historyFolder(counted);
    std::size_t steps = 0;
    for (auto _ : state) {
        const auto history = read(folder);
        steps = 0;
        for (const auto& entry : history) {
            steps += entry.journal.stepsDone();
        }
        benchmark::DoNotOptimize(steps);
    }
    state.counters["steps_done"] = static_cast<double>(steps);
}

void summaries(benchmark::State& state) {
    listing(state, true, readHistorySummaries);
}

void wholeJournals(benchmark::State& state) {
    listing(state, true, readHistory);
}

void olderSummaries(benchmark::State& state) {
    listing(state, false, readHistorySummaries);
}

BENCHMARK(summaries)->Name("History/Listing")->Unit(benchmark::kMillisecond);
BENCHMARK(wholeJournals)->Name("History/WholeJournals")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(olderSummaries)->Name("History/ListingOlderJournals")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nuvato::bench

BENCHMARK_MAIN();
