// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/category.h"

#include "core/bill_names.h"
#include "core/text_rules.h"

#include <array>
#include <span>
#include <string>

namespace nuvato {
namespace {

// Document-like extensions whose names may turn them into bills.
constexpr std::array<std::string_view, 13> billCarriers{"pdf",   "doc", "docx", "txt", "rtf",
                                                        "pages", "xls", "xlsx", "csv", "numbers",
                                                        "png",   "jpg", "jpeg"};

// Entries in these lists are lower case and without the dot, because they are compared exactly
// with a lower-cased extension.
constexpr std::array<std::string_view, 13> imageExtensions{
    "jpg", "jpeg", "png", "gif", "heic", "heif", "webp", "tif", "tiff", "bmp", "svg", "raw", "dng"};
constexpr std::array<std::string_view, 8> videoExtensions{"mov", "mp4",  "m4v",  "avi",
                                                          "mkv", "webm", "mpeg", "mpg"};
constexpr std::array<std::string_view, 9> audioExtensions{"mp3", "wav",  "aiff", "aif", "m4a",
                                                          "aac", "flac", "ogg",  "wma"};
constexpr std::array<std::string_view, 10> archiveExtensions{"zip", "rar", "7z",  "tar", "gz",
                                                             "bz2", "xz",  "dmg", "pkg", "iso"};
constexpr std::array<std::string_view, 27> codeExtensions{
    "swift", "m",   "mm",   "h",    "c",   "cpp", "cc", "py",  "js",
    "ts",    "tsx", "jsx",  "java", "kt",  "go",  "rs", "php", "rb",
    "html",  "css", "json", "yaml", "yml", "xml", "sh", "zsh", "sql"};
// Several of these are bill carriers too, and lightningCategory tests for bills first:
// "invoice.pdf" is a bill, while "invoice.md" stays a document because "md" is no carrier.
constexpr std::array<std::string_view, 14> documentExtensions{
    "pdf", "doc",  "docx", "txt",     "rtf", "md",   "pages",
    "xls", "xlsx", "csv",  "numbers", "ppt", "pptx", "key"};

// The span only refers to its list, so the list must outlive the row; the constant arrays above
// do.
struct ExtensionRow {
    NuvatoCategory category;
    std::span<const std::string_view> extensions;
};

// In row order; no extension is listed in two rows.
constexpr std::array<ExtensionRow, 6> extensionRows{{
    {NuvatoCategory::images, imageExtensions},
    {NuvatoCategory::video, videoExtensions},
    {NuvatoCategory::audio, audioExtensions},
    {NuvatoCategory::archives, archiveExtensions},
    {NuvatoCategory::code, codeExtensions},
    {NuvatoCategory::documents, documentExtensions},
}};

// An exact comparison, so callers pass the extension already lower-cased.
bool listed(std::string_view extension, std::span<const std::string_view> list) {
    for (std::string_view entry : list) {
        if (entry == extension) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<NuvatoCategory> categoryForExtension(std::string_view lowerExtension) {
    if (lowerExtension.empty()) {
        return std::nullopt;
    }
    for (const ExtensionRow& row : extensionRows) {
        if (listed(lowerExtension, row.extensions)) {
            return row.category;
        }
    }
    return std::nullopt;
}

// Reads the same rows as categoryForExtension, so the two cannot disagree. A category without a
// row gives an empty span.
std::span<const std::string_view> extensionsOf(NuvatoCategory category) {
    for (const ExtensionRow& row : extensionRows) {
        if (row.category == category) {
            return row.extensions;
        }
    }
    return {};
}

std::span<const std::string_view> billCarrierExtensions() {
    return billCarriers;
}

// The order of the tests decides: "Invoice.png" is a bill although "png" is also an image
// extension, while "Invoice.tiff" is an image because "tiff" is no carrier.
NuvatoCategory lightningCategory(std::string_view fileName) {
    const std::string extension = text::lowerCasedUtf8(text::pathExtension(fileName));
    // Only the name is known here, so a plain file ending in ".app" counts as well, and so does
    // "Tool.APP", which isApplicationBundle rejects.
    if (extension == "app") {
        return NuvatoCategory::applications;
    }
    // The extension is checked first, so other files skip the keyword search.
    if (listed(extension, billCarriers) && containsBillKeyword(text::lowerCasedUtf8(fileName))) {
        return NuvatoCategory::bills;
    }
    // An unlisted extension and a missing one both end as other.
    return categoryForExtension(extension).value_or(NuvatoCategory::other);
}

} // namespace nuvato
