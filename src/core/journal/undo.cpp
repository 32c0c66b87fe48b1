// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/undo.h"

#include "core/journal/state_folder.h"
#include "core/journal/trash_search.h"
#include "core/safe_placement.h"
#include "core/scheduler.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace nuvato {
namespace {

// The same item: file system, inode, size and modification time; the change time too where the
// journal recorded the item as it was after the step (a rename moves it, so it is left out when
// comparing with the source as it was before).
bool sameItem(const ItemIdentity& a, const ItemIdentity& b, bool changeTimeToo) {
    return a.fileSystemId == b.fileSystemId && a.inode == b.inode && a.size == b.size &&
           a.modifiedNanoseconds == b.modifiedNanoseconds &&
           (!changeTimeToo || a.changedNanoseconds == b.changedNanoseconds);
}

// The info file that belongs to an item in a Trash's files/ folder.
Path infoFileOf(const Path& trashedFile) {
    return trashedFile.parent_path().parent_path() / "info" /
           (trashedFile.filename().native() + ".trashinfo");
}

// Where a step left its item, as the journal says or as found on disk.
struct Located {
    bool acted = false;
    Path at;
    // What must be found at `at` for the step to be taken back.
    std::optional<ItemIdentity> expected;
    bool changeTimeToo = true;
    TrashedItem trashed;
    // Info files of a trashing or a restore that never completed.
    std::vector<Path> strayInfos;
};

// One step to take back, found before the undo's journal starts.
struct Reversal {
    // The step of the operation being undone; 0 for an announced item found in the Trash.
    std::uint64_t undoes = 0;
    // What left the item where it is: the step itself or, after an undo was undone, the step
    // that put it back.
    StepAction action = StepAction::moveToTrash;
    Path original;
    Located located;
};

// An item's reversal while it runs beside others: what its look found, and what became of it.
struct ItemReversal {
    const Reversal* reversal = nullptr;
    bool ready = false; // checked: it may act
    Path place;         // where the item goes back; for one in a batch, its original place
    bool folderMissing = false;
    // Moved back in a batch with others (see moveBack); when that found its place taken, it is
    // tried again alone.
    bool batched = false;
    bool stopped = false; // not tried: a stop was requested first
    bool undone = false;
    std::optional<UndoProblem> problem;
    ItemStatus status; // of the item where it is, as examined
};

class Undoer {
public:
    explicit Undoer(FileSystem& fs) : fs_(fs), identities_(fs) {}

    Located locate(const JournalStep& step, std::int64_t operationStarted);
    // The steps of `target` that undos of it took back and that were not put back since.
    std::set<std::uint64_t> takenBack(const HistoryEntry& target,
                                      const std::vector<HistoryEntry>& history);
    // The step that last put back what `step` of `operation` did, when an undo took it back and
    // an undo of that undo redid it: the item is where that step left it.
    std::optional<std::pair<const HistoryEntry*, const JournalStep*>>
    lastRedo(const HistoryEntry& operation, const JournalStep& step,
             const std::vector<HistoryEntry>& history);
    std::optional<Reversal> locateAnnounced(const AnnouncedItem& item);
    // Takes back a folder the operation made or removed; one at a time, between the items.
    void reverseFolder(JournalingFileSystem& journaled, const Reversal& reversal,
                       UndoResult& result);
    // An item's reversal in two halves, so that many run at once: the look at the item and its
    // place (nothing changes), then the move back.
    void examine(JournalingFileSystem& journaled, ItemReversal& work);
    void putBack(JournalingFileSystem& journaled, ItemReversal& work);

private:
    std::optional<ItemIdentity> identityAt(const Path& path) { return identities_.identity(path); }
    // Whether the folder is there, asked once for the items of a run going back into it.
    bool folderPresent(JournalingFileSystem& journaled, const Path& folder);
    bool isRecent(const Path& file, std::int64_t since);
    // The place an item goes back to: its own, or the next free numbered name when it is taken.
    // A missing folder on the way is for the caller to make.
    static Path placeFor(JournalingFileSystem& journaled, const Path& original);
    static void problem(UndoResult& result, const Path& path, std::string reason) {
        result.notUndone.push_back(UndoProblem{path, std::move(reason)});
    }

