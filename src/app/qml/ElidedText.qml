// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick

// One line of text, cut with "…" when it does not fit; then the pointer over it shows the whole
// text in a tool tip. A screen reader always reads the whole text.
Text {
    id: label

    maximumLineCount: 1
    // Names and paths come from the disk: never read as markup (a name like "<img src=...>"
    // would otherwise be drawn, and even fetched).
    textFormat: Text.PlainText
    elide: Text.ElideRight
    color: SystemStyle.primaryText
    Accessible.name: label.text
    // The tool tip with the whole text, shown under the pointer while the text is cut.
    readonly property alias tip: toolTip

    HoverHandler {
        id: hover
        enabled: label.truncated
    }
    NuvatoToolTip {
        id: toolTip
        visible: hover.hovered && label.truncated
        text: label.text
    }
}
