// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The content fingerprint of a folder: equal for two folders exactly when everything below them
// that would go with them to the Trash is the same, whatever the folders' names or places. Hidden
// items and the insides of packages count like any other; each entry counts with its type: files
// by their contents, links by the text they hold (never followed), folders (empty ones too) and
// FIFOs, sockets and devices by name and type.

#include "core/platform/file_system.h"
#include "core/progress_sink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace nuvato {

// One item below an examined folder.
struct FolderFileEntry {
    std::string rel; // the path below the folder, as bytes
    ItemType type = ItemType::regular;
    std::int64_t size = 0;
    Timestamp mtime = distantPast();
    Path fullURL;
    std::string linkTarget; // for a link: the text it holds
    std::optional<FileId> id;
    std::uint64_t linkCount = 1;
};

struct FolderContents {
    std::vector<FolderFileEntry> entries; // walk order
    // Something below the folder could not be read (a sub-folder, an item's values, a link's
    // text): the entries do not describe the whole folder. The first such item, and why.
    bool complete = true;
    Path problemPath;
    std::error_code problem;
    // A Trash or the program's state folder lies below: the folder is never compared, since
    // moving it would take the Trash along.
    bool holdsNeverWalked = false;
};

class TrashMatcher;

// Everything below the folder, hidden items and package insides included; with a matcher, a
// Trash or state folder below is not entered and marks the contents (holdsNeverWalked). Nothing
// when the walk cannot start (then `why`, when given, says why).
std::optional<FolderContents> collectFolderContents(const Path& folder, FileSystem& fs,
                                                    std::error_code* why = nullptr,
                                                    const TrashMatcher* neverWalked = nullptr);

// The bytes that moving the whole folder to the Trash frees: every regular file below it, except
// one that keeps a name outside the folder (a hard link), whose contents stay where that is.
std::int64_t bytesFreedWithFolder(const std::vector<FolderFileEntry>& entries);

// What a fingerprint says of files: their contents (a full digest each), or only their size,
// modification time and inode, which tells whether a folder changed without reading it.
enum class FingerprintDepth { contents, metadata };

// SHA-256 over the entries sorted by `rel` (localized standard order, then bytes): for each, its
// type, the length and bytes of `rel`, and for a file its size as 8 little-endian bytes and its
// 64-character digest, for a link the length and bytes of its text. Nothing when the digest of
// a file cannot be computed: such a folder was not compared (`unreadable`, when given, names the
// file and why).
struct UnreadableEntry {
    Path path;
    std::error_code reason;
};
std::optional<std::string> folderFingerprint(std::vector<FolderFileEntry> entries, FileSystem& fs,
                                             ProgressSink* sink = nullptr,
                                             FingerprintDepth depth = FingerprintDepth::contents,
                                             UnreadableEntry* unreadable = nullptr);

} // namespace nuvato
