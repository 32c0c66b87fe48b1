// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// Whether the program can reach the user's files. Unconfined it reads whatever the user's account
// can: one quiet tile says so. In a Flatpak or Snap sandbox an amber dot says access is limited,
// a second tile says why, and a third opens the desktop's app permissions, or, where there are
// none to open, says what to run.
ColumnLayout {
    id: card

    property bool compact: false

    spacing: compact ? 8 : 12

    GlassCard {
        Layout.fillWidth: true
        padding: card.compact ? 12 : 18
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: FileAccess.title + (FileAccess.limited ? "" : ". " + FileAccess.explanation)

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                objectName: "fileAccessDot"
                implicitWidth: 10
                implicitHeight: 10
                radius: 5
                color: FileAccess.limited ? NuvatoTheme.amber : NuvatoTheme.green
            }
            ElidedText {
                objectName: "fileAccessTitle"
                Layout.fillWidth: true
                text: FileAccess.title
                font.pixelSize: SystemStyle.subheadline
                font.bold: true
                Accessible.ignored: true
            }
        }
        Text {
            Layout.fillWidth: true
            visible: !FileAccess.limited
            text: FileAccess.explanation
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
    }
    GlassCard {
        Layout.fillWidth: true
        visible: FileAccess.limited
        padding: card.compact ? 12 : 18

        Text {
            objectName: "fileAccessExplanation"
            Layout.fillWidth: true
            text: FileAccess.explanation
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
        }
    }
    GlassCard {
        Layout.fillWidth: true
        visible: FileAccess.limited
        padding: card.compact ? 12 : 18

        BorderedButton {
            objectName: "openPermissions"
            visible: FileAccess.canOpenSettings
            text: "Open App Permissions"
            description: "Opens the desktop's settings of what this app may reach"
            onClicked: FileAccess.openSettings()
        }
        Text {
            objectName: "fileAccessSteps"
            Layout.fillWidth: true
            visible: !FileAccess.canOpenSettings
            text: FileAccess.steps
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            wrapMode: Text.WrapAnywhere
        }
    }
}
