// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace nuvato {

// A copy across file systems is built under a hidden staging name in the destination folder,
// flushed to disk, and only then given its real name without replacing anything; the source goes
// last. Killed at any moment, it leaves either the whole source, or the whole copy under its real
// name beside what remains of the source; a partial copy only ever carries a staging name.
//
// A staging name says which process made it (host, boot, process id and start time), so a later
// run can tell a copy abandoned by a killed process from one still being made.

// A fresh staging name of this process.
std::string stagingName();
// True for a name stagingName() makes, of any process.
bool isStagingName(std::string_view name);
// True when the name is a staging name of a process of this host that no longer runs.
bool isAbandonedStagingName(std::string_view name);

// Removes the abandoned staging copies directly in `folder` (files and whole folders, only ours by
// owner). Nothing else is touched. `removed` counts them.
std::error_code removeAbandonedCopies(const Path& folder, std::size_t& removed);

struct CopySystemCalls {
    // write() of one piece of a copied file: bytes written, or -1 with errno set.
    std::function<long(int fd, const void* data, std::size_t size)> write;
    // Gives the finished copy its real name without replacing anything.
    std::function<std::error_code(const Path& staged, const Path& to)> placeNoReplace;
    // Removes one item of the source once the copy is in place: 0 or an errno value.
    std::function<int(const Path& item, bool isFolder)> removeSource;
};

// A copy made under a staging name in its destination folder and flushed, not yet given its real
// name. Whatever of it exists is removed again when it is destroyed unplaced.
class StagedCopy {
public:
    StagedCopy();
    ~StagedCopy();
    StagedCopy(StagedCopy&&) noexcept;
    StagedCopy& operator=(StagedCopy&&) noexcept;

    // Copies a regular file, a symbolic link or a folder with everything below it into
    // targetFolder under a fresh staging name. A source that changes while it is copied gives
    // device_or_resource_busy; special files give cross_device_link.
    static std::error_code make(const Path& from, const Path& targetFolder,
                                const CopySystemCalls& calls, StagedCopy& copy);
    // Gives the copy its real name in the same folder without replacing anything; file_exists
    // leaves it staged, to be placed under another name.
    std::error_code place(const Path& to);
    // Once placed: removes the source, each item only if it is still the one copied. A file or
    // link whose source cannot be removed stays, its placed copy removed again, so the move
    // either happened or did not. A folder item that changed since its copy stays where it is,
    // with the folders holding it: the whole copy is in place and the result says
    // device_or_resource_busy.
    std::error_code removeSource();
    [[nodiscard]] bool isFolder() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Copies a regular file, a symbolic link or a folder (with everything below it) to `to` through
// a staging name beside it, then removes the source. `to` must not exist (file_exists otherwise,
// also when it appears meanwhile). A source that changes while it is copied stays and the copy is
// dropped (device_or_resource_busy). A file or link whose source cannot be removed afterwards
// stays too, its placed copy removed again. A folder item that changed between the copy and its
// removal stays where it is, as do the folders holding it; the whole copy is then in place and
// the result says device_or_resource_busy. Special files (FIFOs, sockets, devices) are not copied:
// the move fails with cross_device_link and nothing changes.
std::error_code copyThenRemove(const Path& from, const Path& to, const CopySystemCalls& calls);

} // namespace nuvato
