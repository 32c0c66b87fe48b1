// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_system_ids.h"

#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unordered_map>

namespace nuvato {
namespace {

// statfs's f_fsid of each device met: asked once, as every item on a device shares it.
class FileSystemIds {
public:
    std::uint64_t of(const Path& path, dev_t device) {
        {
            const std::lock_guard lock(mutex_);
            if (const auto it = ids_.find(device); it != ids_.end()) {
                return it->second;
            }
        }
        // The folder holding the item: statfs on a link would follow it.
        struct statfs fs {};
        const Path parent = path.has_parent_path() ? path.parent_path() : Path(".");
        if (::statfs(parent.c_str(), &fs) != 0) {
            return 0;
        }
        std::uint32_t words[2];
        static_assert(sizeof(words) == sizeof(fs.f_fsid));
        std::memcpy(words, &fs.f_fsid, sizeof(words));
        const std::uint64_t id = (static_cast<std::uint64_t>(words[0]) << 32) | words[1];
        struct stat folder {};
        if (::stat(parent.c_str(), &folder) != 0 || folder.st_dev != device) {
            return id; // the item is a mount point itself: its folder is on another device
        }
        const std::lock_guard lock(mutex_);
        if (ids_.size() > 1024) {
            ids_.clear();
        }
        ids_.emplace(device, id);
        return id;
    }

private:
    std::mutex mutex_;
    std::unordered_map<dev_t, std::uint64_t> ids_;
};

FileSystemIds& fileSystemIds() {
    static FileSystemIds ids;
    return ids;
}

} // namespace

std::uint64_t fileSystemIdOf(const Path& path, dev_t device) {
    return fileSystemIds().of(path, device);
}

} // namespace nuvato
