// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/trash_matcher.h"

#include "core/platform/create_folder.h"
#include "core/platform/mount_table.h"
#include "core/platform/trash_location.h"
#include "core/platform/unique_fd.h"
#include "core/platform/user_folders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace nuvato {
namespace {

using Place = TrashMatcher::Place;

// A folder is known by device and inode, so another spelling of its path or a link to it still
// matches.
struct KnownFolder {
    FileId id;
    Place place = Place::elsewhere;
};

// Gives nothing for a missing path, for anything but a folder, and for a link when followLinks is
// false.
std::optional<FileId> folderIdOf(const Path& path, bool followLinks) {
    struct stat st {};
    const int result = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A Trash folder with its files/ and info/, as far as they exist. The folder itself is reached
// the way the Trash code reaches it: the home trash through links, a volume's never.
void addTrash(const Path& root, bool followLinks, std::vector<KnownFolder>& known) {
    // Adding nothing for a missing root matters: callers see from the unchanged list size that the
    // folder was not found.
    const auto id = folderIdOf(root, followLinks);
    if (!id) {
        return;
    }
    known.push_back({*id, Place::trash});
    // Both are known by themselves, so a lookup that starts at files/ matches without reaching the
    // root. A link in their place is left out.
    for (const char* sub : {"files", "info"}) {
        if (const auto subId = folderIdOf(root / sub, false)) {
            known.push_back({*subId, Place::trash});
        }
    }
}

// The Trash folders at the top of one mount.
void addVolumeTrashes(const Path& top, const std::string& uid, std::vector<KnownFolder>& known) {
    // The shared folder counts as Trash even without the sticky bit that locateVolumeTrash
    // requires, so other users' folders in it are covered when the chain above an item is walked.
    const Path shared = top / ".Trash";
    if (const auto sharedId = folderIdOf(shared, false)) {
        known.push_back({*sharedId, Place::trash});
        addTrash(shared / uid, false, known);
    }
    addTrash(top / (".Trash-" + uid), false, known);
}

// Place::elsewhere acts as a wildcard here and matches an entry of either kind.
bool holds(const std::vector<KnownFolder>& known, const FileId& id, Place place) {
    return std::any_of(known.begin(), known.end(), [&](const KnownFolder& k) {
        return k.id == id && (place == Place::elsewhere || k.place == place);
    });
}

using Clock = std::chrono::steady_clock;

// A Trash or state folder made by another program while a run goes on is noticed this late at
// most; one made through the platform at once.
constexpr auto lookAgainAfter = std::chrono::seconds(1);

// A plain number, so that it fits in an atomic; lookForMissing turns it back into a
// Clock::duration.
std::int64_t ticksNow() {
    return Clock::now().time_since_epoch().count();
}

// The mount points of one device, whose Trash folders are read on first need, and again after the
// platform has made a folder since (it may have been one of them) or a while has passed.
struct DeviceTrashes {
    std::uint64_t device = 0;
    std::vector<Path> mountPoints;
    std::mutex mutex;
    // Empty until the first lookup. An empty optional differs from every number, so the first call
    // always reads the folders.
    std::optional<std::uint64_t> creationsSeen;
    Clock::time_point lookedAt;
    std::vector<KnownFolder> known;

    // The lock is held while the folders are read, so threads asking about the same device wait
    // and then share one result, while other devices go on.
    bool holdsTrash(const FileId& id, const std::string& uid) {
        const std::lock_guard lock(mutex);
        // Read before the folders are looked at: one created during the scan raises the count past
        // the stored value, and the next call scans again.
        const std::uint64_t creations = folderCreationCount();
        const auto now = Clock::now();
        if (creationsSeen != creations || now - lookedAt > lookAgainAfter) {
            creationsSeen = creations;
            lookedAt = now;
            // Starting afresh drops Trash folders that are gone, whose inode numbers may since
            // belong to other folders.
            known.clear();
            for (const Path& top : mountPoints) {
                addVolumeTrashes(top, uid, known);
            }
        }
        return holds(known, id, Place::trash);
    }
};

} // namespace

struct TrashMatcher::State {
    std::string uid = std::to_string(::geteuid());
    // Found at construction; never changes afterwards.
    std::vector<KnownFolder> fixed;
    // Sorted by device; a device missing from the mount table (a btrfs subvolume, say) is looked
    // up in every mount.
    std::vector<std::unique_ptr<DeviceTrashes>> devices;
    // Its device number stays 0 and is not used for lookup; trashesOn returns this entry when no
    // device matches.
    DeviceTrashes everyMount;

