// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/folder_picker.h"

#include <QObject>
#include <memory>

namespace nuvato::app {

// The desktop's own chooser through the xdg-desktop-portal FileChooser (directories, several at
// once, our confirm text). Should the portal fail to answer the request, the fallback picker is
// asked instead, so the user always gets a chooser.
class PortalFolderPicker : public QObject, public FolderPicker {
    Q_OBJECT
public:
    explicit PortalFolderPicker(std::unique_ptr<FolderPicker> fallback, QObject* parent = nullptr);

    // True when a portal with a FileChooser that can choose directories (version 3 or later) is
    // on the session bus.
    static bool available();

    void chooseFolders(const QString& confirmText, Done done) override;

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void finish(std::optional<QList<QUrl>> urls);

    std::unique_ptr<FolderPicker> fallback_;
    QString requestPath_;
    Done pending_;
};

} // namespace nuvato::app
