// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/thumbnail_provider.h"

#include "controller/path_urls.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRunnable>
#include <QStandardPaths>
#include <QUrl>
#include <fcntl.h>
#include <sys/stat.h>

namespace nuvato::app {

namespace {

// The freedesktop cache's sizes: "normal" is 128 pixels, "large" 256.
constexpr int normalEdge = 128;

// A cached thumbnail, if it is there and was made from the file as it is now.
QImage cachedThumbnail(const QString& uri, qint64 modifiedSeconds, int edge) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // The freedesktop cache names a thumbnail by the MD5 of the file's URI, so a URI encoded
    // differently from the desktop's own is simply not found.
    const QString name =
        QString::fromLatin1(
            QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    // The nearer size comes first and the other is the fallback: an edge of 200 looks in "large"
    // before "normal", an edge of 128 the other way round.
    const QStringList folders =
        edge > normalEdge ? QStringList{QStringLiteral("large"), QStringLiteral("normal")}
                          : QStringList{QStringLiteral("normal"), QStringLiteral("large")};
    for (const QString& folder : folders) {
        QImageReader reader(cache + QStringLiteral("/thumbnails/") + folder + u'/' + name, "png");
        if (!reader.canRead()) {
            continue;
        }
        QImage image = reader.read();
        // A thumbnail of an earlier version of the file is not this file's picture.
        const QString stamp = image.text(QStringLiteral("Thumb::MTime"));
        if (!stamp.isEmpty() && stamp.toLongLong() != modifiedSeconds) {
            continue;
        }
        // A failed read gives a null image without a stamp, which passes the check above; it is
        // dropped here and the next folder is tried.
        if (!image.isNull()) {
            return image.width() > edge || image.height() > edge
                       ? image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : image;
        }
    }
    return {};
}

class ThumbnailResponse : public QQuickImageResponse, public QRunnable {
public:
    ThumbnailResponse(QString url, int edge) : url_(std::move(url)), edge_(edge) {
        // Qt Quick still needs the response after run() returns and disposes of it itself, so the
        // pool must not delete it.
        setAutoDelete(false);
    }

    void run() override {
        // The image is stored before the signal goes out, because textureFactory() reads it
        // without a lock once the response has finished.
        image_ = thumbnailOf(url_, edge_);
        emit finished();
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }

    // No picture is no fault: the page shows the file's symbol instead.
    QString errorString() const override { return {}; }

private:
    QString url_;
    int edge_;
    QImage image_;
};

} // namespace

QImage thumbnailOf(const QString& url, int edge) {
    const std::optional<Path> path = pathFromUrl(QUrl(url));
    if (!path) {
        return {};
    }
    // Opened by its bytes, so a name that is not valid UTF-8 is read too; links are not followed.
    const int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return {};
    }
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once open, so the later returns need no
    // close of their own.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {};
    }
    struct stat status {};
    // Asked of the open descriptor, not of the path, so the type and modification time belong to
    // the very file that is read below.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    const QString uri = urlFromPath(*path).toString(QUrl::FullyEncoded);
    if (QImage cached = cachedThumbnail(uri, status.st_mtim.tv_sec, edge); !cached.isNull()) {
        return cached;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Pictures are only ever scaled down: 4000x3000 with an edge of 256 is read at 256x192. The
    // bound is a square, so a picture that the auto-transform turns on its side still fits.
    if (size.isValid() && (size.width() > edge || size.height() > edge)) {
        reader.setScaledSize(size.scaled(edge, edge, Qt::KeepAspectRatio));
    }
    return reader.read();
}

ThumbnailProvider::ThumbnailProvider() {
    pool_.setMaxThreadCount(2);
}

ThumbnailProvider::~ThumbnailProvider() {
    pool_.waitForDone();
}

QQuickImageResponse* ThumbnailProvider::requestImageResponse(const QString& id,
                                                             const QSize& requestedSize) {
    // One positive side is enough: 200x0 gives an edge of 200, while a request with neither side
    // positive gets 128.
    const int edge = std::max({requestedSize.width(), requestedSize.height(), 0}) > 0
                         ? std::max(requestedSize.width(), requestedSize.height())
                         : normalEdge;
    auto* response = new ThumbnailResponse(id, edge);
    pool_.start(response);
    return response;
}

} // namespace nuvato::app
