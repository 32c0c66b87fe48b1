// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/create_folder.h"

#include "core/platform/unique_fd.h"

#include <atomic>
#include <sys/stat.h>
#include <vector>

namespace nuvato {
namespace {

std::atomic<std::uint64_t> folderCreations{0};

bool isFolder(const Path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::uint64_t folderCreationCount() {
    return folderCreations.load(std::memory_order_acquire);
}

void countFolderCreation() {
    folderCreations.fetch_add(1, std::memory_order_acq_rel);
}

std::error_code createFolderWithParents(const Path& folder) {
    if (folder.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    // Climb to the nearest ancestor that exists, then create downwards. Each mkdir that finds a
    // folder already made (by another thread, say) counts as success.
    std::vector<Path> missing;
    Path current = folder.lexically_normal();
    if (!current.has_filename() && current.has_parent_path()) {
        current = current.parent_path(); // "a/b/" names "a/b"
    }
    while (!current.empty() && !isFolder(current)) {
        missing.push_back(current);
        const Path parent = current.parent_path();
        if (parent == current) {
            break;
        }
        current = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const int made = ::mkdir(it->c_str(), 0777);
        if (made == 0) {
            countFolderCreation();
        } else {
            const std::error_code ec = lastSystemError();
            if (ec != std::errc::file_exists || !isFolder(*it)) {
                return ec;
            }
        }
    }
    return {};
}

} // namespace nuvato
