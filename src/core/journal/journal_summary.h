// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a listing of the history shows of a journal (which operation, how it ended, how many steps
// were done), read from its first and last records where the last one counts the steps, so that
// a journal of a hundred thousand steps is not read whole to be listed. A journal without that
// count (cut short, or written before the count was kept) is counted record by record, with the
// same result as reading it whole.

#include "core/journal/journal_record.h"

#include <cstddef>
#include <optional>
#include <system_error>

namespace nuvato {

struct JournalSummary {
    Path file;
    OperationHeader header;
    std::optional<OperationEnd> end;
    std::size_t doneSteps = 0;
    // Something after the last whole record was left out.
    bool torn = false;

    [[nodiscard]] std::size_t stepsDone() const { return doneSteps; }
};

// Nothing, with ec set, when the file cannot be read or does not begin with a header.
std::optional<JournalSummary> readJournalSummary(const Path& file, std::error_code& ec);

} // namespace nuvato
