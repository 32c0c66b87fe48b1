// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/symbol_image_provider.h"

#include "app/symbol_table.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace nuvato::app {

// Serves tinted SVG icons to QML as images. requestImage splits the id into symbol and colour,
// picks a size and calls renderSymbol, which finds the icon through symbolIconPath, writes the
// colour into the SVG text and paints it. A null image from there becomes a transparent one.
SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage renderSymbol(QStringView symbol, const QColor& tint, QSize pixelSize) {
    const QString path = symbolIconPath(symbol);
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The icons stroke with "currentColor"; writing the tint in keeps the strokes' own
    // antialiasing.
    QByteArray svg = file.readAll();
    // HexRgb leaves the alpha out; the painter's opacity brings it back below. A tint of
    // "#8cffffff" writes "#ffffff" here and paints at 140/255, about 0.55.
    svg.replace("currentColor", tint.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return {};
    }
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(static_cast<qreal>(tint.alphaF()));
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixelSize)));
    return image;
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size,
                                         const QSize& requestedSize) {
    const qsizetype slash = id.lastIndexOf(u'/');
    // "folder.fill/2ec0eb" splits into "folder.fill" and "2ec0eb". Without a slash the whole id is
    // the symbol, and the tint stays white, as it does for an unreadable colour.
    const QStringView symbol = slash < 0 ? QStringView(id) : QStringView(id).left(slash);
    QColor tint = Qt::white;
    if (slash >= 0) {
        const QColor parsed(u'#' + id.mid(slash + 1));
        if (parsed.isValid()) {
            tint = parsed;
        }
    }
    // Each side falls back to 24 on its own, so a request for 48 by 0 gives 48 by 24.
    const QSize pixelSize(requestedSize.width() > 0 ? requestedSize.width() : 24,
                          requestedSize.height() > 0 ? requestedSize.height() : 24);
    QImage image = renderSymbol(symbol, tint, pixelSize);
    if (image.isNull()) {
        qWarning("Unknown symbol \"%s\"", qPrintable(symbol.toString()));
        image = QImage(pixelSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

} // namespace nuvato::app
