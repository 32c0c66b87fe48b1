// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/folder_picker.h"

namespace nuvato::app {

// Qt's own folder dialog, with several folders selectable (the platform's native folder dialog
// takes only one). Window-modal over the active window.
class DialogFolderPicker : public FolderPicker {
public:
    void chooseFolders(const QString& confirmText, Done done) override;
};

} // namespace nuvato::app
