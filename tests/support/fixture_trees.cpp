// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fixture_trees.h"

namespace nuvato::test {

// Fills Inbox with six files in which an equal size and an equal third argument mark the members
// of a group. The fixtureTime argument differs within a group, so its copies can be ordered by
// age.
void writeTwoDuplicateGroups(TempTree& tree) {
    tree.sizedFile("Inbox/new.txt", 3000, 7, fixtureTime(30));
    tree.sizedFile("Inbox/old.txt", 3000, 7, fixtureTime(20));
    tree.sizedFile("Inbox/older.txt", 3000, 7, fixtureTime(10));
    tree.sizedFile("Inbox/b.bin", 500, 8, fixtureTime(20));
    tree.sizedFile("Inbox/b copy.bin", 500, 8, fixtureTime(10));
    tree.sizedFile("Inbox/other.txt", 1000, 9, fixtureTime(10));
}

} // namespace nuvato::test
