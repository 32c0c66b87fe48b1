// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journaled_operation.h"

#include "core/journal/journal_history.h"
#include "core/journal/state_folder.h"

#include <chrono>

namespace nuvato {

// Sets up the journal around one operation and closes it. start prepares the folder, prunes old
// journals, gives the header its id and start time, creates the file and has the writer record the
// header; if one of the checked steps fails, the caller gets nullptr and so no file system to act
// through. The work then goes through fileSystem(), and finish writes the end record, called by
// the destructor if nobody did before.
std::unique_ptr<JournaledOperation> JournaledOperation::start(OperationHeader header,
                                                              FileSystem& inner,
                                                              const JournalSettings& settings,
                                                              std::error_code& ec) {
    const Path folder = settings.folder.empty() ? journalFolder() : settings.folder;
    if ((ec = makePrivateFolder(folder))) {
        return nullptr;
    }
    // One less than the limit leaves room for the journal created below.
    pruneJournals(folder, keptJournals - 1);
    header.id = newOperationId();
    header.startedNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    auto file = JournalFile::create(journalFileOf(folder, header.id), settings.calls, ec);
    if (!file) {
        return nullptr;
    }
    auto identities = std::make_unique<IdentityCache>(inner);
    // The writer's callback keeps this plain pointer. It stays valid when the unique_ptr moves
    // into the object, where identities_ is declared before writer_ and so outlives it.
    IdentityCache* cache = identities.get();
    auto writer = JournalWriter::start(
        std::move(file), header, [cache](const Path& path) { return cache->identity(path); }, ec);
    if (!writer) {
        return nullptr;
    }
    return std::unique_ptr<JournaledOperation>(
        new JournaledOperation(std::move(header), inner, std::move(writer), std::move(identities)));
}

JournaledOperation::JournaledOperation(OperationHeader header, FileSystem& inner,
                                       std::unique_ptr<JournalWriter> writer,
                                       std::unique_ptr<IdentityCache> identities)
    : header_(std::move(header)), identities_(std::move(identities)), writer_(std::move(writer)),
      fileSystem_(inner, *writer_, *identities_) {}

JournaledOperation::~JournaledOperation() {
    if (!finished_) {
        (void)finish();
    }
}

std::error_code JournaledOperation::finish() {
    // Set before writing, so the destructor does not add a second end record when this one fails.
    finished_ = true;
    return writer_->end(fileSystem_.stopRequested() ? OperationEnding::cancelled
                                                    : OperationEnding::complete);
}

} // namespace nuvato
