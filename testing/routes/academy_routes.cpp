#include "testing/routes/academy_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>

namespace dez::testing {

namespace {
const QString kPath = QStringLiteral("/api/academy");
const QString kMedia = QStringLiteral("/api/academy/media");
} // namespace

AcademyRoutes::AcademyRoutes(ServerDouble &server)
{
    std::shared_ptr<State> state = m_state;
    auto media = [state] {
        ++state->issued;
        state->pass = QStringLiteral("pass-%1-%2").arg(state->issued).arg(deviceNowMillis());
        state->passes.append(state->pass);
        return QJsonObject{{QStringLiteral("pass"), state->pass},
                           {QStringLiteral("passExpiresAt"), deviceNowMillis() + state->passLifeMs}};
    };
    server.route(QStringLiteral("GET"), kPath, [state, media](const LoggedRequest &request) {
        if (request.query.hasQueryItem(QStringLiteral("pass")))
            return DoubleReply::json(QJsonObject{{QStringLiteral("media"), media()}});
        QJsonArray list;
        for (const QJsonObject &book : std::as_const(state->books))
            list.append(book);
        return DoubleReply::json(QJsonObject{{QStringLiteral("books"), list}, {QStringLiteral("media"), media()}});
    });
    server.route(QStringLiteral("POST"), kPath, [state](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        const QJsonValue page = body.value(u"page");
        if (body.value(u"action") != QJsonValue(QStringLiteral("progress")) || !body.value(u"book").isString()
            || !page.isDouble() || page.toDouble() != double(page.toInteger()))
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Invalid progress.")}}, 400);
        for (QJsonObject &book : state->books) {
            if (book.value(u"id") == body.value(u"book")) {
                book.insert(QStringLiteral("page"), page.toInteger());
                book.insert(QStringLiteral("readAt"), deviceNowMillis());
                return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        }
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Book not found.")}}, 404);
    });
    server.route(QStringLiteral("GET"), kMedia, [state](const LoggedRequest &request) {
        if (!state->passes.contains(request.query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded)))
            return DoubleReply::text(QByteArrayLiteral("forbidden"), 403);
        const QString key = request.query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded);
        for (const QJsonObject &book : std::as_const(state->books)) {
            const QString folder = book.value(u"media").toString() + u'/';
            if (!key.startsWith(folder))
                continue;
            const QString file = key.mid(folder.size());
            const int width = book.value(u"width").toInt(), height = book.value(u"height").toInt();
            // Pictures are served at a quarter of their size: the double only has to look like pages.
            const int w = std::max(16, width / 4), h = std::max(16, height / 4);
            if (file == u"cover")
                return DoubleReply::text(academyPicture(w, h, 0), 200, QByteArrayLiteral("image/x-portable-pixmap"));
            bool ok = false;
            const int page = file.startsWith(u'p') ? file.mid(1).toInt(&ok) : 0;
            if (ok && page >= 1 && page <= book.value(u"pages").toInt())
                return DoubleReply::text(academyPicture(w, h, page), 200, QByteArrayLiteral("image/x-portable-pixmap"));
        }
        return DoubleReply::text(QByteArrayLiteral("not found"), 404);
    });
}

QByteArray academyPicture(int width, int height, int page)
{
    QByteArray out = QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
    const int band = height / 5;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char r = 255, g = 255, b = 255;
            if (y < band) { // the title band
                r = 0x28, g = 0x64, b = 0xED;
            } else if (page > 0 && y > band * 2 && y < band * 4) {
                const int bar = x * 12 / std::max(1, width);
                if (bar < std::min(page, 12) && (x * 12 / std::max(1, width / 2)) % 2 == 0)
                    r = 0x08, g = 0x7D, b = 0x74;
            } else if (page == 0 && y >= band) {
                r = 0xE9, g = 0xEB, b = 0xF0;
            }
            out.append(char(r)).append(char(g)).append(char(b));
        }
    }
    return out;
}

QList<QJsonObject> demoAcademyBooks(qint64 nowMs)
{
    auto item = [](const char *id, const char *kind, const char *title, const char *description, int pages, int width,
                   int height, int page, qint64 readAt) {
        return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("kind"), QLatin1String(kind)},
                           {QStringLiteral("title"), QLatin1String(title)},
                           {QStringLiteral("description"), QLatin1String(description)},
                           {QStringLiteral("media"), QString(QStringLiteral("a/") + QLatin1String(id))},
                           {QStringLiteral("pages"), pages},
                           {QStringLiteral("width"), width},
                           {QStringLiteral("height"), height},
                           {QStringLiteral("page"), page},
                           {QStringLiteral("readAt"), readAt},
                           {QStringLiteral("draft"), false}};
    };
    return {item("3f2b8c1e-5d4a-4e7b-9c21-0a6d5e4f3b21", "book", "Reading the London retest",
                 "How Kelvaro waits for the first pullback after the London open before entering.", 12, 1600, 900, 5,
                 nowMs - 86400000),
            item("7a1c9e24-8b3f-4d62-a5e1-2c7f6b9d0e43", "book", "Risk in one page",
                 "Position size, stop distance and the daily loss limit on a single sheet.", 1, 1240, 1754, 0, 0),
            item("c5e0d7a2-1f94-4b38-8e6c-9d2a4b7f1c65", "video", "The weekly outlook",
                 "Gold and the dollar pairs for the week ahead.", 750, 1920, 1080, 0, 0)};
}

void addAcademyDemo(ServerDouble &server)
{
    auto *routes = new AcademyRoutes(server);
    routes->setBooks(demoAcademyBooks(deviceNowMillis()));
}

} // namespace dez::testing
