// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_writer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace nuvato {
namespace {

// Appends an operation's records so that, when recordIntents returns without error, each step has
// a durable trace: its own synced intent or the synced announcement of its source. announce queues
// items, flush writes and syncs what waits for several threads at once, and recordOutcomes buffers
// until a later write takes the outcomes along. mutex_ guards queues and counters for short
// moments; flushing_ is held through a whole flush and is not waited for while mutex_ is held. The
// first error stays in failure_ and refuses later intents.
std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool needsSourceIdentity(StepAction action) {
    return action != StepAction::createFolder;
}

} // namespace

std::unique_ptr<JournalWriter> JournalWriter::start(std::unique_ptr<JournalFile> file,
                                                    const OperationHeader& header,
                                                    IdentityReader identify, std::error_code& ec) {
    ec = file->append(encodeRecord(header));
    if (!ec) {
        ec = file->sync();
    }
    if (ec) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<JournalWriter>(new JournalWriter(std::move(file), std::move(identify)));
}

JournalWriter::JournalWriter(std::unique_ptr<JournalFile> file, IdentityReader identify)
    : file_(std::move(file)), identify_(std::move(identify)) {}

void JournalWriter::announce(const Path& item, std::optional<ItemIdentity> identity) {
    const std::lock_guard lock(mutex_);
    // Announcing a path again while its entry exists changes nothing: the first sequence and
    // identity stay.
    const auto [entry, added] = announced_.try_emplace(item.native());
    if (added) {
        entry->second.sequence = nextAnnouncement_++;
        entry->second.identityKnown = identity.has_value();
        entry->second.identity = identity;
        // The queue points into the map. An unordered_map keeps its elements in place when it
        // rehashes, so the pointer holds until the entry is erased.
        waitingAnnouncements_.push_back(&*entry);
    }
}

void JournalWriter::settle(const Path& item) {
    const std::lock_guard lock(mutex_);
    const auto it = announced_.find(item.native());
    // Only one already durable: a waiting one is still referenced by the queue.
    if (it != announced_.end() && it->second.sequence < announcementsDurable_) {
        // The test above also spares entries a running flush has taken, since
        // announcementsDurable_ advances only when that flush has finished with them.
        announced_.erase(it);
    }
}

std::error_code JournalWriter::recordIntents(std::span<StepIntent> intents) {
    if (auto ec = failure()) {
        return ec;
    }
    // Intents on announced items: their announcement is the durable record, so the intent itself
    // only has to be written, not flushed, before the step acts.
    std::optional<std::uint64_t> announcedNeed;
    {
        const std::lock_guard lock(mutex_);
        for (StepIntent& intent : intents) {
            // Numbered under one lock, so a batch gets consecutive numbers: after step 7, three
            // intents become 8, 9 and 10.
            intent.step.number = ++lastNumber_;
        }
        // A batch of several intents takes the urgent path below, even when its items are
        // announced.
        if (intents.size() == 1) {
            const auto it = announced_.find(intents[0].step.source.native());
            if (it != announced_.end()) {
                // flush takes an exclusive bound, so the item with sequence 0 needs a bound of 1.
                announcedNeed = it->second.sequence + 1;
            }
        }
    }
    if (announcedNeed) {
        if (auto ec = flush(*announcedNeed, 0)) {
            return ec;
        }
        StepIntent& intent = intents[0];
        {
            const std::lock_guard lock(mutex_);
            // Looked up again because the lock was released during the flush and another thread
            // may have settled the item. By now the entry holds the identity that was written with
            // the announcement.
            const auto it = announced_.find(intent.step.source.native());
            if (it != announced_.end()) {
                if (!intent.step.sourceIdentity) {
                    intent.step.sourceIdentity = it->second.identity;
                }
                if (intent.step.sourceIdentity) {
                    intent.step.size = intent.step.sourceIdentity->size;
                }
            }
        }
        // Earlier outcomes go in front of the intent, in the same write.
        std::string records = takeOutcomes();
        appendRecord(records, intent);
        const std::error_code ec = file_->append(records);
        if (ec) {
            fail(ec);
        }
        return ec;
    }

    std::string records;
    for (StepIntent& intent : intents) {
        if (!intent.step.sourceIdentity && needsSourceIdentity(intent.step.action)) {
            intent.step.sourceIdentity = identify_(intent.step.source);
        }
        if (intent.step.sourceIdentity) {
            intent.step.size = intent.step.sourceIdentity->size;
        }
        appendRecord(records, intent);
    }
    std::uint64_t ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        urgentRecords_ += records;
        // Drawn under the same lock that adds the records, so a flush that sees this ticket has
        // the records too. If two threads hold tickets 4 and 5, one flush that reaches 5 releases
        // both.
        ticket = ++urgentTickets_;
    }
    return flush(0, ticket);
}

