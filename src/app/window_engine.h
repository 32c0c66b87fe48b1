// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <functional>

class QQmlEngine;

namespace nuvato::app {

// What every engine that shows the window's QML needs: the module's import path and the symbol and
// application-icon image providers. applicationIcon gives the running application's icon.
void prepareWindowEngine(QQmlEngine& engine, std::function<QIcon()> applicationIcon);

} // namespace nuvato::app
