#include "core/latest_bills.h"

#include "core/bill_names.h"
#include "core/root_walk.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace nuvato {
namespace {

struct WalkOutput {
    std::vector<BillCandidate> candidates;
    std::int64_t warningCount = 0;
    // The roots that could not be walked, and why.
    std::vector<ItemFailure> failures;
};

// The bill files below every root, in walk order. One item (device and inode) is one candidate:
// a folder chosen twice, or a folder and its sub-folder, reaches the same file twice, and its
// second entry must never count as a revision of the first.
WalkOutput walkRoots(const std::vector<Path>& roots, FileSystem& fs, ProgressSink* sink) {
    WalkOutput out;
    EngineProblems problems;
    RootWalk walk(fs, problems);
    const WalkOptions options; // hidden items skipped, packages not entered, errors passed over
    walk.walkBelow(roots, options, [&](WalkEntry& entry) {
        const std::string fileName = entry.path.filename().string();
        // The name test runs before the item's values are looked at.
        if (!isBillFileName(fileName) || !entry.values) {
            return;
        }
        const ResourceValues& values = *entry.values;
        if (!values.isRegularFile.value_or(false) || values.isSymbolicLink.value_or(false) ||
            !walk.firstMeeting(entry)) {
            return;
        }
        BillCandidate candidate{
            .url = std::move(entry.path),
            .fileName = fileName,
            .vendorKey = normalizeBillVendorKey(fileName),
            .period = {},
            .size = values.fileSize.value_or(0),
            .modified = values.contentModified.value_or(distantPast()),
            .isCleanName = isCleanBillName(fileName),
        };
        candidate.period = parseBillPeriod(fileName, candidate.modified);
        addItemsExamined(sink, 1);
        addBytesExamined(sink, candidate.size);
        out.candidates.push_back(std::move(candidate));
    });
    out.warningCount = problems.warningCount;
    out.failures = std::move(problems.failures);
    return out;
}

// Candidate indexes per "vendorKey::period", groups in the order of their first member, members in
// walk order.
std::vector<std::vector<std::size_t>> groupByBill(const std::vector<BillCandidate>& candidates) {
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::string, std::size_t> groupOfKey;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string key = candidates[i].vendorKey + "::" + candidates[i].period;
        const auto [found, added] = groupOfKey.try_emplace(key, groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[found->second].push_back(i);
    }
    return groups;
}

// Keep order: a clean name first, then the later modification, then the larger size.
bool keptBefore(const BillCandidate& a, const BillCandidate& b) {
    if (a.isCleanName != b.isCleanName) {
        return a.isCleanName;
    }
    if (a.modified != b.modified) {
        return a.modified > b.modified;
    }
    return a.size > b.size;
}

} // namespace

LatestBillsResult executeLatestBillsEngine(const std::vector<Path>& roots, std::int64_t /*workers*/,
                                           FileSystem& fs, ProgressSink* sink) {
    LatestBillsResult result;
    enterStage(sink, ProgressStage::walking);
    WalkOutput walked = walkRoots(roots, fs, sink);
    result.warningCount = walked.warningCount;
    const std::vector<BillCandidate>& candidates = walked.candidates;
    result.billsExamined = static_cast<std::int64_t>(candidates.size());
    for (const BillCandidate& candidate : candidates) {
        result.totalBytes += candidate.size;
    }

    enterStage(sink, ProgressStage::deciding);
    for (std::vector<std::size_t>& group : groupByBill(candidates)) {
        ++result.periodsPreserved;
        if (group.size() < 2) {
            continue;
        }
        std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
            return keptBefore(candidates[a], candidates[b]);
        });
        for (std::size_t i = 1; i < group.size(); ++i) {
            const BillCandidate& revision = candidates[group[i]];
            // A revision that vanished since the walk fails here and counts as a warning.
            if (fs.trashItem(revision.url)) {
                ++result.warningCount;
                continue;
            }
            ++result.obsoleteRevisionsTrashed;
            result.reclaimedBytes += revision.size;
        }
    }
    enterStage(sink, ProgressStage::none);
    return result;
}

} // namespace nuvato
