// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/path_urls.h"

#include <QByteArray>

namespace nuvato {

// Converts paths to file URLs, back again, and to display text. Escaping works on raw bytes: a
// byte FF travels as %FF, a percent sign as %25, and slashes stay as separators.
QUrl urlFromPath(const Path& path) {
    const auto& native = path.native();
    const QByteArray bytes(native.data(), static_cast<qsizetype>(native.size()));
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(QString::fromLatin1(bytes.toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

std::optional<Path> pathFromUrl(const QUrl& url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    // Asks for the still encoded form, since letting QUrl decode to text would lose bytes that are
    // not UTF-8.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return Path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString displayPath(const Path& path) {
    const auto& native = path.native();
    return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

} // namespace nuvato
