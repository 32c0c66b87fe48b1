// SPDX-License-Identifier: GPL-3.0-or-later
// Scan & Organize works root by root, in three stages:
//   admit     the root is a safe place, a folder outside every Trash, and not met before;
//   list      its direct entries, hidden ones and the output folders left out;
//   organize  the category folders are opened once, then chunks of names run on a pool of at
//             most `workers` threads, "Nuvato.ScanEngine.Queue": each entry's status is read,
//             counted and, for a regular file or an application bundle, given a name in the
//             folder of its category that replaces nothing; the chunk's moves are recorded
//             together, one thread makes the renames, and the workers record their outcomes.
// Each chunk counts on its own and adds its totals under one lock when it ends, so the workers
// never wait for each other while they move.

#include "core/scan_organize.h"

#include "core/category.h"
#include "core/root_walk.h"
#include "core/safe_placement.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <mutex>
#include <string>
#include <unordered_set>

namespace nuvato {
namespace {

constexpr std::size_t previewPerChunk = 20;
constexpr std::size_t previewOverall = 250;
constexpr std::size_t minimumChunk = 64;
constexpr std::size_t maximumChunk = 512;

// The category folders of one root, each opened once before the first move. A folder that could
// not be opened has its error instead, which its moves then fail with. Once any move finds that
// a folder on the way was replaced, the root's remaining moves are not made.
struct CategoryFolders {
    std::array<std::unique_ptr<PlacementFolder>, allCategories.size()> folders;
    std::array<std::error_code, allCategories.size()> errors;
    std::array<StepNote, allCategories.size()> notes;
    // The names each folder holds, listed once when it was opened, and those this run gave out
    // since; a folder that could not be listed is asked about each name as well.
    std::array<std::unordered_set<std::string>, allCategories.size()> names;
    std::array<bool, allCategories.size()> listed{};
    std::array<std::mutex, allCategories.size()> nameLocks;
    std::atomic<bool> refused{false};
    // The first refusal and the folder it came from; written by the renamer before it sets
    // `refused`, reported once.
    std::error_code refusal;
    Path refusedFolder;
    std::atomic<bool> reported{false};
};

// Counters of one chunk, or of the whole run once the chunks have been merged into it.
struct ScanTotals {
    std::int64_t examined = 0;
    std::int64_t bytes = 0;
    std::int64_t idle = 0;
    std::int64_t large = 0;
    std::int64_t moved = 0;
    std::int64_t warnings = 0;
    std::bitset<allCategories.size()> categories;
    std::vector<ScannedFile> preview;
    std::vector<ItemFailure> failures;

    void fail(const Path& item, std::string action, std::error_code reason) {
        ++warnings;
        failures.push_back(ItemFailure{item, std::move(action), reason});
    }
};

// What every task of a run reads; fixed before the pool starts.
struct ScanSettings {
    double idleThreshold = 0;
    std::int64_t largeThreshold = 0;
    double referenceSeconds = 0;
    FileSystem* fs = nullptr;
    ProgressSink* sink = nullptr;
    FolderRoleMatcher* roles = nullptr;
};

// The run's totals; each task takes the lock once, at the end of its chunk.
struct SharedTotals {
    std::mutex mutex;
    ScanTotals totals;

