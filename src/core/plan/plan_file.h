// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plan files on disk. A plan is an instruction to move files, so one that another user owns or
// that others may change is refused before a byte of it is believed.

#include "core/plan/plan.h"

#include <optional>
#include <string>

namespace nuvato {

// Written readable and writable by its owner only, whole or not at all (a file next to it, then
// renamed over `file`). Returns the failure, if any.
std::error_code writePlanFile(const Path& file, const Plan& plan);

struct PlanFileRead {
    std::optional<Plan> plan;
    // Why there is no plan, as the end of "Cannot use the plan FILE: ...".
    std::string problem;
};

// Reads and checks a plan file: a regular file of at most 256 MiB owned by this user, writable by
// no one else, holding a plan of a format this version reads.
PlanFileRead readPlanFile(const Path& file);

} // namespace nuvato
