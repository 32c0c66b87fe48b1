// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_reading.h"

#include "core/platform/file_system_ids.h"
#include "core/platform/item_values.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

// The descriptor is opened non-blocking, which reads of a regular file do not heed; should a file
// system heed it after all, the read waits as any read would.
bool retryBlocking(int fd) {
    if (errno == EINTR) {
        return true;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 &&
           ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

class LocalReadHandle final : public ReadHandle {
public:
    LocalReadHandle(UniqueFd fd, const ItemIdentity& opened)
        : fd_(std::move(fd)), opened_(opened) {}

    std::error_code read(std::span<std::byte> buffer, std::size_t& bytesRead) override {
        // Fills the buffer unless the file ends first, so a short count always means end of file.
        // pread at our own position: a seek then costs no call of its own.
        bytesRead = 0;
        while (bytesRead < buffer.size()) {
            const ssize_t got =
                ::pread(fd_.get(), buffer.data() + bytesRead, buffer.size() - bytesRead, position_);
            if (got < 0) {
                if (retryBlocking(fd_.get())) {
                    continue;
                }
                return lastSystemError();
            }
            if (got == 0) {
                break;
            }
            bytesRead += static_cast<std::size_t>(got);
            position_ += static_cast<off_t>(got);
        }
        return {};
    }

    std::error_code seek(std::uint64_t offset) override {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        position_ = static_cast<off_t>(offset);
        return {};
    }

    [[nodiscard]] std::optional<ItemIdentity> openedIdentity() const override { return opened_; }

private:
    UniqueFd fd_;
    ItemIdentity opened_;
    off_t position_ = 0;
};

// Below this the kernel's own read-ahead takes the whole file anyway, so advice is a wasted call.
constexpr off_t adviseFromSize = 256 * 1024;

UniqueFd openRegularFile(const Path& file, struct stat& opened, std::error_code& ec) {
    struct stat before {};
    if (::lstat(file.c_str(), &before) != 0) {
        ec = lastSystemError();
        return {};
    }
    if (!S_ISREG(before.st_mode)) {
        ec = std::make_error_code(S_ISDIR(before.st_mode) ? std::errc::is_a_directory
                                                          : std::errc::operation_not_supported);
        return {};
    }
    // O_NONBLOCK: should a FIFO take the file's place after the check, opening it cannot hang.
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = lastSystemError();
        return {};
    }
    UniqueFd result(fd);
    if (::fstat(fd, &opened) != 0) {
        ec = lastSystemError();
        return {};
    }
    if (!S_ISREG(opened.st_mode)) {
        ec = std::make_error_code(std::errc::operation_not_supported);
        return {};
    }
    ec.clear();
    return result;
}

} // namespace

UniqueFd openRegularFile(const Path& file, std::error_code& ec) {
    struct stat opened {};
    return openRegularFile(file, opened, ec);
}

std::unique_ptr<ReadHandle> openLocalReadHandle(const Path& file, std::error_code& ec) {
    struct stat opened {};
    UniqueFd fd = openRegularFile(file, opened, ec);
    if (ec) {
        return nullptr;
    }
    if (opened.st_size >= adviseFromSize) {
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return std::make_unique<LocalReadHandle>(
        std::move(fd), identityOf(opened, fileSystemIdOf(file, opened.st_dev)));
}

std::error_code readLocalWholeFile(const Path& file, std::size_t maxBytes, std::string& contents) {
    contents.clear();
    std::error_code ec;
    struct stat st {};
    const UniqueFd fd = openRegularFile(file, st, ec);
    if (ec) {
        return ec;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        return std::make_error_code(std::errc::file_too_large);
    }
    // Read to the end rather than trusting the size, but never past the cap: the file may grow.
    const std::size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == data.size()) {
            if (data.size() > maxBytes) {
                return std::make_error_code(std::errc::file_too_large);
            }
            data.resize(std::min(limit, data.size() * 2 + 4096));
        }
        const ssize_t got = ::read(fd.get(), data.data() + length, data.size() - length);
        if (got < 0) {
            if (retryBlocking(fd.get())) {
                continue;
            }
            return lastSystemError();
        }
        if (got == 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    if (length > maxBytes) {
        return std::make_error_code(std::errc::file_too_large);
    }
    data.resize(length);
    contents = std::move(data);
    return {};
}

} // namespace nuvato
