// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Write-ahead journaling of one operation. A step's intent is on disk, made durable, before the
// step acts; its outcome follows just after. Flushes are shared: the intents of steps that threads
// start at the same moment go out in one write and one fdatasync, and items an engine announced
// are made durable thousands at a time, so a step on one of them needs no flush of its own.

#include "core/journal/journal_file.h"
#include "core/journal/journal_record.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>

namespace nuvato {

// The identity of an item as the journal records it; nothing when it cannot be read.
using IdentityReader = std::function<std::optional<ItemIdentity>(const Path&)>;

class JournalWriter {
public:
    // The most records one write carries.
    static constexpr std::size_t recordsPerWrite = 4096;

    // Writes the header and makes it durable: an operation whose journal cannot be started
    // changes nothing. nullptr with ec set then.
    static std::unique_ptr<JournalWriter> start(std::unique_ptr<JournalFile> file,
                                                const OperationHeader& header,
                                                IdentityReader identify, std::error_code& ec);

    // Thread-safe from here on. `identity` is the item's as the caller just read it; without one
    // it is read when the announcement is flushed.
    void announce(const Path& item, std::optional<ItemIdentity> identity = std::nullopt);
    // The announced item's step is done: its announcement is no longer needed. Until then a step
    // that failed (a name taken, say) may be tried again under the same announcement.
    void settle(const Path& item);
    // Numbers the steps and records their intents; when this returns no error, the steps may
    // act. A source's identity that the caller left empty is read here. On error nothing may act:
    // the journal cannot hold the step.
    std::error_code recordIntents(std::span<StepIntent> intents);
    std::error_code recordIntent(StepIntent& intent) { return recordIntents({&intent, 1}); }
    // Records what a step did: written with the next intent or flush (so an outcome costs no
    // write of its own), at the latest by end(). A process that dies before leaves the step
    // without outcome, which undo handles as a step cut short. A record that cannot be written
    // stops every later step.
    void recordOutcome(const JournalOutcome& outcome) { recordOutcomes({&outcome, 1}); }
    void recordOutcomes(std::span<const JournalOutcome> outcomes);
    // The last record, made durable.
    std::error_code end(OperationEnding ending);

    // The first error the journal met; later steps are refused with it.
    [[nodiscard]] std::error_code failure() const;
    [[nodiscard]] std::uint64_t stepsRecorded() const { return lastNumber_.load(); }
    [[nodiscard]] const Path& path() const { return file_->path(); }

private:
    struct Announcement {
        std::uint64_t sequence = 0;
        std::optional<ItemIdentity> identity;
        bool identityKnown = false; // given by the caller, so not read again at the flush
    };
    using Announcements = std::unordered_map<std::string, Announcement>;

    JournalWriter(std::unique_ptr<JournalFile> file, IdentityReader identify);

    // Makes announcements up to `announced` (a sequence, exclusive) and urgent intents up to
    // `urgent` (a ticket, inclusive) durable, together with whatever else waits.
    std::error_code flush(std::uint64_t announced, std::uint64_t urgent);
    void fail(std::error_code ec);
    std::string takeOutcomes();

    // Outcomes waiting beyond this many bytes are written without waiting for an intent.
    static constexpr std::size_t outcomeBacklog = 64 * 1024;

    std::unique_ptr<JournalFile> file_;
    IdentityReader identify_;
    std::atomic<std::uint64_t> lastNumber_{0};
    std::atomic<std::uint64_t> stepsDone_{0};

    mutable std::mutex mutex_; // everything below, for short updates only
    std::error_code failure_;
    Announcements announced_;
    std::deque<Announcements::value_type*> waitingAnnouncements_;
    std::uint64_t nextAnnouncement_ = 0;
    std::uint64_t announcementsTaken_ = 0;
    std::uint64_t announcementsDurable_ = 0;
    std::string urgentRecords_;
    std::string outcomes_; // recorded, not yet written
    std::uint64_t urgentTickets_ = 0;
    std::uint64_t urgentDurable_ = 0;

    // Held by the one thread that flushes; the others wait on it, then find their records durable.
    std::mutex flushing_;
};

} // namespace nuvato
