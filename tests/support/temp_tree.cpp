// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_tree.h"

#include "support/isolated_home.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace nuvato::test {
namespace {

// Builds a throwaway folder tree for a test, points the process's home and XDG variables into it,
// and undoes both at the end. The constructor makes the folders before it changes the environment,
// and the destructor puts the saved values back before deleting the tree. The fixture helpers
// resolve their paths below work(), create missing parents and set times last, since writing would
// change them again. The Trash readers look at the folders below the isolated home.
std::optional<std::string> envValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Keeps apart a variable that was unset and one that was set but empty: the first is removed
// again, the second gets its empty value back.
void restoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

// Sets access and modification time alike, on a symbolic link itself rather than its target. A
// folder's time must be set after its contents are made, because adding an entry updates it.
void setTimeNoFollow(const Path& path, Timestamp modified) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = ns / 1'000'000'000;
    times[0].tv_nsec = ns % 1'000'000'000;
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder,
    // which utimensat rejects. For -1.5 s the parts are -1 and -500,000,000; borrowing a second
    // gives -2 and 500,000,000.
    if (times[0].tv_nsec < 0) {
        times[0].tv_nsec += 1'000'000'000;
        times[0].tv_sec -= 1;
    }
    times[1] = times[0];
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed: " + path.string());
    }
}

} // namespace

// The environment belongs to the whole process, so trees that overlap must be destroyed in reverse
// order of construction; otherwise a variable ends up pointing into a deleted folder.
TempTree::TempTree() {
    const Path base = isolateProcessHome().parent_path();
    std::string pattern = (base / "nuvato-test-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself, so root_ can only be taken from it
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    std::filesystem::create_directories(work());
    std::filesystem::create_directories(home() / ".local" / "share");
    savedHome_ = envValue("HOME");
    savedDataHome_ = envValue("XDG_DATA_HOME");
    savedStateHome_ = envValue("XDG_STATE_HOME");
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_DATA_HOME", (home() / ".local" / "share").c_str(), 1);
    setenv("XDG_STATE_HOME", stateHome().c_str(), 1);
}

TempTree::~TempTree() {
    restoreEnv("HOME", savedHome_);
    restoreEnv("XDG_DATA_HOME", savedDataHome_);
    restoreEnv("XDG_STATE_HOME", savedStateHome_);
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

Path TempTree::file(const Path& relative, std::string_view contents,
                    std::optional<Timestamp> modified) {
    Path full = path(relative);
    std::filesystem::create_directories(full.parent_path());
    {
        // The inner block closes the stream before the time is set; a buffered write flushed later
        // would overwrite the chosen time.
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + full.string());
        }
    }
    if (modified) {
        setTimeNoFollow(full, *modified);
    }
    return full;
}

Path TempTree::sizedFile(const Path& relative, std::size_t size, unsigned seed,
                         std::optional<Timestamp> modified) {
    std::string contents(size, '\0');
    // Adding 1 keeps seed 0 from giving a zero state, which the xor and shift steps below could
    // never leave.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL * (seed + 1);
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Keeps the low byte of the state. The sequence does not depend on size, so a shorter file
        // with the same seed is a prefix of a longer one.
        contents[i] = static_cast<char>(state);
    }
    return file(relative, contents, modified);
}

Path TempTree::folder(const Path& relative, std::optional<Timestamp> modified) {
    Path full = path(relative);
    std::filesystem::create_directories(full);
    if (modified) {
        setTimeNoFollow(full, *modified);
    }
    return full;
}

Path TempTree::symlink(const Path& relative, const Path& target) {
    Path full = path(relative);
    std::filesystem::create_directories(full.parent_path());
    // The target is stored as given: it need not exist, and a relative one is resolved from the
    // link's own folder.
    std::filesystem::create_symlink(target, full);
    return full;
}

void TempTree::setModified(const Path& relative, Timestamp modified) {
    setTimeNoFollow(path(relative), modified);
}

bool TempTree::exists(const Path& relative) const {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path(relative).c_str(), &st) == 0;
}

std::string TempTree::read(const Path& relative) const {
    return readFile(path(relative));
}

std::string readFile(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

namespace {
std::vector<std::string> sortedNames(const Path& folder) {
    std::vector<std::string> result;
    std::error_code ec;
    // With the error code, a folder that is absent, such as a Trash not yet used, gives an empty
    // list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
}
} // namespace

std::vector<std::string> TempTree::names(const Path& relative) const {
    return sortedNames(relative.empty() ? work() : path(relative));
}

std::vector<std::string> TempTree::trashedNames() const {
    return sortedNames(trash() / "files");
}

std::string TempTree::trashInfo(const std::string& trashedName) const {
    std::ifstream in(trash() / "info" / (trashedName + ".trashinfo"), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

Timestamp fixtureTime(long long secondsAfter) {
    // Offsets count whole seconds and may be negative: 60 gives 1704067260 and -1 gives
    // 1704067199.
    return Timestamp(std::chrono::seconds(1704067200LL + secondsAfter));
}

} // namespace nuvato::test
