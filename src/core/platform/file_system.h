// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every disk access of the engines goes through FileSystem. The local implementation is stateless
// and safe to share between threads; tests wrap it in a decorator that fails chosen calls.

#include "core/timestamp.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace nuvato {

using Path = std::filesystem::path;

// One item on disk, whatever path reached it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileId&, const FileId&) = default;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

// For sets and maps of items: inodes vary most, devices hardly at all.
struct FileIdHash {
    std::size_t operator()(const FileId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
};

enum class ItemType { regular, directory, symlink, other };

// What lstat says of an item: a symbolic link describes itself, never its target.
struct ItemStatus {
    ItemType type = ItemType::other;
    std::int64_t size = 0;
    Timestamp modified{};
    // The inode's change time: any rename, link or write moves it, so it tells a file replaced by
    // another of the same size and modification time (cp -p over it).
    Timestamp changed{};
    std::uint64_t linkCount = 1;
    FileId id;
};

// One item as plans, journals and every re-check before an action recognize it. fileSystemId is
// statfs's f_fsid, which stays the same across reboots and remounts where st_dev may not.
struct ItemIdentity {
    std::uint64_t fileSystemId = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    friend bool operator==(const ItemIdentity&, const ItemIdentity&) = default;
};

// Why a write is made, in the user's words. The disk ignores it; plans and journals keep it with
// the step ("Documents", "duplicate of Pictures/IMG_0001.jpg", "older build of Tool.app 2.1
// (120)").
struct StepNote {
    std::string reason;
    // The set the step belongs to: a duplicate group, a bill, a family, a category folder.
    std::string group;
    // For a removal: the item it is redundant with, which stays.
    Path keptItem;

    friend bool operator==(const StepNote&, const StepNote&) = default;
};

// Where a trashed item went: files/NAME and info/NAME.trashinfo of the Trash used.
struct TrashedItem {
    Path trashFolder;
    Path file;
    Path info;
};

// The resource values of an item met by a walk or a listing. Each value may be absent.
struct ResourceValues {
    std::optional<bool> isRegularFile;
    std::optional<bool> isDirectory;
    std::optional<bool> isSymbolicLink;
    std::optional<bool> isPackage;
    std::optional<std::int64_t> fileSize;
    std::optional<Timestamp> contentModified;
    std::optional<FileId> id;
    std::optional<std::uint64_t> linkCount;
};

// One item returned by a deep walk or a listing of URLs.
struct WalkEntry {
    Path path;
    // Absent when the item's values could not be read (the engines count that as their Parts say).
    std::optional<ResourceValues> values;
};

struct WalkOptions {
    // Leave out items whose name begins with "." and everything below them.
    bool skipHidden = true;
    // Return a package (see isPackageName) but do not enter it.
    bool skipPackageDescendants = true;
    // Called for a folder inside the walk that cannot be read; the walk always goes on.
    // Absent means errors inside the walk are passed over silently.
    std::function<void(const Path&, std::error_code)> onError;
    // Where folders may be read ahead of the walk, a few at a time (each one's names and the
    // values of its items), so that listing overlaps with what the caller does with each item.
    // Absent: each folder is read when the walk reaches it. The items and their order are the
    // same either way; an item read ahead may show values a moment older than the walk's.
    std::function<void(std::function<void()>)> readAheadOn;
};

// A deep walk in progress. Items come one at a time, depth first (a folder before its contents);
// links are never followed. An item that vanished after its folder was listed is left out.
class DirectoryWalk {
public:
    virtual ~DirectoryWalk() = default;
    // The next item below the root, or nothing when the walk is over.
    virtual std::optional<WalkEntry> next() = 0;
    // Do not enter the directory that next() returned last.
    virtual void skipDescendants() = 0;
};

// An open file for reading.
class ReadHandle {
public:
    virtual ~ReadHandle() = default; // closes; close errors are ignored
    // Reads up to buffer.size() bytes from the current position; 0 bytes at end of file. Fewer
    // bytes than asked for means the file ended.
    virtual std::error_code read(std::span<std::byte> buffer, std::size_t& bytesRead) = 0;
    // Moves to an absolute offset.
    virtual std::error_code seek(std::uint64_t offset) = 0;
    // The file as it was when it was opened, before any byte was read, where the handle knows it
    // without another look; anything done to the file since then moves its change time.
    [[nodiscard]] virtual std::optional<ItemIdentity> openedIdentity() const {
        return std::nullopt;
    }
};

// A property list's top-level dictionary: text keys, values as text when they are strings and
// absent (nullopt) when they are anything else.
using PropertyListDictionary = std::map<std::string, std::optional<std::string>>;

// A folder below a chosen root that items are moved into, reached from the root without following
// any link below it (a mount point is fine). A move into it lands in that very folder or not at
// all, so a link put in the way, before or during a run, can never send items elsewhere.
class PlacementFolder {
public:
    virtual ~PlacementFolder() = default;
    PlacementFolder(const PlacementFolder&) = delete;
    PlacementFolder& operator=(const PlacementFolder&) = delete;

