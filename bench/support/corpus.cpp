// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/corpus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nuvato::bench {
namespace {

// One extension per category, in the categories' declaration order; no name holds a bill word
// except the bills' own.
constexpr std::array<const char*, 9> categoryEndings = {
    ".txt", ".jpg", ".mov", ".mp3", ".zip", ".py", ".app", "-invoice.pdf", ".dat"};

// hardware_concurrency() may return 0 when the count is unknown; the lower bound then still gives
// one thread.
unsigned builderThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

// Runs body(begin, end) over [0, count) cut into one slice per thread.
template <typename Body>
void inSlices(std::size_t count, Body body) {
    const unsigned threads = builderThreads();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        // Multiplying before dividing makes neighbouring slices meet without gap or overlap: 10
        // items on 4 threads give 0-2, 2-5, 5-7 and 7-10. With fewer items than threads some
        // slices are empty, so a body must accept begin == end.
        const std::size_t begin = count * t / threads;
        const std::size_t end = count * (t + 1) / threads;
        // The bounds are copied because they change with each turn; body can be taken by reference
        // because every thread is joined before this function returns.
        pool.emplace_back([&body, begin, end] { body(begin, end); });
    }
    for (auto& thread : pool) {
        thread.join();
    }
}

} // namespace

ScratchFolder::ScratchFolder(std::string_view tag) {
    const char* base = std::getenv("NUVATO_BENCH_DIR");
    const Path parent =
        base != nullptr && *base != '\0' ? Path(base) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / ("nuvato-bench-" + std::string(tag) + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in place, so path_ can only be taken from the
    // pattern afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // Emptied first, since remove() takes a folder only when nothing is left in it.
    emptyFolder(path_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::string looseFileName(std::size_t index) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "loose-%07zu", index);
    // Index 10 gives 10 % 9 = 1, hence "loose-0000010.jpg".
    return std::string(digits) + categoryEndings[index % categoryEndings.size()];
}

bool writeLooseFiles(const Path& folder, std::size_t count, std::size_t size) {
    std::filesystem::create_directories(folder);
    const std::string contents(size, 'x');
    // Shared by all slices, which only ever lower it, so one failure is enough to make the result
    // false.
    std::atomic<bool> ok{true};
    inSlices(count, [&](std::size_t begin, std::size_t end) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            ok = false;
            return;
        }
        for (std::size_t i = begin; i < end; ++i) {
            const int fd = ::openat(dir, looseFileName(i).c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            // A short write counts as a failure too, but the loop goes on with the remaining
            // files.
            if (fd < 0 || ::write(fd, contents.data(), contents.size()) !=
                              static_cast<ssize_t>(contents.size())) {
                ok = false;
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
        ::close(dir);
    });
    return ok;
}

void emptyFolder(const Path& folder) {
    // The large folders are spread over threads by name; anything else goes in one pass.
    std::vector<Path> entries;
    std::error_code ec;
    // The listing is read to its end before anything is removed, so removals cannot disturb it. A
    // folder that cannot be opened yields no entries.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        entries.push_back(entry.path());
    }
    std::vector<Path> files;
    std::vector<Path> folders;
    for (const Path& entry : entries) {
        // symlink_status does not follow links, so a link to a folder is unlinked like a file and
        // its target is left alone.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, ec))) {
            emptyFolder(entry);
            folders.push_back(entry);
        } else {
            files.push_back(entry);
        }
    }
    inSlices(files.size(), [&files](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            ::unlink(files[i].c_str());
        }
    });
    for (const Path& sub : folders) {
        ::rmdir(sub.c_str());
    }
}

} // namespace nuvato::bench
