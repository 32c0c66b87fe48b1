// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/records.h"

#include "core/byte_count_text.h"
#include "core/decimal_text.h"

namespace nuvato {
namespace {

// Gives the shared records their texts, identities and hash. The name and symbol of a category,
// and the search by name, all use one table, so they cannot drift apart. Each newly built log
// entry or file gets a fresh id, which copies keep and equality compares, so two files built from
// the same arguments are unequal. The metrics texts are worked out from the public fields on every
// call and follow later changes to them.
struct CategoryRow {
    NuvatoCategory category;
    std::string_view rawValue;
    std::string_view icon;
};

// Rows stand in the enum's order because rowOf uses the enum value as the index: video has value
// 2, so the third row must be its own. A category added or moved in the enum needs the same change
// here.
constexpr std::array<CategoryRow, 9> categoryRows{{
    {NuvatoCategory::documents, "Documents", "doc.text.fill"},
    {NuvatoCategory::images, "Images", "photo.fill"},
    {NuvatoCategory::video, "Videos", "film.fill"},
    {NuvatoCategory::audio, "Audio", "music.note"},
    {NuvatoCategory::archives, "Archives", "archivebox.fill"},
    {NuvatoCategory::code, "Code", "chevron.left.forwardslash.chevron.right"},
    {NuvatoCategory::applications, "Applications", "app.fill"},
    {NuvatoCategory::bills, "Bills", "banknote.fill"},
    {NuvatoCategory::other, "Other", "questionmark.folder.fill"},
}};

// The index is not checked, so `category` must be one of the nine enumerators.
const CategoryRow& rowOf(NuvatoCategory category) {
    return categoryRows[static_cast<std::size_t>(category)];
}

} // namespace

std::string_view rawValue(NuvatoCategory category) {
    return rowOf(category).rawValue;
}

std::string_view icon(NuvatoCategory category) {
    return rowOf(category).icon;
}

std::optional<NuvatoCategory> categoryFromRawValue(std::string_view text) {
    for (const auto& row : categoryRows) {
        if (row.rawValue == text) {
            return row.category;
        }
    }
    return std::nullopt;
}

ActivityItem::ActivityItem(std::string title, std::string detail, Timestamp time, Level level)
    : id_(Uuid::generate()), title_(std::move(title)), detail_(std::move(detail)), time_(time),
      level_(level) {}

std::string_view levelName(ActivityItem::Level level) {
    switch (level) {
    case ActivityItem::Level::success:
        return "success";
    case ActivityItem::Level::info:
        return "info";
    case ActivityItem::Level::warning:
        return "warning";
    }
    // Reached only by a value outside the three enumerators.
    return "info";
}

ScannedFile::ScannedFile(std::filesystem::path url, std::int64_t size, Timestamp modified,
                         NuvatoCategory category, std::optional<std::string> digest, bool directory)
    : sha256(std::move(digest)), isDirectory(directory), id_(Uuid::generate()),
      url_(std::move(url)), size_(size), modified_(modified), category_(category) {}

// For "/a/b/" filename() is empty and parent_path() is "/a/b", which gives "b". For "/" both steps
// give an empty name.
std::string ScannedFile::name() const {
    auto last = url_.filename();
    if (last.empty()) { // a path with a trailing separator names its parent component
        last = url_.parent_path().filename();
    }
    return last.string();
}

// The switch of unit keeps small rates readable: 0.009 becomes 9.216 and shows as "9.2 MB/s",
// while 0.01 shows as "0.01 GB/s".
std::string OperationMetrics::formattedThroughput() const {
    if (gbPerSecond >= 0.01) {
        return decimalText(gbPerSecond, 2) + " GB/s";
    }
    return decimalText(gbPerSecond * 1024, 1) + " MB/s";
}

std::string OperationMetrics::formattedReclaimed() const {
    return byteCountText(spaceReclaimed);
}

std::string OperationMetrics::formattedFilesPerSec() const {
    return decimalText(filesPerSecond, 0) + " files/s";
}

std::string OperationMetrics::formattedElapsed() const {
    return decimalText(elapsedSeconds, 2) + "s";
}

} // namespace nuvato

std::size_t
std::hash<nuvato::ScannedFile>::operator()(const nuvato::ScannedFile& file) const noexcept {
    std::size_t seed = 0;
    // Mixes the value with the seed so far, so the order of the calls below is part of the result.
    auto feed = [&seed](std::size_t value) {
        seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
    };
    feed(std::hash<nuvato::Uuid>{}(file.id()));
    feed(std::hash<std::string>{}(file.url().native()));
    feed(std::hash<std::int64_t>{}(file.size()));
    feed(std::hash<std::int64_t>{}(file.modified().time_since_epoch().count()));
    feed(std::hash<std::string_view>{}(nuvato::rawValue(file.category())));
    // Feeding the presence first keeps a missing digest apart from an empty one.
    feed(file.sha256 ? 1 : 0);
    if (file.sha256) {
        feed(std::hash<std::string>{}(*file.sha256));
    }
    feed(file.isDirectory ? 1 : 0);
    return seed;
}