    FileSystem& fs_;
    IdentityCache identities_;
    TrashSearch trash_;
    std::mutex foldersLock_;
    std::unordered_set<std::string> presentFolders_;
};

bool Undoer::folderPresent(JournalingFileSystem& journaled, const Path& folder) {
    {
        const std::lock_guard lock(foldersLock_);
        if (presentFolders_.contains(folder.native())) {
            return true;
        }
    }
    if (!journaled.exists(folder)) {
        return false;
    }
    const std::lock_guard lock(foldersLock_);
    presentFolders_.insert(folder.native());
    return true;
}

bool Undoer::isRecent(const Path& file, std::int64_t since) {
    ItemStatus status;
    if (fs_.status(file, status)) {
        return false;
    }
    const auto made =
        std::chrono::duration_cast<std::chrono::nanoseconds>(status.modified.time_since_epoch())
            .count();
    // A second of slack: an info file's time and our clock may round differently.
    return made + 1'000'000'000 >= since;
}

Located Undoer::locate(const JournalStep& journalStep, std::int64_t operationStarted) {
    const Step& step = journalStep.intent.step;
    Located located;
    if (journalStep.outcome) {
        const JournalOutcome& outcome = *journalStep.outcome;
        if (!outcome.done) {
            return located;
        }
        located.acted = true;
        located.expected = outcome.identityAfter;
        switch (step.action) {
        case StepAction::createFolder:
        case StepAction::removeFolder:
            located.at = step.source;
            break;
        case StepAction::moveToTrash:
            located.trashed =
                TrashedItem{outcome.trashFolder, outcome.destination, outcome.trashInfo};
            located.at = outcome.destination;
            break;
        case StepAction::move:
        case StepAction::restoreFromTrash:
            located.at = outcome.destination;
            break;
        }
        if (!located.expected) {
            // The item could not be read just after the step; the source as it was must do.
            located.expected = step.sourceIdentity;
            located.changeTimeToo = false;
        }
        return located;
    }

    // No outcome: the process ended while the step acted. Where is the item?
    switch (step.action) {
    case StepAction::move:
    case StepAction::restoreFromTrash: {
        const auto now = identityAt(step.destination);
        if (now && step.sourceIdentity && sameItem(*now, *step.sourceIdentity, false)) {
            located.acted = true;
            located.at = step.destination;
            located.expected = now;
            if (step.action == StepAction::restoreFromTrash &&
                fs_.exists(infoFileOf(step.source))) {
                located.strayInfos.push_back(infoFileOf(step.source));
            }
        }
        break;
    }
    case StepAction::moveToTrash:
        for (const TrashedItem& candidate : trash_.unwrittenInfosFor(step.source)) {
            if (!fs_.exists(candidate.file) && isRecent(candidate.info, operationStarted)) {
                located.strayInfos.push_back(candidate.info);
            }
        }
        for (const TrashedItem& candidate : trash_.trashedFrom(step.source)) {
            const auto now = identityAt(candidate.file);
            if (!now) {
                if (!fs_.exists(candidate.file) && isRecent(candidate.info, operationStarted)) {
                    located.strayInfos.push_back(candidate.info);
                }
            } else if (!located.acted && step.sourceIdentity &&
                       sameItem(*now, *step.sourceIdentity, false)) {
                located.acted = true;
                located.at = candidate.file;
                located.trashed = candidate;
                located.expected = now;
            }
        }
        break;
    case StepAction::createFolder: {
        ItemStatus status;
        located.acted = !fs_.status(step.source, status) && status.type == ItemType::directory;
        located.at = step.source;
        break;
    }
    case StepAction::removeFolder:
        located.acted = !fs_.exists(step.source);
        located.at = step.source;
        break;
    }
    return located;
}

std::set<std::uint64_t> Undoer::takenBack(const HistoryEntry& target,
                                          const std::vector<HistoryEntry>& history) {
    std::set<std::uint64_t> steps;
    for (const HistoryEntry& entry : history) {
        if (entry.journal.header.undoOf != target.id()) {
            continue;
        }
        const std::set<std::uint64_t> putBack = takenBack(entry, history);
        for (const JournalStep& step : entry.journal.steps) {
            if (step.intent.undoes != 0 && !putBack.contains(step.intent.step.number) &&
                locate(step, entry.journal.header.startedNanoseconds).acted) {
                steps.insert(step.intent.undoes);
            }
        }
    }
    return steps;
}

std::optional<std::pair<const HistoryEntry*, const JournalStep*>>
Undoer::lastRedo(const HistoryEntry& operation, const JournalStep& step,
                 const std::vector<HistoryEntry>& history) {
    const auto undosOf = [&history](const HistoryEntry& entry) {
        std::vector<const HistoryEntry*> undos;
        for (const HistoryEntry& candidate : history) {
            if (candidate.journal.header.undoOf == entry.id()) {
                undos.push_back(&candidate);
            }
        }
        return undos;
    };
    const auto stepUndoing = [this](const HistoryEntry& undo,
                                    std::uint64_t number) -> const JournalStep* {
        for (const JournalStep& candidate : undo.journal.steps) {
            if (candidate.intent.undoes == number &&
                locate(candidate, undo.journal.header.startedNanoseconds).acted) {
                return &candidate;
            }
        }
        return nullptr;
    };
    for (const HistoryEntry* undo : undosOf(operation)) {
        const JournalStep* takenBack = stepUndoing(*undo, step.intent.step.number);
        if (!takenBack) {
            continue;
        }
        for (const HistoryEntry* redo : undosOf(*undo)) {
            if (const JournalStep* putBack = stepUndoing(*redo, takenBack->intent.step.number)) {
                auto deeper = lastRedo(*redo, *putBack, history);
                return deeper ? deeper : std::make_pair(redo, putBack);
            }
        }
    }
    return std::nullopt;
}

std::optional<Reversal> Undoer::locateAnnounced(const AnnouncedItem& item) {
    if (!item.identity) {
        return std::nullopt;
    }
    const auto here = identityAt(item.source);
    if (here && sameItem(*here, *item.identity, false)) {
        return std::nullopt; // never acted on
    }
    for (const TrashedItem& candidate : trash_.trashedFrom(item.source)) {
        const auto now = identityAt(candidate.file);
        if (now && sameItem(*now, *item.identity, false)) {
            Reversal reversal;
            reversal.original = item.source;
            reversal.located.acted = true;
            reversal.located.at = candidate.file;
            reversal.located.trashed = candidate;
            reversal.located.expected = now;
            return reversal;
        }
    }
    return std::nullopt;
}

Path Undoer::placeFor(JournalingFileSystem& journaled, const Path& original) {
    if (!journaled.exists(original)) {
        return original;
    }
    return lightningUniqueDestination(original.filename().native(), original.parent_path(),
                                      journaled);
}

void Undoer::reverseFolder(JournalingFileSystem& journaled, const Reversal& reversal,
                           UndoResult& result) {
    presentFolders_.clear(); // folders come and go here; the items after look again
    const Located& located = reversal.located;
    if (reversal.action == StepAction::createFolder) {
        ItemStatus status;
        if (journaled.status(located.at, status)) {
            return; // already gone: nothing is left to take back
        }
        if (status.type != ItemType::directory) {
            problem(result, located.at, "is no longer a folder");
            return;
        }
        if (auto ec = journaled.removeEmptyFolder(located.at, reversal.undoes)) {
            const bool holdsItems =
                ec == std::errc::directory_not_empty || ec == std::errc::file_exists;
            problem(result, located.at,
                    holdsItems ? "holds items that were not put there by the operation, so it stays"
                               : "could not be removed: " + ec.message());
            return;
        }
        ++result.stepsUndone;
        return;
    }
    if (auto ec = journaled.createFolderAgain(located.at, reversal.undoes)) {
        problem(result, located.at, "could not be made again: " + ec.message());
        return;
    }
    ++result.stepsUndone;
}

void Undoer::examine(JournalingFileSystem& journaled, ItemReversal& work) {
    const Reversal& reversal = *work.reversal;
    const Located& located = reversal.located;
    const Path& original = reversal.original;
    // The item must still be the one the operation left there.
    ItemStatus status;
    const auto now = journaled.status(located.at, status)
                         ? std::nullopt
                         : identities_.identity(located.at, status);
    if (!now) {
        work.problem = UndoProblem{original, reversal.action == StepAction::moveToTrash
                                                 ? "is no longer in the Trash"
                                                 : "is no longer at " + located.at.native() +
                                                       " (moved on or removed)"};
        return;
    }
    if (!located.expected || !sameItem(*now, *located.expected, located.changeTimeToo)) {
        work.problem = UndoProblem{original, "was changed since the operation, so it stays at " +
                                                 located.at.native()};
        return;
    }
    work.ready = true;
    work.status = status;
    if (reversal.action != StepAction::restoreFromTrash) {
        if (!folderPresent(journaled, original.parent_path())) {
            work.folderMissing = true;
            work.place = original;
        } else if (reversal.action == StepAction::move) {
            // A moved item goes back in a batch whose records go out in one write and one flush,
            // to its own place: a move never replaces anything, so one taken since is found then,
            // and the item goes back alone under the next free name.
            work.batched = true;
        } else {
            work.place = placeFor(journaled, original);
        }
    }
    if (!work.batched) {
        // Announced with what was just read, the steps' records go out thousands per flush
        // instead of one flush each.
        journaled.announceWrite(located.at, status);
    }
}

void Undoer::putBack(JournalingFileSystem& journaled, ItemReversal& work) {
    constexpr int maximumRetries = 16;
    const Reversal& reversal = *work.reversal;
    if (journaled.stopRequested()) {
        work.stopped = true;
        return;
    }
    std::error_code ec;
    if (reversal.action == StepAction::restoreFromTrash) {
        ec = journaled.trashItemAgain(reversal.located.at, reversal.undoes);
    } else {
        // Items going back at the same moment may pick the same free name; the one that finds it
        // taken looks again, since a move never replaces what is there.
        for (int attempt = 0;; ++attempt) {
            ec = reversal.action == StepAction::moveToTrash
                     ? journaled.restoreFromTrash(reversal.located.trashed, work.place,
                                                  reversal.undoes)
                     : journaled.moveItemBack(reversal.located.at, work.place, reversal.undoes);
            if (ec != std::errc::file_exists || attempt == maximumRetries) {
                break;
            }
            work.place = placeFor(journaled, reversal.original);
        }
    }
    if (ec) {
        work.problem = UndoProblem{reversal.original, "could not be put back: " + ec.message()};
        return;
    }
    work.undone = true;
}

bool isFolderReversal(const Reversal& reversal) {
    return reversal.action == StepAction::createFolder ||
           reversal.action == StepAction::removeFolder;
}

// The paths a reversal touches: where the item is and where it goes back.
std::array<std::string_view, 2> touchedPaths(const Reversal& reversal) {
    return {reversal.located.at.native(), reversal.original.native()};
}

// Splits the reversals, in their order, into runs that may go at once: items whose paths neither
// meet nor lie inside one another's. A folder's reversal runs alone, after everything before it,
// so a folder the operation made is removed only once its items are back, and a folder it
// removed is there again before items go back into it.
std::vector<std::pair<std::size_t, std::size_t>>
independentRuns(const std::vector<Reversal>& reversals) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // The run's paths and every folder above them, in one table: a hundred thousand items make
    // a table that does not fit a cache, so each look-up counts.
    constexpr unsigned char isPath = 1;
    constexpr unsigned char isAbove = 2;
    std::unordered_map<std::string_view, unsigned char> known;
    known.reserve(std::min<std::size_t>(reversals.size(), 1 << 20) * 2 + 16);
    // Folders neither inside nor equal to any of the run's paths: most items of a run share a few
    // folders, which are then looked up once instead of once per folder above each item.
    std::unordered_set<std::string_view> clearFolders;
    std::size_t runBegin = 0;
    const auto close = [&](std::size_t end) {
        if (end > runBegin) {
            runs.emplace_back(runBegin, end);
        }
        runBegin = end;
        known.clear();
        clearFolders.clear();
    };
    const auto meets = [&](std::string_view path) {
        if (known.contains(path)) {
            return true; // the same path, or a folder above one of the run's
        }
        const std::size_t last = path.rfind('/');
        if (last == std::string_view::npos || last == 0 ||
            clearFolders.contains(path.substr(0, last))) {
            return false;
        }
        for (std::size_t slash = last; slash != std::string_view::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            const auto it = known.find(path.substr(0, slash));
            if (it != known.end() && (it->second & isPath) != 0) {
                return true; // inside one of the run's
            }
        }
        clearFolders.insert(path.substr(0, last));
        return false;
    };
    for (std::size_t i = 0; i < reversals.size(); ++i) {
        const Reversal& reversal = reversals[i];
        if (isFolderReversal(reversal)) {
            close(i);
            close(i + 1);
            continue;
        }
        const auto touched = touchedPaths(reversal);
        if (meets(touched[0]) || meets(touched[1])) {
            close(i);
        }
        for (const std::string_view path : touched) {
            const auto [at, added] = known.try_emplace(path, isPath);
            if (!added) {
                at->second |= isPath;
                clearFolders.clear(); // a path above folders found clear: they are not now
                continue;             // the folders above are in already
            }
            for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
                 slash = path.rfind('/', slash - 1)) {
                const auto [folder, new_] = known.try_emplace(path.substr(0, slash), isAbove);
                if (!new_) {
                    folder->second |= isAbove;
                    break; // the folders above are in already
                }
            }
        }
    }
    close(reversals.size());
    return runs;
}

