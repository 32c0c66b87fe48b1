// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// The tick of a step or of a group of steps: a small box, filled in the primary colour when
// ticked, with a bar when only some of a group's steps are. Space, Return and Enter toggle it.
// The model owns the tick: a press only asks for the other state (`toggledTo`), and
// `checkState` follows what the model then says.
T.AbstractButton {
    id: control

    property int checkState: Qt.Unchecked
    // What the user asked for by clicking or pressing: the tick to set.
    signal toggledTo(bool checked)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 2
    implicitWidth: 22
    implicitHeight: 22
    opacity: enabled ? 1 : 0.4
    onClicked: control.toggledTo(control.checkState !== Qt.Checked)

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: control.checkState === Qt.Checked
    Accessible.onToggleAction: control.clicked()
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Rectangle {
        implicitWidth: 18
        implicitHeight: 18
        radius: 5
        color: control.checkState === Qt.Unchecked
               ? (control.hovered ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(1, 1, 1, 0.05))
               : NuvatoTheme.primary
        border.width: 1
        border.color: control.checkState === Qt.Unchecked ? Qt.rgba(1, 1, 1, 0.35)
                                                          : NuvatoTheme.primary

        // The tick.
        SymbolImage {
            anchors.centerIn: parent
            visible: control.checkState === Qt.Checked
            symbol: "checkmark"
            size: 14
            color: "white"
        }
        // Some of a group's steps.
        Rectangle {
            anchors.centerIn: parent
            visible: control.checkState === Qt.PartiallyChecked
            width: 8
            height: 2
            radius: 1
            color: "white"
        }
        FocusRing {
            visible: control.visualFocus
            controlRadius: 5
        }
    }
}
