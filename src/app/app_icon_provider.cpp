// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_icon_provider.h"

#include <QIcon>

namespace nuvato::app {

// Serves the icon that the given function returns, calling it for each request, so a changed icon
// can show at the next one.
AppIconProvider::AppIconProvider(std::function<QIcon()> applicationIcon)
    : QQuickImageProvider(QQuickImageProvider::Pixmap),
      applicationIcon_(std::move(applicationIcon)) {}

QPixmap AppIconProvider::requestPixmap(const QString& /*id*/, QSize* size,
                                       const QSize& requestedSize) {
    // A size with a negative side is invalid and becomes 256 by 256.
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(256, 256);
    QPixmap pixmap = applicationIcon_().pixmap(wanted);
    if (size != nullptr) {
        *size = pixmap.size();
    }
    return pixmap;
}

} // namespace nuvato::app
