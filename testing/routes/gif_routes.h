#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace dez::testing {

class ServerDouble;

// The GIF service double: GET "/api/v1/<key>/gifs/search" and ".../gifs/trending", and the same
// under "static-memes", as the service answers them: {"result": true, "data": {"data": [items],
// "current_page", "per_page", "has_next"}}. A search keeps the items whose title holds "q" (any
// case); "page" and "per_page" cut the list. Paths of any other key have no route. With an
// `origin`, the items of `gifItem` that name it are pictures the double serves itself.
struct GifRoutes {
    QString key;
    QString origin; // where the pictures are; empty: the service's own media host
    QJsonArray gifs;  // service items: "id", "title", "type", "file" {size: {format: {"url", "width", "height"}}}
    QJsonArray memes;
};

GifRoutes &addGifRoutes(ServerDouble &server, GifRoutes routes);

// An item of the service with renditions of every size on its media host: formats "gif", "webp"
// and "jpg" for a GIF, "png", "webp" and "jpg" for a meme. With an origin, the renditions lie
// there instead, without "webp" (the double draws no WebP pictures).
QJsonObject gifItem(const QString &id, const QString &title, bool meme = false, const QString &origin = QString());

// A one-frame GIF picture of the size, in the colour.
QByteArray gifPicture(int width, int height, quint32 rgb);

// The demo's service: its key and customer (the media map names them) and a few GIFs and memes,
// their pictures on the origin when one is given.
GifRoutes demoGifs(const QString &origin = QString());
QString demoGifKey();
QString demoGifCustomer();

} // namespace dez::testing
