// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialog_folder_picker.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWindow>

namespace nuvato::app {

// Builds Qt's own folder dialog, widens it to accept several folders and turns its result into one
// call of the done callback. The call returns as soon as the dialog is open, so the answer arrives
// later from the event loop. Cancelling and an empty selection both report nullopt.
void DialogFolderPicker::chooseFolders(const QString& confirmText, Done done) {
    auto* dialog = new QFileDialog(nullptr, confirmText,
                                   QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    // The dialog has no parent, so this attribute is what frees it once it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The loop over item views below needs the widget dialog, whose views are children it can
    // find.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setLabelText(QFileDialog::Accept, confirmText);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Kept above the dashboard by the window manager.
    if (QWindow* window = QGuiApplication::focusWindow(); window != nullptr) {
        // Asking for the id forces the native window into being; until then windowHandle() may be
        // null.
        dialog->winId();
        dialog->windowHandle()->setTransientParent(window);
    }
    // Directory mode selects one folder; widening the views' selection lets the user pick several,
    // and selectedFiles() then reports all of them.
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // finished comes for accepting and rejecting alike, so each way out reaches done once.
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done = std::move(done)](int result) {
                         if (result != QDialog::Accepted) {
                             done(std::nullopt);
                             return;
                         }
                         QList<QUrl> urls;
                         for (const QString& path : dialog->selectedFiles()) {
                             urls.append(QUrl::fromLocalFile(path));
                         }
                         done(urls.isEmpty() ? std::nullopt : std::optional(urls));
                     });
    dialog->open();
}

} // namespace nuvato::app
