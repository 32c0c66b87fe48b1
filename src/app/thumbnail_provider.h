// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>
#include <QThreadPool>

namespace nuvato::app {

// "image://thumbnail/URL": a picture's thumbnail, for a file URL (percent-encoded as the
// controller's models give it). The desktop's own thumbnail from the freedesktop cache
// ($XDG_CACHE_HOME/thumbnails/{normal,large}/MD5(URL).png) when it is there and still matches the
// file's modification time; otherwise the picture itself, scaled down. Either way on a thread of
// its own pool, never on the interface thread.
class ThumbnailProvider : public QQuickAsyncImageProvider {
public:
    ThumbnailProvider();
    ~ThumbnailProvider() override;
    ThumbnailProvider(const ThumbnailProvider&) = delete;
    ThumbnailProvider& operator=(const ThumbnailProvider&) = delete;

    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

private:
    QThreadPool pool_;
};

// The thumbnail of the file URL `url` (an empty image when there is none), at most `edge` pixels
// wide and high. Reads the disk: call it off the interface thread.
QImage thumbnailOf(const QString& url, int edge);

} // namespace nuvato::app