// What became of a batch's moves: a place taken since the item was examined is looked for again
// when the item goes back alone.
void settleBatch(std::span<const MoveBack> moves, std::span<ItemReversal* const> items) {
    for (std::size_t i = 0; i < moves.size(); ++i) {
        ItemReversal& work = *items[i];
        const std::error_code ec = moves[i].result;
        if (!ec) {
            work.undone = true;
        } else if (ec == std::errc::file_exists) {
            work.batched = false;
            work.place = work.reversal->original;
        } else if (ec == std::errc::operation_canceled) {
            work.stopped = true;
        } else {
            work.problem =
                UndoProblem{work.reversal->original, "could not be put back: " + ec.message()};
        }
    }
}

// Examines the items of a run on the pool a chunk at a time and moves a chunk's moved items back
// in one batch, the way a run made them: the batch's records in one write and one flush, its
// renames on one thread (the kernel makes renames between folders one at a time, so more threads
// would only take turns), while the pool examines the next chunks and records the outcomes of
// those renamed. Items that go back otherwise (from the Trash, into a folder to be made) are
// only examined here.
void moveBackInBatches(JournalingFileSystem& journaled, Undoer& undoer, WorkerPool& pool,
                       std::vector<ItemReversal>& items) {
    constexpr std::size_t perBatch = 2048;
    struct Batch {
        std::vector<MoveBack> moves;
        std::vector<ItemReversal*> items;
    };
    std::vector<Batch> batches((items.size() + perBatch - 1) / perBatch);
    WorkerPool renamer("Nuvato.Undo.Queue", 1);
    for (std::size_t b = 0; b < batches.size(); ++b) {
        pool.submit([&journaled, &undoer, &pool, &items, &renamer, &batch = batches[b], b] {
            const std::size_t first = b * perBatch;
            const std::size_t last = std::min(items.size(), first + perBatch);
            for (std::size_t i = first; i < last; ++i) {
                ItemReversal& work = items[i];
                undoer.examine(journaled, work);
                if (work.ready && work.batched) {
                    batch.items.push_back(&work);
                    batch.moves.push_back(MoveBack{.from = &work.reversal->located.at,
                                                   .to = &work.reversal->original,
                                                   .undoes = work.reversal->undoes,
                                                   .known = work.status,
                                                   .step = 0,
                                                   .result = {}});
                }
            }
            if (batch.moves.empty()) {
                return;
            }
            (void)journaled.prepareMovesBack(batch.moves); // a failure is every move's result
            renamer.submit([&journaled, &pool, &batch] {
                journaled.moveItemsBack(batch.moves);
                pool.submit([&journaled, &batch] {
                    journaled.finishMovesBack(batch.moves);
                    settleBatch(batch.moves, batch.items);
                    batch = {};
                });
            });
        });
    }
    // Examining submits renames and renaming submits finishing, so the pools drain in that order.
    pool.wait();
    renamer.wait();
    pool.wait();
}

