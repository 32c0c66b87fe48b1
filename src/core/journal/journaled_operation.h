// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One operation with its journal: the journaling FileSystem an engine, an apply or an undo works
// through, from the header written before the first step to the end record.

#include "core/journal/journal_file.h"
#include "core/journal/journaling_file_system.h"

#include <memory>
#include <string>
#include <system_error>

namespace nuvato {

struct JournalSettings {
    // Default: journalFolder().
    Path folder;
    JournalFileCalls calls = JournalFileCalls::real();
};

class JournaledOperation {
public:
    // Opens a new journal for the operation (its id is made here) and writes its header. When the
    // journal cannot be written, returns nullptr with ec set: the operation must not start.
    static std::unique_ptr<JournaledOperation> start(OperationHeader header, FileSystem& inner,
                                                     const JournalSettings& settings,
                                                     std::error_code& ec);
    ~JournaledOperation();

    [[nodiscard]] JournalingFileSystem& fileSystem() { return fileSystem_; }
    [[nodiscard]] const OperationHeader& header() const { return header_; }
    [[nodiscard]] const Path& journalPath() const { return writer_->path(); }
    // Thread-safe: the steps acting now finish, every later write is refused.
    void requestStop() { fileSystem_.requestStop(); }
    // Writes the end record ("cancelled" after a stop request). Called once, after the last step.
    std::error_code finish();
    // The first error the journal met: after one, no further step acted.
    [[nodiscard]] std::error_code journalFailure() const { return writer_->failure(); }

private:
    JournaledOperation(OperationHeader header, FileSystem& inner,
                       std::unique_ptr<JournalWriter> writer,
                       std::unique_ptr<IdentityCache> identities);

    OperationHeader header_;
    std::unique_ptr<IdentityCache> identities_;
    std::unique_ptr<JournalWriter> writer_;
    JournalingFileSystem fileSystem_;
    bool finished_ = false;
};

} // namespace nuvato
