// SPDX-License-Identifier: GPL-3.0-or-later
// The application-build stage of Merge, in three steps: collect the bundles directly in the roots
// with their property lists, group them by bundle identifier, and keep the newest build of each
// group. Bundles are compared by what their Info.plist says, never by name.

#include "core/app_builds.h"

#include "core/engine_intake.h"
#include "core/folder_fingerprint.h"
#include "core/localized_order.h"
#include "core/removal_check.h"
#include "core/root_walk.h"

#include <algorithm>
#include <map>
#include <set>

namespace nuvato {
namespace {

std::string textValue(const PropertyListDictionary& plist, const std::string& key) {
    const auto it = plist.find(key);
    return it != plist.end() && it->second ? *it->second : std::string();
}

// What the bundle frees and how it looks inside, from one walk of everything below it.
void readBundleContents(const Path& bundle, FileSystem& fs, AppInfo& info) {
    auto contents = collectFolderContents(bundle, fs);
    if (!contents) {
        return;
    }
    info.size = bytesFreedWithFolder(contents->entries);
    if (contents->complete) {
        info.contentsState = folderFingerprint(std::move(contents->entries), fs, nullptr,
                                               FingerprintDepth::metadata);
    }
}

// The bundle again, just before it is removed: the same item holding the same.
std::error_code checkBuild(const AppInfo& build, FileSystem& fs) {
    if (!build.identity || !build.contentsState) {
        return RemovalRefusal::notCompared;
    }
    ItemIdentity identity;
    if (const std::error_code ec = fs.identity(build.url, identity)) {
        return ec;
    }
    AppInfo now;
    readBundleContents(build.url, fs, now);
    return identity == *build.identity && now.contentsState == build.contentsState
               ? std::error_code()
               : make_error_code(RemovalRefusal::itemChanged);
}

// The kept build again: still there and unchanged, inside too.
std::error_code checkKeptBuild(const AppInfo& kept, FileSystem& fs) {
    const std::error_code ec = checkBuild(kept, fs);
    if (!ec) {
        return {};
    }
    return ec == std::errc::no_such_file_or_directory ? RemovalRefusal::keptItemGone
                                                      : RemovalRefusal::keptItemChanged;
}

// "Tool.app 2.1 (120)": the kept build as the user would name it.
std::string shownBuild(const AppInfo& build) {
    std::string text = build.url.filename().string();
    if (!build.shortVersion.empty()) {
        text += " " + build.shortVersion;
    }
    if (!build.version.empty()) {
        text += " (" + build.version + ")";
    }
    return text;
}

std::optional<AppInfo> readBuild(const WalkEntry& child, FileSystem& fs) {
    PropertyListDictionary plist;
    if (fs.readPropertyList(child.path / "Contents" / "Info.plist", plist)) {
        return std::nullopt;
    }
    AppInfo info;
    info.bundleID = textValue(plist, "CFBundleIdentifier");
    if (info.bundleID.empty()) {
        return std::nullopt;
    }
    info.url = child.path;
    info.version = textValue(plist, "CFBundleVersion");
    info.shortVersion = textValue(plist, "CFBundleShortVersionString");
    if (child.values && child.values->contentModified) {
        info.modified = *child.values->contentModified;
    }
    ItemIdentity identity;
    if (!fs.identity(child.path, identity)) {
        info.identity = identity;
    }
    readBundleContents(child.path, fs, info);
    return info;
}

// Bundle groups by identifier, each in discovery order.
std::map<std::string, std::vector<AppInfo>> groupByIdentifier(std::vector<AppInfo> builds) {
    std::map<std::string, std::vector<AppInfo>> groups;
    for (AppInfo& info : builds) {
        groups[info.bundleID].push_back(std::move(info));
    }
    return groups;
}

} // namespace

bool buildKeepsBefore(const AppInfo& a, const AppInfo& b) {
    if (const int byVersion = localizedStandardCompare(a.version, b.version); byVersion != 0) {
        return byVersion > 0;
    }
    if (const int byShort = localizedStandardCompare(a.shortVersion, b.shortVersion);
        byShort != 0) {
        return byShort > 0;
    }
    return a.modified > b.modified;
}

std::vector<AppInfo> collectApplicationBuilds(const std::vector<Path>& roots, FileSystem& fs) {
    return collectApplicationBuilds(OperationRoots::allNormal(roots), fs);
}

std::vector<AppInfo> collectApplicationBuilds(const OperationRoots& roots, FileSystem& fs) {
    std::vector<AppInfo> builds;
    FolderRoleMatcher roles(roots, fs);
    // One bundle reached through two roots is one build: it must never supersede itself. The
    // file stage of the same run reports the roots it cannot walk.
    EngineProblems unreported;
    RootWalk walk(fs, unreported, RootReports::quiet, &roles);
    walk.listChildren(roots.paths(), [&](const WalkEntry& child) {
        // A link named like a bundle is no build of its own: taken for one, it could outrank the
        // very bundle it points to and send that to the Trash.
        if (!isApplicationBundle(child)) {
            return;
        }
        if (auto info = readBuild(child, fs)) {
            info->inReference = roles.isReferenceProtected(child.path);
            builds.push_back(std::move(*info));
        }
    });
    return builds;
}

AppBuildsOutcome removeSupersededBuilds(const std::vector<Path>& roots, FileSystem& fs,
                                        ProgressSink* sink) {
    return removeSupersededBuilds(OperationRoots::allNormal(roots), fs, sink);
}

AppBuildsOutcome removeSupersededBuilds(const OperationRoots& roots, FileSystem& fs,
                                        ProgressSink* sink) {
    enterStage(sink, ProgressStage::appBuilds);
    AppBuildsOutcome out;
    for (auto& [bundleID, group] : groupByIdentifier(collectApplicationBuilds(roots, fs))) {
        if (group.size() < 2) {
            continue;
        }
        std::stable_sort(group.begin(), group.end(), buildKeepsBefore);
        const AppInfo& kept = group.front();
        out.keptBuilds.push_back(kept.url);
        // Without the kept build as it was read, nothing proves the others superseded.
        if (const std::error_code ec = checkBuild(kept, fs)) {
            ++out.warningCount;
            out.failures.push_back(ItemFailure{kept.url, "comparing", ec});
            continue;
        }
        const StepNote note{.reason = "older build of " + shownBuild(kept),
                            .group = bundleID,
                            .keptItem = kept.url};
        fs.keepItem(kept.url, note);
        for (std::size_t i = 1; i < group.size(); ++i) {
            const AppInfo& build = group[i];
            if (build.inReference) {
                continue; // a build in a reference folder is never removed
            }
            std::error_code refusal = checkBuild(build, fs);
            if (!refusal) {
                refusal = checkKeptBuild(kept, fs);
                if (refusal == RemovalRefusal::keptItemGone ||
                    refusal == RemovalRefusal::keptItemChanged) {
                    ++out.warningCount;
                    out.failures.push_back(ItemFailure{kept.url, "comparing", refusal});
                    break;
                }
            }
            if (!refusal && build.identity->device == kept.identity->device &&
                build.identity->inode == kept.identity->inode) {
                refusal = RemovalRefusal::keptIsSameItem;
            }
            if (!refusal) {
                refusal = fs.trashItem(build.url, note);
            }
            if (refusal) {
                ++out.warningCount;
                out.failures.push_back(ItemFailure{build.url, "moving to the Trash", refusal});
                continue;
            }
            ++out.appBuildsRemoved;
            out.reclaimedBytes += build.size;
        }
    }
    return out;
}

} // namespace nuvato
