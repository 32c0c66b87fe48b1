// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// The processed files: how many there are (and how many of them are shown), which operation and
// folders they come from, the sort button (usable while an operation runs) and rows for the first
// 30. Before any, it says how to get some.
GlassCard {
    id: explorer
    objectName: "fileExplorer"

    readonly property int limit: 30
    readonly property int total: Scanner.files.count
    readonly property string countText: total > limit
                                        ? Scanner.countText(limit) + " of "
                                          + Scanner.countText(total)
                                        : Scanner.countText(total)

    spacing: 12
    Accessible.role: Accessible.List
    Accessible.name: explorerTitle.text

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SymbolImage {
            symbol: "list.bullet"
            size: 16
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            ElidedText {
                id: explorerTitle
                objectName: "explorerTitle"
                Layout.fillWidth: true
                text: "Processed Files (" + explorer.countText + ")"
                font.pixelSize: SystemStyle.headline
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            ElidedText {
                objectName: "explorerCaption"
                Layout.fillWidth: true
                visible: explorer.total > 0 && text !== ""
                text: Desktop.resultsCaption
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
            }
        }
        BorderedButton {
            objectName: "arrangeButton"
            visible: explorer.total > 0
            small: true
            symbol: "arrow.up.and.down.text.horizontal"
            text: "Arrange A → Z"
            description: "Sorts the list: folders first, then by name"
            onClicked: Scanner.arrangeDisplayedFiles()
        }
    }

    Text {
        objectName: "explorerEmpty"
        Layout.fillWidth: true
        visible: explorer.total === 0
        text: "No files listed yet. Choose a folder and run Scan & Organize or Group: the files "
              + "they move are listed here."
        font.pixelSize: SystemStyle.caption
        color: SystemStyle.secondaryText
        wrapMode: Text.WordWrap
    }

    // A positioner, not a layout: the rows are made anew whenever the list changes.
    Column {
        Layout.fillWidth: true
        visible: explorer.total > 0
        spacing: 6

        Repeater {
            objectName: "explorerRows"
            model: FirstRows {
                sourceModel: Scanner.files
                limit: explorer.limit
            }

            delegate: FileExplorerRow {
                width: parent ? parent.width : 0
            }
        }
    }
}
