// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QWindow>

#ifdef NUVATO_HAVE_XCB
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace nuvato::app {

// Gives the program's widgets a fixed dark look and asks an X11 window manager for matching window
// decorations. The first part acts on the whole application through its style and palette; the
// second acts on one window, by setting a property over the X connection that Qt already holds,
// and so needs a running QGuiApplication. Without NUVATO_HAVE_XCB the second part does nothing.
void applyDarkWidgetStyle() {
    // Fusion takes its colours from the palette on every platform, where a native style may ignore
    // them.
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
    // setColor without a group writes the disabled colours too, so these three lines must come
    // after the general ones or the grey would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 116, 126));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 116, 126));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 116, 126));
    QApplication::setPalette(palette);
}

void preferDarkDecorations([[maybe_unused]] QWindow& window) {
#ifdef NUVATO_HAVE_XCB
    // Null when Qt does not run on X11, for example on Wayland.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    auto atom = [connection](const char* name) -> xcb_atom_t {
        // The 0 lets the server create an atom that does not exist yet. The reply is allocated by
        // xcb and freed by the caller.
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (reply == nullptr) {
            return XCB_ATOM_NONE;
        }
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) {
        return;
    }
    const char dark[] = "dark";
    // The data is four 8-bit units, "dark" without its closing zero. winId() creates the native
    // window if there is none yet.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), variant, utf8, 8,
                        sizeof dark - 1, dark);
    // xcb buffers requests, so without the flush the property could reach the server late.
    xcb_flush(connection);
#endif
}

} // namespace nuvato::app
