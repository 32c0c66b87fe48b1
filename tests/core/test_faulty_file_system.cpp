// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::TempTree;
using Op = FaultyFileSystem::Op;

// Checks the fault-injecting file system itself, on real files in a temporary tree. A fault is
// chosen by operation and path, optionally after some calls have passed; calls that match no fault
// go through to the disk. Hooks run ahead of the real operation, and calls are counted whether
// they fail or succeed. An operation that returns an error yields one that tests false on success,
// so EXPECT_FALSE around such a call means it worked, while exists() answers with a plain bool.
TEST(FaultyFileSystem, FailsOnlyTheChosenOperationAndPath) {
    TempTree tree;
    const Path a = tree.file("a", "x");
    const Path b = tree.file("b", "y");
    FaultyFileSystem fs;
    fs.failOn(Op::status, a, std::errc::io_error);
    ItemStatus status;
    EXPECT_EQ(fs.status(a, status), std::errc::io_error);
    EXPECT_FALSE(fs.status(b, status));
    ResourceValues values;
    EXPECT_FALSE(fs.resourceValues(a, values));
    // One failed call for a and one that passed for b. The resourceValues call belongs to another
    // operation and is not counted here.
    EXPECT_EQ(fs.calls(Op::status), 2U);
    EXPECT_EQ(fs.calls(Op::status, a), 1U);
    fs.clearFaults();
    EXPECT_FALSE(fs.status(a, status));
}

TEST(FaultyFileSystem, MoveFaultMatchesSourceOrDestination) {
    TempTree tree;
    const Path a = tree.file("a");
    const Path taken = tree.path("blocked");
    FaultyFileSystem fs;
    // The fault names the destination, so moving a there fails while moving the same file to
    // another name below still works.
    fs.failOn(Op::moveItem, taken, std::errc::no_space_on_device);
    EXPECT_EQ(fs.moveItem(a, taken), std::errc::no_space_on_device);
    EXPECT_TRUE(tree.exists("a"));
    EXPECT_FALSE(fs.moveItem(a, tree.path("free")));
    EXPECT_TRUE(tree.exists("free"));
}

TEST(FaultyFileSystem, PassesTheFirstCallsThenFails) {
    TempTree tree;
    const Path f = tree.sizedFile("f", 100, 1);
    FaultyFileSystem fs;
    // The last argument lets one read pass. The fault is set on the file system by path, yet it
    // takes effect in the handle opened later.
    fs.failOn(Op::read, f, std::errc::io_error, 1);
    std::error_code ec;
    auto handle = fs.openForReading(f, ec);
    ASSERT_TRUE(handle);
    std::array<std::byte, 10> buffer{};
    std::size_t got = 0;
    EXPECT_FALSE(handle->read(buffer, got));
    EXPECT_EQ(got, 10U);
    EXPECT_EQ(handle->read(buffer, got), std::errc::io_error);
    // The failed read sets the count back from 10 to 0, so a caller cannot mistake the earlier
    // count for new data.
    EXPECT_EQ(got, 0U);
}

TEST(FaultyFileSystem, FailUnderAndFailAll) {
    TempTree tree;
    tree.file("dir/inner");
    tree.file("dirx");
    FaultyFileSystem fs;
    // Covers the folder itself and what is inside it. dirx begins with the same letters but is no
    // part of dir, so it must stay unaffected.
    fs.failUnder(Op::exists, tree.path("dir"));
    EXPECT_FALSE(fs.exists(tree.path("dir")));
    EXPECT_FALSE(fs.exists(tree.path("dir/inner")));
    EXPECT_TRUE(fs.exists(tree.path("dirx")));
    fs.failAll(Op::trashItem, std::errc::permission_denied);
    EXPECT_EQ(fs.trashItem(tree.path("dirx")), std::errc::permission_denied);
    EXPECT_TRUE(tree.exists("dirx"));
}

TEST(FaultyFileSystem, HookRunsBetweenCheckAndAction) {
    TempTree tree;
    const Path a = tree.file("a");
    const Path to = tree.path("to");
    FaultyFileSystem fs;
    // Another item takes the destination after the caller found it free.
    fs.beforeNextCall(Op::moveItem, a, [&] { tree.file("to", "someone else"); });
    EXPECT_FALSE(fs.exists(to));
    EXPECT_EQ(fs.moveItem(a, to), std::errc::file_exists);
    EXPECT_EQ(tree.read("to"), "someone else");
    // Runs once only.
    ASSERT_FALSE(fs.moveItem(to, tree.path("to2")));

    std::vector<Path> seen;
    fs.beforeCall(Op::status, [&](const Path& p) { seen.push_back(p); });
    ItemStatus status;
    (void)fs.status(a, status);
    EXPECT_EQ(seen, std::vector<Path>{a});
}

TEST(FaultyFileSystem, WalkFaultsSkipAFolderAndDropValues) {
    TempTree tree;
    tree.file("bad/inside");
    tree.file("good/inside");
    tree.file("plain");
    FaultyFileSystem fs;
    // A folder that cannot be entered is still reported as an entry with its values; its contents
    // are missing and the error goes to onError.
    fs.failOn(Op::walkEnter, tree.path("bad"), std::errc::permission_denied);
    // This fault shows only as an entry without values. It does not reach onError, which is why
    // one error is expected below and not two.
    fs.failOn(Op::walkValues, tree.path("plain"), std::errc::io_error);
    std::vector<std::pair<Path, std::error_code>> errors;
    WalkOptions options;
    options.onError = [&](const Path& p, std::error_code ec) { errors.emplace_back(p, ec); };
    std::error_code ec;
    auto walk = fs.walk(tree.work(), options, ec);
    ASSERT_TRUE(walk);
    std::map<Path, bool> seen; // path -> had values
    while (auto entry = walk->next()) {
        seen[entry->path] = entry->values.has_value();
    }
    EXPECT_EQ(seen.count(tree.path("bad/inside")), 0U);
    EXPECT_EQ(seen.count(tree.path("good/inside")), 1U);
    EXPECT_FALSE(seen.at(tree.path("plain")));
    EXPECT_TRUE(seen.at(tree.path("bad")));
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].first, tree.path("bad"));
    EXPECT_EQ(errors[0].second, std::errc::permission_denied);

    // A fault on the walk's own root stops it from starting: the result is null and the error
    // comes back through ec, not through onError.
    fs.failOn(Op::walk, tree.work(), std::errc::permission_denied);
    EXPECT_EQ(fs.walk(tree.work(), options, ec), nullptr);
    EXPECT_EQ(ec, std::errc::permission_denied);
}

TEST(FaultyFileSystem, CountsCallsFromManyThreads) {
    TempTree tree;
    const Path a = tree.file("a");
    FaultyFileSystem fs;
    // The 500 passing calls are shared by all threads. Of the 8 times 250 calls exactly 500 may
    // answer true, which holds only if no count is lost or taken twice.
    fs.failOn(Op::exists, a, std::errc::io_error, 500);
    std::atomic<int> answeredTrue{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                answeredTrue += fs.exists(a) ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        // Both totals are final only after every thread has ended.
        thread.join();
    }
    EXPECT_EQ(fs.calls(Op::exists), 2000U);
    EXPECT_EQ(answeredTrue.load(), 500);
}

} // namespace
} // namespace nuvato
