// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound

import QtQuick
import Nuvato.Organize

// A section whose page this version does not have yet: it says so rather than looking broken.
Rectangle {
    id: page

    property string title

    color: NuvatoTheme.background
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Column {
        x: 24
        y: 24
        width: page.width - 48
        spacing: 12

        Text {
            text: page.title
            font.pixelSize: SystemStyle.largeTitle
            font.weight: Font.Bold
            color: SystemStyle.primaryText
        }
        Text {
            width: parent.width
            text: "This page is not available in this version. The Dashboard runs every operation."
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
        }
    }
}
