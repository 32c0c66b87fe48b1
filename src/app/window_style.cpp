#include "app/window_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace nuvato::app {

void applyDarkWidgetStyle() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    const QColor window(25, 30, 38);
    const QColor base(15, 19, 25);
    const QColor text(235, 238, 242);
    const QColor highlight(46, 97, 255);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(38, 44, 54));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 146, 156));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 116, 126));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 116, 126));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 116, 126));
    QApplication::setPalette(palette);
}

} // namespace nuvato::app
