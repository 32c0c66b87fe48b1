// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace nuvato::app {

// Shows the item of the file URL `item` selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus); where no file manager answers there,
// opens the folder that holds it. Returns at once: the file manager is asked without waiting.
void showInFolder(const QUrl& item);
// Opens the item with the desktop's application for it (xdg-open, through QDesktopServices).
bool openItem(const QUrl& item);
// The folder that holds `item`, as a file URL (its bytes as they were).
QUrl folderOf(const QUrl& item);

// The same for the window's pages: the singleton `FileManager`. The URL forms keep a name that is
// not valid UTF-8 intact (the controller's models hand out such URLs); the path forms are for
// texts the page already holds.
class FileManagerServices : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FileManager)
    QML_SINGLETON
public:
    explicit FileManagerServices(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void showInFolder(const QUrl& item) const;
    Q_INVOKABLE void showPathInFolder(const QString& path) const;
    Q_INVOKABLE bool open(const QUrl& item) const;
    Q_INVOKABLE bool openPath(const QString& path) const;
};

} // namespace nuvato::app
