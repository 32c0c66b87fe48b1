// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nuvato.Organize

// The Duplicates page: the duplicate groups of the last preview or run, the group that frees the
// most first. Each lists its copies with the kept one marked. For a preview, keeping another copy
// instead, or unticking one, changes the plan the Review page applies; after a run its removed
// copies are in the Trash and nothing is left to choose.
Rectangle {
    id: page

    color: NuvatoTheme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Duplicates"

    readonly property bool busy: Scanner.isScanning
    readonly property bool fromRun: DuplicateGroups.fromRun
    readonly property string freedWord: page.fromRun || Review.applied ? " freed" : " to free"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                text: "Duplicates"
                font.pixelSize: SystemStyle.largeTitle
                font.weight: Font.Bold
                color: SystemStyle.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item {
                Layout.fillWidth: true
            }
            SpinningIndicator {
                visible: page.busy
                running: page.busy
            }
            BorderedButton {
                objectName: "duplicatesFind"
                symbol: "eye"
                enabled: !page.busy
                text: "Find Duplicates"
                description: "Previews Delete Duplicates on the chosen folders; nothing changes"
                onClicked: Desktop.runActionWithFolder(
                               urls => Scanner.startPreview("delete-duplicates", urls))
            }
            BorderedButton {
                objectName: "duplicatesReview"
                visible: DuplicateGroups.count > 0 && !page.fromRun
                text: "Review and Apply"
                description: "Opens the plan with these choices on the Review page"
                onClicked: Review.requestReview()
            }
        }

        ElidedText {
            objectName: "duplicatesSummary"
            Layout.fillWidth: true
            visible: DuplicateGroups.count > 0
            text: Scanner.countText(DuplicateGroups.count)
                  + (DuplicateGroups.count === 1 ? " group \u00b7 " : " groups \u00b7 ")
                  + Scanner.byteCountText(DuplicateGroups.reclaimableBytes) + page.freedWord
            font.pixelSize: SystemStyle.headline
            color: SystemStyle.secondaryText
            Accessible.role: Accessible.StaticText
        }

        Text {
            objectName: "duplicatesRunNote"
            Layout.fillWidth: true
            visible: page.fromRun && DuplicateGroups.count > 0
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: DuplicateGroups.runUndone
                  ? "The groups of " + DuplicateGroups.runTitle + " at " + DuplicateGroups.runTime
                    + ", undone since: every copy is back in its place."
                  : "The groups of " + DuplicateGroups.runTitle + " at " + DuplicateGroups.runTime
                    + ": the copies it removed are in the Trash. History can undo it; Find "
                    + "Duplicates makes a new preview to choose from."
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "duplicatesEmpty"
            visible: DuplicateGroups.count === 0 && !page.busy
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: (page.fromRun ? DuplicateGroups.runTitle + " at " + DuplicateGroups.runTime
                                  + " removed no duplicates. " : "")
                  + "No duplicate groups to show. Find Duplicates previews Delete Duplicates on the "
                  + "chosen folders: every group of identical files is listed here, the one that "
                  + "frees the most first, and you choose which copy stays."
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // The live progress of the preview or apply, made only while this page shows it.
        Loader {
            Layout.fillWidth: true
            active: page.visible && page.busy
            visible: active
            source: Qt.resolvedUrl("LiveProgressCard.qml")
        }

        ListView {
            id: list
            objectName: "duplicatesList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: DuplicateGroups.count > 0
            clip: true
            spacing: 10
            model: DuplicateGroups
            cacheBuffer: 600
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "Duplicate groups"

            ScrollBar.vertical: NuvatoScrollBar {}

            delegate: GlassCard {
                id: group
                required property int index
                required property string title
                required property int memberCount
                required property real memberSize
                required property real reclaimable
                required property var members

                objectName: "duplicateGroup"
                width: list.width
                padding: 14
                spacing: 6
                Accessible.role: Accessible.Grouping
                Accessible.name: group.title + ", " + group.memberCount + " copies of "
                                 + Scanner.byteCountText(group.memberSize) + ", "
                                 + Scanner.byteCountText(group.reclaimable) + page.freedWord

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    SymbolImage {
                        symbol: "square.on.square"
                        size: 16
                        color: NuvatoTheme.red
                    }
                    ElidedText {
                        objectName: "duplicateGroupTitle"
                        Layout.fillWidth: true
                        text: group.title
                        font.pixelSize: SystemStyle.headline
                        font.weight: Font.DemiBold
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "duplicateGroupCounts"
                        text: group.memberCount + " copies of "
                              + Scanner.byteCountText(group.memberSize) + " \u00b7 "
                              + Scanner.byteCountText(group.reclaimable) + page.freedWord
                        font.pixelSize: SystemStyle.caption
                        color: SystemStyle.secondaryText
                        Accessible.ignored: true
                    }
                }
                // A positioner, not a layout: the rows are made anew whenever a tick changes.
                Column {
                    Layout.fillWidth: true

                    Repeater {
                        model: group.members
                        delegate: DuplicateMemberRow {
                            required property var modelData
                            width: parent ? parent.width : 0
                            entry: modelData
                            locked: Review.applied || page.busy || page.fromRun
                            lockedReason: !page.fromRun ? ""
                                          : modelData.removed
                                            ? "In the Trash since " + DuplicateGroups.runTitle
                                              + ": undo it on the History page to bring it back"
                                            : "The run is over: Find Duplicates makes a new preview to choose from"
                            onKeepChosen: DuplicateGroups.keep(group.index, modelData.index)
                            onTickChosen: checked => DuplicateGroups.setMemberChecked(
                                              group.index, modelData.index, checked)
                        }
                    }
                }
            }
        }
    }
}
