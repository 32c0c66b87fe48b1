// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A seeded generator of messy folder trees for the data-safety tests, and an inventory of a tree
// by item (device and inode) rather than by path, so that a test can tell what moved, what went
// to the Trash and whether anything was lost or overwritten.

#include "core/platform/file_system.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nuvato::test {

// A small, fast generator with the same sequence on every platform (std::uniform_int_distribution
// is not), so a printed seed replays the same tree anywhere.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // 0 <= value < bound (bound > 0).
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }
    // True with the given chance in percent.
    bool percent(unsigned chance) { return below(100) < chance; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

struct RandomTree {
    std::uint64_t seed = 0;
    Path base;
    // The folders to hand to an engine: the top-level folders in some order, sometimes repeated,
    // a sub-folder of another root, a spelling with "." and "..", or a link to a root.
    std::vector<Path> roots;
    // Now and then the user's data folder, and with it the Trash, lies inside a chosen folder
    // (XDG_DATA_HOME=dataHome), its Trash already holding an item; empty otherwise.
    Path dataHome;
};

// Builds a fresh tree below base (which must exist and be empty): nested folders; files that share
// contents, sizes and modification times; copies of whole folders, some carrying hidden folders,
// links, empty folders and ".bundle" folders, now and then with one of those changed in the copy
// only; bills and their revisions, and monthly bills of one vendor dated by numbers;
// application bundles with XML property lists (some damaged, some without identifier); hidden
// items; symbolic and hard links; empty files; names with spaces, unicode and invalid UTF-8; and
// now and then the output of an earlier run ("Nuvato Organized").
RandomTree makeRandomTree(const Path& base, std::uint64_t seed);

// One item of a tree and every name it has there.
struct InventoryItem {
    ItemType type = ItemType::other;
    std::int64_t size = 0;
    Timestamp modified{};
    std::uint64_t contentHash = 0; // of the bytes, for regular files
    std::string linkTarget;        // for symbolic links
    std::vector<Path> paths;       // sorted
};

struct Inventory {
    std::map<FileId, InventoryItem> items;
    std::map<Path, FileId> byPath;

    [[nodiscard]] const InventoryItem* find(const Path& path) const;
};

// Every item below folder (not the folder itself), links not followed, leaving out `excluding`
// and everything below it. An absent folder gives an empty inventory.
Inventory takeInventory(const Path& folder, const Path& excluding = {});

// The same hash takeInventory uses for file contents.
std::uint64_t contentHashOf(std::string_view bytes);

// The promise every engine keeps, as gtest failures: every item of `before` is still in `tree` or
// in `trash` (the inventory of the Trash's files/ folder), of the same type, with the same
// contents and modification time (or link target) and the same number of names; and no file or
// link appeared that was not there before (a replaced file shows as one lost and one new).
void expectNothingLost(const Inventory& before, const Inventory& tree, const Inventory& trash);

// Every item in the Trash (trashRoot/files) has its info/NAME.trashinfo, whose Path= names a place
// where that very item was before; and no info file is left without its item.
// Items in `alreadyTrashed` (by name) were there before the run and are left out.
void expectTrashInfoPointsHome(const Path& trashRoot, const Inventory& before,
                               const Inventory& trash,
                               const std::vector<Path>& alreadyTrashed = {});

// The items directly in trashRoot/files, by name.
std::vector<Path> trashedItems(const Path& trashRoot);

} // namespace nuvato::test
