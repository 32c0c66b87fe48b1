// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// One counter of the stats grid, in its own card.
GlassCard {
    id: card

    property string title
    property string value
    property string detail
    property string symbol
    property color tint

    objectName: "stat:" + title
    Accessible.role: Accessible.StaticText
    Accessible.name: card.title + ", " + card.value
    Accessible.description: card.detail

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        SymbolImage {
            symbol: card.symbol
            size: 24
            color: card.tint
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            ElidedText {
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                Accessible.ignored: true
            }
            ElidedText {
                objectName: "statValue"
                Layout.fillWidth: true
                text: card.value
                font.pixelSize: SystemStyle.title2
                font.bold: true
                Accessible.ignored: true
            }
            ElidedText {
                Layout.fillWidth: true
                text: card.detail
                textFormat: Text.PlainText
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                Accessible.ignored: true
            }
        }
    }
}
