// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/localized_order.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {
namespace {

// Checks how two names are ordered: a table of pairs for localizedStandardCompare, a sort through
// localizedStandardLess, malformed UTF-8, and calls from eight threads at once. Results are
// reduced to -1, 0 or 1 before they meet the table, so the tests rely on the sign of a comparison
// and not on its size.
int sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(LocalizedOrder, ComparesLikeAFileManager) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"file2", "file10", -1},                // digit runs by value
        {"1.10", "1.9", 1},                     // version components
        {"120", "99", 1},                       //
        {"2.0.1", "2.0.10", -1},                //
        {"report", "Report", 0},                // case ignored
        {"ALPHA", "beta", -1},                  //
        {"abc", "abd", -1},                     //
        {"", "a", -1},                          //
        {"same", "same", 0},                    //
        {"resume", "r\xc3\xa9sum\xc3\xa9", -1}, // accents still count
        {"a", "b", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(localizedStandardCompare(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        // The swapped call must give the opposite sign: file10 against file2 has to be 1, and rows
        // with 0 stay 0. A sort needs this symmetry.
        EXPECT_EQ(sign(localizedStandardCompare(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(LocalizedOrder, SortsNamesNaturally) {
    std::vector<std::string> names{"img12.png", "IMG2.png", "img1.png", "Img10.png", "apple"};
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return localizedStandardLess(a, b);
    });
    const std::vector<std::string> expected{"apple", "img1.png", "IMG2.png", "Img10.png",
                                            "img12.png"};
    EXPECT_EQ(names, expected);
}

TEST(LocalizedOrder, InvalidUtf8IsReadAsReplacementCharacter) {
    // The byte 0xff cannot occur in UTF-8; ef bf bd encodes U+FFFD, the replacement character.
    const std::string broken = "a\xff";
    const std::string replacement = "a\xef\xbf\xbd";
    EXPECT_EQ(localizedStandardCompare(broken, replacement), 0);
    // The bad byte still counts: if it were dropped, the two names would be equal.
    EXPECT_LT(localizedStandardCompare("a", broken), 0);
}

TEST(LocalizedOrder, SafeFromManyThreads) {
    std::vector<std::thread> threads;
    // One slot per thread, so no two threads write the same int; the slots are read after the
    // joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                const std::string a = "file" + std::to_string(i);
                const std::string b = "FILE" + std::to_string(i + 1);
                if (localizedStandardCompare(a, b) >= 0) {
                    ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : failures) {
        EXPECT_EQ(count, 0);
    }
}

} // namespace
} // namespace nuvato
