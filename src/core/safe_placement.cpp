#include "core/safe_placement.h"

#include <array>
#include <string>
#include <vector>

namespace nuvato {
namespace {

// The operating-system folders no engine may walk, compared as exact, case-sensitive paths. The
// first six are the classic system roots; the rest are where Linux keeps its own system.
constexpr std::array<std::string_view, 16> protectedRoots = {
    "/System", "/Library", "/private", "/bin", "/sbin", "/usr",   "/etc",   "/boot",
    "/dev",    "/proc",    "/sys",     "/run", "/lib",  "/lib32", "/lib64", "/libx32",
};

bool isProtected(std::string_view path) {
    if (path == "/") {
        return true;
    }
    for (const std::string_view root : protectedRoots) {
        if (path.size() >= root.size() && path.substr(0, root.size()) == root &&
            (path.size() == root.size() || path[root.size()] == '/')) {
            return true;
        }
    }
    return false;
}

// The path with every link resolved, as far as the path exists; nothing when it cannot be read.
std::optional<Path> resolvedPath(const Path& path) {
    std::error_code ec;
    Path resolved = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return standardizedPath(resolved);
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

bool lightningSafeRoot(const Path& folder) {
    const Path standardized = standardizedPath(folder);
    if (isProtected(standardized.native())) {
        return false;
    }
    // A link may lead into a protected folder under an innocent name; test where it really goes,
    // both for the folder as given and for its standardized form (".." after a link differs).
    Path asGiven = folder;
    if (!asGiven.is_absolute()) {
        std::error_code ec;
        asGiven = std::filesystem::current_path(ec) / folder;
    }
    for (const Path& form : {asGiven, standardized}) {
        if (const auto resolved = resolvedPath(form)) {
            if (isProtected(resolved->native())) {
                return false;
            }
        }
    }
    return true;
}

Path lightningUniqueDestination(std::string_view sourceName, const Path& folder,
                                FileSystem& manager) {
    Path candidate = folder / Path(std::string(sourceName));
    if (!manager.exists(candidate)) {
        return candidate;
    }
    const auto [base, extension] = splitExtension(sourceName);
    for (std::uint64_t n = 2;; ++n) {
        std::string name(base);
        name += " (";
        name += std::to_string(n);
        name += ')';
        if (!extension.empty()) {
            name += '.';
            name += extension;
        }
        candidate = folder / Path(std::move(name));
        if (!manager.exists(candidate)) {
            return candidate;
        }
    }
}

} // namespace nuvato
