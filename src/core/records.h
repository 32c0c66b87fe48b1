// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shared value records: what the engines hand back and what the controller publishes.

#include "core/timestamp.h"
#include "core/uuid.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace nuvato {

// The nine file categories, in declaration order (also the order the category folders are made in).
enum class NuvatoCategory {
    documents,
    images,
    video,
    audio,
    archives,
    code,
    applications,
    bills,
    other
};

inline constexpr std::array<NuvatoCategory, 9> allCategories{
    NuvatoCategory::documents,    NuvatoCategory::images,   NuvatoCategory::video,
    NuvatoCategory::audio,        NuvatoCategory::archives, NuvatoCategory::code,
    NuvatoCategory::applications, NuvatoCategory::bills,    NuvatoCategory::other};

// Display name, identity and folder name: "Documents", "Images", "Videos", ...
std::string_view rawValue(NuvatoCategory category);
// System symbol name of the category, such as "doc.text.fill".
std::string_view icon(NuvatoCategory category);
// Exact, case-sensitive match against the nine raw values.
std::optional<NuvatoCategory> categoryFromRawValue(std::string_view text);

// Dashboard counters. Designated initializers give the named construction: ScanStats{.totalFiles =
// 3}.
struct ScanStats {
    std::int64_t totalFiles = 0;
    std::int64_t totalBytes = 0;
    std::int64_t duplicateFiles = 0;
    std::int64_t duplicateBytes = 0;
    std::int64_t idleFiles = 0;
    std::int64_t largeFiles = 0;
    std::int64_t typeCount = 0;

    friend bool operator==(const ScanStats&, const ScanStats&) = default;
};

// One entry of the activity log.
class ActivityItem {
public:
    enum class Level { success, info, warning };

    ActivityItem(std::string title, std::string detail, Timestamp time, Level level);

    [[nodiscard]] const Uuid& id() const { return id_; }
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::string& detail() const { return detail_; }
    [[nodiscard]] Timestamp time() const { return time_; }
    [[nodiscard]] Level level() const { return level_; }

    friend bool operator==(const ActivityItem&, const ActivityItem&) = default;

private:
    Uuid id_;
    std::string title_;
    std::string detail_;
    Timestamp time_;
    Level level_;
};

// "success", "info" or "warning".
std::string_view levelName(ActivityItem::Level level);

// One file or folder of a result list.
class ScannedFile {
public:
    ScannedFile(std::filesystem::path url, std::int64_t size, Timestamp modified,
                NuvatoCategory category, std::optional<std::string> sha256 = std::nullopt,
                bool isDirectory = false);

    [[nodiscard]] const Uuid& id() const { return id_; }
    [[nodiscard]] const std::filesystem::path& url() const { return url_; }
    [[nodiscard]] std::int64_t size() const { return size_; }
    [[nodiscard]] Timestamp modified() const { return modified_; }
    [[nodiscard]] NuvatoCategory category() const { return category_; }
    // The last path component of url().
    [[nodiscard]] std::string name() const;

    std::optional<std::string> sha256;
    bool isDirectory = false;

    friend bool operator==(const ScannedFile&, const ScannedFile&) = default;

private:
    Uuid id_;
    std::filesystem::path url_;
    std::int64_t size_;
    Timestamp modified_;
    NuvatoCategory category_;
};

// One item an operation could not handle, and why: "moving to the Trash", "No space left on
// device". Engines add one with every warning that concerns an item, so reports can name it.
struct ItemFailure {
    std::filesystem::path path;
    // What was tried, in the user's words: "reading", "listing", "moving", "moving to the Trash".
    std::string action;
    std::error_code reason;

    friend bool operator==(const ItemFailure&, const ItemFailure&) = default;
};

// The thirteen measured fields of an operation; OperationMetrics adds the identity.
struct OperationMetricsFields {
    std::string operationName;
    double elapsedSeconds = 0;
    std::int64_t filesExamined = 0;
    std::int64_t foldersExamined = 0;
    double filesPerSecond = 0;
    double gbPerSecond = 0;
    std::int64_t filesMoved = 0;
    std::int64_t duplicatesDiscovered = 0;
    std::int64_t duplicatesTrashed = 0;
    std::int64_t foldersGrouped = 0;
    std::int64_t appBuildsRemoved = 0;
    std::int64_t spaceReclaimed = 0;
    std::int64_t warningCount = 0;

    friend bool operator==(const OperationMetricsFields&, const OperationMetricsFields&) = default;
};

// Measurements of one finished operation: OperationMetrics({.operationName = "Group", ...}).
class OperationMetrics : public OperationMetricsFields {
public:
    OperationMetrics() = default;
    explicit OperationMetrics(OperationMetricsFields fields)
        : OperationMetricsFields(std::move(fields)) {}

    [[nodiscard]] const Uuid& id() const { return id_; }

    // "1.50 GB/s" from 0.01 GB/s up, else "5.1 MB/s".
    [[nodiscard]] std::string formattedThroughput() const;
    // spaceReclaimed as a byte-count text.
    [[nodiscard]] std::string formattedReclaimed() const;
    // "100 files/s".
    [[nodiscard]] std::string formattedFilesPerSec() const;
    // "0.42s".
    [[nodiscard]] std::string formattedElapsed() const;

    friend bool operator==(const OperationMetrics&, const OperationMetrics&) = default;

private:
    Uuid id_ = Uuid::generate();
};

} // namespace nuvato

template <>
struct std::hash<nuvato::ScannedFile> {
    std::size_t operator()(const nuvato::ScannedFile& file) const noexcept;
};