    // Folders that did not exist when the run began, looked for again after any folder creation
    // and every little while.
    std::mutex lateMutex;
    // Once construction is over, this list and `late` are touched only under lateMutex. The two
    // counts mirror their sizes, so the usual case of nothing to do needs no lock.
    std::vector<std::pair<Path, Place>> missing;
    std::vector<KnownFolder> late;
    std::atomic<std::size_t> missingCount{0};
    std::atomic<std::size_t> lateCount{0};
    std::atomic<std::uint64_t> creationsSeen{0};
    std::atomic<std::int64_t> lookedAt{0};

    // Called only by the constructors, before the matcher is shared, so it takes no lock. placeOf
    // returns the first match in `fixed`, so the order of these calls decides when a folder is
    // added twice.
    void addFolder(const Path& path, Place place) {
        if (path.empty()) {
            return;
        }
        const std::size_t before = fixed.size();
        if (place == Place::trash) {
            addTrash(path, true, fixed);
        } else if (const auto id = folderIdOf(path, true)) {
            fixed.push_back({*id, place});
        }
        // An unchanged size means the folder was not found; it is kept by path for lookForMissing.
        if (fixed.size() == before) {
            missing.emplace_back(path, place);
        }
    }

    // Every folder known and still looked for, in one comparable form.
    std::vector<std::tuple<FileId, Place, Path>> folders() {
        std::vector<std::tuple<FileId, Place, Path>> all;
        for (const KnownFolder& k : fixed) {
            all.emplace_back(k.id, k.place, Path());
        }
        const std::lock_guard lock(lateMutex);
        for (const KnownFolder& k : late) {
            all.emplace_back(k.id, k.place, Path());
        }
        for (const auto& [path, place] : missing) {
            // A missing folder has no id yet, so its path tells it apart. Found ones carry an
            // empty path, which lets two spellings of one folder compare equal.
            all.emplace_back(FileId{}, place, path);
        }
        // Sorting makes the result independent of the order in which the folders were added or
        // found.
        std::sort(all.begin(), all.end());
        return all;
    }
    // Must follow the last addFolder: lookForMissing returns at once while missingCount is 0, so a
    // stale count would leave late folders unnoticed.
    void finishConstruction() {
        missingCount = missing.size();
        creationsSeen = folderCreationCount();
        lookedAt = ticksNow();
    }

    void lookForMissing() {
        if (missingCount.load(std::memory_order_acquire) == 0) {
            return;
        }
        const std::uint64_t creations = folderCreationCount();
        const std::int64_t now = ticksNow();
        const auto waited = Clock::duration(now - lookedAt.load(std::memory_order_acquire));
        // Skips the search only when no folder was created since the last one and at most a second
        // has passed.
        if (creations == creationsSeen.load(std::memory_order_acquire) &&
            waited <= lookAgainAfter) {
            return;
        }
        // Two threads can both get past the test above. The second then waits here and looks only
        // for what is still missing.
        const std::lock_guard lock(lateMutex);
        creationsSeen = creations;
        lookedAt = now;
        // A folder that now exists moves from `missing` to `late` and stays there. One that is
        // still absent adds nothing and remains in the list.
        std::erase_if(missing, [&](const std::pair<Path, Place>& folder) {
            const std::size_t before = late.size();
            if (folder.second == Place::trash) {
                addTrash(folder.first, true, late);
            } else if (const auto id = folderIdOf(folder.first, true)) {
                late.push_back({*id, folder.second});
            }
            return late.size() > before;
        });
        missingCount = missing.size();
        lateCount = late.size();
    }

    // lower_bound gives the first device not below the one asked for, so equality must still be
    // checked. With devices 5 and 9, asking for 7 lands on 9 and falls back to everyMount.
    DeviceTrashes& trashesOn(std::uint64_t device) {
        const auto it = std::lower_bound(devices.begin(), devices.end(), device,
                                         [](const std::unique_ptr<DeviceTrashes>& d,
                                            std::uint64_t value) { return d->device < value; });
        return it != devices.end() && (*it)->device == device ? **it : everyMount;
    }

    // The lock-free list comes first, then the Trash folders of the device, then the folders found
    // late. Without withState, state folder entries are passed over rather than ending the search,
    // so a folder entered as both is still reported as Trash.
    Place placeOf(const FileId& id, bool withState) {
        for (const KnownFolder& k : fixed) {
            if (k.id == id && (withState || k.place == Place::trash)) {
                return k.place;
            }
        }
        if (trashesOn(id.device).holdsTrash(id, uid)) {
            return Place::trash;
        }
        lookForMissing();
        if (lateCount.load(std::memory_order_acquire) > 0) {
            const std::lock_guard lock(lateMutex);
            for (const KnownFolder& k : late) {
                if (k.id == id && (withState || k.place == Place::trash)) {
                    return k.place;
                }
            }
        }
        return Place::elsewhere;
    }

