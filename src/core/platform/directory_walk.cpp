// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/directory_walk.h"

#include "core/platform/directory_listing.h"
#include "core/platform/item_values.h"
#include "core/platform/unique_fd.h"

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace nuvato {
namespace {

// Folders nearer the root than this keep their descriptor open, so their children are reached
// relative to it (no path lookup per item, and a folder swapped for a link mid-walk cannot
// redirect the walk). Deeper folders close theirs once listed, so a very deep tree cannot run
// the process out of descriptors; their children are reached by full path instead.
constexpr std::size_t heldDescriptorDepth = 64;
// Folders read ahead and not yet reached, at most: each holds a descriptor and its items' values.
constexpr std::size_t foldersReadAhead = 8;
// A folder with more entries than this has only its names read ahead; its items' values are
// taken as the walk reaches them, so read-ahead memory stays small whatever the folder.
constexpr std::size_t valuesReadAheadUpTo = 4096;

using SharedFd = std::shared_ptr<const UniqueFd>;

// What one fstatat found: the values, or the error number.
struct ItemStat {
    int error = 0;
    struct stat st {};
};

// One folder's listing: its names and, when read ahead, each item's values in the same order.
struct Listing {
    SharedFd fd;
    std::vector<std::string> names;
    std::vector<ItemStat> stats; // empty, or one per name
    std::error_code openError;
    std::error_code readError;
};

std::vector<ItemStat> statAll(int dirFd, const std::vector<std::string>& names) {
    std::vector<ItemStat> stats(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (::fstatat(dirFd, names[i].c_str(), &stats[i].st, AT_SYMLINK_NOFOLLOW) != 0) {
            stats[i].error = errno;
        }
    }
    return stats;
}

// Opens `name` in the folder `parent` and reads it, as the walk would on entering it.
Listing readFolder(const SharedFd& parent, const std::string& name, bool withValues) {
    Listing listing;
    UniqueFd fd = openDirectory(parent->get(), name.c_str(), false, listing.openError);
    if (listing.openError) {
        return listing;
    }
    listing.readError = readDirectoryNames(fd.get(), listing.names);
    if (withValues && listing.names.size() <= valuesReadAheadUpTo) {
        listing.stats = statAll(fd.get(), listing.names);
    }
    listing.fd = std::make_shared<const UniqueFd>(std::move(fd));
    return listing;
}

// A folder handed to the read-ahead. Whoever claims it first reads it: a task of the read-ahead,
// or the walk itself when it gets there before any task did.
struct ReadAhead {
    SharedFd parent;
    std::string name;
    std::atomic<bool> claimed{false};
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    Listing listing;

    void readIfUnclaimed() {
        if (claimed.exchange(true)) {
            return;
        }
        Listing read = readFolder(parent, name, true);
        std::lock_guard lock(mutex);
        listing = std::move(read);
        done = true;
        ready.notify_all();
    }

    Listing take() {
        readIfUnclaimed();
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return done; });
        return std::move(listing);
    }
};

struct Frame {
    Path path;
    SharedFd fd; // null beyond heldDescriptorDepth
    std::vector<std::string> names;
    std::vector<ItemStat> stats; // empty, or one per name
    std::size_t nextIndex = 0;
    // The sub-folders handed to the read-ahead, by index of their name, in order.
    std::vector<std::pair<std::size_t, std::shared_ptr<ReadAhead>>> aheads;
    std::size_t scheduledUpTo = 0; // names before this were looked at for the read-ahead
};

class LocalDirectoryWalk final : public DirectoryWalk {
public:
    LocalDirectoryWalk(WalkOptions options, Frame root) : options_(std::move(options)) {
        if (options_.readAheadOn && root.fd && root.names.size() <= valuesReadAheadUpTo) {
            root.stats = statAll(root.fd->get(), root.names);
        }
        frames_.push_back(std::move(root));
        scheduleReadAhead();
    }

    std::optional<WalkEntry> next() override {
        enterPending();
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.nextIndex == frame.names.size()) {
                popFrame();
                continue;
            }
            const std::size_t index = frame.nextIndex++;
            const std::string& name = frame.names[index];
            if (options_.skipHidden && isHiddenName(name)) {
                continue;
            }
            WalkEntry entry{frame.path / name, std::nullopt};
            struct stat st {};
            if (!frame.stats.empty()) {
                if (frame.stats[index].error != 0) {
                    if (frame.stats[index].error == ENOENT) {
                        continue;
                    }
                    return entry;
                }
                st = frame.stats[index].st;
            } else {
                const int statAt = frame.fd ? frame.fd->get() : AT_FDCWD;
                const char* statName = frame.fd ? name.c_str() : entry.path.c_str();
                if (::fstatat(statAt, statName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT) {
                        continue; // gone since the folder was listed: no longer below the root
                    }
                    return entry; // there, but its values cannot be read
                }
            }
            entry.values = resourceValuesOf(st, name);
            if (S_ISDIR(st.st_mode) &&
                !(options_.skipPackageDescendants && *entry.values->isPackage)) {
                pending_ = Pending{frames_.size() - 1, name, entry.path, takeAhead(frame, index)};
            }
            return entry;
        }
        return std::nullopt;
    }

    void skipDescendants() override {
        if (pending_ && pending_->ahead) {
            --aheadsOutstanding_;
        }
        pending_.reset();
        scheduleReadAhead();
    }

