// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plan as JSON (described in docs/plan-format.md). Names are bytes on Linux: a text field that
// is not valid UTF-8 is written readable (U+FFFD in place of the bad bytes) and, beside it, as
// its exact bytes in hexadecimal ("source" and "sourceBytes"), which a reader takes first.

#include "core/plan/plan.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace nuvato {

std::string planToJson(const Plan& plan);

// The same text written as the steps come, so that a plan of many steps is never held: the
// header (everything but the steps) at once, then each step, then the end with finish(). Text is
// handed on in pieces of about `pieceSize` bytes. Unfinished, the text is no complete document,
// and a reader refuses it.
class PlanJsonStream {
public:
    // Takes a piece of text (which it may take over) and says whether it could be written.
    using Hand = std::function<std::error_code(std::string& piece)>;

    PlanJsonStream(const Plan& header, Hand hand, std::size_t pieceSize = std::size_t{1} << 16);
    void add(const Step& step);
    // Ends the document; the first failure of a write, if any.
    std::error_code finish();
    [[nodiscard]] std::uint64_t stepCount() const { return steps_; }

    static Hand streamHand(std::ostream& out);

private:
    void handOn();

    Hand hand_;
    std::size_t pieceSize_;
    std::string text_;
    std::uint64_t steps_ = 0;
    std::error_code error_;
};

// The same text, written step by step: a plan of many steps is never held a second time as text.
void writePlanJson(const Plan& plan, std::ostream& out);

// The plan, or nothing with `problem` saying in a sentence what is wrong. A plan written in a
// newer format than Plan::currentFormatVersion is refused; fields this version does not know are
// ignored.
std::optional<Plan> planFromJson(std::string_view text, std::string& problem);

} // namespace nuvato
