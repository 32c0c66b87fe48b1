// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records of an operation's journal, one line each. A record is written whole by one write()
// and ends with a checksum of its text, so a record torn by a crash is recognized and ignored.
// Fields are separated by tabs; a path keeps its bytes exactly (tab, newline, carriage return and
// "%" are escaped).

#include "core/platform/file_system.h"
#include "core/step.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nuvato {

// The first record: which operation, on what, when.
struct OperationHeader {
    std::string id;
    std::string operation; // the command-line name: "delete-duplicates", "undo"
    std::string title;     // the window's: "Delete Duplicates", "Undo"
    std::vector<Path> roots;
    std::int64_t startedNanoseconds = 0; // since 1970, UTC
    // For an undo: the id of the operation it takes back.
    std::string undoOf;
    // Those of the roots that were reference folders, and the exclusions of the run.
    std::vector<Path> references{};
    std::vector<std::string> excluded{};

    friend bool operator==(const OperationHeader&, const OperationHeader&) = default;
};

// An item an engine said it may move or trash soon, with its identity then. Made durable in
// batches before any of them acts; a step on it then needs no flush of its own.
struct AnnouncedItem {
    Path source;
    std::optional<ItemIdentity> identity;

    friend bool operator==(const AnnouncedItem&, const AnnouncedItem&) = default;
};

// Written just before the step acts.
struct StepIntent {
    Step step;
    // For a step of an undo: the number of the step it takes back; 0 otherwise.
    std::uint64_t undoes = 0;

    friend bool operator==(const StepIntent&, const StepIntent&) = default;
};

// Written just after the step acted.
struct JournalOutcome {
    std::uint64_t number = 0;
    bool done = false;
    // Where the item is now: the destination of a move or restore, the Trash's files/NAME.
    Path destination;
    // For a move to the Trash: the Trash used, files/NAME and info/NAME.trashinfo.
    Path trashFolder;
    Path trashInfo;
    // The item as it is after the step (a rename changes its change time).
    std::optional<ItemIdentity> identityAfter;
    // For a failed step: why, in words.
    std::string failure;
    // Done just as its intent said: the item at the intent's destination, the same item as its
    // source but for the change time. Written short (the number and the change time), and read
    // back with the destination and identity filled in from the intent.
    bool asIntended = false;

    friend bool operator==(const JournalOutcome&, const JournalOutcome&) = default;
};

enum class OperationEnding { complete, cancelled };

// The last record of an operation that ran to its end or was stopped.
struct OperationEnd {
    OperationEnding ending = OperationEnding::complete;
    std::int64_t endedNanoseconds = 0;
    // The steps done, so that a listing of the history need not read every step. Journals
    // written before it was kept, and a writer that met an error, leave it out.
    std::optional<std::uint64_t> stepsDone{};

    friend bool operator==(const OperationEnd&, const OperationEnd&) = default;
};

using JournalRecord =
    std::variant<OperationHeader, AnnouncedItem, StepIntent, JournalOutcome, OperationEnd>;

// One line, newline included.
std::string encodeRecord(const JournalRecord& record);
// The same line, written straight from the record kinds a run writes by the thousand (no copy into
// a JournalRecord first); appended to `line`.
void appendRecord(std::string& line, const AnnouncedItem& item);
void appendRecord(std::string& line, const StepIntent& intent);
void appendRecord(std::string& line, const JournalOutcome& outcome);
// The record of one line (without its newline); nothing when the line is torn or damaged.
std::optional<JournalRecord> decodeRecord(std::string_view line);

// What a count of a journal's steps needs of a record, read without unescaping its paths.
struct RecordGlance {
    char kind = 0; // 'H', 'A', 'I', 'O', 'D' or 'E'
    // For an intent or an outcome.
    std::uint64_t number = 0;
    bool done = false;
};
// Nothing when the line is torn or damaged.
std::optional<RecordGlance> glanceAtRecord(std::string_view line);

std::string_view actionName(StepAction action);

// Marks the outcome as done just as the intent said when it is (see JournalOutcome::asIntended).
void markAsIntended(const StepIntent& intent, JournalOutcome& outcome);
// The outcome of a short record with what it leaves out taken from its step's intent.
void fillFromIntent(const StepIntent& intent, JournalOutcome& outcome);

} // namespace nuvato
