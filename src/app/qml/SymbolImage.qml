import QtQuick
import QtQuick.Window

// A system symbol by name, drawn from the bundled icon set in one colour.
Image {
    id: image

    property string symbol
    property color color: SystemStyle.primaryText
    property real size: 16

    width: size
    height: size
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
    // "#" would start the URL's fragment, so the colour goes without it.
    source: symbol === "" ? "" : "image://symbol/" + symbol + "/" + String(color).substring(1)
}
