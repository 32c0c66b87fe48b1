// SPDX-License-Identifier: GPL-3.0-or-later
// Delete Duplicates narrows the files down in stages, each cheaper per file than the next, so that
// whole files are read only where everything cheaper failed to tell them apart:
//   walk         metadata only: regular, non-link files larger than 0 bytes (this task, with
//                folders read ahead on the pool);
//   drop twins   one device and inode is one file, however many paths reach it;
//   size         unique sizes leave without a byte read;
//   sample       at most two 4 KiB pieces per file of a shared size;
//   digest       full SHA-256 of every file whose size and sample are shared, and its identity
//                (device, inode, size, modification and change time) as it was hashed;
//   decide       keep one copy of each digest group (one with more names first, as trashing
//                such a file frees nothing; then the newest), move the others to the Trash, each
//                only after checking again that it and the kept copy are still what was hashed.
// A file that cannot be read is a warning, never a silent pass.
// Sample, digest and decide run on one pool, "Nuvato.FastDuplicate.Hash", of at most `workers`
// threads: one task per size bucket samples it and hands its sample collisions on as digest
// tasks, so hashing starts while other buckets are still being sampled; the last digest of a
// collision hands its digest groups to the decision, so copies go to the Trash while other
// collisions are still being hashed. Per file these stages cost mostly system calls (open, read,
// lstat, the Trash's info file and rename), which is why they are spread too.

#include "core/fast_duplicates.h"

#include "core/fingerprints.h"
#include "core/localized_order.h"
#include "core/reference_keep.h"
#include "core/removal_check.h"
#include "core/root_walk.h"
#include "core/shown_paths.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
#include <string_view>
#include <unordered_map>

namespace nuvato {
namespace {

constexpr const char* hashPoolName = "Nuvato.FastDuplicate.Hash";
// Moves into one Trash take turns on the kernel's rename lock and the Trash folders' locks, so
// more deciders only spin there, on workers that hashing needs: with four a run of a million
// files took twice as long as with one.
constexpr std::size_t maxDeciders = 2;

using Index = std::uint32_t;

// The paths of one walk, as each folder's path once and each file's name, NUL-terminated (no name
// holds a NUL) and back to back in blocks of a megabyte: one allocation per block instead of one
// per file (a std::filesystem::path also keeps a list of its components, several times the
// memory), and a pointer into it stays valid while it grows.
class PathStore {
public:
    const char* add(std::string_view text) {
        if (text.size() + 1 > blockSize - used_) {
            blocks_.push_back(
                std::make_unique_for_overwrite<char[]>(std::max(blockSize, text.size() + 1)));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::copy(text.begin(), text.end(), at);
        at[text.size()] = '\0';
        used_ += text.size() + 1;
        return at;
    }

    // The number of the folder with this path, new ones numbered as they come. The files of a
    // folder come one after another, so the last folder is asked first.
    std::uint32_t folder(std::string_view path) {
        if (!folders_.empty() && path == folders_[last_]) {
            return last_;
        }
        if (const auto found = numbers_.find(path); found != numbers_.end()) {
            last_ = found->second;
            return last_;
        }
        const std::string_view stored(add(path), path.size());
        folders_.push_back(stored);
        last_ = static_cast<std::uint32_t>(folders_.size() - 1);
        numbers_.emplace(stored, last_);
        return last_;
    }

    // A file's path as the walk gave it: its folder, one separator, its name.
    [[nodiscard]] std::string pathOf(std::uint32_t folder, const char* name) const {
        const std::string_view parent = folders_[folder];
        std::string path;
        const std::string_view leaf(name);
        path.reserve(parent.size() + 1 + leaf.size());
        path += parent;
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        path += leaf;
        return path;
    }

private:
    static constexpr std::size_t blockSize = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = blockSize;
    std::vector<std::string_view> folders_;
    std::unordered_map<std::string_view, std::uint32_t> numbers_;
    std::uint32_t last_ = 0;
};

// One file that may have duplicates, in 40 bytes: a million of them are the run's largest memory.
struct Candidate {
    const char* name = nullptr; // in the run's PathStore
    std::int64_t size = 0;      // always greater than 0
    Timestamp modified = distantPast();
    std::uint64_t inode = 0;
    std::uint32_t folder = 0; // in the run's PathStore
    std::uint16_t device = 0; // in the run's devices
    // False when the walk could not tell; such a file can never be recognised as reached twice.
    bool hasId = false;
    // In a reference folder: compared, always kept, never moved.
    bool inReference = false;
};
static_assert(sizeof(Candidate) <= 40);

// A deque grows without moving its members and without the spare half a vector keeps.
using Candidates = std::deque<Candidate>;

// The devices of one walk, numbered.
class Devices {
public:
    // Nothing once the numbers run out: the file then counts as of unknown identity.
    std::optional<std::uint16_t> number(std::uint64_t device) {
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            if (devices_[i] == device) {
                return static_cast<std::uint16_t>(i);
            }
        }
        if (devices_.size() > std::numeric_limits<std::uint16_t>::max()) {
            return std::nullopt;
        }
        devices_.push_back(device);
        return static_cast<std::uint16_t>(devices_.size() - 1);
    }

private:
    std::vector<std::uint64_t> devices_;
};

struct WalkOutput {
    PathStore paths;
    Candidates candidates; // walk order
    std::int64_t foldersExamined = 0;
    std::int64_t warningCount = 0;
    // Items whose values could not be read and folders that could not be listed.
    std::int64_t unreadableItems = 0;
    // The roots that could not be walked, and the items below them that could not be read.
    std::vector<ItemFailure> failures;
};

// The candidates and their paths, read by every later stage.
struct Found {
    const PathStore& paths;
    const Candidates& candidates;

