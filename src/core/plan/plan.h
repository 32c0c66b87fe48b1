// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A plan: what an operation would do, step by step, made by running the engine over a
// PlanningFileSystem. The user reviews it, changes ticks, and applies it later, perhaps from a
// file.

#include "core/folder_roles.h"
#include "core/step.h"
#include "core/timestamp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nuvato {

// One folder the operation was given, as given, with its role.
struct PlanRoot {
    Path path;
    FolderRole role = FolderRole::normal;

    friend bool operator==(const PlanRoot&, const PlanRoot&) = default;
};

struct Plan {
    // The newest format this program reads and writes.
    static constexpr std::int64_t currentFormatVersion = 1;

    std::int64_t formatVersion = currentFormatVersion;
    // The operation's name in the command line's words: "scan-organize", "group", "merge",
    // "delete-duplicates", "latest-bills".
    std::string operation;
    std::vector<PlanRoot> roots;
    // Paths and name patterns the operation did not walk.
    std::vector<std::string> excluded;
    Timestamp created{};
    // In the order they act.
    std::vector<Step> steps;

    friend bool operator==(const Plan&, const Plan&) = default;
};

// The plan made of an engine's recorded steps.
Plan makePlan(std::string operation, const OperationRoots& roots, std::vector<Step> steps,
              Timestamp created = std::chrono::system_clock::now());
Plan makePlan(std::string operation, const std::vector<Path>& roots, std::vector<Step> steps,
              Timestamp created = std::chrono::system_clock::now());

// The folders and exclusions the plan was made for, as the engines and the role checks take them.
OperationRoots operationRootsOf(const Plan& plan);

// The group a step is reviewed in: its note's group, or its reason where it names none.
const std::string& groupOf(const Step& step);

// A plan made more than a day before `now`: the disk has likely moved on, so apply warns.
bool isStale(const Plan& plan, Timestamp now);

// Leaves ticked only the steps of the named groups (and the folders they need made); the others
// are unticked. Nothing is ticked that was not.
void keepOnlyGroups(Plan& plan, const std::vector<std::string>& groups);

} // namespace nuvato
