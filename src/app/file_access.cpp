// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_access.h"

#include "app/qml_singletons.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace nuvato::app {

namespace {

// Works out which sandbox confines the process and turns that into the texts and the settings
// command of the access card. detect() runs the chain once: facts, then sandbox, then app id, then
// command. The resulting object keeps those values, and its getters derive their answers from them
// on each call. This id stands in where the sandbox supplies none.
const QString defaultAppId = QStringLiteral("io.github.nuvato.Organize");

} // namespace

SandboxFacts currentSandboxFacts() {
    return {.flatpakInfoExists = QFileInfo::exists(QStringLiteral("/.flatpak-info")),
            .flatpakId = qEnvironmentVariable("FLATPAK_ID"),
            .snapName = qEnvironmentVariable("SNAP_NAME")};
}

// The Flatpak file outranks the snap name, and flatpakId plays no part: with FLATPAK_ID set but no
// file and no snap name, the result is none.
Sandbox sandboxOf(const SandboxFacts& facts) {
    if (facts.flatpakInfoExists) {
        return Sandbox::flatpak;
    }
    if (!facts.snapName.isEmpty()) {
        return Sandbox::snap;
    }
    return Sandbox::none;
}

// An empty program means there is nothing to open, which canOpenSettings() tests. The GNOME page
// serves both sandboxes, the KDE one only Flatpak: a Snap with just systemsettings on the PATH
// gets an empty command, and steps() then gives the manual instructions.
SettingsCommand
permissionSettingsCommand(Sandbox sandbox, const QString& appId,
                          const std::function<QString(const QString&)>& findProgram) {
    if (sandbox == Sandbox::none) {
        return {};
    }
    if (const QString gnome = findProgram(QStringLiteral("gnome-control-center"));
        !gnome.isEmpty()) {
        return {gnome, {QStringLiteral("applications"), appId}};
    }
    if (sandbox == Sandbox::flatpak) {
        if (const QString kde = findProgram(QStringLiteral("systemsettings")); !kde.isEmpty()) {
            return {kde, {QStringLiteral("kcm_flatpak"), appId}};
        }
    }
    return {};
}

FileAccess::FileAccess(Sandbox sandbox, QString appId, SettingsCommand settings, Launcher launch,
                       QObject* parent)
    : QObject(parent), sandbox_(sandbox), appId_(std::move(appId)), settings_(std::move(settings)),
      launch_(std::move(launch)) {}

FileAccess* FileAccess::detect(QObject* parent) {
    const SandboxFacts facts = currentSandboxFacts();
    const Sandbox sandbox = sandboxOf(facts);
    QString appId = defaultAppId;
    // A Flatpak without an id keeps the default. A Snap needs no such check, since sandboxOf()
    // answers snap only for a non-empty name.
    if (sandbox == Sandbox::flatpak && !facts.flatpakId.isEmpty()) {
        appId = facts.flatpakId;
    } else if (sandbox == Sandbox::snap) {
        appId = facts.snapName;
    }
    const SettingsCommand settings = permissionSettingsCommand(
        sandbox, appId, [](const QString& name) { return QStandardPaths::findExecutable(name); });
    // Without a parent the caller owns the object.
    return new FileAccess(
        sandbox, appId, settings,
        [](const SettingsCommand& command) {
            QProcess::startDetached(command.program, command.arguments);
        },
        parent);
}

QString FileAccess::title() const {
    return limited() ? QStringLiteral("Limited file access") : QStringLiteral("Full file access");
}

QString FileAccess::explanation() const {
    switch (sandbox_) {
    case Sandbox::none:
        break;
    case Sandbox::flatpak:
        return QStringLiteral("Runs in a Flatpak sandbox: only the folders it was granted can be "
                              "organized.");
    case Sandbox::snap:
        return QStringLiteral("Runs as a Snap: only your home folder and the connections it was "
                              "given can be organized.");
    }
    return QStringLiteral("Reads and organizes every folder your account can open.");
}

// Gives text only when there is no settings page to open, so the card offers one way or the other.
// A Snap named "demo" yields "snap connect demo:removable-media".
QString FileAccess::steps() const {
    if (canOpenSettings()) {
        return {};
    }
    switch (sandbox_) {
    case Sandbox::none:
        break;
    case Sandbox::flatpak:
        return QStringLiteral("To allow more folders, run: flatpak override --user "
                              "--filesystem=home %1")
            .arg(appId_);
    case Sandbox::snap:
        return QStringLiteral("To allow removable drives, run: snap connect %1:removable-media")
            .arg(appId_);
    }
    return {};
}

void FileAccess::openSettings() {
    // Calling an empty std::function throws, so the launcher is checked as well as the command.
    if (canOpenSettings() && launch_) {
        launch_(settings_);
    }
}

// The app id stays as constructed, so steps() goes on using the old one. One signal covers all the
// properties, as each depends on the sandbox or the command.
void FileAccess::setSandbox(Sandbox sandbox, SettingsCommand settings) {
    sandbox_ = sandbox;
    settings_ = std::move(settings);
    emit changed();
}

// Creates nothing, despite being the QML factory: it looks up the instance already given to the
// engine, so that must happen before QML first uses the singleton.
FileAccess* FileAccess::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    FileAccess* access = fileAccessOf(engine);
    if (access == nullptr) {
        qCritical("The window's file access was not given to the QML engine");
    }
    return access;
}

} // namespace nuvato::app
