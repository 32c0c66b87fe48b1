// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWindow;

namespace nuvato::app {

// The dark look for the few widgets the window uses (Qt's own folder dialog), matching the
// dashboard.
void applyDarkWidgetStyle();

// Asks the window manager for the dark variant of the window's decorations, where it understands
// the request (GNOME and others on X11); elsewhere the decorations stay the desktop's.
void preferDarkDecorations(QWindow& window);

} // namespace nuvato::app
