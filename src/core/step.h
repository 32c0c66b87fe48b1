// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One step of an operation: what a plan proposes, what apply re-checks and performs, and what the
// journal records before and after it acts. One record for all three, so a plan's step and the
// journal's are the same thing.

#include "core/platform/file_system.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nuvato {

// restoreFromTrash and removeFolder are what an undo does: it puts a trashed item back and removes
// a folder the operation made.
enum class StepAction { createFolder, move, moveToTrash, restoreFromTrash, removeFolder };

struct Step {
    // 1, 2, ... in the order the steps act.
    std::uint64_t number = 0;
    StepAction action = StepAction::move;
    // The item that moves or goes to the Trash; for createFolder and removeFolder the folder; for
    // restoreFromTrash the item's files/NAME in the Trash.
    Path source;
    // Where a move or a restore puts the item; empty otherwise.
    Path destination;
    // Why, in the user's words, the group it belongs to, and for a removal the item kept instead.
    StepNote note;
    std::int64_t size = 0;
    // The source as it was planned or found just before acting (absent for createFolder).
    std::optional<ItemIdentity> sourceIdentity;
    // For a removal: the kept item as it was compared.
    std::optional<ItemIdentity> keptIdentity;
    // For a folder: the contents fingerprint of the source, and for a removal the kept folder's,
    // as planned. A folder's own identity does not change when a file deep inside it does.
    std::optional<std::string> sourceFingerprint;
    std::optional<std::string> keptFingerprint;
    // Whether the step is to be applied. The kept member of a group is listed as a removal step
    // that is not checked, so choosing another member to keep is only a change of ticks.
    bool checked = true;

    friend bool operator==(const Step&, const Step&) = default;
};

} // namespace nuvato
