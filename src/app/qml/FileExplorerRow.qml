// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// One processed file: its category symbol and colour, name, the "APP/DIR" tag for folders and
// application bundles, the category and the size.
Rectangle {
    id: row

    required property string fileId
    required property string name
    required property string category
    required property string categoryIcon
    required property bool isDirectory
    required property real size

    readonly property color categoryColor: NuvatoTheme.categoryColor(category)

    objectName: "fileRow"
    implicitHeight: content.implicitHeight + 8
    radius: 6
    color: Qt.rgba(1, 1, 1, 0.02)
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name + (row.isDirectory ? ", folder" : "") + ", " + row.category + ", "
                     + sizeText.text

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 10

        Item {
            implicitWidth: 20
            implicitHeight: 16

            SymbolImage {
                objectName: "categorySymbol"
                anchors.centerIn: parent
                symbol: row.categoryIcon
                size: 15
                color: row.categoryColor
            }
        }
        ElidedText {
            objectName: "fileName"
            // Its own width at most (rounded up: layouts round down, which would elide a name that
            // fits), less when the row is too narrow.
            Layout.fillWidth: true
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: row.name
            font.pixelSize: SystemStyle.caption
            elide: Text.ElideMiddle
            Accessible.ignored: true
        }
        Rectangle {
            id: tag
            objectName: "appDirTag"
            visible: row.isDirectory
            implicitWidth: tagText.implicitWidth + 8
            implicitHeight: tagText.implicitHeight + 2
            radius: 4
            color: Qt.rgba(NuvatoTheme.primary.r, NuvatoTheme.primary.g, NuvatoTheme.primary.b, 0.3)

            Text {
                id: tagText
                anchors.centerIn: parent
                text: "APP/DIR"
                font.pixelSize: SystemStyle.caption2
                font.bold: true
                color: SystemStyle.primaryText
                Accessible.ignored: true
            }
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            text: row.category
            font.pixelSize: SystemStyle.caption2
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
        Text {
            id: sizeText
            Layout.minimumWidth: 64
            horizontalAlignment: Text.AlignRight
            text: Scanner.byteCountText(row.size)
            font.pixelSize: SystemStyle.caption2
            font.family: SystemStyle.monospaceFamily
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
    }
}
