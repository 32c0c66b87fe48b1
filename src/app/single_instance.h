// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>

namespace nuvato::app {

// One window per user: the first program to start owns the name io.github.nuvato.Organize on the
// session bus; a later start hands its folders to that one, which raises its window, and quits
// instead of running a second engine on the same folders. The running program answers
// org.freedesktop.Application (Activate, Open), as the desktop's own launchers expect. With no
// session bus each program runs alone.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "io.github.nuvato.Organize";
    static constexpr const char* objectPath = "/io/github/nuvato/Organize";

    enum class Role {
        // This program owns the name (or there is no bus): it opens the window.
        primary,
        // Another program owns the name and took the folders: this one quits.
        handedOver,
    };

    // Called in the primary program when another start hands over its folders (none for a plain
    // start, which only raises the window).
    using Activation = std::function<void(const QStringList& folders)>;

    explicit SingleInstance(QDBusConnection bus, QObject* parent = nullptr);

    // Claims the name, or hands `folders` to the program that owns it.
    Role claim(const QStringList& folders);
    // From then on, activations of this primary program call `activated`.
    void onActivated(Activation activated);

    // What the bus adaptor calls.
    void activate(const QStringList& folders);

private:
    QDBusConnection bus_;
    Activation activated_;
};

} // namespace nuvato::app
