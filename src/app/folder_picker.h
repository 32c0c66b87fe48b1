// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace nuvato::app {

// The folder chooser: directories only, several at once, with the given confirm-button text. It
// reports exactly once, with the chosen folders in the chooser's order, or nullopt when the user
// cancelled. Implementations may report later, from the event loop, or before returning.
class FolderPicker {
public:
    using Done = std::function<void(std::optional<QList<QUrl>>)>;

    virtual ~FolderPicker() = default;
    virtual void chooseFolders(const QString& confirmText, Done done) = 0;
};

} // namespace nuvato::app
