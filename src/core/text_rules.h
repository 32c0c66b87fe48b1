// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text pieces every name rule is built from, on ICU, so no rule carries its own variant.
// Names arrive as bytes; anything that is not valid UTF-8 is read as U+FFFD for the rule only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <vector>

namespace nuvato::text {

// The text after the last "." of a name. Empty when there is no ".", when the name ends in a bare
// ".", and when the only "." is the leading one of a hidden name such as ".profile".
std::string_view pathExtension(std::string_view name);

// The name without its extension and the "." before it; the whole name when the extension is empty.
std::string_view deletingPathExtension(std::string_view name);

bool isAscii(std::string_view bytes);

// UTF-8 to ICU text; ill-formed bytes become U+FFFD.
icu::UnicodeString fromUtf8(std::string_view bytes);
std::string toUtf8(const icu::UnicodeString& text);

// Locale-independent full lower-casing.
void lowerCase(icu::UnicodeString& text);
// Unicode normalization form C: composed and decomposed spellings of a name become one text.
void composeNfc(icu::UnicodeString& text);
// Lower-cased and in form C: the text every name key starts from. The name on disk is untouched.
icu::UnicodeString lowerCased(std::string_view bytes);
std::string lowerCasedUtf8(std::string_view bytes);

// True when any needle occurs in the haystack (plain substring search).
template <typename Needles>
bool containsAny(std::string_view haystack, const Needles& needles) {
    for (std::string_view needle : needles) {
        if (haystack.find(needle) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A regular expression compiled once (ICU's Perl-style dialect: \s, \d, and \b with letters, digits
// and "_" as word characters) that any number of threads may use at once: each thread matches with
// its own matcher, made on first use and kept for the life of the thread.
//
// The optional prefilter is a promise about the pattern, used to skip the regex engine for texts it
// cannot match: every match contains one of `anyOf` literally, or a decimal digit (`needsDigit`).
struct RegexPrefilter {
    std::vector<std::string> anyOf;
    bool needsDigit = false;
};

class RuleRegex {
public:
    using Prefilter = RegexPrefilter;

    explicit RuleRegex(std::string_view pattern, const Prefilter& prefilter = {});
    RuleRegex(const RuleRegex&) = delete;
    RuleRegex& operator=(const RuleRegex&) = delete;
    ~RuleRegex();

    // False when the pattern did not compile; such a regex never matches.
    [[nodiscard]] bool valid() const { return pattern_ != nullptr; }

    // Replaces every match, left to right, by the literal replacement.
    void replaceAll(icu::UnicodeString& text, const icu::UnicodeString& replacement) const;
    // Deletes every match.
    void removeAll(icu::UnicodeString& text) const;
    // The text of the given group of the leftmost match (0: the whole match).
    [[nodiscard]] std::optional<icu::UnicodeString> firstMatch(const icu::UnicodeString& text,
                                                               int32_t group = 0) const;

private:
    [[nodiscard]] bool mayMatch(const icu::UnicodeString& text) const;
    [[nodiscard]] icu::RegexMatcher* matcherFor(const icu::UnicodeString& text) const;

    std::shared_ptr<const icu::RegexPattern> pattern_;
    std::size_t slot_ = 0;
    std::vector<icu::UnicodeString> anyOf_;
    bool needsDigit_ = false;
};

// Removes every character that is not a letter, mark or number from both ends.
void trimNonAlphanumerics(icu::UnicodeString& text);

// Replaces each run of white space, "-" and "_" (the pattern [\s\-_]+) by one space.
void collapseSeparators(icu::UnicodeString& text);

// Removes white space and line breaks from both ends.
void trimWhitespace(icu::UnicodeString& text);

// The first letter of each space-separated word in title case, every other letter in lower case.
void capitalizeWords(icu::UnicodeString& text);

// The deletions that the family-stem and the vendor-key rules share, compiled once. The text is
// already lower-case when they run.
namespace patterns {
// "\s*\(\d+\)": a number in parentheses, as in a download copy "report (2)".
const RuleRegex& numberInParentheses();
// "\s*[-_]?\s*copy(\s*\d+)?": a copy marker with an optional number, also inside words.
const RuleRegex& copyMarker();
// "\s*[-_]?\s*(final|draft|new|old|revision|rev\d*)": revision words, also inside words.
const RuleRegex& revisionWord();
// "\b(january|...|december|jan|...|dec)\b": month names and abbreviations as whole words; group 1
// is the word.
const RuleRegex& monthWord();
} // namespace patterns

} // namespace nuvato::text
