// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_rules.h"

#include <atomic>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace nuvato::text {
namespace {

// Turns the bytes of a name into lower-case, composed ICU text and strips or rewrites parts of it
// by pattern. lowerCased makes the text, the trimming, collapsing and replacing functions edit it
// in place, and toUtf8 gives bytes again. A RuleRegex asks mayMatch for a cheap refusal first,
// then matcherFor for the calling thread's own matcher, already set to the text. Compiled patterns
// are shared between threads, while matchers sit in a thread-local table indexed by the slot each
// regex draws from one counter.
bool isAlphanumeric(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Slots are handed out once and not reused, so a new regex cannot pick up a matcher that a
// destroyed one left in some thread's table.
std::atomic<std::size_t> nextSlot{0};

// One matcher per regex per thread. The matcher keeps its pattern alive, so a regex may go away
// while a thread still holds the matcher it made from it.
struct CachedMatcher {
    // Declared before the matcher so that it is destroyed after it: the matcher refers to the
    // pattern.
    std::shared_ptr<const icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

std::vector<CachedMatcher>& threadMatchers() {
    thread_local std::vector<CachedMatcher> matchers;
    return matchers;
}

} // namespace

std::string_view pathExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    // "archive.tar.gz" gives "gz". For "name." the start equals the size, which substr accepts and
    // answers with an empty view.
    return name.substr(dot + 1);
}

std::string_view deletingPathExtension(std::string_view name) {
    const std::string_view extension = pathExtension(name);
    if (extension.empty()) {
        return name;
    }
    // The last 1 is the dot: "photo.jpg" keeps 9 - 3 - 1 = 5 bytes, "photo".
    return name.substr(0, name.size() - extension.size() - 1);
}

bool isAscii(std::string_view bytes) {
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass as ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

icu::UnicodeString fromUtf8(std::string_view bytes) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

void lowerCase(icu::UnicodeString& text) {
    text.toLower(icu::Locale::getRoot());
}

void composeNfc(icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr || nfc->isNormalized(text, status)) {
        return;
    }
    // ICU calls do nothing when handed a failed status, so an error from the check above must be
    // cleared before normalizing. If normalizing fails too, the text stays as it was.
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_SUCCESS(status)) {
        text = std::move(composed);
    }
}

icu::UnicodeString lowerCased(std::string_view bytes) {
    if (!isAscii(bytes)) {
        icu::UnicodeString text = fromUtf8(bytes);
        lowerCase(text);
        // Some file systems and archives store "é" as "e" and a combining accent: one name to
        // the reader, so one key to every rule.
        composeNfc(text);
        return text;
    }
    // ASCII lower-cases the same in every locale-independent mapping; skip the case mapper.
    icu::UnicodeString text;
    const auto length = static_cast<int32_t>(bytes.size());
    char16_t* buffer = text.getBuffer(length);
    if (buffer == nullptr) {
        return {};
    }
    for (int32_t i = 0; i < length; ++i) {
        buffer[i] = static_cast<char16_t>(lowerAscii(bytes[static_cast<std::size_t>(i)]));
    }
    // Ends the direct access opened by getBuffer and sets the length; until then the string reads
    // as empty.
    text.releaseBuffer(length);
    return text;
}

std::string lowerCasedUtf8(std::string_view bytes) {
    if (!isAscii(bytes)) {
        return toUtf8(lowerCased(bytes));
    }
    std::string out(bytes);
    for (char& c : out) {
        c = lowerAscii(c);
    }
    return out;
}

// A pattern that does not compile leaves pattern_ null, and matcherFor then returns null, so
// replacing changes nothing and firstMatch finds nothing. The prefilter is not checked against the
// pattern: a literal that some match lacks would silently hide that match.
RuleRegex::RuleRegex(std::string_view pattern, const Prefilter& prefilter)
    : slot_(nextSlot.fetch_add(1, std::memory_order_relaxed)), needsDigit_(prefilter.needsDigit) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(fromUtf8(pattern), 0, parseError, status));
    if (U_SUCCESS(status) && compiled) {
        pattern_ = std::move(compiled);
    }
    for (const std::string& literal : prefilter.anyOf) {
        anyOf_.push_back(fromUtf8(literal));
    }
}

