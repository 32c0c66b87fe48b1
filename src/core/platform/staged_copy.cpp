// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/staged_copy.h"

#include "core/platform/unique_fd.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

// Moves a file, link or folder by copying it and then deleting the original, and clears up copies
// left behind by processes that have ended. StagedCopy::make has TreeCopier build the copy under a
// staging name and list each copied item with its status; place renames it, and removeSource works
// through that list. The three must run in that order, and the State behind StagedCopy carries the
// descriptor, the staging name and the list between them. Until placedAt is set, the destructor
// deletes the staged copy. The cleanup goes by the names alone: they are parsed back into a
// ProcessToken and compared with this process and with /proc.
constexpr std::string_view stagingPrefix = ".nuvato-partial.";

// FNV-1a: a short stable token of a longer text.
std::uint32_t shortHash(std::string_view text) {
    std::uint32_t hash = 2166136261U;
    for (const char c : text) {
        // The cast keeps a byte such as 0xE9 from being sign-extended where char is signed, which
        // would flip the upper 24 bits and make the token depend on the platform.
        hash ^= static_cast<unsigned char>(c);
        // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined and part of
        // the hash.
        hash *= 16777619U;
    }
    return hash;
}

// Makes a single read, so at most the first 1024 bytes come back. A file that cannot be opened or
// read gives an empty string, the same as an empty file.
std::string readSmallFile(const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return {};
    }
    char buffer[1024];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks after boot. With the
// process id it names one process of one boot.
std::optional<std::uint64_t> startTimeOf(const std::string& pid) {
    const std::string stat = readSmallFile(("/proc/" + pid + "/stat").c_str());
    const auto close = stat.rfind(')'); // the command name may hold spaces and parentheses
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // Skips the parenthesis and the space after it, which lands on field 3. For "812 (a b) S 1
    // ..." that is the "S".
    std::size_t at = close + 2;
    // Each round steps over one space, so the 19 rounds from 3 to 21 leave `at` on the first digit
    // of field 22. A text that ends earlier gives nullopt.
    for (int field = 3; field < 22; ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        ++at;
    }
    std::uint64_t ticks = 0;
    const auto end = stat.find(' ', at);
    const std::string_view text(stat.data() + at,
                                (end == std::string::npos ? stat.size() : end) - at);
    if (std::from_chars(text.data(), text.data() + text.size(), ticks).ec != std::errc()) {
        return std::nullopt;
    }
    return ticks;
}

// Writes lowercase digits without leading zeros, so 255 gives "ff". A 32-bit value needs at most 8
// digits; the length comes from result.ptr, not from a terminator.
std::string hex(std::uint32_t value) {
    char text[9];
    const auto result = std::to_chars(text, text + 8, value, 16);
    return std::string(text, result.ptr);
}

struct ProcessToken {
    std::string host; // which machine (a network share may be used by several)
    std::string boot; // which boot of it
    std::string pid;
    // Clock ticks as decimal text; isAbandonedStagingName compares them as strings, so both sides
    // must be written by std::to_string.
    std::string start;
};

// Taken afresh in a forked child, whose copies are its own.
ProcessToken ownToken() {
    static std::mutex mutex;
    static std::optional<ProcessToken> token;
    static pid_t tokenPid = 0;
    const pid_t pid = ::getpid();
    const std::lock_guard lock(mutex);
    // The token is built once and then reused. A forked child inherits the filled token but has
    // another pid, so the comparison makes it build its own.
    if (!token || tokenPid != pid) {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        token = ProcessToken{hex(shortHash(host)),
                             hex(shortHash(readSmallFile("/proc/sys/kernel/random/boot_id"))),
                             std::to_string(pid), std::to_string(startTimeOf("self").value_or(0))};
        tokenPid = pid;
    }
    return *token;
}

