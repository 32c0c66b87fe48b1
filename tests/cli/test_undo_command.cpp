// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/nuvato_process.h"
#include "core/tree_snapshot.h"
#include "support/temp_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

// Runs an operation, then history and undo as separate processes, and compares the tree with a
// snapshot taken before the first run. What the later processes know comes from the journal, so
// the tests also cover a run that kept none and a step whose item has vanished from the Trash.
QJsonDocument jsonOf(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

class UndoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // One duplicate pair, so delete-duplicates has exactly one step to do and to undo.
        tree.file("a/x.txt", "same", test::fixtureTime(2));
        tree.file("b/x.txt", "same", test::fixtureTime(1));
        // Taken last, once both files exist; it is the state a full undo must restore.
        before = test::snapshotOf(tree.work());
    }
    test::TempTree tree;
    test::TreeSnapshot before;
};

TEST_F(UndoCommand, HistoryListsAndUndoTakesBack) {
    ASSERT_EQ(test::runNuvato({"delete-duplicates", tree.work().native()}).status, 0);
    const auto history = test::runNuvato({"history", "--json"});
    ASSERT_EQ(history.status, 0) << history.err;
    const QJsonArray entries = jsonOf(history.out).array();
    // Fatal, because the first entry is read next.
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject entry = entries[0].toObject();
    EXPECT_EQ(entry["operation"].toString(), "delete-duplicates");
    EXPECT_EQ(entry["title"].toString(), "Delete Duplicates");
    EXPECT_EQ(entry["state"].toString(), "complete");
    EXPECT_EQ(entry["stepsDone"].toInt(), 1);
    EXPECT_EQ(entry["roots"].toArray()[0].toString().toStdString(), tree.work().native());
    EXPECT_FALSE(entry["time"].toString().isEmpty());

    // Options after the ID as well as before it.
    const std::string id = entry["id"].toString().toStdString();
    const auto undo = test::runNuvato({"undo", id, "--json"});
    ASSERT_EQ(undo.status, 0) << undo.err;
    const QJsonObject report = jsonOf(undo.out).object();
    EXPECT_EQ(report["stepsUndone"].toInt(), 1);
    EXPECT_TRUE(report["complete"].toBool());
    EXPECT_EQ(test::snapshotOf(tree.work()), before);

    // The undo is listed as an operation of its own, newest first, which moves the original run to
    // index 1 with its state changed.
    const auto states = jsonOf(test::runNuvato({"history", "--json"}).out).array();
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0].toObject()["operation"].toString(), "undo");
    EXPECT_EQ(states[1].toObject()["state"].toString(), "undone");

    const auto again = test::runNuvato({"undo", id});
    EXPECT_EQ(again.status, 0) << "nothing left to undo is no failure";
    EXPECT_NE(again.out.find("Nothing left to undo"), std::string::npos) << again.out;
}

TEST_F(UndoCommand, AStepThatCannotBeUndoneExitsWithOne) {
    ASSERT_EQ(test::runNuvato({"delete-duplicates", tree.work().native()}).status, 0);
    // Takes the trashed copy away behind the program's back. Both copies are called x.txt, so the
    // name holds whichever of them was trashed.
    std::filesystem::remove(tree.trash() / "files" / "x.txt");
    const auto undo = test::runNuvato({"undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_NE(undo.out.find("Undo incomplete"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("is no longer in the Trash"), std::string::npos) << undo.out;
}

TEST_F(UndoCommand, ARunWithoutJournalCannotBeUndone) {
    // The file still goes to the Trash; only the record that undo needs is not kept.
    ASSERT_EQ(test::runNuvato({"delete-duplicates", "--no-journal", tree.work().native()}).status,
              0);
    EXPECT_EQ(tree.trashedNames().size(), 1U);
    const auto undo = test::runNuvato({"undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_NE(undo.err.find("no operation to undo"), std::string::npos) << undo.err;
    // The failed undo leaves the Trash as it was.
    EXPECT_EQ(tree.trashedNames().size(), 1U);
}

TEST_F(UndoCommand, HelpAndUsage) {
    for (const char* command : {"history", "undo"}) {
        const auto help = test::runNuvato({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("Usage: nuvato ") + command, 0), 0U) << help.out;
    }
    EXPECT_NE(test::runNuvato({"--help"}).out.find("--no-journal"), std::string::npos);
    // Wrong usage exits with 2, while the ID further down is accepted as an argument but matches
    // no operation and so exits with 1.
    EXPECT_EQ(test::runNuvato({"undo", "a", "b"}).status, 2);
    EXPECT_EQ(test::runNuvato({"history", "extra"}).status, 2);
    EXPECT_EQ(test::runNuvato({"undo", "--bogus"}).status, 2);
    const auto unknown = test::runNuvato({"undo", "20000101-000000-000000-0000"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no operation"), std::string::npos) << unknown.err;
}

} // namespace
} // namespace nuvato
