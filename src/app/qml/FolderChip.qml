// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// One chosen folder in the target-folder bar: its name (the whole path in a tool tip and for a
// screen reader), its role, and a button that takes it out of the choice.
Rectangle {
    id: chip

    property string path
    readonly property string name: Desktop.folderName(path)
    // What an operation may do in the folder ("Reference" for one that is only compared), once
    // folders have roles; "" shows none.
    property string role
    property bool removable: true
    signal removeClicked()

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(NuvatoTheme.cyan.r, NuvatoTheme.cyan.g, NuvatoTheme.cyan.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(NuvatoTheme.cyan.r, NuvatoTheme.cyan.g, NuvatoTheme.cyan.b, 0.35)

    Accessible.role: Accessible.ListItem
    Accessible.name: chip.name + (chip.role !== "" ? ", " + chip.role : "") + ", " + chip.path

    HoverHandler {
        id: hover
    }
    NuvatoToolTip {
        visible: hover.hovered && !removeButton.hovered
        text: chip.path
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 5
        spacing: 6

        SymbolImage {
            symbol: "folder.fill"
            size: 14
            color: NuvatoTheme.cyan
        }
        ElidedText {
            objectName: "chipName"
            Layout.maximumWidth: 260
            text: chip.name
            font.pixelSize: SystemStyle.subheadline
            font.bold: true
            elide: Text.ElideMiddle
            Accessible.ignored: true
        }
        Text {
            objectName: "chipRole"
            visible: chip.role !== ""
            text: chip.role
            font.pixelSize: SystemStyle.caption2
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
        PlainButton {
            id: removeButton
            objectName: "removeFolder"
            text: "Remove " + chip.name
            description: "Takes " + chip.path + " out of the chosen folders"
            highlightRadius: 9
            enabled: chip.removable
            implicitWidth: 18
            implicitHeight: 18
            onClicked: chip.removeClicked()

            contentItem: Item {
                SymbolImage {
                    anchors.centerIn: parent
                    symbol: "xmark"
                    size: 12
                    color: SystemStyle.secondaryText
                }
            }
        }
    }
}
