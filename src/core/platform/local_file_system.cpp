// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/local_file_system.h"

#include "core/platform/create_folder.h"
#include "core/platform/directory_listing.h"
#include "core/platform/directory_walk.h"
#include "core/platform/file_reading.h"
#include "core/platform/file_system_ids.h"
#include "core/platform/item_values.h"
#include "core/platform/no_replace_move.h"
#include "core/platform/property_list.h"
#include "core/platform/real_folder.h"
#include "core/platform/trash.h"
#include "core/platform/unique_fd.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>

namespace nuvato {

// Answers the FileSystem calls for the local disk. The metadata methods make one lstat each and
// hand the record to the translators in item_values, while listing, walking, moving, trashing and
// reading are forwarded to helper functions. Failures come back as error codes, and the lstat
// methods write their results only after success. The one piece of instance state, trashCalls_, is
// used by trashItem alone.
std::error_code LocalFileSystem::listNames(const Path& folder, std::vector<std::string>& names) {
    return listFolderNames(folder, names);
}

std::error_code LocalFileSystem::listEntries(const Path& folder, bool skipHidden,
                                             std::vector<WalkEntry>& entries) {
    return listFolderEntries(folder, skipHidden, entries);
}

// lstat does not follow a link in the last component, so a link is reported as a symlink with its
// own size and times.
std::error_code LocalFileSystem::status(const Path& path, ItemStatus& status) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return lastSystemError();
    }
    status = itemStatusOf(st);
    return {};
}

std::error_code LocalFileSystem::resourceValues(const Path& path, ResourceValues& values) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return lastSystemError();
    }
    // The package test gets the last component of the path as given; nothing is resolved first.
    values = resourceValuesOf(st, path.filename().native());
    return {};
}

std::error_code LocalFileSystem::identity(const Path& path, ItemIdentity& identity) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return lastSystemError();
    }
    // The id is looked up apart from the lstat record. When it cannot be had, the identity carries
    // 0 and the call still succeeds.
    identity = identityOf(st, fileSystemIdOf(path, st.st_dev));
    return {};
}

std::error_code LocalFileSystem::statusAndIdentity(const Path& path, ItemStatus& status,
                                                   ItemIdentity& identity) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return lastSystemError();
    }
    // Both results come from the same record, so they agree on size and times; two separate calls
    // could fall on either side of a change.
    status = itemStatusOf(st);
    identity = identityOf(st, fileSystemIdOf(path, st.st_dev));
    return {};
}

bool LocalFileSystem::exists(const Path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::unique_ptr<DirectoryWalk> LocalFileSystem::walk(const Path& root, const WalkOptions& options,
                                                     std::error_code& ec) {
    return openLocalWalk(root, options, ec);
}

std::error_code LocalFileSystem::createFolder(const Path& folder, const StepNote& /*note*/) {
    return createFolderWithParents(folder);
}

std::error_code LocalFileSystem::moveItem(const Path& from, const Path& to,
                                          const StepNote& /*note*/) {
    // Tries a rename that refuses a taken name, and falls back to copying and then removing only
    // when the two paths lie on different file systems.
    return moveWithoutReplacing(from, to);
}

std::unique_ptr<PlacementFolder> LocalFileSystem::openPlacementFolder(const Path& root,
                                                                      const Path& relative,
                                                                      const StepNote& /*note*/,
                                                                      std::error_code& ec) {
    return openRealFolder(root, relative, ec);
}

std::error_code LocalFileSystem::moveItemInto(const Path& from, PlacementFolder& folder,
                                              const std::string& name, const StepNote& /*note*/) {
    return moveIntoRealFolder(from, folder, name);
}

std::error_code LocalFileSystem::trashItem(const Path& item, const StepNote& /*note*/,
                                           TrashedItem& where) {
    return moveToTrash(item, where, trashCalls_);
}

std::error_code LocalFileSystem::restoreFromTrash(const TrashedItem& item, const Path& to) {
    return restoreTrashedItem(item, to);
}

std::error_code LocalFileSystem::removeEmptyFolder(const Path& folder) {
    // rmdir refuses a folder that still holds anything, so no check beforehand is needed and an
    // item added at the last moment is not lost.
    if (::rmdir(folder.c_str()) != 0) {
        return lastSystemError();
    }
    return {};
}

std::unique_ptr<ReadHandle> LocalFileSystem::openForReading(const Path& file, std::error_code& ec) {
    return openLocalReadHandle(file, ec);
}

std::error_code LocalFileSystem::readWholeFile(const Path& file, std::size_t maxBytes,
                                               std::string& contents) {
    return readLocalWholeFile(file, maxBytes, contents);
}

std::error_code LocalFileSystem::readPropertyList(const Path& file,
                                                  PropertyListDictionary& dictionary) {
    return readLocalPropertyList(file, dictionary);
}

std::error_code LocalFileSystem::readLinkTarget(const Path& link, std::string& target) {
    // Cleared first, so a failure leaves an empty target and not the text of an earlier call.
    target.clear();
    std::string buffer(256, '\0');
    for (;;) {
        // readlink adds no terminating NUL and cuts a long text without an error; the returned
        // length is all there is to go by.
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return {errno, std::generic_category()};
        }
        // Only a length below the buffer size proves the text complete. 255 bytes in the first
        // buffer are accepted; 256 may be the whole text or just its start, so the loop asks again
        // with 512.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            target = std::move(buffer);
            return {};
        }
        buffer.resize(buffer.size() * 2); // the text may have been cut short
    }
}

FileSystem& localFileSystem() {
    // Built on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static LocalFileSystem instance;
    return instance;
}

} // namespace nuvato
