// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for Scan & Organize, as a whole process: one thread lists FOLDER, makes nine
// sub-folders in it and moves every regular file lying directly in it into one of them with one
// fstatat and one renameat2(RENAME_NOREPLACE) each. The sub-folder follows the name's extension,
// so each receives the files of some extensions, as category folders do.
//
//   rename_loop FOLDER

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int folderCount = 9;

int folderFor(const char* name) {
    const char* dot = std::strrchr(name, '.');
    unsigned hash = 2166136261u;
    for (const char* c = dot != nullptr ? dot : name; *c != '\0'; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    return static_cast<int>(hash % folderCount);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rename_loop FOLDER\n");
        return 2;
    }
    const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::string> names;
    DIR* listing = ::fdopendir(::dup(root));
    while (const dirent* entry = listing != nullptr ? ::readdir(listing) : nullptr) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    if (listing != nullptr) {
        ::closedir(listing);
    }
    int folders[folderCount];
    for (int i = 0; i < folderCount; ++i) {
        const std::string name = "sorted-" + std::to_string(i);
        if (::mkdirat(root, name.c_str(), 0755) != 0 && errno != EEXIST) {
            std::perror(name.c_str());
            return 1;
        }
        folders[i] = ::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    long moved = 0;
    long failed = 0;
    for (const std::string& name : names) {
        struct stat status;
        if (::fstatat(root, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        const int into = folders[folderFor(name.c_str())];
        if (::renameat2(root, name.c_str(), into, name.c_str(), RENAME_NOREPLACE) == 0) {
            ++moved;
        } else {
            ++failed;
        }
    }
    std::printf("%ld moved, %ld failed\n", moved, failed);
    return failed == 0 ? 0 : 1;
}
