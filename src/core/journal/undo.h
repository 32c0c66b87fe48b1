// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Undo: takes one operation back from its journal. Its done steps are reversed, newest first: a
// trashed item comes back from its recorded Trash name (its info file removed), a moved item goes
// back if it is still the recorded item, a folder the operation made is removed when empty. A
// place taken since gets the next free numbered name; a step that cannot be undone is reported
// and left alone, never forced. Steps whose outcome was never recorded (the process was killed)
// are looked for by identity. The undo is journaled like any operation, so it can be undone and
// survives a crash; steps an earlier undo already took back are not taken back twice.

#include "core/journal/journal_history.h"
#include "core/journal/journaled_operation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nuvato {

// A step that stays as it is, with why in the user's words.
struct UndoProblem {
    Path path;
    std::string reason; // "changed since the operation", "no longer in the Trash", ...

    friend bool operator==(const UndoProblem&, const UndoProblem&) = default;
};

// An item that went back under another name because its place was taken since.
struct UndoPlacement {
    Path original;
    Path placedAt;

    friend bool operator==(const UndoPlacement&, const UndoPlacement&) = default;
};

struct UndoResult {
    // The operation taken back and this undo's own id (empty when nothing was done).
    std::string operationId;
    std::string operationTitle;
    std::string undoId;
    std::int64_t stepsUndone = 0;
    std::vector<UndoProblem> notUndone;
    std::vector<UndoPlacement> renamed;
    // Every step was already taken back, or none had acted.
    bool nothingToUndo = false;
    // Stopped by a request before every step was taken back.
    bool cancelled = false;
    // The operation was not found (no_such_file_or_directory), or the undo's own journal cannot be
    // written: nothing was changed.
    std::error_code error;

    [[nodiscard]] bool complete() const { return !error && notUndone.empty() && !cancelled; }
};

struct UndoOptions {
    JournalSettings journal;
    // Called once the undo's journal is open, before its first step (to keep a way to stop it).
    std::function<void(JournaledOperation&)> started;
    // Items taken back at once; 0: as many as a run's metadata work takes.
    std::int64_t workers = 0;
};

// The operation `nuvato undo` takes back when given no id: the newest that is neither undone nor
// itself an undo (an undo is undone only by naming it).
std::optional<std::string> defaultUndoTarget(const std::vector<HistoryEntry>& history);

// Takes back operation `id` of the journals in options.journal.folder, acting through `fs`.
UndoResult undoOperation(const std::string& id, FileSystem& fs, const UndoOptions& options = {});

} // namespace nuvato
