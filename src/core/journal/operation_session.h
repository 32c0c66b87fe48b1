// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every run, apply and undo holds from before its first step to after its last: the
// one-operation lock, its journal (unless the user asked for none) and the FileSystem its engine
// works through, which a stop request reaches from any thread.

#include "core/journal/journaled_operation.h"
#include "core/journal/operation_lock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace nuvato {

struct SessionSettings {
    // false: no journal; such a run cannot be undone.
    bool journaling = true;
    // false: refuse at once when another operation holds the lock.
    bool waitForOthers = true;
    JournalSettings journal;
    // Default: stateFolder().
    Path lockFolder;
};

// A stop switch shared between the interface and the running session. Thread-safe.
class StopSwitch {
public:
    void stop();
    [[nodiscard]] bool stopped() const;
    // The session's FileSystem, stopped at once when a stop came before it started.
    void attach(JournalingFileSystem* fs);

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    JournalingFileSystem* fs_ = nullptr;
};

class OperationSession {
public:
    // Takes the lock (calling onWait once if it has to wait) and opens the journal. nullptr, with
    // `refusal` saying why in the user's words, when the operation must not start: another holds
    // the lock and we do not wait, a stop came while waiting, or the journal cannot be written.
    static std::unique_ptr<OperationSession>
    open(OperationHeader header, FileSystem& inner, const SessionSettings& settings,
         StopSwitch& stopSwitch, const std::function<void()>& onWait, std::string& refusal);
    ~OperationSession();

    [[nodiscard]] FileSystem& fileSystem() { return *fileSystem_; }
    // Empty without a journal.
    [[nodiscard]] std::string operationId() const;
    [[nodiscard]] bool stopRequested() const { return fileSystem_->stopRequested(); }
    // Ends the journal; the lock goes with the session.
    void finish();

private:
    OperationSession() = default;

    StopSwitch* stopSwitch_ = nullptr;
    std::unique_ptr<OperationLock> lock_;
    std::unique_ptr<JournaledOperation> journaled_;
    std::unique_ptr<JournalingFileSystem> plain_;
    JournalingFileSystem* fileSystem_ = nullptr;
};

} // namespace nuvato
