#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace dez::testing {

class ServerDouble;

// The GIF service double: GET "/api/v1/<key>/gifs/search" and ".../gifs/trending", and the same
// under "static-memes", as the service answers them: {"result": true, "data": {"data": [items],
// "current_page", "per_page", "has_next"}}. A search keeps the items whose title holds "q" (any
// case); "page" and "per_page" cut the list. Paths of any other key have no route.
struct GifRoutes {
    QString key;
    QJsonArray gifs;  // service items: "id", "title", "type", "file" {size: {format: {"url", "width", "height"}}}
    QJsonArray memes;
};

GifRoutes &addGifRoutes(ServerDouble &server, GifRoutes routes);

// An item of the service with renditions of every size on its media host: formats "gif", "webp"
// and "jpg" for a GIF, "png", "webp" and "jpg" for a meme.
QJsonObject gifItem(const QString &id, const QString &title, bool meme = false);

// The demo's service: its key and customer (the media map names them) and a few GIFs and memes.
GifRoutes demoGifs();
QString demoGifKey();
QString demoGifCustomer();

} // namespace dez::testing
