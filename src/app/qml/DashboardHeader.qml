// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The welcome header at the top of the dashboard.
RowLayout {
    spacing: 16

    NuvatoLogoView {
        size: 52
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        ElidedText {
            objectName: "headerTitle"
            Layout.fillWidth: true
            text: "Welcome to Nuvato Organize"
            font.pixelSize: SystemStyle.largeTitle
            font.bold: true
            Accessible.role: Accessible.Heading
        }
        Text {
            Layout.fillWidth: true
            text: "Native high-speed Linux file organization, duplicate management & app merger."
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
        }
    }
}
