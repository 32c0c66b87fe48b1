// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// One file of a library list: category symbol, name over its folder, modification date, size,
// and its actions: show it in its folder, move it to the Trash (not for a file in a reference
// folder, which is never changed).
Rectangle {
    id: row

    required property int index
    required property string path
    required property url url
    required property string name
    required property string folder
    required property real size
    required property string modifiedText
    required property string category
    required property string categoryIcon
    required property bool inReference

    signal trashRequested(int index)

    objectName: "libraryRow"
    implicitHeight: content.implicitHeight + 12
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.03)
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name + ", " + sizeText.text + ", modified " + row.modifiedText + ", in "
                     + row.folder + (row.inReference ? ", reference folder" : "")

    // The row the keyboard is on.
    FocusRing {
        visible: row.activeFocus
        controlRadius: 8
        anchors.margins: 0
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 10

        Item {
            implicitWidth: 20
            implicitHeight: 16
            SymbolImage {
                anchors.centerIn: parent
                symbol: row.categoryIcon
                size: 15
                color: NuvatoTheme.categoryColor(row.category)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            ElidedText {
                objectName: "libraryRowName"
                Layout.fillWidth: true
                text: row.name
                font.pixelSize: SystemStyle.subheadline
                elide: Text.ElideMiddle
                Accessible.ignored: true
            }
            ElidedText {
                Layout.fillWidth: true
                text: row.folder
                font.pixelSize: SystemStyle.caption2
                color: SystemStyle.secondaryText
                elide: Text.ElideMiddle
                Accessible.ignored: true
            }
        }
        Rectangle {
            objectName: "referenceTag"
            visible: row.inReference
            implicitWidth: tagText.implicitWidth + 10
            implicitHeight: tagText.implicitHeight + 2
            radius: 4
            color: Qt.rgba(NuvatoTheme.cyan.r, NuvatoTheme.cyan.g, NuvatoTheme.cyan.b, 0.22)
            Text {
                id: tagText
                anchors.centerIn: parent
                text: "reference"
                font.pixelSize: SystemStyle.caption2
                font.bold: true
                color: SystemStyle.primaryText
                Accessible.ignored: true
            }
        }
        Text {
            objectName: "libraryRowModified"
            Layout.minimumWidth: 78
            horizontalAlignment: Text.AlignRight
            text: row.modifiedText
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
        Text {
            id: sizeText
            objectName: "libraryRowSize"
            Layout.minimumWidth: 72
            horizontalAlignment: Text.AlignRight
            text: Scanner.byteCountText(row.size)
            font.pixelSize: SystemStyle.caption
            font.family: SystemStyle.monospaceFamily
            color: SystemStyle.primaryText
            Accessible.ignored: true
        }
        BorderedButton {
            objectName: "libraryShow"
            small: true
            symbol: "folder"
            text: "Show in Folder"
            Accessible.name: "Show " + row.name + " in its folder"
            onClicked: FileManager.showInFolder(row.url)
        }
        BorderedButton {
            objectName: "libraryTrash"
            small: true
            symbol: "trash"
            text: "Move to Trash"
            enabled: !row.inReference && !Scanner.isScanning
            Accessible.name: "Move " + row.name + " to the Trash"
            description: row.inReference ? "In a reference folder, which is never changed"
                                         : "Undo brings it back"
            onClicked: row.trashRequested(row.index)
        }
    }
}
