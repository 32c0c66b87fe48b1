// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bundled_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace nuvato::app {

// Registers three font faces from the program's resources and changes the application font if at
// least one loads; otherwise the font stays as it was.
void useBundledFont() {
    bool loaded = false;
    for (const char* face : {"Inter-Regular", "Inter-SemiBold", "Inter-Bold"}) {
        const QString path =
            QStringLiteral(":/Nuvato/Organize/fonts/%1.otf").arg(QLatin1StringView(face));
        // The call stands left of ||, so later faces are still loaded after a success.
        loaded = QFontDatabase::addApplicationFont(path) >= 0 || loaded;
    }
    if (loaded) {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
    }
}

} // namespace nuvato::app
