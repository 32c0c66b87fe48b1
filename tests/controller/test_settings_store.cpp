// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/path_urls.h"
#include "controller/settings_store.h"
#include "frame_helpers.h"
#include "support/temp_tree.h"

#include <QSettings>
#include <cstdlib>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;
using test::waitFor;

// XDG_CONFIG_HOME in the test's own folder for its life.
class OwnConfigHome {
public:
    // The old value is copied into a string because the pointer from getenv may become invalid
    // once setenv changes the variable. Create this object before any scanner or store that should
    // use the folder.
    explicit OwnConfigHome(const Path& folder) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            saved_ = old;
        }
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    // Puts the environment back as it was found. A variable that was not set before is removed,
    // not set to an empty text, since the two are different states for a reader of the
    // environment.
    ~OwnConfigHome() {
        if (saved_) {
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    // A copy would restore the variable a second time, possibly while the first object is still
    // meant to be in force.
    OwnConfigHome(const OwnConfigHome&) = delete;
    OwnConfigHome& operator=(const OwnConfigHome&) = delete;

private:
    // Empty when the variable was not set at all; a variable set to an empty text is kept as an
    // empty string.
    std::optional<std::string> saved_;
};

QUrl urlOf(const Path& path) {
    return urlFromPath(path);
}

// Each inner block stands for one start of the program: a new scanner and store read what the
// block before left on disk. The third block shows which changes of the second were stored.
TEST(SettingsStore, KeepsReferencesPatternsAndReviewAndNothingElse) {
    TempTree tree;
    const OwnConfigHome config(tree.root() / "config");
    tree.folder("inbox");
    tree.folder("archive");
    // Checked first, so that the rest of the test is known to write inside the temporary tree and
    // not in the user's own settings.
    EXPECT_EQ(SettingsStore::defaultFile().toStdString(),
              (tree.root() / "config" / "nuvato-organize" / "settings.conf").string());
    {
        FileScanner scanner;
        SettingsStore store(scanner);
        EXPECT_TRUE(store.folders().isEmpty());
        scanner.setSelectedFolders({tree.path("inbox"), tree.path("archive")});
        store.setReference(urlOf(tree.path("archive")), true);
        // Four calls leave two patterns: the surrounding spaces are trimmed, the second "*.part"
        // is then a duplicate, and the empty text is ignored.
        store.addExcluded(QStringLiteral(" *.part "));
        store.addExcluded(QStringLiteral("node_modules"));
        store.addExcluded(QStringLiteral("*.part"));
        store.addExcluded(QString());
        store.setReviewBeforeActing(true);
        EXPECT_EQ(scanner.excludedList(), (QStringList{"*.part", "node_modules"}));
        EXPECT_TRUE(scanner.reviewBeforeActing());
        ASSERT_EQ(store.folders().size(), 2);
        EXPECT_FALSE(store.folders()[0].toMap().value("reference").toBool());
        EXPECT_TRUE(store.folders()[1].toMap().value("reference").toBool());
    }
    // The next start: the reference and the rest come back, the normal folder does not.
    {
        FileScanner scanner;
        SettingsStore store(scanner);
        EXPECT_TRUE(scanner.selectedFolders().empty()) << "the first click still asks";
        EXPECT_EQ(scanner.keptReferences(), std::vector<Path>{tree.path("archive")});
        EXPECT_EQ(scanner.excludedList(), (QStringList{"*.part", "node_modules"}));
        EXPECT_TRUE(scanner.reviewBeforeActing());
        ASSERT_EQ(store.folders().size(), 1);
        // A kept reference is listed although it is not in the current selection; the chosen flag
        // tells the two apart.
        EXPECT_EQ(store.folders()[0].toMap().value("chosen").toBool(), false);

        // These three changes go through the store and must reach the next start.
        store.removeExcluded(QStringLiteral("*.part"));
        store.setReviewBeforeActing(false);
        store.removeFolder(urlOf(tree.path("archive")));
        // Set on the controller, not through the store: for this start only.
        scanner.setExcludedList({QStringLiteral("*.tmp")});
        scanner.setReviewBeforeActing(true);
    }
    {
        FileScanner scanner;
        SettingsStore store(scanner);
        EXPECT_TRUE(scanner.keptReferences().empty());
        // Neither "*.tmp" nor the true flag set directly on the scanner came back, and the removed
        // "*.part" stayed removed.
        EXPECT_EQ(scanner.excludedList(), QStringList{"node_modules"});
        EXPECT_FALSE(scanner.reviewBeforeActing());
        EXPECT_TRUE(store.saveError().isEmpty());
    }
    // Opens the file independently of the store. An additional key, for instance for the normal
    // folders, would raise the count above three.
    const QSettings file(SettingsStore::defaultFile(), QSettings::IniFormat);
    EXPECT_EQ(file.allKeys().size(), 3) << file.allKeys().join(", ").toStdString();
}

TEST(SettingsStore, AChangeThatCannotBeStoredIsSaidAndHoldsForThisStart) {
    TempTree tree;
    // A file where the settings folder should be: no folder can be made there.
    tree.file("config", "not a folder");
    FileScanner scanner;
    // The file is passed explicitly, so this test does not need to change the environment.
    SettingsStore store(scanner,
                        QString::fromStdString(tree.path("config/settings.conf").string()));
    store.addExcluded(QStringLiteral("*.part"));
    // The change takes effect in memory even though writing it fails.
    EXPECT_EQ(scanner.excludedList(), QStringList{"*.part"});
    EXPECT_TRUE(store.saveError().contains(QStringLiteral("config/settings.conf")))
        << store.saveError().toStdString();
    // The failed save must not replace or alter the file that is in its way.
    EXPECT_EQ(tree.read("config"), "not a folder");
}

TEST(SettingsStore, AKeptReferenceReachesTheNextRun) {
    TempTree tree;
    const OwnConfigHome config(tree.root() / "config");
    // The newer copy is in the inbox; the one in the archive is kept all the same.
    tree.file("archive/report.pdf", "same contents", fixtureTime(0));
    tree.file("inbox/report.pdf", "same contents", fixtureTime(100));
    {
        FileScanner scanner;
        SettingsStore store(scanner);
        scanner.setSelectedFolders({tree.path("archive")});
        store.setReference(urlOf(tree.path("archive")), true);
    }
    FileScanner scanner;
    SettingsStore store(scanner);
    // Only the inbox is selected in this start. The archive can come in solely through the stored
    // reference.
    scanner.setSelectedFolders({tree.path("inbox")});
    const OperationRoots roots = scanner.operationRootsFor(scanner.selectedFolders());
    // The selected folder comes first and the kept reference is appended after it.
    ASSERT_EQ(roots.folders.size(), 2U);
    EXPECT_EQ(roots.folders[1], (ChosenFolder{tree.path("archive"), FolderRole::reference}));

    // Although only the inbox is passed, its file is recognised as a duplicate of the archived
    // one, and the reference role decides which copy goes to the Trash.
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates(scanner.selectedFolders())));
    EXPECT_TRUE(tree.exists("archive/report.pdf"));
    EXPECT_FALSE(tree.exists("inbox/report.pdf"));
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"report.pdf"});
}

TEST(SettingsStore, AReferenceChosenAgainAsNormalStaysAReference) {
    TempTree tree;
    const OwnConfigHome config(tree.root() / "config");
    tree.folder("archive");
    FileScanner scanner;
    SettingsStore store(scanner);
    scanner.setSelectedFolders({tree.path("archive")});
    store.setReference(urlOf(tree.path("archive")), true);
    scanner.setSelectedFolders({tree.path("archive")}); // picked again, as a normal folder
    const OperationRoots roots = scanner.operationRootsFor(scanner.selectedFolders());
    // The folder is both selected and a kept reference, but it must appear once, with the
    // reference role winning.
    ASSERT_EQ(roots.folders.size(), 1U);
    EXPECT_EQ(roots.folders[0].role, FolderRole::reference);

    // Withdrawing the role through the store changes the roots at once and also drops the folder
    // from the kept references.
    store.setReference(urlOf(tree.path("archive")), false);
    EXPECT_EQ(scanner.operationRootsFor(scanner.selectedFolders()).folders[0].role,
              FolderRole::normal);
    EXPECT_TRUE(scanner.keptReferences().empty());
}

} // namespace
} // namespace nuvato
