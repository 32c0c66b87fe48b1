// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/trash_places.h"

#include "core/platform/staged_copy.h"
#include "core/platform/trash_matcher.h"
#include "core/platform/unique_fd.h"
#include "core/platform/user_folders.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace nuvato {
namespace {

using Clock = std::chrono::steady_clock;

// How long a Trash found is used before it is looked at again, and how long the Trash matcher is
// trusted: a user who removes or replaces the Trash meanwhile costs at most this much.
constexpr auto recheckAfter = std::chrono::seconds(2);
// Folders remembered at most; beyond, the memory starts afresh.
constexpr std::size_t maxFolders = 16384;

struct FolderFacts {
    FileId id;
    bool inTrash = false;
    // Found when a volume's Trash first needs them.
    std::optional<Path> resolved;
    std::optional<Path> volumeTop;
};

struct KnownTrash {
    TrashFolder trash;
    // A Trash that could not be made is not tried again for every item either.
    std::error_code failure;
    Clock::time_point checked;
};

struct HomeMount {
    std::uint64_t device = 0;
    std::optional<std::uint64_t> mountId;
    Clock::time_point checked;
};

std::string volumeKey(const Path& home, const Path& top, std::uint64_t device) {
    return "v" + home.native() + '\0' + top.native() + '\0' + std::to_string(device);
}

std::string homeKey(const Path& home) {
    return "h" + home.native();
}

// The mount of the home trash, or of its nearest existing folder while it is not made yet.
bool mountOfNearest(const Path& path, HomeMount& mount) {
    for (Path p = path; !p.empty(); p = p.parent_path()) {
        ItemMount found;
        if (!itemMountOf(p, true, found)) {
            mount.device = found.device;
            mount.mountId = found.mountId;
            return true;
        }
        if (p == p.parent_path()) {
            break;
        }
    }
    return false;
}

bool startsWithFolder(const Path& path, const Path& folder) {
    const std::string& p = path.native();
    const std::string& f = folder.native();
    return p.starts_with(f) && (p.size() == f.size() || f.back() == '/' || p[f.size()] == '/');
}

} // namespace

struct TrashPlaces::State {
    std::mutex mutex;
    std::unordered_map<std::string, FolderFacts> folders;
    std::unordered_map<std::string, KnownTrash> trashes;
    std::unordered_map<std::string, HomeMount> homeMounts;
    std::vector<MountEntry> mounts;
    std::unique_ptr<TrashMatcher> matcher;
    std::string matcherKey;
    Clock::time_point matcherBuilt;
    // Trash roots already cleared of abandoned staging copies by this process.
    std::set<std::string> cleared;

    const TrashMatcher& currentMatcher(const Path& home, Clock::time_point now) {
        const std::string key = home.native() + '\0' + programStateFolder().native();
        if (!matcher || key != matcherKey || now - matcherBuilt > recheckAfter) {
            auto fresh = std::make_unique<TrashMatcher>();
            // Verdicts stand while the Trash folders are the same: a folder still the same item
            // (checked for every item) lies where it lay. Climbing every folder's parents again
            // would cost a run of many folders more than its renames.
            if (!matcher || key != matcherKey || !fresh->knowsTheSameFoldersAs(*matcher)) {
                folders.clear();
            }
            matcher = std::move(fresh);
            matcherKey = key;
            matcherBuilt = now;
        }
        return *matcher;
    }

    std::optional<HomeMount> homeMountOf(const Path& home, Clock::time_point now) {
        const auto it = homeMounts.find(home.native());
        if (it != homeMounts.end() && now - it->second.checked < recheckAfter) {
            return it->second;
        }
        HomeMount mount;
        if (!mountOfNearest(home, mount)) {
            return std::nullopt;
        }
        mount.checked = now;
        if (homeMounts.size() > 64) {
            homeMounts.clear();
        }
        homeMounts[home.native()] = mount;
        return mount;
    }

