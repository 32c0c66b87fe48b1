// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace nuvato {

// The type folder of an entry: "Applications", "Invoices", "Bills", "Photos", "Music", "Videos",
// "Documents", "Archives", "Code" or "Other".
std::string groupType(std::string_view fileName);

// The name family of an entry, such as "Report" for "Report final.docx"; never empty ("General").
std::string normalizeFamilyStem(std::string_view fileName);

} // namespace nuvato
