// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bill_names.h"

#include "core/text_rules.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace nuvato {
namespace {

// Reads billing facts out of lower-cased file names: the period, a vendor key, the numbers
// carried, and whether the name looks like a bill at all. The period comes from the name when it
// holds a recognised year, and otherwise from the modification time. The vendor key and the number
// list both start from the name without its extension and strip marks from it, but the key also
// drops month words, years and numeric dates, which the number list keeps. Each pattern is a
// function-local static, built on first use and shared by later calls.
constexpr std::array<std::string_view, 17> billKeywordList{
    "bill",        "invoice",   "receipt", "statement", "rent",      "electricity",
    "electric",    "gas",       "water",   "internet",  "broadband", "phone",
    "council tax", "insurance", "utility", "payment",   "energy"};

constexpr std::array<std::string_view, 15> billExtensions{"pdf",   "doc", "docx", "txt",  "rtf",
                                                          "pages", "xls", "xlsx", "csv",  "numbers",
                                                          "png",   "jpg", "jpeg", "tiff", "heic"};

// Matched as plain substrings, so "photocopy.pdf" counts as unclean too.
constexpr std::array<std::string_view, 3> uncleanMarks{"copy", "(", "final"};

struct MonthWord {
    std::string_view word;
    std::string_view number;
};

// There is no separate short form of May.
constexpr std::array<MonthWord, 24> monthTable{{
    {"january", "01"},   {"february", "02"}, {"march", "03"},    {"april", "04"},
    {"may", "05"},       {"june", "06"},     {"july", "07"},     {"august", "08"},
    {"september", "09"}, {"october", "10"},  {"november", "11"}, {"december", "12"},
    {"jan", "01"},       {"feb", "02"},      {"mar", "03"},      {"apr", "04"},
    {"jun", "06"},       {"jul", "07"},      {"aug", "08"},      {"sep", "09"},
    {"sept", "09"},      {"oct", "10"},      {"nov", "11"},      {"dec", "12"},
}};

using text::RuleRegex;

// Prefilters: each names literals that every match of its pattern contains.
const RuleRegex& yearPattern() {
    static const RuleRegex regex(R"(\b(19\d{2}|20\d{2})\b)",
                                 {.anyOf = {"19", "20"}, .needsDigit = true});
    return regex;
}

const RuleRegex& yearMonthPattern() {
    // The month must be 01 to 12, so "2024-13" does not match here and parseBillPeriod goes on to
    // the year alone.
    static const RuleRegex regex(R"(\b(20\d{2})[-_](0[1-9]|1[0-2])\b)",
                                 {.anyOf = {"20"}, .needsDigit = true});
    return regex;
}

const RuleRegex& yearWord() {
    // The word boundaries keep longer digit runs whole: 120245 holds "2024" but loses nothing.
    static const RuleRegex regex(R"(\b(19|20)\d{2}\b)",
                                 {.anyOf = {"19", "20"}, .needsDigit = true});
    return regex;
}

// "v2", "V3.1": a version mark, which says which revision a file is, not which bill.
const RuleRegex& versionMark() {
    static const RuleRegex regex(R"(\bv\d+(\.\d+)*\b)", {.anyOf = {"v"}, .needsDigit = true});
    return regex;
}

const RuleRegex& numericDate() {
    // The year part is optional because normalizeBillVendorKey has already removed four-digit
    // years: "15-01-2024" arrives as "15-01-", and "15-01" must still match.
    static const RuleRegex regex(R"(\b\d{1,2}[-_/]\d{1,2}([-_/]\d{2,4})?\b)",
                                 {.anyOf = {"-", "_", "/"}, .needsDigit = true});
    return regex;
}

// Compares whole words exactly, so the word must already be lower case. The result points into the
// static table and stays valid.
std::optional<std::string_view> monthNumber(const icu::UnicodeString& word) {
    const std::string key = text::toUtf8(word);
    for (const MonthWord& entry : monthTable) {
        if (entry.word == key) {
            return entry.number;
        }
    }
    return std::nullopt;
}

std::string fallbackPeriod(Timestamp modifiedDate) {
    // Kept only when the conversion to local time below fails.
    int year = 2026;
    int month = 1;
    // Rounded down, not towards zero, so half a second before the epoch falls in the second before
    // it.
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(modifiedDate.time_since_epoch()).count());
    std::tm local{};
    if (localtime_r(&seconds, &local) != nullptr) {
        // tm_year counts from 1900 and tm_mon from 0: 124 and 2 give "2024-03".
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d", year, month);
    return buffer;
}

} // namespace

