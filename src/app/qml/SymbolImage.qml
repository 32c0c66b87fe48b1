// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window

// A system symbol by name, drawn from the bundled icon set in one colour. It takes `size` points in
// a layout on every screen; only its picture is drawn at the screen's pixel density, so it stays
// sharp without growing.
Item {
    id: symbolItem

    property string symbol
    property color color: SystemStyle.primaryText
    property real size: 16
    // The picture's side in device pixels.
    readonly property int pixelExtent: Math.ceil(size * Screen.devicePixelRatio)

    implicitWidth: size
    implicitHeight: size

    Image {
        objectName: "symbolPicture"
        anchors.fill: parent
        sourceSize.width: symbolItem.pixelExtent
        sourceSize.height: symbolItem.pixelExtent
        fillMode: Image.PreserveAspectFit
        smooth: true
        // "#" would start the URL's fragment, so the colour goes without it.
        source: symbolItem.symbol === "" ? ""
                                         : "image://symbol/" + symbolItem.symbol + "/"
                                           + String(symbolItem.color).substring(1)
        Accessible.ignored: true
    }
}
