// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How results read, written once for the window and the command line: the counters and metrics
// as maps (QML reads them as objects, the command line turns them into JSON), the byte and count
// texts, the live-progress line and the texts of what went wrong.

#include "core/records.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nuvato {

[[nodiscard]] QVariantMap statsMap(const ScanStats& stats);
// The thirteen measured fields and the four formatted texts.
[[nodiscard]] QVariantMap metricsMap(const OperationMetrics& metrics);
// {path, action, reason}: the reason in the system's words ("No space left on device").
[[nodiscard]] QVariantMap failureMap(const ItemFailure& failure);
[[nodiscard]] QVariantList failureList(std::span<const ItemFailure> failures);

// A count with the digit grouping of the user's locale: "12,480" in English.
[[nodiscard]] QString countText(std::int64_t count);
// A byte count in the file style: "1.2 GB".
[[nodiscard]] QString byteText(std::int64_t bytes);
// "12,480 items examined · 1.2 GB read · comparing contents" (bytes left out when nothing was
// read, the stage when there is none).
[[nodiscard]] QString liveProgressText(std::int64_t itemsExamined, std::int64_t bytesExamined,
                                       const QString& stage);

// How many failures a report names; the rest are counted.
inline constexpr std::size_t failuresNamed = 5;
// "/home/ann/a.pdf (moving to the Trash): No space left on device"
[[nodiscard]] std::string failureLine(const ItemFailure& failure);
// The first five failure lines, then "and N more" when there are more.
[[nodiscard]] std::vector<std::string> failureLines(std::span<const ItemFailure> failures);
// "1 warning", "3 warnings".
[[nodiscard]] std::string warningCountText(std::int64_t warnings);

} // namespace nuvato