// Undoes stagingName: after the prefix, "1a.2b.812.5500.3" gives host 1a, boot 2b, pid 812 and
// start 5500. The last part, the counter, must be there but is dropped, as it says nothing about
// the process. Hex and decimal text hold no dots, so the split is unambiguous.
std::optional<ProcessToken> parseStagingName(std::string_view name) {
    if (!name.starts_with(stagingPrefix)) {
        return std::nullopt;
    }
    name.remove_prefix(stagingPrefix.size());
    std::vector<std::string> parts;
    while (!name.empty()) {
        const auto dot = name.find('.');
        parts.emplace_back(name.substr(0, dot));
        if (dot == std::string_view::npos) {
            break;
        }
        name.remove_prefix(dot + 1);
    }
    // Four parts of the token and the counter. A change to the format in stagingName has to change
    // this number too, or the cleanup no longer recognises its own names.
    if (parts.size() != 5) {
        return std::nullopt;
    }
    for (const auto& part : parts) {
        if (part.empty()) {
            return std::nullopt;
        }
    }
    return ProcessToken{parts[0], parts[1], parts[2], parts[3]};
}

// A folder's items, read at once, so no directory stream stays open while the tree is walked.
std::error_code namesIn(int folderFd, std::vector<std::string>& names) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // handed over and the caller's folderFd stays open for the *at calls that follow.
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
    ::rewinddir(dir);
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call so that an older value is not taken for a read error.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
        errno = 0;
    }
    const std::error_code ec = errno != 0 ? lastSystemError() : std::error_code();
    ::closedir(dir);
    return ec;
}

// Removes an item of our own making and everything below it.
std::error_code removeTree(int parentFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // An item that is already gone counts as removed.
        return errno == ENOENT ? std::error_code() : lastSystemError();
    }
    if (S_ISDIR(st.st_mode)) {
        // A copied read-only folder is still ours to remove.
        (void)::fchmodat(parentFd, name.c_str(), 0700, 0);
        const UniqueFd folder(
            ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            return lastSystemError();
        }
        std::vector<std::string> names;
        if (auto ec = namesIn(folder.get(), names)) {
            return ec;
        }
        // Contents go first, since unlinkat with AT_REMOVEDIR refuses a folder that is not empty.
        // The first failure ends the walk and leaves the rest in place.
        for (const auto& child : names) {
            if (auto ec = removeTree(folder.get(), child)) {
                return ec;
            }
        }
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
            return lastSystemError();
        }
        return {};
    }
    if (::unlinkat(parentFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        return lastSystemError();
    }
    return {};
}

