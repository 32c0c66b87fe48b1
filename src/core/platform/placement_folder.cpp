// SPDX-License-Identifier: GPL-3.0-or-later
// The checked form of placement folders, for file systems that cannot hold a folder open (a
// decorator that plans, say): each folder below the root is looked at without following links
// when it is opened, and again before every move into it.

#include "core/platform/file_system.h"

#include <string>

namespace nuvato {
namespace {

// Opens a chain of folders below a root and moves items into the last one, going by path and
// comparing identities, since nothing is held open. openPlacementFolder walks down, makes what is
// missing and records each folder's id; moveItemInto compares that record with what is there now
// before it hands the move to moveItem; moveItemsInto runs a batch through moveItemInto. A link, a
// non-folder or a changed id comes back as a PlacementRefusal, whose texts the category here
// supplies.
class PlacementRefusalCategory final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "nuvato.placement"; }

    [[nodiscard]] std::string message(int value) const override {
        switch (static_cast<PlacementRefusal>(value)) {
        case PlacementRefusal::linkInTheWay:
            return "A link stands where a folder belongs";
        case PlacementRefusal::notAFolder:
            return "Another item stands where a folder belongs";
        case PlacementRefusal::folderReplaced:
            return "A folder was replaced during the run";
        }
        return "Not a real folder";
    }
};

// The folders from the root down, each with the identity it had when opened.
class CheckedPlacementFolder final : public PlacementFolder {
public:
    CheckedPlacementFolder(Path path, std::vector<std::pair<Path, FileId>> chain)
        : PlacementFolder(std::move(path)), chain_(std::move(chain)) {}

    // A failed status call counts as folderReplaced too, whatever its error was. The root is not
    // in the chain, so an empty chain passes without a look at the disk.
    [[nodiscard]] std::error_code stillInPlace(FileSystem& fs) const {
        for (const auto& [folder, id] : chain_) {
            ItemStatus status;
            if (fs.status(folder, status) || status.type != ItemType::directory ||
                status.id != id) {
                return PlacementRefusal::folderReplaced;
            }
        }
        return {};
    }

private:
    std::vector<std::pair<Path, FileId>> chain_;
};

std::error_code refusalFor(ItemType type) {
    return type == ItemType::symlink ? PlacementRefusal::linkInTheWay
                                     : PlacementRefusal::notAFolder;
}

} // namespace

const std::error_category& placementRefusalCategory() {
    // Error categories are compared by address, so every caller has to get this one object.
    static const PlacementRefusalCategory category;
    return category;
}

std::unique_ptr<PlacementFolder> FileSystem::openPlacementFolder(const Path& root,
                                                                 const Path& relative,
                                                                 const StepNote& note,
                                                                 std::error_code& ec) {
    std::vector<std::pair<Path, FileId>> chain;
    Path folder = root;
    for (const Path& component : relative) {
        folder /= component;
        ItemStatus status;
        ec = this->status(folder, status);
        // Only a missing folder is made. The second status call fetches the id of the new folder,
        // and its type still goes through the check below, so a link that got there first is
        // refused.
        if (ec == std::errc::no_such_file_or_directory) {
            ec = createFolder(folder, note);
            if (!ec) {
                ec = this->status(folder, status);
            }
        }
        if (ec) {
            return nullptr;
        }
        if (status.type != ItemType::directory) {
            ec = refusalFor(status.type);
            return nullptr;
        }
        chain.emplace_back(folder, status.id);
    }
    // With an empty relative path the loop never sets ec, so an error left over from the caller
    // would otherwise survive a success.
    ec.clear();
    return std::make_unique<CheckedPlacementFolder>(std::move(folder), std::move(chain));
}

std::error_code FileSystem::moveItemInto(const Path& from, PlacementFolder& folder,
                                         const std::string& name, const StepNote& note) {
    // Only a folder that this class's openPlacementFolder made carries a chain to check; one of
    // another kind is turned down before anything moves.
    const auto* checked = dynamic_cast<const CheckedPlacementFolder*>(&folder);
    if (checked == nullptr) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (const std::error_code ec = checked->stillInPlace(*this)) {
        return ec;
    }
    return moveItem(from, folder.path() / name, note);
}

void FileSystem::moveItemsInto(std::span<PlannedMove> moves) {
    // The first placement refusal ends the batch: later moves are not tried and get the same
    // result, even when they name another folder. Other errors stay with their own move and the
    // next one still runs.
    std::error_code refused;
    for (PlannedMove& move : moves) {
        move.result =
            refused ? refused : moveItemInto(move.from, *move.folder, move.name, *move.note);
        if (isPlacementRefusal(move.result)) {
            refused = move.result;
        }
    }
}

} // namespace nuvato
