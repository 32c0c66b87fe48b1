#pragma once

// The content fingerprint of a folder: equal for two folders exactly when they hold the same
// relative file paths with the same sizes and contents, whatever the folders' names or places.

#include "core/platform/file_system.h"
#include "core/progress_sink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvato {

// One regular file inside an examined folder.
struct FolderFileEntry {
    std::string rel; // the path below the folder, as bytes
    std::int64_t size = 0;
    Timestamp mtime = distantPast();
    Path fullURL;
};

struct FolderContents {
    std::vector<FolderFileEntry> entries; // walk order
    // Something below the folder could not be read (a sub-folder or an item's values): the
    // entries do not describe the whole folder.
    bool complete = true;
};

// The regular files below the folder, hidden items and package insides left out. Nothing when
// the walk cannot start.
std::optional<FolderContents> collectFolderContents(const Path& folder, FileSystem& fs);

// SHA-256 over the entries sorted by `rel` (localized standard order, stable): for each, the
// bytes of `rel`, the size as 8 little-endian bytes and the 64-character digest of the file.
// Nothing when the digest of any entry cannot be computed: such a folder was not compared.
std::optional<std::string> folderFingerprint(std::vector<FolderFileEntry> entries, FileSystem& fs,
                                             ProgressSink* sink = nullptr);

} // namespace nuvato
