// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every engine meets the chosen folders the same way. Each root is checked before anything below
// it is read (a safe place, a folder, outside every Trash); then each real folder is walked once
// and each item met once, by device and inode, however many roots, links or spellings reach it;
// and no walk enters a Trash folder or the program's state folder.

#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace nuvato {

// The warnings of an engine, with the item and the reason of each one that names an item.
struct EngineProblems {
    std::int64_t warningCount = 0;
    std::vector<ItemFailure> failures;

    void add(Path path, std::string action, std::error_code reason);
};

// Whether a RootWalk counts the roots it cannot work in. A stage of a run whose roots another
// stage of the same run reports stays quiet, so one refused root is one warning.
enum class RootReports { counted, quiet };

class RootWalk {
public:
    // With roles, what they exclude is neither admitted nor walked nor listed.
    RootWalk(FileSystem& fs, EngineProblems& problems, RootReports reports = RootReports::counted,
             FolderRoleMatcher* roles = nullptr);
    ~RootWalk();
    RootWalk(const RootWalk&) = delete;
    RootWalk& operator=(const RootWalk&) = delete;

    // The root's standardized form when it may be worked in and is no folder met before (a root
    // chosen twice, or a link to another root, is worked in once).
    std::optional<Path> admit(const Path& root);

    using Visit = std::function<void(WalkEntry&)>;
    // Every item below each admitted root except folders, depth first, items whose values could
    // not be read included. A folder met before is not entered again, nor is a Trash.
    void walkBelow(const std::vector<Path>& roots, const WalkOptions& options, const Visit& visit);
    // The direct children of each admitted root, hidden ones left out, each item once.
    void listChildren(const std::vector<Path>& roots, const Visit& visit);

    // True the first time an item is met, by device and inode; an item of unknown identity is
    // always new. walkBelow leaves this to the engine, which may ask only for the items it wants.
    bool firstMeeting(const WalkEntry& entry);
    // Ends walkBelow after the item being visited: a walk nobody wants any more.
    void stop() { stopped_ = true; }

    [[nodiscard]] std::int64_t rootsAdmitted() const { return rootsAdmitted_; }
    // Folders met below the roots, each real folder once, packages included.
    [[nodiscard]] std::int64_t foldersBelow() const { return foldersBelow_; }

private:
    struct State;

    void report(const Path& path, const char* action, std::error_code reason);
    // A Trash folder or the program's state folder, met below a root.
    [[nodiscard]] bool isNeverWalked(const WalkEntry& entry) const;

    FileSystem& fs_;
    EngineProblems& problems_;
    RootReports reports_;
    FolderRoleMatcher* roles_;
    std::unique_ptr<State> state_;
    std::int64_t rootsAdmitted_ = 0;
    std::int64_t foldersBelow_ = 0;
    bool stopped_ = false;
};

} // namespace nuvato
