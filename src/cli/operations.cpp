/*
 * Keeps one fixed table that ties the name of each operation subcommand to a FileScanner member
 * function and its help texts. cliOperations() gives out the whole table, and findOperation()
 * looks up a single row by name. Both refer to the same static array, so a span or row pointer
 * obtained from them needs no owner and stays valid while the program runs.
 */
#include "cli/operations.h"

#include <array>

namespace nuvato::cli {
namespace {

// The entries are positional and follow the member order of CliOperation: name, runner, summary,
// description. The array's size is part of its type, so a sixth row needs the 5 raised as well. A
// size larger than the number of rows would compile, but leave an entry with an empty name and a
// null runner.
const std::array<CliOperation, 5> operations{{
    {"scan-organize", &FileScanner::scanAndOrganize,
     "move loose files and apps into category folders",
     "Moves the files and application bundles lying directly in each FOLDER into category\n"
     "folders (Documents, Images, Videos, ...) under \"Nuvato Organized\" inside that FOLDER.\n"
     "Hidden items and sub-folders stay where they are. Nothing is removed, and no move\n"
     "overwrites an existing item: a taken name becomes \"name (2)\".\n"},
    {"group", &FileScanner::groupFiles, "group loose items by type and name family",
     "Moves the loose items lying directly in each FOLDER into type folders (Photos,\n"
     "Invoices, ...) under \"Nuvato Organized\", and two or more items of one type that share a\n"
     "name family into a family folder below their type folder. Nothing is removed, and no\n"
     "move overwrites an existing item.\n"},
    {"merge", &FileScanner::mergeFiles,
     "move old app builds, duplicate folders and duplicate files to the Trash",
     "Below each FOLDER, moves superseded application builds, then folders whose contents\n"
     "equal another folder's, then exact duplicate files to the Trash, in that order. One\n"
     "member of every set of equals stays where it is.\n"},
    {"delete-duplicates", &FileScanner::deleteDuplicates,
     "move byte-identical copies to the Trash, keeping the newest",
     "Finds byte-identical files below each FOLDER (by size, then a sampled fingerprint, then\n"
     "SHA-256), keeps the newest copy of each and moves the other copies to the Trash.\n"},
    {"latest-bills", &FileScanner::organizeLatestBills,
     "keep one file per bill and period, move other revisions to the Trash",
     "Finds bill and invoice files below each FOLDER, reads a vendor and a billing period from\n"
     "each name, keeps one file per vendor and period and moves the other revisions to the\n"
     "Trash. Bills of different periods are never touched.\n"},
}};

} // namespace

std::span<const CliOperation> cliOperations() {
    return operations;
}

// Returns null for an unknown name, so callers test the result first. The match is exact and
// case-sensitive: "Merge" does not find "merge".
const CliOperation* findOperation(std::string_view name) {
    for (const CliOperation& operation : operations) {
        if (operation.name == name) {
            return &operation;
        }
    }
    return nullptr;
}

} // namespace nuvato::cli
