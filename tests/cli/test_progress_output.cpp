// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/nuvato_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace nuvato {
namespace {

// Checks when progress is shown on the error stream: on a terminal as one line that starts over
// with this sequence, a carriage return and the code that clears to the end of the line, and not
// at all with --json or into a pipe.
constexpr const char* eraseLine = "\r\033[K";

class ProgressOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Twenty files in four folders with five different contents, so each content occurs four
        // times: files 0, 5, 10 and 15 are equal and lie in sub0, sub1, sub2 and sub3.
        for (int i = 0; i < 20; ++i) {
            tree_.file("chosen/sub" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".txt",
                       "contents " + std::to_string(i % 5));
        }
    }
    std::string folder() const { return tree_.path("chosen").native(); }

    test::TempTree tree_;
};

TEST_F(ProgressOutput, TerminalGetsOneSelfUpdatingLineThatIsErasedAtTheEnd) {
    const auto run = test::runNuvatoOnTerminal({"delete-duplicates", folder()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string(eraseLine) + "0 items examined"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("items examined"), std::string::npos);
    // Redrawn in place: no line breaks, and the line is gone when the report is printed.
    EXPECT_EQ(run.err.find('\n'), std::string::npos);
    // Guards the subtraction below, which would wrap around on a shorter text.
    ASSERT_GE(run.err.size(), std::string(eraseLine).size());
    EXPECT_EQ(run.err.substr(run.err.size() - std::string(eraseLine).size()), eraseLine);
    // The report itself is untouched by it.
    EXPECT_EQ(run.out.rfind("Delete Duplicates complete\n", 0), 0U) << run.out;
    // No escape character may reach the report, even on a terminal.
    EXPECT_EQ(run.out.find('\033'), std::string::npos);
}

TEST_F(ProgressOutput, NoneWithJsonEvenOnATerminal) {
    const auto run = test::runNuvatoOnTerminal({"delete-duplicates", "--json", folder()});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.front(), '{');
}

TEST_F(ProgressOutput, NoneIntoAPipe) {
    const auto run = test::runNuvato({"delete-duplicates", folder()});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Delete Duplicates complete\n", 0), 0U);
}

} // namespace
} // namespace nuvato
