// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Latest Bills: every bill file below the roots is reduced to a vendor key and a billing period;
// of the files that agree on both, one is kept (a clean name first, then the later modification,
// then the larger size) and the other revisions go to the Trash. Bills of different periods are
// never touched.

#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"
#include "core/timestamp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nuvato {

// One bill file met by the walk.
struct BillCandidate {
    Path url;
    std::string fileName; // last path component, letter case unchanged
    std::string vendorKey;
    std::string period;
    std::int64_t size = 0;              // 0 when the system reports none
    Timestamp modified = distantPast(); // when the system reports none
    bool isCleanName = false;           // no "copy", "(" or "final"
    bool inReference = false;           // in a reference folder: the revision kept
};

struct LatestBillsResult {
    std::int64_t billsExamined = 0;
    // Distinct (vendor key, period) pairs, each of which keeps one file.
    std::int64_t periodsPreserved = 0;
    std::int64_t obsoleteRevisionsTrashed = 0;
    std::int64_t reclaimedBytes = 0;
    std::int64_t totalBytes = 0;
    std::int64_t warningCount = 0;
    // One for every warning about an item.
    std::vector<ItemFailure> failures{};
};

// The keep order of one bill's revisions: a clean name first, then the later modification, then
// the larger size. Stable sorting keeps the walk order of revisions equal in all three.
bool billKeepsBefore(const BillCandidate& a, const BillCandidate& b);

// The key of the bill a candidate is a revision of: vendor key, period and the numbers in its
// name. "Gas Bill 15-01-2024.pdf" and "Gas Bill 15-02-2024.pdf" share vendor key and period
// ("2024-Yearly") but are two bills.
std::string billGroupKey(const BillCandidate& candidate);

// Works sequentially on the calling thread; `workers` is accepted like every engine's worker count
// and has no effect. Never fails: a root whose walk cannot start, a revision that changed or
// whose kept revision changed or vanished since the walk, and a failed move to the Trash each add
// one warning, and the run goes on.
// A revision in a reference folder is the one kept, whatever its name and time; revisions all in
// reference folders stay.
LatestBillsResult executeLatestBillsEngine(const OperationRoots& roots, std::int64_t workers,
                                           FileSystem& fs = localFileSystem(),
                                           ProgressSink* sink = nullptr);
LatestBillsResult executeLatestBillsEngine(const std::vector<Path>& roots, std::int64_t workers,
                                           FileSystem& fs = localFileSystem(),
                                           ProgressSink* sink = nullptr);

} // namespace nuvato
