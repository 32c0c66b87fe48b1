// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// One measurement of the metrics card: its symbol in the tint, the title and the value.
Rectangle {
    id: badge

    property string title
    property string value
    property string symbol
    property color tint

    objectName: "badge:" + title
    implicitHeight: row.implicitHeight + 16
    implicitWidth: row.implicitWidth + 16
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.03)
    Accessible.role: Accessible.StaticText
    Accessible.name: badge.title + ", " + badge.value

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        SymbolImage {
            symbol: badge.symbol
            size: 15
            color: badge.tint
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            ElidedText {
                Layout.fillWidth: true
                text: badge.title
                font.pixelSize: SystemStyle.caption2
                color: SystemStyle.secondaryText
                Accessible.ignored: true
            }
            ElidedText {
                objectName: "badgeValue"
                Layout.fillWidth: true
                text: badge.value
                font.pixelSize: SystemStyle.caption
                font.bold: true
                Accessible.ignored: true
            }
        }
    }
}
