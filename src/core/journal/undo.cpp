// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/undo.h"

#include "core/journal/state_folder.h"
#include "core/journal/trash_search.h"
#include "core/safe_placement.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <unistd.h>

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
    void reverse(JournalingFileSystem& journaled, const Reversal& reversal, UndoResult& result);

private:
    std::optional<ItemIdentity> identityAt(const Path& path) { return identities_.identity(path); }
    bool isRecent(const Path& file, std::int64_t since);
    // The place an item goes back to: its own, or the next free numbered name when it is taken.
    Path placeFor(JournalingFileSystem& journaled, const Path& original);
    void problem(UndoResult& result, const Path& path, std::string reason) {
        result.notUndone.push_back(UndoProblem{path, std::move(reason)});
    }

    FileSystem& fs_;
    IdentityCache identities_;
    TrashSearch trash_;
};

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
    const Path folder = original.parent_path();
    if (!journaled.exists(folder)) {
        (void)journaled.createFolder(folder); // a folder that cannot be made shows as a failed move
    }
    if (!journaled.exists(original)) {
        return original;
    }
    return lightningUniqueDestination(original.filename().native(), folder, journaled);
}

void Undoer::reverse(JournalingFileSystem& journaled, const Reversal& reversal,
                     UndoResult& result) {
    const Located& located = reversal.located;
    const std::uint64_t number = reversal.undoes;
    const StepAction action = reversal.action;
    const Path& original = reversal.original;

    if (action == StepAction::createFolder) {
        ItemStatus status;
        if (journaled.status(located.at, status)) {
            return; // already gone: nothing is left to take back
        }
        if (status.type != ItemType::directory) {
            problem(result, located.at, "is no longer a folder");
            return;
        }
        journaled.setUndoing(number);
        if (auto ec = journaled.removeEmptyFolder(located.at)) {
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
    if (action == StepAction::removeFolder) {
        journaled.setUndoing(number);
        if (auto ec = journaled.createFolder(located.at)) {
            problem(result, located.at, "could not be made again: " + ec.message());
            return;
        }
        ++result.stepsUndone;
        return;
    }

    // The item must still be the one the operation left there.
    const auto now = identityAt(located.at);
    if (!now) {
        problem(result, original,
                action == StepAction::moveToTrash
                    ? "is no longer in the Trash"
                    : "is no longer at " + located.at.native() + " (moved on or removed)");
        return;
    }
    if (!located.expected || !sameItem(*now, *located.expected, located.changeTimeToo)) {
        problem(result, original,
                "was changed since the operation, so it stays at " + located.at.native());
        return;
    }

    std::error_code ec;
    Path placedAt;
    if (action == StepAction::restoreFromTrash) {
        // Taking back an undo's restore: the item goes to the Trash again.
        journaled.setUndoing(number);
        ec = journaled.trashItem(located.at);
    } else {
        placedAt = placeFor(journaled, original);
        journaled.setUndoing(number);
        ec = action == StepAction::moveToTrash
                 ? journaled.restoreFromTrash(located.trashed, placedAt)
                 : journaled.moveItem(located.at, placedAt);
    }
    if (ec) {
        problem(result, original, "could not be put back: " + ec.message());
        return;
    }
    ++result.stepsUndone;
    if (!placedAt.empty() && placedAt != original) {
        result.renamed.push_back(UndoPlacement{original, placedAt});
    }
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
    const std::vector<HistoryEntry> history = readHistory(folder);
    const auto target = std::find_if(history.begin(), history.end(),
                                     [&](const HistoryEntry& entry) { return entry.id() == id; });
    if (target == history.end()) {
        result.error = std::make_error_code(std::errc::no_such_file_or_directory);
        return result;
    }
    const JournalContents& journal = target->journal;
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
            reversals.push_back(Reversal{number, it->intent.step.action, it->intent.step.source,
                                         std::move(located)});
        }
    }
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
    // Announced, the steps' records go out thousands per flush instead of one flush each.
    for (const Reversal& reversal : reversals) {
        operation->fileSystem().announceWrite(reversal.located.at);
    }
    for (const Reversal& reversal : reversals) {
        if (operation->fileSystem().stopRequested()) {
            result.cancelled = true;
            break;
        }
        undoer.reverse(operation->fileSystem(), reversal, result);
    }
    (void)operation->finish();
    return result;
}

} // namespace nuvato
