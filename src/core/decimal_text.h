// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace nuvato {

// The value with exactly `fractionDigits` digits after a point, rounded as printf's "%.*f" does,
// whatever the process's numeric locale: the window runs under the user's locale, whose decimal
// separator may be a comma.
std::string decimalText(double value, int fractionDigits);

} // namespace nuvato
