// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shared preamble of the listing engines' tests (Scan & Organize and Group): what a run counts,
// each number under its name, what the folders hold afterwards, and the one form of their case
// tables.

#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace nuvato::test {

// lstat's size of an item (a link's own size); fails the test when there is nothing there.
std::int64_t lstatSize(const Path& path);

// What a listing engine counts in one run. groupsCreated is Group's alone.
struct ListingCounts {
    std::int64_t totalFiles = 0;
    std::int64_t movedCount = 0;
    std::int64_t warningCount = 0;
    std::int64_t foldersExamined = 0;
    std::int64_t groupsCreated = 0;

    friend bool operator==(const ListingCounts&, const ListingCounts&) = default;
};

// "{totalFiles 4, movedCount 3, ...}" in a failed expectation.
void PrintTo(const ListingCounts& counts, std::ostream* out);

// The counts of either listing engine's result.
template <typename Result>
ListingCounts countsOf(const Result& result) {
    ListingCounts counts{.totalFiles = result.totalFiles,
                         .movedCount = result.movedCount,
                         .warningCount = result.warningCount,
                         .foldersExamined = result.foldersExamined};
    if constexpr (requires { result.groupsCreated; }) {
        counts.groupsCreated = result.groupsCreated;
    }
    return counts;
}

// Folders below the tree's work folder and the names each holds afterwards, sorted.
using FolderContents = std::vector<std::pair<std::string, std::vector<std::string>>>;

void expectFolderContents(const TempTree& tree, const FolderContents& folders);

// Roots written relative to the tree's work folder, or absolute.
std::vector<Path> rootsIn(const TempTree& tree, const std::vector<std::string>& roots);

// One case of a table: a tree, the roots to give, the counts expected and the folders afterwards.
struct ListingCase {
    const char* name;
    std::function<void(TempTree&)> setup;
    std::vector<std::string> roots; // relative to the tree's work folder unless absolute
    ListingCounts expected;
    FolderContents folders;
};

// One fault: how it is injected into a fixed tree, and what the run counts and leaves on disk.
struct ListingFaultCase {
    const char* name;
    std::function<void(FaultyFileSystem&, TempTree&)> inject;
    ListingCounts expected;
    FolderContents folders;
};

} // namespace nuvato::test
