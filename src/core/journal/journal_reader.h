// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading a journal back: every whole record up to the first torn or damaged one.

#include "core/journal/journal_record.h"

#include <optional>
#include <system_error>
#include <vector>

namespace nuvato {

// One step with what became of it: no outcome when the process ended between the two records.
struct JournalStep {
    StepIntent intent;
    std::optional<JournalOutcome> outcome;
};

struct JournalContents {
    Path file;
    OperationHeader header;
    // In the order of their numbers.
    std::vector<JournalStep> steps;
    // Items announced that no step names: none of them acted unless the journal's own records of
    // their step were lost (a power cut after the announcement was made durable).
    std::vector<AnnouncedItem> announcedOnly;
    std::optional<OperationEnd> end;
    // Something after the last whole record was left out.
    bool torn = false;

    [[nodiscard]] std::size_t stepsDone() const;
};

// Nothing, with ec set, when the file cannot be read or does not begin with a header.
std::optional<JournalContents> readJournal(const Path& file, std::error_code& ec);
// The same from a journal's text.
std::optional<JournalContents> parseJournal(std::string_view text);

} // namespace nuvato
