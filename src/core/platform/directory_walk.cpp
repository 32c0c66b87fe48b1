// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/directory_walk.h"

#include "core/platform/directory_listing.h"
#include "core/platform/item_values.h"
#include "core/platform/unique_fd.h"

#include <fcntl.h>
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

struct Frame {
    Path path;
    UniqueFd fd; // invalid beyond heldDescriptorDepth
    std::vector<std::string> names;
    std::size_t nextIndex = 0;
};

class LocalDirectoryWalk final : public DirectoryWalk {
public:
    LocalDirectoryWalk(WalkOptions options, Frame root) : options_(std::move(options)) {
        frames_.push_back(std::move(root));
    }

    std::optional<WalkEntry> next() override {
        enterPending();
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.nextIndex == frame.names.size()) {
                frames_.pop_back();
                continue;
            }
            const std::string& name = frame.names[frame.nextIndex++];
            if (options_.skipHidden && isHiddenName(name)) {
                continue;
            }
            WalkEntry entry{frame.path / name, std::nullopt};
            struct stat st {};
            const int statAt = frame.fd ? frame.fd.get() : AT_FDCWD;
            const char* statName = frame.fd ? name.c_str() : entry.path.c_str();
            if (::fstatat(statAt, statName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) {
                    continue; // gone since the folder was listed: no longer below the root
                }
                return entry; // there, but its values cannot be read
            }
            entry.values = resourceValuesOf(st, name);
            if (S_ISDIR(st.st_mode) &&
                !(options_.skipPackageDescendants && *entry.values->isPackage)) {
                pending_ = Pending{frames_.size() - 1, name, entry.path};
            }
            return entry;
        }
        return std::nullopt;
    }

    void skipDescendants() override { pending_.reset(); }

private:
    struct Pending {
        std::size_t parentIndex;
        std::string name;
        Path path;
    };

    void enterPending() {
        if (!pending_) {
            return;
        }
        Pending pending = std::move(*pending_);
        pending_.reset();
        const Frame& parent = frames_[pending.parentIndex];
        std::error_code ec;
        UniqueFd fd = parent.fd ? openDirectory(parent.fd.get(), pending.name.c_str(), false, ec)
                                : openDirectory(AT_FDCWD, pending.path.c_str(), false, ec);
        if (ec) {
            report(pending.path, ec);
            return;
        }
        Frame frame{std::move(pending.path), std::move(fd), {}, 0};
        ec = readDirectoryNames(frame.fd.get(), frame.names);
        if (ec) {
            report(frame.path, ec); // the names read so far are still walked
        }
        if (frames_.size() >= heldDescriptorDepth) {
            frame.fd.reset();
        }
        frames_.push_back(std::move(frame));
    }

    void report(const Path& path, std::error_code ec) const {
        if (options_.onError) {
            options_.onError(path, ec);
        }
    }

    WalkOptions options_;
    std::vector<Frame> frames_;
    std::optional<Pending> pending_;
};

} // namespace

std::unique_ptr<DirectoryWalk> openLocalWalk(const Path& root, const WalkOptions& options,
                                             std::error_code& ec) {
    Frame frame{root, openDirectory(AT_FDCWD, root.c_str(), true, ec), {}, 0};
    if (ec) {
        return nullptr;
    }
    ec = readDirectoryNames(frame.fd.get(), frame.names);
    if (ec) {
        return nullptr;
    }
    return std::make_unique<LocalDirectoryWalk>(options, std::move(frame));
}

} // namespace nuvato
