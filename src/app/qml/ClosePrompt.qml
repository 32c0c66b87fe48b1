// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Nuvato.Organize

// Asked when the window is closed while an operation runs: quit once it ends, or keep the window.
// Escape keeps the window open.
T.Popup {
    id: prompt

    signal quitWhenDone()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 48 : 440)
    modal: true
    focus: true
    padding: 22
    closePolicy: T.Popup.CloseOnEscape

    onOpened: keepButton.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        radius: 16
        color: NuvatoTheme.sidebar
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.16)
    }
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: "An operation is still running"

        Text {
            Layout.fillWidth: true
            text: "An operation is still running"
            font.pixelSize: SystemStyle.headline
            font.weight: Font.DemiBold
            color: SystemStyle.primaryText
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "closePromptDetail"
            Layout.fillWidth: true
            text: (Scanner.currentPhase !== "" ? Scanner.currentPhase + " " : "")
                  + "Quit once it ends, or keep the window open?"
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 10

            Item {
                Layout.fillWidth: true
            }
            BorderedButton {
                id: keepButton
                objectName: "keepWindowOpen"
                text: "Keep Window Open"
                onClicked: prompt.close()
            }
            BorderedButton {
                objectName: "quitWhenDone"
                text: "Quit When It Ends"
                onClicked: {
                    prompt.close()
                    prompt.quitWhenDone()
                }
            }
        }
    }
}
