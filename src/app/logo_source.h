// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>

namespace nuvato::app {

// Where the logo comes from, first that can be had: the "NuvatoLogo" picture among the program's
// resources, else its "AppIcon", else the running application's icon, else nothing (the window
// draws its own fallback). Asked afresh each time; nothing is cached.
class LogoSource {
public:
    // resourceFolders: where the program's resources are looked for, in order.
    // applicationIcon: the running application's current icon.
    LogoSource(QStringList resourceFolders, std::function<QIcon()> applicationIcon);

    // An image URL for the logo, "image://appicon/current" for the application's icon, or "" for
    // the drawn fallback.
    [[nodiscard]] QString logoUrl() const;

    // The program's "AppIcon" file, or "" when there is none that loads.
    [[nodiscard]] QString appIconPath() const;

    [[nodiscard]] QIcon applicationIcon() const { return applicationIcon_(); }

    // The program's own resources, compiled into it.
    static QStringList bundledResourceFolders();

private:
    [[nodiscard]] QString firstLoadable(const QStringList& fileNames) const;

    QStringList resourceFolders_;
    std::function<QIcon()> applicationIcon_;
};

} // namespace nuvato::app
