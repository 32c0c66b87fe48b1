// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The journals of the user's last operations: listing them with what became of each, naming new
// ones, and keeping only the newest.

#include "core/journal/journal_reader.h"
#include "core/journal/journal_summary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nuvato {

// The journals kept; starting one more removes the oldest.
inline constexpr std::size_t keptJournals = 50;

enum class OperationState { complete, interrupted, cancelled, undone };
std::string_view stateName(OperationState state); // "complete", "interrupted", ...

struct HistoryEntry {
    JournalContents journal;
    OperationState state = OperationState::complete;
    // For an interrupted or cancelled one: whether some of its steps still stand.
    [[nodiscard]] const std::string& id() const { return journal.header.id; }
    [[nodiscard]] bool isUndo() const { return !journal.header.undoOf.empty(); }
};

// The same as a listing shows it, without the steps.
struct HistorySummary {
    JournalSummary journal;
    OperationState state = OperationState::complete;
    [[nodiscard]] const std::string& id() const { return journal.header.id; }
    [[nodiscard]] bool isUndo() const { return !journal.header.undoOf.empty(); }
};

// Every readable journal in the folder, newest first. Unreadable files are passed over.
std::vector<HistoryEntry> readHistory(const Path& folder);
// The same without the steps, with the same states: for listing, where no journal need be read
// whole.
std::vector<HistorySummary> readHistorySummaries(const Path& folder);
// One operation of a listing with its steps; nothing when its journal can no longer be read.
std::optional<HistoryEntry> withSteps(const HistorySummary& summary);
// The same for operation `id` and the undos that take it back, directly or as undos of those,
// with the states readHistory gives them; of the other journals only the first record is read,
// so an undo need not read every large journal kept.
std::vector<HistoryEntry> readHistoryOf(const Path& folder, const std::string& id);
// The operation `nuvato undo` takes back when given no id, the newest that is neither undone nor
// itself an undo, reading in full only the journals of undos.
std::optional<std::string> newestUndoableOperation(const Path& folder);

// A fresh operation id: the UTC start time to the microsecond, then random digits
// ("20261222-101502-048213-3fa8"), so that ids sort by time.
std::string newOperationId();
// The file of an operation's journal.
Path journalFileOf(const Path& folder, const std::string& id);
// Removes the oldest journals until at most `keep` remain.
void pruneJournals(const Path& folder, std::size_t keep);

} // namespace nuvato
