// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/operations.h"

#include "controller/file_scanner.h"

#include <QFuture>
#include <array>

namespace nuvato {
namespace {

// Holds the table of operations and the adapters that let its entries start a FileScanner method
// through a plain function pointer. The method is a template argument of onFolders, so each
// instantiation is an ordinary function with the signature of OperationRunner. A caller gets an
// entry from operations() or findOperation() and calls its run or preview with a scanner and
// folders; the returned future comes straight from the method, or is already finished for arrange.
template <QFuture<void> (FileScanner::*runner)(const std::vector<Path>&)>
QFuture<void> onFolders(FileScanner& scanner, const std::vector<Path>& folders) {
    return (scanner.*runner)(folders);
}

// Sorts the displayed list before it returns, so the future is ready at once. The folders
// parameter is there only to fit OperationRunner.
QFuture<void> arrange(FileScanner& scanner, const std::vector<Path>& /*folders*/) {
    scanner.arrangeDisplayedFiles();
    return QtFuture::makeReadyFuture();
}

// The order of the entries is the order operations() hands out, and the array's size must grow
// with a new entry. The title must equal the emptySelectionTitle of the runner's texts, because
// the operation frame finds the journal's command name by it. Fields left out take the defaults of
// Operation: the folder operations rely on needsFolders and touchesDisk being true, while arrange
// sets both to false and leaves preview null, so a caller must test preview before calling it.
const std::array<Operation, 6> catalogue{{
    {.commandName = "scan-organize",
     .title = "Scan & Organize",
     .subtitle = "Sort files & apps",
     .symbol = "sparkles",
     .tint = "primary",
     .summary = "move loose files and apps into category folders",
     .description =
         "Moves the files and application bundles lying directly in each FOLDER into category\n"
         "folders (Documents, Images, Videos, ...) under \"Nuvato Organized\" inside that FOLDER.\n"
         "Hidden items and sub-folders stay where they are. Nothing is removed, and no move\n"
         "overwrites an existing item: a taken name becomes \"name (2)\".\n",
     .run = &onFolders<&FileScanner::scanAndOrganize>,
     .preview = &onFolders<&FileScanner::previewScanAndOrganize>},
    {.commandName = "group",
     .title = "Group",
     .subtitle = "Type & name families",
     .symbol = "rectangle.3.group",
     .tint = "cyan",
     .summary = "group loose items by type and name family",
     .description =
         "Moves the loose items lying directly in each FOLDER into type folders (Photos,\n"
         "Invoices, ...) under \"Nuvato Organized\", and two or more items of one type that share "
         "a\n"
         "name family into a family folder below their type folder. Nothing is removed, and no\n"
         "move overwrites an existing item.\n",
     .run = &onFolders<&FileScanner::groupFiles>,
     .preview = &onFolders<&FileScanner::previewGroupFiles>},
    {.commandName = "merge",
     .title = "Merge",
     .subtitle = "Files, folders & apps",
     .symbol = "arrow.triangle.merge",
     .tint = "purple",
     .summary = "move old app builds, duplicate folders and duplicate files to the Trash",
     .description =
         "Below each FOLDER, moves superseded application builds, then folders whose contents\n"
         "equal another folder's, then exact duplicate files to the Trash, in that order. One\n"
         "member of every set of equals stays where it is.\n",
     .run = &onFolders<&FileScanner::mergeFiles>,
     .preview = &onFolders<&FileScanner::previewMergeFiles>},
    {.commandName = "arrange",
     .title = "Arrange",
     .subtitle = "Sort A → Z (Dirs first)",
     .symbol = "arrow.up.and.down.text.horizontal",
     .tint = "blue",
     .summary = "sort the list of processed files, folders first, then by name",
     .description = "Sorts the list of files the last operation processed: folders first, then by\n"
                    "name in the file manager's order. Nothing on disk changes.\n",
     .needsFolders = false,
     .touchesDisk = false,
     .run = &arrange},
    {.commandName = "delete-duplicates",
     .title = "Delete Duplicates",
     .subtitle = "Trash exact duplicates",
     .symbol = "trash.fill",
     .tint = "red",
     .summary = "move byte-identical copies to the Trash, keeping the newest",
     .description =
         "Finds byte-identical files below each FOLDER (by size, then a sampled fingerprint, then\n"
         "SHA-256), keeps the newest copy of each and moves the other copies to the Trash.\n",
     .run = &onFolders<&FileScanner::deleteDuplicates>,
     .preview = &onFolders<&FileScanner::previewDeleteDuplicates>},
    {.commandName = "latest-bills",
     .title = "Latest Bills",
     .subtitle = "Keep latest per period",
     .symbol = "banknote.fill",
     .tint = "green",
     .summary = "keep one file per bill and period, move other revisions to the Trash",
     .description =
         "Finds bill and invoice files below each FOLDER, reads a vendor and a billing period "
         "from\n"
         "each name, keeps one file per vendor and period and moves the other revisions to the\n"
         "Trash. Bills of different periods are never touched.\n",
     .run = &onFolders<&FileScanner::organizeLatestBills>,
     .preview = &onFolders<&FileScanner::previewLatestBills>},
}};

} // namespace

// The view points into an array that lasts for the whole program, so callers may keep it, and the
// string views in its entries, without copying.
std::span<const Operation> operations() {
    return catalogue;
}

// Compares the whole name, case included: "merge" finds its entry, while the title "Merge" gives
// null. The pointer leads into the catalogue itself, so the caller must not delete it.
const Operation* findOperation(std::string_view commandName) {
    for (const Operation& operation : catalogue) {
        if (operation.commandName == commandName) {
            return &operation;
        }
    }
    return nullptr;
}

} // namespace nuvato
