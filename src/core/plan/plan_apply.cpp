// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/plan/plan_apply.h"

#include "core/folder_fingerprint.h"
#include "core/safe_placement.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace nuvato {
namespace {

// A destination that keeps being taken between the check and the move is given up after this.
constexpr int maxPlacementAttempts = 8;

using ItemKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

// These three numbers tell which item it is. The rest of the identity is left to the full
// comparison in itemProblem, which tells a changed item from a different one.
ItemKey keyOf(const ItemIdentity& identity) {
    return {identity.fileSystemId, identity.device, identity.inode};
}

// Follows every link in the path, so it works only for something that exists; a path that cannot
// be resolved gives nothing.
std::optional<std::string> realPathOf(const Path& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    // The root needs its own case: the test below looks for a slash right after the folder's name,
    // and in "/x" that place holds the "x".
    if (folder == "/") {
        return true;
    }
    // For the folder /home/a, the path /home/a/b passes because a slash follows the prefix, while
    // /home/ab shares the prefix but has a "b" there and fails.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Carries out single steps of one plan and checks each against the disk as it is now, not as it
// was planned. What earlier steps did is remembered in movedIdentities_ and removed_, so later
// steps can tell the plan's own changes from foreign ones. It keeps references to the plan and the
// file system, which must outlive it.
class Applier {
public:
    Applier(const Plan& plan, FileSystem& fs)
        : plan_(plan), fs_(fs), rootsForRoles_(operationRootsOf(plan)), roles_(rootsForRoles_, fs) {
        // Resolved once, before a step has changed anything. A root that cannot be resolved is
        // left out, so no folder counts as lying inside it.
        for (const PlanRoot& root : plan.roots) {
            if (auto resolved = realPathOf(root.path)) {
                roots_.push_back(std::move(*resolved));
            }
        }
        for (std::size_t i = 0; i < plan.steps.size(); ++i) {
            const Step& step = plan.steps[i];
            // Steps without a group are not indexed; for them keeperProblem has only the kept item
            // to go by.
            if (step.action == StepAction::moveToTrash && !step.note.group.empty()) {
                groups_[step.note.group].push_back(i);
            }
        }
        // Sized up front, since tasks on several threads write their own elements. A char is an
        // object of its own, whereas the packed bits of a vector<bool> could not be written side
        // by side.
        removed_.assign(plan.steps.size(), 0);
    }

    StepOutcome apply(std::size_t index) {
        const Step& step = plan_.steps[index];
        StepOutcome outcome;
        outcome.number = step.number;
        outcome.action = step.action;
        outcome.source = step.source;
        outcome.destination = step.destination;
        switch (step.action) {
        case StepAction::createFolder:
            createFolder(step, outcome);
            break;
        case StepAction::move:
            move(step, outcome);
            break;
        case StepAction::moveToTrash:
            trash(index, outcome);
            break;
        case StepAction::restoreFromTrash:
        case StepAction::removeFolder:
            skip(outcome, "undoing is not part of a plan");
            break;
        }
        return outcome;
    }

private:
    static void skip(StepOutcome& outcome, std::string reason) {
        outcome.kind = StepOutcome::Kind::skipped;
        outcome.reason = std::move(reason);
    }

    // A real folder (not a link to one) that lies inside one of the plan's roots.
    std::optional<std::string> folderProblem(const Path& folder, std::string_view label) {
        const std::string named = std::string(label) + " " + folder.native();
        ItemStatus status;
        if (fs_.status(folder, status)) {
            return named + " is gone";
        }
        if (status.type != ItemType::directory) {
            return named + " is no longer a folder";
        }
        // The resolved path is compared, so a link higher up that now leads out of the roots is
        // noticed even though the written path looks unchanged.
        const auto resolved = realPathOf(folder);
        for (const std::string& root : roots_) {
            if (resolved && isAtOrBelow(*resolved, root)) {
                return std::nullopt;
            }
        }
        return named + " is no longer inside the chosen folders";
    }

    // What the planned identity of an item is now: a move of this apply renamed it, which
    // changes its change time and nothing else.
    ItemIdentity expected(const ItemIdentity& planned) const {
        // Looked up by the planned key because later steps still carry the identity from planning
        // time. An item this apply has not moved is expected just as planned.
        const auto it = movedIdentities_.find(keyOf(planned));
        return it == movedIdentities_.end() ? planned : it->second;
    }

    // Whether the item at `path` is still the planned one; the reason when it is not. A folder
    // that is to go is compared by what it holds, since its own times change whenever a step of
    // this plan takes something out of it.
    // `seen` is what was found there, for checks that compare two items.
    std::optional<std::string> itemProblem(const Path& path,
                                           const std::optional<ItemIdentity>& planned,
                                           const std::optional<std::string>& fingerprint,
                                           bool removal, ItemIdentity& now) {
        if (!planned) {
            return std::string("the plan does not say which item it is");
        }
        ItemStatus status;
        // `now` is filled here, and callers use it only after a result of no problem.
        if (const std::error_code ec = fs_.statusAndIdentity(path, status, now)) {
            return ec == std::errc::no_such_file_or_directory
                       ? std::string("it is no longer there")
                       : "it cannot be looked at (" + ec.message() + ")";
        }
        const ItemIdentity want = expected(*planned);
        // Two comparisons give two reasons: a different key means the path leads to another item,
        // while the same key with other details, checked further down, means the same item was
        // changed.
        if (keyOf(now) != keyOf(want)) {
            return std::string("another item is there now");
        }
        // Only a removal looks into a folder. A folder that is to be moved goes on to the full
        // identity comparison below, like a file.
        if (status.type == ItemType::directory && removal) {
            if (!fingerprint) {
                return std::string("its contents could not all be read when it was planned");
            }
            auto contents = collectFolderContents(path, fs_);
            // A folder that cannot be read completely gets no fingerprint. Nothing never equals
            // the planned fingerprint, which is present here, so the folder stays where it is.
            const auto current = contents && contents->complete
                                     ? folderFingerprint(std::move(contents->entries), fs_)
                                     : std::nullopt;
            if (current != fingerprint) {
                return std::string("its contents changed since the plan was made");
            }
            return std::nullopt;
        }
        if (now != want) {
            return std::string("it changed since the plan was made");
        }
        return std::nullopt;
    }

    void createFolder(const Step& step, StepOutcome& outcome) {
        ItemStatus status;
        // A false error code means the path exists. An existing folder is what the step wanted, so
        // it counts as alreadyThere; anything else in its place is left alone.
        if (!fs_.status(step.source, status)) {
            if (status.type == ItemType::directory) {
                outcome.kind = StepOutcome::Kind::alreadyThere;
                return;
            }
            return skip(outcome, "another item is in its place");
        }
        // The folder above must already exist, so in a plan that makes /r/a and /r/a/b the step
        // for /r/a has to come first.
        if (auto problem = folderProblem(step.source.parent_path(), "the folder above it")) {
            return skip(outcome, *problem);
        }
        if (auto problem = referenceProblem(step.source.parent_path(), true)) {
            return skip(outcome, *problem);
        }
        if (const std::error_code ec = fs_.createFolder(step.source)) {
            outcome.kind = StepOutcome::Kind::failed;
            outcome.error = ec;
        }
    }

    void move(const Step& step, StepOutcome& outcome) {
        ItemIdentity seen;
        // No fingerprint is passed because this is not a removal: the full identity decides, for
        // files and folders alike.
        if (auto problem =
                itemProblem(step.source, step.sourceIdentity, std::nullopt, false, seen)) {
            return skip(outcome, *problem);
        }
        if (auto problem = referenceProblem(step.source)) {
            return skip(outcome, *problem);
        }
        const Path folder = step.destination.parent_path();
        if (auto problem = folderProblem(folder, "the destination folder")) {
            return skip(outcome, *problem);
        }
        // Both ends are checked: the source must not be taken out of a reference folder, and the
        // destination must not put something into one.
        if (auto problem = referenceProblem(folder, true)) {
            return skip(outcome, "the destination folder " + folder.native() + ": " + *problem);
        }
        Path destination = step.destination;
        // The name can be taken between exists and moveItem, so a file_exists error starts another
        // round, which then picks a new name. Any other error ends the step at once, as does the
        // eighth file_exists.
        for (int attempt = 0;; ++attempt) {
            if (fs_.exists(destination)) {
                destination =
                    lightningUniqueDestination(step.source.filename().native(), folder, fs_);
                outcome.renamed = true;
            }
            const std::error_code ec = fs_.moveItem(step.source, destination, step.note);
            if (!ec) {
                break;
            }
            if (ec != std::errc::file_exists || attempt + 1 == maxPlacementAttempts) {
                outcome.kind = StepOutcome::Kind::failed;
                outcome.error = ec;
                return;
            }
        }
        // The outcome reports where the item really went, which differs from the planned
        // destination after a rename.
        outcome.destination = destination;
        ItemIdentity now;
        if (!fs_.identity(destination, now)) {
            // Without this entry a later step on the same item would see its new change time and
            // refuse it as changed. The identity is present here, since itemProblem refuses a step
            // that has none.
            movedIdentities_[keyOf(*step.sourceIdentity)] = now;
        }
    }

    // The member of the group whose step is `index`, checked as a copy that stays.
    std::optional<std::string> memberProblem(std::size_t member, const Step& leaving) {
        const Step& step = plan_.steps[member];
        if (removed_[member] != 0) {
            return std::string("gone");
        }
        ItemIdentity seen;
        if (auto problem =
                itemProblem(step.source, step.sourceIdentity, step.sourceFingerprint, true, seen)) {
            return problem;
        }
        // Two paths can lead to one item, as hard links do. Such a path is no second copy, so it
        // does not count as proof that one stays.
        if (leaving.sourceIdentity && step.sourceIdentity &&
            keyOf(*leaving.sourceIdentity) == keyOf(*step.sourceIdentity)) {
            return std::string("the same item");
        }
        return std::nullopt;
    }

    // A removal goes only while a copy stays: the kept item the plan names, unless the user chose
    // to let that one go too; then any other member of the group that stays.
    std::optional<std::string> keeperProblem(std::size_t index, const ItemIdentity& source) {
        const Step& step = plan_.steps[index];
        const auto group = groups_.find(step.note.group);
        std::optional<std::size_t> keeperStep;
        // If the kept item has a trashing step in this group, its tick shows whether the user
        // chose to let it go as well.
        if (group != groups_.end() && !step.note.keptItem.empty()) {
            for (const std::size_t member : group->second) {
                if (plan_.steps[member].source == step.note.keptItem) {
                    keeperStep = member;
                }
            }
        }
        // With a kept item that stays, that item alone decides: if it is missing or changed, the
        // removal is refused and the group is not searched for a substitute. The step's own record
        // of the kept item is preferred to the one in the item's own step.
        if (!step.note.keptItem.empty() && (!keeperStep || !plan_.steps[*keeperStep].checked)) {
            const std::optional<std::string> fingerprint =
                step.keptFingerprint ? step.keptFingerprint
                : keeperStep         ? plan_.steps[*keeperStep].sourceFingerprint
                                     : std::nullopt;
            const std::optional<ItemIdentity> identity =
                step.keptIdentity ? step.keptIdentity
                : keeperStep      ? plan_.steps[*keeperStep].sourceIdentity
                                  : std::nullopt;
            ItemIdentity kept;
            if (auto problem = itemProblem(step.note.keptItem, identity, fingerprint, true, kept)) {
                return "the kept item " + step.note.keptItem.native() + ": " + *problem;
            }
            // The kept path may by now lead to the item about to go, and then removing it would
            // leave no separate copy.
            if (keyOf(kept) == keyOf(source)) {
                return "the kept item " + step.note.keptItem.native() + " is this very item now";
            }
            return std::nullopt;
        }
        if (group == groups_.end()) {
            // Nothing says what it is redundant with, so nothing can be checked: it stays.
            return std::string("the plan names no item that stays in its place");
        }
        // Members the user keeps are the better proof; one that goes later still proves it now,
        // and its own turn then finds this one gone.
        for (const bool wantUnticked : {true, false}) {
            // With A, B and C all ticked, the first round finds no unticked member. In the second,
            // A goes because B is there and B goes because C is; C then finds both flagged as
            // removed and stays. This relies on a group's steps running one after another.
            for (const std::size_t member : group->second) {
                if (member == index || plan_.steps[member].checked == wantUnticked) {
                    continue;
                }
                if (!memberProblem(member, step)) {
                    return std::nullopt;
                }
            }
        }
        return std::string("it is the last remaining item of its group");
    }

    void trash(std::size_t index, StepOutcome& outcome) {
        const Step& step = plan_.steps[index];
        ItemIdentity source;
        if (auto problem = itemProblem(step.source, step.sourceIdentity, step.sourceFingerprint,
                                       true, source)) {
            return skip(outcome, *problem);
        }
        if (auto problem = referenceProblem(step.source)) {
            return skip(outcome, *problem);
        }
        // The copy is checked last, just before the trashing, so little time passes between
        // finding it and relying on it.
        if (auto problem = keeperProblem(index, source)) {
            return skip(outcome, *problem);
        }
        TrashedItem where;
        if (const std::error_code ec = fs_.trashItem(step.source, step.note, where)) {
            outcome.kind = StepOutcome::Kind::failed;
            outcome.error = ec;
            return;
        }
        // Set only after success: an item that could not be trashed is still there and may serve
        // as the copy for others of its group.
        removed_[index] = 1;
    }

    // A reference folder is never changed: nothing in it (or holding it) moves, nothing is put
    // or made inside it.
    std::optional<std::string> referenceProblem(const Path& item, bool placedInside = false) {
        // Without reference folders the lock is never taken, so parallel trashings do not wait for
        // each other here.
        if (!roles_.hasReferences()) {
            return std::nullopt;
        }
        const std::lock_guard lock(rolesMutex_); // the matcher remembers what it has read
        if (placedInside ? roles_.isInReferenceFolder(item) : roles_.isReferenceProtected(item)) {
            return "it is in a reference folder, which is never changed";
        }
        return std::nullopt;
    }

    const Plan& plan_;
    FileSystem& fs_;
    // Must stay declared before roles_: members are initialized in the order of declaration, and
    // the matcher is built from this one.
    const OperationRoots rootsForRoles_;
    FolderRoleMatcher roles_;
    std::vector<std::string> roots_;
    std::mutex rolesMutex_;
    std::unordered_map<std::string, std::vector<std::size_t>> groups_;
    // One flag per step, each written only by the task of its own group.
    std::vector<char> removed_;
    // Needs no lock: moves write it on the calling thread, and trashings on the workers only read
    // it, in runs that have ended before the next move starts.
    std::map<ItemKey, ItemIdentity> movedIdentities_;
};

std::string_view failedAction(StepAction action) {
    switch (action) {
    case StepAction::createFolder:
        return "creating the folder";
    case StepAction::move:
        return "moving";
    case StepAction::moveToTrash:
        return "moving to the Trash";
    case StepAction::restoreFromTrash:
        return "putting back from the Trash";
    case StepAction::removeFolder:
        return "removing the folder";
    }
    // Reached only by a value outside the enumeration, since each named action returns above.
    return "moving";
}

// Paths in the order of their components, so everything below a folder follows it at once.
bool componentsBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // In plain byte order "-" comes before "/", so /a-b would sort between /a and /a/c.
        // Ranking the slash lowest puts /a/c right behind /a. The cast keeps bytes above 127 from
        // turning negative.
        const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
        return rank(x) < rank(y);
    });
}

