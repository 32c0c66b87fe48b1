// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A corpus for duplicate finders: nested folders of files with chosen shares of copies, empty
// files, links and near misses (equal size, equal first and last 4 KiB, different middles), built
// on several threads from a seed, so that every build of one recipe is the same tree.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace nuvato::bench {

using Path = std::filesystem::path;

struct DuplicateCorpusSpec {
    std::size_t entries = 100000; // files, empty files and links together
    std::size_t minSize = 512;    // sizes of the other files are log-uniform in [min, max]
    std::size_t maxSize = 160 * 1024;
    double copyShare = 0.20;     // byte-identical copies of another file, elsewhere in the tree
    double nearMissShare = 0.01; // in pairs
    double emptyShare = 0.01;
    double linkShare = 0.01;    // symbolic links to a file of the corpus
    std::size_t largeFiles = 8; // 8 to 32 MiB each, half of them copied once
    std::size_t filesPerFolder = 100;
    unsigned seed = 1;
};

struct DuplicateCorpusStats {
    std::size_t regularFiles = 0; // empty ones included
    std::size_t copies = 0;       // files that are a copy of an earlier one
    std::size_t emptyFiles = 0;
    std::size_t links = 0;
    std::size_t folders = 0;
    std::uint64_t bytes = 0;
    bool ok = true; // false when something could not be written
};

// The recipe of the growth figures: small files (256 B to 16 KiB), no large ones.
DuplicateCorpusSpec growthCorpusSpec(std::size_t entries);

// Writes the corpus into `root` (made if missing; expected empty).
DuplicateCorpusStats writeDuplicateCorpus(const Path& root, const DuplicateCorpusSpec& spec,
                                          unsigned threads = 8);

// Moves everything in the freedesktop.org Trash at `trash` back to where its .trashinfo says it
// came from, and removes the info files. Returns the number of items put back.
std::size_t restoreFromTrash(const Path& trash);

} // namespace nuvato::bench
