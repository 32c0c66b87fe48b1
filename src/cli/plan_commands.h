// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command line's previews and plan files: `nuvato OPERATION --dry-run | --plan-out FILE` and
// `nuvato apply FILE`.

#include "cli/arguments.h"
#include "core/plan/plan.h"
#include "core/plan/plan_apply.h"

#include <string>

namespace nuvato::cli {

// The plan as a table grouped by reason: the section's reason, then one line per step
// ("trash", "keep", "move", "create") with its paths and size.
std::string planTable(const Plan& plan);

// Runs the operation's preview, then prints or writes the plan. Returns the exit status.
int runPreviewCommand(const Invocation& invocation);

// Reads, checks and applies a plan file. Returns the exit status.
int runApplyCommand(const Invocation& invocation);

} // namespace nuvato::cli
