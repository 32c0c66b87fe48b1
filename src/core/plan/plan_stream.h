// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a plan goes as it is made, instead of being held whole: its header once, before any step,
// then each step as the engine makes it, numbered and in order, one at a time (from whichever
// thread made it).

#include "core/plan/plan.h"

namespace nuvato {

class PlanStream {
public:
    virtual ~PlanStream() = default;
    // The plan without its steps.
    virtual void begin(const Plan& header) = 0;
    virtual void add(const Step& step) = 0;
};

} // namespace nuvato