// Compares identity, size, modification time to the nanosecond, and file type. Permission bits are
// masked out, so a mere chmod from 0644 to 0600 still counts as the same item.
bool sameItem(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// One item of the source as it was copied, so it is removed only if it is still that item.
struct CopiedItem {
    // The path is kept because the source is removed by path later, when the descriptors used for
    // copying are closed.
    Path path;
    // For a regular file this is the status of the opened descriptor; for links and folders it is
    // the one read before their copying began.
    struct stat status {};
};

// Walks the source depth first, with copy choosing by type and copyFolder calling copy again for
// each child. Items are reached by name relative to an open parent descriptor, so renaming a
// folder higher up does not redirect the walk. An item joins the list only after it has been
// copied in full, and a folder only after its children.
class TreeCopier {
public:
    TreeCopier(const CopySystemCalls& calls, std::vector<CopiedItem>& copied)
        : calls_(calls), copied_(copied) {}

    // Copies the item `name` of sourceParent to `targetName` in targetParent, which must not exist.
    std::error_code copy(int sourceParent, const Path& sourcePath, const std::string& name,
                         int targetParent, const std::string& targetName) {
        struct stat st {};
        if (::fstatat(sourceParent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return lastSystemError();
        }
        if (S_ISREG(st.st_mode)) {
            return copyFile(sourceParent, sourcePath, name, st, targetParent, targetName);
        }
        // Links are told apart by AT_SYMLINK_NOFOLLOW above, so a link is copied as a link and its
        // target is never walked.
        if (S_ISLNK(st.st_mode)) {
            return copyLink(sourceParent, sourcePath, name, st, targetParent, targetName);
        }
        if (S_ISDIR(st.st_mode)) {
            return copyFolder(sourceParent, sourcePath, name, st, targetParent, targetName);
        }
        return std::make_error_code(std::errc::cross_device_link);
    }

private:
    std::error_code copyBytes(int source, int target) {
        constexpr std::size_t chunk = 1 << 20;
        // Allocated with the first regular file and reused for every later one of the same tree.
        if (!buffer_) {
            buffer_ = std::make_unique<char[]>(chunk);
        }
        for (;;) {
            const ssize_t got = ::read(source, buffer_.get(), chunk);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return lastSystemError();
            }
            if (got == 0) {
                return {};
            }
            // A write may take less than it was offered: with 1000 bytes read and 600 written, the
            // next round offers the remaining 400 from offset 600. An interrupted write leaves
            // `done` as it was and is repeated.
            for (ssize_t done = 0; done < got;) {
                const long wrote = calls_.write(target, buffer_.get() + done,
                                                static_cast<std::size_t>(got - done));
                if (wrote < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return lastSystemError();
                }
                // Without this a write that keeps returning 0 would loop forever.
                if (wrote == 0) {
                    return std::make_error_code(std::errc::io_error);
                }
                done += wrote;
            }
        }
    }

    std::error_code copyFile(int sourceParent, const Path& sourcePath, const std::string& name,
                             const struct stat& before, int targetParent,
                             const std::string& targetName) {
        // The name may have been given to something else since fstatat. O_NOFOLLOW refuses a link,
        // and O_NONBLOCK keeps the open from waiting for a writer if it is now a FIFO, which the
        // type check below then turns down.
        const UniqueFd source(
            ::openat(sourceParent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!source) {
            return lastSystemError();
        }
        struct stat opened {};
        if (::fstat(source.get(), &opened) != 0) {
            return lastSystemError();
        }
        if (!S_ISREG(opened.st_mode) || !sameItem(before, opened)) {
            return std::make_error_code(std::errc::device_or_resource_busy);
        }
        // O_EXCL makes an existing item an error instead of overwriting it. Mode 0600 keeps the
        // unfinished content from other users until the real mode is set.
        UniqueFd target(::openat(targetParent, targetName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!target) {
            return lastSystemError();
        }
        if (auto ec = copyBytes(source.get(), target.get())) {
            return ec;
        }
        // Owner, mode and times follow the file: the engines compare modification times later.
        (void)::fchown(target.get(), opened.st_uid, opened.st_gid);
        // Comes after fchown, because a change of owner can clear the set-user-ID and set-group-ID
        // bits. The change of owner itself may fail, as it usually does for an unprivileged user,
        // without failing the copy.
        if (::fchmod(target.get(), opened.st_mode & 07777) != 0) {
            return lastSystemError();
        }
        // Set after the last write, which would move the modification time again, and before
        // fsync, so that the flush covers the times as well.
        const timespec times[2] = {opened.st_atim, opened.st_mtim};
        if (::futimens(target.get(), times) != 0) {
            return lastSystemError();
        }
        if (::fsync(target.get()) != 0) {
            return lastSystemError();
        }
        struct stat written {};
        struct stat after {};
        if (::fstat(target.get(), &written) != 0 || ::fstat(source.get(), &after) != 0) {
            return lastSystemError();
        }
        if (written.st_size != opened.st_size) {
            return std::make_error_code(std::errc::io_error);
        }
        // Catches a source rewritten in place with the same length: the size agrees, but the
        // modification time does not.
        if (!sameItem(opened, after)) {
            return std::make_error_code(std::errc::device_or_resource_busy); // changed meanwhile
        }
        if (auto ec = target.closeChecked()) {
            return ec;
        }
        // Reached only when every step has succeeded, including the close, so removeCopiedSource
        // never gets a file whose copy failed.
        copied_.push_back({sourcePath, opened});
        return {};
    }

    std::error_code copyLink(int sourceParent, const Path& sourcePath, const std::string& name,
                             const struct stat& st, int targetParent,
                             const std::string& targetName) {
        // readlinkat cuts a long text without saying so. The spare byte shows it: a size of 10
        // gives a buffer of 11, and a result of 11 means the link has grown since its status was
        // read.
        std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(sourceParent, name.c_str(), text.data(), text.size());
        if (length < 0) {
            return lastSystemError();
        }
        if (static_cast<std::size_t>(length) >= text.size()) {
            return std::make_error_code(std::errc::device_or_resource_busy); // changed meanwhile
        }
        text.resize(static_cast<std::size_t>(length));
        // The text is taken over unchanged, so a relative link is resolved from its new folder
        // afterwards.
        if (::symlinkat(text.c_str(), targetParent, targetName.c_str()) != 0) {
            return lastSystemError();
        }
        (void)::fchownat(targetParent, targetName.c_str(), st.st_uid, st.st_gid,
                         AT_SYMLINK_NOFOLLOW);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::utimensat(targetParent, targetName.c_str(), times, AT_SYMLINK_NOFOLLOW);
        copied_.push_back({sourcePath, st});
        return {};
    }

    std::error_code copyFolder(int sourceParent, const Path& sourcePath, const std::string& name,
                               const struct stat& st, int targetParent,
                               const std::string& targetName) {
        const UniqueFd source(
            ::openat(sourceParent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source) {
            return lastSystemError();
        }
        // Made with 0700 so that children can be created even when the source folder is read-only;
        // its real mode follows at the end.
        if (::mkdirat(targetParent, targetName.c_str(), 0700) != 0) {
            return lastSystemError();
        }
        const UniqueFd target(::openat(targetParent, targetName.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target) {
            return lastSystemError();
        }
        std::vector<std::string> names;
        if (auto ec = namesIn(source.get(), names)) {
            return ec;
        }
        // Both descriptors of this folder stay open during the recursion, so a walk holds two for
        // each level of depth.
        for (const auto& child : names) {
            if (auto ec = copy(source.get(), sourcePath / child, child, target.get(), child)) {
                return ec;
            }
        }
        // Mode and times last, so the copying itself neither is refused nor moves them.
        (void)::fchown(target.get(), st.st_uid, st.st_gid);
        if (::fchmod(target.get(), st.st_mode & 07777) != 0) {
            return lastSystemError();
        }
        // Creating the children moved the folder's modification time, so it is set only now.
        // Failure is ignored here, unlike for files.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(target.get(), times);
        if (::fsync(target.get()) != 0) {
            return lastSystemError();
        }
        // The folder goes after its contents, so the list is removed back to front.
        copied_.push_back({sourcePath, st});
        return {};
    }

    // Both references belong to the caller and must outlive the copier.
    const CopySystemCalls& calls_;
    std::vector<CopiedItem>& copied_;
    std::unique_ptr<char[]> buffer_;
};

// Removes the source, each item only if it is still the one copied. Anything else stays, and
// with it the folders that hold it.
std::error_code removeCopiedSource(const std::vector<CopiedItem>& copied,
                                   const CopySystemCalls& calls) {
    bool keptSomething = false;
    for (const CopiedItem& item : copied) {
        struct stat now {};
        if (::lstat(item.path.c_str(), &now) != 0) {
            // An item that has vanished is no failure, since it was to go anyway. Any other error
            // means it may still be there.
            keptSomething = keptSomething || errno != ENOENT;
            continue;
        }
        const bool isFolder = S_ISDIR(now.st_mode);
        // Folders are compared by identity alone: removing their children has just changed their
        // modification time, so sameItem would refuse every folder that had contents.
        const bool unchanged =
            isFolder ? now.st_dev == item.status.st_dev && now.st_ino == item.status.st_ino
                     : sameItem(item.status, now);
        // The loop goes on after a failure, so everything else is still removed. If a/x changed
        // and a/y did not, y goes, x stays, and removing the folder a then fails as long as the
        // callback removes only empty folders.
        if (!unchanged || calls.removeSource(item.path, isFolder) != 0) {
            keptSomething = true;
        }
    }
    return keptSomething ? std::make_error_code(std::errc::device_or_resource_busy)
                         : std::error_code();
}

} // namespace

std::string stagingName() {
    // Tells apart the names made by one process and starts at 1. A forked child inherits the
    // count, but its different pid keeps the names distinct.
    static std::atomic<std::uint64_t> counter{0};
    const ProcessToken token = ownToken();
    return std::string(stagingPrefix) + token.host + '.' + token.boot + '.' + token.pid + '.' +
           token.start + '.' + std::to_string(counter.fetch_add(1) + 1);
}

bool isStagingName(std::string_view name) {
    return parseStagingName(name).has_value();
}

bool isAbandonedStagingName(std::string_view name) {
    const auto token = parseStagingName(name);
    if (!token) {
        return false;
    }
    const ProcessToken own = ownToken();
    // Process ids and boots mean something only on their own host, so this test has to come before
    // the others.
    if (token->host != own.host) {
        return false; // another machine's: it alone can tell
    }
    if (token->boot != own.boot) {
        return true; // every process of an earlier boot has ended
    }
    // This process is running, so its own copies are in use, whichever thread is making them.
    if (token->pid == own.pid && token->start == own.start) {
        return false;
    }
    const auto start = startTimeOf(token->pid);
    // A running process with the same id may be a later one that was given the number again. A
    // name with pid 812 and start 5500 is abandoned when process 812 now shows start 9100, or when
    // no start time can be read for it.
    return !start || std::to_string(*start) != token->start;
}

// Works on the direct entries only, and `removed` counts whole copies, not the items inside them.
// One that cannot be removed does not stop the others; the first error is returned at the end, so
// `removed` may be above zero beside an error.
std::error_code removeAbandonedCopies(const Path& folder, std::size_t& removed) {
    removed = 0;
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return lastSystemError();
    }
    std::vector<std::string> names;
    if (auto ec = namesIn(fd.get(), names)) {
        return ec;
    }
    std::error_code first;
    for (const auto& name : names) {
        if (!isAbandonedStagingName(name)) {
            continue;
        }
        struct stat st {};
        // Another user's copy is skipped without an error, as is one that disappeared since the
        // names were read.
        if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        if (auto ec = removeTree(fd.get(), name)) {
            if (!first) {
                first = ec;
            }
            continue;
        }
        ++removed;
    }
    return first;
}

struct StagedCopy::State {
    // Not owned: the CopySystemCalls given to make must outlive the StagedCopy, as place and
    // removeSource still call through it.
    const CopySystemCalls* calls = nullptr;
    Path targetFolder;
    // Held open from make on, so flushing and clean-up reach the same folder even if its path has
    // since been renamed.
    UniqueFd targetParent;
    std::string staged;
    // Device and inode stay the same through the rename, so removeSource can recognise the placed
    // copy by them. All zero until make has succeeded.
    struct stat stagedStatus {};
    std::vector<CopiedItem> copied;
    // Unset while the copy is staged. Once it is set, the destructor leaves the copy alone, place
    // refuses a second call and removeSource is allowed.
    std::optional<Path> placedAt;
};

// Defaulted here and not in the header, because unique_ptr needs the complete State to destroy it.
StagedCopy::StagedCopy() = default;
StagedCopy::StagedCopy(StagedCopy&&) noexcept = default;
StagedCopy& StagedCopy::operator=(StagedCopy&&) noexcept = default;

StagedCopy::~StagedCopy() {
    // A default-made or moved-from object has no state, and a placed copy no longer belongs to
    // this object. Errors are dropped, since a destructor cannot report them; what remains still
    // carries a staging name.
    if (state_ && !state_->placedAt && state_->targetParent) {
        (void)removeTree(state_->targetParent.get(), state_->staged);
    }
}

std::error_code StagedCopy::make(const Path& from, const Path& targetFolder,
                                 const CopySystemCalls& calls, StagedCopy& copy) {
    auto state = std::make_unique<State>();
    state->calls = &calls;
    state->targetFolder = targetFolder.empty() ? Path(".") : targetFolder;
    const Path sourceFolder = from.has_parent_path() ? from.parent_path() : Path(".");
    // O_PATH asks for no read permission on the folder itself, which is enough for a descriptor
    // that only serves as the base of *at calls.
    const UniqueFd sourceParent(
        ::open(sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_PATH));
    if (!sourceParent) {
        return lastSystemError();
    }
    // Opened for reading rather than with O_PATH, because fsync does not work on an O_PATH
    // descriptor.
    state->targetParent.reset(
        ::open(state->targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!state->targetParent) {
        return lastSystemError();
    }
    state->staged = stagingName();
    TreeCopier copier(calls, state->copied);
    std::error_code ec = copier.copy(sourceParent.get(), from, from.filename().native(),
                                     state->targetParent.get(), state->staged);
    // The copier has flushed the contents; this flushes the folder entry that names them, before
    // any source item can be removed.
    if (!ec && ::fsync(state->targetParent.get()) != 0) {
        ec = lastSystemError();
    }
    if (!ec && ::fstatat(state->targetParent.get(), state->staged.c_str(), &state->stagedStatus,
                         AT_SYMLINK_NOFOLLOW) != 0) {
        ec = lastSystemError();
    }
    copy.state_ = std::move(state); // from here on the destructor drops what was made
    return ec;
}

std::error_code StagedCopy::place(const Path& to) {
    if (!state_ || state_->placedAt) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // On failure nothing in the state changes, so the caller may call again with another name, as
    // copyIntoTrash does for a taken one. `to` must lie in the target folder, because removeSource
    // later looks up only its file name there.
    if (auto ec = state_->calls->placeNoReplace(state_->targetFolder / state_->staged, to)) {
        return ec;
    }
    // Set before the flush below, whose result is ignored: the rename has happened, and the
    // destructor must no longer look for the staging name.
    state_->placedAt = to;
    (void)::fsync(state_->targetParent.get());
    return {};
}

std::error_code StagedCopy::removeSource() {
    if (!state_ || !state_->placedAt) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::error_code removed = removeCopiedSource(state_->copied, *state_->calls);
    // A folder is never taken back, since some of its source items may already be gone and the
    // copy would then be the only one left.
    if (removed && !S_ISDIR(state_->stagedStatus.st_mode)) {
        // One file or link: the move is taken back whole, so it either happened or did not.
        const std::string name = state_->placedAt->filename().native();
        struct stat placed {};
        // The name may have been given to something else since place, so it is unlinked only if
        // device and inode are still those of the copy.
        if (::fstatat(state_->targetParent.get(), name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            placed.st_ino == state_->stagedStatus.st_ino &&
            placed.st_dev == state_->stagedStatus.st_dev) {
            ::unlinkat(state_->targetParent.get(), name.c_str(), 0);
        }
    }
    return removed;
}

bool StagedCopy::isFolder() const {
    // False also for an object without a copy, and after a failed make whose status was never
    // read, since a zero mode is no folder.
    return state_ && S_ISDIR(state_->stagedStatus.st_mode);
}

std::error_code copyThenRemove(const Path& from, const Path& to, const CopySystemCalls& calls) {
    struct stat existing {};
    // Only saves work; an item that appears after this test is caught by placeNoReplace. lstat
    // makes a dangling link count as existing too.
    if (::lstat(to.c_str(), &existing) == 0) {
        return std::make_error_code(std::errc::file_exists); // no copy made for nothing
    }
    StagedCopy copy;
    if (auto ec = StagedCopy::make(from, to.parent_path(), calls, copy)) {
        return ec;
    }
    // On failure the destructor of `copy` removes the staged copy, and the source has not been
    // touched.
    if (auto ec = copy.place(to)) {
        return ec;
    }
    return copy.removeSource();
}

} // namespace nuvato
