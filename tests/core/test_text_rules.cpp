// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_rules.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <vector>

namespace nuvato::text {
namespace {

// Checks the text rules: splitting off extensions, lower-casing, the regex wrapper with its
// prefilters, and the helpers that trim, collapse and capitalize. Most tests are tables of UTF-8
// input and expected output; applied converts the input to ICU's UTF-16 string, lets the rule
// change it in place and converts it back for comparison. Where a rule takes a shortcut, its
// result over corpus() must equal that of plainReplaceAll, which uses ICU directly. The last tests
// share one regex between threads and destroy regexes that a thread has already used.
std::string applied(void (*rule)(icu::UnicodeString&), const std::string& input) {
    icu::UnicodeString value = fromUtf8(input);
    rule(value);
    return toUtf8(value);
}

// Plain ICU, no prefilter and no fast path: what every shortcut must agree with.
std::string plainReplaceAll(const std::string& pattern, const std::string& input,
                            const std::string& replacement) {
    // ICU gives "$" and backslash a meaning in replacement text, so callers must pass plain text,
    // as they do here with an empty string or a space.
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(fromUtf8(pattern), 0, status);
    EXPECT_TRUE(U_SUCCESS(status)) << pattern;
    // Held in a named variable because the matcher refers to its input instead of copying it. A
    // temporary passed to reset would be gone before replaceAll reads it.
    const icu::UnicodeString text = fromUtf8(input);
    matcher.reset(text);
    return toUtf8(matcher.replaceAll(fromUtf8(replacement), status));
}

// Names that exercise the patterns: separators, digits of other scripts, odd white space,
// accents, invalid bytes, and near-misses of every literal.
const std::vector<std::string>& corpus() {
    // Built once on first use. Initialization of a local static is thread-safe and the list is
    // const, so the threaded test can read it without a lock.
    static const std::vector<std::string> names{
        "",
        "report",
        "report (2)",
        "report(12) (x)",
        "report ()",
        "photo copy 2",
        "photocopy",
        "copy_3",
        "cop y",
        "invoice-2023-11",
        "invoice_2023-11",
        "statement 2024_05",
        "gas bill 12-03-2024",
        "gas bill 12/3/24",
        "a  b\tc\u00a0d",
        "  --__  ",
        "report final draft new old revision rev2 rev",
        "renewal notice",
        "re v",
        "jan february mayday may sept",
        "january2024 dec_",
        "v2.1.3 v v.2",
        "\xd9\xa1\xd9\xa2\xd9\xa3 arabic digits",
        "r\xc3\xa9sum\xc3\xa9 2019",
        "bad\xff bytes 1",
        "caf\xc3\xa9-_-bar",
        "line\nbreak\rend",
        "x\xe2\x80\x83y",
        "1990 2099 1899 2100",
    };
    return names;
}

// The last dot decides, so "archive.tar.gz" gives "gz" and "archive.tar". A dot that starts or
// ends the name splits nothing: ".profile" and "name." keep their whole text and have an empty
// extension. The case of the extension is kept.
TEST(TextRules, PathExtension) {
    struct Case {
        const char* name;
        const char* extension;
        const char* withoutExtension;
    };
    const Case cases[] = {
        {"a.txt", "txt", "a"},
        {"archive.tar.gz", "gz", "archive.tar"},
        {"Makefile", "", "Makefile"},
        {"name.", "", "name."},
        {".profile", "", ".profile"},
        {".config.json", "json", ".config"},
        {"", "", ""},
        {".", "", "."},
        {"Report v2.1 final.docx", "docx", "Report v2.1 final"},
        {"Tool.APP", "APP", "Tool"},
        {"caf\xc3\xa9.\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(deletingPathExtension(c.name), c.withoutExtension) << c.name;
    }
}

TEST(TextRules, LowerCasingIsLocaleIndependentAndFull) {
    // Some literals are split because a hex escape takes in every hex digit after it: written in
    // one piece, the "E" after the Kelvin sign would become part of the escape. The sigma row
    // shows that mapping depends on context, since only the last letter of the word takes its
    // final form.
    const std::pair<const char*, const char*> cases[] = {
        {"ABC xyz 123_-", "abc xyz 123_-"},
        {"\xc3\x80\xc3\x89\xc3\x8e", "\xc3\xa0\xc3\xa9\xc3\xae"},                 // ÀÉÎ
        {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82"}, // final sigma
        {"\xe2\x84\xaa"
         "EY",
         "key"},                        // Kelvin sign
        {"\xc4\xb0I", "i\xcc\x87i"},    // dotted capital I
        {"bad\xff", "bad\xef\xbf\xbd"}, // invalid byte
    };
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // A Turkish default locale must not change the result.
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    for (const auto& [input, expected] : cases) {
        // The two entry points, one returning UTF-8 and one returning an ICU string, must agree on
        // each row.
        EXPECT_EQ(lowerCasedUtf8(input), expected) << input;
        EXPECT_EQ(toUtf8(lowerCased(input)), expected) << input;
    }
    icu::Locale::setDefault(saved, status);
}

// Case mapping alone would leave a letter and its combining accent apart. Composing them makes two
// spellings of the same name compare equal.
TEST(TextRules, LowerCasedTextIsInNormalizationFormC) {
    // e and a combining acute accent; a Hangul syllable spelt as its jamo.
    EXPECT_EQ(lowerCasedUtf8("Caf\x65\xcc\x81"), "caf\xc3\xa9");
    EXPECT_EQ(lowerCasedUtf8("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"), "\xed\x95\x9c");
    // This accent is already composed, so only the case changes, and the result equals that of the
    // decomposed spelling above.
    EXPECT_EQ(lowerCasedUtf8("CAF\xc3\x89"), "caf\xc3\xa9");
}

// One string holds the characters 1 to 127. Converting it first and calling lowerCase on the ICU
// string gives the reference for both functions that start from UTF-8.
TEST(TextRules, AsciiFastPathAgreesWithTheCaseMapper) {
    std::string every;
    for (int c = 1; c < 0x80; ++c) {
        every += static_cast<char>(c);
    }
    icu::UnicodeString mapped = fromUtf8(every);
    lowerCase(mapped);
    EXPECT_EQ(lowerCasedUtf8(every), toUtf8(mapped));
    EXPECT_EQ(lowerCased(every), mapped);
}

TEST(TextRules, RegexDialect) {
    struct Case {
        const char* pattern;
        const char* input;
        const char* expected;
    };
    // In the first row only the 2 and the 3 stand alone as numbers. Removing the 2 leaves the
    // spaces on both sides of it, hence the double space in the result.
    const Case cases[] = {
        // "_" is a word character: no boundary between it and a digit.
        {R"(\b\d+\b)", "a_1 b 2 c-3", "a_1 b  c-"},
        // \s covers tabs, line breaks and no-break spaces.
        {R"(\s+)",
         "a\tb\nc\xc2\xa0"
         "d",
         "abcd"},
        // \d covers decimal digits of any script.
        {R"(\d)", "1\xd9\xa2x", "x"},
        // Leftmost match, then on after it, never overlapping.
        {"aa", "aaaaa", "a"},
        {R"(\s*\(\d+\))", "report (2) (x) (33)", "report (x)"},
    };
    for (const Case& c : cases) {
        const RuleRegex regex(c.pattern);
        // An invalid pattern removes nothing, so without this check a compile failure would look
        // like a wrong match.
        ASSERT_TRUE(regex.valid()) << c.pattern;
        icu::UnicodeString text = fromUtf8(c.input);
        regex.removeAll(text);
        EXPECT_EQ(toUtf8(text), c.expected) << c.pattern << " on " << c.input;
    }
}

// "abbcb" holds two runs of b, and each is replaced by the three characters given. ICU's own
// replaceAll would read "$1" as a reference to a group.
TEST(TextRules, RegexReplacementIsLiteral) {
    const RuleRegex regex("b+");
    icu::UnicodeString text = fromUtf8("abbcb");
    regex.replaceAll(text, fromUtf8("$1\\"));
    EXPECT_EQ(toUtf8(text), "a$1\\c$1\\");
}

// "2023-13" fails because the month group accepts only 01 to 12, so the search goes on to
// "2024_05" and stops there, before the equally valid "2025-06". The optional argument selects a
// group: 2 is the month.
TEST(TextRules, FirstMatchAndGroups) {
    const RuleRegex regex(R"(\b(20\d{2})[-_](0[1-9]|1[0-2])\b)");
    const icu::UnicodeString text = fromUtf8("bill 2023-13 2024_05 2025-06");
    const std::optional<icu::UnicodeString> whole = regex.firstMatch(text);
    // Asserted because the next lines dereference the result.
    ASSERT_TRUE(whole);
    EXPECT_EQ(toUtf8(*whole), "2024_05");
    EXPECT_EQ(toUtf8(*regex.firstMatch(text, 2)), "05");
    EXPECT_FALSE(regex.firstMatch(fromUtf8("no date here")));
}

TEST(TextRules, BrokenPatternNeverMatches) {
    const RuleRegex regex("(unclosed");
    EXPECT_FALSE(regex.valid());
    // The text equals the pattern itself, so a fallback to literal matching would show up as a
    // removal.
    icu::UnicodeString text = fromUtf8("(unclosed");
    regex.removeAll(text);
    EXPECT_EQ(toUtf8(text), "(unclosed");
    EXPECT_FALSE(regex.firstMatch(text));
}

// A prefilter states what a text must contain before the pattern can match, which lets the regex
// be skipped. It is valid only if it holds for every possible match; one that is too strict would
// change a result.
TEST(TextRules, PrefiltersNeverChangeAResult) {
    struct Filtered {
        std::string pattern;
        RegexPrefilter prefilter;
    };
    // "revision" needs no entry of its own because "rev" is contained in it. The version pattern
    // names no literal since its "v" is optional. needsDigit has to accept the digits of other
    // scripts too, as \d matches those.
    const std::vector<Filtered> filtered{
        {R"(\s*\(\d+\))", {.anyOf = {"("}, .needsDigit = true}},
        {R"(\s*[-_]?\s*copy(\s*\d+)?)", {.anyOf = {"copy"}}},
        {R"(\s*[-_]?\s*v?\d+(\.\d+)*)", {.anyOf = {}, .needsDigit = true}},
        {R"(\s*[-_]?\s*(final|draft|new|old|revision|rev\d*))",
         {.anyOf = {"final", "draft", "new", "old", "rev"}}},
        {R"(\b(19|20)\d{2}\b)", {.anyOf = {"19", "20"}, .needsDigit = true}},
        {R"(\b\d{1,2}[-_/]\d{1,2}([-_/]\d{2,4})?\b)",
         {.anyOf = {"-", "_", "/"}, .needsDigit = true}},
    };
    for (const Filtered& f : filtered) {
        const RuleRegex regex(f.pattern, f.prefilter);
        for (const std::string& name : corpus()) {
            // The literals are lower case, so names are lower-cased first. The reference gets the
            // same lowered text, leaving the matching as the only possible difference.
            icu::UnicodeString text = lowerCased(name);
            const std::string lowered = toUtf8(text);
            regex.removeAll(text);
            EXPECT_EQ(toUtf8(text), plainReplaceAll(f.pattern, lowered, ""))
                << f.pattern << " on " << name;
        }
    }
    // The shared patterns, exactly as the rules hold them.
    const std::pair<const RuleRegex*, const char*> shared[] = {
        {&patterns::numberInParentheses(), R"(\s*\(\d+\))"},
        {&patterns::copyMarker(), R"(\s*[-_]?\s*copy(\s*\d+)?)"},
        {&patterns::revisionWord(), R"(\s*[-_]?\s*(final|draft|new|old|revision|rev\d*))"},
        {&patterns::monthWord(),
         R"(\b(january|february|march|april|may|june|july|august|september|october|november|december|jan|feb|mar|apr|jun|jul|aug|sep|sept|oct|nov|dec)\b)"},
    };
    for (const auto& [regex, pattern] : shared) {
        for (const std::string& name : corpus()) {
            icu::UnicodeString text = lowerCased(name);
            const std::string lowered = toUtf8(text);
            regex->removeAll(text);
            EXPECT_EQ(toUtf8(text), plainReplaceAll(pattern, lowered, ""))
                << pattern << " on " << name;
        }
    }
}

// Characters are dropped from both ends until a letter, mark or number is met, and what lies
// between stays, as in "a b - c". A text without such a character becomes empty. Characters
// outside the BMP take two UTF-16 units, so the trimming must judge whole code points: the emoji
// go, the mathematical letter stays.
TEST(TextRules, TrimNonAlphanumerics) {
    const std::pair<const char*, const char*> cases[] = {
        {"  --hello!! ", "hello"},
        {"(\xc3\xa9)", "\xc3\xa9"},                                               // é
        {"\xc2\xab\xe6\x97\xa5\xe6\x9c\xac\xc2\xbb", "\xe6\x97\xa5\xe6\x9c\xac"}, // «日本»
        {"\xd9\xa1\xd9\xa2.", "\xd9\xa1\xd9\xa2"}, // Arabic-Indic digits are numbers
        {"\xe2\x85\xa0!", "\xe2\x85\xa0"},         // Roman numeral one is a number
        {"\xcc\x81"
         "a",
         "\xcc\x81"
         "a"}, // a mark stays
        {"a b - c", "a b - c"},
        {"!!!", ""},
        {"", ""},
        {"bad\xff", "bad"},                         // U+FFFD is no letter
        {"\xf0\x9f\x98\x80x\xf0\x9f\x98\x80", "x"}, // emoji outside the BMP
        {"\xf0\x9d\x90\x80", "\xf0\x9d\x90\x80"},   // a letter outside the BMP
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(applied(trimNonAlphanumerics, input), expected) << input;
    }
}

// A run of white space, hyphens and underscores in any mixture becomes one space, so "a-_- b"
// gives "a b". Runs at the ends are collapsed but not removed: "-a-" gives " a ".
TEST(TextRules, CollapseSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"a  b", "a b"},
        {"a-_- b", "a b"},
        {"a\tb\nc", "a b c"},
        {"a\xc2\xa0"
         "b",
         "a b"},
        {"-a-", " a "},
        {"a b", "a b"},
        {"", ""},
        {"caf\xc3\xa9 au  lait", "caf\xc3\xa9 au lait"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(applied(collapseSeparators, input), expected) << input;
    }
    for (const std::string& name : corpus()) {
        // The round trip turns an invalid byte into U+FFFD first, so the reference sees the same
        // text as the rule.
        EXPECT_EQ(applied(collapseSeparators, name),
                  plainReplaceAll(R"([\s\-_]+)", toUtf8(fromUtf8(name)), " "))
            << name;
    }
}

// No-break and em spaces count as white space at the ends; the space inside "a b" is kept.
TEST(TextRules, TrimWhitespace) {
    EXPECT_EQ(applied(trimWhitespace, " \n a b \t"), "a b");
    EXPECT_EQ(applied(trimWhitespace, "\xc2\xa0x\xe2\x80\x83"), "x");
    EXPECT_EQ(applied(trimWhitespace, "  "), "");
}

// The first character of each word takes its title case and the others become lower case, so
// "REAL" gives "Real". Spacing is untouched, and a word that starts with a digit gets no capital:
// "3d" stays "3d".
TEST(TextRules, CapitalizeWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"electric bill", "Electric Bill"},
        {"REAL notice", "Real Notice"},
        {"\xc3\xa9lan vital", "\xc3\x89lan Vital"}, // élan
        {"a  b", "A  B"},
        {"\xc7\x86ungla", "\xc7\x85ungla"}, // ǆ takes its title case ǅ
        {"3d model", "3d Model"},
        {"\xce\xbf\xce\xb4\xce\xbf\xcf\x82", "\xce\x9f\xce\xb4\xce\xbf\xcf\x82"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(applied(capitalizeWords, input), expected) << input;
    }
}

TEST(TextRules, OneRegexServesManyThreads) {
    const RuleRegex regex(R"(\s*[-_]?\s*v?\d+(\.\d+)*)");
    // Computed on one thread before the others start, as the reference for each name.
    std::vector<std::string> expected;
    for (const std::string& name : corpus()) {
        icu::UnicodeString text = lowerCased(name);
        regex.removeAll(text);
        expected.push_back(toUtf8(text));
    }
    // Each thread writes only its own element and the vector is never resized, so no lock is
    // needed. The totals are read after the joins.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                for (std::size_t i = 0; i < corpus().size(); ++i) {
                    icu::UnicodeString text = lowerCased(corpus()[i]);
                    regex.removeAll(text);
                    if (toUtf8(text) != expected[i]) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : mismatches) {
        EXPECT_EQ(count, 0);
    }
}

// Each round destroys its regex, and the next may be allocated at the same address, so an address
// alone can't tell a kept matcher which regex it belongs to.
TEST(TextRules, RegexMayGoAwayWhileThreadsKeepMatchers) {
    for (int i = 0; i < 3; ++i) {
        const auto regex = std::make_unique<RuleRegex>("x+");
        icu::UnicodeString text = fromUtf8("axxb");
        regex->removeAll(text);
        EXPECT_EQ(toUtf8(text), "ab");
    }
    // The matchers made above outlive their regexes in this thread's cache; a later regex gets a
    // fresh one and the thread exits cleanly.
    std::thread([] {
        // A different pattern makes a stale matcher visible: "x+" would leave "yay" unchanged.
        const RuleRegex regex("y");
        icu::UnicodeString text = fromUtf8("yay");
        regex.removeAll(text);
        EXPECT_EQ(toUtf8(text), "a");
    }).join();
}

} // namespace
} // namespace nuvato::text
