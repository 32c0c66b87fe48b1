// SPDX-License-Identifier: GPL-3.0-or-later
// The name rules Group and Latest Bills run once per file: classification, group type, family
// stem, billing period and vendor key, all five per name, on one core.

#include "core/bill_names.h"
#include "core/category.h"
#include "core/group_rules.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// A mix like a Downloads or Documents folder: camera and screen captures, office files, bills in
// several spellings, copies and revisions, code, archives, and a few names beyond ASCII.
const std::vector<std::string>& names() {
    // Built on the first call and shared by reference afterwards, so the timed loops never pay for
    // making the strings. Names beyond ASCII are spelled as UTF-8 bytes. A \x escape swallows
    // every hex digit after it, so a new name with a letter from a to f right after such a byte
    // needs its literal split there.
    static const std::vector<std::string> mix{
        "IMG_0001.JPG",
        "IMG_20240315_142233.jpg",
        "Screenshot 2024-03-15 at 14.22.33.png",
        "DSC04512.ARW",
        "holiday photo.jpg",
        "Report final.docx",
        "Report v2.docx",
        "report (3).docx",
        "Quarterly Review Q3 2023 draft.pptx",
        "budget.xlsx",
        "Budget 2024 - revised copy.xlsx",
        "meeting notes.txt",
        "README.md",
        "Electricity Bill March 2024.pdf",
        "Electricity Bill March 2024 (1).pdf",
        "Electricity Bill March 2024 copy 2.pdf",
        "invoice-2023-11.pdf",
        "invoice_2023-11.pdf",
        "statement 2024_05.pdf",
        "rent 2023.pdf",
        "Gas Bill 12-03-2024.pdf",
        "phone bill.pdf",
        "Council Tax 2024-04.pdf",
        "Receipt Amazon 2024-02-11.pdf",
        "insurance renewal notice.pdf",
        "water_bill_jan_2024_final.pdf",
        "Invoice ACME 2024-03 final.pdf",
        "main.cpp",
        "deploy.sh",
        "package.json",
        "backup.tar.gz",
        "project-archive-2022.zip",
        "Installer.dmg",
        "Tool.app",
        "song.mp3",
        "Podcast Episode 42.m4a",
        "clip.mov",
        "Trip to Lisbon.mp4",
        "Makefile",
        "R\xc3\xa9sum\xc3\xa9 (2).pdf",
        "\xe8\xab\x8b\xe6\xb1\x82\xe6\x9b\xb8 2024-01.pdf",
        "Facture \xc3\x89lectricit\xc3\xa9 f\xc3\xa9vrier 2024.pdf",
    };
    return mix;
}

void allFiveRulesPerName(benchmark::State& state) {
    const std::vector<std::string>& mix = names();
    // Read once before the loop, so the clock call is not timed and every name is parsed against
    // the same moment.
    const nuvato::Timestamp modified = std::chrono::system_clock::now();
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& name = mix[next];
        // Wraps by comparison, which spares the timed loop a division: with 42 names, index 41 is
        // followed by 0. The list must not be empty, since mix[next] is read before this check.
        next = next + 1 == mix.size() ? 0 : next + 1;
        // DoNotOptimize keeps each result alive; without it the compiler could drop a call whose
        // value nobody reads.
        benchmark::DoNotOptimize(nuvato::lightningCategory(name));
        benchmark::DoNotOptimize(nuvato::groupType(name));
        benchmark::DoNotOptimize(nuvato::normalizeFamilyStem(name));
        benchmark::DoNotOptimize(nuvato::parseBillPeriod(name, modified));
        benchmark::DoNotOptimize(nuvato::normalizeBillVendorKey(name));
    }
    // One iteration handles one name, so the item rate is names per second through all five rules
    // together.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("names");
}
BENCHMARK(allFiveRulesPerName);

// The rule's own type is the template parameter, so the call is direct and can be inlined, with no
// std::function dispatch added to the time.
template <typename Rule>
void oneRule(benchmark::State& state, Rule rule) {
    const std::vector<std::string>& mix = names();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rule(mix[next]));
        next = next + 1 == mix.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// At namespace scope because the parseBillPeriod lambda below is written outside any function and
// cannot capture a local.
const nuvato::Timestamp benchTime = std::chrono::system_clock::now();
// The second argument becomes part of the reported name, here oneRule/lightningCategory.
BENCHMARK_CAPTURE(oneRule, lightningCategory,
                  [](const std::string& n) { return nuvato::lightningCategory(n); });
BENCHMARK_CAPTURE(oneRule, groupType, [](const std::string& n) { return nuvato::groupType(n); });
BENCHMARK_CAPTURE(oneRule, normalizeFamilyStem,
                  [](const std::string& n) { return nuvato::normalizeFamilyStem(n); });
BENCHMARK_CAPTURE(oneRule, parseBillPeriod,
                  [](const std::string& n) { return nuvato::parseBillPeriod(n, benchTime); });
BENCHMARK_CAPTURE(oneRule, normalizeBillVendorKey,
                  [](const std::string& n) { return nuvato::normalizeBillVendorKey(n); });

} // namespace

BENCHMARK_MAIN();
