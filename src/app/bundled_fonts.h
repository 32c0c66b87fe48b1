// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace nuvato::app {

// Loads the bundled Inter faces and makes Inter the application's font, so the window looks the
// same on every desktop. Call after the application object exists.
void useBundledFont();

} // namespace nuvato::app
