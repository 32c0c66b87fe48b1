// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

Item {
    id: root
    width: 1512
    height: 982

    Component {
        id: dashboardComponent
        DashboardView {
            width: root.width
            height: root.height
        }
    }

    Component {
        id: namedDashboardComponent
        DashboardView {
            width: root.width
            height: root.height
            selected: "Rules"
            rulesName: "Electricity Bill March 2024.pdf"
        }
    }

    TestCase {
        name: "RulesPage"
        when: windowShown

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
        }

        function openRules() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            mouseClick(H.findOne(dashboard, "section:Rules"))
            return H.findOne(dashboard, "page:Rules")
        }

        function explained(page, label) {
            return H.findOne(H.findOne(page, "explainRow:" + label), "explainValue").text
        }

        // The field's name goes through the engines' rules: the values match what `nuvato
        // explain` prints for the same names.
        // The window's start name (the screenshot's --rules-name) is in the field, explained.
        function test_aStartNameIsExplained() {
            const dashboard = createTemporaryObject(namedDashboardComponent, root)
            waitForRendering(dashboard)
            const page = H.findOne(dashboard, "page:Rules")
            verify(page.visible)
            compare(H.findOne(page, "rulesNameField").text, "Electricity Bill March 2024.pdf")
            verify(H.findOne(page, "rulesExplanation").visible)
            compare(explained(page, "Bill period"), "2024-03")
        }

        function test_typedNameIsExplained_data() {
            return [
                { tag: "bill", name: "Electricity Bill March 2024.pdf", category: "Bills",
                  bill: "yes", period: "2024-03", vendor: "electricity bill" },
                { tag: "photo", name: "Holiday.JPG", category: "Images", bill: "no" },
                { tag: "app", name: "Tool.app", category: "Applications", bill: "no" },
                { tag: "no extension", name: "README", category: "Other", bill: "no" }
            ]
        }

        function test_typedNameIsExplained(data) {
            const page = openRules()
            const field = H.findOne(page, "rulesNameField")
            compare(H.findOne(page, "rulesExplanation").visible, false, "nothing before a name")
            mouseClick(field)
            verify(field.activeFocus)
            keySequence("ctrl+a")
            for (const c of data.name)
                keyClick(c)
            compare(field.text, data.name)
            verify(H.findOne(page, "rulesExplanation").visible)
            compare(explained(page, "Category"), data.category)
            compare(explained(page, "Bill name"), data.bill)
            if (data.period !== undefined)
                compare(explained(page, "Bill period"), data.period)
            if (data.vendor !== undefined)
                compare(explained(page, "Vendor key"), data.vendor)
            compare(explained(page, "Family stem"), NameRules.explain(data.name).familyStem)
            compare(explained(page, "Group type"), NameRules.explain(data.name).groupType)
        }

        function test_categoriesListTheirExtensionsAndKeywords() {
            const page = openRules()
            const names = NameRules.categories.map(c => c.name)
            compare(names.length, 9)
            for (const name of names)
                verify(H.findOne(page, "categoryRules:" + name))
            const images = H.visibleTexts(H.findOne(page, "categoryRules:Images")).join("\n")
            verify(images.indexOf(".jpg") >= 0, images)
            verify(images.indexOf("Keywords") < 0, images)
            const bills = H.visibleTexts(H.findOne(page, "categoryRules:Bills")).join("\n")
            verify(bills.indexOf("invoice") >= 0, bills)
            verify(bills.indexOf(".pdf") >= 0, bills)
        }
    }
}
