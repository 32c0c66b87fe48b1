// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A FileSystem decorator that keeps the step notes of every move to the Trash and every kept
// item, so that tests can read why an engine removed what it did. Everything else goes straight
// to the wrapped file system. Thread-safe.

#include "core/platform/file_system.h"

#include <mutex>
#include <vector>

namespace nuvato::test {

// Passes each file operation on to a wrapped file system and, for trashing and keeping, also
// stores the item with its note. Tests run an engine on the decorator and then read the two lists
// through trashed() and kept(). One mutex covers both lists, while the forwarded calls run outside
// it. Folder creation and plain moves carry notes too, but those are only handed on.
struct NotedItem {
    Path item;
    StepNote note;
};

class RecordingFileSystem final : public FileSystem {
public:
    // The wrapped file system is held by reference and not owned, so one passed in must outlive
    // this object. Without an argument the calls reach the real local file system.
    explicit RecordingFileSystem(FileSystem& inner = localFileSystem()) : inner_(inner) {}

    // Returns a copy, so the result stays valid and unchanged while an engine goes on trashing
    // items.
    [[nodiscard]] std::vector<NotedItem> trashed() const;
    [[nodiscard]] std::vector<NotedItem> kept() const;

    using FileSystem::announceWrite;
    using FileSystem::createFolder;
    using FileSystem::moveItem;
    using FileSystem::trashItem;

    std::error_code listNames(const Path& folder, std::vector<std::string>& names) override {
        return inner_.listNames(folder, names);
    }
    std::error_code listEntries(const Path& folder, bool skipHidden,
                                std::vector<WalkEntry>& entries) override {
        return inner_.listEntries(folder, skipHidden, entries);
    }
    std::error_code status(const Path& path, ItemStatus& status) override {
        return inner_.status(path, status);
    }
    std::error_code resourceValues(const Path& path, ResourceValues& values) override {
        return inner_.resourceValues(path, values);
    }
    std::error_code identity(const Path& path, ItemIdentity& identity) override {
        return inner_.identity(path, identity);
    }
    bool exists(const Path& path) override { return inner_.exists(path); }
    std::unique_ptr<DirectoryWalk> walk(const Path& root, const WalkOptions& options,
                                        std::error_code& ec) override {
        return inner_.walk(root, options, ec);
    }
    // The note is forwarded but not stored, so a created folder appears in neither list.
    std::error_code createFolder(const Path& folder, const StepNote& note) override {
        return inner_.createFolder(folder, note);
    }
    std::error_code moveItem(const Path& from, const Path& to, const StepNote& note) override {
        return inner_.moveItem(from, to, note);
    }
    std::error_code trashItem(const Path& item, const StepNote& note, TrashedItem& where) override;
    void keepItem(const Path& item, const StepNote& note) override;
    void announceWrite(const Path& item, const std::optional<ItemStatus>& known) override {
        inner_.announceWrite(item, known);
    }
    // Restoring does not take back the entry made when the item was trashed: trashed() tells what
    // was moved to the Trash during the run, not what lies there now.
    std::error_code restoreFromTrash(const TrashedItem& item, const Path& to) override {
        return inner_.restoreFromTrash(item, to);
    }
    std::error_code removeEmptyFolder(const Path& folder) override {
        return inner_.removeEmptyFolder(folder);
    }
    std::unique_ptr<ReadHandle> openForReading(const Path& file, std::error_code& ec) override {
        return inner_.openForReading(file, ec);
    }
    std::error_code readWholeFile(const Path& file, std::size_t maxBytes,
                                  std::string& contents) override {
        return inner_.readWholeFile(file, maxBytes, contents);
    }
    std::error_code readPropertyList(const Path& file,
                                     PropertyListDictionary& dictionary) override {
        return inner_.readPropertyList(file, dictionary);
    }
    std::error_code readLinkTarget(const Path& link, std::string& target) override {
        return inner_.readLinkTarget(link, target);
    }

private:
    FileSystem& inner_;
    // Guards trashed_ and kept_; mutable because the const readers must lock it as well.
    mutable std::mutex mutex_;
    // Entries stand in the order in which the calls took the lock after their move, so with
    // several threads this can differ from the order of the moves themselves.
    std::vector<NotedItem> trashed_;
    std::vector<NotedItem> kept_;
};

} // namespace nuvato::test
