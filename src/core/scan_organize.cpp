// SPDX-License-Identifier: GPL-3.0-or-later
// Scan & Organize works root by root, in three stages:
//   admit     the root is a safe place, a folder outside every Trash, and not met before;
//   list      its direct entries, hidden ones and the output folders left out;
//   organize  the category folders are opened once, then chunks of names run on a pool of at
//             most `workers` threads, "Nuvato.ScanEngine.Queue": each entry's status is read,
//             counted and, for a regular file or an application bundle, moved into the folder
//             of its category under a name that replaces nothing.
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

namespace nuvato {
namespace {

constexpr std::size_t previewPerChunk = 20;
constexpr std::size_t previewOverall = 250;
constexpr std::size_t minimumChunk = 64;
constexpr std::size_t maximumChunk = 512;
constexpr std::int64_t maximumMovers = 4;

// The category folders of one root, each opened once before the first move. A folder that could
// not be opened has its error instead, which its moves then fail with. Once any move finds that
// a folder on the way was replaced, the root's remaining moves are not made.
struct CategoryFolders {
    std::array<std::unique_ptr<PlacementFolder>, allCategories.size()> folders;
    std::array<std::error_code, allCategories.size()> errors;
    std::array<StepNote, allCategories.size()> notes;
    std::atomic<bool> refused{false};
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

// One entry of a chunk that is to be moved, as its status read it.
struct ChunkItem {
    const std::string* name = nullptr;
    std::int64_t size = 0;
    Timestamp modified{};
    NuvatoCategory category = NuvatoCategory::other;
    bool isFolder = false; // an application bundle
};

// One chunk of a root's names: what its statuses counted, and the entries it is to move.
struct Chunk {
    const std::string* names = nullptr;
    std::size_t count = 0;
    ScanTotals local;
    std::vector<ChunkItem> toMove;
};

// Reads, counts and announces the entries of one chunk.
void examineChunk(Chunk& chunk, const Path& root, const ScanSettings& settings) {
    ScanTotals& local = chunk.local;
    FileSystem& fs = *settings.fs;
    chunk.toMove.reserve(chunk.count);
    for (std::size_t i = 0; i < chunk.count; ++i) {
        const std::string& name = chunk.names[i];
        const Path source = root / name;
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
        local.bytes += size;
        local.categories.set(static_cast<std::size_t>(category));
        if (size >= settings.largeThreshold) {
            ++local.large;
        }
        if (settings.referenceSeconds - secondsSince1970(modified) > settings.idleThreshold) {
            ++local.idle;
        }
        fs.announceWrite(source, status);
        chunk.toMove.push_back(
            ChunkItem{&name, size, modified, category, status.type == ItemType::directory});
    }
    addItemsExamined(settings.sink, static_cast<std::int64_t>(chunk.toMove.size()));
}

// Moves the entries of one chunk, then adds its totals to the run's.
void moveChunk(Chunk& chunk, const Path& root, CategoryFolders& folders,
               const ScanSettings& settings, SharedTotals& shared) {
    ScanTotals& local = chunk.local;
    FileSystem& fs = *settings.fs;
    std::string placedAs;
    for (const ChunkItem& item : chunk.toMove) {
        const Path source = root / *item.name;
        if (folders.refused.load(std::memory_order_relaxed)) {
            continue; // counted, never moved: the root's output is not safe to move into
        }
        const auto categoryIndex = static_cast<std::size_t>(item.category);
        PlacementFolder* folder = folders.folders[categoryIndex].get();
        if (folder == nullptr) {
            local.fail(source, "moving", folders.errors[categoryIndex]);
            continue;
        }
        // The name is only checked, not reserved: a task that loses a race for it fails the move,
        // because a move never replaces what is already there. The look also takes the search
        // for the name out of the rename, which the kernel runs one at a time.
        placedAs = lightningUniqueDestination(*item.name, folder->path(), fs).filename().native();
        const std::error_code ec =
            fs.moveItemInto(source, *folder, placedAs, folders.notes[categoryIndex]);
        if (isPlacementRefusal(ec)) {
            if (!folders.refused.exchange(true)) {
                local.fail(folder->path(), "moving into", ec);
            }
            continue;
        }
        if (ec) {
            local.fail(source, "moving", ec);
            continue;
        }
        ++local.moved;
        if (local.preview.size() < previewPerChunk) {
            local.preview.emplace_back(folder->path() / placedAs, item.size, item.modified,
                                       item.category, std::nullopt, item.isFolder);
        }
    }
    shared.merge(std::move(local));
    chunk.toMove = {};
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
    }

    const std::size_t size = lightningScanChunkSize(kept.size(), workers);
    std::vector<Chunk> chunks;
    for (std::size_t begin = 0; begin < kept.size(); begin += size) {
        chunks.push_back(Chunk{.names = kept.data() + begin,
                               .count = std::min(size, kept.size() - begin),
                               .local = {},
                               .toMove = {}});
    }
    WorkerPool pool("Nuvato.ScanEngine.Queue",
                    static_cast<std::size_t>(std::clamp<std::int64_t>(workers, 1, 1 << 16)));
    // Every entry is read and announced before the first moves, so that a journal makes the
    // whole root's records durable in one flush.
    for (Chunk& chunk : chunks) {
        pool.submit([&chunk, &root, &settings] { examineChunk(chunk, root, settings); });
    }
    pool.wait();
    // Renames from one folder into others take one lock of the whole file system in the kernel,
    // so they run one at a time however many workers ask; a few movers keep that lock busy while
    // the others journal and check, more only wait for it and take turns on cold caches.
    WorkerPool movers("Nuvato.ScanEngine.Queue", static_cast<std::size_t>(std::clamp<std::int64_t>(
                                                     workers, 1, maximumMovers)));
    for (Chunk& chunk : chunks) {
        movers.submit([&chunk, &root, &folders, &settings, &shared] {
            moveChunk(chunk, root, folders, settings, shared);
        });
    }
    movers.wait();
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
