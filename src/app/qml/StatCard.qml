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

            Text {
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                elide: Text.ElideRight
            }
            Text {
                objectName: "statValue"
                Layout.fillWidth: true
                text: card.value
                font.pixelSize: SystemStyle.title2
                font.bold: true
                color: SystemStyle.primaryText
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: card.detail
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                elide: Text.ElideRight
            }
        }
    }
}
