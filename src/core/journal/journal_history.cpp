// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_history.h"

#include "core/uuid.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <unistd.h>

namespace nuvato {
namespace {

constexpr std::string_view journalSuffix = ".journal";

// Journal files in the folder, oldest first (their names begin with the start time).
std::vector<Path> journalFiles(const Path& folder) {
    std::vector<std::string> names;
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

std::vector<HistoryEntry> readHistory(const Path& folder) {
    std::vector<HistoryEntry> entries;
    for (const Path& file : journalFiles(folder)) {
        std::error_code ec;
        auto journal = readJournal(file, ec);
        if (!journal) {
            continue;
        }
        HistoryEntry entry;
        entry.journal = std::move(*journal);
        if (!entry.journal.end) {
            entry.state = OperationState::interrupted;
        } else if (entry.journal.end->ending == OperationEnding::cancelled) {
            entry.state = OperationState::cancelled;
        }
        entries.push_back(std::move(entry));
    }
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
    for (std::size_t i = entries.size(); i-- > 0;) {
        const auto it = undosOf.find(entries[i].id());
        if (it == undosOf.end()) {
            continue;
        }
        for (const std::size_t undo : it->second) {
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

std::string newOperationId() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto microseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1'000'000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%06lld", static_cast<long long>(microseconds));
    return std::string(stamp) + "-" + fraction + "-" + Uuid::generate().toString().substr(0, 4);
}

Path journalFileOf(const Path& folder, const std::string& id) {
    return folder / (id + std::string(journalSuffix));
}

void pruneJournals(const Path& folder, std::size_t keep) {
    const std::vector<Path> files = journalFiles(folder);
    for (std::size_t i = 0; i + keep < files.size(); ++i) {
        ::unlink(files[i].c_str());
    }
}

} // namespace nuvato