std::span<const std::string_view> billKeywords() {
    return billKeywordList;
}

bool containsBillKeyword(std::string_view lowerName) {
    return text::containsAny(lowerName, billKeywordList);
}

std::string parseBillPeriod(std::string_view fileName, Timestamp modifiedDate) {
    const icu::UnicodeString lowered = text::lowerCased(fileName);
    // Tried before the lone year, which would also match in "2024-03" and lose its month to
    // "2024-Yearly".
    if (std::optional<icu::UnicodeString> yearMonth = yearMonthPattern().firstMatch(lowered)) {
        // "2024_03" and "2024-03" must give the same period.
        yearMonth->findAndReplace(u"_", u"-");
        return text::toUtf8(*yearMonth);
    }
    if (const std::optional<icu::UnicodeString> year = yearPattern().firstMatch(lowered, 1)) {
        std::string period = text::toUtf8(*year);
        const std::optional<icu::UnicodeString> word =
            text::patterns::monthWord().firstMatch(lowered, 1);
        // A missing month word and one the table does not know both end as "-Yearly".
        const std::optional<std::string_view> month =
            word ? monthNumber(*word) : std::optional<std::string_view>();
        if (month) {
            period += '-';
            period += *month;
        } else {
            period += "-Yearly";
        }
        return period;
    }
    return fallbackPeriod(modifiedDate);
}

std::string normalizeBillVendorKey(std::string_view fileName) {
    icu::UnicodeString key = text::lowerCased(text::deletingPathExtension(fileName));
    text::patterns::numberInParentheses().removeAll(key);
    text::patterns::copyMarker().removeAll(key);
    text::patterns::revisionWord().removeAll(key);
    text::patterns::monthWord().removeAll(key);
    yearWord().removeAll(key);
    numericDate().removeAll(key);
    text::trimNonAlphanumerics(key);
    text::collapseSeparators(key);
    text::trimWhitespace(key);
    // A name made up only of removed parts, such as "March 2024.pdf", still needs a key.
    if (key.isEmpty()) {
        return "bill";
    }
    return text::toUtf8(key);
}

std::vector<std::string> billNumbers(std::string_view fileName) {
    icu::UnicodeString name = text::lowerCased(text::deletingPathExtension(fileName));
    text::patterns::numberInParentheses().removeAll(name);
    text::patterns::copyMarker().removeAll(name);
    text::patterns::revisionWord().removeAll(name);
    // Without this, "v3.1" would add 3 and 1 to the numbers, and two revisions of one bill would
    // seem to be different bills.
    versionMark().removeAll(name);
    std::vector<std::string> numbers;
    std::string run;
    bool inRun = false;
    // Closes the current run, if there is one. The separate flag tells a run of zeros, which
    // leaves the text empty but must count as "0", from no run at all.
    const auto endRun = [&] {
        if (inRun) {
            numbers.push_back(run.empty() ? std::string("0") : run);
        }
        run.clear();
        inRun = false;
    };
    // Advances by whole code points, since a digit outside the basic plane takes two UTF-16 units.
    for (int32_t i = 0; i < name.length();) {
        const UChar32 c = name.char32At(i);
        i += U16_LENGTH(c);
        // Digits of any script, as the date patterns' "\d" reads them.
        const int32_t digit = u_isdigit(c) ? u_charDigitValue(c) : -1;
        if (digit < 0) {
            endRun();
            continue;
        }
        inRun = true;
        // Zeros are dropped only while the run is still empty: "007" gives "7", "100" stays "100".
        // Numbers are kept as text, so a long account number cannot overflow.
        if (!run.empty() || digit != 0) {
            run += static_cast<char>('0' + digit);
        }
    }
    // A run that reaches the end of the name has no following character to close it: "Bill
    // 2024.pdf" would lose its 2024.
    endRun();
    return numbers;
}

bool isBillFileName(std::string_view fileName) {
    const std::string extension = text::lowerCasedUtf8(text::pathExtension(fileName));
    bool billExtension = false;
    for (std::string_view entry : billExtensions) {
        billExtension = billExtension || entry == extension;
    }
    // Keywords match inside longer words, so "current.pdf" passes through "rent".
    return billExtension && containsBillKeyword(text::lowerCasedUtf8(fileName));
}

bool isCleanBillName(std::string_view fileName) {
    return !text::containsAny(text::lowerCasedUtf8(fileName), uncleanMarks);
}

} // namespace nuvato
