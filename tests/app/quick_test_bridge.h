// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/dashboard_services.h"
#include "app/file_access.h"
#include "controller/file_scanner.h"
#include "controller/settings_store.h"
#include "fake_folder_picker.h"

#include <QIcon>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace nuvato::test {

// One window's world for a Quick test file: its controller, its folder picker and its dashboard
// services, and `Bridge`, through which the QML test sets the controller's state (the controller's
// setters are C++) and answers the picker.
class QuickTestBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pickerRequests READ pickerRequests NOTIFY pickerChanged)
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY pickerChanged)
    Q_PROPERTY(QString pickerConfirmText READ pickerConfirmText NOTIFY pickerChanged)
    Q_PROPERTY(int settingsOpened READ settingsOpened NOTIFY settingsOpenedChanged)
public:
    explicit QuickTestBridge(QQmlEngine& engine);

    FileScanner scanner;
    FakeFolderPicker picker;
    std::unique_ptr<app::DashboardServices> services;
    std::unique_ptr<app::FileAccess> fileAccess;

    [[nodiscard]] int pickerRequests() const { return picker.requests; }
    [[nodiscard]] bool pickerOpen() const { return picker.isOpen(); }
    [[nodiscard]] QString pickerConfirmText() const { return picker.lastConfirmText; }
    [[nodiscard]] int settingsOpened() const { return settingsOpened_; }
    // The running application's icon as the test chose it (none unless useLogoResources says so).
    [[nodiscard]] QIcon applicationIcon() const;

    // Closes an open picker (cancelled) and goes back to a fresh controller's published state (the
    // activity log aside), with no stored settings.
    Q_INVOKABLE void reset();
    // As at a new start: nothing chosen, nothing set on the controller but what the settings file
    // holds, read again by the window's settings store.
    Q_INVOKABLE void restartSettings();

    Q_INVOKABLE void setStats(const QVariantMap& stats);
    // Entries: {name, category (raw value), isDirectory, size}; names become paths below /data.
    Q_INVOKABLE void setFiles(const QVariantList& entries);
    // `count` plain documents named "file-000.txt", "file-001.txt", ...
    Q_INVOKABLE void setNumberedFiles(int count);
    Q_INVOKABLE void setScanning(bool scanning, double progress, const QString& phase);
    Q_INVOKABLE void setProgress(double progress);
    Q_INVOKABLE void setSelectedFolders(const QStringList& paths);
    // Fields of OperationMetrics by name; the rest stay 0.
    Q_INVOKABLE void setMetrics(const QVariantMap& fields);
    Q_INVOKABLE void addActivity(const QString& title, const QString& detail, const QString& level);
    Q_INVOKABLE void setLiveCounters(double items, double bytes, const QString& stage);

    // Where the window runs: "" (unconfined), "flatpak" or "snap", and whether the desktop's app
    // permissions can be opened from there.
    Q_INVOKABLE void setSandbox(const QString& sandbox, bool canOpenSettings);

    // Answers the open picker: confirmed with these folders, or cancelled when `confirmed` is
    // false.
    Q_INVOKABLE void respondToPicker(bool confirmed, const QStringList& folders = {});

    // A fresh folder (removed with the bridge) holding the named files, each with a little
    // content; names ending in "/" become folders.
    Q_INVOKABLE QString makeFolder(const QStringList& names);
    // A file of `size` bytes (sparse: it takes no room) in `folder`, last modified `daysOld` days
    // ago; its path.
    Q_INVOKABLE QString makeSizedFile(const QString& folder, const QString& name, double size,
                                      int daysOld);
    // Journals and the operation lock in a fresh folder of this test, so that no other test's
    // runs show in History.
    Q_INVOKABLE void useOwnJournalFolder();
    Q_INVOKABLE QStringList namesIn(const QString& folder) const;
    // A fresh folder with these files (relative path to contents), sub-folders made as needed.
    Q_INVOKABLE QString makeFilesWithContents(const QVariantMap& files);
    // How many items the test home's Trash holds.
    Q_INVOKABLE int trashedCount() const;

    // The logo's sources: a fresh resource folder with the chosen pictures (an unreadable
    // "NuvatoLogo.png" when corruptLogo), and whether the running application has an icon.
    Q_INVOKABLE void useLogoResources(bool logo, bool appIcon, bool corruptLogo,
                                      bool runningAppIcon);

signals:
    void pickerChanged();
    void settingsOpenedChanged();

private:
    [[nodiscard]] SettingsStore* settingsStore() const;

    QTemporaryDir folders_;
    int folderCount_ = 0;
    int settingsOpened_ = 0;
    bool hasApplicationIcon_ = false;
};

} // namespace nuvato::test