    [[nodiscard]] const Path& path() const { return path_; }

protected:
    explicit PlacementFolder(Path path) : path_(std::move(path)) {}

private:
    Path path_;
};

// Why a placement folder cannot be used: errors of their own, so an engine tells them from a
// failed move of one item.
enum class PlacementRefusal {
    linkInTheWay = 1, // a symbolic link stands where a folder belongs
    notAFolder,       // another kind of item stands there
    folderReplaced,   // a folder on the way is no longer the one opened
};
const std::error_category& placementRefusalCategory();
inline std::error_code make_error_code(PlacementRefusal refusal) {
    return {static_cast<int>(refusal), placementRefusalCategory()};
}
inline bool isPlacementRefusal(std::error_code ec) {
    return ec.category() == placementRefusalCategory();
}

// One move of a batch (FileSystem::moveItemsInto): `from` into `folder` under `name`.
struct PlannedMove {
    Path from;
    PlacementFolder* folder = nullptr;
    std::string name;
    const StepNote* note = nullptr;
    // The status of `from` as the engine just read it, which spares a journal reading it again.
    std::optional<ItemStatus> known;
    // A journal's number for the step, once prepared; 0 otherwise.
    std::uint64_t step = 0;
    std::error_code result;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Names of the folder's direct children, unsorted ("." and ".." left out). A folder given as a
    // link to a folder is listed.
    virtual std::error_code listNames(const Path& folder, std::vector<std::string>& names) = 0;
    // The folder's direct children as full paths with their resource values, unsorted.
    virtual std::error_code listEntries(const Path& folder, bool skipHidden,
                                        std::vector<WalkEntry>& entries) = 0;
    // lstat: links are not followed.
    virtual std::error_code status(const Path& path, ItemStatus& status) = 0;
    // The resource values of one item (a link describes itself).
    virtual std::error_code resourceValues(const Path& path, ResourceValues& values) = 0;
    // The item's identity (a link describes itself).
    virtual std::error_code identity(const Path& path, ItemIdentity& identity) = 0;
    // Both from one look where the file system can; otherwise status, then identity.
    virtual std::error_code statusAndIdentity(const Path& path, ItemStatus& status,
                                              ItemIdentity& identity) {
        if (const std::error_code ec = this->status(path, status)) {
            return ec;
        }
        return this->identity(path, identity);
    }
    // True when any item is there, a dangling link included.
    virtual bool exists(const Path& path) = 0;

    // A deep walk below root, or nullptr (with ec set) when the root cannot be opened. The root
    // itself is not returned; a root given as a link to a folder is walked.
    virtual std::unique_ptr<DirectoryWalk> walk(const Path& root, const WalkOptions& options,
                                                std::error_code& ec) = 0;

