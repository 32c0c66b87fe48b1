// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <functional>

namespace nuvato::app {

// Where the program runs, as far as reaching the user's files goes. Unconfined it reads whatever
// the user's account can; a Flatpak or Snap sandbox grants only some folders.
enum class Sandbox { none, flatpak, snap };

struct SandboxFacts {
    bool flatpakInfoExists = false; // "/.flatpak-info", which every Flatpak sandbox has
    QString flatpakId;              // $FLATPAK_ID
    QString snapName;               // $SNAP_NAME
};

SandboxFacts currentSandboxFacts();
Sandbox sandboxOf(const SandboxFacts& facts);

// A program that shows the desktop's app permissions, and its arguments; empty when none is known.
struct SettingsCommand {
    QString program;
    QStringList arguments;
};

// The first of the desktop's permission pages found by `findProgram` (a lookup on PATH): GNOME
// Settings' Apps page for this app, then KDE's Flatpak permissions for a Flatpak.
SettingsCommand
permissionSettingsCommand(Sandbox sandbox, const QString& appId,
                          const std::function<QString(const QString&)>& findProgram);

// The sidebar's access card, as QML reads it (the singleton `FileAccess`).
class FileAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool limited READ limited NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    // What to do for more access where no settings page can be opened; "" otherwise.
    Q_PROPERTY(QString steps READ steps NOTIFY changed)
    Q_PROPERTY(bool canOpenSettings READ canOpenSettings NOTIFY changed)
public:
    using Launcher = std::function<void(const SettingsCommand&)>;

    FileAccess(Sandbox sandbox, QString appId, SettingsCommand settings, Launcher launch,
               QObject* parent = nullptr);
    // The program's own: detected from the process, launched detached.
    static FileAccess* detect(QObject* parent = nullptr);

    // The instance given to `engine` with provideWindowObjects.
    static FileAccess* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    [[nodiscard]] Sandbox sandbox() const { return sandbox_; }
    [[nodiscard]] bool limited() const { return sandbox_ != Sandbox::none; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString explanation() const;
    [[nodiscard]] QString steps() const;
    [[nodiscard]] bool canOpenSettings() const { return !settings_.program.isEmpty(); }

    Q_INVOKABLE void openSettings();

    // For tests.
    void setSandbox(Sandbox sandbox, SettingsCommand settings);

signals:
    void changed();

private:
    Sandbox sandbox_;
    QString appId_;
    SettingsCommand settings_;
    Launcher launch_;
};

} // namespace nuvato::app
