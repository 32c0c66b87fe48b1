// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/category.h"

#include <gtest/gtest.h>
#include <string>

namespace nuvato {
namespace {

TEST(LightningCategory, ClassifiesByExtensionWithTheBillRuleFirst) {
    const std::pair<std::string, NuvatoCategory> cases[] = {
        // Name and extension are lower-cased first.
        {"Invoice_March.PDF", NuvatoCategory::bills},
        {"STATEMENT.TXT", NuvatoCategory::bills},
        // Keywords match anywhere, inside words and in carriers that are also images.
        {"phone_photo.png", NuvatoCategory::bills},
        {"sunset.png", NuvatoCategory::images},
        {"current_plan.pdf", NuvatoCategory::bills},
        {"gasket.jpg", NuvatoCategory::bills},
        {"Council Tax 2024.xlsx", NuvatoCategory::bills},
        {"counciltax.pdf", NuvatoCategory::documents},
        // Keyword in a name whose extension is no bill carrier.
        {"bill.md", NuvatoCategory::documents},
        {"invoice.pptx", NuvatoCategory::documents},
        {"receipt.heic", NuvatoCategory::images},
        {"invoice.tiff", NuvatoCategory::images},
        {"invoice.zip", NuvatoCategory::archives},
        {"backup.tar.gz", NuvatoCategory::archives},
        // "app" before everything, bills included.
        {"Mail.app", NuvatoCategory::applications},
        {"Billing.APP", NuvatoCategory::applications},
        {"notes.MD", NuvatoCategory::documents},
        {"deploy.sh", NuvatoCategory::code},
        {"slides.key", NuvatoCategory::documents},
        {"clip.MoV", NuvatoCategory::video},
        {"song.flac", NuvatoCategory::audio},
        {"main.m", NuvatoCategory::code},
        // No extension, or none listed.
        {"Makefile", NuvatoCategory::other},
        {"README", NuvatoCategory::other},
        {"bill.", NuvatoCategory::other},
        {"movie.mp4v", NuvatoCategory::other},
        {"", NuvatoCategory::other},
        // A leading-dot name has no extension; a later dot still gives one.
        {".pdf", NuvatoCategory::other},
        {".bill.pdf", NuvatoCategory::bills},
        // Beyond ASCII: the Kelvin sign lower-cases to "k"; accents keep a keyword from matching.
        {"notes.\xe2\x84\xaa"
         "EY",
         NuvatoCategory::documents},
        {"facture \xc3\x89LECTRICIT\xc3\x89.pdf", NuvatoCategory::documents},
        {"\xc3\x9c"
         "bersicht.PDF",
         NuvatoCategory::documents},
        // Invalid UTF-8 is read as U+FFFD for the rule.
        {"bill\xff.pdf", NuvatoCategory::bills},
        {"\xff\xfe.jpg", NuvatoCategory::images},
        {"photo.\xff", NuvatoCategory::other},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(rawValue(lightningCategory(name)), rawValue(expected)) << name;
    }
}

} // namespace
} // namespace nuvato
