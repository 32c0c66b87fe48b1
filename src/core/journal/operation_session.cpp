// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/operation_session.h"

#include "core/journal/state_folder.h"

namespace nuvato {

// Runs one operation from lock to finish and lets another thread stop it. OperationSession::open()
// takes the lock first, then starts the journal or a plain file system, and attaches the result to
// the stop switch last. The switch remembers a stop, so one that comes before the attachment still
// reaches the file system. Its mutex guards both the flag and the pointer.
void StopSwitch::stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    if (fs_ != nullptr) {
        fs_->requestStop();
    }
}

bool StopSwitch::stopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

void StopSwitch::attach(JournalingFileSystem* fs) {
    const std::lock_guard lock(mutex_);
    fs_ = fs;
    // A stop may have come while the journal was being started, when there was no file system to
    // pass it to.
    if (fs_ != nullptr && stopped_) {
        fs_->requestStop();
    }
}

std::unique_ptr<OperationSession> OperationSession::open(OperationHeader header, FileSystem& inner,
                                                         const SessionSettings& settings,
                                                         StopSwitch& stopSwitch,
                                                         const std::function<void()>& onWait,
                                                         std::string& refusal) {
    std::unique_ptr<OperationSession> session(new OperationSession());
    const Path lockFolder = settings.lockFolder.empty() ? stateFolder() : settings.lockFolder;
    std::error_code ec;
    session->lock_ = OperationLock::acquire(
        lockFolder,
        OperationLock::Waiting{.wait = settings.waitForOthers,
                               .onWait = onWait,
                               .keepWaiting = [&stopSwitch] { return !stopSwitch.stopped(); }},
        ec);
    if (!session->lock_) {
        if (ec == std::errc::device_or_resource_busy) {
            // Giving up after a stop and finding the lock held give the same error code, so the
            // switch is asked which of them it was.
            refusal = stopSwitch.stopped()
                          ? "Stopped while waiting for another operation to finish; nothing was "
                            "changed."
                          : "Another operation is running (in the window or on the command "
                            "line); nothing was changed. Try again when it has finished.";
        } else {
            refusal = "The lock in " + lockFolder.native() + " cannot be taken (" + ec.message() +
                      "); nothing was changed.";
        }
        return nullptr;
    }
    if (settings.journaling) {
        session->journaled_ =
            JournaledOperation::start(std::move(header), inner, settings.journal, ec);
        if (!session->journaled_) {
            const Path folder =
                settings.journal.folder.empty() ? journalFolder() : settings.journal.folder;
            refusal = "The journal cannot be written in " + folder.native() + " (" + ec.message() +
                      "), and nothing is changed without one, so nothing was changed.";
            // The session is destroyed on this return, and the lock it holds goes with it.
            return nullptr;
        }
        session->fileSystem_ = &session->journaled_->fileSystem();
    } else {
        session->plain_ = std::make_unique<JournalingFileSystem>(inner);
        session->fileSystem_ = session->plain_.get();
    }
    // Set only once opening has succeeded, so the destructor of a session given up earlier leaves
    // the switch alone.
    session->stopSwitch_ = &stopSwitch;
    stopSwitch.attach(session->fileSystem_);
    return session;
}

OperationSession::~OperationSession() {
    if (stopSwitch_ != nullptr) {
        // Runs before the members are destroyed, so a later stop() cannot reach a file system that
        // is gone.
        stopSwitch_->attach(nullptr);
    }
}

std::string OperationSession::operationId() const {
    // Without a journal there is no header, and the id is empty.
    return journaled_ ? journaled_->header().id : std::string();
}

void OperationSession::finish() {
    if (journaled_) {
        (void)journaled_->finish();
    }
}

} // namespace nuvato
