// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A FileSystem that plans instead of acting. Every read answers as the disk would look after the
// writes recorded so far (an item moved away is gone, a destination taken is taken, a created
// folder exists, with the source's own values), every write becomes a Step, and nothing on disk
// changes. An engine run over it makes exactly the decisions and names a real run would.
// Thread-safe: engines call it from their worker pools.

#include "core/platform/file_system.h"
#include "core/step.h"

#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nuvato {

class PlanningFileSystem final : public FileSystem {
public:
    // Reads go to `disk`; a folder the plan creates carries the time the plan began.
    explicit PlanningFileSystem(FileSystem& disk = localFileSystem());

    // The steps recorded so far, in the order they were made, numbered from 1.
    [[nodiscard]] std::vector<Step> steps() const;
    // The same, handed over: the plan is left without steps.
    [[nodiscard]] std::vector<Step> takeSteps();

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
    std::unique_ptr<DirectoryWalk> walk(const Path& root, const WalkOptions& options,
                                        std::error_code& ec) override;
    std::error_code createFolder(const Path& folder, const StepNote& note) override;
    std::error_code moveItem(const Path& from, const Path& to, const StepNote& note) override;
    std::error_code trashItem(const Path& item, const StepNote& note, TrashedItem& where) override;
    void keepItem(const Path& item, const StepNote& note) override;
    // Undo is never planned: both refuse.
    std::error_code restoreFromTrash(const TrashedItem& item, const Path& to) override;
    std::error_code removeEmptyFolder(const Path& folder) override;
    std::unique_ptr<ReadHandle> openForReading(const Path& file, std::error_code& ec) override;
    std::error_code readWholeFile(const Path& file, std::size_t maxBytes,
                                  std::string& contents) override;
    std::error_code readPropertyList(const Path& file, PropertyListDictionary& dictionary) override;
    std::error_code readLinkTarget(const Path& link, std::string& target) override;

private:
    // What the plan has put at a path, keyed by the path with every link of the disk resolved.
    // The deepest entry at or above a path decides what is there.
    struct Node {
        enum class Kind { gone, disk, folder } kind = Kind::gone;
        std::string diskPath; // disk: the item on disk that stands here now
        FileId folderId;      // folder: an id of its own, never one of a disk item
    };
    struct Resolution {
        enum class Kind { absent, disk, folder } kind = Kind::absent;
        // True when an entry of the plan decided it: the disk must then be asked at diskPath.
        bool overlaid = false;
        std::string diskPath;
        FileId folderId;

        friend bool operator==(const Resolution&, const Resolution&) = default;
    };
    // The entries in key order, for the walks over a folder and what lies below it, and found by
    // key through a hash: every read looks up each folder above its item, and an engine asks of
    // hundreds of thousands of items.
    class Overlay {
    public:
        using Map = std::map<std::string, Node, std::less<>>;
        using iterator = Map::iterator;
        using const_iterator = Map::const_iterator;

        [[nodiscard]] bool empty() const { return map_.empty(); }
        [[nodiscard]] const_iterator end() const { return map_.end(); }
        iterator end() { return map_.end(); }
        [[nodiscard]] const_iterator find(std::string_view key) const {
            const auto it = index_.find(key);
            return it == index_.end() ? map_.end() : const_iterator(it->second);
        }
        iterator lower_bound(std::string_view key) { return map_.lower_bound(key); }
        [[nodiscard]] const_iterator lower_bound(std::string_view key) const {
            return map_.lower_bound(key);
        }
        iterator erase(iterator it) {
            index_.erase(std::string_view(it->first));
            return map_.erase(it);
        }
        Node& operator[](const std::string& key) {
            const auto [it, added] = map_.try_emplace(key);
            if (added) {
                index_.emplace(std::string_view(it->first), it);
            }
            return it->second;
        }

    private:
        Map map_;
        // Views of the map's own keys, which stay where they are until their entry is erased.
        std::unordered_map<std::string_view, iterator> index_;
    };
    // The values a planned step records of its item, gathered before the step is taken.
    struct ItemFacts {
        std::optional<ItemIdentity> identity;
        std::int64_t size = 0;
        std::optional<std::string> fingerprint;
    };
    class Walk;

    std::string canonicalFolder(const Path& path);
    std::string canonicalFolder(std::string_view path, int linksFollowed);
    std::string canonicalItem(const Path& path);
    Resolution resolveLocked(std::string_view key) const;
    Resolution resolve(const std::string& key) const;
    Resolution resolveItem(const Path& path);
    // The names of the plan's entries directly in `key`, with whether something is there now.
    std::map<std::string, bool> childrenLocked(std::string_view key) const;
    bool touchesLocked(std::string_view key) const;
    // Whether any entry of the plan lies at, above or below the folder.
    bool touches(const Path& folder);
    // The disk path to ask for a resolved item, or the path as given when the plan left it alone.
    static const Path& diskPathFor(const Resolution& r, const Path& given, Path& storage);
    ItemStatus folderStatus(const FileId& id) const;
    ItemFacts factsOf(const Path& path, bool withFingerprint);
    std::int64_t sizeBelow(const Path& folder);
    Step& appendLocked(StepAction action, const Path& source, const StepNote& note);
    void moveEntriesLocked(const std::string& fromKey, const std::string& toKey, Node node);

    FileSystem& disk_;
    const Timestamp createdAt_;

    mutable std::shared_mutex mutex_;
    Overlay overlay_;
    // A deque grows without copying its steps and without a spare half: a plan may hold
    // hundreds of thousands.
    std::deque<Step> steps_;
    std::uint64_t nextFolderInode_ = 1;

    std::shared_mutex canonicalMutex_;
    std::unordered_map<std::string, std::string> canonicalFolders_;
};

} // namespace nuvato
