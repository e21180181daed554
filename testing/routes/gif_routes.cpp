#include "testing/routes/gif_routes.h"

#include "testing/server_double.h"

#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace dez::testing {

namespace {

DoubleReply page(const QJsonArray &all, const LoggedRequest &request, bool search)
{
    const QString words = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    QJsonArray found;
    for (const QJsonValue &item : all)
        if (!search || item.toObject().value(u"title").toString().contains(words, Qt::CaseInsensitive))
            found.append(item);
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

QJsonObject rendition(const QString &id, const QString &size, const QString &format, int width, int height)
{
    const QString url = QStringLiteral("https://static.klipy.com/ii/demo/") + id + u'/' + size + u'.' + format;
    return QJsonObject{{QStringLiteral("url"), url},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height}};
}

} // namespace

GifRoutes &addGifRoutes(ServerDouble &server, GifRoutes routes)
{
    auto state = std::make_shared<GifRoutes>(std::move(routes));
    for (const QString &kind : {QStringLiteral("gifs"), QStringLiteral("static-memes")})
        for (const QString &way : {QStringLiteral("search"), QStringLiteral("trending")})
            server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/") + state->key + u'/' + kind + u'/' + way,
                         [state, kind, way](const LoggedRequest &request) {
                             return page(kind == u"gifs" ? state->gifs : state->memes, request, way == u"search");
                         });
    return *state;
}

QJsonObject gifItem(const QString &id, const QString &title, bool meme)
{
    const QStringList formats = meme ? QStringList{QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("jpg")}
                                     : QStringList{QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("jpg")};
    const QList<std::pair<QString, int>> sizes{
        {QStringLiteral("hd"), 480}, {QStringLiteral("md"), 320}, {QStringLiteral("sm"), 200}, {QStringLiteral("xs"), 90}};
    QJsonObject file;
    for (const auto &size : sizes) {
        QJsonObject byFormat;
        for (const QString &format : formats)
            byFormat.insert(format, rendition(id, size.first, format, size.second, size.second * 3 / 4));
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

GifRoutes demoGifs()
{
    GifRoutes routes;
    routes.key = demoGifKey();
    const QStringList gifs{QStringLiteral("To the moon"), QStringLiteral("Bull run"), QStringLiteral("Bear market"),
                           QStringLiteral("Stop loss hit"), QStringLiteral("Take profit"), QStringLiteral("Diamond hands"),
                           QStringLiteral("Gold rally"), QStringLiteral("Coffee and charts"),
                           // The window opens on "meme": these answer its first search.
                           QStringLiteral("Trading meme"), QStringLiteral("Stonks meme"), QStringLiteral("Crypto meme")};
    for (qsizetype i = 0; i < gifs.size(); ++i)
        routes.gifs.append(gifItem(QStringLiteral("gif-%1").arg(i + 1), gifs.at(i)));
    // The service puts an advert among its results; the client skips it.
    routes.gifs.insert(3, QJsonObject{{QStringLiteral("type"), QStringLiteral("ad")}, {QStringLiteral("id"), QStringLiteral("ad-1")}});
    const QStringList memes{QStringLiteral("Me checking the chart"), QStringLiteral("Buy high sell low"),
                            QStringLiteral("Just one more trade")};
    for (qsizetype i = 0; i < memes.size(); ++i)
        routes.memes.append(gifItem(QStringLiteral("meme-%1").arg(i + 1), memes.at(i), true));
    return routes;
}

} // namespace dez::testing
