// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nuvato.Organize

// Settings: the folders with their roles, the excluded patterns and "Review before acting". The
// reference folders, the patterns and the switch are kept across starts; normal folders are not.
Rectangle {
    id: page

    color: NuvatoTheme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Settings"

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: blocks.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // The control Tab reached is scrolled into view.
        readonly property Item focusedItem: Window.activeFocusItem
        onFocusedItemChanged: {
            let item = scroller.focusedItem
            while (item && item !== blocks)
                item = item.parent
            if (!item)
                return
            const top = scroller.focusedItem.mapToItem(blocks, 0, 0).y + blocks.y
            const bottom = top + scroller.focusedItem.height
            if (top - 12 < scroller.contentY)
                scroller.contentY = Math.max(0, top - 12)
            else if (bottom + 12 > scroller.contentY + scroller.height)
                scroller.contentY = Math.min(scroller.contentHeight - scroller.height,
                                             bottom + 12 - scroller.height)
        }

        ScrollBar.vertical: NuvatoScrollBar {}

        ColumnLayout {
            id: blocks
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 20

            Text {
                text: "Settings"
                font.pixelSize: SystemStyle.largeTitle
                font.weight: Font.Bold
                color: SystemStyle.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Text {
                objectName: "settingsSaveError"
                Layout.fillWidth: true
                visible: Settings.saveError !== ""
                text: Settings.saveError + ". The changes hold until the window closes."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: SystemStyle.body
                color: NuvatoTheme.amber
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            GlassCard {
                objectName: "settingsFolders"
                Layout.fillWidth: true
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: "Folders"
                        font.pixelSize: SystemStyle.headline
                        font.weight: Font.DemiBold
                        color: SystemStyle.primaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    BorderedButton {
                        objectName: "settingsChooseFolders"
                        small: true
                        symbol: "folder.badge.plus"
                        text: Scanner.selectedURLs.length === 0 ? "Select Folder" : "Change Folder"
                        enabled: !Scanner.isScanning
                        description: "Chooses the folders to work on"
                        onClicked: Desktop.chooseTargetFolder()
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: "A normal folder is one the operations may change; it is chosen for this "
                          + "start only. A reference folder is compared against but never changed "
                          + "(a copy in it is always the one kept), and it is kept across starts."
                    font.pixelSize: SystemStyle.caption
                    color: SystemStyle.secondaryText
                    wrapMode: Text.WordWrap
                }
                Text {
                    objectName: "settingsNoFolders"
                    visible: Settings.folders.length === 0
                    text: "No folder chosen yet."
                    font.pixelSize: SystemStyle.body
                    color: SystemStyle.secondaryText
                }
                // A positioner, not a layout: the rows are made anew at every change.
                Column {
                    Layout.fillWidth: true
                    visible: Settings.folders.length > 0
                    spacing: 8

                    Repeater {
                        model: Settings.folders
                        // An item around the row: a layout made and dropped by a Repeater is left
                        // to Qt's layouts only inside it.
                        delegate: Item {
                            id: folderRow
                            required property var modelData
                            objectName: "settingsFolder:" + modelData.name
                            width: parent ? parent.width : 0
                            implicitHeight: folderLine.implicitHeight
                            Accessible.role: Accessible.ListItem
                            Accessible.name: modelData.path + ", "
                                             + (modelData.reference ? "reference, kept across starts"
                                                                    : "normal, this start only")

                            RowLayout {
                                id: folderLine
                                anchors.fill: parent
                                spacing: 8

                                SymbolImage {
                                    symbol: "folder.fill"
                                    size: 15
                                    color: folderRow.modelData.reference ? NuvatoTheme.cyan
                                                                         : NuvatoTheme.blue
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    ElidedText {
                                        Layout.fillWidth: true
                                        text: folderRow.modelData.path
                                        font.pixelSize: SystemStyle.subheadline
                                        elide: Text.ElideMiddle
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        objectName: "folderKeeping"
                                        Layout.fillWidth: true
                                        text: folderRow.modelData.reference
                                              ? (folderRow.modelData.chosen ? "Kept across starts"
                                                                            : "Kept across starts; not chosen this start")
                                              : "This start only"
                                        font.pixelSize: SystemStyle.caption2
                                        color: SystemStyle.secondaryText
                                        elide: Text.ElideRight
                                        Accessible.ignored: true
                                    }
                                }
                                BorderedButton {
                                    objectName: "roleNormal"
                                    small: true
                                    symbol: folderRow.modelData.reference ? "" : "checkmark.circle.fill"
                                    text: "Normal"
                                    enabled: !Scanner.isScanning
                                    description: "Operations may change this folder; it is not kept"
                                    Accessible.role: Accessible.RadioButton
                                    Accessible.name: "Normal: " + folderRow.modelData.path
                                    Accessible.checkable: true
                                    Accessible.checked: !folderRow.modelData.reference
                                    onClicked: Settings.setReference(folderRow.modelData.url, false)
                                }
                                BorderedButton {
                                    objectName: "roleReference"
                                    small: true
                                    symbol: folderRow.modelData.reference ? "checkmark.circle.fill" : ""
                                    text: "Reference"
                                    enabled: !Scanner.isScanning
                                    description: "Compared against, never changed; kept across starts"
                                    Accessible.role: Accessible.RadioButton
                                    Accessible.name: "Reference: " + folderRow.modelData.path
                                    Accessible.checkable: true
                                    Accessible.checked: folderRow.modelData.reference
                                    onClicked: Settings.setReference(folderRow.modelData.url, true)
                                }
                                BorderedButton {
                                    objectName: "removeFolder"
                                    small: true
                                    symbol: "xmark"
                                    text: "Remove"
                                    enabled: !Scanner.isScanning
                                    Accessible.name: "Remove " + folderRow.modelData.path
                                    onClicked: Settings.removeFolder(folderRow.modelData.url)
                                }
                            }
                        }
                    }
                }
            }

            GlassCard {
                objectName: "settingsExcluded"
                Layout.fillWidth: true
                spacing: 10

                Text {
                    text: "Excluded"
                    font.pixelSize: SystemStyle.headline
                    font.weight: Font.DemiBold
                    color: SystemStyle.primaryText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    text: "Never walked by any operation: a name pattern matches an item's name "
                          + "anywhere below the folders (*.part, node_modules); a path (with a /) "
                          + "leaves out that place."
                    font.pixelSize: SystemStyle.caption
                    color: SystemStyle.secondaryText
                    wrapMode: Text.WordWrap
                }
                // A positioner, not a layout: the rows are made anew at every change.
                Column {
                    Layout.fillWidth: true
                    visible: Settings.excluded.length > 0
                    spacing: 8

                    Repeater {
                        model: Settings.excluded
                        delegate: Item {
                            id: excludedRow
                            required property string modelData
                            objectName: "settingsExclusion:" + modelData
                            width: parent ? parent.width : 0
                            implicitHeight: excludedLine.implicitHeight
                            Accessible.role: Accessible.ListItem
                            Accessible.name: modelData

                            RowLayout {
                                id: excludedLine
                                anchors.fill: parent
                                spacing: 8

                                ElidedText {
                                    Layout.fillWidth: true
                                    text: excludedRow.modelData
                                    font.pixelSize: SystemStyle.subheadline
                                    font.family: SystemStyle.monospaceFamily
                                    Accessible.ignored: true
                                }
                                BorderedButton {
                                    objectName: "removeExclusion"
                                    small: true
                                    symbol: "xmark"
                                    text: "Remove"
                                    enabled: !Scanner.isScanning
                                    Accessible.name: "Remove the exclusion " + excludedRow.modelData
                                    onClicked: Settings.removeExcluded(excludedRow.modelData)
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        id: patternField
                        objectName: "settingsPatternField"
                        Layout.fillWidth: true
                        placeholderText: "*.part"
                        placeholderTextColor: SystemStyle.secondaryText
                        color: SystemStyle.primaryText
                        font.pixelSize: SystemStyle.body
                        selectByMouse: true
                        Accessible.name: "Pattern or path to exclude"
                        Accessible.role: Accessible.EditableText
                        onAccepted: addButton.clicked()
                        background: Rectangle {
                            implicitHeight: 32
                            radius: 8
                            color: Qt.rgba(1, 1, 1, 0.06)
                            border.width: patternField.activeFocus ? 2 : 1
                            border.color: patternField.activeFocus ? NuvatoTheme.focusRing
                                                                   : NuvatoTheme.border
                        }
                    }
                    BorderedButton {
                        id: addButton
                        objectName: "settingsAddExclusion"
                        small: true
                        text: "Exclude"
                        enabled: !Scanner.isScanning && patternField.text.trim() !== ""
                        Accessible.name: "Exclude " + patternField.text
                        onClicked: {
                            Settings.addExcluded(patternField.text)
                            patternField.text = ""
                        }
                    }
                }
            }

            GlassCard {
                objectName: "settingsReview"
                Layout.fillWidth: true
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            text: "Review before acting"
                            font.pixelSize: SystemStyle.headline
                            font.weight: Font.DemiBold
                            color: SystemStyle.primaryText
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "When on, a click on an action opens its review first; nothing "
                                  + "changes until you apply it."
                            font.pixelSize: SystemStyle.caption
                            color: SystemStyle.secondaryText
                            wrapMode: Text.WordWrap
                        }
                    }
                    TickBox {
                        objectName: "reviewSwitch"
                        Layout.alignment: Qt.AlignVCenter
                        checkState: Settings.reviewBeforeActing ? Qt.Checked : Qt.Unchecked
                        Accessible.name: "Review before acting"
                        Accessible.description: "A click on an action opens its review first"
                        onToggledTo: checked => Settings.reviewBeforeActing = checked
                    }
                }
            }
        }
    }
}
