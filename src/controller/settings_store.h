// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

namespace nuvato {

class FileScanner;

// What the window keeps across starts, and only that: the reference folders, the excluded
// patterns and "Review before acting", in a settings file under the user's XDG config folder.
// Normal folders are not kept, so the first click of a start still asks for a folder. It applies
// what it read to the controller, and stores each change made through it (the Settings page);
// what others set on the controller lasts for this start only.
class SettingsStore : public QObject {
    Q_OBJECT
    // The chosen folders of this start and the kept reference folders, each once:
    // {path, url, name, reference, chosen}.
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(QStringList excluded READ excluded NOTIFY excludedChanged)
    Q_PROPERTY(bool reviewBeforeActing READ reviewBeforeActing WRITE setReviewBeforeActing NOTIFY
                   reviewBeforeActingChanged)
    // Why the last change could not be stored, or empty when it was.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    // `file`: the settings file; default `$XDG_CONFIG_HOME/nuvato-organize/settings.conf`.
    explicit SettingsStore(FileScanner& scanner, QString file = defaultFile(),
                           QObject* parent = nullptr);

    static QString defaultFile();
    [[nodiscard]] const QString& file() const { return file_; }

    // Applies what the file holds to the controller, as at a start.
    void reload();

    [[nodiscard]] QVariantList folders() const;
    [[nodiscard]] QStringList excluded() const;
    [[nodiscard]] bool reviewBeforeActing() const;
    void setReviewBeforeActing(bool review);
    [[nodiscard]] const QString& saveError() const { return saveError_; }

    // A folder of the list made a reference (kept across starts) or normal again (this start
    // only, and only while it is chosen).
    Q_INVOKABLE void setReference(const QUrl& folder, bool reference);
    // Takes the folder off the list: no longer chosen, no longer kept.
    Q_INVOKABLE void removeFolder(const QUrl& folder);
    // A path or a name pattern ("*.part", "node_modules") no operation walks. Empty and repeated
    // ones are ignored.
    Q_INVOKABLE void addExcluded(const QString& exclusion);
    Q_INVOKABLE void removeExcluded(const QString& exclusion);

signals:
    void foldersChanged();
    void excludedChanged();
    void reviewBeforeActingChanged();
    void saveErrorChanged();

private:
    [[nodiscard]] QVariantList folderList() const;
    void save();

    FileScanner& scanner_;
    QString file_;
    QString saveError_;
    // As last told to the page.
    QVariantList folders_;
    QStringList excluded_;
};

} // namespace nuvato
