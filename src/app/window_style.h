#pragma once

namespace nuvato::app {

// The dark look for the few widgets the window uses (Qt's own folder dialog), matching the
// dashboard.
void applyDarkWidgetStyle();

} // namespace nuvato::app
