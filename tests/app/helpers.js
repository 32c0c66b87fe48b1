.pragma library
// SPDX-License-Identifier: GPL-3.0-or-later

// Warnings that mean the window's QML is at fault; every test fails on them.
var qmlFaults = /Unknown symbol|Binding loop|ReferenceError|TypeError|Unable to assign|Cannot read property|is not defined|unavailable|QML .*: Detected/

// Every item below `root` (root included) whose objectName is `name`, in tree order.
function findAll(root, name) {
    const found = []
    function walk(item) {
        if (!item)
            return
        if (item.objectName === name)
            found.push(item)
        const kids = item.children
        if (kids)
            for (let i = 0; i < kids.length; ++i)
                walk(kids[i])
    }
    walk(root)
    return found
}

function findVisible(root, name) {
    return findAll(root, name).filter(item => item.visible)
}

function findOne(root, name) {
    const found = findAll(root, name)
    if (found.length !== 1)
        throw new Error("expected one item named " + name + ", found " + found.length)
    return found[0]
}

// The texts of every visible text item below `root`, in tree order.
function visibleTexts(root) {
    const texts = []
    function walk(item) {
        if (!item || !item.visible)
            return
        if (item.text !== undefined && typeof item.text === "string" && item.font !== undefined)
            texts.push(item.text)
        const kids = item.children
        if (kids)
            for (let i = 0; i < kids.length; ++i)
                walk(kids[i])
    }
    walk(root)
    return texts
}

// The visible rows of a list below `root`, sorted top to bottom.
function rowsOf(root, name) {
    return findVisible(root, name).sort((a, b) => a.mapToItem(null, 0, 0).y - b.mapToItem(null, 0, 0).y)
}
