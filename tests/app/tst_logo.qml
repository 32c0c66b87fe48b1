// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

Item {
    id: root
    width: 1512
    height: 1400

    Component {
        id: dashboardComponent
        DashboardView {
            width: root.width
            height: root.height
        }
    }
    Component {
        id: logoComponent
        NuvatoLogoView {}
    }

    TestCase {
        name: "NuvatoLogoView"
        when: windowShown

        function init() {
            failOnWarning(H.qmlFaults)
        }

        function test_bundledLogoByDefault() {
            const logo = createTemporaryObject(logoComponent, root)
            compare(logo.source, "qrc:/Nuvato/Organize/resources/NuvatoLogo.png")
            const picture = H.findOne(logo, "logoPicture")
            tryCompare(picture, "status", Image.Ready)
            verify(!H.findOne(logo, "logoFallback").visible)
        }

        function test_fallbackChain_data() {
            return [
                { tag: "logo first", logo: true, appIcon: true, corrupt: false, running: true,
                  source: /NuvatoLogo\.png$/ },
                { tag: "app icon without the logo", logo: false, appIcon: true, corrupt: false,
                  running: true, source: /AppIcon\.png$/ },
                { tag: "app icon past an unreadable logo", logo: false, appIcon: true,
                  corrupt: true, running: true, source: /AppIcon\.png$/ },
                { tag: "running application's icon", logo: false, appIcon: false,
                  corrupt: false, running: true, source: /^image:\/\/appicon\/current$/ },
            ]
        }

        function test_fallbackChain(data) {
            Bridge.useLogoResources(data.logo, data.appIcon, data.corrupt, data.running)
            const dashboard = createTemporaryObject(dashboardComponent, root)
            const pictures = H.findAll(dashboard, "logoPicture")
            compare(pictures.length, 2, "sidebar and header")
            for (const picture of pictures) {
                verify(data.source.test(String(picture.source)), String(picture.source))
                verify(picture.visible)
                tryCompare(picture, "status", Image.Ready)
            }
            const sizes = pictures.map(p => p.width).sort()
            compare(sizes, [42, 52])
        }

        function test_drawnFallbackWhenNothingElse() {
            Bridge.useLogoResources(false, false, false, false)
            const dashboard = createTemporaryObject(dashboardComponent, root)
            const fallbacks = H.findVisible(dashboard, "logoFallback")
            compare(fallbacks.length, 2)
            const symbols = H.findAll(dashboard, "logoFallbackSymbol").map(s => s.width).sort()
            compare(symbols, [21, 26])
            for (const picture of H.findAll(dashboard, "logoPicture"))
                verify(!picture.visible)
        }
    }
}
