// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A FileSystem decorator that fails chosen calls, by operation and path, and runs test code
// between two steps of an engine. We run as root, where permissions stop nothing, so this is how
// failure paths are reached. Thread-safe: engines call it from their worker pools.

#include "core/platform/file_system.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace nuvato::test {

class FaultyFileSystem final : public FileSystem {
public:
    enum class Op {
        listNames,
        listEntries,
        status,
        resourceValues,
        exists,       // a fault makes exists() answer false, as any lstat error does
        walk,         // the walk of that root cannot be started (nullptr)
        walkEnter,    // a directory met inside a walk cannot be read: not entered, onError called
        walkValues,   // an item met inside a walk comes without resource values
        createFolder, // also the opening of a placement folder, by its full path
        moveItem,     // matches the source or the destination; also a move into a placement folder
        trashItem,
        openForReading,
        read, // reads through a handle opened on that path
        seek,
        readWholeFile,
        readPropertyList,
        identity,
        restoreFromTrash, // matches the Trash name or the place it goes back to
        removeEmptyFolder,
        readLinkTarget,
    };

    explicit FaultyFileSystem(FileSystem& inner = localFileSystem());

    // Calls of op on exactly this path fail with error; the first afterCalls of them still pass.
    void failOn(Op op, const Path& path, std::error_code error, std::size_t afterCalls = 0);
    void failOn(Op op, const Path& path, std::errc error, std::size_t afterCalls = 0) {
        failOn(op, path, std::make_error_code(error), afterCalls);
    }
    // Calls of op on this path or anything below it fail.
    void failUnder(Op op, const Path& folder, std::errc error = std::errc::io_error);
    // Every call of op fails.
    void failAll(Op op, std::errc error = std::errc::io_error);
    void clearFaults();

    // Runs before every call of op reaches the wrapped file system, with the call's path (the
    // source for moveItem), outside any lock: it may use the file system itself, for instance to
    // make an item vanish or appear between an engine's check and its action.
    using Hook = std::function<void(const Path&)>;
    void beforeCall(Op op, Hook hook);
    // Runs once, before the next call of op on exactly this path.
    void beforeNextCall(Op op, const Path& path, std::function<void()> hook);

    // Calls made so far, faulted ones included.
    [[nodiscard]] std::size_t calls(Op op) const;
    [[nodiscard]] std::size_t calls(Op op, const Path& path) const;

    [[nodiscard]] FileSystem& inner() const { return inner_; }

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
    bool exists(const Path& path) override;
    // Faulted and hooked as a status call on the link.
    std::unique_ptr<DirectoryWalk> walk(const Path& root, const WalkOptions& options,
                                        std::error_code& ec) override;
    std::error_code createFolder(const Path& folder, const StepNote& note) override;
    std::error_code moveItem(const Path& from, const Path& to, const StepNote& note) override;
    std::unique_ptr<PlacementFolder> openPlacementFolder(const Path& root, const Path& relative,
                                                         const StepNote& note,
                                                         std::error_code& ec) override;
    std::error_code moveItemInto(const Path& from, PlacementFolder& folder, const std::string& name,
                                 const StepNote& note) override;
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

    // Counts the call, runs its hooks and answers the fault it meets, if any. Public for the
    // handle and walk wrappers.
    std::error_code enter(Op op, const Path& path, const Path* otherPath = nullptr);

private:
    struct Fault {
        Op op;
        std::string path; // empty: every path
        bool below;       // path or anything below it
        std::error_code error;
        std::size_t passesLeft;
    };
    struct OnceHook {
        Op op;
        std::string path;
        std::function<void()> hook;
    };

    static bool matches(const Fault& fault, const std::string& path);

    FileSystem& inner_;
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    std::multimap<Op, Hook> hooks_;
    std::vector<OnceHook> onceHooks_;
    std::map<Op, std::size_t> callsByOp_;
    std::map<std::pair<Op, std::string>, std::size_t> callsByPath_;
};

} // namespace nuvato::test
