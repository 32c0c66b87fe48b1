// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Benchmark corpora: scratch folders and folders of loose small files, built quickly on many
// threads so that rebuilding a corpus before every timed run stays cheap.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace nuvato::bench {

using Path = std::filesystem::path;

// A fresh folder for one benchmark program, removed with everything in it on destruction. It lies
// below $NUVATO_BENCH_DIR when that is set, else below the system's temporary folder.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const Path& path() const { return path_; }

private:
    Path path_;
};

// The name of loose file `index`: "loose-0000042.txt". The extension follows the nine categories
// in declaration order (documents, images, videos, audio, archives, code, applications, bills,
// other), so file i falls in category i % 9 and every category folder receives the same share.
std::string looseFileName(std::size_t index);

// Writes `count` files of `size` bytes directly into `folder` (made if missing), named by
// looseFileName(0 .. count-1). Returns false when a file could not be written.
bool writeLooseFiles(const Path& folder, std::size_t count, std::size_t size = 64);

// Removes everything inside `folder`, which stays, empty.
void emptyFolder(const Path& folder);

} // namespace nuvato::bench
