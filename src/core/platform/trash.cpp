// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/trash.h"

#include "core/platform/no_replace_move.h"
#include "core/platform/staged_copy.h"
#include "core/platform/trash_info.h"
#include "core/platform/trash_places.h"
#include "core/platform/trash_sizes.h"
#include "core/platform/unique_fd.h"

#include <climits>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace nuvato {
namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
constexpr std::size_t maxTrashedName = NAME_MAX - infoSuffix.size();
// Far more than any real Trash needs; only stops a loop over a folder that refuses every name.
constexpr unsigned long maxAttempts = 100000;

// Cuts a name to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cutAtCharacter(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// Where numbering of a name may start: the attempt after the last that succeeded for that name
// in that Trash, so trashing many items of one name does not retry every earlier number.
class NumberingHints {
public:
    unsigned long start(const std::string& key) {
        const std::lock_guard lock(mutex_);
        const auto it = hints_.find(key);
        return it == hints_.end() ? 1 : it->second + 1;
    }
    void succeeded(const std::string& key, unsigned long attempt) {
        const std::lock_guard lock(mutex_);
        if (hints_.size() > 4096) {
            hints_.clear();
        }
        if (attempt > 1) {
            auto& hint = hints_[key];
            hint = std::max(hint, attempt);
        }
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, unsigned long> hints_;
};

NumberingHints& numberingHints() {
    static NumberingHints hints;
    return hints;
}

std::error_code writeAll(int fd, std::string_view text, const TrashSystemCalls& calls) {
    while (!text.empty()) {
        const long wrote = calls.writeInfo(fd, text.data(), text.size());
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastSystemError();
        }
        if (wrote == 0) {
            return std::make_error_code(std::errc::io_error);
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

// Writes a complete info file exclusively; on failure nothing of it remains. EEXIST means the
// name is taken.
std::error_code writeInfoFile(const Path& infoPath, std::string_view text,
                              const TrashSystemCalls& calls) {
    const int fd =
        ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return lastSystemError();
    }
    std::error_code ec = writeAll(fd, text, calls);
    if (calls.closeInfo(fd) != 0 && !ec && errno != EINTR) {
        ec = lastSystemError();
    }
    if (ec) {
        ::unlink(infoPath.c_str());
    }
    return ec;
}

} // namespace

const TrashSystemCalls& TrashSystemCalls::real() {
    static const TrashSystemCalls calls{
        [](int fd, const void* data, std::size_t size) -> long { return ::write(fd, data, size); },
        [](int fd) { return ::close(fd); },
        [](const Path& from, const Path& to) { return moveWithoutReplacing(from, to); },
        [](int fd, const void* data, std::size_t size) -> long { return ::write(fd, data, size); },
        TrashLocating{},
    };
    return calls;
}

std::string trashedName(const std::string& name, unsigned long attempt) {
    const std::string number = attempt <= 1 ? std::string() : " (" + std::to_string(attempt) + ")";
    if (number.empty() && name.size() <= maxTrashedName) {
        return name;
    }
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 < name.size();
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const std::string base = hasExtension ? name.substr(0, dot) : name;
    // The extension is kept where it fits, so the trashed item still opens with the right program.
    if (number.size() + extension.size() >= maxTrashedName) {
        return cutAtCharacter(name, maxTrashedName - number.size()) + number;
    }
    return cutAtCharacter(base, maxTrashedName - number.size() - extension.size()) + number +
           extension;
}

std::error_code moveToTrash(const Path& item, const TrashSystemCalls& calls) {
    TrashedItem where;
    return moveToTrash(item, where, calls);
}

namespace {

// Into a Trash on another mount: the whole item is first copied under a staging name in files/,
// then info/NAME.trashinfo is created exclusively and the copy takes files/NAME, and only then
// does the source go. Killed at any moment, the Trash holds no entry that is partial: at most an
// abandoned staging copy, cleared the next time the Trash is used.
std::error_code copyIntoTrash(const Path& item, const std::string& name, const TrashPlace& place,
                              const TrashSystemCalls& calls, std::string& chosen) {
    const TrashFolder& trash = place.trash;
    const CopySystemCalls copyCalls{
        calls.writeCopy,
        [](const Path& staged, const Path& to) { return renameWithoutReplacing(staged, to); },
        [](const Path& source, bool isFolder) {
            const int removed = isFolder ? ::rmdir(source.c_str()) : ::unlink(source.c_str());
            return removed == 0 ? 0 : errno;
        },
    };
    StagedCopy copy;
    if (auto ec = StagedCopy::make(item, trash.root / "files", copyCalls, copy)) {
        return ec;
    }
    const std::string text = trashInfoText(place.recordedPath.native(), std::time(nullptr));
    for (unsigned long attempt = 1; attempt < maxAttempts; ++attempt) {
        const std::string candidate = trashedName(name, attempt);
        const Path infoPath = trash.root / "info" / (candidate + std::string(infoSuffix));
        if (auto written = writeInfoFile(infoPath, text, calls)) {
            if (written == std::errc::file_exists) {
                continue;
            }
            return written;
        }
        if (auto placed = copy.place(trash.root / "files" / candidate)) {
            ::unlink(infoPath.c_str());
            if (placed == std::errc::file_exists) {
                continue; // an orphan in files/, never overwritten
            }
            return placed;
        }
        chosen = candidate;
        const std::error_code removed = copy.removeSource();
        if (removed && !copy.isFolder()) {
            ::unlink(infoPath.c_str()); // the copy went again: the item stays where it was
        }
        return removed;
    }
    return std::make_error_code(std::errc::file_exists);
}

// Creates info/NAME.trashinfo exclusively, then moves the item to files/NAME, trying the next NAME
// while either is taken.
std::error_code moveIntoTrash(const Path& item, const std::string& name, const TrashPlace& place,
                              const TrashSystemCalls& calls, std::string& chosen) {
    const TrashFolder& trash = place.trash;
    const std::string hintKey = trash.root.native() + '\0' + name;
    const unsigned long first = numberingHints().start(hintKey);
    const std::string text = trashInfoText(place.recordedPath.native(), std::time(nullptr));
    for (unsigned long attempt = first; attempt < first + maxAttempts; ++attempt) {
        const std::string candidate = trashedName(name, attempt);
        const Path infoPath = trash.root / "info" / (candidate + std::string(infoSuffix));
        if (auto written = writeInfoFile(infoPath, text, calls)) {
            if (written == std::errc::file_exists) {
                continue;
            }
            return written;
        }
        const std::error_code moved = calls.moveIntoFiles(item, trash.root / "files" / candidate);
        if (!moved) {
            numberingHints().succeeded(hintKey, attempt);
            chosen = candidate;
            return {};
        }
        ::unlink(infoPath.c_str());
        if (moved != std::errc::file_exists) {
            return moved;
        }
        // files/NAME is taken without an info file of ours: an orphan, never overwritten.
    }
    return std::make_error_code(std::errc::file_exists);
}

bool stillThere(const Path& item) {
    struct stat st {};
    return ::lstat(item.c_str(), &st) == 0;
}

} // namespace

std::error_code moveToTrash(const Path& item, TrashedItem& where, const TrashSystemCalls& calls) {
    std::error_code ec;
    Path absolute = std::filesystem::absolute(item, ec).lexically_normal();
    if (ec) {
        return ec;
    }
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path(); // "folder/" is the folder
    }
    const Path name = absolute.filename();
    if (name.empty() || name == "." || name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    ItemMount mount;
    if (auto failed = itemMountOf(absolute, false, mount)) {
        return failed;
    }
    TrashPlaces& places = TrashPlaces::shared();
    // A Trash removed or replaced since it was found shows as a missing folder: found afresh once.
    for (int attempt = 0;; ++attempt) {
        TrashPlace place;
        if (auto failed = places.placeFor(absolute, mount, calls.locating, place)) {
            return failed;
        }
        std::string chosen;
        const std::error_code moved =
            place.copies ? copyIntoTrash(absolute, name.native(), place, calls, chosen)
                         : moveIntoTrash(absolute, name.native(), place, calls, chosen);
        if (!moved || (place.copies && !chosen.empty() && mount.isDirectory)) {
            where =
                TrashedItem{.trashFolder = place.trash.root,
                            .file = place.trash.root / "files" / chosen,
                            .info = place.trash.root / "info" / (chosen + std::string(infoSuffix))};
            if (mount.isDirectory) {
                (void)recordTrashedFolderSize(place.trash.root, chosen);
            }
            return moved; // a folder copied whole into the Trash may have left changed items
        }
        if (moved != std::errc::no_such_file_or_directory || attempt > 0 || !stillThere(absolute)) {
            return moved;
        }
        places.forget(place.trash);
    }
}

std::error_code restoreTrashedItem(const TrashedItem& item, const Path& to) {
    const Path file = item.file.lexically_normal();
    const Path root = item.trashFolder.lexically_normal();
    const std::string name = file.filename().native();
    if (name.empty() || file.parent_path() != root / "files" ||
        item.info.lexically_normal() != root / "info" / (name + std::string(infoSuffix))) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        return lastSystemError();
    }
    if (auto ec = moveWithoutReplacing(file, to)) {
        return ec;
    }
    // The item is back: only now may the Trash forget it.
    if (S_ISDIR(st.st_mode)) {
        (void)forgetTrashedFolderSize(root, name);
    }
    if (::unlink(item.info.c_str()) != 0 && errno != ENOENT) {
        return lastSystemError();
    }
    return {};
}

} // namespace nuvato