std::error_code JournalWriter::flush(std::uint64_t announced, std::uint64_t urgent) {
    {
        // Most steps find their records durable already and need not queue behind a flush.
        const std::lock_guard lock(mutex_);
        if (failure_) {
            return failure_;
        }
        if (announcementsDurable_ >= announced && urgentDurable_ >= urgent) {
            return {};
        }
    }
    const std::lock_guard flushing(flushing_);
    std::string urgentRecords;
    std::uint64_t urgentTo = 0;
    std::vector<Announcements::value_type*> taken;
    std::uint64_t announcedTo = 0;
    {
        const std::lock_guard lock(mutex_);
        if (failure_) {
            return failure_;
        }
        // Checked again because the flush this thread waited for may have covered its records
        // already.
        if (announcementsDurable_ >= announced && urgentDurable_ >= urgent) {
            return {};
        }
        urgentRecords.swap(outcomes_);
        urgentRecords += urgentRecords_;
        urgentRecords_.clear();
        urgentTo = urgentTickets_;
        // Every announcement waiting, so that a stage announced ahead of its steps costs one
        // flush, not one for each write's worth.
        const std::size_t count = waitingAnnouncements_.size();
        taken.assign(waitingAnnouncements_.begin(),
                     waitingAnnouncements_.begin() + static_cast<std::ptrdiff_t>(count));
        waitingAnnouncements_.erase(waitingAnnouncements_.begin(),
                                    waitingAnnouncements_.begin() +
                                        static_cast<std::ptrdiff_t>(count));
        // Sequences are handed out in queue order from 0, so the total taken is also the exclusive
        // bound: 3 taken before and 2 now give 5, covering sequences 0 to 4.
        announcementsTaken_ += count;
        announcedTo = announcementsTaken_;
    }

    // The identities are read outside the lock: other threads go on with steps already durable.
    std::vector<std::optional<ItemIdentity>> identities(taken.size());
    std::error_code ec;
    if (!urgentRecords.empty()) {
        ec = file_->append(urgentRecords);
    }
    // With 10000 announcements the writes carry 4096, 4096 and 1808 records, and the single sync
    // below covers them all.
    for (std::size_t begin = 0; !ec && begin < taken.size(); begin += recordsPerWrite) {
        const std::size_t end = std::min(taken.size(), begin + recordsPerWrite);
        std::string records;
        AnnouncedItem item;
        for (std::size_t i = begin; i < end; ++i) {
            item.source = taken[i]->first;
            identities[i] =
                taken[i]->second.identityKnown ? taken[i]->second.identity : identify_(item.source);
            item.identity = identities[i];
            appendRecord(records, item);
        }
        ec = file_->append(records);
    }
    if (!ec) {
        ec = file_->sync();
    }
    const std::lock_guard lock(mutex_);
    if (ec) {
        // What was taken does not return to the queues; with failure_ set, every later flush is
        // turned away before it looks at them.
        if (!failure_) {
            failure_ = ec;
        }
        return ec;
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
        // Stored only now, under the lock, because recordIntents reads the entries from other
        // threads.
        taken[i]->second.identity = identities[i];
    }
    // Advanced only after the sync succeeded: threads compare against these two marks to decide
    // that their steps may act.
    announcementsDurable_ = announcedTo;
    urgentDurable_ = urgentTo;
    return {};
}

void JournalWriter::recordOutcomes(std::span<const JournalOutcome> outcomes) {
    std::string records;
    std::uint64_t done = 0;
    for (const JournalOutcome& outcome : outcomes) {
        appendRecord(records, outcome);
        done += outcome.done ? 1 : 0;
    }
    // Counted when handed over, not when written, which is why end() gives the total only if no
    // error was met.
    stepsDone_ += done;
    {
        // Outcomes ride along with the next write; a record the next step's intent cannot carry
        // soon enough (a large backlog) goes out on its own.
        const std::lock_guard lock(mutex_);
        outcomes_ += records;
        if (outcomes_.size() < outcomeBacklog) {
            return;
        }
        records.clear();
        records.swap(outcomes_);
    }
    // Appended without a sync: an outcome lost in a crash leaves a step without outcome, not a
    // step without a record.
    if (auto ec = file_->append(records)) {
        fail(ec);
    }
}

std::string JournalWriter::takeOutcomes() {
    const std::lock_guard lock(mutex_);
    std::string taken;
    taken.swap(outcomes_);
    return taken;
}

std::error_code JournalWriter::end(OperationEnding ending) {
    // The remaining outcomes go in front of the end record, which readJournalSummary looks for on
    // the last line.
    std::string records = takeOutcomes();
    OperationEnd record{ending, nowNanoseconds()};
    // After an error some outcomes may be missing from the file: a reader then counts them itself.
    if (!failure()) {
        record.stepsDone = stepsDone_.load();
    }
    records += encodeRecord(record);
    std::error_code ec = file_->append(records);
    if (!ec) {
        ec = file_->sync();
    }
    if (ec) {
        fail(ec);
    }
    return ec;
}

std::error_code JournalWriter::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

void JournalWriter::fail(std::error_code ec) {
    const std::lock_guard lock(mutex_);
    if (!failure_) {
        failure_ = ec;
    }
}

} // namespace nuvato
