import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// The Full Disk Access reminder: three tiles, one below the other. The dot is always green; it
// does not tell whether access was granted.
ColumnLayout {
    spacing: 12

    GlassCard {
        Layout.fillWidth: true

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                width: 10
                height: 10
                radius: 5
                color: NuvatoTheme.green
            }
            Text {
                Layout.fillWidth: true
                text: "Full Disk Access"
                font.pixelSize: SystemStyle.subheadline
                font.bold: true
                color: SystemStyle.primaryText
                elide: Text.ElideRight
            }
        }
    }
    GlassCard {
        Layout.fillWidth: true

        Text {
            Layout.fillWidth: true
            text: "Grant in System Settings to scan protected user locations."
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
        }
    }
    GlassCard {
        Layout.fillWidth: true

        BorderedButton {
            objectName: "openFullDiskAccess"
            text: "Open Full Disk Access"
            onClicked: Desktop.openFullDiskAccess()
        }
    }
}
