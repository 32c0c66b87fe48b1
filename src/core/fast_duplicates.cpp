// Delete Duplicates narrows the files down in stages, each cheaper per file than the next, so that
// whole files are read only where everything cheaper failed to tell them apart:
//   walk         metadata only: regular, non-link files larger than 0 bytes (this task);
//   drop twins   one device and inode is one file, however many paths reach it;
//   size         unique sizes leave without a byte read;
//   sample       at most two 4 KiB pieces per file of a shared size;
//   digest       full SHA-256 of every file whose size and sample are shared;
//   decide       keep the newest copy of each digest group, move the others to the Trash, each
//                only after checking again that it is still what was hashed.
// Sample, digest and decide run on one pool, "Nuvato.FastDuplicate.Hash", of at most `workers`
// threads: one task per size bucket samples it and hands its sample collisions on as digest
// tasks, so hashing starts while other buckets are still being sampled; after the last digest,
// one task per digest group decides it. Per file these stages cost mostly system calls (open,
// read, lstat, the Trash's info file and rename), which is why they are spread too.

#include "core/fast_duplicates.h"

#include "core/fingerprints.h"
#include "core/localized_order.h"
#include "core/root_walk.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
#include <string_view>

namespace nuvato {
namespace {

constexpr const char* hashPoolName = "Nuvato.FastDuplicate.Hash";

using Index = std::uint32_t;

// The paths of one walk, back to back in blocks of a megabyte: one allocation per block instead of
// one per file (a std::filesystem::path also keeps a list of its components, several times the
// memory), and a view into it stays valid while it grows.
class PathStore {
public:
    std::string_view add(std::string_view path) {
        if (path.size() > blockSize - used_) {
            blocks_.push_back(
                std::make_unique_for_overwrite<char[]>(std::max(blockSize, path.size())));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::copy(path.begin(), path.end(), at);
        used_ += path.size();
        return {at, path.size()};
    }

private:
    static constexpr std::size_t blockSize = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = blockSize;
};

// One file that may have duplicates.
struct Candidate {
    std::string_view url;  // in the run's PathStore
    std::int64_t size = 0; // always greater than 0
    Timestamp modified = distantPast();
    // Absent when the walk could not tell; such a file can never be recognised as reached twice.
    std::optional<FileId> id;
};

// A deque grows without moving its members and without the spare half a vector keeps.
using Candidates = std::deque<Candidate>;

struct WalkOutput {
    PathStore paths;
    Candidates candidates; // walk order
    std::int64_t foldersExamined = 0;
    std::int64_t warningCount = 0;
    // The roots that could not be walked, and why.
    std::vector<ItemFailure> failures;
};

struct SizeBuckets {
    // Indices into the candidates, one bucket per size shared by two or more, walk order inside.
    std::vector<std::vector<Index>> buckets;
};

// One full digest, as the digest-group key size ":" digest in binary form.
struct DigestMember {
    std::int64_t size = 0;
    std::array<std::uint8_t, 32> digest{};
    Index candidate = 0;
};

struct DigestStageOutput {
    std::vector<DigestMember> members; // completion order
    std::int64_t warningCount = 0;
};

struct DecisionOutput {
    std::int64_t duplicatesFound = 0;
    std::int64_t duplicatesTrashed = 0;
    std::int64_t newestRetained = 0;
    std::int64_t reclaimedBytes = 0;
    std::int64_t warningCount = 0;
};

void setStage(ProgressSink* sink, bool publishStages, ProgressStage stage) {
    if (publishStages) {
        enterStage(sink, stage);
    }
}

// Stage 1: every root in the given order, on this task.
WalkOutput walkRoots(const std::vector<Path>& roots, FileSystem& fs, ProgressSink* sink) {
    WalkOutput out;
    EngineProblems problems;
    RootWalk walk(fs, problems);
    const WalkOptions options; // hidden items skipped, packages not entered, errors passed over
    walk.walkBelow(roots, options, [&](WalkEntry& entry) {
        if (!entry.values) {
            ++out.warningCount;
            return;
        }
        const ResourceValues& values = *entry.values;
        if (values.isRegularFile.value_or(false) && !values.isSymbolicLink.value_or(false) &&
            values.fileSize.value_or(0) > 0) {
            out.candidates.push_back(Candidate{out.paths.add(entry.path.native()), *values.fileSize,
                                               values.contentModified.value_or(distantPast()),
                                               values.id});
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
    std::vector<Index> order(candidates.size());
    std::iota(order.begin(), order.end(), Index{0});
    std::erase_if(order, [&](Index i) { return !candidates[i].id; });
    std::stable_sort(order.begin(), order.end(),
                     [&](Index a, Index b) { return *candidates[a].id < *candidates[b].id; });
    std::vector<bool> twin(candidates.size(), false);
    std::int64_t twins = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (*candidates[order[i]].id == *candidates[order[i - 1]].id) {
            twin[order[i]] = true;
            ++twins;
        }
    }
    if (twins == 0) {
        return candidates;
    }
    Candidates kept;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!twin[i]) {
            kept.push_back(std::move(candidates[i]));
        }
    }
    addItemsExamined(sink, -twins);
    return kept;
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

bool parseDigest(std::string_view text, std::array<std::uint8_t, 32>& digest) {
    if (text.size() != 64) {
        return false;
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// The digest groups and the warning count, shared by the hashing workers under one mutex.
struct DigestCollector {
    std::mutex lock;
    DigestStageOutput out;
};

// Stages 4 and 5: one sampling task per size bucket; each sample collision of two or more becomes
// one digest task per member. Returns when every digest is in.
DigestStageOutput sampleAndDigestStage(const Candidates& candidates, const SizeBuckets& sizes,
                                       WorkerPool& pool, FileSystem& fs, ProgressSink* sink,
                                       bool publishStages) {
    setStage(sink, publishStages, ProgressStage::sampling);
    DigestCollector collector;
    std::atomic<std::size_t> bucketsToSample{sizes.buckets.size()};
    auto digestTask = [&candidates, &collector, &fs, sink](Index member) {
        const Candidate& c = candidates[member];
        const auto digest = lightningFastSHA256(Path(c.url), c.size, c.modified, fs, sink);
        DigestMember m{c.size, {}, member};
        const bool ok = digest && parseDigest(*digest, m.digest);
        std::lock_guard guard(collector.lock);
        if (ok) {
            collector.out.members.push_back(m);
        } else {
            ++collector.out.warningCount;
        }
    };
    for (const auto& bucket : sizes.buckets) {
        pool.submit([&, bucket = &bucket] {
            std::vector<std::pair<std::uint64_t, Index>> samples;
            samples.reserve(bucket->size());
            for (Index member : *bucket) {
                const Candidate& c = candidates[member];
                // A failed sample joins bucket 0: the full digest still decides.
                samples.emplace_back(lightningSampleHash(Path(c.url), c.size, fs).value_or(0),
                                     member);
            }
            std::stable_sort(samples.begin(), samples.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t begin = 0; begin < samples.size();) {
                std::size_t end = begin + 1;
                while (end < samples.size() && samples[end].first == samples[begin].first) {
                    ++end;
                }
                for (std::size_t i = begin; end - begin >= 2 && i < end; ++i) {
                    pool.submit([&digestTask, member = samples[i].second] { digestTask(member); });
                }
                begin = end;
            }
            if (bucketsToSample.fetch_sub(1) == 1) {
                setStage(sink, publishStages, ProgressStage::hashing);
            }
        });
    }
    pool.wait();
    return std::move(collector.out);
}

enum class Recheck { same, vanished, changed };

// Whether the item at the candidate's path is still the file that was hashed.
Recheck recheck(const Candidate& c, FileSystem& fs) {
    ItemStatus now;
    if (fs.status(Path(c.url), now)) {
        return Recheck::vanished;
    }
    const bool same = now.type == ItemType::regular && now.size == c.size &&
                      now.modified == c.modified && (!c.id || now.id == *c.id);
    return same ? Recheck::same : Recheck::changed;
}

// One digest group: the first in keep order stays, the others go to the Trash.
DecisionOutput decideGroup(const Candidates& candidates, std::vector<Index> group, FileSystem& fs) {
    DecisionOutput out;
    out.duplicatesFound = static_cast<std::int64_t>(group.size()) - 1;
    std::stable_sort(group.begin(), group.end(), [&](Index a, Index b) {
        return keepsBefore(candidates[a].modified, candidates[a].url, candidates[b].modified,
                           candidates[b].url);
    });
    const Candidate& kept = candidates[group.front()];
    // A kept copy that vanished or changed since it was hashed is no proof for the others.
    if (recheck(kept, fs) != Recheck::same) {
        ++out.warningCount;
        return out;
    }
    ++out.newestRetained;
    for (std::size_t i = 1; i < group.size(); ++i) {
        const Candidate& copy = candidates[group[i]];
        const Recheck copyState = recheck(copy, fs);
        if (copyState == Recheck::vanished) {
            continue;
        }
        if (copyState == Recheck::changed) {
            ++out.warningCount;
            continue;
        }
        if (recheck(kept, fs) != Recheck::same) {
            ++out.warningCount;
            break;
        }
        if (fs.trashItem(Path(copy.url))) {
            ++out.warningCount;
            continue;
        }
        ++out.duplicatesTrashed;
        out.reclaimedBytes += copy.size;
    }
    return out;
}

// Stage 6: one task per digest group of two or more. Groups share no file, so they are decided
// side by side; inside a group the moves follow the keep order.
DecisionOutput decideStage(const Candidates& candidates, std::vector<DigestMember> members,
                           WorkerPool& pool, FileSystem& fs) {
    // Equal keys become neighbours; stable, so each group keeps its completion order.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a.size != b.size ? a.size < b.size : a.digest < b.digest;
    });
    DecisionOutput out;
    std::mutex lock;
    for (std::size_t begin = 0; begin < members.size();) {
        std::size_t end = begin + 1;
        while (end < members.size() && members[end].size == members[begin].size &&
               members[end].digest == members[begin].digest) {
            ++end;
        }
        if (end - begin >= 2) {
            std::vector<Index> group;
            for (std::size_t i = begin; i < end; ++i) {
                group.push_back(members[i].candidate);
                // Lets a journal make the records of a whole group durable with one flush.
                fs.announceWrite(Path(candidates[members[i].candidate].url));
            }
            pool.submit([&, group = std::move(group)]() mutable {
                const DecisionOutput decided = decideGroup(candidates, std::move(group), fs);
                std::lock_guard guard(lock);
                out.duplicatesFound += decided.duplicatesFound;
                out.duplicatesTrashed += decided.duplicatesTrashed;
                out.newestRetained += decided.newestRetained;
                out.reclaimedBytes += decided.reclaimedBytes;
                out.warningCount += decided.warningCount;
            });
        }
        begin = end;
    }
    pool.wait();
    return out;
}

FastDuplicateResult runPipeline(const std::vector<Path>& roots, std::int64_t workers,
                                FileSystem& fs, ProgressSink* sink, bool publishStages) {
    FastDuplicateResult result;
    setStage(sink, publishStages, ProgressStage::walking);
    WalkOutput walked = walkRoots(roots, fs, sink);
    result.foldersExamined = walked.foldersExamined;
    result.warningCount = walked.warningCount;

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
    WorkerPool pool(hashPoolName, static_cast<std::size_t>(std::max<std::int64_t>(workers, 1)));
    DigestStageOutput digests =
        sampleAndDigestStage(candidates, sizes, pool, fs, sink, publishStages);
    result.warningCount += digests.warningCount;

    setStage(sink, publishStages, ProgressStage::deciding);
    const DecisionOutput decided = decideStage(candidates, std::move(digests.members), pool, fs);
    result.duplicatesFound = decided.duplicatesFound;
    result.duplicatesTrashed = decided.duplicatesTrashed;
    result.newestRetained = decided.newestRetained;
    result.reclaimedBytes = decided.reclaimedBytes;
    result.warningCount += decided.warningCount;
    return result;
}

} // namespace

bool keepsBefore(Timestamp aModified, std::string_view a, Timestamp bModified, std::string_view b) {
    if (aModified != bModified) {
        return aModified > bModified;
    }
    return localizedStandardCompare(a, b) < 0;
}

FastDuplicateResult executeFastDeleteDuplicates(const std::vector<Path>& roots,
                                                std::int64_t workers, FileSystem& fs,
                                                ProgressSink* sink) {
    return runPipeline(roots, workers, fs, sink, true);
}

FastDuplicateResult executeFastDeleteDuplicatesAsStage(const std::vector<Path>& roots,
                                                       std::int64_t workers, FileSystem& fs,
                                                       ProgressSink* sink) {
    return runPipeline(roots, workers, fs, sink, false);
}

} // namespace nuvato