    [[nodiscard]] std::string pathOf(const Candidate& c) const {
        return paths.pathOf(c.folder, c.name);
    }
};

struct SizeBuckets {
    // Indices into the candidates, one bucket per size shared by two or more, walk order inside.
    std::vector<std::vector<Index>> buckets;
};

// One full digest, as the digest-group key size ":" digest in binary form, and the file as it
// was hashed.
struct DigestMember {
    std::int64_t size = 0;
    std::array<std::uint8_t, 32> digest{};
    Index candidate = 0;
    ItemIdentity identity;
};

// Warnings about items, with the failures that name them.
struct Problems {
    std::int64_t warningCount = 0;
    std::int64_t unreadableItems = 0;
    std::vector<ItemFailure> failures;

    void add(std::string_view path, std::string action, std::error_code reason) {
        ++warningCount;
        failures.push_back(ItemFailure{Path(path), std::move(action), reason});
    }
    void addUnreadable(std::string_view path, std::error_code reason) {
        ++unreadableItems;
        add(path, "reading", reason);
    }
    void merge(Problems other) {
        warningCount += other.warningCount;
        unreadableItems += other.unreadableItems;
        failures.insert(failures.end(), std::make_move_iterator(other.failures.begin()),
                        std::make_move_iterator(other.failures.end()));
    }
};

struct DecisionOutput {
    std::int64_t duplicatesFound = 0;
    std::int64_t duplicatesTrashed = 0;
    std::int64_t newestRetained = 0;
    std::int64_t reclaimedBytes = 0;
    Problems problems;
};

void setStage(ProgressSink* sink, bool publishStages, ProgressStage stage) {
    if (publishStages) {
        enterStage(sink, stage);
    }
}

// Stage 1: every root in the given order, on this task, with folders read ahead on the pool.
WalkOutput walkRoots(const OperationRoots& roots, FileSystem& fs, ProgressSink* sink,
                     WorkerPool& pool) {
    WalkOutput out;
    EngineProblems problems;
    FolderRoleMatcher roles(roots, fs);
    RootWalk walk(fs, problems, RootReports::counted, &roles);
    // Hidden items skipped, packages not entered. A folder that cannot be listed may hold a copy
    // or the only other one: not compared is no success, so it is a warning.
    Devices devices;
    WalkOptions options;
    options.onError = [&out, &problems](const Path& folder, std::error_code ec) {
        ++out.unreadableItems;
        problems.add(folder, "listing", ec);
    };
    options.readAheadOn = [&pool](std::function<void()> task) { pool.submit(std::move(task)); };
    walk.walkBelow(roots.paths(), options, [&](WalkEntry& entry) {
        if (!entry.values) {
            ++out.unreadableItems;
            problems.add(entry.path, "reading", std::make_error_code(std::errc::io_error));
            return;
        }
        const ResourceValues& values = *entry.values;
        if (values.isRegularFile.value_or(false) && !values.isSymbolicLink.value_or(false) &&
            values.fileSize.value_or(0) > 0) {
            const std::string_view path = entry.path.native();
            const std::size_t slash = path.rfind('/');
            Candidate c;
            c.folder = out.paths.folder(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
            c.name = out.paths.add(path.substr(slash + 1));
            c.size = *values.fileSize;
            c.modified = values.contentModified.value_or(distantPast());
            if (values.id) {
                if (const auto device = devices.number(values.id->device)) {
                    c.device = *device;
                    c.inode = values.id->inode;
                    c.hasId = true;
                }
            }
            c.inReference = roles.isInReferenceFolder(entry);
            out.candidates.push_back(c);
            addItemsExamined(sink, 1);
        }
    });
    out.foldersExamined = walk.rootsAdmitted() + walk.foldersBelow();
    out.warningCount += problems.warningCount;
    out.failures = std::move(problems.failures);
    return out;
}

// Stage 2: a file reached by several paths (hard links, overlapping roots) stays once, under
// the path the walk met first. Moving one name of it to the Trash would reclaim nothing, and
// moving "the other copy" of a file reached twice would trash its only copy.
Candidates dropTwins(Candidates candidates, ProgressSink* sink) {
    const auto idOf = [&](Index i) { return std::pair(candidates[i].device, candidates[i].inode); };
    std::vector<Index> order(candidates.size());
    std::iota(order.begin(), order.end(), Index{0});
    std::erase_if(order, [&](Index i) { return !candidates[i].hasId; });
    std::stable_sort(order.begin(), order.end(),
                     [&](Index a, Index b) { return idOf(a) < idOf(b); });
    std::vector<bool> twin(candidates.size(), false);
    std::int64_t twins = 0;
    for (std::size_t i = 1, first = 0; i < order.size(); ++i) {
        if (idOf(order[i]) == idOf(order[i - 1])) {
            twin[order[i]] = true;
            ++twins;
            // One file, so a name of it in a reference folder protects the name that stays.
            candidates[order[first]].inReference |= candidates[order[i]].inReference;
        } else {
            first = i;
        }
    }
    if (twins == 0) {
        return candidates;
    }
    // In place, in walk order: no second copy of every candidate.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!twin[i]) {
            candidates[kept++] = candidates[i];
        }
    }
    candidates.resize(kept);
    addItemsExamined(sink, -twins);
    return candidates;
}

// Stage 3: sizes shared by two or more candidates.
SizeBuckets sizeStage(const Candidates& candidates) {
    std::vector<Index> order(candidates.size());
    std::iota(order.begin(), order.end(), Index{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](Index a, Index b) { return candidates[a].size < candidates[b].size; });
    SizeBuckets out;
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin + 1;
        while (end < order.size() && candidates[order[end]].size == candidates[order[begin]].size) {
            ++end;
        }
        if (end - begin >= 2) {
            out.buckets.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(begin),
                                     order.begin() + static_cast<std::ptrdiff_t>(end));
        }
        begin = end;
    }
    return out;
}

