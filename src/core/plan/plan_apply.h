// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Apply: the ticked steps of a plan, in order, through a FileSystem, each checked again just
// before it acts. A step whose check fails is skipped with the reason; nothing is planned anew
// and nothing is done that the plan does not list.

#include "core/plan/plan.h"
#include "core/progress_sink.h"
#include "core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nuvato {

struct StepOutcome {
    enum class Kind {
        done,
        // The folder to make was there already.
        alreadyThere,
        // A check failed; `reason` says which.
        skipped,
        // The check passed but the disk refused; `error` says why.
        failed,
    };

    std::uint64_t number = 0;
    StepAction action = StepAction::move;
    Kind kind = Kind::done;
    Path source;
    // Where a move put the item (or would have).
    Path destination;
    // The planned destination was taken since: the item got the next free numbered name.
    bool renamed = false;
    std::string reason;
    std::error_code error;
};

struct PlanApplyResult {
    std::int64_t stepsChosen = 0;
    std::int64_t stepsDone = 0;
    std::int64_t stepsSkipped = 0;
    std::int64_t stepsFailed = 0;
    std::int64_t foldersCreated = 0;
    std::int64_t itemsMoved = 0;
    std::int64_t itemsTrashed = 0;
    std::int64_t renamedDestinations = 0;
    std::int64_t bytesMoved = 0;
    std::int64_t reclaimedBytes = 0;
    // Skipped and failed steps.
    std::int64_t warningCount = 0;
    // One per ticked step, in order.
    std::vector<StepOutcome> outcomes;
    // One per failed step.
    std::vector<ItemFailure> failures;
};

// Before a step acts:
//   the source is still the planned item: same device and inode; a file also the same size,
//     modification and change time; a folder to be removed the same contents fingerprint;
//   a move's destination folder is a real folder (no link) inside one of the plan's roots;
//   a removal's kept item is there, is another item and is unchanged; where the user ticked the
//     kept item too, another member of the group must still be there unchanged, so the last
//     one of a group always stays;
//   a folder to make has a real folder inside the roots above it.
// A destination taken since gets the next free numbered name, and the outcome says so.
// Trashings of different groups run side by side on up to `workers` threads where no group
// reaches an item of another; everything else, and each group's own steps, in plan order.
PlanApplyResult applyPlan(const Plan& plan, FileSystem& fs, ProgressSink* sink = nullptr,
                          std::int64_t workers = 1);

} // namespace nuvato
