// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/library_walk.h"

#include "core/category.h"
#include "core/root_walk.h"

namespace nuvato {

// Gathers the regular files below a set of roots into one list with running totals, and offers two
// size and age tests on plain values. Each entry passes the stop check, the missing-values check
// and the file filter before it becomes an item. Walk and callback share one problem collector,
// whose warnings and failures are moved into the result at the end.
bool isLargeFile(std::int64_t size, std::int64_t largeThreshold) {
    return size >= largeThreshold;
}

// Strictly greater, with the file's time cut to whole seconds: modified at 100.9 counts as 100, so
// with a threshold of 60 it is not idle at 160 but is at 160.5.
bool isIdleFile(Timestamp modified, Timestamp now, double idleThreshold) {
    return secondsSince1970(now) - secondsSince1970(wholeSeconds(modified)) > idleThreshold;
}

LibraryWalkResult executeLibraryWalk(const OperationRoots& roots, FileSystem& fs,
                                     ProgressSink* sink, const std::atomic<bool>* stop) {
    LibraryWalkResult out;
    EngineProblems problems;
    FolderRoleMatcher roles(roots, fs);
    enterStage(sink, ProgressStage::walking);
    RootWalk walk(fs, problems, RootReports::counted, &roles);
    // A folder that cannot be listed hides what is in it: the totals would be short without a word.
    WalkOptions options;
    options.skipPackageDescendants = false;
    options.onError = [&problems](const Path& folder, std::error_code ec) {
        problems.add(folder, "listing", ec);
    };
    walk.walkBelow(roots.paths(), options, [&](WalkEntry& entry) {
        // Checked once per entry; items gathered before the stop stay in the result, marked as
        // stopped.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            out.stopped = true;
            walk.stop();
            return;
        }
        if (!entry.values) {
            problems.add(entry.path, "reading", std::make_error_code(std::errc::io_error));
            return;
        }
        const ResourceValues& values = *entry.values;
        // firstMeeting comes last, so only regular files reach it; a file met again through
        // overlapping roots is not added twice.
        if (!values.isRegularFile.value_or(false) || values.isSymbolicLink.value_or(false) ||
            !walk.firstMeeting(entry)) {
            return;
        }
        LibraryItem item;
        item.size = values.fileSize.value_or(0);
        item.modified = values.contentModified.value_or(distantPast());
        item.category = lightningCategory(entry.path.filename().native());
        item.inReference = roles.hasReferences() && roles.isInReferenceFolder(entry);
        item.id = values.id;
        // Moved last, because the category and reference checks above still read the entry's path.
        item.path = std::move(entry.path);
        out.totalBytes += item.size;
        out.items.push_back(std::move(item));
        addItemsExamined(sink, 1);
        // The item was moved from, so its size is read back from the list.
        addBytesExamined(sink, out.items.back().size);
    });
    enterStage(sink, ProgressStage::none);
    out.foldersExamined = walk.rootsAdmitted() + walk.foldersBelow();
    out.warningCount = problems.warningCount;
    out.failures = std::move(problems.failures);
    return out;
}

} // namespace nuvato