std::string hexDigest(const std::array<std::uint8_t, 32>& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

// One member of a digest group as the decision finds it.
struct GroupMember {
    const DigestMember* hashed = nullptr;
    const Candidate* candidate = nullptr;
    std::string path;
    ItemStatus now;
    bool present = false;
};

// One digest group: the first in keep order stays, the others go to the Trash.
DecisionOutput decideGroup(const Found& found, const std::vector<const DigestMember*>& group,
                           const std::vector<Path>& roots, FileSystem& fs) {
    DecisionOutput out;
    std::vector<GroupMember> members;
    for (const DigestMember* hashed : group) {
        const Candidate& candidate = found.candidates[hashed->candidate];
        GroupMember member{hashed, &candidate, found.pathOf(candidate), {}, false};
        member.present = !fs.status(Path(member.path), member.now);
        members.push_back(std::move(member));
    }
    // A file with another name stays wherever one of its copies can go instead: trashing one of
    // its names would free nothing.
    const auto hasMoreNames = [](const GroupMember& m) { return m.present && m.now.linkCount > 1; };
    std::stable_sort(members.begin(), members.end(), [&](const auto& a, const auto& b) {
        if (hasMoreNames(a) != hasMoreNames(b)) {
            return hasMoreNames(a);
        }
        return keepsBefore(a.candidate->modified, a.path, b.candidate->modified, b.path);
    });
    const std::size_t stays =
        keepReferencesFirst(members, [](const GroupMember& m) { return m.candidate->inReference; });
    out.duplicatesFound = static_cast<std::int64_t>(members.size() - stays);
    if (stays == members.size()) {
        out.newestRetained += static_cast<std::int64_t>(stays);
        return out; // every copy in a reference folder: nothing to do
    }
    const GroupMember& kept = members.front();
    const Path keptPath(kept.path);
    // A kept copy that vanished or changed since it was hashed is no proof for the others.
    // The statuses just read are the first removal's re-check; every later one looks again.
    if (const std::error_code ec = kept.present ? checkKept(kept.now, kept.hashed->identity)
                                                : checkKept(keptPath, kept.hashed->identity, fs)) {
        out.problems.add(kept.path, "comparing", ec);
        return out;
    }
    out.newestRetained += static_cast<std::int64_t>(stays);
    const StepNote note{.reason = "duplicate of " + shownBelowRoot(keptPath, roots),
                        .group = std::to_string(kept.hashed->size) + ":" +
                                 hexDigest(kept.hashed->digest),
                        .keptItem = keptPath};
    fs.keepItem(keptPath, note);
    for (std::size_t i = stays; i < members.size(); ++i) {
        const GroupMember& copy = members[i];
        const Path copyPath(copy.path);
        const std::error_code refusal =
            i == stays && copy.present && kept.present
                ? checkRemoval(copy.now, copy.hashed->identity, kept.now, kept.hashed->identity)
                : checkRemoval(copyPath, copy.hashed->identity, keptPath, kept.hashed->identity,
                               fs);
        if (refusal == std::errc::no_such_file_or_directory) {
            continue; // gone already: nothing left to remove
        }
        if (refusal == RemovalRefusal::keptItemGone || refusal == RemovalRefusal::keptItemChanged) {
            out.problems.add(kept.path, "comparing", refusal);
            break;
        }
        if (refusal) {
            out.problems.add(copy.path, "moving to the Trash", refusal);
            continue;
        }
        if (const std::error_code ec = fs.trashItem(copyPath, note)) {
            out.problems.add(copy.path, "moving to the Trash", ec);
            continue;
        }
        ++out.duplicatesTrashed;
        out.reclaimedBytes += bytesFreedByRemoving(copy.now);
    }
    return out;
}

// Stages 4 to 6 on one pool. One task per size bucket samples it; each set of files of equal size
// and sample becomes one digest task per member, so hashing starts while other buckets are still
// being sampled; the last digest of a set hands its digest groups to the decision, so trashing
// starts while other sets are still being hashed. Groups share no file, so they are decided side
// by side; inside a group the moves follow the keep order.
class FindAndDecide {
public:
    FindAndDecide(const Found& found, const std::vector<Path>& roots, WorkerPool& pool,
                  FileSystem& fs, ProgressSink* sink, bool publishStages)
        : found_(found), roots_(roots), pool_(pool), fs_(fs), sink_(sink),
          publishStages_(publishStages),
          deciders_(std::clamp<std::size_t>(pool.maxWorkers() / 2, 1, maxDeciders)) {}

    // Returns when every group is decided.
    DecisionOutput run(const SizeBuckets& sizes) {
        setStage(sink_, publishStages_, ProgressStage::sampling);
        sizes_ = &sizes;
        bucketsToSample_ = sizes.buckets.size();
        unfinished_ = sizes.buckets.size();
        // A few buckets at a time, each finished one handing on the next: their digests then
        // queue between them instead of behind every bucket, so the digests waiting (and the
        // samples of their sets) stay few however many files there are.
        const std::size_t first = std::min(sizes.buckets.size(), 2 * pool_.maxWorkers());
        nextBucket_ = first;
        for (std::size_t i = 0; i < first; ++i) {
            pool_.submit([this, i] { sampleBucket(sizes_->buckets[i]); });
        }
        pool_.wait();
        setStage(sink_, publishStages_, ProgressStage::deciding);
        return std::move(out_);
    }

private:
    // Files of one size and one sample, hashed in full; its digests are kept until the last one
    // is in.
    struct SampleSet {
        std::mutex lock;
        std::size_t unhashed = 0;
        std::vector<DigestMember> members; // completion order
    };
    using Group = std::vector<DigestMember>;

    void sampleBucket(const std::vector<Index>& bucket) {
        if (found_.candidates[bucket.front()].size <= wholeSampleLimit) {
            digestWholeBucket(bucket);
        } else {
            sampleLargerBucket(bucket);
        }
        if (const std::size_t next = nextBucket_.fetch_add(1); next < sizes_->buckets.size()) {
            pool_.submit([this, next] { sampleBucket(sizes_->buckets[next]); });
        }
        if (bucketsToSample_.fetch_sub(1) == 1) {
            setStage(sink_, publishStages_, ProgressStage::hashing);
        }
        finishOne();
    }

    // The file's digest and its identity as it was hashed, or the warning why not.
    std::optional<DigestMember> digestOf(Index member, Problems& problems) {
        const Candidate& c = found_.candidates[member];
        const Path path(found_.pathOf(c));
        std::error_code unreadable;
        const auto digest = lightningFileDigest(path, c.size, c.modified, fs_, sink_, &unreadable);
        if (!digest) {
            problems.addUnreadable(path.native(), unreadable);
            return std::nullopt;
        }
        DigestMember m{c.size, digest->bytes, member, {}};
        if (const std::error_code changed =
                identityAsHashed(path, c, digest->asOpened, m.identity)) {
            problems.add(path.native(), "comparing", changed);
            return std::nullopt;
        }
        return m;
    }

    // What the decision re-checks: the file as it was when its digest was taken.
    std::error_code identityAsHashed(const Path& path, const Candidate& c,
                                     const std::optional<ItemIdentity>& asOpened,
                                     ItemIdentity& identity) {
        if (asOpened) {
            identity = *asOpened;
            return checkCompared(identity, c.size, c.modified);
        }
        return comparedIdentity(path, c.size, c.modified, fs_, identity);
    }

    // A file this small is read whole by its sample, so its one read takes its digest: files of
    // equal digests are the groups, and no file is opened twice.
    void digestWholeBucket(const std::vector<Index>& bucket) {
        Problems problems;
        std::vector<DigestMember> members;
        std::vector<std::optional<ItemIdentity>> opened;
        members.reserve(bucket.size());
        for (const Index member : bucket) {
            const Candidate& c = found_.candidates[member];
            const Path path(found_.pathOf(c));
            std::error_code unreadable;
            // The cache would spare no read here, so it is not asked and not filled.
            const auto digest = lightningFileDigest(path, c.size, c.modified, fs_, sink_,
                                                    &unreadable, DigestCaching::bypass);
            if (!digest) {
                problems.addUnreadable(path.native(), unreadable);
                continue;
            }
            members.push_back(DigestMember{c.size, digest->bytes, member, {}});
            opened.push_back(digest->asOpened);
        }
        // Only a file with a copy is compared further, so only such a file is looked at again.
        std::vector<std::size_t> order(members.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return members[a].digest < members[b].digest;
        });
        std::vector<DigestMember> compared;
        for (std::size_t begin = 0; begin < order.size();) {
            std::size_t end = begin + 1;
            while (end < order.size() &&
                   members[order[end]].digest == members[order[begin]].digest) {
                ++end;
            }
            for (std::size_t i = begin; end - begin >= 2 && i < end; ++i) {
                DigestMember& m = members[order[i]];
                const Candidate& c = found_.candidates[m.candidate];
                const Path path(found_.pathOf(c));
                if (const std::error_code changed =
                        identityAsHashed(path, c, opened[order[i]], m.identity)) {
                    problems.add(path.native(), "comparing", changed);
                } else {
                    compared.push_back(m);
                }
            }
            begin = end;
        }
        if (problems.warningCount > 0) {
            std::lock_guard guard(lock_);
            out_.problems.merge(std::move(problems));
        }
        if (!compared.empty()) {
            handOnGroups(std::move(compared));
        }
    }

    void sampleLargerBucket(const std::vector<Index>& bucket) {
        std::vector<std::pair<std::uint64_t, Index>> samples;
        samples.reserve(bucket.size());
        Problems unreadable;
        for (Index member : bucket) {
            const Candidate& c = found_.candidates[member];
            const std::string path = found_.pathOf(c);
            std::error_code why;
            if (const auto sample = lightningSampleHash(Path(path), c.size, fs_, &why)) {
                samples.emplace_back(*sample, member);
            } else {
                // Not compared is not unique: the user hears of it.
                unreadable.addUnreadable(path, why);
            }
        }
        if (unreadable.warningCount > 0) {
            std::lock_guard guard(lock_);
            out_.problems.merge(std::move(unreadable));
        }
        std::stable_sort(samples.begin(), samples.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t begin = 0; begin < samples.size();) {
            std::size_t end = begin + 1;
            while (end < samples.size() && samples[end].first == samples[begin].first) {
                ++end;
            }
            if (end - begin >= 2) {
                auto set = std::make_shared<SampleSet>();
                set->unhashed = end - begin;
                set->members.reserve(end - begin);
                unfinished_ += end - begin;
                for (std::size_t i = begin; i < end; ++i) {
                    pool_.submit([this, set, member = samples[i].second] { digest(*set, member); });
                }
            }
            begin = end;
        }
    }

    void digest(SampleSet& set, Index member) {
        Problems problems;
        const std::optional<DigestMember> m = digestOf(member, problems);
        if (problems.warningCount > 0) {
            std::lock_guard guard(lock_);
            out_.problems.merge(std::move(problems));
        }
        std::vector<DigestMember> complete;
        {
            std::lock_guard guard(set.lock);
            if (m) {
                set.members.push_back(*m);
            }
            if (--set.unhashed == 0) {
                complete.swap(set.members);
            }
        }
        if (!complete.empty()) {
            handOnGroups(std::move(complete));
        }
        finishOne();
    }

    // The digest groups of two or more of a finished set, each in completion order.
    void handOnGroups(std::vector<DigestMember> members) {
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.digest < b.digest; });
        std::vector<Group> groups;
        for (std::size_t begin = 0; begin < members.size();) {
            std::size_t end = begin + 1;
            while (end < members.size() && members[end].digest == members[begin].digest) {
                ++end;
            }
            if (end - begin >= 2) {
                groups.emplace_back(members.begin() + static_cast<std::ptrdiff_t>(begin),
                                    members.begin() + static_cast<std::ptrdiff_t>(end));
            }
            begin = end;
        }
        if (groups.empty()) {
            return;
        }
        std::lock_guard guard(lock_);
        std::move(groups.begin(), groups.end(), std::back_inserter(ready_));
        if (decidersRunning_ < deciders_) {
            ++decidersRunning_;
            pool_.submit([this] { decideReady(); });
        }
    }

    // Takes every group ready at once: a journal then makes the records of the whole batch
    // durable with one flush instead of one per group.
    void decideReady() {
        for (;;) {
            std::vector<Group> batch;
            {
                std::lock_guard guard(lock_);
                if (ready_.empty()) {
                    --decidersRunning_;
                    return;
                }
                batch.swap(ready_);
            }
            for (const Group& group : batch) {
                // A copy goes only while it is as compared, so that is the identity it goes with.
                for (const DigestMember& member : group) {
                    fs_.announceWrite(Path(found_.pathOf(found_.candidates[member.candidate])),
                                      statusAsCompared(member.identity));
                }
            }
            for (const Group& group : batch) {
                std::vector<const DigestMember*> members;
                members.reserve(group.size());
                for (const DigestMember& member : group) {
                    members.push_back(&member);
                }
                DecisionOutput decided = decideGroup(found_, members, roots_, fs_);
                std::lock_guard guard(lock_);
                out_.duplicatesFound += decided.duplicatesFound;
                out_.duplicatesTrashed += decided.duplicatesTrashed;
                out_.newestRetained += decided.newestRetained;
                out_.reclaimedBytes += decided.reclaimedBytes;
                out_.problems.merge(std::move(decided.problems));
            }
        }
    }

    // A bucket sampled or a digest taken; after the last of them only decisions are left.
    void finishOne() {
        if (unfinished_.fetch_sub(1) == 1) {
            setStage(sink_, publishStages_, ProgressStage::deciding);
        }
    }

    const Found& found_;
    const std::vector<Path>& roots_;
    WorkerPool& pool_;
    FileSystem& fs_;
    ProgressSink* sink_;
    const bool publishStages_;
    const std::size_t deciders_;

    const SizeBuckets* sizes_ = nullptr;
    std::atomic<std::size_t> nextBucket_{0};
    std::atomic<std::size_t> bucketsToSample_{0};
    // Buckets not yet sampled and digests not yet taken.
    std::atomic<std::size_t> unfinished_{0};

    std::mutex lock_;
    DecisionOutput out_;
    std::vector<Group> ready_;
    std::size_t decidersRunning_ = 0;
};

