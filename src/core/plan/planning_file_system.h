// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A FileSystem that plans instead of acting. Every read answers as the disk would look after the
// writes recorded so far (an item moved away is gone, a destination taken is taken, a created
// folder exists, with the source's own values), every write becomes a Step, and nothing on disk
// changes. An engine run over it makes exactly the decisions and names a real run would.
// Thread-safe: engines call it from their worker pools.

#include "core/platform/file_system.h"
#include "core/step.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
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
    // From now on each step goes to `sink` as it is made, numbered and in order, one at a time,
    // instead of being kept: a plan written out as it grows is never held whole. The sink may be
    // called from any thread that makes steps; takeSteps() hands on the last of them.
    void handStepsTo(std::function<void(Step&&)> sink);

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
        // Nothing of the plan or the disk can lie below it: the item was no folder.
        bool leaf = false;

        // The entry of an item gone from here; `leaf` as the item was.
        static Node goneItem(bool leaf) {
            Node node;
            node.leaf = leaf;
            return node;
        }
    };
    struct Resolution {
        enum class Kind { absent, disk, folder } kind = Kind::absent;
        // True when an entry of the plan decided it: the disk must then be asked at diskPath.
        bool overlaid = false;
        std::string diskPath;
        FileId folderId;
        // Only the item's own entry was looked at, as no entry of the plan can lie above it
        // except an item that was no folder.
        bool quick = false;

        friend bool operator==(const Resolution&, const Resolution&) = default;
    };
    // The entries in key order, for the walks over a folder and what lies below it, and found by
    // key through a hash: every read looks up its item, and an engine asks of hundreds of
    // thousands of items from many threads. The hash is split in shards with locks of their own,
    // so that a read of an item needs neither the map's lock nor a lock all readers share.
    // Changes are made under the map's lock (held uniquely); find() needs the map's lock (held
    // either way); peek() needs no lock.
    class Overlay {
    public:
        using Map = std::map<std::string, Node, std::less<>>;
        using iterator = Map::iterator;
        using const_iterator = Map::const_iterator;

        [[nodiscard]] bool empty() const { return map_.empty(); }
        // Whether some entry may have others, or disk items, below it.
        [[nodiscard]] bool branches() const {
            return branching_.load(std::memory_order_acquire) > 0;
        }
        [[nodiscard]] const_iterator end() const { return map_.end(); }
        iterator end() { return map_.end(); }
        [[nodiscard]] const_iterator find(std::string_view key) const {
            const Shard& shard = shardOf(key);
            const auto it = shard.index.find(key);
            return it == shard.index.end() ? map_.end() : const_iterator(it->second);
        }
        // The entry at exactly `key`, copied, or nothing.
        [[nodiscard]] std::optional<Node> peek(std::string_view key) const {
            const Shard& shard = shardOf(key);
            std::lock_guard lock(shard.mutex);
            const auto it = shard.index.find(key);
            return it == shard.index.end() ? std::nullopt : std::optional<Node>(it->second->second);
        }
        iterator lower_bound(std::string_view key) { return map_.lower_bound(key); }
        [[nodiscard]] const_iterator lower_bound(std::string_view key) const {
            return map_.lower_bound(key);
        }
        iterator erase(iterator it) {
            count(it->second, -1);
            Shard& shard = shardOf(it->first);
            {
                std::lock_guard lock(shard.mutex);
                shard.index.erase(std::string_view(it->first));
            }
            return map_.erase(it);
        }
        void set(const std::string& key, Node node) {
            const auto [it, added] = map_.try_emplace(key);
            Shard& shard = shardOf(it->first);
            std::lock_guard lock(shard.mutex);
            if (added) {
                shard.index.emplace(std::string_view(it->first), it);
            } else {
                count(it->second, -1);
            }
            count(node, +1);
            it->second = std::move(node);
        }

    private:
        static constexpr std::size_t shardCount = 64;
        struct Shard {
            mutable std::mutex mutex;
            // Views of the map's own keys, which stay where they are until their entry is erased.
            std::unordered_map<std::string_view, iterator> index;
        };

        void count(const Node& node, std::ptrdiff_t change) {
            if (!node.leaf) {
                branching_.fetch_add(change, std::memory_order_acq_rel);
            }
        }
        [[nodiscard]] const Shard& shardOf(std::string_view key) const {
            return shards_[std::hash<std::string_view>{}(key) % shardCount];
        }
        Shard& shardOf(std::string_view key) {
            return shards_[std::hash<std::string_view>{}(key) % shardCount];
        }

        Map map_;
        std::atomic<std::ptrdiff_t> branching_ = 0;
        std::array<Shard, shardCount> shards_;
    };
    // The values a planned step records of its item, gathered before the step is taken.
    struct ItemFacts {
        std::optional<ItemIdentity> identity;
        // Known to be no folder (and no link to one followed as one): nothing lies below it.
        bool leaf = false;
        std::int64_t size = 0;
        std::optional<std::string> fingerprint;
    };
    class Walk;

    std::string canonicalFolder(const Path& path);
    std::string canonicalFolder(std::string_view path, int linksFollowed);
    std::string canonicalItem(const Path& path);
    // The canonical folder already worked out for this spelling, or null.
    const std::string* knownFolder(std::string_view path);
    Resolution resolveLocked(std::string_view key) const;
    Resolution resolve(const std::string& key) const;
    // `full`: every entry above the item is looked at, also when only leaves are planned.
    Resolution resolveItem(const Path& path, bool full = false);
    // Whether a quick resolution must be done in full: the disk found no folder on the way, and
    // the plan may have moved an item that was no folder away from there or to there.
    static bool askAgain(const Resolution& r, const std::error_code& ec) {
        return r.quick && !r.overlaid &&
               (ec == std::errc::not_a_directory || ec == std::errc::no_such_file_or_directory);
    }
    // A read of `path` answered by `at` from its quick resolution, and once more from the full one
    // where the quick answer may be wrong.
    template <typename Answer>
    std::error_code answerAsPlanned(const Path& path, const Answer& at) {
        const Resolution r = resolveItem(path);
        const std::error_code ec = at(r);
        return askAgain(r, ec) ? at(resolveItem(path, true)) : ec;
    }
    // The names of the plan's entries directly in `key`, with whether something is there now.
    std::map<std::string, bool> childrenLocked(std::string_view key) const;
    bool touchesLocked(std::string_view key) const;
    // Whether any entry of the plan lies at, above or below the folder.
    bool touches(const Path& folder);
    // The disk path to ask for a resolved item, or the path as given when the plan left it alone.
    static const Path& diskPathFor(const Resolution& r, const Path& given, Path& storage);
    ItemStatus folderStatus(const FileId& id) const;
    ItemIdentity folderIdentity(const FileId& id) const;
    ItemFacts factsOf(const Path& path, bool withFingerprint);
    std::int64_t sizeBelow(const Path& folder);
    static Step stepOf(StepAction action, const Path& source, const StepNote& note);
    // Numbers the step and keeps it, or hands it on. Steps that change the plan's view are
    // recorded under the overlay's lock, so that their order is the order of the changes.
    void record(Step step);
    // Hands the steps waiting to the sink, in order; without `wait` only when no other thread
    // is handing them on.
    void handOnPending(bool wait);
    void moveEntriesLocked(const std::string& fromKey, const std::string& toKey, Node node);

    FileSystem& disk_;
    const Timestamp createdAt_;

    mutable std::shared_mutex mutex_;
    Overlay overlay_;
    // Set once the first entry is made: until then every read is the disk's, without a lock.
    std::atomic<bool> planned_{false};
    mutable std::mutex stepsMutex_;
    // A deque grows without copying its steps and without a spare half: a plan may hold
    // hundreds of thousands.
    std::deque<Step> steps_;
    std::uint64_t stepCount_ = 0;
    // With a sink, steps_ holds the steps not yet handed on; the sink is called under sinkMutex_.
    bool handing_ = false;
    std::mutex sinkMutex_;
    std::function<void(Step&&)> stepSink_;
    std::uint64_t nextFolderInode_ = 1;

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::shared_mutex canonicalMutex_;
    // Never erased, so a found value stays where it is while others are added.
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> canonicalFolders_;
};

} // namespace nuvato
