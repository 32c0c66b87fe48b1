// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bill_names.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {
namespace {

// Noon of a local calendar day, so no time zone moves it into another month.
Timestamp localDay(int year, int month, int day) {
    // Zero-initialised, so the minutes, seconds and other fields not set below start at 0.
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: February 2025 is stored as 125 and 1.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    // A negative value makes mktime work out daylight saving for that date; 0 would claim standard
    // time and could shift the hour in summer.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Rows are read by WorkedExamples and, without a lock, by several threads at once in
// SameResultsFromManyThreads, so they must stay constant.
struct BillRow {
    const char* name;
    // Either year and month or "<year>-Yearly"; the modification month stands in when the name
    // yields no year.
    const char* period;
    const char* vendorKey;
};

// The worked examples, modified in February 2025.
const BillRow workedExamples[] = {
    {"Electricity Bill March 2024.pdf", "2024-03", "electricity bill"},
    {"Electricity Bill March 2024 (1).pdf", "2024-03", "electricity bill"},
    {"Electricity Bill March 2024 copy 2.pdf", "2024-03", "electricity bill"},
    {"invoice-2023-11.pdf", "2023-11", "invoice 11"},
    {"invoice_2023-11.pdf", "2025-02", "invoice 2023 11"},
    {"statement 2024_05.pdf", "2024-05", "statement 2024 05"},
    {"rent 2023.pdf", "2023-Yearly", "rent"},
    {"Gas Bill 12-03-2024.pdf", "2024-Yearly", "gas bill"},
    {"phone bill.pdf", "2025-02", "phone bill"},
    {"Bill Jan 1999.pdf", "1999-01", "bill"},
    {"2024.pdf", "2024-Yearly", "bill"},
};

TEST(BillNames, WorkedExamples) {
    // No name in the table contains 2025, so an expected "2025-02" can only come from the
    // modification time.
    const Timestamp february2025 = localDay(2025, 2, 14);
    for (const BillRow& row : workedExamples) {
        // An underscore right before the year hides it: "invoice_2023-11.pdf" falls back to
        // 2025-02 and keeps "2023 11" in its key, while "invoice-2023-11.pdf" gives 2023-11 and
        // loses the year from its key.
        EXPECT_EQ(parseBillPeriod(row.name, february2025), row.period) << row.name;
        EXPECT_EQ(normalizeBillVendorKey(row.name), row.vendorKey) << row.name;
    }
}

// The order of choice is year with month number, then year with month word, then the first year
// alone, then the modification time. A year must stand alone and lie in range: 1999 counts, but
// 1899, 2100 and the digit run 20240315 do not.
TEST(BillNames, PeriodEdgeCases) {
    const Timestamp february2025 = localDay(2025, 2, 14);
    const std::pair<const char*, const char*> cases[] = {
        // No month 13: the year alone decides.
        {"bill 2024-13.pdf", "2024-Yearly"},
        // A month word without a year falls back to the modification time.
        {"phone bill march.pdf", "2025-02"},
        {"RENT 2023.PDF", "2023-Yearly"},
        {"Bill MAY 2024.PDF", "2024-05"},
        {"sept 2024 water.pdf", "2024-09"},
        // Only years from 2000 qualify for the combined pattern.
        {"bill 1999-05.pdf", "1999-Yearly"},
        {"2024_03 gas.pdf", "2024-03"},
        {"gas 2024-03-15.pdf", "2024-03"},
        // The combined pattern wins over separate year and month words, wherever it is.
        {"march 2023 bill 2024-07.pdf", "2024-07"},
        {"gas 2019 2024.pdf", "2019-Yearly"},
        // Month words count only as whole words.
        {"mayday bill 2024.pdf", "2024-Yearly"},
        {"bill_2024.pdf", "2025-02"},
        {"electricity 20240315.pdf", "2025-02"},
        {"bill 1899 2100.pdf", "2025-02"},
        {"", "2025-02"},
    };
    for (const auto& [name, period] : cases) {
        EXPECT_EQ(parseBillPeriod(name, february2025), period) << name;
    }
}

TEST(BillNames, FallbackUsesTheLocalYearAndMonth) {
    EXPECT_EQ(parseBillPeriod("phone bill.pdf", localDay(2024, 12, 31)), "2024-12");
    EXPECT_EQ(parseBillPeriod("phone bill.pdf", localDay(1970, 1, 1)), "1970-01");
    // This date lies before December 1901, where a signed 32-bit time_t begins, so the case needs
    // a wider one.
    EXPECT_EQ(parseBillPeriod("phone bill.pdf", localDay(1901, 6, 1)), "1901-06");
    // The stand-in for an unknown time still gives a well-formed period.
    const std::string past = parseBillPeriod("phone bill.pdf", distantPast());
    // Only the shape "YYYY-MM" is checked, because the local date of distantPast() is not fixed
    // here.
    EXPECT_EQ(past.size(), 7U) << past;
    EXPECT_EQ(past[4], '-') << past;
}

// Marks are cut out even inside words: "renewal" loses "new" and becomes "real". Full dates such
// as 12/03/2024 go entirely, but 2024-03 loses only its year and leaves "03". A key with nothing
// left becomes "bill".
TEST(BillNames, VendorKeyEdgeCases) {
    const std::pair<const char*, const char*> cases[] = {
        {"renewal notice.pdf", "real notice"},
        {"(3).pdf", "bill"},
        {"RENT 2023.PDF", "rent"},
        {"Gas Bill 12/03/2024.pdf", "gas bill"},
        {"phone bill 1-5-24.pdf", "phone bill"},
        {"Invoice ACME 2024-03 final.pdf", "invoice acme 03"},
        {"Invoice ACME 2024-03.pdf", "invoice acme 03"},
        {"water_bill-draft--v.pdf", "water bill v"},
        {"photocopy of bill.txt", "photo of bill"},
        {"\xc3\x89lectricit\xc3\xa9 facture.pdf", "\xc3\xa9lectricit\xc3\xa9 facture"},
        {"phone\tbill\n.pdf", "phone bill"},
        {"bill\xff.pdf", "bill"},
        {"", "bill"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(normalizeBillVendorKey(name), key) << name;
    }
}

// The numbers that tell two bills of one vendor and period apart; copy and revision marks are no
// such numbers.
TEST(BillNames, BillNumbers) {
    using Numbers = std::vector<std::string>;
    // Numbers keep their order in the name and lose leading zeros, so "01" equals "1" and "000"
    // becomes "0". The first two rows differ only in the month, which the numbers alone reveal.
    const std::pair<const char*, Numbers> cases[] = {
        {"Gas Bill 15-01-2024.pdf", {"15", "1", "2024"}},
        {"Gas Bill 15-12-2024.pdf", {"15", "12", "2024"}},
        {"Invoice 12-3.pdf", {"12", "3"}},
        {"Electricity Bill March 2024.pdf", {"2024"}},
        {"Electricity Bill March 2024 (1).pdf", {"2024"}},
        {"Electricity Bill March 2024 copy 2.pdf", {"2024"}},
        {"invoice-2023-11.pdf", {"2023", "11"}},
        {"invoice-2023-11 copy.pdf", {"2023", "11"}},
        {"invoice 2023-11 rev2.pdf", {"2023", "11"}},
        {"invoice 2023-11 v2.pdf", {"2023", "11"}},
        {"Invoice 2023-11 V3.1.pdf", {"2023", "11"}},
        {"phone bill.pdf", {}},
        {"bill 000.pdf", {"0"}},
        // Digits of other scripts are digits too.
        {"bill \xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4.pdf", {"2024"}},
    };
    for (const auto& [name, numbers] : cases) {
        EXPECT_EQ(billNumbers(name), numbers) << name;
    }
}

// Composed and decomposed spellings of one name are one key.
TEST(BillNames, KeysCompareInNormalizationFormC) {
    const char* composed = "R\xc3\xa9sum\xc3\xa9 \xc3\x89lectricit\xc3\xa9 bill 2024.pdf";
    // Here each accent is a separate combining character (bytes cc 81) after its letter, so the
    // two names differ byte for byte.
    const char* decomposed = "Re\xcc\x81sume\xcc\x81 E\xcc\x81lectricite\xcc\x81 bill 2024.pdf";
    EXPECT_EQ(normalizeBillVendorKey(composed), normalizeBillVendorKey(decomposed));
    // Equality alone would also hold if both keys were decomposed; this pins the composed form.
    EXPECT_EQ(normalizeBillVendorKey(decomposed),
              "r\xc3\xa9sum\xc3\xa9 \xc3\xa9lectricit\xc3\xa9 bill");
    EXPECT_EQ(billNumbers(composed), billNumbers(decomposed));
}

// A name needs both a keyword and an accepted extension: "bill.zip" lacks the second, "scan.tiff"
// the first. The extensions differ from those of lightningCategory, which files "invoice.tiff"
// under images.
TEST(BillNames, BillFileNameTest) {
    const std::pair<const char*, bool> cases[] = {
        {"Electricity Bill March 2024.pdf", true},
        {"holiday photo.jpg", false},
        {"bill.zip", false},
        {"bills.pdf", true},
        {"Receipt.HEIC", true},
        {"invoice.tiff", true},
        {"scan.tiff", false},
        {"bill.md", false},
        {"Council Tax.numbers", true},
        {"counciltax.pdf", false},
        {"current_plan.pdf", true},
        {"renewal notice.pdf", false},
        {"gas.", false},
        {".bill", false},
        {"bill\xff.pdf", true},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(isBillFileName(name), expected) << name;
    }
}

// A copy number in parentheses, "copy" or "final" makes a name unclean, in either case and even
// inside a word. "draft" does not, although the vendor key drops it.
TEST(BillNames, CleanName) {
    const std::pair<const char*, bool> cases[] = {
        {"Electricity Bill March 2024.pdf", true},
        {"Electricity Bill March 2024 (1).pdf", false},
        {"bill copy.pdf", false},
        {"Invoice FINAL.pdf", false},
        {"photocopy bill.pdf", false},
        {"finalist bill.pdf", false},
        {"bill draft.pdf", true},
        {"bill [1].pdf", true},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(isCleanBillName(name), expected) << name;
    }
}

TEST(BillNames, SameResultsFromManyThreads) {
    const Timestamp february2025 = localDay(2025, 2, 14);
    // One slot per thread, sized before any thread starts and never resized, so the threads can
    // count without a lock.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value; by reference, threads would read the loop counter while
        // it changes.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                for (const BillRow& row : workedExamples) {
                    // A row counts once even if both results are wrong, so a thread reports at
                    // most 200 * 11 = 2200 mismatches.
                    if (parseBillPeriod(row.name, february2025) != row.period ||
                        normalizeBillVendorKey(row.name) != row.vendorKey) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    // Joining comes before the counts are read, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : mismatches) {
        EXPECT_EQ(count, 0);
    }
}

} // namespace
} // namespace nuvato
