// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/safe_placement.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace nuvato {
namespace {

// The operating-system folders no engine may walk, compared as exact, case-sensitive paths: each
// with everything below it. The first six are the classic system roots; the rest are where Linux
// keeps its own system, its add-on software (/opt) and its services' data (/var).
constexpr std::array<std::string_view, 18> protectedTrees = {
    "/System", "/Library", "/private", "/bin", "/sbin",  "/usr",   "/etc",    "/boot", "/dev",
    "/proc",   "/sys",     "/run",     "/lib", "/lib32", "/lib64", "/libx32", "/opt",  "/var",
};
// Inside a protected tree, yet anyone's place for scratch files.
constexpr std::array<std::string_view, 1> openTrees = {"/var/tmp"};
// Protected themselves only: every user's folder lies below them.
constexpr std::array<std::string_view, 3> protectedFolders = {"/", "/srv", "/home"};

bool isAtOrBelow(std::string_view path, std::string_view root) {
    return path.size() >= root.size() && path.substr(0, root.size()) == root &&
           (path.size() == root.size() || path[root.size()] == '/');
}

template <std::size_t N>
bool anyAtOrBelow(std::string_view path, const std::array<std::string_view, N>& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](std::string_view root) { return isAtOrBelow(path, root); });
}

// By the path's text alone.
bool isProtectedText(std::string_view path) {
    if (std::find(protectedFolders.begin(), protectedFolders.end(), path) !=
        protectedFolders.end()) {
        return true;
    }
    return anyAtOrBelow(path, protectedTrees) && !anyAtOrBelow(path, openTrees);
}

// The protected places as this system has them, by device and inode: a link, a bind mount or a
// second spelling leads to the same folder.
struct ProtectedIds {
    std::set<FileId> trees;
    std::set<FileId> open;
    std::set<FileId> folders;

    explicit ProtectedIds(FileSystem& fs) {
        const auto add = [&fs](const auto& paths, std::set<FileId>& ids) {
            for (const std::string_view path : paths) {
                ItemStatus status;
                // "/." follows the place when it is itself a link (/lib on merged-/usr systems).
                if (!fs.status(Path(std::string(path)) / ".", status)) {
                    ids.insert(status.id);
                }
            }
        };
        add(protectedTrees, trees);
        add(openTrees, open);
        add(protectedFolders, folders);
    }
};

constexpr int maximumLinkHops = 40;

bool isSafe(const Path& folder, FileSystem& fs, const ProtectedIds& ids, int hops);

// Judges the folder the path really leads to, climbing its real parents by "..". Where the path
// does not exist, its nearest existing folder decides, and a dangling link is followed by its
// text, so a folder a later step would create there is judged too.
bool isSafeOnDisk(const Path& path, FileSystem& fs, const ProtectedIds& ids, int hops) {
    Path existing = path;
    Path rest;
    ItemStatus folder;
    while (fs.status(existing / ".", folder)) {
        ItemStatus item;
        std::string text;
        if (!fs.status(existing, item) && item.type == ItemType::symlink &&
            !fs.readLinkTarget(existing, text)) {
            const Path target(std::move(text));
            if (hops >= maximumLinkHops) {
                return false; // a loop of links leads nowhere safe
            }
            const Path resolved = target.is_absolute() ? target : existing.parent_path() / target;
            return isSafe(rest.empty() ? resolved : resolved / rest, fs, ids, hops + 1);
        }
        if (!existing.has_relative_path()) {
            return true; // nothing of it is readable: nothing to judge
        }
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
    const bool exact = rest.empty();
    Path up = existing / ".";
    ItemStatus current = folder;
    for (bool first = true;; first = false) {
        if (ids.open.contains(current.id)) {
            return true;
        }
        if (ids.trees.contains(current.id) ||
            (first && exact && ids.folders.contains(current.id))) {
            return false;
        }
        up /= "..";
        ItemStatus parent;
        if (fs.status(up, parent) || parent.id == current.id) {
            return true;
        }
        current = parent;
    }
}

bool isSafe(const Path& folder, FileSystem& fs, const ProtectedIds& ids, int hops) {
    const Path standardized = standardizedPath(folder);
    if (isProtectedText(standardized.native())) {
        return false;
    }
    // As given and standardized: ".." after a link climbs from where the link leads.
    Path asGiven = folder;
    if (!asGiven.is_absolute()) {
        std::error_code ec;
        asGiven = std::filesystem::current_path(ec) / folder;
    }
    return isSafeOnDisk(asGiven, fs, ids, hops) && isSafeOnDisk(standardized, fs, ids, hops);
}

// Splits at the last "." of the name; leading dots belong to the base, so ".profile" and "..." have
// no extension while ".config.json" has "json". A name ending in "." has none either, so its dot
// stays where it was.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
    const std::size_t firstNonDot = name.find_first_not_of('.');
    if (firstNonDot == std::string_view::npos) {
        return {name, {}};
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < firstNonDot || dot + 1 == name.size()) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// The longest name a Linux file system takes, in bytes.
constexpr std::size_t nameLimit = 255;

// "base (n).extension", the base shortened at a character boundary where the whole would not fit.
std::string numberedName(std::string_view base, std::string_view extension, std::uint64_t n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    if (!extension.empty()) {
        suffix += '.';
        suffix += extension;
    }
    const std::size_t room = nameLimit > suffix.size() ? nameLimit - suffix.size() : 0;
    if (base.size() > room) {
        std::size_t end = room;
        while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) {
            --end;
        }
        base = base.substr(0, end);
    }
    return std::string(base) + suffix;
}

// sourceName, else the first of "name (n).ext" for n = 2, 3, ... that is not taken.
template <typename Taken>
std::string firstFreeName(std::string_view sourceName, const Taken& isTaken) {
    std::string candidate(sourceName);
    if (!isTaken(candidate)) {
        return candidate;
    }
    const auto [base, extension] = splitExtension(sourceName);
    for (std::uint64_t n = 2;; ++n) {
        candidate = numberedName(base, extension, n);
        if (!isTaken(candidate)) {
            return candidate;
        }
    }
}

} // namespace

Path standardizedPath(const Path& path) {
    std::string text = path.native();
    if (text.empty() || text.front() != '/') {
        std::error_code ec;
        const Path current = std::filesystem::current_path(ec);
        text = (ec ? std::string("/") : current.native()) + "/" + text;
    }
    std::vector<std::string_view> components;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (!components.empty()) {
                components.pop_back();
            }
            continue;
        }
        components.push_back(component);
    }
    if (components.empty()) {
        return Path("/");
    }
    std::string standardized;
    standardized.reserve(text.size());
    for (const std::string_view component : components) {
        standardized += '/';
        standardized += component;
    }
    return Path(std::move(standardized));
}

bool lightningSafeRoot(const Path& folder, FileSystem& fs) {
    const ProtectedIds ids(fs);
    return isSafe(folder, fs, ids, 0);
}

Path lightningUniqueDestination(std::string_view sourceName, const Path& folder,
                                FileSystem& manager) {
    return folder / firstFreeName(sourceName, [&](const std::string& name) {
               return manager.exists(folder / Path(name));
           });
}

std::string lightningUniqueName(std::string_view sourceName, std::unordered_set<std::string>& taken,
                                FileSystem* manager, const Path& folder) {
    std::string name = firstFreeName(sourceName, [&](const std::string& candidate) {
        return taken.contains(candidate) ||
               (manager != nullptr && manager->exists(folder / Path(candidate)));
    });
    taken.insert(name);
    return name;
}

} // namespace nuvato