// The workers an undo takes: as many as a run of the operation would, for the metadata.
std::size_t undoWorkers(std::int64_t asked) {
    const std::int64_t workers =
        asked > 0 ? asked : LightningScheduler::shared().metadataConcurrency();
    return static_cast<std::size_t>(std::clamp<std::int64_t>(workers, 1, 64));
}

} // namespace

std::optional<std::string> defaultUndoTarget(const std::vector<HistoryEntry>& history) {
    for (const HistoryEntry& entry : history) {
        if (!entry.isUndo() && entry.state != OperationState::undone) {
            return entry.id();
        }
    }
    return std::nullopt;
}

UndoResult undoOperation(const std::string& id, FileSystem& fs, const UndoOptions& options) {
    UndoResult result;
    result.operationId = id;
    const Path folder = options.journal.folder.empty() ? journalFolder() : options.journal.folder;
    std::vector<HistoryEntry> history = readHistoryOf(folder, id);
    const auto target = std::find_if(history.begin(), history.end(),
                                     [&](const HistoryEntry& entry) { return entry.id() == id; });
    if (target == history.end()) {
        result.error = std::make_error_code(std::errc::no_such_file_or_directory);
        return result;
    }
    JournalContents& journal = target->journal;
    result.operationTitle = journal.header.title;

    Undoer undoer(fs);
    const std::set<std::uint64_t> done = undoer.takenBack(*target, history);
    std::vector<Reversal> reversals;
    std::vector<Path> strayInfos;
    for (auto it = journal.steps.rbegin(); it != journal.steps.rend(); ++it) {
        if (done.contains(it->intent.step.number)) {
            continue;
        }
        const std::uint64_t number = it->intent.step.number;
        if (const auto redo = undoer.lastRedo(*target, *it, history)) {
            const JournalStep& putBack = *redo->second;
            reversals.push_back(
                Reversal{number, putBack.intent.step.action, putBack.intent.step.source,
                         undoer.locate(putBack, redo->first->journal.header.startedNanoseconds)});
            continue;
        }
        Located located = undoer.locate(*it, journal.header.startedNanoseconds);
        strayInfos.insert(strayInfos.end(), located.strayInfos.begin(), located.strayInfos.end());
        if (located.acted) {
            reversals.push_back(Reversal{number, it->intent.step.action,
                                         std::move(it->intent.step.source), std::move(located)});
        }
        // The operation's steps are not read again: what they hold goes as the reversals grow,
        // so the journal and its reversals are not held twice.
        *it = {};
    }
    journal.steps = {};
    // An operation that ran to its end wrote a step's intent before each step acted; only an
    // interrupted one can have acted on an item it had only announced (its last records lost).
    if (!journal.end) {
        for (const AnnouncedItem& item : journal.announcedOnly) {
            if (auto reversal = undoer.locateAnnounced(item)) {
                reversals.push_back(std::move(*reversal));
            }
        }
    }
    for (const Path& info : strayInfos) {
        ::unlink(info.c_str());
    }
    if (reversals.empty()) {
        result.nothingToUndo = true;
        return result;
    }

    OperationHeader header;
    header.operation = "undo";
    header.title = "Undo " + journal.header.title;
    header.roots = journal.header.roots;
    header.references = journal.header.references;
    header.excluded = journal.header.excluded;
    header.undoOf = id;
    JournalSettings settings = options.journal;
    settings.folder = folder;
    auto operation = JournaledOperation::start(header, fs, settings, result.error);
    if (!operation) {
        return result;
    }
    result.undoId = operation->header().id;
    if (options.started) {
        options.started(*operation);
    }
    JournalingFileSystem& journaled = operation->fileSystem();
    // The folders to remove, announced together: their records then need one flush for all of
    // them instead of one each.
    for (const Reversal& reversal : reversals) {
        if (reversal.action == StepAction::createFolder) {
            journaled.announceWrite(reversal.located.at);
        }
    }
    WorkerPool pool("Nuvato.Undo.Queue", undoWorkers(options.workers));
    for (const auto& [begin, end] : independentRuns(reversals)) {
        if (journaled.stopRequested()) {
            result.cancelled = true;
            break;
        }
        if (isFolderReversal(reversals[begin])) {
            undoer.reverseFolder(journaled, reversals[begin], result);
            continue;
        }
        std::vector<ItemReversal> items(end - begin);
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].reversal = &reversals[begin + i];
        }
        const auto eachAtOnce = [&pool, &items](auto action) {
            constexpr std::size_t perTask = 64;
            for (std::size_t first = 0; first < items.size(); first += perTask) {
                const std::size_t last = std::min(items.size(), first + perTask);
                pool.submit([&items, action, first, last] {
                    for (std::size_t i = first; i < last; ++i) {
                        action(items[i]);
                    }
                });
            }
            pool.wait();
        };
        moveBackInBatches(journaled, undoer, pool, items);
        // Folders that are gone on the way back are made once each, before the moves.
        std::set<Path> made;
        for (ItemReversal& work : items) {
            const Path parent = work.place.parent_path();
            if (work.folderMissing && made.insert(parent).second && !journaled.exists(parent)) {
                // One that cannot be made shows as a failed move.
                (void)journaled.createFolder(parent);
            }
        }
        eachAtOnce([&](ItemReversal& work) {
            if (work.ready && !work.batched && !work.undone && !work.problem && !work.stopped) {
                undoer.putBack(journaled, work);
            }
        });
        for (ItemReversal& work : items) {
            if (work.problem) {
                result.notUndone.push_back(std::move(*work.problem));
            } else if (work.stopped) {
                result.cancelled = true;
            } else if (work.undone) {
                ++result.stepsUndone;
                if (!work.place.empty() && work.place != work.reversal->original) {
                    result.renamed.push_back(UndoPlacement{work.reversal->original, work.place});
                }
            }
        }
    }
    (void)operation->finish();
    return result;
}

} // namespace nuvato
