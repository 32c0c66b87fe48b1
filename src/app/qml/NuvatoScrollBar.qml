// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// A thin scroll bar, shown whenever the content is taller than the view.
T.ScrollBar {
    id: control

    implicitWidth: 12
    implicitHeight: 12
    padding: 3
    minimumSize: 0.05
    visible: size < 1.0

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: control.pressed ? Qt.rgba(1, 1, 1, 0.45)
                               : control.hovered ? Qt.rgba(1, 1, 1, 0.33) : Qt.rgba(1, 1, 1, 0.2)
    }
}
