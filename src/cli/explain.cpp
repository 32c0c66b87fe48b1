// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/explain.h"

#include "core/bill_names.h"
#include "core/category.h"
#include "core/group_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

namespace nuvato::cli {
namespace {

// Shows what the name rules make of file names given as words. runExplain reads options and names
// in one pass, settles on one modification time for all names, builds an Explanation row for each
// and passes the rows to the JSON or the table writer. Rows keep the bytes as given, so the rules
// see the real name; text is made printable only on output, by jsonText or cell. A usage error
// returns before a row is built.
constexpr std::string_view usage = "usage: nuvato explain [--json] [--modified YYYY-MM-DD] NAME...";

// The fields must stay in this order, because explain sets them with designated initializers,
// which have to follow the declaration.
struct Explanation {
    std::string name;
    std::string category;
    std::string groupType;
    std::string familyStem;
    bool isBillName = false;
    std::string billPeriod;
    std::string vendorKey;
    std::vector<std::string> billNumbers;
};

// Text fit for a terminal and for JSON: bytes that are not UTF-8 become U+FFFD, as the rules read
// them.
std::string validUtf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .toUtf8()
        .toStdString();
}

// The modification time reaches parseBillPeriod only; the other rules judge the name alone.
Explanation explain(const std::string& name, Timestamp modified) {
    return Explanation{.name = name,
                       .category = std::string(rawValue(lightningCategory(name))),
                       .groupType = groupType(name),
                       .familyStem = normalizeFamilyStem(name),
                       .isBillName = isBillFileName(name),
                       .billPeriod = parseBillPeriod(name, modified),
                       .vendorKey = normalizeBillVendorKey(name),
                       .billNumbers = billNumbers(name)};
}

// 2024 is a leap year, 1900 is not (divisible by 100 but not by 400), and 2000 is.
bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Local noon of a YYYY-MM-DD day, only for days a Timestamp can hold.
std::optional<Timestamp> parseDay(std::string_view text) {
    // The fixed length lets the code below index the text without further bounds checks.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int fields[3] = {0, 0, 0};
    // Start and length of year, month and day: "2025-02-14" gives 2025, 2 and 14. A sign or blank
    // in these places fails the digit test.
    const std::array<std::pair<std::size_t, std::size_t>, 3> spans{{{0, 4}, {5, 2}, {8, 2}}};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        for (std::size_t k = spans[i].first; k < spans[i].first + spans[i].second; ++k) {
            if (text[k] < '0' || text[k] > '9') {
                return std::nullopt;
            }
            fields[i] = fields[i] * 10 + (text[k] - '0');
        }
    }
    const int year = fields[0];
    const int month = fields[1];
    const int day = fields[2];
    constexpr std::array<int, 12> monthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Signed 64-bit nanoseconds around 1970 run out during 1677 and 2262, so these are the whole
    // years that fit. The month has to be checked here, before it is used as an index below.
    if (year < 1678 || year > 2261 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    // February 2024 gives 28 + 1 = 29 and February 2023 gives 28. Without this check mktime would
    // quietly turn 2023-02-29 into 1 March.
    const int lastDay =
        monthDays[static_cast<std::size_t>(month - 1)] + ((month == 2 && isLeapYear(year)) ? 1 : 0);
    if (day > lastDay) {
        return std::nullopt;
    }
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so February 2025 is stored as 125 and 1.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // At noon, a clock change of an hour cannot push the time into a neighbouring day.
    local.tm_hour = 12;
    // A negative value makes mktime work out whether summer time applies on that day.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    return Timestamp(std::chrono::seconds(seconds));
}

QString jsonText(const std::string& text) {
    return QString::fromStdString(validUtf8(text));
}

// The result is an array even for a single name, and a name without numbers gets an empty
// billNumbers array rather than the table's "-".
void writeJson(std::ostream& out, const std::vector<Explanation>& rows) {
    QJsonArray array;
    for (const Explanation& row : rows) {
        QJsonArray numbers;
        for (const std::string& number : row.billNumbers) {
            numbers.append(jsonText(number));
        }
        array.append(QJsonObject{
            {"name", jsonText(row.name)},
            {"category", jsonText(row.category)},
            {"groupType", jsonText(row.groupType)},
            {"familyStem", jsonText(row.familyStem)},
            {"isBillName", row.isBillName},
            {"billPeriod", jsonText(row.billPeriod)},
            {"vendorKey", jsonText(row.vendorKey)},
            {"billNumbers", numbers},
        });
    }
    out << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

// A table cell: valid UTF-8 with control characters shown as escapes, so one name stays on one
// line.
std::string cell(const std::string& text) {
    std::string shown;
    for (const char c : validUtf8(text)) {
        // Where char is signed, the bytes of an accented letter are negative and would pass the
        // test below as control characters; the unsigned copy prevents that.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            // An escape takes four characters and the closing zero, so it fits: byte 0x1b becomes
            // \x1b.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

// "15 1 2024"; "-" for a name without numbers, so the column is never blank.
std::string joined(const std::vector<std::string>& numbers) {
    std::string text;
    for (const std::string& number : numbers) {
        // The parentheses choose the separator before the number is added: the first number gets
        // none, later ones a blank.
        text += (text.empty() ? "" : " ") + number;
    }
    return text.empty() ? std::string("-") : text;
}

// Characters, not bytes, so accented names line up.
std::size_t displayWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (const char c : utf8) {
        // UTF-8 continuation bytes have 10 as their top two bits and are not counted, so the two
        // bytes of "é" add 1.
        width += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    }
    return width;
}

void writeTable(std::ostream& out, const std::vector<Explanation>& rows) {
    constexpr std::size_t columnCount = 8;
    std::vector<std::array<std::string, columnCount>> lines;
    // The titles are a line like the others, so they take part in the column widths.
    lines.push_back({"name", "category", "groupType", "familyStem", "isBillName", "billPeriod",
                     "vendorKey", "billNumbers"});
    for (const Explanation& row : rows) {
        lines.push_back({cell(row.name), cell(row.category), cell(row.groupType),
                         cell(row.familyStem), row.isBillName ? "yes" : "no", cell(row.billPeriod),
                         cell(row.vendorKey), cell(joined(row.billNumbers))});
    }
    std::array<std::size_t, columnCount> widths{};
    for (const auto& line : lines) {
        for (std::size_t column = 0; column < columnCount; ++column) {
            widths[column] = std::max(widths[column], displayWidth(line[column]));
        }
    }
    for (const auto& line : lines) {
        for (std::size_t column = 0; column < columnCount; ++column) {
            out << line[column];
            // The last column is not padded, so lines do not end in filler blanks.
            if (column + 1 < columnCount) {
                // Padded by hand because stream widths count bytes. In a column 8 wide, a cell of
                // 5 characters is followed by 3 + 2 = 5 blanks.
                out << std::string(widths[column] - displayWidth(line[column]) + 2, ' ');
            }
        }
        out << '\n';
    }
}

} // namespace

int runExplain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool json = false;
    std::optional<Timestamp> modified;
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Words with a single dash, such as "-" or "-x", are names too. After "--" everything is a
        // name, which allows a file called "--json".
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            names.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            // Options and names may be mixed, since the output form is chosen only after the loop.
            json = true;
        } else if (arg == "--help") {
            // Help ends the parsing here: later words are not looked at, but a wrong option before
            // it has already returned 2.
            out << usage << '\n';
            return 0;
        } else if (arg == "--modified" || arg.rfind("--modified=", 0) == 0) {
            std::string value;
            if (arg == "--modified") {
                if (i + 1 >= args.size()) {
                    err << "nuvato explain: --modified needs a date as YYYY-MM-DD\n"
                        << usage << '\n';
                    return 2;
                }
                // Takes the next word whatever it looks like and steps past it: "--modified
                // --json" fails as a bad date instead of switching to JSON.
                value = args[++i];
            } else {
                value = arg.substr(std::string_view("--modified=").size());
            }
            // When the option is repeated, the last date counts, yet an earlier bad one still ends
            // the command.
            modified = parseDay(value);
            if (!modified) {
                err << "nuvato explain: \"" << cell(value)
                    << "\" is not a date; --modified takes a calendar day as YYYY-MM-DD, for "
                       "example 2025-02-14\n";
                return 2;
            }
        } else {
            err << "nuvato explain: unknown option \"" << cell(arg) << "\"\n" << usage << '\n';
            return 2;
        }
    }
    if (names.empty()) {
        err << "nuvato explain: give at least one file name\n" << usage << '\n';
        return 2;
    }
    // Taken once, so all names in one call are judged against the same moment.
    const Timestamp when = modified.value_or(std::chrono::system_clock::now());
    std::vector<Explanation> rows;
    rows.reserve(names.size());
    for (const std::string& name : names) {
        rows.push_back(explain(name, when));
    }
    if (json) {
        writeJson(out, rows);
    } else {
        writeTable(out, rows);
    }
    return 0;
}

} // namespace nuvato::cli
