#include "core/platform/no_replace_move.h"

#include "core/platform/unique_fd.h"

#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

int errnoOf(int result) {
    return result == 0 ? 0 : errno;
}

std::error_code fileExistsIfTaken(int code) {
    // ENOTEMPTY: the reserved folder gained an item before the rename: something took the name.
    if (code == EEXIST || code == ENOTEMPTY) {
        return std::make_error_code(std::errc::file_exists);
    }
    return systemError(code);
}

// Rename support missing: a hard link cannot replace an existing item either.
std::error_code linkThenUnlink(const Path& from, const Path& to, const MoveSystemCalls& calls) {
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        return fileExistsIfTaken(errno);
    }
    if (const int code = calls.unlink(from); code != 0) {
        ::unlink(to.c_str()); // the item stays where it was, once
        return systemError(code);
    }
    return {};
}

// Rename support missing, for a folder: mkdir reserves the name exclusively, and a folder may
// only be renamed onto an empty folder, which ours is.
std::error_code renameOntoReservedFolder(const Path& from, const Path& to,
                                         const MoveSystemCalls& calls) {
    if (::mkdir(to.c_str(), 0700) != 0) {
        return fileExistsIfTaken(errno);
    }
    if (const int code = calls.renameOntoReserved(from, to); code != 0) {
        ::rmdir(to.c_str()); // fails harmlessly if someone else put something inside
        return fileExistsIfTaken(code);
    }
    return {};
}

class PartialCopy {
public:
    PartialCopy(const Path& path, UniqueFd fd, const struct stat& st)
        : path_(path), fd_(std::move(fd)), device_(st.st_dev), inode_(st.st_ino) {}
    ~PartialCopy() {
        if (!kept_) {
            fd_.reset();
            // Remove only the file this move created, should the name have been reused.
            struct stat st {};
            if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
                ::unlink(path_.c_str());
            }
        }
    }
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;

    [[nodiscard]] int fd() const { return fd_.get(); }
    std::error_code close() { return fd_.closeChecked(); }
    void keep() { kept_ = true; }

private:
    const Path& path_;
    UniqueFd fd_;
    dev_t device_;
    ino_t inode_;
    bool kept_ = false;
};

bool sameContentState(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

std::error_code copyBytes(int source, int target, const MoveSystemCalls& calls,
                          std::uint64_t& copied) {
    constexpr std::size_t chunk = 1 << 20;
    const auto buffer = std::make_unique<char[]>(chunk);
    copied = 0;
    for (;;) {
        const ssize_t got = ::read(source, buffer.get(), chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastSystemError();
        }
        if (got == 0) {
            return {};
        }
        for (ssize_t done = 0; done < got;) {
            const long wrote = calls.write(target, buffer.get() + done, std::size_t(got - done));
            if (wrote < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return lastSystemError();
            }
            if (wrote == 0) {
                return std::make_error_code(std::errc::io_error);
            }
            done += wrote;
        }
        copied += static_cast<std::uint64_t>(got);
    }
}

// Across filesystems: copy, flush, check, and only then remove the source.
std::error_code copyThenRemove(const Path& from, const Path& to, const MoveSystemCalls& calls) {
    struct stat before {};
    if (::lstat(from.c_str(), &before) != 0) {
        return lastSystemError();
    }
    if (!S_ISREG(before.st_mode)) {
        return std::make_error_code(std::errc::cross_device_link);
    }
    const int sourceFd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (sourceFd < 0) {
        return lastSystemError();
    }
    const UniqueFd source(sourceFd);
    struct stat opened {};
    if (::fstat(source.get(), &opened) != 0) {
        return lastSystemError();
    }
    if (!S_ISREG(opened.st_mode) || !sameContentState(before, opened)) {
        return std::make_error_code(std::errc::device_or_resource_busy);
    }
    const int targetFd =
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (targetFd < 0) {
        return fileExistsIfTaken(errno);
    }
    UniqueFd targetOwner(targetFd);
    struct stat created {};
    if (::fstat(targetFd, &created) != 0) {
        const std::error_code ec = lastSystemError();
        targetOwner.reset();
        ::unlink(to.c_str()); // created exclusively a moment ago: ours
        return ec;
    }
    PartialCopy copy(to, std::move(targetOwner), created);

    std::uint64_t copied = 0;
    if (auto ec = copyBytes(source.get(), copy.fd(), calls, copied)) {
        return ec;
    }
    // Owner and times follow the file, as the engines compare modification times later.
    (void)::fchown(copy.fd(), opened.st_uid, opened.st_gid);
    if (::fchmod(copy.fd(), opened.st_mode & 07777) != 0) {
        return lastSystemError();
    }
    const timespec times[2] = {opened.st_atim, opened.st_mtim};
    if (::futimens(copy.fd(), times) != 0) {
        return lastSystemError();
    }
    if (::fsync(copy.fd()) != 0) {
        return lastSystemError();
    }
    struct stat written {};
    if (::fstat(copy.fd(), &written) != 0) {
        return lastSystemError();
    }
    struct stat after {};
    if (::fstat(source.get(), &after) != 0) {
        return lastSystemError();
    }
    if (std::uint64_t(written.st_size) != copied || std::uint64_t(opened.st_size) != copied) {
        return std::make_error_code(std::errc::io_error);
    }
    if (!sameContentState(opened, after)) {
        return std::make_error_code(std::errc::device_or_resource_busy); // changed while copied
    }
    if (auto ec = copy.close()) {
        return ec;
    }
    if (const int code = calls.unlink(from); code != 0) {
        return systemError(code);
    }
    copy.keep();
    return {};
}

} // namespace

const MoveSystemCalls& MoveSystemCalls::real() {
    static const MoveSystemCalls calls{
        [](const Path& from, const Path& to) {
            return errnoOf(
                ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
        },
        [](const Path& from, const Path& to) {
            return errnoOf(::rename(from.c_str(), to.c_str()));
        },
        [](const Path& path) { return errnoOf(::unlink(path.c_str())); },
        [](int fd, const void* data, std::size_t size) -> long { return ::write(fd, data, size); },
    };
    return calls;
}

std::error_code moveWithoutReplacing(const Path& from, const Path& to,
                                     const MoveSystemCalls& calls) {
    // Every move asks renameat2 afresh: some FUSE filesystems refuse the flag only when the
    // destination is absent, so no earlier answer predicts the next one.
    const int code = calls.renameNoReplace(from, to);
    if (code == 0) {
        return {};
    }
    if (code == EINVAL || code == ENOSYS) {
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) {
            return lastSystemError();
        }
        return S_ISDIR(st.st_mode) ? renameOntoReservedFolder(from, to, calls)
                                   : linkThenUnlink(from, to, calls);
    }
    if (code == EXDEV) {
        return copyThenRemove(from, to, calls);
    }
    return fileExistsIfTaken(code);
}

} // namespace nuvato