    // The mount point of the item's mount, or by devices alone where the system does not say.
    Path topOf(const ItemMount& mount, const Path& resolvedParent) {
        if (mount.mountId) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                for (const MountEntry& entry : mounts) {
                    if (entry.mountId != *mount.mountId ||
                        !startsWithFolder(resolvedParent, entry.mountPoint)) {
                        continue;
                    }
                    ItemMount top;
                    if (!itemMountOf(entry.mountPoint, false, top) &&
                        top.mountId == mount.mountId) {
                        return entry.mountPoint;
                    }
                }
                mounts = readMountTable(); // a mount made since the table was read
            }
        }
        return mountTopOf(resolvedParent, static_cast<dev_t>(mount.device));
    }

    template <typename Locate>
    std::error_code knownTrash(const std::string& key, Clock::time_point now, Locate locate,
                               TrashFolder& trash) {
        const auto it = trashes.find(key);
        if (it != trashes.end() && now - it->second.checked < recheckAfter) {
            trash = it->second.trash;
            return it->second.failure;
        }
        if (trashes.size() > 256) {
            trashes.clear();
        }
        if (auto ec = locate(trash)) {
            trashes[key] = KnownTrash{{}, ec, now};
            return ec;
        }
        trashes[key] = KnownTrash{trash, {}, now};
        if (cleared.insert(trash.root.native()).second) {
            // Copies a killed run left half made: never a whole item, so nothing is lost.
            std::size_t removed = 0;
            (void)removeAbandonedCopies(trash.root / "files", removed);
            (void)removeAbandonedCopies(trash.root, removed);
        }
        return {};
    }
};

TrashPlaces::TrashPlaces() : state_(std::make_unique<State>()) {}
TrashPlaces::~TrashPlaces() = default;

TrashPlaces& TrashPlaces::shared() {
    static TrashPlaces places;
    return places;
}

void TrashPlaces::forget(const TrashFolder& trash) {
    const std::lock_guard lock(state_->mutex);
    std::erase_if(state_->trashes,
                  [&](const auto& entry) { return entry.second.trash.root == trash.root; });
}

std::error_code TrashPlaces::placeFor(const Path& item, const ItemMount& mount,
                                      const TrashLocating& locating, TrashPlace& place) {
    const Path parent = item.parent_path();
    // The one question asked for every item: is its folder still the one known?
    struct stat parentStatus {};
    if (::stat(parent.c_str(), &parentStatus) != 0) {
        return lastSystemError();
    }
    const FileId parentId{static_cast<std::uint64_t>(parentStatus.st_dev),
                          static_cast<std::uint64_t>(parentStatus.st_ino)};
    const Path home = homeTrashFolder();
    const auto now = Clock::now();

    State& s = *state_;
    const std::lock_guard lock(s.mutex);
    const TrashMatcher& matcher = s.currentMatcher(home, now);
    auto found = s.folders.find(parent.native());
    if (found == s.folders.end() || found->second.id != parentId) {
        if (s.folders.size() >= maxFolders) {
            s.folders.clear();
        }
        found =
            s.folders.insert_or_assign(parent.native(), FolderFacts{parentId, false, {}, {}}).first;
        found->second.inTrash = matcher.isInsideTrash(parent);
    }
    FolderFacts& facts = found->second;
    if (facts.inTrash ||
        (mount.isDirectory && matcher.isTrashFolder({mount.device, mount.inode}))) {
        return std::make_error_code(std::errc::operation_not_permitted);
    }

    const std::optional<HomeMount> homeMount =
        home.empty() ? std::nullopt : s.homeMountOf(home, now);
    const auto useHome = [&](bool copies) -> std::error_code {
        TrashFolder trash;
        auto locate = [&](TrashFolder& t) {
            return locateHomeTrash(home, static_cast<dev_t>(homeMount->device), locating, t);
        };
        if (auto ec = s.knownTrash(homeKey(home), now, locate, trash)) {
            return ec;
        }
        place = TrashPlace{trash, item, copies};
        return {};
    };
    if (homeMount && !locating.alwaysVolumeTrash) {
        const bool sameMount = mount.mountId && homeMount->mountId
                                   ? *mount.mountId == *homeMount->mountId
                                   : mount.device == homeMount->device;
        if (sameMount) {
            return useHome(false);
        }
    }

    if (!facts.resolved) {
        Path resolved;
        if (!resolveFolderPath(parent, locating, resolved)) {
            return lastSystemError();
        }
        facts.resolved = resolved;
    }
    if (!facts.volumeTop) {
        facts.volumeTop = locating.volumeTop ? locating.volumeTop(*facts.resolved,
                                                                  static_cast<dev_t>(mount.device))
                                             : s.topOf(mount, *facts.resolved);
    }
    const Path& top = *facts.volumeTop;
    if (top.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    TrashFolder trash;
    auto locate = [&](TrashFolder& t) {
        return locateVolumeTrash(top, static_cast<dev_t>(mount.device), locating, t);
    };
    const std::error_code located =
        s.knownTrash(volumeKey(home, top, mount.device), now, locate, trash);
    if (located) {
        // A bind mount of the home trash's file system whose own Trash cannot be made: the home
        // trash still takes the item, by a staged copy.
        if (homeMount && !locating.alwaysVolumeTrash && mount.device == homeMount->device) {
            return useHome(true);
        }
        return located;
    }
    place = TrashPlace{trash, (*facts.resolved / item.filename()).lexically_relative(top), false};
    return {};
}

} // namespace nuvato
