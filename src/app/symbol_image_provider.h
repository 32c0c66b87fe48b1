// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickImageProvider>

namespace nuvato::app {

// Draws a symbol in a colour: "image://symbol/<symbol name>/<colour>", where the colour is the hex
// text of a QML colour without its "#" ("2ec0eb" or "8cffffff" with opacity), because "#" would
// start the URL's fragment. An unknown symbol gives a transparent square and a warning.
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The picture of a symbol at a size in pixels, tinted; a null image for an unknown symbol.
QImage renderSymbol(QStringView symbol, const QColor& tint, QSize pixelSize);

} // namespace nuvato::app
