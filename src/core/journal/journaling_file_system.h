// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The FileSystem every run, apply and undo goes through: each write is recorded in the
// operation's journal before it acts and its outcome just after, so the operation can be undone,
// also after a crash. Reads pass straight through. After a stop request every further write fails
// with operation_canceled without acting, and reads of contents and listings fail the same way, so
// an engine counts them and finishes quickly.

#include "core/journal/journal_writer.h"
#include "core/platform/file_system.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace nuvato {

// Identities of items, with each device's file-system id read once.
class IdentityCache {
public:
    explicit IdentityCache(FileSystem& fs) : fs_(fs) {}
    std::optional<ItemIdentity> identity(const Path& path);
    // The identity of an item whose status was just read, without reading it again (only a new
    // device's file-system id is asked for).
    std::optional<ItemIdentity> identity(const Path& path, const ItemStatus& status);

private:
    FileSystem& fs_;
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::uint64_t> fileSystemIds_;
};

// One move of an undo's batch (JournalingFileSystem::moveItemsBack): `from` back to `to`,
// taking back step `undoes`. The paths are the caller's and outlive the batch: an undo of a
// hundred thousand moves holds them once.
struct MoveBack {
    const Path* from = nullptr;
    const Path* to = nullptr;
    std::uint64_t undoes = 0;
    // The status of `from` as the undo just read it, which spares reading it again.
    std::optional<ItemStatus> known;
    // The journal's number for the step, once prepared; 0 otherwise.
    std::uint64_t step = 0;
    std::error_code result;
};

class JournalingFileSystem final : public FileSystem {
public:
    JournalingFileSystem(FileSystem& inner, JournalWriter& journal, IdentityCache& identities);
    // Without a journal (a run the user asked not to journal): writes pass straight through, and
    // only a stop request is honoured.
    explicit JournalingFileSystem(FileSystem& inner);

    // Thread-safe; the steps acting at that moment finish.
    void requestStop() { stopRequested_ = true; }
    [[nodiscard]] bool stopRequested() const { return stopRequested_; }
    // The writes of an undo, each taking back step `undoes` of the operation being undone. The
    // number goes with the write, so an undo may take back many steps at once.
    std::error_code moveItemBack(const Path& from, const Path& to, std::uint64_t undoes);
    std::error_code restoreFromTrash(const TrashedItem& item, const Path& to, std::uint64_t undoes);
    std::error_code trashItemAgain(const Path& item, std::uint64_t undoes);
    std::error_code removeEmptyFolder(const Path& folder, std::uint64_t undoes);
    std::error_code createFolderAgain(const Path& folder, std::uint64_t undoes);
    // Many moves of an undo, in three calls as prepareMoves, moveItemsInto and finishMoves are
    // for a run: the intents of the batch in one write and one flush, then the renames (never
    // replacing anything) with no journal write each, then their outcomes together. An error from
    // prepareMovesBack is every move's result, and none of them may act.
    std::error_code prepareMovesBack(std::span<MoveBack> moves);
    void moveItemsBack(std::span<MoveBack> moves);
    void finishMovesBack(std::span<MoveBack> moves);

    using FileSystem::announceWrite;
    using FileSystem::createFolder;
    using FileSystem::moveItem;
    using FileSystem::trashItem;

    std::error_code listNames(const Path& folder, std::vector<std::string>& names) override;
    std::error_code listEntries(const Path& folder, bool skipHidden,
                                std::vector<WalkEntry>& entries) override;
    std::error_code status(const Path& path, ItemStatus& status) override;
    std::error_code resourceValues(const Path& path, ResourceValues& values) override;
    std::error_code identity(const Path& path, ItemIdentity& identity) override;
    std::error_code statusAndIdentity(const Path& path, ItemStatus& status,
                                      ItemIdentity& identity) override;
    bool exists(const Path& path) override;
    std::unique_ptr<DirectoryWalk> walk(const Path& root, const WalkOptions& options,
                                        std::error_code& ec) override;
    std::error_code createFolder(const Path& folder, const StepNote& note) override;
    std::error_code moveItem(const Path& from, const Path& to, const StepNote& note) override;
    // The folders missing on the way are journaled steps; the inner file system holds the folder,
    // so moves into it keep its guarantee that they land there.
    std::unique_ptr<PlacementFolder> openPlacementFolder(const Path& root, const Path& relative,
                                                         const StepNote& note,
                                                         std::error_code& ec) override;
    std::error_code moveItemInto(const Path& from, PlacementFolder& folder, const std::string& name,
                                 const StepNote& note) override;
    // The intents of the whole batch go out in one write and one flush; the moves then act without
    // a journal write each, and their outcomes follow together.
    std::error_code prepareMoves(std::span<PlannedMove> moves) override;
    void moveItemsInto(std::span<PlannedMove> moves) override;
    void finishMoves(std::span<PlannedMove> moves) override;
    std::error_code trashItem(const Path& item, const StepNote& note, TrashedItem& where) override;
    void keepItem(const Path& item, const StepNote& note) override;
    void announceWrite(const Path& item, const std::optional<ItemStatus>& known) override;
    std::error_code restoreFromTrash(const TrashedItem& item, const Path& to) override;
    std::error_code removeEmptyFolder(const Path& folder) override;
    std::unique_ptr<ReadHandle> openForReading(const Path& file, std::error_code& ec) override;
    std::error_code readWholeFile(const Path& file, std::size_t maxBytes,
                                  std::string& contents) override;
    std::error_code readPropertyList(const Path& file, PropertyListDictionary& dictionary) override;
    std::error_code readLinkTarget(const Path& link, std::string& target) override;

private:
    // Records the intent, runs the action, records the outcome.
    template <typename Action>
    std::error_code journaled(StepIntent intent, Action action);
    static StepIntent intentFor(StepAction action, const Path& source, const Path& destination,
                                const StepNote& note, std::uint64_t undoes = 0);
    std::error_code createFolder(const Path& folder, const StepNote& note, std::uint64_t undoes);
    std::error_code trashItem(const Path& item, const StepNote& note, TrashedItem& where,
                              std::uint64_t undoes);
    [[nodiscard]] std::error_code stopped() const;
    // The outcome of a batch's move that was prepared as step `step`.
    JournalOutcome outcomeOf(std::uint64_t step, const Path& from, const Path& to,
                             const std::optional<ItemStatus>& known, std::error_code result);

    FileSystem& inner_;
    JournalWriter* journal_ = nullptr;
    IdentityCache* identities_ = nullptr;
    std::atomic<bool> stopRequested_{false};
};

} // namespace nuvato
