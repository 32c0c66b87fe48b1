// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/processed_items.h"

namespace nuvato {

// Keeps the journal's finished moves and trashings and copies each into a ProcessedItem, in step
// order.
std::vector<ProcessedItem> processedItems(const JournalContents& journal) {
    std::vector<ProcessedItem> items;
    for (const JournalStep& step : journal.steps) {
        const Step& planned = step.intent.step;
        // Without a recorded outcome nothing here tells whether the step acted, so it is left out
        // like a failed one.
        if (!step.outcome || !step.outcome->done ||
            (planned.action != StepAction::move && planned.action != StepAction::moveToTrash)) {
            continue;
        }
        // The outcome's destination wins because it records where the item really went; the
        // planned one only fills in when that is empty.
        items.push_back(ProcessedItem{
            .source = planned.source,
            .destination =
                step.outcome->destination.empty() ? planned.destination : step.outcome->destination,
            .size = planned.size,
            .trashed = planned.action == StepAction::moveToTrash,
            .reason = planned.note.reason,
        });
    }
    return items;
}

} // namespace nuvato
