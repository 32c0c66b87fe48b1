// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/group_rules.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {
namespace {

// Checks how a bare file name becomes a type folder and a family label; no file on disk is
// involved. Two tables pair names with the exact text expected from groupType and
// normalizeFamilyStem, and the rows that fit several rules settle which rule wins. The later tests
// compare results with each other: accented names stored in two byte forms must give one label,
// and eight threads must reproduce what a single thread computed beforehand.
TEST(GroupType, TenRulesInOrder) {
    // Rows with several matches fix the precedence. "invoice bill.app" fits three rules and goes
    // to Applications, while "phone.mp3" goes to Bills before its extension is considered. In the
    // last row a byte that is not UTF-8 must not keep the extension from being read.
    const std::pair<std::string, const char*> cases[] = {
        {"Tool.app", "Applications"},
        {"notes.APP", "Applications"},
        {"invoice bill.app", "Applications"},
        // Rule 2 before the bill words and the extension lists.
        {"Receipt.png", "Invoices"},
        {"INVOICE.PDF", "Invoices"},
        {"invoice.zip", "Invoices"},
        {"phone receipt.txt", "Invoices"},
        {"Electric bill March 2024.pdf", "Bills"},
        {"gasket.pdf", "Bills"},
        {"phone.mp3", "Bills"},
        {"current plan.txt", "Bills"},
        // "statement" is a bill keyword elsewhere, but no grouping bill word.
        {"statement 2024.pdf", "Documents"},
        {"IMG_0001.jpg", "Photos"},
        {"scan.HEIC", "Photos"},
        {"song.m4a", "Music"},
        {"clip.mkv", "Videos"},
        {"budget.xlsx", "Documents"},
        {"deck.key", "Documents"},
        {"backup.tar.gz", "Archives"},
        {"disk.dmg", "Archives"},
        {"main.rs", "Code"},
        {"Makefile", "Other"},
        {"movie.mp4v", "Other"},
        {"report.", "Other"},
        {"", "Other"},
        {"bad\xff.jpg", "Photos"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which row
    // failed.
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(groupType(name), expected) << name;
    }
}

TEST(FamilyStem, StripsCopiesVersionsRevisionsAndDates) {
    // The extension goes first, then the revision marks: "Report v2.1.3 draft.docx" loses ".docx",
    // the version and "draft", leaving "Report". Just the last extension is cut, hence
    // "Archive.tar". "renewal" loses the "new" inside it and becomes "Real".
    const std::pair<std::string, const char*> cases[] = {
        {"Report final.docx", "Report"},
        {"Report v2.docx", "Report"},
        {"report (3).docx", "Report"},
        {"Report v2.1.3 draft.docx", "Report"},
        {"IMG_0001.jpg", "Img"},
        {"IMG_0002.JPG", "Img"},
        {"budget.xlsx", "Budget"},
        {"Trip.jpg", "Trip"},
        {"Trip.mov", "Trip"},
        // Nothing but digits, dates or revision words.
        {"2024-03.pdf", "General"},
        {"final.txt", "General"},
        {"(2).pdf", "General"},
        {"", "General"},
        {"....", "General"},
        // Revision words and "copy" go also from inside words; months only as whole words.
        {"renewal notice.pdf", "Real Notice"},
        {"photocopy.png", "Photo"},
        {"photo copy 2.jpg", "Photo"},
        {"Electric bill March 2024.pdf", "Electric Bill"},
        {"may report.pdf", "Report"},
        {"mayday.pdf", "Mayday"},
        {"dec notes 12_24.txt", "Notes"},
        {"revision3 notes.txt", "Notes"},
        {"Q3 report.pdf", "Q Report"},
        // Separators collapse, ends are trimmed, words are capitalized.
        {"my-project_notes  old.txt", "My Project Notes"},
        {"  --weird__name--  .txt", "Weird Name"},
        {"Tool.app", "Tool"},
        {"Makefile", "Makefile"},
        {".profile", "Profile"},
        {"archive.tar.gz", "Archive.tar"},
        {"R\xc3\xa9sum\xc3\xa9 (2).pdf", "R\xc3\xa9sum\xc3\xa9"},
        {"\xce\x9f\xce\x94\xce\x9f\xce\xa3.txt", "\xce\x9f\xce\xb4\xce\xbf\xcf\x82"},
        {"report\xff.txt", "Report"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(normalizeFamilyStem(name), expected) << name;
    }
}

// "Résumé v1.pdf" typed on one machine and "Résumé v2.pdf" unpacked from an archive that stores
// names decomposed are one family; the stem is given composed.
TEST(FamilyStem, ComposedAndDecomposedNamesAreOneFamily) {
    const std::string composed = normalizeFamilyStem("R\xc3\xa9sum\xc3\xa9 v1.pdf");
    EXPECT_EQ(composed, "R\xc3\xa9sum\xc3\xa9");
    // Here the accent is a separate mark after a plain e, so the input bytes differ from the
    // composed name. Without normalization the two spellings would form two families that look the
    // same.
    EXPECT_EQ(normalizeFamilyStem("Re\xcc\x81sume\xcc\x81 v2.pdf"), composed);
    EXPECT_EQ(normalizeFamilyStem("RE\xcc\x81SUME\xcc\x81 final.docx"), composed);
}

TEST(FamilyStem, SameResultsFromManyThreads) {
    const std::vector<std::string> names{"Report final.docx", "IMG_0001.jpg", "renewal notice.pdf",
                                         "Electric bill March 2024.pdf", "2024-03.pdf"};
    // Reference results, computed before any worker starts.
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        expected.push_back(normalizeFamilyStem(name) + "|" + groupType(name));
    }
    // One slot per thread, so the counters need no lock; the vector keeps its size while the
    // threads run.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop changes it; the rest is shared by
        // reference.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 500; ++round) {
                for (std::size_t i = 0; i < names.size(); ++i) {
                    if (normalizeFamilyStem(names[i]) + "|" + groupType(names[i]) != expected[i]) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    // Joining comes before the counts are read and before the captured locals go out of scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : mismatches) {
        EXPECT_EQ(count, 0);
    }
}

} // namespace
} // namespace nuvato
