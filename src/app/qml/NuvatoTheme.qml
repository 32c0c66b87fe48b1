// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
pragma Singleton
import QtQuick

// The palette of the window: eleven colours, fixed for the life of the program, and the colours
// the palette gives to categories and to the keyboard focus.
QtObject {
    readonly property color background: Qt.rgba(0.035, 0.055, 0.075, 1)
    readonly property color sidebar: Qt.rgba(0.06, 0.08, 0.11, 1)
    readonly property color card: Qt.rgba(1, 1, 1, 0.055)
    readonly property color border: Qt.rgba(1, 1, 1, 0.1)
    readonly property color primary: Qt.rgba(0.18, 0.38, 1, 1)
    readonly property color blue: Qt.rgba(0.18, 0.42, 1, 1)
    readonly property color green: Qt.rgba(0.15, 0.72, 0.36, 1)
    readonly property color red: Qt.rgba(0.95, 0.27, 0.31, 1)
    readonly property color amber: Qt.rgba(0.95, 0.62, 0.08, 1)
    readonly property color purple: Qt.rgba(0.68, 0.36, 0.98, 1)
    readonly property color cyan: Qt.rgba(0.12, 0.78, 0.92, 1)

    // At least 3:1 against the background, the sidebar, the cards and every tile tint (the
    // darkest of them, the selected sidebar row, gives about 6:1).
    readonly property color focusRing: "#a8dcff"
    readonly property color toolTip: "#1c232d"

    // The symbol colour of a file of the category with this display name; the toolkit's secondary
    // colour for "Other" and anything unknown.
    function categoryColor(category: string): color {
        switch (category) {
        case "Documents": return blue
        case "Images": return cyan
        case "Videos": return purple
        case "Audio": return amber
        case "Archives": return green
        case "Code": return primary
        case "Applications": return blue
        case "Bills": return green
        default: return SystemStyle.secondary
        }
    }
}
