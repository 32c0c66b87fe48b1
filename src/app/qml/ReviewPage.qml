// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nuvato.Organize

// The Review page ("Scan & Organize" in the sidebar, and where every action tile's Preview leads):
// an operation worked out as a plan without changing anything, grouped by reason, with a tick per
// step and per group, the totals of what is ticked, and Apply (the ticked steps, each checked
// again just before it acts, journaled so History can take them back) or Discard.
Rectangle {
    id: page

    color: NuvatoTheme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Review"

    readonly property var previewable: {
        const operations = []
        for (const operation of Scanner.operations) {
            if (operation.canPreview)
                operations.push(operation)
        }
        return operations
    }
    readonly property bool busy: Scanner.isScanning

    function preview(name) {
        Desktop.runActionWithFolder(urls => Scanner.startPreview(name, urls))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                text: "Review"
                font.pixelSize: SystemStyle.largeTitle
                font.weight: Font.Bold
                color: SystemStyle.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ElidedText {
                objectName: "reviewOperation"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                visible: Review.hasPlan
                text: Review.operationTitle + (Review.applied ? " \u00b7 applied" : " \u00b7 preview")
                font.pixelSize: SystemStyle.title2
                color: SystemStyle.secondaryText
                Accessible.role: Accessible.StaticText
            }
            Item {
                Layout.fillWidth: !Review.hasPlan
            }
            SpinningIndicator {
                visible: page.busy
                running: page.busy
            }
        }

        // Which operation to work out. A preview changes nothing on disk.
        Flow {
            objectName: "reviewOperations"
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: page.previewable
                delegate: BorderedButton {
                    required property var modelData
                    objectName: "reviewPreview:" + modelData.name
                    symbol: "eye"
                    small: true
                    enabled: !page.busy
                    text: "Preview " + modelData.title
                    description: "Works out what " + modelData.title
                                 + " would do on the chosen folders, without changing anything"
                    onClicked: page.preview(modelData.name)
                }
            }
        }

        Text {
            objectName: "reviewEmpty"
            visible: !Review.hasPlan && !page.busy
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Choose an operation to preview. Nothing is moved or trashed: the preview lists "
                  + "every step the operation would take, grouped by reason, and you tick the ones "
                  + "to apply."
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

        // The totals and the two decisions.
        GlassCard {
            objectName: "reviewTotals"
            Layout.fillWidth: true
            visible: Review.hasPlan
            padding: 14

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    ElidedText {
                        objectName: "reviewTicked"
                        Layout.fillWidth: true
                        text: Scanner.countText(Review.checkedItemCount) + " of "
                              + Scanner.countText(Review.itemCount) + " items ticked \u00b7 "
                              + Scanner.byteCountText(Review.checkedBytes) + " of "
                              + Scanner.byteCountText(Review.itemBytes)
                        font.pixelSize: SystemStyle.headline
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.StaticText
                    }
                }
                BorderedButton {
                    objectName: "reviewDiscard"
                    enabled: !page.busy
                    text: Review.applied ? "Close" : "Discard"
                    description: "Drops the plan; nothing changes"
                    onClicked: Review.discard()
                }
                BorderedButton {
                    objectName: "reviewApply"
                    enabled: !page.busy && !Review.applied && Review.checkedCount > 0
                    symbol: "checkmark"
                    text: "Apply " + Scanner.countText(Review.checkedCount)
                          + (Review.checkedCount === 1 ? " Step" : " Steps")
                    description: "Runs the ticked steps; History can undo them"
                    onClicked: Review.apply()
                }
            }
        }

        // How the plan is made up, and the folding of its groups.
        RowLayout {
            Layout.fillWidth: true
            visible: Review.hasPlan
            spacing: 8

            ElidedText {
                objectName: "reviewSummary"
                Layout.fillWidth: true
                text: Review.applied
                      ? "Applied. History lists it with its Undo."
                      : Scanner.countText(Review.stepCount) + " steps in "
                        + Scanner.countText(Review.sectionCount)
                        + (Review.sectionCount === 1 ? " group" : " groups")
                        + ". Each ticked step is checked again just before it acts."
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                Accessible.role: Accessible.StaticText
            }
            BorderedButton {
                objectName: "reviewFoldAll"
                small: true
                text: "Fold All"
                onClicked: Review.setAllExpanded(false)
            }
            BorderedButton {
                objectName: "reviewOpenAll"
                small: true
                text: "Open All"
                onClicked: Review.setAllExpanded(true)
            }
        }

        ListView {
            id: list
            objectName: "reviewList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: Review.hasPlan
            clip: true
            model: Review
            // Rows are made only as they scroll into view, so a plan of any length scrolls alike.
            cacheBuffer: 400
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "Steps of the plan"

            ScrollBar.vertical: NuvatoScrollBar {}

            // The keyboard walks the rows with the arrow keys (the view follows); Space ticks the
            // row, Return folds or opens a heading and keeps a group's member.
            highlight: Rectangle {
                visible: list.activeFocus
                color: "transparent"
                radius: 10
                border.width: 2
                border.color: NuvatoTheme.focusRing
                z: 2
            }
            highlightMoveDuration: 0
            Keys.onSpacePressed: {
                const row = list.currentItem as ReviewRow
                if (!row || row.locked)
                    return
                if (row.heading)
                    Review.setSectionChecked(list.currentIndex, row.checkState !== Qt.Checked)
                else
                    Review.setChecked(list.currentIndex, row.checked !== true)
            }
            Keys.onReturnPressed: list.activateCurrent()
            Keys.onEnterPressed: list.activateCurrent()

            function activateCurrent() {
                const row = list.currentItem as ReviewRow
                if (!row)
                    return
                if (row.heading)
                    Review.setExpanded(list.currentIndex, row.expanded !== true)
                else if (row.isGroup && row.kept !== true && !row.locked)
                    Review.keep(list.currentIndex)
            }

            delegate: ReviewRow {
                width: list.width
                locked: Review.applied || page.busy
            }
        }
    }
}
