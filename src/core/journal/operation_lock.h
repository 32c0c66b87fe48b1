// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One operation at a time for each user: runs, applies and undos, from the window and from the
// command line alike, take a lock in the state folder before they act. The lock goes with the
// process, so a killed run never leaves it held.

#include "core/platform/file_system.h"

#include <functional>
#include <memory>
#include <system_error>

namespace nuvato {

class OperationLock {
public:
    struct Waiting {
        // Whether to wait when another operation holds the lock.
        bool wait = true;
        // Called once when the lock is held elsewhere and we wait.
        std::function<void()> onWait;
        // Asked while waiting; false gives up (a stop was requested).
        std::function<bool()> keepWaiting;
    };

    // Takes the lock in `folder` (made private if missing). nullptr with ec set when it cannot:
    // device_or_resource_busy when another operation holds it and we do not wait or gave up.
    static std::unique_ptr<OperationLock> acquire(const Path& folder, const Waiting& waiting,
                                                  std::error_code& ec);
    ~OperationLock();
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

private:
    explicit OperationLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace nuvato
