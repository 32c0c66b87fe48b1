// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_history.h"

#include "core/uuid.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>

namespace nuvato {
namespace {

// Turns a folder of journal files into a history: which operations ran, how each ended and which
// have since been undone. Files are listed by name, read whole, as a summary or for their first
// record only, and given a state from their end record. The entries then go through settled, which
// sorts them by start time, marks the undone ones and returns them newest first. That step
// compares journals with each other, so it needs an operation's undos in the same list. Pruning
// relies on file names sorting by time, which newOperationId provides for.
constexpr std::string_view journalSuffix = ".journal";

// Journal files in the folder, oldest first (their names begin with the start time).
std::vector<Path> journalFiles(const Path& folder) {
    std::vector<std::string> names;
    // A true result gives an empty list, so callers see the same as for a folder without journals.
    if (localFileSystem().listNames(folder, names)) {
        return {};
    }
    std::erase_if(names, [](const std::string& name) {
        return !name.ends_with(journalSuffix) || isHiddenName(name);
    });
    std::sort(names.begin(), names.end());
    std::vector<Path> files;
    files.reserve(names.size());
    for (const std::string& name : names) {
        files.push_back(folder / name);
    }
    return files;
}

} // namespace

std::string_view stateName(OperationState state) {
    switch (state) {
    case OperationState::complete:
        return "complete";
    case OperationState::interrupted:
        return "interrupted";
    case OperationState::cancelled:
        return "cancelled";
    case OperationState::undone:
        return "undone";
    }
    return "complete";
}

namespace {

// Gives only the state a journal can tell by itself. One with a normal end keeps the default,
// complete; undone is left to settled, which sees the other journals.
template <typename Entry>
void setStateFromEnd(Entry& entry) {
    if (!entry.journal.end) {
        entry.state = OperationState::interrupted;
    } else if (entry.journal.end->ending == OperationEnding::cancelled) {
        entry.state = OperationState::cancelled;
    }
}

// A torn journal still gives an entry as long as its header was read; without an end record it
// counts as interrupted. The error code is dropped, so a failure just means no entry.
std::optional<HistoryEntry> entryOf(const Path& file) {
    std::error_code ec;
    auto journal = readJournal(file, ec);
    if (!journal) {
        return std::nullopt;
    }
    HistoryEntry entry;
    entry.journal = std::move(*journal);
    setStateFromEnd(entry);
    return entry;
}

std::optional<HistorySummary> summaryOf(const Path& file) {
    std::error_code ec;
    auto journal = readJournalSummary(file, ec);
    if (!journal) {
        return std::nullopt;
    }
    HistorySummary entry;
    entry.journal = std::move(*journal);
    setStateFromEnd(entry);
    return entry;
}

// A journal's first record, read without the rest.
std::optional<OperationHeader> headerOf(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    auto record = decodeRecord(line);
    if (!record || !std::holds_alternative<OperationHeader>(*record)) {
        return std::nullopt;
    }
    return std::get<OperationHeader>(std::move(*record));
}

struct JournalHead {
    Path file;
    OperationHeader header;
};

// Every readable journal's header, oldest first.
std::vector<JournalHead> headsOf(const Path& folder) {
    std::vector<JournalHead> heads;
    for (Path& file : journalFiles(folder)) {
        if (auto header = headerOf(file)) {
            heads.push_back(JournalHead{std::move(file), std::move(*header)});
        }
    }
    std::stable_sort(heads.begin(), heads.end(), [](const auto& a, const auto& b) {
        return a.header.startedNanoseconds < b.header.startedNanoseconds;
    });
    return heads;
}

// The ids of `id` and of the undos that take it back, directly or as undos of those.
std::set<std::string> undoFamily(const std::vector<JournalHead>& heads, const std::string& id) {
    // One pass also finds undos of undos, because heads are sorted by start time. With B undoing A
    // and C undoing B, asking for A adds B first, and C is then found through B.
    std::set<std::string> family{id};
    // Undos come after what they undo.
    for (const JournalHead& head : heads) {
        if (family.contains(head.header.undoOf)) {
            family.insert(head.header.id);
        }
    }
    return family;
}

// Declared ahead for the readers below. The body stands in a later unnamed namespace, which is the
// same one throughout a source file.
template <typename Entry>
std::vector<Entry> settled(std::vector<Entry> entries);

} // namespace

std::vector<HistoryEntry> readHistoryOf(const Path& folder, const std::string& id) {
    const std::vector<JournalHead> heads = headsOf(folder);
    const std::set<std::string> family = undoFamily(heads, id);
    std::vector<HistoryEntry> entries;
    for (const JournalHead& head : heads) {
        // The whole family has to be read: without C in the example of undoFamily, settled would
        // take B as standing and call A undone.
        if (family.contains(head.header.id)) {
            if (auto entry = entryOf(head.file)) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    return settled(std::move(entries));
}

std::optional<std::string> newestUndoableOperation(const Path& folder) {
    const std::vector<JournalHead> heads = headsOf(folder);
    for (auto head = heads.rbegin(); head != heads.rend(); ++head) {
        if (!head->header.undoOf.empty()) {
            continue;
        }
        // Whether it is undone depends on its undos only; no steps are read.
        std::vector<HistorySummary> entries;
        // The candidate keeps the default state, complete, and settled can only change that to
        // undone, so the test below has just two outcomes to tell apart.
        HistorySummary itself;
        itself.journal.header = head->header;
        itself.journal.end = OperationEnd{};
        entries.push_back(std::move(itself));
        const std::set<std::string> family = undoFamily(heads, head->header.id);
        for (const JournalHead& other : heads) {
            if (other.header.id != head->header.id && family.contains(other.header.id)) {
                // An undo whose summary cannot be read is left out and so does not count against
                // the candidate.
                if (auto entry = summaryOf(other.file)) {
                    entries.push_back(std::move(*entry));
                }
            }
        }
        for (const HistorySummary& entry : settled(std::move(entries))) {
            if (entry.id() == head->header.id && entry.state != OperationState::undone) {
                return entry.id();
            }
        }
    }
    return std::nullopt;
}

std::vector<HistoryEntry> readHistory(const Path& folder) {
    std::vector<HistoryEntry> entries;
    for (const Path& file : journalFiles(folder)) {
        if (auto entry = entryOf(file)) {
            entries.push_back(std::move(*entry));
        }
    }
    return settled(std::move(entries));
}

std::vector<HistorySummary> readHistorySummaries(const Path& folder) {
    std::vector<HistorySummary> entries;
    for (const Path& file : journalFiles(folder)) {
        if (auto entry = summaryOf(file)) {
            entries.push_back(std::move(*entry));
        }
    }
    return settled(std::move(entries));
}

// Reads the journal again from the path in the summary, so the steps are those on disk now while
// the state is that of the earlier listing.
std::optional<HistoryEntry> withSteps(const HistorySummary& summary) {
    auto entry = entryOf(summary.journal.file);
    if (entry) {
        // Undone or not is the history's verdict, not the journal's own.
        entry->state = summary.state;
    }
    return entry;
}

namespace {

template <typename Entry>
std::vector<Entry> settled(std::vector<Entry> entries) {
    // Ids of one second sort by their random part; the start time orders them exactly.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.journal.header.startedNanoseconds < b.journal.header.startedNanoseconds;
    });
    // An operation is undone when an undo of it took back at least one step and was not itself
    // undone. Undos come after what they undo, so the newest are settled first.
    std::map<std::string, std::vector<std::size_t>> undosOf;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].isUndo()) {
            undosOf[entries[i].journal.header.undoOf].push_back(i);
        }
    }
    // Each state is final before an older entry looks at it. With A, B undoing A and C undoing B,
    // all with steps done, C stands, so B becomes undone, and A therefore keeps its own state.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const auto it = undosOf.find(entries[i].id());
        if (it == undosOf.end()) {
            continue;
        }
        for (const std::size_t undo : it->second) {
            // Only a later entry counts as an undo, since an earlier one would not be settled yet.
            // A single standing undo is enough, and undone then replaces interrupted or cancelled.
            if (undo > i && entries[undo].state != OperationState::undone &&
                entries[undo].journal.stepsDone() > 0) {
                entries[i].state = OperationState::undone;
                break;
            }
        }
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

} // namespace

std::string newOperationId() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part within the current second, from 0 to 999999; the whole seconds go
    // into the stamp.
    const auto microseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1'000'000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    char fraction[16];
    // Padding with zeros keeps text order equal to time order: 48213 becomes "048213" and sorts
    // before "100000".
    std::snprintf(fraction, sizeof fraction, "%06lld", static_cast<long long>(microseconds));
    return std::string(stamp) + "-" + fraction + "-" + Uuid::generate().toString().substr(0, 4);
}

Path journalFileOf(const Path& folder, const std::string& id) {
    return folder / (id + std::string(journalSuffix));
}

void pruneJournals(const Path& folder, std::size_t keep) {
    const std::vector<Path> files = journalFiles(folder);
    // Adding keep to i avoids subtracting from an unsigned size, which would wrap with fewer files
    // than keep. With 52 files and keep 50, indexes 0 and 1 go. Unreadable journals count too, as
    // only names are looked at.
    for (std::size_t i = 0; i + keep < files.size(); ++i) {
        ::unlink(files[i].c_str());
    }
}

} // namespace nuvato
