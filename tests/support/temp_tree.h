// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A fresh folder per test with an isolated HOME and Trash inside it, and one-line helpers that make
// files with chosen contents and times.

#include "core/timestamp.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvato::test {

using Path = std::filesystem::path;

class TempTree {
public:
    // Sets HOME to root()/home, XDG_DATA_HOME to root()/home/.local/share and XDG_STATE_HOME to
    // root()/home/.local/state for the test's life.
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    [[nodiscard]] const Path& root() const { return root_; }
    // The folder tests put their fixtures in: root()/work.
    [[nodiscard]] Path work() const { return root_ / "work"; }
    [[nodiscard]] Path path(const Path& relative) const { return work() / relative; }
    [[nodiscard]] Path home() const { return root_ / "home"; }
    [[nodiscard]] Path trash() const { return home() / ".local" / "share" / "Trash"; }
    [[nodiscard]] Path stateHome() const { return home() / ".local" / "state"; }

    // Writes a file below work() (parents created) and optionally sets its modification time.
    Path file(const Path& relative, std::string_view contents = {},
              std::optional<Timestamp> modified = std::nullopt);
    // A file of `size` bytes filled with a pattern derived from `seed` (equal seeds, equal bytes).
    Path sizedFile(const Path& relative, std::size_t size, unsigned seed,
                   std::optional<Timestamp> modified = std::nullopt);
    Path folder(const Path& relative, std::optional<Timestamp> modified = std::nullopt);
    Path symlink(const Path& relative, const Path& target);
    void setModified(const Path& relative, Timestamp modified);

    [[nodiscard]] bool exists(const Path& relative) const;
    [[nodiscard]] std::string read(const Path& relative) const;
    // Names directly in a folder below work(), sorted.
    [[nodiscard]] std::vector<std::string> names(const Path& relative = {}) const;
    // Names in the Trash's files/ folder, sorted.
    [[nodiscard]] std::vector<std::string> trashedNames() const;
    // The contents of the .trashinfo of a name in the Trash.
    [[nodiscard]] std::string trashInfo(const std::string& trashedName) const;

private:
    Path root_;
    std::optional<std::string> savedHome_;
    std::optional<std::string> savedDataHome_;
    std::optional<std::string> savedStateHome_;
};

// A whole file's bytes; empty when it cannot be read.
[[nodiscard]] std::string readFile(const Path& path);

// A fixed time for fixtures: 2024-01-01T00:00:00Z plus the given seconds.
Timestamp fixtureTime(long long secondsAfter = 0);

} // namespace nuvato::test
