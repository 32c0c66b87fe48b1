// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The first stage of Merge: of several builds of one application (the same bundle identifier)
// lying directly in the roots, the newest stays and the others go to the Trash.

#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvato {

// One application bundle directly inside a root.
struct AppInfo {
    Path url;
    std::string bundleID;     // never empty
    std::string version;      // "CFBundleVersion", "" when absent or not text
    std::string shortVersion; // "CFBundleShortVersionString", "" when absent or not text
    Timestamp modified = distantPast();
    // The bytes moving it to the Trash frees: the regular files inside, all of them, except those
    // with a name elsewhere.
    std::int64_t size = 0;
    // The bundle as it was read, for the check before it is removed: its identity and a
    // fingerprint of everything inside (names, types, sizes, times). Absent when unreadable.
    std::optional<ItemIdentity> identity;
    std::optional<std::string> contentsState;
    bool inReference = false; // in a reference folder: never removed
};

// What the stage adds to the Merge engine's own counters.
struct AppBuildsOutcome {
    std::int64_t appBuildsRemoved = 0;
    std::int64_t reclaimedBytes = 0;
    std::int64_t warningCount = 0;
    std::vector<ItemFailure> failures{};
    // The newest build of every group that lost older ones, so that a later stage does not take
    // it along with a folder that holds it (possible when a folder and its sub-folder are chosen).
    std::vector<Path> keptBuilds;
};

// The keep order of builds of one application: a (the newer build) before b when it has the
// greater build version, then the greater marketing version (both in the localized standard
// order), then the later modification.
bool buildKeepsBefore(const AppInfo& a, const AppInfo& b);

// The bundles with a usable identifier directly in the roots, in discovery order; a bundle reached
// through several roots is listed once.
std::vector<AppInfo> collectApplicationBuilds(const std::vector<Path>& roots, FileSystem& fs);
std::vector<AppInfo> collectApplicationBuilds(const OperationRoots& roots, FileSystem& fs);

// A build in a reference folder is never removed, yet it takes part: newer than the builds
// outside, it supersedes them; older, the newest outside still wins over the others outside.
AppBuildsOutcome removeSupersededBuilds(const OperationRoots& roots, FileSystem& fs,
                                        ProgressSink* sink = nullptr);
AppBuildsOutcome removeSupersededBuilds(const std::vector<Path>& roots, FileSystem& fs,
                                        ProgressSink* sink = nullptr);

} // namespace nuvato