    // Creates the folder and its missing parents; an existing folder is success. The note says
    // why, for each folder made.
    virtual std::error_code createFolder(const Path& folder, const StepNote& note) = 0;
    std::error_code createFolder(const Path& folder) { return createFolder(folder, {}); }
    // Moves or renames; never replaces an existing item (fails with file_exists instead).
    virtual std::error_code moveItem(const Path& from, const Path& to, const StepNote& note) = 0;
    std::error_code moveItem(const Path& from, const Path& to) { return moveItem(from, to, {}); }
    // Moves the item into the user's Trash (freedesktop.org specification); on failure it stays.
    virtual std::error_code trashItem(const Path& item, const StepNote& note,
                                      TrashedItem& where) = 0;
    std::error_code trashItem(const Path& item, const StepNote& note = {}) {
        TrashedItem where;
        return trashItem(item, note, where);
    }
    // Says that an item stays as the one kept of its group (the member a plan shows unticked).
    // Changes nothing on disk.
    virtual void keepItem(const Path& /*item*/, const StepNote& /*note*/) {}
    // Says that the item may be moved or trashed soon. An engine that announces the items of a
    // stage before acting on them lets a journal make their records durable with one disk flush
    // for thousands of steps, instead of one flush per step. Each write still comes as its own
    // call, or not at all. Changes nothing on disk. `known` is the item's status as the engine
    // just read it, which spares the journal reading it again.
    virtual void announceWrite(const Path& /*item*/, const std::optional<ItemStatus>& /*known*/) {}
    void announceWrite(const Path& item) { announceWrite(item, std::nullopt); }

    // Puts a trashed item back at `to` without replacing anything and removes its info file.
    virtual std::error_code restoreFromTrash(const TrashedItem& item, const Path& to) = 0;
    // Removes a folder only when it is empty.
    virtual std::error_code removeEmptyFolder(const Path& folder) = 0;

    // Opens root/relative for moves into it, making the missing folders on the way (`note` says
    // why). The root is the chosen folder and may be reached through a link; every folder below
    // it must be a real folder, else a PlacementRefusal. The default checks each folder with
    // status() and makes it with createFolder(); the local file system holds each one open.
    virtual std::unique_ptr<PlacementFolder> openPlacementFolder(const Path& root,
                                                                 const Path& relative,
                                                                 const StepNote& note,
                                                                 std::error_code& ec);
    // Moves `from` into the folder under `name`, never replacing anything. Refused with
    // folderReplaced, moving nothing, when a folder on the way from the root is no longer the
    // one opened. The default checks again with status() and moves with moveItem().
    virtual std::error_code moveItemInto(const Path& from, PlacementFolder& folder,
                                         const std::string& name, const StepNote& note);

    // Many moves into placement folders, in three calls so that the work around the renames can
    // run on other threads than the renames themselves (which the kernel runs one at a time):
    // prepareMoves records what is about to happen (a journal writes the records of all of them
    // at once and makes them durable), moveItemsInto acts, finishMoves records what became of
    // them. Each move acts as moveItemInto would; after a PlacementRefusal the rest of the batch
    // is refused the same way without acting. An error from prepareMoves is every move's result,
    // and none of them may act.
    virtual std::error_code prepareMoves(std::span<PlannedMove> /*moves*/) { return {}; }
    virtual void moveItemsInto(std::span<PlannedMove> moves);
    virtual void finishMoves(std::span<PlannedMove> /*moves*/) {}

    // Opens a regular file for reading; special files are refused.
    virtual std::unique_ptr<ReadHandle> openForReading(const Path& file, std::error_code& ec) = 0;
    // Reads a whole regular file of at most maxBytes bytes (larger files are file_too_large);
    // links and special files are refused.
    virtual std::error_code readWholeFile(const Path& file, std::size_t maxBytes,
                                          std::string& contents) = 0;
    // Reads an XML or binary property list whose top level is a dictionary. Files over 1 MiB,
    // and damaged or crafted ones (NUL in a string, nesting beyond 512 levels), are errors.
    virtual std::error_code readPropertyList(const Path& file,
                                             PropertyListDictionary& dictionary) = 0;
    // The text a symbolic link holds (readlink; the link is not followed). Decorators forward it;
    // one that does not answers operation_not_supported, and a comparison that needs it fails
    // safe.
    virtual std::error_code readLinkTarget(const Path& /*link*/, std::string& target) {
        target.clear();
        return std::make_error_code(std::errc::operation_not_supported);
    }
};

// The process-wide local file system (thread-safe, stateless).
FileSystem& localFileSystem();

// A package is a directory shown as one item: its name ends in one of the package extensions.
bool isPackageName(std::string_view name);
// A name beginning with "." is hidden.
inline bool isHiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

} // namespace nuvato

template <>
struct std::is_error_code_enum<nuvato::PlacementRefusal> : std::true_type {};