    void addMounts(const std::vector<MountEntry>& mounts) {
        for (const MountEntry& mount : mounts) {
            // File systems of these types are not searched for Trash folders, neither by device
            // nor through everyMount.
            if (isPseudoFileSystem(mount.fileSystemType)) {
                continue;
            }
            everyMount.mountPoints.push_back(mount.mountPoint);
            auto it = std::lower_bound(devices.begin(), devices.end(), mount.device,
                                       [](const std::unique_ptr<DeviceTrashes>& d,
                                          std::uint64_t value) { return d->device < value; });
            // A device mounted in several places, as with a bind mount, gets one entry that
            // collects all its mount points. Inserting at the position found keeps the list sorted
            // for trashesOn.
            if (it == devices.end() || (*it)->device != mount.device) {
                auto added = std::make_unique<DeviceTrashes>();
                added->device = mount.device;
                it = devices.insert(it, std::move(added));
            }
            (*it)->mountPoints.push_back(mount.mountPoint);
        }
    }
};

TrashMatcher::TrashMatcher() : state_(std::make_unique<State>()) {
    state_->addFolder(homeTrashFolder(), Place::trash);
    state_->addFolder(programStateFolder(), Place::stateFolder);
    state_->addMounts(readMountTable());
    state_->finishConstruction();
}

// No mount table is read, so everyMount has no mount points and the answers depend only on the
// folders given.
TrashMatcher::TrashMatcher(const std::vector<Path>& trashFolders,
                           const std::vector<Path>& stateFolders)
    : state_(std::make_unique<State>()) {
    for (const Path& folder : trashFolders) {
        state_->addFolder(folder, Place::trash);
    }
    for (const Path& folder : stateFolders) {
        state_->addFolder(folder, Place::stateFolder);
    }
    state_->finishConstruction();
}

// Both sides look again first, so a folder created in the meantime counts as found in both.
// folders() releases its lock before the other side's is taken, so two comparisons in opposite
// directions cannot block each other. Trash folders found through the mounts are not compared.
bool TrashMatcher::knowsTheSameFoldersAs(const TrashMatcher& other) const {
    state_->lookForMissing();
    other.state_->lookForMissing();
    return state_->folders() == other.state_->folders();
}

// Defaulted here, after the definition of State, because unique_ptr needs the complete type to
// delete it.
TrashMatcher::~TrashMatcher() = default;
// The matcher moved from has no State left; it may only be destroyed or assigned to.
TrashMatcher::TrashMatcher(TrashMatcher&&) noexcept = default;
TrashMatcher& TrashMatcher::operator=(TrashMatcher&&) noexcept = default;

// State folders do not count here, while isNeverWalk counts both kinds.
bool TrashMatcher::isTrashFolder(const FileId& folder) const {
    return state_->placeOf(folder, false) == Place::trash;
}

bool TrashMatcher::isNeverWalk(const FileId& folder) const {
    return state_->placeOf(folder, true) != Place::elsewhere;
}

TrashMatcher::Place TrashMatcher::placeOfId(const FileId& folder) const {
    return state_->placeOf(folder, true);
}

TrashMatcher::Place TrashMatcher::placeOf(const Path& folder) const {
    // O_PATH needs no read permission on the folder itself. Failing to open it gives elsewhere,
    // not an error.
    UniqueFd current(::open(folder.c_str(), O_PATH | O_CLOEXEC));
    if (!current) {
        return Place::elsewhere;
    }
    struct stat st {};
    if (::fstat(current.get(), &st) != 0) {
        return Place::elsewhere;
    }
    // For anything but a folder, the search starts at the folder holding it. A bare "a.txt" has an
    // empty parent path, which stands for the current folder.
    if (!S_ISDIR(st.st_mode)) {
        const Path parent = folder.parent_path();
        current.reset(
            ::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current || ::fstat(current.get(), &st) != 0) {
            return Place::elsewhere;
        }
    }
    // The real chain of folders: ".." from a folder is its parent however the path was spelt,
    // and the root is the folder that is its own parent.
    for (;;) {
        const FileId id{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
        // The nearest known folder decides, so a Trash inside a state folder is reported as Trash.
        if (const Place place = placeOfId(id); place != Place::elsewhere) {
            return place;
        }
        // Opened relative to the descriptor, not by path, so renaming a folder during the walk
        // does not send it along a stale path.
        UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parentStat {};
        if (!parent || ::fstat(parent.get(), &parentStat) != 0) {
            return Place::elsewhere;
        }
        // Device and inode must both match: the root of a mount can share its inode number with
        // the folder above it on another device.
        if (parentStat.st_dev == st.st_dev && parentStat.st_ino == st.st_ino) {
            return Place::elsewhere;
        }
        // The descriptor and its stat data must advance together, since the next round takes the
        // id from one and ".." from the other.
        current = std::move(parent);
        st = parentStat;
    }
}

} // namespace nuvato
