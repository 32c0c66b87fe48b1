// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small trees that suites of several layers build the same way.

#include "support/temp_tree.h"

namespace nuvato::test {

// In "Inbox": a group of three copies of 3000 bytes (new.txt, old.txt, older.txt, newest first),
// a group of two of 500 (b.bin, "b copy.bin"), and other.txt without a twin.
void writeTwoDuplicateGroups(TempTree& tree);

} // namespace nuvato::test
