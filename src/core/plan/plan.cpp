// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/plan/plan.h"

#include <algorithm>

namespace nuvato {

// formatVersion is not passed in: it stays at the current version that Plan starts with.
// operationRootsOf is the way back from the stored roots and exclusions.
Plan makePlan(std::string operation, const OperationRoots& roots, std::vector<Step> steps,
              Timestamp created) {
    Plan plan;
    plan.operation = std::move(operation);
    for (const ChosenFolder& folder : roots.folders) {
        plan.roots.push_back(PlanRoot{folder.path, folder.role});
    }
    plan.excluded = roots.excluded;
    plan.created = created;
    plan.steps = std::move(steps);
    return plan;
}

Plan makePlan(std::string operation, const std::vector<Path>& roots, std::vector<Step> steps,
              Timestamp created) {
    return makePlan(std::move(operation), OperationRoots::allNormal(roots), std::move(steps),
                    created);
}

OperationRoots operationRootsOf(const Plan& plan) {
    OperationRoots roots;
    for (const PlanRoot& root : plan.roots) {
        roots.folders.push_back(ChosenFolder{root.path, root.role});
    }
    roots.excluded = plan.excluded;
    return roots;
}

// The result refers into the step, so it must not be used after the step is gone.
const std::string& groupOf(const Step& step) {
    return step.note.group.empty() ? step.note.reason : step.note.group;
}

bool isStale(const Plan& plan, Timestamp now) {
    // A plan exactly 24 hours old is not stale yet, nor is one whose created time lies after
    // `now`, since the difference is then negative.
    return now - plan.created > std::chrono::hours(24);
}

void keepOnlyGroups(Plan& plan, const std::vector<std::string>& groups) {
    const auto chosen = [&](const Step& step) {
        return std::find(groups.begin(), groups.end(), groupOf(step)) != groups.end();
    };
    for (Step& step : plan.steps) {
        // Folder steps wait for the second pass, which needs the final ticks of the moves. An
        // empty list of groups unticks every other step.
        if (step.action != StepAction::createFolder && !chosen(step)) {
            step.checked = false;
        }
    }
    // A folder stays ticked while a ticked move still goes into it or below it.
    for (Step& step : plan.steps) {
        if (step.action != StepAction::createFolder || !step.checked) {
            continue;
        }
        // The slash keeps siblings out: for /a/b the prefix /a/b/ matches a move to /a/b/c/x but
        // not one to /a/bc/x.
        const std::string folder = step.source.native() + "/";
        step.checked = std::any_of(plan.steps.begin(), plan.steps.end(), [&](const Step& move) {
            return move.action == StepAction::move && move.checked &&
                   move.destination.native().starts_with(folder);
        });
    }
}

} // namespace nuvato
