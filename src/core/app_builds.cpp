// The application-build stage of Merge, in three steps: collect the bundles directly in the roots
// with their property lists, group them by bundle identifier, and keep the newest build of each
// group. Bundles are compared by what their Info.plist says, never by name.

#include "core/app_builds.h"

#include "core/engine_intake.h"
#include "core/localized_order.h"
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

// The sum of the regular files below the bundle, hidden ones and nested packages included.
std::int64_t bundleSize(const Path& bundle, FileSystem& fs) {
    WalkOptions everything;
    everything.skipHidden = false;
    everything.skipPackageDescendants = false;
    std::error_code ec;
    auto walk = fs.walk(bundle, everything, ec);
    if (!walk) {
        return 0;
    }
    std::int64_t total = 0;
    while (auto entry = walk->next()) {
        if (entry->values && entry->values->isRegularFile.value_or(false)) {
            total += entry->values->fileSize.value_or(0);
        }
    }
    return total;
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
    info.size = bundleSize(child.path, fs);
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

bool newerBuild(const AppInfo& a, const AppInfo& b) {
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
    std::vector<AppInfo> builds;
    // One bundle reached through two roots is one build: it must never supersede itself. The
    // file stage of the same run reports the roots it cannot walk.
    EngineProblems unreported;
    RootWalk walk(fs, unreported, RootReports::quiet);
    walk.listChildren(roots, [&](const WalkEntry& child) {
        // A link named like a bundle is no build of its own: taken for one, it could outrank the
        // very bundle it points to and send that to the Trash.
        if (!isApplicationBundle(child)) {
            return;
        }
        if (auto info = readBuild(child, fs)) {
            builds.push_back(std::move(*info));
        }
    });
    return builds;
}

AppBuildsOutcome removeSupersededBuilds(const std::vector<Path>& roots, FileSystem& fs,
                                        ProgressSink* sink) {
    enterStage(sink, ProgressStage::appBuilds);
    AppBuildsOutcome out;
    for (auto& [bundleID, group] : groupByIdentifier(collectApplicationBuilds(roots, fs))) {
        if (group.size() < 2) {
            continue;
        }
        std::stable_sort(group.begin(), group.end(), newerBuild);
        out.keptBuilds.push_back(group.front().url);
        for (std::size_t i = 1; i < group.size(); ++i) {
            if (fs.trashItem(group[i].url)) {
                ++out.warningCount;
                continue;
            }
            ++out.appBuildsRemoved;
            out.reclaimedBytes += group[i].size;
        }
    }
    return out;
}

} // namespace nuvato
