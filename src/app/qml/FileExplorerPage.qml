// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nuvato.Organize

// File Explorer: every file the last operation moved or sent to the Trash, read from its journal
// (all of them, not the dashboard's first 30), sortable, filtered by name, each with Show in
// Folder.
Rectangle {
    id: page

    color: NuvatoTheme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "File Explorer"

    function stateColor(state) {
        return state === "complete" ? NuvatoTheme.green
             : state === "undone" ? NuvatoTheme.blue
             : NuvatoTheme.amber
    }

    onVisibleChanged: if (visible) ProcessedFiles.reload()
    Component.onCompleted: if (visible) ProcessedFiles.reload()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: "File Explorer"
                font.pixelSize: SystemStyle.largeTitle
                font.weight: Font.Bold
                color: SystemStyle.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            SpinningIndicator {
                visible: ProcessedFiles.loading
            }
        }

        Text {
            objectName: "explorerPageEmpty"
            Layout.fillWidth: true
            visible: !ProcessedFiles.hasOperation && !ProcessedFiles.loading
            text: "No operation has run yet. Run one from the Dashboard: every file it moves or "
                  + "sends to the Trash is listed here, all of them."
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: ProcessedFiles.hasOperation
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Text {
                    objectName: "explorerOperation"
                    text: ProcessedFiles.operationTitle + " · " + ProcessedFiles.operationTime
                    font.pixelSize: SystemStyle.headline
                    font.weight: Font.DemiBold
                    color: SystemStyle.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Last operation: " + text + ", " + ProcessedFiles.operationState
                }
                Rectangle {
                    radius: 6
                    readonly property color tint: page.stateColor(ProcessedFiles.operationState)
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.2)
                    implicitWidth: stateText.implicitWidth + 14
                    implicitHeight: stateText.implicitHeight + 6
                    Text {
                        id: stateText
                        objectName: "explorerState"
                        anchors.centerIn: parent
                        text: ProcessedFiles.operationState
                        font.pixelSize: SystemStyle.caption
                        color: parent.tint
                        Accessible.ignored: true
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            ElidedText {
                Layout.fillWidth: true
                text: "In " + ProcessedFiles.operationRootsText
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                elide: Text.ElideMiddle
            }
            Text {
                objectName: "explorerUndone"
                Layout.fillWidth: true
                visible: ProcessedFiles.operationState === "undone"
                text: "This operation was undone: the files are back where they were."
                font.pixelSize: SystemStyle.caption
                color: NuvatoTheme.blue
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: ProcessedFiles.hasOperation
            spacing: 8

            TextField {
                id: filterField
                objectName: "explorerFilter"
                Layout.fillWidth: true
                Layout.maximumWidth: 360
                placeholderText: "Filter by name"
                placeholderTextColor: SystemStyle.secondaryText
                color: SystemStyle.primaryText
                font.pixelSize: SystemStyle.body
                selectByMouse: true
                text: ProcessedFiles.filter
                onTextEdited: ProcessedFiles.filter = text
                Accessible.name: "Filter the files by name"
                Accessible.role: Accessible.EditableText
                background: Rectangle {
                    implicitHeight: 32
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.06)
                    border.width: filterField.activeFocus ? 2 : 1
                    border.color: filterField.activeFocus ? NuvatoTheme.focusRing : NuvatoTheme.border
                }
            }
            Text {
                objectName: "explorerCount"
                Layout.fillWidth: true
                text: (ProcessedFiles.count === ProcessedFiles.total
                       ? Scanner.countText(ProcessedFiles.total)
                       : Scanner.countText(ProcessedFiles.count) + " of "
                         + Scanner.countText(ProcessedFiles.total))
                      + (ProcessedFiles.total === 1 ? " file" : " files")
                font.pixelSize: SystemStyle.subheadline
                color: SystemStyle.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                text: "Sort by"
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
            }
            SortButton {
                key: "name"
                text: "Name"
                model: ProcessedFiles
            }
            SortButton {
                key: "size"
                text: "Size"
                model: ProcessedFiles
            }
            SortButton {
                key: "folder"
                text: "Folder"
                model: ProcessedFiles
            }
        }

        Text {
            objectName: "explorerNoMatch"
            Layout.fillWidth: true
            visible: ProcessedFiles.hasOperation && ProcessedFiles.count === 0
            text: ProcessedFiles.total === 0
                  ? "This operation moved nothing and sent nothing to the Trash."
                  : "No file's name contains “" + ProcessedFiles.filter + "”."
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ListView {
            id: view
            objectName: "explorerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: ProcessedFiles.count > 0
            clip: true
            spacing: 6
            model: ProcessedFiles
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            Accessible.role: Accessible.List
            Accessible.name: "Processed files"
            onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

            ScrollBar.vertical: NuvatoScrollBar {}

            delegate: ProcessedFileRow {
                width: view.width
            }
        }
        Item {
            Layout.fillHeight: true
            visible: ProcessedFiles.count === 0
        }
    }
}
