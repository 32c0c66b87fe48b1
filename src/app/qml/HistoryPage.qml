// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nuvato.Organize

// The History page: every journaled operation, newest first, with what became of it and an Undo
// for each one that still has steps to take back. What an undo could not restore is told in the
// activity feed, item by item.
Rectangle {
    id: page

    color: NuvatoTheme.background

    function stateColor(state) {
        return state === "complete" ? NuvatoTheme.green
             : state === "undone" ? NuvatoTheme.blue
             : NuvatoTheme.amber
    }

    onVisibleChanged: if (visible) History.reload()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: "History"
                font.pixelSize: SystemStyle.largeTitle
                font.weight: Font.Bold
                color: SystemStyle.primaryText
            }
            SpinningIndicator {
                visible: History.loading
            }
        }

        Text {
            objectName: "historyEmpty"
            visible: History.count === 0 && !History.loading
            text: "No journaled operations yet. Every operation the window or the command line runs is listed here, with its Undo."
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
        }

        ListView {
            id: list
            objectName: "historyList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            model: History
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "Journaled operations"

            ScrollBar.vertical: NuvatoScrollBar {}

            delegate: GlassCard {
                id: row
                required property string operationId
                required property string title
                required property string time
                required property var roots
                required property var steps
                required property string state
                required property bool canUndo
                required property int index

                objectName: "historyRow"
                width: list.width
                spacing: 6
                Accessible.role: Accessible.ListItem
                Accessible.name: title + ", " + state + ", " + time

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Text {
                        objectName: "historyTitle"
                        text: row.title
                        textFormat: Text.PlainText
                        font.pixelSize: SystemStyle.headline
                        font.weight: Font.DemiBold
                        color: SystemStyle.primaryText
                    }
                    Rectangle {
                        radius: 6
                        color: Qt.rgba(page.stateColor(row.state).r, page.stateColor(row.state).g,
                                       page.stateColor(row.state).b, 0.2)
                        implicitWidth: stateText.implicitWidth + 14
                        implicitHeight: stateText.implicitHeight + 6
                        Text {
                            id: stateText
                            objectName: "historyState"
                            anchors.centerIn: parent
                            text: row.state
                            font.pixelSize: SystemStyle.caption
                            color: page.stateColor(row.state)
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        text: row.time
                        font.pixelSize: SystemStyle.caption
                        color: SystemStyle.secondaryText
                    }
                    BorderedButton {
                        objectName: "historyUndo"
                        visible: row.canUndo
                        enabled: !Scanner.isScanning
                        small: true
                        text: "Undo"
                        Accessible.role: Accessible.Button
                        Accessible.name: "Undo " + row.title + " of " + row.time
                        onClicked: History.undo(row.operationId)
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: row.roots.join(", ")
                    textFormat: Text.PlainText
                    font.pixelSize: SystemStyle.caption
                    font.family: SystemStyle.monospaceFamily
                    color: SystemStyle.secondaryText
                    elide: Text.ElideMiddle
                }
                Text {
                    objectName: "historySteps"
                    text: Scanner.countText(row.steps) + (row.steps === 1 ? " step done" : " steps done")
                    font.pixelSize: SystemStyle.caption
                    color: SystemStyle.secondaryText
                }
            }
        }
    }
}
