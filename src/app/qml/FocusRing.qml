// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick

// The keyboard focus ring: 2 points wide, just outside the control, in a light colour that stands
// out from the cards, the sidebar and every tile tint. Shown only for focus that came from the
// keyboard.
Rectangle {
    property real controlRadius: 0

    anchors.fill: parent
    anchors.margins: -3
    radius: controlRadius + 3
    color: "transparent"
    border.width: 2
    border.color: NuvatoTheme.focusRing
}
