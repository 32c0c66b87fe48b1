// SPDX-License-Identifier: GPL-3.0-or-later
// qmllint disable unqualified
// (The rows' parts reach the row by its id: this file is not bound, see below.)
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// One row of the Review page's list: a section's heading (its reason, its tick for the whole
// group, how many of its steps are ticked and their bytes, open or folded) or one step below it
// (its tick, the item, where it goes, its size; in a group the kept member is marked and any other
// member can be chosen to keep instead). Only the kind of row shown is made, by a Loader; the file
// is not bound, as Qt 6.4 refuses to make a bound component through a Loader in a list's row.
Item {
    id: row

    required property int index
    required property string kind
    required property string section
    required property bool isGroup
    required property var stepCount
    required property var checkedCount
    required property var bytes
    required property var checkState
    required property var expanded
    required property var destinationFolder
    required property var action
    required property var name
    required property var folder
    required property var destination
    required property var size
    required property var checked
    required property var kept

    readonly property bool heading: kind === "section"
    // The plan was applied: its ticks are history.
    property bool locked: false

    implicitHeight: heading ? 46 : 34
    Accessible.role: heading ? Accessible.Heading : Accessible.ListItem
    Accessible.name: heading
        ? section + ", " + Scanner.countText(checkedCount) + " of " + Scanner.countText(stepCount)
          + " ticked, " + Scanner.byteCountText(bytes)
        : name + (kept ? ", kept" : checked ? ", ticked" : ", not ticked") + ", " + folder

    function actionText() {
        if (row.action === "move-to-trash")
            return row.kept ? "stays" : "to the Trash"
        if (row.action === "create-folder")
            return "new folder"
        const goesAs = row.destination.substring(row.destination.lastIndexOf("/") + 1)
        return goesAs === row.name ? "moves" : "moves as " + goesAs
    }

    // Only the kind of row shown is made: the list makes rows as they scroll into view.
    Loader {
        anchors.fill: parent
        anchors.topMargin: row.heading && row.index !== 0 ? 6 : 0
        anchors.leftMargin: row.heading ? 0 : 42
        anchors.rightMargin: row.heading ? 0 : 12
        sourceComponent: row.heading ? headingRow : stepRow
    }

    // The heading: a band across the list.
    Component {
        id: headingRow
        Rectangle {
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.055)
            border.width: 1
            border.color: NuvatoTheme.border

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 12
                spacing: 8

                PlainButton {
                    objectName: "reviewFold"
                    implicitWidth: 26
                    implicitHeight: 26
                    highlightRadius: 6
                    text: (row.expanded ? "Fold " : "Open ") + row.section
                    contentItem: Item {
                        SymbolImage {
                            anchors.centerIn: parent
                            symbol: row.expanded ? "chevron.down" : "chevron.up"
                            size: 14
                            color: SystemStyle.secondaryText
                        }
                    }
                    onClicked: Review.setExpanded(row.index, !row.expanded)
                }
                TickBox {
                    objectName: "reviewSectionTick"
                    enabled: !row.locked
                    checkState: row.heading ? row.checkState : Qt.Unchecked
                    Accessible.name: "Tick every step of " + row.section
                    onToggledTo: checked => Review.setSectionChecked(row.index, checked)
                }
                ElidedText {
                    objectName: "reviewSectionTitle"
                    Layout.fillWidth: true
                    text: row.section
                    font.pixelSize: SystemStyle.subheadline
                    font.bold: true
                    Accessible.ignored: true
                }
                ElidedText {
                    Layout.maximumWidth: 320
                    visible: row.heading && row.destinationFolder !== ""
                    text: row.heading ? "into " + row.destinationFolder : ""
                    elide: Text.ElideMiddle
                    font.pixelSize: SystemStyle.caption
                    font.family: SystemStyle.monospaceFamily
                    color: SystemStyle.secondaryText
                    Accessible.ignored: true
                }
                Text {
                    objectName: "reviewSectionCounts"
                    text: row.heading ? Scanner.countText(row.checkedCount) + " of "
                                        + Scanner.countText(row.stepCount) + " \u00b7 "
                                        + Scanner.byteCountText(row.bytes)
                                      : ""
                    font.pixelSize: SystemStyle.caption
                    color: SystemStyle.secondaryText
                    Accessible.ignored: true
                }
            }
        }
    }

    // A step.
    Component {
        id: stepRow
        RowLayout {
            spacing: 10

            TickBox {
                objectName: "reviewStepTick"
                enabled: !row.locked
                checkState: row.checked === true ? Qt.Checked : Qt.Unchecked
                Accessible.name: "Tick " + row.name
                onToggledTo: checked => Review.setChecked(row.index, checked)
            }
            ElidedText {
                objectName: "reviewStepName"
                Layout.preferredWidth: Math.max(120, row.width * 0.26)
                text: row.heading ? "" : row.name
                font.pixelSize: SystemStyle.subheadline
                color: row.checked === false && !row.kept ? SystemStyle.secondaryText
                                                          : SystemStyle.primaryText
                Accessible.ignored: true
            }
            ElidedText {
                Layout.fillWidth: true
                text: row.heading ? "" : row.folder
                elide: Text.ElideMiddle
                font.pixelSize: SystemStyle.caption
                font.family: SystemStyle.monospaceFamily
                color: SystemStyle.secondaryText
                Accessible.ignored: true
            }
            Text {
                text: row.heading ? "" : row.actionText()
                // It may hold a name from the disk.
                textFormat: Text.PlainText
                font.pixelSize: SystemStyle.caption
                color: row.action === "move-to-trash" && !row.kept ? NuvatoTheme.red
                                                                   : SystemStyle.secondaryText
                Accessible.ignored: true
            }
            Text {
                Layout.preferredWidth: 70
                horizontalAlignment: Text.AlignRight
                text: row.heading || row.action === "create-folder" ? ""
                                                                    : Scanner.byteCountText(row.size)
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                Accessible.ignored: true
            }
            // In a group: the kept member's mark, or the choice to keep this one instead.
            Item {
                visible: row.isGroup
                Layout.preferredWidth: 64
                implicitHeight: 24

                Rectangle {
                    objectName: "reviewKeptMark"
                    visible: row.kept === true
                    anchors.centerIn: parent
                    radius: 6
                    implicitWidth: keptText.implicitWidth + 14
                    implicitHeight: keptText.implicitHeight + 6
                    color: Qt.rgba(NuvatoTheme.green.r, NuvatoTheme.green.g, NuvatoTheme.green.b, 0.2)
                    Text {
                        id: keptText
                        anchors.centerIn: parent
                        text: "Kept"
                        font.pixelSize: SystemStyle.caption
                        color: NuvatoTheme.green
                    }
                }
                BorderedButton {
                    objectName: "reviewKeep"
                    visible: row.kept !== true
                    enabled: !row.locked
                    anchors.centerIn: parent
                    small: true
                    text: "Keep"
                    Accessible.name: "Keep " + row.name + " instead"
                    onClicked: Review.keep(row.index)
                }
            }
        }
    }
}
