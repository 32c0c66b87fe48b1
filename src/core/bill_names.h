// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/timestamp.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvato {

// The billing period of a bill file name: "2024-03", "2024-Yearly", or the modification time's
// year and month in the local Gregorian calendar.
std::string parseBillPeriod(std::string_view fileName, Timestamp modifiedDate);

// The vendor key of a bill file name, such as "electricity bill"; never empty ("bill").
std::string normalizeBillVendorKey(std::string_view fileName);

// The numbers a bill file name carries once the copy and revision marks are taken out ("(1)",
// "copy 2", "rev2", "v2"), each without its leading zeros: "Gas Bill 15-01-2024 (1).pdf" gives
// 15, 1, 2024. Two bills of one vendor and period are revisions of one bill only when these agree,
// so twelve monthly bills dated "15-01-2024" to "15-12-2024" (one period "2024-Yearly") stay
// twelve bills.
std::vector<std::string> billNumbers(std::string_view fileName);

// The Latest Bills name test: one of the 15 bill extensions and one of the 17 keywords. A real
// candidate must also be a regular file.
bool isBillFileName(std::string_view fileName);

// No "copy", "(" or "final" in the lower-cased name.
bool isCleanBillName(std::string_view fileName);

// The lower-cased name holds one of the 17 bill keywords ("bill", "invoice", ..., "energy") as a
// plain substring. Shared by the category rule and the Latest Bills name test.
bool containsBillKeyword(std::string_view lowerName);

// The 17 bill keywords, lower case, in the order the rule tries them.
std::span<const std::string_view> billKeywords();

} // namespace nuvato
