// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// One file the last operation moved or sent to the Trash: its name over where it is now (or, in
// the Trash, where it came from), why, its size, and Show in Folder.
Rectangle {
    id: row

    required property string name
    required property string path
    required property url url
    required property string folder
    required property string originalPath
    required property real size
    required property bool trashed
    required property string reason
    required property string category
    required property string categoryIcon

    readonly property string whereText: trashed ? "In the Trash · from " + folder : folder

    objectName: "processedRow"
    implicitHeight: content.implicitHeight + 12
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.03)
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name + ", " + row.whereText + (row.reason !== "" ? ", " + row.reason : "")
                     + ", " + sizeText.text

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
                symbol: row.trashed ? "trash" : row.categoryIcon
                size: 15
                color: row.trashed ? NuvatoTheme.red : NuvatoTheme.categoryColor(row.category)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            ElidedText {
                objectName: "processedName"
                Layout.fillWidth: true
                text: row.name
                font.pixelSize: SystemStyle.subheadline
                elide: Text.ElideMiddle
                Accessible.ignored: true
            }
            ElidedText {
                objectName: "processedWhere"
                Layout.fillWidth: true
                text: row.whereText
                font.pixelSize: SystemStyle.caption2
                color: SystemStyle.secondaryText
                elide: Text.ElideMiddle
                Accessible.ignored: true
            }
        }
        ElidedText {
            objectName: "processedReason"
            Layout.maximumWidth: 260
            visible: row.reason !== ""
            text: row.reason
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            elide: Text.ElideMiddle
            Accessible.ignored: true
        }
        Text {
            id: sizeText
            Layout.minimumWidth: 72
            horizontalAlignment: Text.AlignRight
            text: Scanner.byteCountText(row.size)
            font.pixelSize: SystemStyle.caption
            font.family: SystemStyle.monospaceFamily
            color: SystemStyle.primaryText
            Accessible.ignored: true
        }
        BorderedButton {
            objectName: "processedShow"
            small: true
            symbol: "folder"
            text: "Show in Folder"
            Accessible.name: "Show " + row.name + " in its folder"
            onClicked: FileManager.showInFolder(row.url)
        }
    }
}
