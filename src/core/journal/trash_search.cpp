#include "core/journal/trash_search.h"

#include "core/platform/trash_info.h"
#include "core/platform/trash_location.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
// A .trashinfo is a few lines; anything larger is not one.
constexpr std::size_t maxInfoBytes = 64 * 1024;

std::optional<std::string> recordedPath(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + at, end - at);
        if (line.starts_with("Path=")) {
            return percentDecodePath(line.substr(5));
        }
        at = end + 1;
    }
    return std::nullopt;
}

Path resolvedParentOf(const Path& item) {
    char buffer[PATH_MAX];
    if (::realpath(item.parent_path().c_str(), buffer) == nullptr) {
        return {};
    }
    return buffer;
}

} // namespace

const std::multimap<std::string, TrashedItem>& TrashSearch::indexOf(const Path& trashFolder,
                                                                    const Path& topDirectory) {
    const auto found = indexes_.find(trashFolder.native());
    if (found != indexes_.end()) {
        return found->second;
    }
    auto& index = indexes_[trashFolder.native()];
    FileSystem& fs = localFileSystem();
    std::vector<std::string> names;
    if (fs.listNames(trashFolder / "info", names)) {
        return index;
    }
    for (const std::string& name : names) {
        if (!name.ends_with(infoSuffix)) {
            continue;
        }
        const Path info = trashFolder / "info" / name;
        std::string text;
        if (fs.readWholeFile(info, maxInfoBytes, text)) {
            continue;
        }
        const auto recorded = recordedPath(text);
        if (!recorded) {
            continue;
        }
        const Path original =
            topDirectory.empty() ? Path(*recorded) : (topDirectory / *recorded).lexically_normal();
        const std::string trashedName = name.substr(0, name.size() - infoSuffix.size());
        index.emplace(original.native(),
                      TrashedItem{trashFolder, trashFolder / "files" / trashedName, info});
    }
    return index;
}

std::vector<TrashedItem> TrashSearch::trashedFrom(const Path& original) {
    const Path absolute = std::filesystem::absolute(original).lexically_normal();
    const Path resolvedParent = resolvedParentOf(absolute);
    // The home trash records the path as given, a volume's trash the resolved one.
    std::vector<Path> keys{absolute};
    if (!resolvedParent.empty() && resolvedParent / absolute.filename() != absolute) {
        keys.push_back(resolvedParent / absolute.filename());
    }
    std::vector<TrashedItem> items;
    const auto collect = [&](const Path& trashFolder, const Path& topDirectory) {
        const auto& index = indexOf(trashFolder, topDirectory);
        for (const Path& key : keys) {
            const auto [begin, end] = index.equal_range(key.native());
            for (auto it = begin; it != end; ++it) {
                items.push_back(it->second);
            }
        }
    };
    collect(homeTrashFolder(), {});
    struct stat st {};
    if (!resolvedParent.empty() && ::stat(resolvedParent.c_str(), &st) == 0) {
        const Path top = mountTopOf(resolvedParent, st.st_dev);
        const std::string uid = std::to_string(::geteuid());
        collect(top / ".Trash" / uid, top);
        collect(top / (".Trash-" + uid), top);
    }
    return items;
}

} // namespace nuvato
