// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <QString>
#include <QUrl>

namespace nuvato {

// A file URL for a path. The path's bytes are percent-encoded as they are, so a name that is not
// valid UTF-8 survives the trip through QML and back.
QUrl urlFromPath(const Path& path);

// The path of a local file URL, byte for byte; nothing for any other URL.
std::optional<Path> pathFromUrl(const QUrl& url);

// The path as text for display (invalid UTF-8 shown as U+FFFD). Never turned back into a path.
QString displayPath(const Path& path);

} // namespace nuvato
