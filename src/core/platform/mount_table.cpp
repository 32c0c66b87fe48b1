// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/mount_table.h"

#include "core/platform/unique_fd.h"

#include <array>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace nuvato {
namespace {

// mountinfo writes space, tab, newline and backslash in a path as three octal digits.
std::string unescapeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash counts as an escape only with three octal digits behind it; otherwise it is
        // copied as it stands. For \040 the sum is 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            // Skips the three digits; the loop's own step then passes the backslash.
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// The fields are views into the line, valid only as long as its text. Runs of spaces produce no
// empty fields, so the positions used by parseLine stay fixed.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find(' ', start);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start) {
            fields.push_back(line.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return fields;
}

// The whole text must be the number: "8x" fails because parsing stops before the end, and empty or
// too large values fail as well. After a false, value may already have been changed, so it must
// not be used.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<MountEntry> parseLine(std::string_view line) {
    // id parent major:minor root mountpoint options [optional fields...] - type source options
    const auto fields = splitFields(line);
    // Six fixed fields and at least one more, the separator when there are no optional fields.
    if (fields.size() < 7) {
        return std::nullopt;
    }
    MountEntry entry;
    const std::string_view numbers = fields[2];
    const auto colon = numbers.find(':');
    unsigned major = 0;
    unsigned minor = 0;
    // The colon test has to come before the two substr calls, which rely on its position. "8:1"
    // gives major 8 and minor 1.
    if (!parseNumber(fields[0], entry.mountId) || colon == std::string_view::npos ||
        !parseNumber(numbers.substr(0, colon), major) ||
        !parseNumber(numbers.substr(colon + 1), minor)) {
        return std::nullopt;
    }
    // Packed with makedev so that it can be compared with an st_dev.
    entry.device = static_cast<std::uint64_t>(makedev(major, minor));
    entry.mountPoint = unescapeOctal(fields[4]);
    // The number of optional fields varies, so the type is found from the lone "-": with one
    // optional field the dash is at index 7 and the type at 8. The bound keeps i + 1 inside the
    // list.
    for (std::size_t i = 6; i + 1 < fields.size(); ++i) {
        if (fields[i] == "-") {
            entry.fileSystemType = std::string(fields[i + 1]);
            break;
        }
    }
    return entry;
}

} // namespace

std::vector<MountEntry> parseMountTable(std::string_view text) {
    std::vector<MountEntry> mounts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a final newline end is npos and substr takes the rest, so the last line is still
        // parsed.
        const std::string_view line = text.substr(0, end);
        // A line that cannot be parsed is dropped and the others are kept.
        if (auto entry = parseLine(line)) {
            mounts.push_back(std::move(*entry));
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return mounts;
}

std::vector<MountEntry> readMountTable() {
    const UniqueFd fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return {};
    }
    std::string text;
    std::array<char, 65536> buffer{};
    // One read may return just a part of the table. The pieces are joined before parsing, so a
    // line split between two reads is whole again.
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return parseMountTable(text);
}

// Compares whole names, which is why cgroup and cgroup2 are both listed. A type not in the list,
// such as tmpfs, gives false.
bool isPseudoFileSystem(std::string_view type) {
    static constexpr std::string_view pseudo[] = {
        "proc",        "sysfs",      "cgroup",   "cgroup2", "devpts",    "mqueue",     "debugfs",
        "tracefs",     "securityfs", "pstore",   "bpf",     "configfs",  "fusectl",    "autofs",
        "binfmt_misc", "hugetlbfs",  "efivarfs", "nsfs",    "selinuxfs", "rpc_pipefs", "devtmpfs"};
    for (const std::string_view name : pseudo) {
        if (type == name) {
            return true;
        }
    }
    return false;
}

std::error_code itemMountOf(const Path& path, bool followLinks, ItemMount& mount) {
    struct statx sx {};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) != 0) {
        return lastSystemError();
    }
    // Built the same way as MountEntry::device, so an item can be matched to its mounts by device.
    mount.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    mount.inode = sx.stx_ino;
    mount.isDirectory = S_ISDIR(sx.stx_mode);
    // stx_mask tells which fields the kernel filled in. Without the bit the id means nothing, so
    // it is left unset and not given as 0.
    mount.mountId = (sx.stx_mask & STATX_MNT_ID) != 0 ? std::optional<std::uint64_t>(sx.stx_mnt_id)
                                                      : std::nullopt;
    // The attribute counts only if the kernel says it supports it, so false means either no mount
    // root or not known.
    mount.isMountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                        (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return {};
}

} // namespace nuvato
