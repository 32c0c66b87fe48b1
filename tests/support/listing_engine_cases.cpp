// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/listing_engine_cases.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nuvato::test {

// Gives the listing tests their shared checks: sizes read without following links, counts printed
// by field name, and folder contents compared name by name. Failures go through EXPECT, so a test
// carries on after one and reports the rest.
std::int64_t lstatSize(const Path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_size;
}

void PrintTo(const ListingCounts& counts, std::ostream* out) {
    *out << "{totalFiles " << counts.totalFiles << ", movedCount " << counts.movedCount
         << ", warningCount " << counts.warningCount << ", foldersExamined "
         << counts.foldersExamined << ", groupsCreated " << counts.groupsCreated << "}";
}

void expectFolderContents(const TempTree& tree, const FolderContents& folders) {
    for (const auto& [folder, names] : folders) {
        EXPECT_EQ(tree.names(folder), names) << folder;
    }
}

std::vector<Path> rootsIn(const TempTree& tree, const std::vector<std::string>& roots) {
    std::vector<Path> paths;
    for (const std::string& root : roots) {
        // An absolute string is kept as it stands; "Inbox" becomes the Inbox below the work
        // folder.
        paths.push_back(Path(root).is_absolute() ? Path(root) : tree.work() / root);
    }
    return paths;
}

} // namespace nuvato::test
