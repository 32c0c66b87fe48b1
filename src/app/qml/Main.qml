// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Nuvato.Organize

// The one window: the dashboard on the dark look, with the system's own decorations. It opens at
// its design size, or at 90% of the screen where that is smaller, and can never be made larger
// than the screen by its minimum size. Closing while an operation runs asks first: the program
// never goes on working without a window.
ApplicationWindow {
    id: window

    readonly property size designSize: Qt.size(1512, 982)
    readonly property size designMinimum: Qt.size(900, 650)
    readonly property real availableWidth: Screen.desktopAvailableWidth > 0
                                           ? Screen.desktopAvailableWidth : designSize.width
    readonly property real availableHeight: Screen.desktopAvailableHeight > 0
                                            ? Screen.desktopAvailableHeight : designSize.height
    // Set once the user chose to quit when the running operation ends.
    property bool quitWhenDone: false
    // The sidebar section shown at start: the dashboard, unless --page asks for another.
    property string startSection: "Dashboard"
    // Typed into the Rules page's field at the start (the screenshot mode's --rules-name).
    property string rulesName: ""

    width: Math.min(designSize.width, Math.floor(availableWidth * 0.9))
    height: Math.min(designSize.height, Math.floor(availableHeight * 0.9))
    minimumWidth: Math.min(designMinimum.width, availableWidth)
    minimumHeight: Math.min(designMinimum.height, availableHeight)
    visible: true
    title: "Nuvato Organize"
    color: NuvatoTheme.background
    font.family: SystemStyle.fontFamily
    font.pixelSize: SystemStyle.body

    onClosing: close => {
        if (Scanner.isScanning && !window.quitWhenDone) {
            close.accepted = false
            closePrompt.open()
        }
    }

    Connections {
        target: Scanner
        function onIsScanningChanged() {
            if (!Scanner.isScanning && window.quitWhenDone)
                Qt.quit()
        }
    }

    DashboardView {
        id: dashboard
        anchors.fill: parent
        selected: window.startSection
        rulesName: window.rulesName
        focus: true
        quitPending: window.quitWhenDone
    }

    ClosePrompt {
        id: closePrompt
        objectName: "closePrompt"
        onQuitWhenDone: {
            window.quitWhenDone = true
            if (!Scanner.isScanning)
                Qt.quit()
        }
    }

    Shortcut {
        sequences: ["Ctrl+O"]
        enabled: !Scanner.isScanning
        onActivated: Desktop.chooseTargetFolder()
    }
    Shortcut {
        sequences: ["Ctrl+Q", "Ctrl+W"]
        onActivated: window.close()
    }
    Shortcut {
        sequences: ["F5"]
        enabled: Desktop.canRunAgain && !Scanner.isScanning
        onActivated: Desktop.runLastActionAgain()
    }
    Shortcut {
        sequences: ["Ctrl+Z"]
        enabled: Scanner.canUndo && !Scanner.isScanning
        onActivated: Scanner.undoLastOperation()
    }
}
