// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/trash_search.h"

#include "core/platform/trash.h"
#include "core/platform/trash_info.h"
#include "core/platform/trash_location.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

// Finds Trash entries by the place they came from, reading the info files of the home trash and of
// the trashes on the item's volume. Both searches go through indexOf, which reads a folder on
// first use and sorts its info files into those that record a path and those that record none.
// Later calls answer from these tables, so changes made on disk since then are not seen. The
// tables have no lock, so calls on one TrashSearch must not overlap.
constexpr std::string_view infoSuffix = ".trashinfo";
// A .trashinfo is a few lines; anything larger is not one.
constexpr std::size_t maxInfoBytes = 64 * 1024;

// Gives the first Path= line, decoded: "Path=/home/me/a%20b" yields "/home/me/a b". No such line,
// as in an empty file, gives nullopt.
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

// Resolves links in the parent only: the item itself may be gone, or be a link that must not be
// followed. Empty when the parent no longer resolves.
Path resolvedParentOf(const Path& item) {
    char buffer[PATH_MAX];
    if (::realpath(item.parent_path().c_str(), buffer) == nullptr) {
        return {};
    }
    return buffer;
}

struct VolumeTrashes {
    Path top;
    std::vector<Path> folders;
};

// The Trash folders of the volume holding `resolvedParent`: $topdir/.Trash/$uid and
// $topdir/.Trash-$uid.
VolumeTrashes volumeTrashesOf(const Path& resolvedParent) {
    struct stat st {};
    if (resolvedParent.empty() || ::stat(resolvedParent.c_str(), &st) != 0) {
        return {};
    }
    const Path top = mountTopOf(resolvedParent, st.st_dev);
    const std::string uid = std::to_string(::geteuid());
    // For user 1000 and a volume at /mnt/data: /mnt/data/.Trash/1000 and /mnt/data/.Trash-1000.
    // Neither needs to exist.
    return {top, {top / ".Trash" / uid, top / (".Trash-" + uid)}};
}

} // namespace

// Several entries may share one original path, hence the multimap. The returned reference stays
// good while other folders are added, since a std::map does not move its elements. topDirectory
// counts only on the first call for a folder, so each folder must be passed with the same one.
const std::multimap<std::string, TrashedItem>& TrashSearch::indexOf(const Path& trashFolder,
                                                                    const Path& topDirectory) {
    const auto found = indexes_.find(trashFolder.native());
    if (found != indexes_.end()) {
        return found->second;
    }
    // Entered before reading, so a folder that cannot be listed stays known as empty and is not
    // tried again.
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
        const std::string trashedName = name.substr(0, name.size() - infoSuffix.size());
        const auto recorded = recordedPath(text);
        if (!recorded) {
            unwritten_[trashFolder.native()].emplace(
                trashedName, TrashedItem{trashFolder, trashFolder / "files" / trashedName, info});
            continue;
        }
        // A volume's trash records paths relative to its top: docs/a.txt under /mnt/data becomes
        // /mnt/data/docs/a.txt. An empty topDirectory marks the home trash, whose path is taken as
        // recorded.
        const Path original =
            topDirectory.empty() ? Path(*recorded) : (topDirectory / *recorded).lexically_normal();
        index.emplace(original.native(),
                      TrashedItem{trashFolder, trashFolder / "files" / trashedName, info});
    }
    return index;
}

// Whether the trashed file still exists is left to the caller to check.
std::vector<TrashedItem> TrashSearch::trashedFrom(const Path& original) {
    const Path absolute = std::filesystem::absolute(original).lexically_normal();
    const Path resolvedParent = resolvedParentOf(absolute);
    // The home trash records the path as given, a volume's trash the resolved one.
    std::vector<Path> keys{absolute};
    // With /home/me/link leading to /mnt/data/docs, a.txt is also looked up as
    // /mnt/data/docs/a.txt. An equal second key would list every entry twice.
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
    const auto volume = volumeTrashesOf(resolvedParent);
    for (const Path& trash : volume.folders) {
        collect(trash, volume.top);
    }
    return items;
}

std::vector<TrashedItem> TrashSearch::unwrittenInfosFor(const Path& original) {
    const Path absolute = std::filesystem::absolute(original).lexically_normal();
    std::vector<Path> folders{homeTrashFolder()};
    const auto volume = volumeTrashesOf(resolvedParentOf(absolute));
    folders.insert(folders.end(), volume.folders.begin(), volume.folders.end());
    std::vector<TrashedItem> items;
    // indexOf is called for its side effect of filling unwritten_; it also makes sure indexes_ has
    // the folder before its size is used below.
    for (const Path& folder : folders) {
        (void)indexOf(folder, folder == homeTrashFolder() ? Path() : volume.top);
        const auto found = unwritten_.find(folder.native());
        if (found == unwritten_.end()) {
            continue;
        }
        // A trashing tries NAME, then "NAME (2)", ...: no further than one past the names taken.
        const auto& byName = found->second;
        // Three entries with a path and one without give 3 + 1 + 2 = 6 attempts. Gaps in the
        // numbering do not end the search, as every attempt is looked up.
        const unsigned long attempts = indexes_[folder.native()].size() + byName.size() + 2;
        for (unsigned long attempt = 1; attempt <= attempts; ++attempt) {
            const auto it = byName.find(trashedName(absolute.filename().native(), attempt));
            if (it != byName.end()) {
                items.push_back(it->second);
            }
        }
    }
    return items;
}

} // namespace nuvato
