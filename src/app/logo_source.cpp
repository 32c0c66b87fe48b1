// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logo_source.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace nuvato::app {

// Finds a logo by trying bundled pictures in turn, then the application's icon, and gives QML a
// URL for the first that works. Each call probes the folders and asks the icon callback again, so
// a changed icon is noticed.
LogoSource::LogoSource(QStringList resourceFolders, std::function<QIcon()> applicationIcon)
    : resourceFolders_(std::move(resourceFolders)), applicationIcon_(std::move(applicationIcon)) {}

QStringList LogoSource::bundledResourceFolders() {
    return {QStringLiteral(":/Nuvato/Organize/resources")};
}

// Folders are the outer loop, so folder order beats name order: an AppIcon.png in the first folder
// wins over an AppIcon.svg in the second.
QString LogoSource::firstLoadable(const QStringList& fileNames) const {
    for (const QString& folder : resourceFolders_) {
        for (const QString& name : fileNames) {
            QString path = QDir(folder).filePath(name);
            // Only a picture that actually decodes counts: an unreadable file falls through.
            if (QFileInfo::exists(path) && QImageReader(path).canRead()) {
                return path;
            }
        }
    }
    return {};
}

QString LogoSource::appIconPath() const {
    return firstLoadable({QStringLiteral("AppIcon.svg"), QStringLiteral("AppIcon.png")});
}

QString LogoSource::logoUrl() const {
    auto toUrl = [](const QString& path) {
        // Resource paths start with a colon, so ":/x/AppIcon.svg" becomes "qrc:/x/AppIcon.svg";
        // other paths become file URLs.
        return path.startsWith(u':') ? QStringLiteral("qrc") + path
                                     : QUrl::fromLocalFile(path).toString();
    };
    if (const QString logo = firstLoadable({QStringLiteral("NuvatoLogo.png")}); !logo.isEmpty()) {
        return toUrl(logo);
    }
    if (const QString icon = appIconPath(); !icon.isEmpty()) {
        return toUrl(icon);
    }
    if (const QIcon icon = applicationIcon_(); !icon.isNull()) {
        return QStringLiteral("image://appicon/current");
    }
    return {};
}

} // namespace nuvato::app
