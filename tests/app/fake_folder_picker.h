// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/folder_picker.h"

namespace nuvato::test {

// A folder picker the test answers: it remembers each request until respond() is called.
class FakeFolderPicker : public app::FolderPicker {
public:
    void chooseFolders(const QString& confirmText, Done done) override {
        ++requests;
        lastConfirmText = confirmText;
        pending_ = std::move(done);
        if (onChange) {
            onChange();
        }
    }

    [[nodiscard]] bool isOpen() const { return static_cast<bool>(pending_); }

    // Closes the open chooser: confirmed with these folders, or cancelled.
    void respond(std::optional<QList<QUrl>> folders) {
        if (!pending_) {
            return;
        }
        Done done = std::move(pending_);
        pending_ = nullptr;
        done(std::move(folders));
        if (onChange) {
            onChange();
        }
    }

    int requests = 0;
    std::function<void()> onChange;
    QString lastConfirmText;

private:
    Done pending_;
};

} // namespace nuvato::test
