// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// One section row of the sidebar: its symbol and title across the column's width, on the primary
// colour when it is the highlighted section. A short window gives it less room above and below.
T.Button {
    id: control

    property string title
    property string symbol
    property bool compact: false

    text: title
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: compact ? 6 : 9
    bottomPadding: compact ? 6 : 9
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Accessible.role: Accessible.Button
    Accessible.name: control.title
    Accessible.description: control.highlighted ? "Current section" : ""
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: RowLayout {
        spacing: 10

        SymbolImage {
            symbol: control.symbol
            size: 16
            color: SystemStyle.primaryText
        }
        ElidedText {
            Layout.fillWidth: true
            text: control.title
            font.pixelSize: SystemStyle.body
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: 10
        color: control.highlighted ? Qt.rgba(NuvatoTheme.primary.r, NuvatoTheme.primary.g,
                                              NuvatoTheme.primary.b, 0.45)
                                   : control.down ? Qt.rgba(1, 1, 1, 0.07)
                                   : control.hovered ? Qt.rgba(1, 1, 1, 0.035) : "transparent"

        FocusRing {
            visible: control.visualFocus
            controlRadius: 10
        }
    }
}
