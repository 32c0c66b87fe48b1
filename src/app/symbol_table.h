// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window names its symbols as a desktop's system symbols ("sparkles", "trash.fill", ...). Each
// one is drawn from a bundled open-licensed SVG icon, chosen in this one table.

#include <QString>
#include <QStringView>
#include <span>

namespace nuvato::app {

struct SymbolIcon {
    const char* symbol; // the name the window uses
    const char* file;   // the icon's file name below icons/, without ".svg"
};

// Every symbol the window draws, with its icon.
std::span<const SymbolIcon> symbolTable();

// The resource path of the icon for a symbol name, or an empty string for a name not in the table.
QString symbolIconPath(QStringView symbol);

} // namespace nuvato::app
