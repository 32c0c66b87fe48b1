// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

std::error_code lastError() {
    return {errno, std::system_category()};
}

} // namespace

const JournalFileCalls& JournalFileCalls::real() {
    static const JournalFileCalls calls{
        .create =
            [](const Path& path) {
                return ::open(path.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
            },
        .write = [](int fd, const void* data, std::size_t size) -> long {
            return ::write(fd, data, size);
        },
        .sync = [](int fd) { return ::fdatasync(fd); },
    };
    return calls;
}

std::unique_ptr<JournalFile> JournalFile::create(const Path& path, const JournalFileCalls& calls,
                                                 std::error_code& ec) {
    const int fd = calls.create(path);
    if (fd < 0) {
        ec = lastError();
        return nullptr;
    }
    // The mode is asked for at open, but a umask may take bits away, never add them; fchmod
    // makes it exactly 0600 whatever umask the user has.
    (void)::fchmod(fd, 0600);
    ec.clear();
    return std::unique_ptr<JournalFile>(new JournalFile(path, fd, calls));
}

JournalFile::JournalFile(Path path, int fd, const JournalFileCalls& calls)
    : path_(std::move(path)), fd_(fd), calls_(calls) {}

JournalFile::~JournalFile() {
    ::close(fd_);
}

std::error_code JournalFile::append(std::string_view records) {
    // One writer at a time: a short write's rest must follow it directly.
    const std::lock_guard lock(mutex_);
    while (!records.empty()) {
        const long wrote = calls_.write(fd_, records.data(), records.size());
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        if (wrote == 0) {
            return std::make_error_code(std::errc::no_space_on_device);
        }
        // After a short write (a full disk) the rest is tried again, and fails with the reason;
        // the torn record it leaves is ignored on reading.
        records.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

std::error_code JournalFile::sync() {
    if (calls_.sync(fd_) != 0) {
        return lastError();
    }
    return {};
}

} // namespace nuvato
