// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/symbol_table.h"

namespace nuvato::app {

namespace {

// The icons are outlined; where the symbol asks for a filled variant the outline stands in for it.
constexpr SymbolIcon table[] = {
    // Sidebar sections.
    {"rectangle.grid.2x2.fill", "layout-grid"},
    {"magnifyingglass", "search"},
    {"folder.fill", "folder"},
    {"square.on.square", "copy"},
    {"archivebox.fill", "archive"},
    {"clock.fill", "clock"},
    {"folder.badge.gearshape", "folder-cog"},
    {"slider.horizontal.3", "sliders-horizontal"},
    {"calendar", "calendar"},
    {"gearshape.fill", "settings"},
    // Logo fallback and target-folder bar.
    {"folder.fill.badge.gearshape", "folder-cog"},
    {"folder.badge.plus", "folder-plus"},
    {"xmark", "x"},
    // Actions.
    {"sparkles", "sparkles"},
    {"rectangle.3.group", "group"},
    {"arrow.triangle.merge", "merge"},
    {"arrow.up.and.down.text.horizontal", "arrow-down-a-z"},
    {"trash.fill", "trash-2"},
    {"banknote.fill", "banknote"},
    // Live progress, metrics card and badges.
    {"hourglass", "hourglass"},
    {"progress.indicator", "loader-circle"},
    {"bolt.fill", "zap"},
    {"speedometer", "gauge"},
    {"arrow.up.and.down", "arrow-up-down"},
    {"doc.text", "file-text"},
    {"folder", "folder"},
    {"trash", "trash"},
    {"app.badge", "app-window"},
    {"externaldrive", "hard-drive"},
    {"exclamationmark.triangle", "triangle-alert"},
    // Stats cards.
    {"doc.fill", "file"},
    {"externaldrive.fill", "hard-drive"},
    // File explorer and activity feed.
    {"list.bullet", "list"},
    {"checkmark.circle.fill", "circle-check"},
    {"info.circle.fill", "info"},
    {"exclamationmark.triangle.fill", "triangle-alert"},
    {"chevron.down", "chevron-down"},
    {"chevron.up", "chevron-up"},
    // Category icons.
    {"doc.text.fill", "file-text"},
    {"photo.fill", "image"},
    {"film.fill", "film"},
    {"music.note", "music"},
    {"chevron.left.forwardslash.chevron.right", "code-xml"},
    {"app.fill", "app-window"},
    {"questionmark.folder.fill", "file-question-mark"},
    // Review and Duplicates pages.
    {"eye", "eye"},
    {"checkmark", "check"},
    {"photo", "image"},
    {"arrow.up.forward.app", "file"},
};

} // namespace

std::span<const SymbolIcon> symbolTable() {
    return table;
}

QString symbolIconPath(QStringView symbol) {
    for (const SymbolIcon& entry : table) {
        if (symbol == QLatin1StringView(entry.symbol)) {
            return QStringLiteral(":/Nuvato/Organize/icons/%1.svg")
                .arg(QLatin1StringView(entry.file));
        }
    }
    return {};
}

} // namespace nuvato::app
