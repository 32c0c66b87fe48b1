// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickImageProvider>
#include <functional>

namespace nuvato::app {

// "image://appicon/current": the running application's icon, as the logo's third choice.
class AppIconProvider : public QQuickImageProvider {
public:
    explicit AppIconProvider(std::function<QIcon()> applicationIcon);

    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::function<QIcon()> applicationIcon_;
};

} // namespace nuvato::app
