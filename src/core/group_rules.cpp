// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/group_rules.h"

#include "core/category.h"
#include "core/text_rules.h"

#include <array>

namespace nuvato {
namespace {

// Grouping's own bill words: the bill keywords without "invoice", "receipt" and "statement".
constexpr std::array<std::string_view, 14> groupingBillWords{
    "bill",      "rent",  "electricity", "electric",  "gas",     "water",   "internet",
    "broadband", "phone", "council tax", "insurance", "utility", "payment", "energy"};

constexpr std::array<std::string_view, 2> invoiceWords{"invoice", "receipt"};

// The returned text becomes a folder name and the first half of grouping's family key, so changing
// one sends later runs to a different folder.
const char* typeForCategory(NuvatoCategory category) {
    switch (category) {
    case NuvatoCategory::images:
        return "Photos";
    case NuvatoCategory::audio:
        return "Music";
    case NuvatoCategory::video:
        return "Videos";
    case NuvatoCategory::documents:
        return "Documents";
    case NuvatoCategory::archives:
        return "Archives";
    case NuvatoCategory::code:
        return "Code";
    // Applications and bills are decided in groupType before the category is looked up; an
    // extension that still maps to one of them here ends in "Other".
    case NuvatoCategory::applications:
    case NuvatoCategory::bills:
    case NuvatoCategory::other:
        break;
    }
    return "Other";
}

// Every run of digits with one separator and spaces before it, an optional "v" and dotted
// continuations ("v2.1.3"): dates and years go with it.
const text::RuleRegex& digitRun() {
    // The separator and the "v" go with the digits, so "report-v2.1.3" leaves "report".
    static const text::RuleRegex regex(R"(\s*[-_]?\s*v?\d+(\.\d+)*)",
                                       {.anyOf = {}, .needsDigit = true});
    return regex;
}

} // namespace

// The first match wins: the "app" extension, then words in the name, then the extension's
// category. So "invoice.app" is Applications, and "phone.jpg" is Bills, not Photos.
std::string groupType(std::string_view fileName) {
    const std::string extension = text::lowerCasedUtf8(text::pathExtension(fileName));
    if (extension == "app") {
        return "Applications";
    }
    const std::string lowered = text::lowerCasedUtf8(fileName);
    // Tested before the bill words, so "electricity invoice.pdf" goes to Invoices.
    if (text::containsAny(lowered, invoiceWords)) {
        return "Invoices";
    }
    if (text::containsAny(lowered, groupingBillWords)) {
        return "Bills";
    }
    const std::optional<NuvatoCategory> category = categoryForExtension(extension);
    return category ? typeForCategory(*category) : "Other";
}

// Lowercasing first lets "REPORT v2.docx" and "report.docx" both end as "Report" and share a
// family.
std::string normalizeFamilyStem(std::string_view fileName) {
    icu::UnicodeString stem = text::lowerCased(text::deletingPathExtension(fileName));
    // Must run before digitRun, which would take the 2 out of "(2)" and leave empty parentheses.
    text::patterns::numberInParentheses().removeAll(stem);
    text::patterns::copyMarker().removeAll(stem);
    digitRun().removeAll(stem);
    text::patterns::revisionWord().removeAll(stem);
    text::patterns::monthWord().removeAll(stem);
    text::trimNonAlphanumerics(stem);
    text::collapseSeparators(stem);
    // A stem such as "2024-01-05" is removed entirely; an empty family would give no folder name
    // below the type folder.
    if (stem.isEmpty()) {
        return "General";
    }
    text::capitalizeWords(stem);
    return text::toUtf8(stem);
}

} // namespace nuvato
