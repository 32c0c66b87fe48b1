// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/trash_sizes.h"

#include "core/platform/staged_copy.h"
#include "core/platform/trash_info.h"
#include "core/platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nuvato {
namespace {

// Measures the disk usage of a trashed folder and keeps its line in the Trash's cache file.
// Recording walks the folder through open descriptors and adds up allocated blocks, then takes the
// process-wide mutex, reads the cache, filters out an old line of the same name, appends the new
// one and swaps the file in by rename. Forgetting goes the same way without the walk, and skips
// the write when the filtered text has kept its size. When a call returns an error, the old cache
// file is still in place.
constexpr const char* cacheName = "directorysizes";

// One writer at a time within the process; another program writing at the same moment can at
// worst drop a line, which only makes a file manager count that folder itself.
std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

// st_blocks counts units of 512 bytes whatever the file system's own block size: 8 blocks give
// 4096 bytes, and holes in a sparse file add nothing.
std::uint64_t blocksOf(const struct stat& st) {
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// Adds what lies below folderFd but not the folder itself, which the caller has already counted.
// `linked` is shared by the whole walk, so a file with two names in different subfolders counts
// once.
std::error_code addUsage(int folderFd, std::set<std::pair<dev_t, ino_t>>& linked,
                         std::uint64_t& bytes) {
    // closedir() closes the descriptor it was given; the duplicate leaves folderFd open for the
    // fstatat and openat calls.
    const int copy = ::dup(folderFd);
    if (copy < 0) {
        return lastSystemError();
    }
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        const std::error_code ec = lastSystemError();
        ::close(copy);
        return ec;
    }
    std::vector<std::string> folders;
    std::error_code ec;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // vanished meanwhile
        }
        if (S_ISDIR(st.st_mode)) {
            bytes += blocksOf(st);
            folders.emplace_back(name);
        } else if (st.st_nlink <= 1 || linked.insert({st.st_dev, st.st_ino}).second) {
            bytes += blocksOf(st);
        }
    }
    ::closedir(dir);
    // Descending only after closedir() keeps a single directory stream open at a time, though each
    // level still holds one descriptor.
    for (const auto& name : folders) {
        const UniqueFd sub(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub) {
            continue; // unreadable: the cache is an estimate, as du's would be
        }
        // The first error is kept while the other folders are still added, so on failure `bytes`
        // is a partial sum.
        if (auto subError = addUsage(sub.get(), linked, bytes); subError && !ec) {
            ec = subError;
        }
    }
    return ec;
}

// A cache that does not exist reads as empty text, so the first recorded folder creates it.
std::string readAll(const Path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    if (!fd) {
        return text;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// The cache's lines without the one of `name`.
std::string linesWithout(const std::string& text, const std::string& encodedName) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        // In "4096 1700000000 Docs" the second space is at 15 and the name starts at 16. With no
        // space at all, npos + 1 wraps to 0, the search finds nothing again and the line is kept.
        const auto second = line.find(' ', line.find(' ') + 1);
        const bool isName =
            second != std::string_view::npos && line.substr(second + 1) == encodedName;
        if (!line.empty() && !isName) {
            kept.append(line);
            kept.push_back('\n');
        }
        start = end + 1;
    }
    return kept;
}

// write() may take only part of the text; the loop goes on with the rest.
std::error_code writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastSystemError();
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

std::error_code replaceCache(const Path& trashRoot, const std::string& text) {
    // Staged in the Trash root itself because rename() cannot cross file systems.
    const Path staged = trashRoot / stagingName();
    UniqueFd fd(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return lastSystemError();
    }
    std::error_code ec = writeAll(fd.get(), text);
    if (!ec) {
        // Closed before the rename, so a late write error stops the new file from replacing the
        // old.
        ec = fd.closeChecked();
    }
    // The cache is ours to replace: it is rewritten whole, never edited in place.
    if (!ec && ::rename(staged.c_str(), (trashRoot / cacheName).c_str()) != 0) {
        ec = lastSystemError();
    }
    if (ec) {
        ::unlink(staged.c_str());
    }
    return ec;
}

} // namespace

std::error_code diskUsageOf(const Path& folder, std::uint64_t& bytes) {
    bytes = 0;
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        return lastSystemError();
    }
    bytes = blocksOf(st);
    std::set<std::pair<dev_t, ino_t>> linked;
    return addUsage(fd.get(), linked, bytes);
}

std::error_code recordTrashedFolderSize(const Path& trashRoot, const std::string& name) {
    std::uint64_t bytes = 0;
    if (auto ec = diskUsageOf(trashRoot / "files" / name, bytes)) {
        return ec;
    }
    struct stat info {};
    if (::lstat((trashRoot / "info" / (name + ".trashinfo")).c_str(), &info) != 0) {
        return lastSystemError();
    }
    const std::string encoded = percentEncodePath(name);
    // Locked only after the slow walk. Reading, filtering and replacing must stay under one lock,
    // or two threads would each drop the other's line.
    const std::lock_guard lock(cacheMutex());
    std::string text = linesWithout(readAll(trashRoot / cacheName), encoded);
    text +=
        std::to_string(bytes) + ' ' + std::to_string(info.st_mtim.tv_sec) + ' ' + encoded + '\n';
    return replaceCache(trashRoot, text);
}

std::error_code forgetTrashedFolderSize(const Path& trashRoot, const std::string& name) {
    const std::lock_guard lock(cacheMutex());
    const std::string old = readAll(trashRoot / cacheName);
    const std::string text = linesWithout(old, percentEncodePath(name));
    // A dropped line always shortens the text, so equal size means the name had none.
    if (text.size() == old.size()) {
        return {};
    }
    return replaceCache(trashRoot, text);
}

} // namespace nuvato
