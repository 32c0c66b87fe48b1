// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_engine.h"

#include "app/app_icon_provider.h"
#include "app/symbol_image_provider.h"
#include "app/thumbnail_provider.h"

#include <QQmlEngine>

namespace nuvato::app {

void prepareWindowEngine(QQmlEngine& engine, std::function<QIcon()> applicationIcon) {
    // The module is compiled into the program, so it is found the same from the build and the
    // install tree.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    engine.addImageProvider(QStringLiteral("appicon"),
                            new AppIconProvider(std::move(applicationIcon)));
    engine.addImageProvider(QStringLiteral("thumbnail"), new ThumbnailProvider);
}

} // namespace nuvato::app
