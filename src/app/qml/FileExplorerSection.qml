import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// The processed files: a count of all of them, the sort button (usable while an operation runs)
// and rows for the first 30.
GlassCard {
    id: explorer
    objectName: "fileExplorer"

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SymbolImage {
            symbol: "list.bullet"
            size: 16
        }
        Text {
            objectName: "explorerTitle"
            Layout.fillWidth: true
            text: "Processed Files (" + Scanner.files.count + ")"
            font.pixelSize: SystemStyle.headline
            font.weight: Font.DemiBold
            color: SystemStyle.primaryText
            elide: Text.ElideRight
        }
        BorderedButton {
            objectName: "arrangeButton"
            small: true
            symbol: "arrow.up.and.down.text.horizontal"
            text: "Arrange A → Z"
            onClicked: Scanner.arrangeDisplayedFiles()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        Repeater {
            objectName: "explorerRows"
            model: FirstRows {
                sourceModel: Scanner.files
                limit: 30
            }

            delegate: FileExplorerRow {
                Layout.fillWidth: true
            }
        }
    }
}