RuleRegex::~RuleRegex() = default;

// Both conditions must hold when both are given. With "(" and a digit required, "report (final)"
// is refused for want of a digit, while "2 (a" passes and is left to the regex engine to reject.
bool RuleRegex::mayMatch(const icu::UnicodeString& text) const {
    if (needsDigit_) {
        bool digit = false;
        for (int32_t i = 0; i < text.length() && !digit; ++i) {
            // Decimal digits outside the BMP never stand alone as a unit: check whole code points.
            const UChar32 c = text.char32At(i);
            // u_isdigit accepts decimal digits of every script, as \d does in ICU, so the filter
            // does not refuse a text that \d could match.
            digit = u_isdigit(c) != 0;
            if (U_IS_SUPPLEMENTARY(c)) {
                ++i;
            }
        }
        if (!digit) {
            return false;
        }
    }
    if (!anyOf_.empty()) {
        for (const icu::UnicodeString& literal : anyOf_) {
            if (text.indexOf(literal) >= 0) {
                return true;
            }
        }
        return false;
    }
    return true;
}

// The matcher belongs to the thread's table and is shared by all uses of this regex on the thread,
// so the next call resets it. It refers to the caller's text without copying it: the text must
// stay alive and unchanged until matching is done.
icu::RegexMatcher* RuleRegex::matcherFor(const icu::UnicodeString& text) const {
    if (!pattern_) {
        return nullptr;
    }
    std::vector<CachedMatcher>& matchers = threadMatchers();
    if (slot_ >= matchers.size()) {
        // Growing may move the entries, but the matchers themselves are on the heap and stay where
        // they are.
        matchers.resize(slot_ + 1);
    }
    CachedMatcher& cached = matchers[slot_];
    if (!cached.matcher) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(status));
        if (U_FAILURE(status) || !matcher) {
            return nullptr;
        }
        // Stored only after success, so a failed creation leaves the slot empty and the next call
        // tries again.
        cached.pattern = pattern_;
        cached.matcher = std::move(matcher);
    }
    cached.matcher->reset(text);
    return cached.matcher.get();
}

// Builds the result beside the text, because the matcher is still reading the text, and assigns it
// after the last find. An error on the way therefore leaves the text untouched. With [\s\-_]+ and
// one space, "a - b__c" is put together as "a", " ", "b", " ", "c".
void RuleRegex::replaceAll(icu::UnicodeString& text, const icu::UnicodeString& replacement) const {
    if (!mayMatch(text)) {
        return;
    }
    icu::RegexMatcher* matcher = matcherFor(text);
    if (matcher == nullptr) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status) || U_FAILURE(status)) {
        return;
    }
    icu::UnicodeString result;
    int32_t copiedUpTo = 0;
    do {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status)) {
            return;
        }
        result.append(text, copiedUpTo, start - copiedUpTo);
        // Appended as it is: a "$1" in the replacement has no special meaning.
        result.append(replacement);
        copiedUpTo = end;
    } while (matcher->find(status) && U_SUCCESS(status));
    if (U_FAILURE(status)) {
        return;
    }
    result.append(text, copiedUpTo, text.length() - copiedUpTo);
    text = std::move(result);
}

void RuleRegex::removeAll(icu::UnicodeString& text) const {
    static const icu::UnicodeString nothing;
    replaceAll(text, nothing);
}

std::optional<icu::UnicodeString> RuleRegex::firstMatch(const icu::UnicodeString& text,
                                                        int32_t group) const {
    if (!mayMatch(text)) {
        return std::nullopt;
    }
    icu::RegexMatcher* matcher = matcherFor(text);
    if (matcher == nullptr) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    // A group number the pattern lacks sets an error and gives nullopt. A group that took no part
    // in the match gives an empty text instead, as group 1 of copyMarker does for a plain "copy".
    icu::UnicodeString matched = matcher->group(group, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return matched;
}

// Walks inward from both ends by whole code points. For "--(report)--" begin stops at 3 and end at
// 9, which keeps "report"; a text without any letter, mark or number ends up empty.
void trimNonAlphanumerics(icu::UnicodeString& text) {
    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end) {
        const UChar32 c = text.char32At(begin);
        if (isAlphanumeric(c)) {
            break;
        }
        begin += U16_LENGTH(c);
    }
    while (end > begin) {
        // Index end - 1 may be the second half of a surrogate pair; char32At returns the whole
        // code point for either half.
        const UChar32 c = text.char32At(end - 1);
        if (isAlphanumeric(c)) {
            break;
        }
        end -= U16_LENGTH(c);
    }
    if (begin > 0 || end < text.length()) {
        text.retainBetween(begin, end);
    }
}

