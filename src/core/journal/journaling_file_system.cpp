// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journaling_file_system.h"

#include <algorithm>
#include <chrono>

namespace nuvato {
namespace {

// Wraps another file system so that changes leave an intent and an outcome in a journal around the
// moment they act. Single moves, trashing, restoring and folder removal share journaled(), while
// createFolder() and the batch moves write their intents together before acting. A batch runs in
// the order prepare, move, finish, and the step number kept in each move ties the three calls: 0
// means that the move has no intent of its own yet. The stop flag is shared with the walks handed
// out and is looked at before a change starts, not while it acts.
std::int64_t nanosecondsOf(Timestamp time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

std::error_code canceled() {
    return std::make_error_code(std::errc::operation_canceled);
}

// A walk that ends as soon as a stop is requested.
class StoppableWalk final : public DirectoryWalk {
public:
    // Holds a reference to the stop flag of the file system that made it, so a walk must not
    // outlive that file system.
    StoppableWalk(std::unique_ptr<DirectoryWalk> inner, const std::atomic<bool>& stop)
        : inner_(std::move(inner)), stop_(stop) {}
    std::optional<WalkEntry> next() override {
        // A stop looks just like the normal end of the walk; a caller that must tell the two apart
        // has to ask for the stop itself.
        if (stop_) {
            return std::nullopt;
        }
        return inner_->next();
    }
    void skipDescendants() override { inner_->skipDescendants(); }

private:
    std::unique_ptr<DirectoryWalk> inner_;
    const std::atomic<bool>& stop_;
};

} // namespace

// Reads the status first and leaves the rest to the overload below; an item whose status cannot be
// read has no identity here.
std::optional<ItemIdentity> IdentityCache::identity(const Path& path) {
    ItemStatus status;
    if (fs_.status(path, status)) {
        return std::nullopt;
    }
    return identity(path, status);
}

// Size, times and inode come from the given status, so they describe the item as it was when that
// was read. The path is used just when the device is not in the cache, which lets a caller ask
// about an item that has since moved away, as outcomeOf() does.
std::optional<ItemIdentity> IdentityCache::identity(const Path& path, const ItemStatus& status) {
    std::optional<std::uint64_t> fileSystemId;
    {
        // The lock covers the lookup alone and is free again while the file system is asked. Two
        // threads may therefore both miss the same device and both ask; the later one simply
        // stores its answer over the first.
        const std::lock_guard lock(mutex_);
        const auto it = fileSystemIds_.find(status.id.device);
        if (it != fileSystemIds_.end()) {
            fileSystemId = it->second;
        }
    }
    if (!fileSystemId) {
        ItemIdentity full;
        if (fs_.identity(path, full)) {
            return std::nullopt;
        }
        const std::lock_guard lock(mutex_);
        fileSystemIds_[full.device] = full.fileSystemId;
        fileSystemId = full.fileSystemId;
    }
    return ItemIdentity{.fileSystemId = *fileSystemId,
                        .device = status.id.device,
                        .inode = status.id.inode,
                        .size = status.size,
                        .modifiedNanoseconds = nanosecondsOf(status.modified),
                        .changedNanoseconds = nanosecondsOf(status.changed)};
}

JournalingFileSystem::JournalingFileSystem(FileSystem& inner, JournalWriter& journal,
                                           IdentityCache& identities)
    : inner_(inner), journal_(&journal), identities_(&identities) {}

// Leaves journal_ and identities_ null. Code that uses identities_ must therefore run only after
// journal_ has been checked.
JournalingFileSystem::JournalingFileSystem(FileSystem& inner) : inner_(inner) {}

// An empty error code tests as false, so callers can write the check and the early return as one
// if statement.
std::error_code JournalingFileSystem::stopped() const {
    return stopRequested_ ? canceled() : std::error_code();
}

StepIntent JournalingFileSystem::intentFor(StepAction action, const Path& source,
                                           const Path& destination, const StepNote& note,
                                           std::uint64_t undoes) {
    StepIntent intent;
    intent.step.action = action;
    intent.step.source = source;
    intent.step.destination = destination;
    intent.step.note = note;
    intent.undoes = undoes;
    return intent;
}

// The action gets the outcome to fill in, above all the destination, which the identity lookup
// afterwards depends on. It returns the error of the write itself, and that is what the caller
// sees.
template <typename Action>
std::error_code JournalingFileSystem::journaled(StepIntent intent, Action action) {
    if (auto ec = stopped()) {
        return ec;
    }
    JournalOutcome outcome;
    // The action still needs an outcome to write to, but without a journal it is thrown away.
    if (!journal_) {
        return action(outcome);
    }
    // If the intent cannot be recorded the action does not run, so no change happens that the
    // journal knows nothing about.
    if (auto ec = journal_->recordIntent(intent)) {
        return ec;
    }
    // recordIntent() has filled in the number by now; the outcome carries the same one so that the
    // two can be matched.
    outcome.number = intent.step.number;
    const std::error_code ec = action(outcome);
    outcome.done = !ec;
    // The destination may be set even though the action failed, so the error is tested first and
    // no identity is read for a place the item did not reach.
    if (ec) {
        outcome.failure = ec.message();
    } else if (!outcome.destination.empty()) {
        outcome.identityAfter = identities_->identity(outcome.destination);
    }
    markAsIntended(intent, outcome);
    journal_->recordOutcome(outcome);
    if (!ec) {
        journal_->settle(intent.step.source);
    }
    return ec;
}

std::error_code JournalingFileSystem::listNames(const Path& folder,
                                                std::vector<std::string>& names) {
    if (auto ec = stopped()) {
        return ec;
    }
    return inner_.listNames(folder, names);
}

std::error_code JournalingFileSystem::listEntries(const Path& folder, bool skipHidden,
                                                  std::vector<WalkEntry>& entries) {
    if (auto ec = stopped()) {
        return ec;
    }
    return inner_.listEntries(folder, skipHidden, entries);
}

// This and the next queries, down to exists(), do not look at the stop flag, so they still answer
// after a stop request.
std::error_code JournalingFileSystem::status(const Path& path, ItemStatus& status) {
    return inner_.status(path, status);
}

std::error_code JournalingFileSystem::resourceValues(const Path& path, ResourceValues& values) {
    return inner_.resourceValues(path, values);
}

std::error_code JournalingFileSystem::identity(const Path& path, ItemIdentity& identity) {
    return inner_.identity(path, identity);
}

std::error_code JournalingFileSystem::statusAndIdentity(const Path& path, ItemStatus& status,
                                                        ItemIdentity& identity) {
    return inner_.statusAndIdentity(path, status, identity);
}

bool JournalingFileSystem::exists(const Path& path) {
    return inner_.exists(path);
}

std::unique_ptr<DirectoryWalk>
JournalingFileSystem::walk(const Path& root, const WalkOptions& options, std::error_code& ec) {
    // The assignment also clears an error left in ec by an earlier call when no stop was
    // requested.
    if ((ec = stopped())) {
        return nullptr;
    }
    auto walk = inner_.walk(root, options, ec);
    if (!walk) {
        return nullptr;
    }
    return std::make_unique<StoppableWalk>(std::move(walk), stopRequested_);
}

std::error_code JournalingFileSystem::createFolder(const Path& folder, const StepNote& note) {
    return createFolder(folder, note, 0);
}

// Carries no note; the step number it takes back is what sets it apart from an ordinary creation.
std::error_code JournalingFileSystem::createFolderAgain(const Path& folder, std::uint64_t undoes) {
    return createFolder(folder, {}, undoes);
}

std::error_code JournalingFileSystem::createFolder(const Path& folder, const StepNote& note,
                                                   std::uint64_t undoes) {
    if (auto ec = stopped()) {
        return ec;
    }
    if (!journal_) {
        return inner_.createFolder(folder);
    }
    // One step for each folder that is made, the outermost first, so undo removes exactly the
    // folders the operation made and nothing that was there before.
    std::vector<Path> missing;
    // Climbs from the folder towards the root and collects what is missing. With /a present and
    // /a/b/c wanted, it collects /a/b/c and /a/b, then ends at /a. An error other than "no such
    // file" ends the climb too, since it does not show that the folder is missing.
    for (Path p = folder; !p.empty(); p = p.parent_path()) {
        ItemStatus found;
        if (inner_.status(p, found) != std::errc::no_such_file_or_directory) {
            break;
        }
        missing.push_back(p);
        // The root is its own parent, so without this check the loop would not end there. A
        // relative path ends by becoming empty instead.
        if (p == p.parent_path()) {
            break;
        }
    }
    // Nothing was found missing, so there is no step to record, and the inner file system decides
    // whether this is success or an error.
    if (missing.empty()) {
        return inner_.createFolder(folder, note);
    }
    // Collected innermost first, so turned round: /a/b/c, /a/b becomes /a/b, /a/b/c.
    std::reverse(missing.begin(), missing.end());
    std::vector<StepIntent> intents;
    intents.reserve(missing.size());
    // The outermost folder is the step taken back; the others are made on its way.
    for (const Path& p : missing) {
        intents.push_back(intentFor(StepAction::createFolder, p, {}, note, undoes));
        // Cleared after the first round, so a single step claims to take back the old one. With
        // undoes 7 and two folders, the intents carry 7 and 0.
        undoes = 0;
    }
    // The intents of all the levels must be in the journal before the single call below makes
    // them.
    if (auto ec = journal_->recordIntents(intents)) {
        return ec;
    }
    const std::error_code ec = inner_.createFolder(folder, note);
    // The one error code cannot tell how far the call got, so each level is looked up on disk. If
    // /a/b was made and /a/b/c failed, the first step is recorded as done and the second as
    // failed, and undo still knows about /a/b.
    for (const StepIntent& intent : intents) {
        JournalOutcome outcome;
        outcome.number = intent.step.number;
        ItemStatus made;
        outcome.done = !inner_.status(intent.step.source, made) && made.type == ItemType::directory;
        if (outcome.done) {
            outcome.destination = intent.step.source;
            outcome.identityAfter = identities_->identity(intent.step.source);
        } else {
            // A folder can be absent although the call reported no error; the generic I/O error
            // then keeps the failure text from reading like a success.
            outcome.failure = (ec ? ec : std::make_error_code(std::errc::io_error)).message();
        }
        journal_->recordOutcome(outcome);
    }
    return ec;
}

std::error_code JournalingFileSystem::moveItem(const Path& from, const Path& to,
                                               const StepNote& note) {
    return journaled(intentFor(StepAction::move, from, to, note), [&](JournalOutcome& outcome) {
        // Set before the move because journaled() reads the identity there once the move has
        // succeeded; after a failure it is not looked up.
        outcome.destination = to;
        return inner_.moveItem(from, to, note);
    });
}

std::error_code JournalingFileSystem::moveItemBack(const Path& from, const Path& to,
                                                   std::uint64_t undoes) {
    return journaled(intentFor(StepAction::move, from, to, {}, undoes),
                     [&](JournalOutcome& outcome) {
                         outcome.destination = to;
                         return inner_.moveItem(from, to, {});
                     });
}

std::unique_ptr<PlacementFolder> JournalingFileSystem::openPlacementFolder(const Path& root,
                                                                           const Path& relative,
                                                                           const StepNote& note,
                                                                           std::error_code& ec) {
    if ((ec = stopped())) {
        return nullptr;
    }
    // One level at a time and never through a link: each folder above is known to be a real one
    // when the next is made.
    Path folder = root;
    // For the relative path x/y below /r this checks /r/x and then /r/x/y. Folders already there
    // are passed over and leave no step.
    for (const Path& component : relative) {
        folder /= component;
        ItemStatus found;
        const std::error_code missing = inner_.status(folder, found);
        if (missing == std::errc::no_such_file_or_directory) {
            // Goes through the journaling createFolder(), so each level becomes a step. If the
            // root itself is missing, the first call records and makes it as well. A stop request
            // between two levels ends the loop here with the canceled error.
            if ((ec = createFolder(folder, note))) {
                return nullptr;
            }
        } else if (missing || found.type != ItemType::directory) {
            break; // the inner file system refuses it, with the reason
        }
    }
    return inner_.openPlacementFolder(root, relative, note, ec);
}

std::error_code JournalingFileSystem::moveItemInto(const Path& from, PlacementFolder& folder,
                                                   const std::string& name, const StepNote& note) {
    // The full path is for the journal and the identity lookup; the move itself goes by the open
    // folder and the name.
    const Path to = folder.path() / name;
    return journaled(intentFor(StepAction::move, from, to, note), [&](JournalOutcome& outcome) {
        outcome.destination = to;
        return inner_.moveItemInto(from, folder, name, note);
    });
}

// Fills in the step number of each move, or the same error in each result. Every move must have
// its folder and its note set when there is a journal, as both are dereferenced. Without a journal
// the steps are left as they are.
std::error_code JournalingFileSystem::prepareMoves(std::span<PlannedMove> moves) {
    std::error_code ec = stopped();
    if (!ec && journal_) {
        std::vector<StepIntent> intents;
        intents.reserve(moves.size());
        for (const PlannedMove& move : moves) {
            StepIntent& intent = intents.emplace_back(intentFor(
                StepAction::move, move.from, move.folder->path() / move.name, *move.note));
            // The identity comes from the status the caller has already read; without one the
            // intent goes out with no source identity.
            if (move.known) {
                intent.step.sourceIdentity = identities_->identity(move.from, *move.known);
            }
        }
        ec = journal_->recordIntents(intents);
        // intents was filled in the order of moves, so the same index belongs to the same move.
        // After an error no number is handed out.
        for (std::size_t i = 0; !ec && i < moves.size(); ++i) {
            moves[i].step = intents[i].step.number;
        }
    }
    if (ec) {
        for (PlannedMove& move : moves) {
            move.result = ec;
        }
    }
    return ec;
}

void JournalingFileSystem::moveItemsInto(std::span<PlannedMove> moves) {
    std::error_code refused;
    for (PlannedMove& move : moves) {
        if (move.result) {
            continue; // never prepared
        }
        // A refusal concerns the placement and not one item, so it is kept for the rest of the
        // batch. If the second of three moves is refused, the third gets the same error without
        // being tried.
        if (refused) {
            move.result = refused;
        } else if (const std::error_code ec = stopped()) {
            // Asked again for each move, so a stop takes effect in the middle of a batch. The
            // moves already prepared get this error, and finishMoves() records them as failed.
            move.result = ec;
        } else if (journal_ && move.step == 0) {
            // A move without an intent takes the single route, which records its own intent and
            // outcome. Its step stays 0, so finishMoves() passes over it and nothing is recorded
            // twice.
            move.result = moveItemInto(move.from, *move.folder, move.name, *move.note);
        } else {
            move.result = inner_.moveItemInto(move.from, *move.folder, move.name, *move.note);
        }
        if (isPlacementRefusal(move.result)) {
            refused = move.result;
        }
    }
}

// Needs the identity cache and so a journal; both callers return early without one.
JournalOutcome JournalingFileSystem::outcomeOf(std::uint64_t step, const Path& from, const Path& to,
                                               const std::optional<ItemStatus>& known,
                                               std::error_code result) {
    JournalOutcome outcome;
    outcome.number = step;
    outcome.done = !result;
    if (outcome.done) {
        outcome.destination = to;
        outcome.identityAfter = identities_->identity(outcome.destination);
        // The intents of the batch ended with the prepare call, so the parts needed here are put
        // together again: number, destination and source identity.
        StepIntent intent;
        intent.step.number = step;
        intent.step.destination = outcome.destination;
        if (known) {
            // The item has already left this path. The status from before the move supplies the
            // values, and the device was normally cached while preparing, so the path need not be
            // read.
            intent.step.sourceIdentity = identities_->identity(from, *known);
        }
        markAsIntended(intent, outcome);
    } else {
        outcome.failure = result.message();
    }
    return outcome;
}

void JournalingFileSystem::finishMoves(std::span<PlannedMove> moves) {
    if (!journal_) {
        return;
    }
    std::vector<JournalOutcome> outcomes;
    outcomes.reserve(moves.size());
    for (const PlannedMove& move : moves) {
        // Step 0 means that the move was not prepared or has recorded itself, so there is no open
        // intent to close.
        if (move.step != 0) {
            outcomes.push_back(outcomeOf(move.step, move.from, move.folder->path() / move.name,
                                         move.known, move.result));
        }
    }
    journal_->recordOutcomes(outcomes);
}

// The counterpart of prepareMoves() for an undo: each intent also names the step it takes back,
// and both paths must be set.
std::error_code JournalingFileSystem::prepareMovesBack(std::span<MoveBack> moves) {
    std::error_code ec = stopped();
    if (!ec && journal_) {
        std::vector<StepIntent> intents;
        intents.reserve(moves.size());
        for (const MoveBack& move : moves) {
            StepIntent& intent = intents.emplace_back(
                intentFor(StepAction::move, *move.from, *move.to, {}, move.undoes));
            if (move.known) {
                intent.step.sourceIdentity = identities_->identity(*move.from, *move.known);
            }
        }
        ec = journal_->recordIntents(intents);
        for (std::size_t i = 0; !ec && i < moves.size(); ++i) {
            moves[i].step = intents[i].step.number;
        }
    }
    if (ec) {
        for (MoveBack& move : moves) {
            move.result = ec;
        }
    }
    return ec;
}

// Unlike moveItemsInto(), one failure does not carry over to the next move, as each has its own
// destination.
void JournalingFileSystem::moveItemsBack(std::span<MoveBack> moves) {
    for (MoveBack& move : moves) {
        if (move.result) {
            continue; // never prepared
        }
        if (const std::error_code ec = stopped()) {
            move.result = ec;
        } else if (journal_ && move.step == 0) {
            move.result = moveItemBack(*move.from, *move.to, move.undoes);
        } else {
            move.result = inner_.moveItem(*move.from, *move.to, {});
        }
    }
}

void JournalingFileSystem::finishMovesBack(std::span<MoveBack> moves) {
    if (!journal_) {
        return;
    }
    std::vector<JournalOutcome> outcomes;
    outcomes.reserve(moves.size());
    for (const MoveBack& move : moves) {
        if (move.step != 0) {
            outcomes.push_back(outcomeOf(move.step, *move.from, *move.to, move.known, move.result));
        }
    }
    journal_->recordOutcomes(outcomes);
}

std::error_code JournalingFileSystem::trashItemAgain(const Path& item, std::uint64_t undoes) {
    // The place in the trash is not handed to the caller, but it still reaches the journal through
    // the outcome.
    TrashedItem where;
    return trashItem(item, {}, where, undoes);
}

std::error_code JournalingFileSystem::trashItem(const Path& item, const StepNote& note,
                                                TrashedItem& where) {
    return trashItem(item, note, where, 0);
}

std::error_code JournalingFileSystem::trashItem(const Path& item, const StepNote& note,
                                                TrashedItem& where, std::uint64_t undoes) {
    return journaled(intentFor(StepAction::moveToTrash, item, {}, note, undoes),
                     [&](JournalOutcome& outcome) {
                         // The item's place in the trash is known only after the call, so the
                         // outcome is filled in afterwards, unlike for a move.
                         const std::error_code ec = inner_.trashItem(item, note, where);
                         outcome.destination = where.file;
                         outcome.trashFolder = where.trashFolder;
                         outcome.trashInfo = where.info;
                         return ec;
                     });
}

void JournalingFileSystem::keepItem(const Path& item, const StepNote& note) {
    inner_.keepItem(item, note);
}

// Records no step and does not look at the stop flag. The journal hears of the write before the
// inner file system does, with an identity if the caller knew the status.
void JournalingFileSystem::announceWrite(const Path& item, const std::optional<ItemStatus>& known) {
    if (journal_) {
        journal_->announce(item, known ? identities_->identity(item, *known) : std::nullopt);
    }
    inner_.announceWrite(item, known);
}

std::error_code JournalingFileSystem::restoreFromTrash(const TrashedItem& item, const Path& to) {
    return restoreFromTrash(item, to, 0);
}

std::error_code JournalingFileSystem::restoreFromTrash(const TrashedItem& item, const Path& to,
                                                       std::uint64_t undoes) {
    return journaled(intentFor(StepAction::restoreFromTrash, item.file, to, {}, undoes),
                     [&](JournalOutcome& outcome) {
                         outcome.destination = to;
                         return inner_.restoreFromTrash(item, to);
                     });
}

std::error_code JournalingFileSystem::removeEmptyFolder(const Path& folder) {
    return removeEmptyFolder(folder, 0);
}

std::error_code JournalingFileSystem::removeEmptyFolder(const Path& folder, std::uint64_t undoes) {
    return journaled(intentFor(StepAction::removeFolder, folder, {}, {}, undoes),
                     [&](JournalOutcome& outcome) {
                         const std::error_code ec = inner_.removeEmptyFolder(folder);
                         // Nothing is there afterwards, so there is no identity to keep.
                         outcome.destination.clear();
                         return ec;
                     });
}

std::unique_ptr<ReadHandle> JournalingFileSystem::openForReading(const Path& file,
                                                                 std::error_code& ec) {
    if ((ec = stopped())) {
        return nullptr;
    }
    return inner_.openForReading(file, ec);
}

std::error_code JournalingFileSystem::readWholeFile(const Path& file, std::size_t maxBytes,
                                                    std::string& contents) {
    if (auto ec = stopped()) {
        return ec;
    }
    return inner_.readWholeFile(file, maxBytes, contents);
}

std::error_code JournalingFileSystem::readPropertyList(const Path& file,
                                                       PropertyListDictionary& dictionary) {
    if (auto ec = stopped()) {
        return ec;
    }
    return inner_.readPropertyList(file, dictionary);
}

std::error_code JournalingFileSystem::readLinkTarget(const Path& link, std::string& target) {
    if (auto ec = stopped()) {
        // Emptied so that text left from an earlier call is not taken for this link's target.
        target.clear();
        return ec;
    }
    return inner_.readLinkTarget(link, target);
}

} // namespace nuvato
