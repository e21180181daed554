/*
 * Answers paged search and trending requests for GIFs and still memes out of two in-memory JSON
 * lists, and draws the pictures those lists name. demoGifs builds the lists through gifItem, and
 * addGifRoutes moves them into one shared state that the list handlers read again on each request.
 * Picture routes are made once, from the URLs in the lists at registration, and only when an
 * origin is set. Pictures are generated per request, GIFs by a small hand-written encoder and the
 * rest through QImage.
 */
#include "testing/routes/gif_routes.h"

#include "testing/server_double.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace dez::testing {

namespace {

// Filters first and pages second, so has_next counts matches rather than the whole list. With 12
// matches, page 3 and per_page 5, it shows indexes 10 and 11, and has_next is false because 15 is
// not below 12.
DoubleReply page(const QJsonArray &all, const LoggedRequest &request, bool search)
{
    const QString words = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    QJsonArray found;
    // An item without a title, such as the advert, reads as an empty string: a search with words
    // drops it, while trending or an empty search keeps it.
    for (const QJsonValue &item : all)
        if (!search || item.toObject().value(u"title").toString().contains(words, Qt::CaseInsensitive))
            found.append(item);
    // Pages count from 1. A missing or unreadable number parses as 0 and is raised to 1, so a
    // request without per_page gets one item a page.
    const int at = std::max(1, request.query.queryItemValue(QStringLiteral("page")).toInt());
    const int size = std::max(1, request.query.queryItemValue(QStringLiteral("per_page")).toInt());
    QJsonArray shown;
    for (qsizetype i = qsizetype(at - 1) * size; i < found.size() && i < qsizetype(at) * size; ++i)
        shown.append(found.at(i));
    const bool more = qsizetype(at) * size < found.size();
    return DoubleReply::json(QJsonObject{{QStringLiteral("result"), true},
                                         {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), shown},
                                                                              {QStringLiteral("current_page"), at},
                                                                              {QStringLiteral("per_page"), size},
                                                                              {QStringLiteral("has_next"), more}}}});
}

QString picturePath(const QString &id, const QString &size, const QString &format)
{
    return QStringLiteral("/ii/demo/") + id + u'/' + size + u'.' + format;
}

// The URL ends in the same path that addGifRoutes later cuts out to register a route, for example
// /ii/demo/gif-1/hd.gif.
QJsonObject rendition(const QString &origin, const QString &id, const QString &size, const QString &format, int width,
                      int height)
{
    const QString url = (origin.isEmpty() ? QStringLiteral("https://static.klipy.com") : origin) + picturePath(id, size, format);
    return QJsonObject{{QStringLiteral("url"), url},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height}};
}

} // namespace

// The returned reference points into state the handlers share, and stays valid while one of them
// is alive. Changing its lists changes later answers, but a new key, origin or picture URL
// registers no route.
GifRoutes &addGifRoutes(ServerDouble &server, GifRoutes routes)
{
    auto state = std::make_shared<GifRoutes>(std::move(routes));
    for (const QString &kind : {QStringLiteral("gifs"), QStringLiteral("static-memes")})
        for (const QString &way : {QStringLiteral("search"), QStringLiteral("trending")})
            server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/") + state->key + u'/' + kind + u'/' + way,
                         [state, kind, way](const LoggedRequest &request) {
                             // kind and way are captured by value, since the loop variables are
                             // gone by the time a request arrives.
                             return page(kind == u"gifs" ? state->gifs : state->memes, request, way == u"search");
                         });
    if (state->origin.isEmpty())
        return *state;
    // Every rendition named on the double's own origin is a picture in one colour of the item.
    const QString prefix = state->origin;
    // Runs on across both lists, so a meme does not restart the colours of the GIFs. Steps of 47
    // degrees keep neighbours apart: 0, 47, 94, and the ninth item wraps from 376 to 16.
    quint32 hue = 0;
    for (const QJsonArray *items : {&state->gifs, &state->memes}) {
        for (const QJsonValue &item : *items) {
            // The advert has no file object, so it yields an empty one and registers nothing,
            // though it still uses up a hue.
            const QJsonObject files = item.toObject().value(u"file").toObject();
            const QColor colour = QColor::fromHsv(int(hue++ * 47 % 360), 150, 220);
            for (auto size = files.begin(); size != files.end(); ++size) {
                const QJsonObject formats = size.value().toObject();
                for (auto format = formats.begin(); format != formats.end(); ++format) {
                    const QJsonObject shown = format.value().toObject();
                    const QString url = shown.value(u"url").toString();
                    // Only URLs on the origin can be answered here; cutting the origin off leaves
                    // the path to route.
                    if (!url.startsWith(prefix))
                        continue;
                    const int width = shown.value(u"width").toInt();
                    const int height = shown.value(u"height").toInt();
                    const QString kind = format.key();
                    const QRgb rgb = colour.rgb();
                    // Drawn when asked for: a page names far more pictures than a window shows.
                    server.route(QStringLiteral("GET"), url.mid(prefix.size()), [width, height, kind, rgb](const LoggedRequest &) {
                        if (kind == u"gif")
                            return DoubleReply::text(gifPicture(width, height, rgb), 200, "image/gif");
                        QImage image(width, height, QImage::Format_RGB32);
                        image.fill(QColor(rgb));
                        QByteArray body;
                        QBuffer buffer(&body);
                        buffer.open(QIODevice::WriteOnly);
                        const bool jpeg = kind == u"jpg";
                        image.save(&buffer, jpeg ? "JPEG" : "PNG");
                        return DoubleReply::text(body, 200, jpeg ? "image/jpeg" : "image/png");
                    });
                }
            }
        }
    }
    return *state;
}

