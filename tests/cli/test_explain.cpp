// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/explain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <ctime>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace nuvato::cli {
namespace {

// Calls runExplain inside the test process, with string streams in place of standard output and
// standard error, and checks what it says about file names. explainWith gathers the status and
// both texts into one value; parsedArray or lines then splits the text for the JSON and table
// checks. The tests create none of the named files, so the answers have to come from the names and
// from the given or current date.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The arguments start after the word "explain", as no program or command name is passed. Both
// streams are read only once runExplain has returned.
Outcome explainWith(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome run;
    run.status = runExplain(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// A failed parse yields an empty array. The tests that read several rows therefore assert the row
// count before they index.
QJsonArray parsedArray(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(document.isArray()) << text;
    return document.array();
}

// getline drops the line ends, and a newline at the very end adds no empty line: "a\nb\n" gives
// two entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

TEST(Explain, JsonGivesEveryRuleForEveryName) {
    const Outcome run =
        explainWith({"--json", "--modified", "2025-02-14", "Electricity Bill March 2024 (1).pdf",
                     "invoice_2023-11.pdf", "IMG_0001.jpg", "Mail.app"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    const QJsonArray rows = parsedArray(run.out);
    ASSERT_EQ(rows.size(), 4);

    // Must stay in alphabetical order, because the keys of each row are sorted before the
    // comparison.
    const QStringList keys{"billNumbers", "billPeriod", "category", "familyStem",
                           "groupType",   "isBillName", "name",     "vendorKey"};
    for (const auto& row : rows) {
        QStringList rowKeys = row.toObject().keys();
        rowKeys.sort();
        EXPECT_EQ(rowKeys, keys);
    }
    // The name holds both a month and a year, so the period is 2024-03 and the given day in 2025
    // is not used. The stem loses month, year and download mark.
    const QJsonObject bill = rows[0].toObject();
    EXPECT_EQ(bill["name"].toString(), "Electricity Bill March 2024 (1).pdf");
    EXPECT_EQ(bill["category"].toString(), "Bills");
    EXPECT_EQ(bill["groupType"].toString(), "Bills");
    EXPECT_EQ(bill["familyStem"].toString(), "Electricity Bill");
    EXPECT_EQ(bill["isBillName"], QJsonValue(true));
    EXPECT_EQ(bill["billPeriod"].toString(), "2024-03");
    EXPECT_EQ(bill["vendorKey"].toString(), "electricity bill");
    // The download mark "(1)" is no number of the bill.
    EXPECT_EQ(bill["billNumbers"].toArray(), (QJsonArray{"2024"}));

    // No year the rules accept: the given day decides the period.
    EXPECT_EQ(rows[1].toObject()["billPeriod"].toString(), "2025-02");
    // The digits refused as a date stay in the key as words, with the underscore and the hyphen
    // turned into spaces.
    EXPECT_EQ(rows[1].toObject()["vendorKey"].toString(), "invoice 2023 11");
    EXPECT_EQ(rows[1].toObject()["billNumbers"].toArray(), (QJsonArray{"2023", "11"}));

    const QJsonObject photo = rows[2].toObject();
    EXPECT_EQ(photo["category"].toString(), "Images");
    EXPECT_EQ(photo["groupType"].toString(), "Photos");
    EXPECT_EQ(photo["familyStem"].toString(), "Img");
    // Compared as a JSON value because toBool() also returns false for a missing key, which would
    // then pass unnoticed.
    EXPECT_EQ(photo["isBillName"], QJsonValue(false));

    EXPECT_EQ(rows[3].toObject()["category"].toString(), "Applications");
}

TEST(Explain, JsonStaysValidForAwkwardNames) {
    // A quote, a backslash, a newline, a tab and a control byte all need escaping in JSON. Parsing
    // must give back exactly the same bytes.
    const std::string awkward = "say \"bill\"\\\n\ttab\x01.pdf";
    // Also covers the form with "=" and a real leap day; 29 February 2023 is refused in
    // UsageErrors.
    const Outcome run = explainWith({"--json", "--modified=2024-02-29", awkward, "bill\xff.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonArray rows = parsedArray(run.out);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["name"].toString().toStdString(), awkward);
    // Invalid bytes are shown as the rules read them.
    EXPECT_EQ(rows[1].toObject()["name"].toString(), QString::fromUtf8("bill\xef\xbf\xbd.pdf"));
    // The damaged byte must not hide the word "bill" in front of it. The name has no year, so the
    // given day supplies 2024-02.
    EXPECT_EQ(rows[1].toObject()["isBillName"], QJsonValue(true));
    EXPECT_EQ(rows[1].toObject()["billPeriod"].toString(), "2024-02");
}

TEST(Explain, TableIsAligned) {
    // The names are chosen to upset the padding: letters of two bytes each, a newline and a byte
    // that is not UTF-8.
    const Outcome run = explainWith({"--modified", "2025-02-14", "R\xc3\xa9sum\xc3\xa9 v2.pdf",
                                     "rent 2023.pdf", "a.txt", "line\nbreak.pdf", "bad\xfe.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> table = lines(run.out);
    // One header and five names. A newline printed as it is would split its row and make seven
    // lines.
    ASSERT_EQ(table.size(), 6U) << run.out;
    EXPECT_EQ(table[0].rfind("name", 0), 0U);
    // Every line starts its columns at the same character.
    auto columnStarts = [](const std::string& line) {
        // Returns the zero-based character position of each column after the first: "ab  cd" gives
        // 4.
        std::vector<std::size_t> starts;
        std::size_t characters = 0;
        bool gap = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. For é,
            // 0xc3 counts and 0xa9 is skipped, so it takes one position.
            if ((byte & 0xc0) == 0x80) {
                continue;
            }
            // A single space may belong to a name, as in "Résumé v2.pdf"; only two in a row end a
            // column.
            const bool twoSpaces = line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ';
            if (twoSpaces) {
                gap = true;
            } else if (gap && line[i] != ' ') {
                starts.push_back(characters);
                gap = false;
            }
            ++characters;
        }
        return starts;
    };
    const std::vector<std::size_t> header = columnStarts(table[0]);
    // Seven starts mean eight columns, since the first has no gap before it.
    ASSERT_EQ(header.size(), 7U) << table[0];
    for (std::size_t i = 1; i < table.size(); ++i) {
        EXPECT_EQ(columnStarts(table[i]), header) << table[i];
    }
    EXPECT_NE(run.out.find("line\\nbreak.pdf"), std::string::npos);
    // "rent 2023.pdf" has a year but no month, so its period is the whole year and the given date
    // does not fill in the month.
    EXPECT_NE(run.out.find("2023-Yearly"), std::string::npos);
}

TEST(Explain, WithoutADateTodayDecides) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char expected[32];
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 1 become "2025-02". The month is that
    // of the local time zone, not of UTC.
    std::snprintf(expected, sizeof expected, "%04d-%02d", local.tm_year + 1900, local.tm_mon + 1);
    const Outcome run = explainWith({"--json", "phone bill.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(parsedArray(run.out)[0].toObject()["billPeriod"].toString().toStdString(), expected);
}

TEST(Explain, UsageErrors) {
    // Covers days that do not exist, such as 31 April, wrong digits or separators, an option
    // without its value, a misspelt option and calls without a name.
    const std::vector<std::vector<std::string>> cases{
        {"--modified", "2024-13-01", "bill.pdf"},
        {"--modified", "2023-02-29", "bill.pdf"},
        {"--modified", "2024-04-31", "bill.pdf"},
        {"--modified", "24-01-01", "bill.pdf"},
        {"--modified", "2024/01/01", "bill.pdf"},
        {"--modified", "2024-1-01", "bill.pdf"},
        {"--modified", "", "bill.pdf"},
        {"--modified=tomorrow", "bill.pdf"},
        {"bill.pdf", "--modified"},
        {"--jsn", "bill.pdf"},
        {},
        {"--json"},
    };
    for (const std::vector<std::string>& args : cases) {
        const Outcome run = explainWith(args);
        std::string shown;
        for (const std::string& arg : args) {
            // Brackets make an empty argument visible in a failure message, as "[]".
            shown += "[" + arg + "] ";
        }
        EXPECT_EQ(run.status, 2) << shown;
        // Most cases include a good name, and still no row may be printed: the arguments have to
        // be accepted as a whole first.
        EXPECT_TRUE(run.out.empty()) << shown;
        EXPECT_FALSE(run.err.empty()) << shown;
    }
    // The message must repeat the refused text and show the expected form.
    const Outcome badDate = explainWith({"--modified", "2024-13-01", "bill.pdf"});
    EXPECT_NE(badDate.err.find("2024-13-01"), std::string::npos) << badDate.err;
    EXPECT_NE(badDate.err.find("YYYY-MM-DD"), std::string::npos) << badDate.err;
}

TEST(Explain, DoubleDashEndsOptions) {
    // The first --json still selects the output format; the one after "--" is a file name like any
    // other.
    const Outcome run = explainWith({"--json", "--", "--json", "-x.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonArray rows = parsedArray(run.out);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["name"].toString(), "--json");
    EXPECT_EQ(rows[1].toObject()["name"].toString(), "-x.pdf");
}

} // namespace
} // namespace nuvato::cli