struct ItemKeyHash {
    std::size_t operator()(const ItemKey& key) const noexcept {
        // The shift keeps the file system and device numbers from cancelling out when they are
        // equal. Colliding hashes cost only time, because the map still compares whole keys.
        return std::hash<std::uint64_t>{}(std::get<2>(key) * 0x9E3779B97F4A7C15ULL ^
                                          std::get<1>(key) ^ (std::get<0>(key) << 1));
    }
};

// Trashings of different groups may run side by side only where no group reaches an item of
// another: no path of one (an item or the item kept) is, holds or lies in a path of another, and
// no item is known to two groups by its identity.
bool groupsAreApart(const Plan& plan, std::size_t begin, std::size_t end,
                    const std::vector<std::size_t>& unitOf) {
    std::vector<std::pair<std::string, std::size_t>> paths;
    std::unordered_map<ItemKey, std::size_t, ItemKeyHash> items;
    const auto sameUnit = [&](const std::optional<ItemIdentity>& identity, std::size_t unit) {
        // The first unit to name an item owns it, and a later unit naming it again fails the test.
        // A missing identity passes, leaving the paths to decide.
        return !identity || items.try_emplace(keyOf(*identity), unit).first->second == unit;
    };
    // Unticked steps count too, because a ticked step of their group may look at them as the copy
    // that stays.
    for (std::size_t i = begin; i < end; ++i) {
        const Step& step = plan.steps[i];
        paths.emplace_back(step.source.lexically_normal().native(), unitOf[i - begin]);
        if (!step.note.keptItem.empty()) {
            paths.emplace_back(step.note.keptItem.lexically_normal().native(), unitOf[i - begin]);
        }
        if (!sameUnit(step.sourceIdentity, unitOf[i - begin]) ||
            !sameUnit(step.keptIdentity, unitOf[i - begin])) {
            return false;
        }
    }
    std::sort(paths.begin(), paths.end(),
              [](const auto& a, const auto& b) { return componentsBefore(a.first, b.first); });
    std::vector<const std::pair<std::string, std::size_t>*> above;
    for (const auto& entry : paths) {
        // After this loop the top of the stack is the nearest listed path that is or holds this
        // one, or the stack is empty.
        while (!above.empty() && !isAtOrBelow(entry.first, above.back()->first)) {
            above.pop_back();
        }
        // Comparing with the top is enough, since everything on the stack has the same unit. With
        // /a in unit 0 and /a/x in unit 1, /a is on top when /a/x comes, and the groups are not
        // apart.
        if (!above.empty() && above.back()->second != entry.second) {
            return false;
        }
        above.push_back(&entry);
    }
    return true;
}

} // namespace

