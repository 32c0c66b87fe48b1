// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/operation_lock.h"

#include "core/journal/state_folder.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace nuvato {
namespace {

// Serializes operations through an exclusive flock on one file in the given folder. acquire()
// opens the file and tries the lock at this interval until it gets it, fails or gives up. The
// descriptor then belongs to the returned object, whose destructor closes it.
constexpr auto pollInterval = std::chrono::milliseconds(50);

std::error_code lastError() {
    return {errno, std::system_category()};
}

// False has two meanings: with ec untouched another holder has the lock, with ec set the call
// itself failed. The caller must therefore start with a clear ec.
bool tryLock(int fd, std::error_code& ec) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            ec = lastError();
        }
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<OperationLock> OperationLock::acquire(const Path& folder, const Waiting& waiting,
                                                      std::error_code& ec) {
    ec.clear();
    if ((ec = makePrivateFolder(folder))) {
        return nullptr;
    }
    const Path file = folder / "operation.lock";
    // O_NOFOLLOW refuses a symbolic link in the file's place; O_CLOEXEC keeps programs started
    // later from inheriting the descriptor and holding the lock on.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ec = lastError();
        return nullptr;
    }
    bool told = false;
    // Polled rather than a blocking flock, so that a stop request ends the wait.
    while (!tryLock(fd, ec)) {
        // With no keepWaiting function the wait has no end of its own.
        if (ec || !waiting.wait || (waiting.keepWaiting && !waiting.keepWaiting())) {
            if (!ec) {
                ec = std::make_error_code(std::errc::device_or_resource_busy);
            }
            ::close(fd);
            return nullptr;
        }
        if (!told) {
            told = true;
            if (waiting.onWait) {
                waiting.onWait();
            }
        }
        std::this_thread::sleep_for(pollInterval);
    }
    return std::unique_ptr<OperationLock>(new OperationLock(fd));
}

OperationLock::~OperationLock() {
    ::close(fd_); // releases the lock
}

} // namespace nuvato