FastDuplicateResult runPipeline(const OperationRoots& roots, std::int64_t workers, FileSystem& fs,
                                ProgressSink* sink, bool publishStages) {
    FastDuplicateResult result;
    WorkerPool pool(hashPoolName, static_cast<std::size_t>(std::max<std::int64_t>(workers, 1)));
    setStage(sink, publishStages, ProgressStage::walking);
    WalkOutput walked = walkRoots(roots, fs, sink, pool);
    result.foldersExamined = walked.foldersExamined;
    result.warningCount = walked.warningCount;
    result.unreadableItems = walked.unreadableItems;
    result.failures = std::move(walked.failures);

    const Candidates candidates = dropTwins(std::move(walked.candidates), sink);
    result.filesExamined = static_cast<std::int64_t>(candidates.size());
    for (const Candidate& c : candidates) {
        result.bytesScanned += c.size;
    }
    if (candidates.size() < 2) {
        return result;
    }

    const SizeBuckets sizes = sizeStage(candidates);
    if (sizes.buckets.empty()) {
        return result;
    }
    const Found found{walked.paths, candidates};
    DecisionOutput decided =
        FindAndDecide(found, roots.paths(), pool, fs, sink, publishStages).run(sizes);
    result.duplicatesFound = decided.duplicatesFound;
    result.duplicatesTrashed = decided.duplicatesTrashed;
    result.newestRetained = decided.newestRetained;
    result.reclaimedBytes = decided.reclaimedBytes;
    result.warningCount += decided.problems.warningCount;
    result.unreadableItems += decided.problems.unreadableItems;
    result.failures.insert(result.failures.end(),
                           std::make_move_iterator(decided.problems.failures.begin()),
                           std::make_move_iterator(decided.problems.failures.end()));
    return result;
}

} // namespace

bool keepsBefore(Timestamp aModified, std::string_view a, Timestamp bModified, std::string_view b) {
    if (aModified != bModified) {
        return aModified > bModified;
    }
    return localizedStandardCompare(a, b) < 0;
}

FastDuplicateResult executeFastDeleteDuplicates(const OperationRoots& roots, std::int64_t workers,
                                                FileSystem& fs, ProgressSink* sink) {
    return runPipeline(roots, workers, fs, sink, true);
}

FastDuplicateResult executeFastDeleteDuplicates(const std::vector<Path>& roots,
                                                std::int64_t workers, FileSystem& fs,
                                                ProgressSink* sink) {
    return runPipeline(OperationRoots::allNormal(roots), workers, fs, sink, true);
}

FastDuplicateResult executeFastDeleteDuplicatesAsStage(const OperationRoots& roots,
                                                       std::int64_t workers, FileSystem& fs,
                                                       ProgressSink* sink) {
    return runPipeline(roots, workers, fs, sink, false);
}

} // namespace nuvato
