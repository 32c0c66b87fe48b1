// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plan files on disk. A plan is an instruction to move files, so one that another user owns or
// that others may change is refused before a byte of it is believed.

#include "core/plan/plan.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace nuvato {

// Written readable and writable by its owner only, whole or not at all (a file next to it, then
// renamed over `file`). Returns the failure, if any.
std::error_code writePlanFile(const Path& file, const Plan& plan);

// The same, for a plan written as it is made: text goes to a file next to `file`, which commit()
// puts in its place. Dropped uncommitted, it leaves nothing behind.
class PlanFileWriter {
public:
    explicit PlanFileWriter(Path file);
    ~PlanFileWriter();
    PlanFileWriter(const PlanFileWriter&) = delete;
    PlanFileWriter& operator=(const PlanFileWriter&) = delete;

    // The first failure so far (opening included); later writes do nothing after one.
    [[nodiscard]] std::error_code error() const { return error_; }
    std::error_code write(std::string_view text);
    std::error_code commit();

private:
    Path file_;
    Path temporary_;
    int fd_ = -1;
    std::error_code error_;
};

struct PlanFileRead {
    std::optional<Plan> plan;
    // Why there is no plan, as the end of "Cannot use the plan FILE: ...".
    std::string problem;
};

// Reads and checks a plan file: a regular file of at most 256 MiB owned by this user, writable by
// no one else, holding a plan of a format this version reads.
PlanFileRead readPlanFile(const Path& file);

} // namespace nuvato
