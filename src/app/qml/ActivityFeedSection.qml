// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// "Activity History": the ten newest log entries, newest first; the whole log (the 50 the
// controller keeps) on request.
ColumnLayout {
    id: feed
    objectName: "activityFeed"

    readonly property int shortLength: 10
    property bool expanded: false
    readonly property int total: Scanner.activity.count

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            Layout.fillWidth: true
            text: "Activity History"
            font.pixelSize: SystemStyle.headline
            font.weight: Font.DemiBold
            color: SystemStyle.primaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BorderedButton {
            objectName: "feedExpander"
            visible: feed.total > feed.shortLength
            small: true
            symbol: feed.expanded ? "chevron.up" : "chevron.down"
            text: feed.expanded ? "Show Fewer" : "Show All " + Scanner.countText(feed.total)
            onClicked: feed.expanded = !feed.expanded
        }
    }

    // A positioner, not a layout: Qt 6.4's layouts can measure a row the Repeater has just
    // dropped, and the rows are made anew at every entry.
    Column {
        Layout.fillWidth: true
        spacing: 8
        Accessible.role: Accessible.List
        Accessible.name: "Activity History"

        Repeater {
            model: FirstRows {
                sourceModel: Scanner.activity
                limit: feed.expanded ? Math.max(feed.total, feed.shortLength) : feed.shortLength
            }

            delegate: ActivityRow {
                width: parent ? parent.width : 0
            }
        }
    }
}
