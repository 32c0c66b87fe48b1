// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plan as JSON (described in docs/plan-format.md). Names are bytes on Linux: a text field that
// is not valid UTF-8 is written readable (U+FFFD in place of the bad bytes) and, beside it, as
// its exact bytes in hexadecimal ("source" and "sourceBytes"), which a reader takes first.

#include "core/plan/plan.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace nuvato {

std::string planToJson(const Plan& plan);
// The same text, written step by step: a plan of many steps is never held a second time as text.
void writePlanJson(const Plan& plan, std::ostream& out);

// The plan, or nothing with `problem` saying in a sentence what is wrong. A plan written in a
// newer format than Plan::currentFormatVersion is refused; fields this version does not know are
// ignored.
std::optional<Plan> planFromJson(std::string_view text, std::string& problem);

} // namespace nuvato
