// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything below a folder as undo must give it back: each item's relative path, type, contents
// (files) or target (links), and modification time. Header-only for the journal and undo tests.

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato::test {

struct SnapshotItem {
    char type = '?'; // f file, d folder, l link
    std::string contents;
    long long modifiedNanoseconds = 0;

    friend bool operator==(const SnapshotItem&, const SnapshotItem&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SnapshotItem& item) {
        return out << item.type << " " << item.contents.size() << " bytes, mtime "
                   << item.modifiedNanoseconds;
    }
};

using TreeSnapshot = std::map<std::string, SnapshotItem>;

// Folder times are left out where `withFolderTimes` is false: moving items out of a folder and
// back changes its modification time, which no undo can give back.
inline TreeSnapshot snapshotOf(const std::filesystem::path& root, bool withFolderTimes = false) {
    TreeSnapshot snapshot;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        SnapshotItem item;
        item.modifiedNanoseconds =
            static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        if (S_ISDIR(st.st_mode)) {
            item.type = 'd';
            if (!withFolderTimes) {
                item.modifiedNanoseconds = 0;
            }
        } else if (S_ISLNK(st.st_mode)) {
            item.type = 'l';
            item.contents = std::filesystem::read_symlink(path, ec).native();
        } else {
            item.type = 'f';
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            item.contents = text.str();
        }
        snapshot[path.lexically_relative(root).native()] = item;
    }
    return snapshot;
}

// Names in a Trash's files/ and info/ folders together.
inline std::size_t trashEntries(const std::filesystem::path& trash) {
    std::size_t count = 0;
    std::error_code ec;
    for (const char* sub : {"files", "info"}) {
        for (auto it = std::filesystem::directory_iterator(trash / sub, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            ++count;
        }
    }
    return count;
}

} // namespace nuvato::test