private:
    struct Pending {
        std::size_t parentIndex;
        std::string name;
        Path path;
        std::shared_ptr<ReadAhead> ahead; // set when the folder was handed to the read-ahead
    };

    // The read-ahead of the folder at `index` in `frame`, if it was handed to one.
    static std::shared_ptr<ReadAhead> takeAhead(Frame& frame, std::size_t index) {
        for (auto& [at, ahead] : frame.aheads) {
            if (at == index && ahead) {
                return std::exchange(ahead, nullptr);
            }
        }
        return nullptr;
    }

    void popFrame() {
        for (const auto& [at, ahead] : frames_.back().aheads) {
            if (ahead) {
                --aheadsOutstanding_; // never reached
            }
        }
        frames_.pop_back();
        scheduleReadAhead();
    }

    // Hands the next sub-folders on to the read-ahead, the deepest folder's first: the walk
    // reaches them soonest.
    void scheduleReadAhead() {
        if (!options_.readAheadOn) {
            return;
        }
        for (auto frame = frames_.rbegin();
             frame != frames_.rend() && aheadsOutstanding_ < foldersReadAhead; ++frame) {
            if (!frame->fd || frame->stats.empty()) {
                continue;
            }
            frame->scheduledUpTo = std::max(frame->scheduledUpTo, frame->nextIndex);
            while (frame->scheduledUpTo < frame->names.size() &&
                   aheadsOutstanding_ < foldersReadAhead) {
                const std::size_t index = frame->scheduledUpTo++;
                const std::string& name = frame->names[index];
                const ItemStat& item = frame->stats[index];
                if (item.error != 0 || !S_ISDIR(item.st.st_mode) ||
                    (options_.skipHidden && isHiddenName(name)) ||
                    (options_.skipPackageDescendants && isPackageName(name))) {
                    continue;
                }
                auto ahead = std::make_shared<ReadAhead>();
                ahead->parent = frame->fd;
                ahead->name = name;
                frame->aheads.emplace_back(index, ahead);
                ++aheadsOutstanding_;
                options_.readAheadOn([ahead] { ahead->readIfUnclaimed(); });
            }
        }
    }

    void enterPending() {
        if (!pending_) {
            return;
        }
        Pending pending = std::move(*pending_);
        pending_.reset();
        Listing listing;
        if (pending.ahead) {
            --aheadsOutstanding_;
            listing = pending.ahead->take();
        } else {
            const Frame& parent = frames_[pending.parentIndex];
            if (parent.fd) {
                listing = readFolder(parent.fd, pending.name, options_.readAheadOn != nullptr);
            } else {
                UniqueFd fd =
                    openDirectory(AT_FDCWD, pending.path.c_str(), false, listing.openError);
                if (!listing.openError) {
                    listing.readError = readDirectoryNames(fd.get(), listing.names);
                    listing.fd = std::make_shared<const UniqueFd>(std::move(fd));
                }
            }
        }
        if (listing.openError) {
            report(pending.path, listing.openError);
            scheduleReadAhead();
            return;
        }
        if (listing.readError) {
            report(pending.path, listing.readError); // the names read so far are still walked
        }
        Frame frame;
        frame.path = std::move(pending.path);
        frame.fd = std::move(listing.fd);
        frame.names = std::move(listing.names);
        frame.stats = std::move(listing.stats);
        if (frames_.size() >= heldDescriptorDepth) {
            frame.fd.reset();
            frame.stats.clear(); // taken through a descriptor the deeper folders do not hold
        }
        frames_.push_back(std::move(frame));
        scheduleReadAhead();
    }

    void report(const Path& path, std::error_code ec) const {
        if (options_.onError) {
            options_.onError(path, ec);
        }
    }

    WalkOptions options_;
    std::vector<Frame> frames_;
    std::optional<Pending> pending_;
    std::size_t aheadsOutstanding_ = 0;
};

} // namespace

std::unique_ptr<DirectoryWalk> openLocalWalk(const Path& root, const WalkOptions& options,
                                             std::error_code& ec) {
    UniqueFd fd = openDirectory(AT_FDCWD, root.c_str(), true, ec);
    if (ec) {
        return nullptr;
    }
    Frame frame;
    frame.path = root;
    ec = readDirectoryNames(fd.get(), frame.names);
    if (ec) {
        return nullptr;
    }
    frame.fd = std::make_shared<const UniqueFd>(std::move(fd));
    return std::make_unique<LocalDirectoryWalk>(options, std::move(frame));
}

} // namespace nuvato
