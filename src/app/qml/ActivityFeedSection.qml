import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// "Activity History": the ten newest log entries, newest first.
ColumnLayout {
    objectName: "activityFeed"
    spacing: 10

    Text {
        text: "Activity History"
        font.pixelSize: SystemStyle.headline
        font.weight: Font.DemiBold
        color: SystemStyle.primaryText
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: FirstRows {
                sourceModel: Scanner.activity
                limit: 10
            }

            delegate: ActivityRow {
                Layout.fillWidth: true
            }
        }
    }
}
