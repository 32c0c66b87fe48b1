// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// The target-folder bar: a chip for every chosen folder, each with a button that takes it out, and
// the button that chooses folders for the next action. Neither button starts an operation, and
// neither can be used while one runs.
GlassCard {
    id: bar
    objectName: "targetFolderBar"

    readonly property bool hasFolder: Scanner.selectedPaths.length > 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 14

        SymbolImage {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            symbol: "folder.badge.gearshape"
            size: 24
            color: NuvatoTheme.cyan
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            ElidedText {
                Layout.fillWidth: true
                text: "Active Workspace / Target Folder"
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
            }
            Flow {
                objectName: "folderChips"
                Layout.fillWidth: true
                visible: bar.hasFolder
                spacing: 8
                Accessible.role: Accessible.List
                Accessible.name: Scanner.chosenFolders.count === 1 ? "Chosen folder"
                                                                   : "Chosen folders"

                Repeater {
                    model: Scanner.chosenFolders

                    delegate: FolderChip {
                        // Filled from the model's roles of the same names.
                        required path
                        required property bool isReference
                        objectName: "folderChip"
                        role: isReference ? "Reference" : ""
                        removable: !Scanner.isScanning
                        onRemoveClicked: Desktop.removeFolder(path)
                    }
                }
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
            Layout.alignment: Qt.AlignTop
            symbol: "folder.badge.plus"
            text: bar.hasFolder ? "Change Folder" : "Select Folder"
            description: "Chooses the folders the next action works on (Ctrl+O)"
            enabled: !Scanner.isScanning
            onClicked: Desktop.chooseTargetFolder()
        }
    }
}
