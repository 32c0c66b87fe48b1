// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/trash_chosen_files.h"

#include "core/removal_check.h"

#include <string>

namespace nuvato {
namespace {

// Moves listed files to the Trash one by one, after checking each against the reference folders
// and against its listed state. executeTrashChosenFiles tests the role, then calls stillListed,
// then trashItem; a refusal or error is recorded and the loop goes on with the next file. The
// refusal has its own error category so that it fits the same std::error_code as the other
// failures.
enum class ChosenFileRefusal { inReferenceFolder = 1 };

class ChosenFileRefusalCategory final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "nuvato.chosen-file"; }
    [[nodiscard]] std::string message(int /*value*/) const override {
        return "In a reference folder, which is never changed";
    }
};

std::error_code refusal(ChosenFileRefusal value) {
    // An error_code points to its category and compares it by address, so one lasting object is
    // needed. The enum starts at 1 because value 0 reads as success.
    static const ChosenFileRefusalCategory category;
    return {static_cast<int>(value), category};
}

// Still the file that was listed: the same item, size and modification time.
std::error_code stillListed(const LibraryItem& file, FileSystem& fs) {
    ItemIdentity now;
    if (const std::error_code ec = comparedIdentity(file.path, file.size, file.modified, fs, now)) {
        return ec;
    }
    // Another file of equal size and time may now have this path; device and inode tell them apart
    // when the listing recorded them.
    if (file.id && (now.device != file.id->device || now.inode != file.id->inode)) {
        return RemovalRefusal::itemChanged;
    }
    return {};
}

} // namespace

TrashChosenFilesResult executeTrashChosenFiles(const OperationRoots& roots,
                                               const std::vector<LibraryItem>& files,
                                               const std::string& reason, FileSystem& fs,
                                               ProgressSink* sink) {
    TrashChosenFilesResult out;
    FolderRoleMatcher roles(roots, fs);
    // Keeps warningCount equal to the number of failures.
    auto fail = [&out](const Path& path, std::error_code ec) {
        ++out.warningCount;
        out.failures.push_back(ItemFailure{path, "moving to the Trash", ec});
    };
    enterStage(sink, ProgressStage::files);
    // Every file is announced before the first one moves, including files that are refused
    // afterwards.
    for (const LibraryItem& file : files) {
        fs.announceWrite(file.path);
    }
    for (const LibraryItem& file : files) {
        addItemsExamined(sink, 1);
        if (file.inReference || (roles.hasReferences() && roles.isReferenceProtected(file.path))) {
            fail(file.path, refusal(ChosenFileRefusal::inReferenceFolder));
            continue;
        }
        if (const std::error_code ec = stillListed(file, fs)) {
            fail(file.path, ec);
            continue;
        }
        if (const std::error_code ec =
                fs.trashItem(file.path, StepNote{.reason = reason, .group = {}, .keptItem = {}})) {
            fail(file.path, ec);
            continue;
        }
        // Reached only when trashItem reported no error, so trashedBytes is the sum of the listed
        // sizes of exactly these files.
        out.trashed.push_back(file.path);
        out.trashedBytes += file.size;
    }
    enterStage(sink, ProgressStage::none);
    return out;
}

} // namespace nuvato