    void merge(ScanTotals&& local) {
        std::lock_guard lock(mutex);
        totals.examined += local.examined;
        totals.bytes += local.bytes;
        totals.idle += local.idle;
        totals.large += local.large;
        totals.moved += local.moved;
        totals.warnings += local.warnings;
        totals.categories |= local.categories;
        std::move(local.failures.begin(), local.failures.end(),
                  std::back_inserter(totals.failures));
        const std::size_t room = previewOverall - std::min(previewOverall, totals.preview.size());
        const std::size_t taken = std::min(room, local.preview.size());
        std::move(local.preview.begin(), local.preview.begin() + static_cast<std::ptrdiff_t>(taken),
                  std::back_inserter(totals.preview));
    }
};

// What the preview shows of an entry that is to be moved, as its status read it.
struct ChunkItem {
    std::int64_t size = 0;
    Timestamp modified{};
    NuvatoCategory category = NuvatoCategory::other;
    bool isFolder = false; // an application bundle
};

// One chunk of a root's names: what its statuses counted, and the moves it makes (items[i] is
// what moves[i] moves).
struct Chunk {
    const std::string* names = nullptr;
    std::size_t count = 0;
    ScanTotals local;
    std::vector<ChunkItem> items;
    std::vector<PlannedMove> moves;
};

// Reads and counts the entries of one chunk, names the place of each in its category folder and
// has the moves recorded ahead.
void examineChunk(Chunk& chunk, const Path& root, CategoryFolders& folders,
                  const ScanSettings& settings) {
    ScanTotals& local = chunk.local;
    FileSystem& fs = *settings.fs;
    chunk.items.reserve(chunk.count);
    chunk.moves.reserve(chunk.count);
    std::size_t taken = 0;
    for (std::size_t i = 0; i < chunk.count; ++i) {
        const std::string& name = chunk.names[i];
        Path source = root / name;
        ItemStatus status;
        if (const std::error_code ec = fs.status(source, status)) {
            local.fail(source, "reading", ec);
            continue;
        }
        // Excluded, a reference, or holding one: not this operation's to move, nor to count.
        if (!settings.roles->admitsItem(source, status.id) ||
            settings.roles->isReferenceProtected(source)) {
            continue;
        }
        const bool isApplication = isApplicationBundle(name, status.type);
        if (status.type != ItemType::regular && !isApplication) {
            continue; // folders, links and devices stay where they are
        }
        const std::int64_t size = status.size;
        const Timestamp modified = wholeSeconds(status.modified);
        const NuvatoCategory category =
            isApplication ? NuvatoCategory::applications : lightningCategory(name);

        ++local.examined;
        ++taken;
        local.bytes += size;
        local.categories.set(static_cast<std::size_t>(category));
        if (size >= settings.largeThreshold) {
            ++local.large;
        }
        if (settings.referenceSeconds - secondsSince1970(modified) > settings.idleThreshold) {
            ++local.idle;
        }
        if (folders.refused.load(std::memory_order_relaxed)) {
            continue; // counted, never moved: the root's output is not safe to move into
        }
        const auto categoryIndex = static_cast<std::size_t>(category);
        PlacementFolder* folder = folders.folders[categoryIndex].get();
        if (folder == nullptr) {
            local.fail(source, "moving", folders.errors[categoryIndex]);
            continue;
        }
        // A name is given out once in a run. One that something else takes meanwhile makes the
        // move fail, since a move never replaces what is there.
        std::string placedAs;
        {
            const std::lock_guard lock(folders.nameLocks[categoryIndex]);
            placedAs =
                lightningUniqueName(name, folders.names[categoryIndex],
                                    folders.listed[categoryIndex] ? nullptr : &fs, folder->path());
        }
        chunk.items.push_back(
            ChunkItem{size, modified, category, status.type == ItemType::directory});
        chunk.moves.push_back(PlannedMove{.from = std::move(source),
                                          .folder = folder,
                                          .name = std::move(placedAs),
                                          .note = &folders.notes[categoryIndex],
                                          .known = status,
                                          .step = 0,
                                          .result = {}});
    }
    addItemsExamined(settings.sink, static_cast<std::int64_t>(taken));
    if (!chunk.moves.empty()) {
        (void)fs.prepareMoves(chunk.moves); // a failure is every move's result
    }
}

// Makes the renames of one chunk; runs on the one renaming thread.
void renameChunk(Chunk& chunk, CategoryFolders& folders, FileSystem& fs) {
    if (folders.refused.load(std::memory_order_relaxed)) {
        for (PlannedMove& move : chunk.moves) {
            if (!move.result) {
                move.result = folders.refusal;
            }
        }
        return;
    }
    fs.moveItemsInto(chunk.moves);
    for (const PlannedMove& move : chunk.moves) {
        if (isPlacementRefusal(move.result)) {
            folders.refusal = move.result;
            folders.refusedFolder = move.folder->path();
            folders.refused = true;
            break;
        }
    }
}

// Records what became of a chunk's moves, then adds the chunk's totals to the run's.
void finishChunk(Chunk& chunk, CategoryFolders& folders, const ScanSettings& settings,
                 SharedTotals& shared) {
    ScanTotals& local = chunk.local;
    settings.fs->finishMoves(chunk.moves);
    for (std::size_t i = 0; i < chunk.moves.size(); ++i) {
        const PlannedMove& move = chunk.moves[i];
        const ChunkItem& item = chunk.items[i];
        const std::error_code ec = move.result;
        if (isPlacementRefusal(ec)) {
            if (!folders.reported.exchange(true)) {
                local.fail(folders.refusedFolder.empty() ? move.folder->path()
                                                         : folders.refusedFolder,
                           "moving into", folders.refusal ? folders.refusal : ec);
            }
            continue;
        }
        if (ec) {
            local.fail(move.from, "moving", ec);
            continue;
        }
        ++local.moved;
        if (local.preview.size() < previewPerChunk) {
            local.preview.emplace_back(move.folder->path() / move.name, item.size, item.modified,
                                       item.category, std::nullopt, item.isFolder);
        }
    }
    shared.merge(std::move(local));
    chunk.items = {};
    chunk.moves = {};
}

void organizeRoot(const Path& root, std::int64_t workers, const ScanSettings& settings,
                  SharedTotals& shared) {
    FileSystem& fs = *settings.fs;
    std::vector<std::string> kept;
    if (const std::error_code ec = fs.listNames(root, kept)) {
        std::lock_guard lock(shared.mutex);
        shared.totals.fail(root, "listing", ec);
        return;
    }
    // Filtered in place: a huge folder's names are held once.
    std::erase_if(kept, [](const std::string& name) { return !isKeptLooseName(name); });
    if (kept.empty()) {
        return;
    }
    // Every category gets its folder up front; one that cannot be made shows later as failed
    // moves into it. A link or another item in the place of one, which could send the moves
    // anywhere, keeps the whole root as it is.
    CategoryFolders folders;
    for (const NuvatoCategory category : allCategories) {
        const auto index = static_cast<std::size_t>(category);
        const std::string categoryName(rawValue(category));
        const Path relative = Path(organizedFolderName) / categoryName;
        folders.notes[index] =
            StepNote{.reason = categoryName, .group = relative.native(), .keptItem = {}};
        // A category folder in a reference folder is neither made nor filled.
        if (settings.roles->isInReferenceFolder(root / relative)) {
            folders.errors[index] = RoleRefusal::insideReference;
            continue;
        }
        std::error_code ec;
        folders.folders[index] = fs.openPlacementFolder(root, relative, folders.notes[index], ec);
        if (isPlacementRefusal(ec)) {
            std::lock_guard lock(shared.mutex);
            shared.totals.fail(root / relative, "opening", ec);
            return;
        }
        folders.errors[index] = ec;
        std::vector<std::string> present;
        if (folders.folders[index] && !fs.listNames(folders.folders[index]->path(), present)) {
            folders.names[index].insert(std::make_move_iterator(present.begin()),
                                        std::make_move_iterator(present.end()));
            folders.listed[index] = true;
        }
    }

    const std::size_t size = lightningScanChunkSize(kept.size(), workers);
    std::vector<Chunk> chunks;
    for (std::size_t begin = 0; begin < kept.size(); begin += size) {
        chunks.push_back(Chunk{.names = kept.data() + begin,
                               .count = std::min(size, kept.size() - begin),
                               .local = {},
                               .items = {},
                               .moves = {}});
    }
    WorkerPool pool("Nuvato.ScanEngine.Queue",
                    static_cast<std::size_t>(std::clamp<std::int64_t>(workers, 1, 1 << 16)));
    // Renames from one folder into others take one lock of the whole file system in the kernel,
    // so they run one at a time however many workers ask. One thread makes them all, chunk after
    // chunk as the workers have them read, named and recorded, while the workers record what
    // became of the chunks already renamed; more renaming threads would only take turns on that
    // lock.
    WorkerPool renamer("Nuvato.ScanEngine.Queue", 1);
    for (Chunk& chunk : chunks) {
        pool.submit([&chunk, &root, &folders, &settings, &shared, &pool, &renamer] {
            examineChunk(chunk, root, folders, settings);
            renamer.submit([&chunk, &folders, &settings, &shared, &pool] {
                renameChunk(chunk, folders, *settings.fs);
                pool.submit([&chunk, &folders, &settings, &shared] {
                    finishChunk(chunk, folders, settings, shared);
                });
            });
        });
    }
    // Examining submits renames and renaming submits finishing, so the pools drain in that order.
    pool.wait();
    renamer.wait();
    pool.wait();
}

} // namespace

std::size_t lightningScanChunkSize(std::size_t entries, std::int64_t workers) {
    // Clamping the worker count first keeps 4 x workers from overflowing; any count that large
    // already gives the smallest chunk.
    const auto divisor = static_cast<std::size_t>(
        std::max<std::int64_t>(4 * std::clamp<std::int64_t>(workers, 0, 1 << 20), 1));
    return std::clamp(entries / divisor, minimumChunk, maximumChunk);
}

LightningScanResult executeLightningScanAndOrganize(const std::vector<Path>& roots,
                                                    std::int64_t workers, double idleThreshold,
                                                    std::int64_t largeThreshold, FileSystem& fs,
                                                    ProgressSink* sink) {
    return executeLightningScanAndOrganizeAt(roots, workers, idleThreshold, largeThreshold,
                                             std::chrono::system_clock::now(), fs, sink);
}

LightningScanResult executeLightningScanAndOrganizeAt(const std::vector<Path>& roots,
                                                      std::int64_t workers, double idleThreshold,
                                                      std::int64_t largeThreshold,
                                                      Timestamp referenceTime, FileSystem& fs,
                                                      ProgressSink* sink) {
    return executeLightningScanAndOrganizeAt(OperationRoots::allNormal(roots), workers,
                                             idleThreshold, largeThreshold, referenceTime, fs,
                                             sink);
}

LightningScanResult executeLightningScanAndOrganize(const OperationRoots& roots,
                                                    std::int64_t workers, double idleThreshold,
                                                    std::int64_t largeThreshold, FileSystem& fs,
                                                    ProgressSink* sink) {
    return executeLightningScanAndOrganizeAt(roots, workers, idleThreshold, largeThreshold,
                                             std::chrono::system_clock::now(), fs, sink);
}

LightningScanResult executeLightningScanAndOrganizeAt(const OperationRoots& roots,
                                                      std::int64_t workers, double idleThreshold,
                                                      std::int64_t largeThreshold,
                                                      Timestamp referenceTime, FileSystem& fs,
                                                      ProgressSink* sink) {
    enterStage(sink, ProgressStage::organizing);
    FolderRoleMatcher roles(roots, fs);
    const ScanSettings settings{.idleThreshold = idleThreshold,
                                .largeThreshold = largeThreshold,
                                .referenceSeconds = secondsSince1970(referenceTime),
                                .fs = &fs,
                                .sink = sink,
                                .roles = &roles};
    SharedTotals shared;
    shared.totals.preview.reserve(previewOverall);
    EngineProblems refused;
    RootWalk intake(fs, refused, RootReports::counted, &roles);
    for (const ChosenFolder& chosen : roots.folders) {
        // A reference folder, or a folder inside one, is compared by other operations and never
        // organized; it is not this run's root at all.
        if (chosen.role == FolderRole::reference ||
            roles.leadsIntoReference(standardizedPath(chosen.path))) {
            continue;
        }
        if (const std::optional<Path> root = intake.admit(chosen.path)) {
            organizeRoot(*root, workers, settings, shared);
        }
    }

    ScanTotals& totals = shared.totals;
    LightningScanResult result;
    result.stats = ScanStats{.totalFiles = totals.examined,
                             .totalBytes = totals.bytes,
                             .idleFiles = totals.idle,
                             .largeFiles = totals.large,
                             .typeCount = static_cast<std::int64_t>(totals.categories.count())};
    result.totalFiles = totals.examined;
    result.foldersExamined = intake.rootsAdmitted();
    result.movedCount = totals.moved;
    result.warningCount = refused.warningCount + totals.warnings;
    result.failures = std::move(refused.failures);
    std::move(totals.failures.begin(), totals.failures.end(), std::back_inserter(result.failures));
    result.preview = std::move(totals.preview);
    return result;
}

} // namespace nuvato
