// SPDX-License-Identifier: GPL-3.0-or-later
// Latest Bills, in four stages:
//   walk      bill files below the roots by name (extension and keyword), each item once;
//   group     by vendor key, period and the numbers in the name: the revisions of one bill;
//   identify  the identity of every member of a group of two or more, as it is compared;
//   decide    keep one revision per bill (billKeepsBefore); every other goes to the Trash after
//             checking again that it and the kept one are still what was compared.
// Everything runs on the calling task, one item after the other.

#include "core/latest_bills.h"

#include "core/bill_names.h"
#include "core/reference_keep.h"
#include "core/removal_check.h"
#include "core/root_walk.h"
#include "core/text_rules.h"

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
WalkOutput walkRoots(const OperationRoots& roots, FileSystem& fs, ProgressSink* sink) {
    WalkOutput out;
    EngineProblems problems;
    FolderRoleMatcher roles(roots, fs);
    RootWalk walk(fs, problems, RootReports::counted, &roles);
    const WalkOptions options; // hidden items skipped, packages not entered, errors passed over
    walk.walkBelow(roots.paths(), options, [&](WalkEntry& entry) {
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
        const bool inReference = roles.isInReferenceFolder(entry);
        BillCandidate candidate{
            .url = std::move(entry.path),
            .fileName = fileName,
            .vendorKey = normalizeBillVendorKey(fileName),
            .period = {},
            .size = values.fileSize.value_or(0),
            .modified = values.contentModified.value_or(distantPast()),
            .isCleanName = isCleanBillName(fileName),
            .inReference = inReference,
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

// Candidate indexes per bill, groups in the order of their first member, members in walk order.
std::vector<std::vector<std::size_t>> groupByBill(const std::vector<BillCandidate>& candidates) {
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::string, std::size_t> groupOfKey;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto [found, added] =
            groupOfKey.try_emplace(billGroupKey(candidates[i]), groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[found->second].push_back(i);
    }
    return groups;
}

// "Electricity Bill" for the key "electricity bill": how the user would name the bill.
std::string billTitle(const std::string& vendorKey) {
    icu::UnicodeString title = text::fromUtf8(vendorKey);
    text::capitalizeWords(title);
    return text::toUtf8(title);
}

struct DecisionOutput {
    std::int64_t obsoleteRevisionsTrashed = 0;
    std::int64_t reclaimedBytes = 0;
    std::int64_t warningCount = 0;
    std::vector<ItemFailure> failures;

    void fail(const Path& item, std::string action, std::error_code reason) {
        ++warningCount;
        failures.push_back(ItemFailure{item, std::move(action), reason});
    }
};

// Stage 3: the identity of every member of a bill of two or more revisions, read as soon as
// the walk is over, so that the check before a removal can tell any change since.
struct IdentifiedMember {
    std::size_t candidate = 0;
    ItemIdentity identity;
    std::error_code unreadable; // set when the identity could not be read as the walk saw it
};

std::vector<IdentifiedMember> identifyMembers(const std::vector<BillCandidate>& candidates,
                                              const std::vector<std::size_t>& group,
                                              FileSystem& fs) {
    std::vector<IdentifiedMember> members;
    for (const std::size_t index : group) {
        const BillCandidate& candidate = candidates[index];
        IdentifiedMember member{.candidate = index, .identity = {}, .unreadable = {}};
        member.unreadable = comparedIdentity(candidate.url, candidate.size, candidate.modified, fs,
                                             member.identity);
        members.push_back(member);
    }
    return members;
}

// Stage 4, for one bill: the first in keep order stays, the others go.
void decideBill(const std::vector<BillCandidate>& candidates, std::vector<IdentifiedMember> group,
                FileSystem& fs, DecisionOutput& out) {
    std::stable_sort(group.begin(), group.end(), [&](const auto& a, const auto& b) {
        return billKeepsBefore(candidates[a.candidate], candidates[b.candidate]);
    });
    const std::size_t stays = keepReferencesFirst(
        group, [&](const IdentifiedMember& m) { return candidates[m.candidate].inReference; });
    if (stays == group.size()) {
        return; // every revision in a reference folder: nothing to do
    }
    const BillCandidate& kept = candidates[group.front().candidate];
    // Without the kept revision as it was compared, nothing proves the others obsolete.
    if (group.front().unreadable) {
        out.fail(kept.url, "reading", group.front().unreadable);
        return;
    }
    const ItemIdentity& keptIdentity = group.front().identity;
    const StepNote note{.reason =
                            "older revision of " + billTitle(kept.vendorKey) + ", " + kept.period,
                        .group = billGroupKey(kept),
                        .keptItem = kept.url};
    fs.keepItem(kept.url, note);
    for (std::size_t i = stays; i < group.size(); ++i) {
        const BillCandidate& revision = candidates[group[i].candidate];
        std::error_code refusal = group[i].unreadable;
        if (!refusal) {
            refusal = checkRemoval(revision.url, group[i].identity, kept.url, keptIdentity, fs);
        }
        ItemStatus status;
        if (!refusal) {
            refusal = fs.status(revision.url, status);
        }
        if (refusal) {
            out.fail(revision.url, "moving to the Trash", refusal);
            continue;
        }
        if (const std::error_code ec = fs.trashItem(revision.url, note)) {
            out.fail(revision.url, "moving to the Trash", ec);
            continue;
        }
        ++out.obsoleteRevisionsTrashed;
        out.reclaimedBytes += bytesFreedByRemoving(status);
    }
}

} // namespace

bool billKeepsBefore(const BillCandidate& a, const BillCandidate& b) {
    if (a.isCleanName != b.isCleanName) {
        return a.isCleanName;
    }
    if (a.modified != b.modified) {
        return a.modified > b.modified;
    }
    return a.size > b.size;
}

std::string billGroupKey(const BillCandidate& candidate) {
    std::string key = candidate.vendorKey + "::" + candidate.period + "::";
    for (const std::string& number : billNumbers(candidate.fileName)) {
        key += number;
        key += ' ';
    }
    return key;
}

LatestBillsResult executeLatestBillsEngine(const std::vector<Path>& roots, std::int64_t workers,
                                           FileSystem& fs, ProgressSink* sink) {
    return executeLatestBillsEngine(OperationRoots::allNormal(roots), workers, fs, sink);
}

LatestBillsResult executeLatestBillsEngine(const OperationRoots& roots, std::int64_t /*workers*/,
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
    // Every bill is identified before the first removal, so no removal is taken for a change.
    std::vector<std::vector<IdentifiedMember>> bills;
    for (const std::vector<std::size_t>& group : groupByBill(candidates)) {
        ++result.periodsPreserved;
        if (group.size() >= 2) {
            bills.push_back(identifyMembers(candidates, group, fs));
        }
    }
    DecisionOutput decided;
    for (std::vector<IdentifiedMember>& bill : bills) {
        decideBill(candidates, std::move(bill), fs, decided);
    }
    result.obsoleteRevisionsTrashed = decided.obsoleteRevisionsTrashed;
    result.reclaimedBytes = decided.reclaimedBytes;
    result.warningCount += decided.warningCount;
    result.failures = std::move(walked.failures);
    result.failures.insert(result.failures.end(), std::make_move_iterator(decided.failures.begin()),
                           std::make_move_iterator(decided.failures.end()));
    enterStage(sink, ProgressStage::none);
    return result;
}

} // namespace nuvato
