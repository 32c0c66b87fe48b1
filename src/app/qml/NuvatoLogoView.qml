// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import QtQuick.Window
import Nuvato.Organize

// The logo in a square of side `size`: the first picture the program can find (its logo, its
// application icon, the running application's icon), fitted and centred; when there is none, a
// cyan-to-blue rounded square with the folder symbol.
Item {
    id: logo

    property real size: 42
    readonly property string source: Desktop.logoSource
    readonly property bool drawsFallback: source === ""

    implicitWidth: size
    implicitHeight: size
    // Beside the product's name wherever it is shown: nothing more for a screen reader to say.
    Accessible.ignored: true

    Image {
        id: picture
        objectName: "logoPicture"
        anchors.fill: parent
        visible: !logo.drawsFallback
        source: logo.source
        sourceSize.width: Math.ceil(logo.size * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(logo.size * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }

    Item {
        objectName: "logoFallback"
        anchors.fill: parent
        visible: logo.drawsFallback

        Shape {
            anchors.fill: parent
            antialiasing: true

            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0
                    y1: 0
                    x2: logo.size
                    y2: logo.size
                    GradientStop { position: 0; color: SystemStyle.systemCyan }
                    GradientStop { position: 1; color: SystemStyle.systemBlue }
                }
                startX: 12
                startY: 0
                PathLine { x: logo.size - 12; y: 0 }
                PathArc { x: logo.size; y: 12; radiusX: 12; radiusY: 12 }
                PathLine { x: logo.size; y: logo.size - 12 }
                PathArc { x: logo.size - 12; y: logo.size; radiusX: 12; radiusY: 12 }
                PathLine { x: 12; y: logo.size }
                PathArc { x: 0; y: logo.size - 12; radiusX: 12; radiusY: 12 }
                PathLine { x: 0; y: 12 }
                PathArc { x: 12; y: 0; radiusX: 12; radiusY: 12 }
            }
        }
        SymbolImage {
            objectName: "logoFallbackSymbol"
            anchors.centerIn: parent
            symbol: "folder.fill.badge.gearshape"
            size: logo.size * 0.5
            color: SystemStyle.primaryText
        }
    }
}
