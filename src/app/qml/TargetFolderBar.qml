import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// The target-folder bar: the first chosen folder (only the first, however many are chosen) and the
// button that chooses folders for the next action. The button never starts an operation.
GlassCard {
    id: bar
    objectName: "targetFolderBar"

    readonly property bool hasFolder: Scanner.selectedPaths.length > 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 14

        SymbolImage {
            symbol: "folder.badge.gearshape"
            size: 24
            color: NuvatoTheme.cyan
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: "Active Workspace / Target Folder"
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                elide: Text.ElideRight
            }
            Text {
                objectName: "targetFolderPath"
                Layout.fillWidth: true
                visible: bar.hasFolder
                text: bar.hasFolder ? Scanner.selectedPaths[0] : ""
                font.pixelSize: SystemStyle.subheadline
                font.bold: true
                color: SystemStyle.primaryText
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Text {
                objectName: "targetFolderHint"
                Layout.fillWidth: true
                visible: !bar.hasFolder
                text: "No folder selected yet. Click any action below to choose a folder."
                font.pixelSize: SystemStyle.subheadline
                color: SystemStyle.secondaryText
                wrapMode: Text.WordWrap
            }
        }
        BorderedButton {
            objectName: "targetFolderButton"
            symbol: "folder.badge.plus"
            text: bar.hasFolder ? "Change Folder" : "Select Folder"
            enabled: !Scanner.isScanning
            onClicked: Desktop.chooseTargetFolder()
        }
    }
}
