// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/report.h"

#include <gtest/gtest.h>

namespace nuvato::cli {
namespace {

// Builds failures by hand and checks the text that warningReport makes of them: the count line,
// the list cut off after five, and the escaping of control characters in names.
ItemFailure failure(const std::string& path, std::errc reason) {
    return {.path = path, .action = "moving to the Trash", .reason = std::make_error_code(reason)};
}

TEST(WarningReport, CountsThenNamesTheFirstFiveFailuresWithTheirReasons) {
    OperationReport report{
        .title = "Delete Duplicates complete", .summary = "done", .failures = {}};
    EXPECT_EQ(warningReport(0, report), "");
    // The count is passed separately from the failures, so a warning without a listed failure
    // gives the count line alone.
    EXPECT_EQ(warningReport(1, report), "1 warning\n");

    for (int i = 1; i <= 7; ++i) {
        report.failures.push_back(
            failure("/data/copy " + std::to_string(i) + ".pdf", std::errc::no_space_on_device));
    }
    // Taken from the library, since the wording of the message depends on the platform.
    const std::string reason = std::make_error_code(std::errc::no_space_on_device).message();
    std::string expected = "8 warnings:\n";
    for (int i = 1; i <= 5; ++i) {
        expected +=
            "  /data/copy " + std::to_string(i) + ".pdf (moving to the Trash): " + reason + "\n";
    }
    // Counted from the seven failures, not the eight warnings: 7 - 5 = 2.
    expected += "  and 2 more\n";
    EXPECT_EQ(warningReport(8, report), expected);
    // The plain report leaves the failures out.
    EXPECT_EQ(plainReport(report), "Delete Duplicates complete\ndone\n");
}

TEST(WarningReport, ANameCannotForgeLinesOnTheTerminal) {
    const OperationReport report{.title = "Merge complete",
                                 .summary = "",
                                 .failures = {failure("/data/evil\n  /etc/passwd\x1b[2K.pdf",
                                                      std::errc::permission_denied)}};
    const std::string text = warningReport(1, report);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // The newline becomes the four characters \x0a and the escape \x1b; the rest of the name is
    // unchanged.
    EXPECT_NE(text.find("/data/evil\\x0a  /etc/passwd\\x1b[2K.pdf"), std::string::npos) << text;
    // One count line and one failure line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

} // namespace
} // namespace nuvato::cli
