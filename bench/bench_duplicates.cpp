// SPDX-License-Identifier: GPL-3.0-or-later
// Delete Duplicates on a realistic corpus, beside the common duplicate finders of Debian.
//
// Corpus (support/duplicate_corpus.h): nested folders, a fifth of the entries byte-identical
// copies of others, 1% pairs of equal size that differ only in the middle, 1% empty files, 1%
// symbolic links, a few large files; file sizes log-uniform. Written once per size, kept warm in
// the page cache, removed at exit.
//
// Benchmarks (wall time of one run; every run is preceded by one untimed warm-up run):
//   Tools/<tool>/main       the main corpus (100,000 entries, about 2.8 GiB), one process per run:
//                           nuvato (`nuvato delete-duplicates --json`, which moves the copies to an
//                           isolated Trash; the corpus is put back from that Trash after each run,
//                           outside the timing), jdupes, rdfind, fdupes and rmlint, each only
//                           finding duplicates. Counter peak_MiB: the child's peak resident set.
//   Tools/nuvato/growth/N   the same at 10,000, 100,000 and 1,000,000 entries of a smaller size
//                           range (256 B to 16 KiB), for how time and memory grow.
//   Engine/main             executeFastDeleteDuplicates in this process with the runner's worker
//                           count, once without a sink and once with a sink sampled ten times a
//                           second as the controller does, alternating; digest cache emptied and
//                           corpus restored before each run. Counters: nosink_s, sink_s,
//                           listening_cost (sink_s / nosink_s - 1; the goal is at most 0.02).
// Environment: NUVATO_BENCH_DIR chooses where corpora are written (default: the temporary
// folder); NUVATO_CLI names the nuvato program (default: ../src/cli/nuvato beside this program).
// Missing tools are skipped with an error line. rmlint writes its report to a scratch file: run
// as root it replaces the file named by -o FORMAT:PATH, so it must never be /dev/null.