// Steps run in plan order on the calling thread, except that a run of neighbouring trashings may
// be spread over workers by group. Each outcome is stored under its step's index and counted only
// at the end, so the result does not depend on which worker finished first.
PlanApplyResult applyPlan(const Plan& plan, FileSystem& fs, ProgressSink* sink,
                          std::int64_t workers) {
    Applier applier(plan, fs);
    // Told ahead, a journal makes the records of thousands of steps durable with one flush
    // instead of one flush per step.
    for (const Step& step : plan.steps) {
        if (step.checked &&
            (step.action == StepAction::move || step.action == StepAction::moveToTrash)) {
            fs.announceWrite(step.source);
        }
    }
    // Given its full size at once, so tasks can fill different slots without a lock. A slot left
    // empty marks a step that was not ticked.
    std::vector<std::optional<StepOutcome>> outcomes(plan.steps.size());
    const auto applyOne = [&](std::size_t i) {
        outcomes[i] = applier.apply(i);
        addItemsExamined(sink, 1);
        addBytesExamined(sink, plan.steps[i].size);
    };
    // Made on first need and used again for later runs. Being declared after the applier and the
    // outcomes, it is destroyed before them.
    std::optional<WorkerPool> pool;
    for (std::size_t i = 0; i < plan.steps.size();) {
        if (plan.steps[i].action != StepAction::moveToTrash) {
            if (plan.steps[i].checked) {
                applyOne(i);
            }
            ++i;
            continue;
        }
        // A run of trashings: each group's steps in order, the groups side by side.
        std::size_t end = i;
        std::vector<std::size_t> unitOf;
        std::unordered_map<std::string, std::size_t> unitOfGroup;
        std::size_t unitCount = 0;
        for (; end < plan.steps.size() && plan.steps[end].action == StepAction::moveToTrash;
             ++end) {
            const std::string& group = plan.steps[end].note.group;
            if (group.empty()) {
                unitOf.push_back(unitCount++); // a step of no group stands alone
                continue;
            }
            // Groups a, b, a and then a step without one get the units 0, 1, 0 and 2. Both steps
            // of a share a unit, and unitCount ends at 3.
            const auto [unit, added] = unitOfGroup.try_emplace(group, unitCount);
            unitCount += added ? 1 : 0;
            unitOf.push_back(unit->second);
        }
        std::vector<std::vector<std::size_t>> tasks(unitCount);
        for (std::size_t k = i; k < end; ++k) {
            if (plan.steps[k].checked) {
                tasks[unitOf[k - i]].push_back(k);
            }
        }
        // From here on a task's position is no longer its unit number. Dropping the empty ones
        // makes the size test below count only groups with work to do.
        std::erase_if(tasks, [](const auto& task) { return task.empty(); });
        // When groups touch each other, or there is just one worker or one task, the run falls
        // back to plain plan order.
        if (workers > 1 && tasks.size() > 1 && groupsAreApart(plan, i, end, unitOf)) {
            if (!pool) {
                pool.emplace("Nuvato.Apply", static_cast<std::size_t>(workers));
            }
            for (const std::vector<std::size_t>& task : tasks) {
                // Captures references to a task in this loop's own vector, so the wait below must
                // come before that vector goes out of scope. It also lets later steps see what
                // this run did.
                pool->submit([&applyOne, &task] {
                    for (const std::size_t k : task) {
                        applyOne(k);
                    }
                });
            }
            pool->wait();
        } else {
            for (std::size_t k = i; k < end; ++k) {
                if (plan.steps[k].checked) {
                    applyOne(k);
                }
            }
        }
        // Always moves forward: step i is itself a trashing, so the run holds at least one step.
        i = end;
    }

    PlanApplyResult result;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        if (!outcomes[i]) {
            continue;
        }
        const Step& step = plan.steps[i];
        StepOutcome& outcome = *outcomes[i];
        ++result.stepsChosen;
        switch (outcome.kind) {
        case StepOutcome::Kind::done:
            ++result.stepsDone;
            if (step.action == StepAction::createFolder) {
                ++result.foldersCreated;
            } else if (step.action == StepAction::move) {
                ++result.itemsMoved;
                result.bytesMoved += step.size;
                result.renamedDestinations += outcome.renamed ? 1 : 0;
            } else {
                ++result.itemsTrashed;
                result.reclaimedBytes += step.size;
            }
            break;
        case StepOutcome::Kind::alreadyThere:
            // Counts as done but not in foldersCreated, as nothing was made.
            ++result.stepsDone;
            break;
        case StepOutcome::Kind::skipped:
            ++result.stepsSkipped;
            ++result.warningCount;
            break;
        case StepOutcome::Kind::failed:
            ++result.stepsFailed;
            ++result.warningCount;
            // Skipped steps raise the warning count as well, but their reason is found only in
            // their outcome, not in this list.
            result.failures.push_back(
                ItemFailure{step.source, std::string(failedAction(step.action)), outcome.error});
            break;
        }
        result.outcomes.push_back(std::move(outcome));
    }
    return result;
}

} // namespace nuvato
