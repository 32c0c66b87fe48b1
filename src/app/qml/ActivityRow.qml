// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// One log entry: the level's symbol and colour, the title, the detail and the time of day.
Rectangle {
    id: row

    required property string itemId
    required property string title
    required property string detail
    required property date time
    required property string level

    readonly property string levelSymbol: level === "success" ? "checkmark.circle.fill"
                                        : level === "warning" ? "exclamationmark.triangle.fill"
                                                              : "info.circle.fill"
    readonly property color levelColor: level === "success" ? NuvatoTheme.green
                                      : level === "warning" ? NuvatoTheme.amber : NuvatoTheme.blue

    objectName: "activityRow"
    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: NuvatoTheme.card
    Accessible.role: Accessible.ListItem
    Accessible.name: (row.level === "warning" ? "Warning: " : "") + row.title + ". " + row.detail
                     + " " + timeText.text

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        SymbolImage {
            objectName: "levelSymbol"
            symbol: row.levelSymbol
            size: 17
            color: row.levelColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: SystemStyle.subheadline
                font.bold: true
                color: SystemStyle.primaryText
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                text: row.detail
                textFormat: Text.PlainText
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
        }
        Text {
            id: timeText
            objectName: "activityTime"
            text: Desktop.timeOfDay(row.time)
            font.pixelSize: SystemStyle.caption2
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
    }
}