#include "core/fast_duplicates.h"
#include "core/hash_cache.h"
#include "core/scheduler.h"
#include "support/command_line_runs.h"
#include "support/corpus.h"
#include "support/duplicate_corpus.h"
#include "support/peak_memory.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nuvato::bench {
namespace {

ScratchFolder& scratch() {
    static ScratchFolder folder("duplicates");
    return folder;
}

Path trashHome() {
    return scratch().path() / "home";
}
Path trashFolder() {
    return trashHome() / ".local/share/Trash";
}

// Our runs trash and journal into the scratch folder, never the real Trash or state folder.
void isolateTrash() {
    isolateHome(trashHome());
}

struct Corpus {
    Path root;
    DuplicateCorpusStats stats;
};

const Corpus& corpus(const std::string& name, const DuplicateCorpusSpec& spec) {
    static std::map<std::string, std::unique_ptr<Corpus>> built;
    auto& slot = built[name];
    if (!slot) {
        // One corpus at a time keeps the disk and the page cache to what the run needs.
        for (auto& [other, c] : built) {
            if (c) {
                emptyFolder(c->root);
                std::filesystem::remove(c->root);
                c.reset();
            }
        }
        slot = std::make_unique<Corpus>();
        slot->root = scratch().path() / name;
        slot->stats = writeDuplicateCorpus(slot->root, spec);
        ::sync();
    }
    return *slot;
}

const Corpus& mainCorpus() {
    return corpus("main", DuplicateCorpusSpec{});
}

struct ChildRun {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs a program with its output in a scratch file; the time is from fork to reaping. The peak
// memory comes from GNU time when it is there: a forked child's own peak would include what this
// benchmark process held when it forked.
ChildRun runChild(const std::vector<std::string>& command) {
    const Path output = scratch().path() / "child-output.txt";
    const Path peakFile = scratch().path() / "child-peak.txt";
    const bool timed = ::access("/usr/bin/time", X_OK) == 0;
    std::vector<std::string> argv = command;
    if (timed) {
        argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile.string()});
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (timed) {
        std::ifstream peak(peakFile);
        double kib = 0;
        if (peak >> kib) {
            run.peakMiB = kib / 1024.0;
        }
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> toolCommand(const std::string& tool, const Path& root) {
    const std::string dir = root.string();
    if (tool == "nuvato") {
        return {cliProgram().string(), "delete-duplicates", "--json", dir};
    }
    if (tool == "jdupes") {
        return {"jdupes", "-r", "-q", dir};
    }
    if (tool == "fdupes") {
        return {"fdupes", "-r", "-q", "-n", dir};
    }
    if (tool == "rdfind") {
        return {"rdfind",
                "-dryrun",
                "true",
                "-outputname",
                (scratch().path() / "rdfind-results.txt").string(),
                dir};
    }
    return {"rmlint", "-T", "df", "-o", "json:" + (scratch().path() / "rmlint.json").string(), dir};
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

std::string fileText(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The duplicates (copies beyond the first of each set) a tool reported in its warm-up run, so
// that the table shows every tool found the same.
double duplicatesReported(const std::string& tool) {
    const std::string output = fileText(scratch().path() / "child-output.txt");
    if (tool == "nuvato") {
        const auto at = output.find("\"duplicatesDiscovered\": ");
        return at == std::string::npos ? -1 : std::stod(output.substr(at + 24));
    }
    if (tool == "rdfind") {
        const std::string results = fileText(scratch().path() / "rdfind-results.txt");
        return static_cast<double>(occurrences(results, "DUPTYPE_WITHIN_SAME_TREE"));
    }
    if (tool == "rmlint") {
        const std::string report = fileText(scratch().path() / "rmlint.json");
        return static_cast<double>(occurrences(report, "\"is_original\": false"));
    }
    // jdupes and fdupes: sets of paths, one per line, separated by empty lines.
    std::istringstream lines(output);
    std::string line;
    double paths = 0;
    double sets = 0;
    bool inSet = false;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            inSet = false;
            continue;
        }
        ++paths;
        if (!inSet) {
            ++sets;
            inSet = true;
        }
    }
    return paths - sets;
}

void runTool(benchmark::State& state, const std::string& tool, const Corpus& c) {
    if (!c.stats.ok) {
        state.SkipWithError("the corpus could not be written");
        return;
    }
    isolateTrash();
    const bool restores = tool == "nuvato";
    const auto command = toolCommand(tool, c.root);
    const ChildRun warmUp = runChild(command);
    if (warmUp.status == 127 || warmUp.status < 0) {
        state.SkipWithError((tool + " could not be run").c_str());
        return;
    }
    const double duplicates = duplicatesReported(tool);
    if (restores) {
        restoreFromTrash(trashFolder());
    }
    double peak = 0;
    for (auto _ : state) {
        const ChildRun run = runChild(command);
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMiB);
        if (restores) {
            restoreFromTrash(trashFolder());
        }
    }
    state.counters["peak_MiB"] = peak;
    state.counters["duplicates"] = duplicates;
    state.counters["entries"] = static_cast<double>(c.stats.regularFiles + c.stats.links);
    state.counters["GiB"] = static_cast<double>(c.stats.bytes) / (1 << 30);
}

void engineSinkCost(benchmark::State& state) {
    const Corpus& c = mainCorpus();
    isolateTrash();
    const std::int64_t workers = LightningScheduler::shared().hashingConcurrency();
    auto once = [&](ProgressSink* sink) {
        HashCache::shared().clear();
        restoreFromTrash(trashFolder());
        std::atomic<bool> done{false};
        std::thread sampler;
        if (sink != nullptr) {
            sampler = std::thread([&] {
                while (!done.load()) {
                    benchmark::DoNotOptimize(sink->itemsExamined.load(std::memory_order_relaxed));
                    benchmark::DoNotOptimize(sink->bytesExamined.load(std::memory_order_relaxed));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
        const auto start = std::chrono::steady_clock::now();
        const auto result = executeFastDeleteDuplicates({c.root}, workers, localFileSystem(), sink);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done = true;
        if (sampler.joinable()) {
            sampler.join();
        }
        benchmark::DoNotOptimize(result);
        return seconds;
    };
    once(nullptr); // warm-up
    double plain = 0;
    double listening = 0;
    double peakMiB = 0;
    for (auto _ : state) {
        resetPeakResident();
        const double a = once(nullptr);
        peakMiB = std::max(peakMiB, static_cast<double>(peakResidentBytes()) / (1 << 20));
        ProgressSink sink;
        const double b = once(&sink);
        plain += a;
        listening += b;
        state.SetIterationTime(a);
    }
    restoreFromTrash(trashFolder());
    state.counters["nosink_s"] = plain / static_cast<double>(state.iterations());
    state.counters["sink_s"] = listening / static_cast<double>(state.iterations());
    state.counters["listening_cost"] = listening / plain - 1;
    state.counters["peak_MiB"] = peakMiB;
}

void registerAll() {
    for (const char* tool : {"nuvato", "jdupes", "rdfind", "fdupes", "rmlint"}) {
        benchmark::RegisterBenchmark(
            (std::string("Tools/") + tool + "/main").c_str(),
            [tool](benchmark::State& state) { runTool(state, tool, mainCorpus()); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RegisterBenchmark("Engine/main", engineSinkCost)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    for (std::size_t entries : std::initializer_list<std::size_t>{10'000, 100'000, 1'000'000}) {
        benchmark::RegisterBenchmark(
            ("Tools/nuvato/growth/" + std::to_string(entries)).c_str(),
            [entries](benchmark::State& state) {
                runTool(state, "nuvato",
                        corpus("growth-" + std::to_string(entries), growthCorpusSpec(entries)));
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(entries >= 1000000 ? 2 : 3);
    }
}

} // namespace
} // namespace nuvato::bench

int main(int argc, char** argv) {
    nuvato::bench::registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
