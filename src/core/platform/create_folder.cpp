#include "core/platform/create_folder.h"

#include "core/platform/unique_fd.h"

#include <sys/stat.h>
#include <vector>

namespace nuvato {
namespace {

bool isFolder(const Path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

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
        if (::mkdir(it->c_str(), 0777) != 0) {
            const std::error_code ec = lastSystemError();
            if (ec != std::errc::file_exists || !isFolder(*it)) {
                return ec;
            }
        }
    }
    return {};
}

} // namespace nuvato
