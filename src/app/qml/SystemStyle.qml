// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
pragma Singleton
import QtQuick
import Nuvato.Organize

// What the window takes from the toolkit rather than from its palette: text styles on the dark
// look, the system cyan and blue, and the font sizes of the text roles.
QtObject {
    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.92)
    readonly property color secondaryText: Qt.rgba(0.92, 0.92, 0.96, 0.6)
    // The toolkit's secondary colour, for symbols that have no palette colour of their own.
    readonly property color secondary: Qt.rgba(0.6, 0.6, 0.63, 1)
    readonly property color systemCyan: "#64d2ff"
    readonly property color systemBlue: "#0a84ff"

    readonly property string fontFamily: Desktop.fontFamily
    readonly property string monospaceFamily: "monospace"

    // Pixel sizes of the text roles.
    readonly property int largeTitle: 28
    readonly property int title2: 20
    readonly property int headline: 15
    readonly property int subheadline: 13
    readonly property int body: 14
    readonly property int caption: 12
    readonly property int caption2: 11
}
