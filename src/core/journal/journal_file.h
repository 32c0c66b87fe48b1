// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One operation's journal file, appended to and never rewritten: created exclusively with mode
// 0600, every append one write() (so records of threads never mix and a crash tears at most the
// last one), made durable with fdatasync.

#include "core/platform/file_system.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

namespace nuvato {

// The system calls of a journal file, which tests replace to make one of them fail.
struct JournalFileCalls {
    // open() of a new file for appending: a descriptor, or -1 with errno set.
    std::function<int(const Path& path)> create;
    // write(): bytes written, or -1 with errno set.
    std::function<long(int fd, const void* data, std::size_t size)> write;
    // fdatasync(): 0, or -1 with errno set.
    std::function<int(int fd)> sync;

    static const JournalFileCalls& real();
};

class JournalFile {
public:
    // Creates the file, which must not exist yet; nullptr with ec set when it cannot be made.
    static std::unique_ptr<JournalFile> create(const Path& path, const JournalFileCalls& calls,
                                               std::error_code& ec);
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Appends whole records. Thread-safe.
    std::error_code append(std::string_view records);
    // Makes everything appended so far durable.
    std::error_code sync();

    [[nodiscard]] const Path& path() const { return path_; }

private:
    JournalFile(Path path, int fd, const JournalFileCalls& calls);

    Path path_;
    int fd_;
    JournalFileCalls calls_;
    std::mutex mutex_;
};

} // namespace nuvato
