// SPDX-License-Identifier: GPL-3.0-or-later
// The deep walk every engine starts with, over a tree of 120,000 files in 1,200 folders (warm
// page and dentry caches), against std::filesystem's recursive iterator doing the same work:
// each item's lstat values (type, size, modification time), links not followed.

#include "core/platform/file_system.h"
#include "support/corpus.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>

namespace {

using namespace nuvato;

// Times two ways of walking one scratch tree, each adding up file sizes and counting entries so
// that their rates per item compare. Both benchmarks get the tree from tree(), which builds it on
// the first call, before the timed loop of whichever runs first. Later calls reuse the same
// folder.
constexpr std::size_t foldersCount = 1200;
constexpr std::size_t filesPerFolder = 100;

const bench::ScratchFolder& tree() {
    static const bench::ScratchFolder scratch("walk");
    static const bool built = [] {
        for (std::size_t i = 0; i < foldersCount; ++i) {
            // Forty folders share a group, so folder 85 lands in group-2 and the 1,200 folders
            // fill 30 groups.
            const Path folder = scratch.path() / ("group-" + std::to_string(i / 40)) /
                                ("folder-" + std::to_string(i));
            if (!bench::writeLooseFiles(folder, filesPerFolder, 0)) {
                return false;
            }
        }
        return true;
    }();
    (void)built;
    return scratch;
}

void LocalWalk(benchmark::State& state) {
    const Path root = tree().path();
    std::size_t items = 0;
    for (auto _ : state) {
        std::error_code ec;
        auto walk = localFileSystem().walk(root, {}, ec);
        std::int64_t bytes = 0;
        std::size_t count = 0;
        // The walk ends at the first empty entry. An entry without values adds 0 bytes but still
        // counts as an item.
        while (auto entry = walk->next()) {
            bytes += entry->values ? entry->values->fileSize.value_or(0) : 0;
            ++count;
        }
        benchmark::DoNotOptimize(bytes);
        items = count;
    }
    // Multiplies the last pass's count by the passes, which holds because the tree does not change
    // between them.
    state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(items));
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(LocalWalk)->Unit(benchmark::kMillisecond);

void StdRecursiveIterator(benchmark::State& state) {
    const Path root = tree().path();
    std::size_t items = 0;
    for (auto _ : state) {
        std::int64_t bytes = 0;
        std::size_t count = 0;
        std::error_code ec;
        // increment(ec) reports errors through ec where ++ would throw. The count includes
        // folders: 120,000 files, 1,200 folders and 30 groups make 121,230.
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const auto status = it->symlink_status(ec);
            // Folders are skipped here because file_size is only well defined for regular files.
            if (std::filesystem::is_regular_file(status)) {
                bytes += static_cast<std::int64_t>(it->file_size(ec));
            }
            benchmark::DoNotOptimize(it->last_write_time(ec));
            ++count;
        }
        benchmark::DoNotOptimize(bytes);
        items = count;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(items));
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(StdRecursiveIterator)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
