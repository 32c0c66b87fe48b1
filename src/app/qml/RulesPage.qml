// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nuvato.Organize

// The Rules page: what the name rules make of a typed name, and the categories with the extensions
// and keywords that decide them, both read from the engines' own rules.
Rectangle {
    id: page

    property alias name: nameField.text
    readonly property var explanation: NameRules.explain(nameField.text)

    color: NuvatoTheme.background

    Flickable {
        id: scroller
        objectName: "rulesScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: blocks.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: NuvatoScrollBar {}

        Column {
            id: blocks
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 20

            Text {
                text: "Rules"
                font.pixelSize: SystemStyle.largeTitle
                font.weight: Font.Bold
                color: SystemStyle.primaryText
            }

            GlassCard {
                width: parent.width
                spacing: 14

                Text {
                    text: "Try a file name"
                    font.pixelSize: SystemStyle.headline
                    font.weight: Font.DemiBold
                    color: SystemStyle.primaryText
                }
                TextField {
                    id: nameField
                    objectName: "rulesNameField"
                    Layout.fillWidth: true
                    placeholderText: "Electricity Bill March 2024.pdf"
                    placeholderTextColor: SystemStyle.secondaryText
                    color: SystemStyle.primaryText
                    font.pixelSize: SystemStyle.body
                    selectByMouse: true
                    Accessible.name: "File name to explain"
                    Accessible.role: Accessible.EditableText
                    background: Rectangle {
                        implicitHeight: 36
                        radius: 8
                        color: Qt.rgba(1, 1, 1, 0.06)
                        border.width: 1
                        border.color: nameField.activeFocus ? NuvatoTheme.primary : NuvatoTheme.border
                    }
                }
                // A positioner, not a layout: the rows are made anew at every keystroke, and
                // Qt 6.4's layouts can measure a row the Repeater has just dropped.
                Column {
                    objectName: "rulesExplanation"
                    Layout.fillWidth: true
                    visible: nameField.text.length > 0
                    spacing: 8

                    Repeater {
                        model: [
                            { label: "Category", value: page.explanation.category },
                            { label: "Group type", value: page.explanation.groupType },
                            { label: "Family stem", value: page.explanation.familyStem },
                            { label: "Bill name", value: page.explanation.isBillName ? "yes" : "no" },
                            { label: "Bill period", value: page.explanation.billPeriod },
                            { label: "Vendor key", value: page.explanation.vendorKey }
                        ]

                        // An item around the row: a layout made and dropped by a Repeater is
                        // left to Qt's layouts only inside it.
                        delegate: Item {
                            id: explainRow
                            required property var modelData
                            width: parent ? parent.width : 0
                            implicitHeight: explainLine.implicitHeight
                            objectName: "explainRow:" + modelData.label
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + ": " + modelData.value

                            RowLayout {
                                id: explainLine
                                anchors.fill: parent
                                spacing: 18

                                Text {
                                    Layout.preferredWidth: 110
                                    text: explainRow.modelData.label
                                    font.pixelSize: SystemStyle.subheadline
                                    color: SystemStyle.secondaryText
                                }
                                Text {
                                    objectName: "explainValue"
                                    Layout.fillWidth: true
                                    text: explainRow.modelData.value
                                    textFormat: Text.PlainText
                                    font.pixelSize: SystemStyle.body
                                    font.family: SystemStyle.monospaceFamily
                                    color: SystemStyle.primaryText
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }

            Text {
                text: "Categories"
                font.pixelSize: SystemStyle.title2
                font.weight: Font.DemiBold
                color: SystemStyle.primaryText
            }

            Repeater {
                model: NameRules.categories

                delegate: GlassCard {
                    id: categoryCard
                    required property var modelData
                    width: blocks.width
                    spacing: 8
                    objectName: "categoryRules:" + modelData.name
                    Accessible.role: Accessible.Grouping
                    Accessible.name: modelData.name

                    RowLayout {
                        spacing: 10
                        SymbolImage {
                            symbol: categoryCard.modelData.icon
                            size: 18
                            color: SystemStyle.systemCyan
                        }
                        Text {
                            text: categoryCard.modelData.name
                            font.pixelSize: SystemStyle.headline
                            font.weight: Font.DemiBold
                            color: SystemStyle.primaryText
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: categoryCard.modelData.rule
                        font.pixelSize: SystemStyle.subheadline
                        color: SystemStyle.secondaryText
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: categoryCard.modelData.extensions.length > 0
                        text: "Extensions: " + categoryCard.modelData.extensions.map(e => "." + e).join("  ")
                        font.pixelSize: SystemStyle.caption
                        font.family: SystemStyle.monospaceFamily
                        color: SystemStyle.primaryText
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: categoryCard.modelData.keywords.length > 0
                        text: "Keywords: " + categoryCard.modelData.keywords.join("  ")
                        font.pixelSize: SystemStyle.caption
                        font.family: SystemStyle.monospaceFamily
                        color: SystemStyle.primaryText
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
    }
}
