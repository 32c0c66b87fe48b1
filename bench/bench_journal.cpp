// SPDX-License-Identifier: GPL-3.0-or-later
// What journaling costs a run, measured side by side in one program: `nuvato OPERATION DIR`
// (journaled, as every run is) against `nuvato OPERATION --no-journal DIR`, alternating A B A B so
// that the machine's drift falls on both, medians of the rounds. Also how long `nuvato undo` takes
// to put back the trashings of one journaled Delete Duplicates run.
//
// Corpora: the duplicate corpus of bench_duplicates (support/duplicate_corpus.h, 100,000 entries,
// about 20,000 copies to trash) and 100,000 loose files of 64 bytes for Scan & Organize
// (support/corpus.h). After each run the corpus is put back outside the timing.
// Counters: journal_s, nojournal_s (medians), cost (journal_s / nojournal_s - 1; the goal is at
// most 0.10), and for Undo/DeleteDuplicates undo_s beside run_s.
// Environment: NUVATO_BENCH_DIR, NUVATO_CLI as for bench_duplicates; NUVATO_BENCH_ROUNDS (default
// 5) the rounds of each side.

#include "core/scan_organize.h"
#include "support/command_line_runs.h"
#include "support/corpus.h"
#include "support/duplicate_corpus.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace nuvato::bench {
namespace {

ScratchFolder& scratch() {
    static ScratchFolder folder("journal");
    return folder;
}

Path home() {
    return scratch().path() / "home";
}

Path trash() {
    return home() / ".local/share/Trash";
}

int rounds() {
    const char* given = std::getenv("NUVATO_BENCH_ROUNDS");
    return given != nullptr && std::atoi(given) > 0 ? std::atoi(given) : 5;
}

// Wall time from fork to reaping; output thrown away.
double timedRun(const std::vector<std::string>& arguments) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The loose files of Scan & Organize back where they were, the category folders gone.
void putBackLooseFiles(const Path& root) {
    const Path organized = root / organizedFolderName;
    std::error_code ec;
    for (const auto& category : std::filesystem::directory_iterator(organized, ec)) {
        for (const auto& item : std::filesystem::directory_iterator(category.path(), ec)) {
            std::filesystem::rename(item.path(), root / item.path().filename(), ec);
        }
    }
    std::filesystem::remove_all(organized, ec);
}

void sideBySide(benchmark::State& state, const std::string& operation, const Path& root,
                const std::function<void()>& putBack) {
    const std::string cli = cliProgram().string();
    std::vector<double> journaled;
    std::vector<double> plain;
    // One untimed warm-up of each, for the page cache.
    for (const bool journal : {true, false}) {
        timedRun(journal ? std::vector<std::string>{cli, operation, root.string()}
                         : std::vector<std::string>{cli, operation, "--no-journal", root.string()});
        putBack();
    }
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            journaled.push_back(timedRun({cli, operation, root.string()}));
            putBack();
            plain.push_back(timedRun({cli, operation, "--no-journal", root.string()}));
            putBack();
        }
    }
    const double a = median(journaled);
    const double b = median(plain);
    state.counters["journal_s"] = a;
    state.counters["nojournal_s"] = b;
    state.counters["cost"] = b > 0 ? a / b - 1 : 0;
}

// Written once for every benchmark of this program.
const Path& duplicateCorpus(bool& ok) {
    static const Path root = scratch().path() / "duplicates";
    static const bool written = writeDuplicateCorpus(root, DuplicateCorpusSpec{}).ok;
    ok = written;
    return root;
}

void deleteDuplicates(benchmark::State& state) {
    isolateHome(home());
    bool ok = false;
    const Path& root = duplicateCorpus(ok);
    if (!ok) {
        state.SkipWithError("the corpus could not be written");
        return;
    }
    sideBySide(state, "delete-duplicates", root, [] { restoreFromTrash(trash()); });
}

void scanOrganize(benchmark::State& state) {
    isolateHome(home());
    const Path root = scratch().path() / "loose";
    static const bool written = writeLooseFiles(root, 100000);
    if (!written) {
        state.SkipWithError("the corpus could not be written");
        return;
    }
    sideBySide(state, "scan-organize", root, [root] { putBackLooseFiles(root); });
}

// The run that trashes the copies, then the undo that puts them back, one after the other.
void undoTrashings(benchmark::State& state) {
    isolateHome(home());
    bool ok = false;
    const Path& root = duplicateCorpus(ok);
    if (!ok) {
        state.SkipWithError("the corpus could not be written");
        return;
    }
    const std::string cli = cliProgram().string();
    std::vector<double> runs;
    std::vector<double> undos;
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            runs.push_back(timedRun({cli, "delete-duplicates", root.string()}));
            undos.push_back(timedRun({cli, "undo"}));
            restoreFromTrash(trash()); // anything the undo left, so every round starts equal
        }
    }
    state.counters["run_s"] = median(runs);
    state.counters["undo_s"] = median(undos);
}

BENCHMARK(deleteDuplicates)
    ->Name("Journal/DeleteDuplicates")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(scanOrganize)->Name("Journal/ScanOrganize")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(undoTrashings)->Name("Undo/DeleteDuplicates")->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace nuvato::bench

BENCHMARK_MAIN();