// Writes header, colour table, one full-size image and trailer. Every pixel is index 0, the given
// colour; index 1 is black and unused. Width and height must fit in 16 bits.
QByteArray gifPicture(int width, int height, quint32 rgb)
{
    // Two colours, and the LZW codes kept at 3 bits by a clear code after every two pixels, so
    // each pixel is one code and no table is built.
    QByteArray out("GIF89a");
    const auto le16 = [&out](int v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    le16(width);
    le16(height);
    out.append(char(0x80)); // a global table of two colours
    out.append('\0').append('\0');
    out.append(char((rgb >> 16) & 0xFF)).append(char((rgb >> 8) & 0xFF)).append(char(rgb & 0xFF));
    out.append('\0').append('\0').append('\0');
    out.append(',');
    le16(0);
    le16(0);
    le16(width);
    le16(height);
    out.append('\0');
    out.append(char(2)); // the least code size: clear 4, end 5, codes of 3 bits
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Packs codes from the lowest bit up, as GIF expects. At most 7 bits wait between calls. For
    // two pixels the codes 4, 0, 0, 5 become the bytes 04 and 0A, the last written by the flush
    // after the loop.
    const auto put = [&](quint32 code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    const qint64 pixels = qint64(width) * height;
    for (qint64 i = 0; i < pixels; ++i) {
        // The stream also has to open with a clear code. A third pixel without one would make a
        // decoder read the next code as 4 bits.
        if (i % 2 == 0)
            put(4);
        put(0);
    }
    put(5);
    if (count > 0)
        data.append(char(bits & 0xFF));
    // A block's length is a single byte, so 600 bytes of data go out as 255, 255 and 90. The zero
    // byte after the loop ends the chain.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(';');
    return out;
}

QJsonObject gifItem(const QString &id, const QString &title, bool meme, const QString &origin)
{
    QStringList formats = meme ? QStringList{QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("jpg")}
                               : QStringList{QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("jpg")};
    // With an origin the double serves the pictures itself, and its handlers draw only GIF, JPEG
    // and PNG.
    if (!origin.isEmpty())
        formats.removeAll(QStringLiteral("webp"));
    const QList<std::pair<QString, int>> sizes{
        {QStringLiteral("hd"), 480}, {QStringLiteral("md"), 320}, {QStringLiteral("sm"), 200}, {QStringLiteral("xs"), 90}};
    QJsonObject file;
    for (const auto &size : sizes) {
        QJsonObject byFormat;
        // Multiplying before dividing keeps the 4:3 shape in integers: 480 gives 360, and 90 gives
        // 67, rounded down.
        for (const QString &format : formats)
            byFormat.insert(format, rendition(origin, id, size.first, format, size.second, size.second * 3 / 4));
        file.insert(size.first, byFormat);
    }
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("type"), meme ? QStringLiteral("static-meme") : QStringLiteral("gif")},
                       {QStringLiteral("file"), file}};
}

QString demoGifKey()
{
    return QStringLiteral("demo-klipy-app-key");
}

QString demoGifCustomer()
{
    return QStringLiteral("demo-customer-01");
}

// Ids count from 1 with a prefix for each list, so picture paths of GIFs and memes never collide.
// The same origin must reach both the items and the routes, or no picture URL would match.
GifRoutes demoGifs(const QString &origin)
{
    GifRoutes routes;
    routes.key = demoGifKey();
    routes.origin = origin;
    const QStringList gifs{QStringLiteral("To the moon"), QStringLiteral("Bull run"), QStringLiteral("Bear market"),
                           QStringLiteral("Stop loss hit"), QStringLiteral("Take profit"), QStringLiteral("Diamond hands"),
                           QStringLiteral("Gold rally"), QStringLiteral("Coffee and charts"),
                           // The window opens on "meme": these answer its first search.
                           QStringLiteral("Trading meme"), QStringLiteral("Stonks meme"), QStringLiteral("Crypto meme")};
    for (qsizetype i = 0; i < gifs.size(); ++i)
        routes.gifs.append(gifItem(QStringLiteral("gif-%1").arg(i + 1), gifs.at(i), false, origin));
    // The service puts an advert among its results; the client skips it.
    routes.gifs.insert(3, QJsonObject{{QStringLiteral("type"), QStringLiteral("ad")}, {QStringLiteral("id"), QStringLiteral("ad-1")}});
    const QStringList memes{QStringLiteral("Me checking the chart"), QStringLiteral("Buy high sell low"),
                            QStringLiteral("Just one more trade")};
    for (qsizetype i = 0; i < memes.size(); ++i)
        routes.memes.append(gifItem(QStringLiteral("meme-%1").arg(i + 1), memes.at(i), true, origin));
    return routes;
}

} // namespace dez::testing
