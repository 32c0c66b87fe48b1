// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What an operation did to each item, read back from its journal: every item it moved or sent to
// the Trash, with where it is now, in the order of the steps.

#include "core/journal/journal_reader.h"

#include <vector>

namespace nuvato {

struct ProcessedItem {
    // Where the item was before the operation.
    Path source;
    // Where the step put it: its new place, or its files/NAME in the Trash.
    Path destination;
    std::int64_t size = 0;
    bool trashed = false;
    // Why, in the user's words ("Documents", "duplicate of ...").
    std::string reason;
};

// The done moves and trashings of the journal; folders it made, and steps that failed or never
// finished, are not items it processed.
std::vector<ProcessedItem> processedItems(const JournalContents& journal);

} // namespace nuvato
