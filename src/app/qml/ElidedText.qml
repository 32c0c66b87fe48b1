pragma ComponentBehavior: Bound
import QtQuick

// One line of text, cut with "…" when it does not fit; then the pointer over it shows the whole
// text in a tool tip. A screen reader always reads the whole text.
Text {
    id: label

    maximumLineCount: 1
    elide: Text.ElideRight
    color: SystemStyle.primaryText
    Accessible.name: label.text

    HoverHandler {
        id: hover
        enabled: label.truncated
    }
    NuvatoToolTip {
        visible: hover.hovered && label.truncated
        text: label.text
    }
}
