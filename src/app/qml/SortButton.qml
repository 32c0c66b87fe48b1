// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Nuvato.Organize

// One sort key of a list: pressed again it turns the order around. The key in use is marked with
// the direction.
BorderedButton {
    id: button

    required property string key
    required property var model

    readonly property bool active: model !== null && model.sortKey === key
    // What a screen reader says of the order in use.
    readonly property string orderText: !active ? ""
                                        : key === "name" || key === "folder"
                                          ? (model.descending ? "Z to A" : "A to Z")
                                        : key === "size" ? (model.descending ? "largest first"
                                                                             : "smallest first")
                                        : (model.descending ? "newest first" : "oldest first")

    objectName: "sort:" + key
    small: true
    symbol: active ? (model.descending ? "chevron.down" : "chevron.up") : ""
    Accessible.name: "Sort by " + text + (active ? ", " + orderText : "")
    onClicked: model.sortBy(key)
}
