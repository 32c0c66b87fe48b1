// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"
#include "core/platform/trash.h"

namespace nuvato {

// FileSystem on Linux system calls. Holds nothing that changes, so one instance serves every
// thread.
class LocalFileSystem final : public FileSystem {
public:
    // Uses the real Trash calls, through the initializer of trashCalls_.
    LocalFileSystem() = default;
    // Tests count or fail the Trash's steps of whole runs through its seam.
    explicit LocalFileSystem(TrashSystemCalls trashCalls) : trashCalls_(std::move(trashCalls)) {}

    using FileSystem::createFolder;
    using FileSystem::moveItem;
    using FileSystem::trashItem;

    std::error_code listNames(const Path& folder, std::vector<std::string>& names) override;
    std::error_code listEntries(const Path& folder, bool skipHidden,
                                std::vector<WalkEntry>& entries) override;
    // On failure the output keeps its former value; the same holds for resourceValues, identity
    // and statusAndIdentity.
    std::error_code status(const Path& path, ItemStatus& status) override;
    std::error_code resourceValues(const Path& path, ResourceValues& values) override;
    std::error_code identity(const Path& path, ItemIdentity& identity) override;
    // Use this when both records must describe the same moment, as one lstat serves both.
    std::error_code statusAndIdentity(const Path& path, ItemStatus& status,
                                      ItemIdentity& identity) override;
    // Any lstat failure gives false, so an item behind a folder that may not be searched looks
    // absent. A link whose target is gone still exists.
    bool exists(const Path& path) override;
    std::unique_ptr<DirectoryWalk> walk(const Path& root, const WalkOptions& options,
                                        std::error_code& ec) override;
    // The note is ignored here and in the other methods that take one, so a caller gets no steps
    // reported through it.
    std::error_code createFolder(const Path& folder, const StepNote& note) override;
    // A taken destination is reported as file_exists and left as it is.
    std::error_code moveItem(const Path& from, const Path& to, const StepNote& note) override;
    std::error_code trashItem(const Path& item, const StepNote& note, TrashedItem& where) override;
    std::error_code restoreFromTrash(const TrashedItem& item, const Path& to) override;
    std::error_code removeEmptyFolder(const Path& folder) override;
    std::unique_ptr<PlacementFolder> openPlacementFolder(const Path& root, const Path& relative,
                                                         const StepNote& note,
                                                         std::error_code& ec) override;
    std::error_code moveItemInto(const Path& from, PlacementFolder& folder, const std::string& name,
                                 const StepNote& note) override;
    std::unique_ptr<ReadHandle> openForReading(const Path& file, std::error_code& ec) override;
    std::error_code readWholeFile(const Path& file, std::size_t maxBytes,
                                  std::string& contents) override;
    std::error_code readPropertyList(const Path& file, PropertyListDictionary& dictionary) override;
    // Gives the text stored in the link, unresolved: a relative target stays relative to the
    // link's own folder. An item that is not a link is an error.
    std::error_code readLinkTarget(const Path& link, std::string& target) override;

private:
    // Set at construction and only passed on afterwards. restoreFromTrash does not go through it,
    // so substituted calls have no effect there.
    TrashSystemCalls trashCalls_ = TrashSystemCalls::real();
};

} // namespace nuvato