void collapseSeparators(icu::UnicodeString& text) {
    // Printable ASCII without "-", "_" or a double space holds only single spaces the pattern
    // would replace by themselves.
    bool unchanged = true;
    char16_t previous = 0;
    for (int32_t i = 0; i < text.length() && unchanged; ++i) {
        const char16_t c = text.charAt(i);
        unchanged =
            c >= 0x20 && c <= 0x7e && c != '-' && c != '_' && !(c == ' ' && previous == ' ');
        previous = c;
    }
    if (unchanged) {
        return;
    }
    // Built on the first text that needs it, then shared by all threads. The ends are not trimmed:
    // "- a" becomes " a".
    static const RuleRegex separators(R"([\s\-_]+)");
    static const icu::UnicodeString space(u' ');
    separators.replaceAll(text, space);
}

void trimWhitespace(icu::UnicodeString& text) {
    int32_t begin = 0;
    int32_t end = text.length();
    // Tests the Unicode White_Space property, so a no-break space is trimmed as well.
    while (begin < end && u_isUWhiteSpace(text.char32At(begin))) {
        begin += U16_LENGTH(text.char32At(begin));
    }
    while (end > begin && u_isUWhiteSpace(text.char32At(end - 1))) {
        end -= U16_LENGTH(text.char32At(end - 1));
    }
    if (begin > 0 || end < text.length()) {
        text.retainBetween(begin, end);
    }
}

// Only a plain space starts a new word: "NEW-YORK trip" becomes "New-york Trip". A leading digit
// uses up the word start, so "3d" stays "3d".
void capitalizeWords(icu::UnicodeString& text) {
    lowerCase(text);
    icu::UnicodeString result;
    bool wordStart = true;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (c == ' ') {
            wordStart = true;
            result.append(c);
        } else if (wordStart) {
            wordStart = false;
            result.append(u_totitle(c));
        } else {
            result.append(c);
        }
    }
    text = std::move(result);
}

namespace patterns {

// Each prefilter names literals that every match of its pattern must contain.
const RuleRegex& numberInParentheses() {
    static const RuleRegex regex(R"(\s*\(\d+\))", {.anyOf = {"("}, .needsDigit = true});
    return regex;
}

// Takes the separator along with the word: "report - copy 2" becomes "report". Pattern and literal
// are lower-case, so the text has to be lowered first.
const RuleRegex& copyMarker() {
    static const RuleRegex regex(R"(\s*[-_]?\s*copy(\s*\d+)?)", {.anyOf = {"copy"}});
    return regex;
}

// "revision" stands before "rev\d*" so that the whole word is taken and "ision" is not left
// behind. The literal "rev" covers both.
const RuleRegex& revisionWord() {
    static const RuleRegex regex(R"(\s*[-_]?\s*(final|draft|new|old|revision|rev\d*))",
                                 {.anyOf = {"final", "draft", "new", "old", "rev"}});
    return regex;
}

// The closing \b makes the engine go on from "sep" to "sept" when the text says "sept". "summary"
// passes the prefilter through "mar", but the regex finds no whole word in it.
const RuleRegex& monthWord() {
    // Every month word begins with one of the twelve three-letter prefixes.
    static const RuleRegex regex(
        R"(\b(january|february|march|april|may|june|july|august|september|october|november|)"
        R"(december|jan|feb|mar|apr|jun|jul|aug|sep|sept|oct|nov|dec)\b)",
        {.anyOf = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov",
                   "dec"}});
    return regex;
}

} // namespace patterns

} // namespace nuvato::text
