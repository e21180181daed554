#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <memory>

namespace dez::testing {

// The academy on the server double. GET "/api/academy" answers {"books": [...], "media":
// {"pass", "passExpiresAt"}}; with the query "pass" = "1" it issues a new pass in the same form.
// POST "/api/academy" takes {"action": "progress", "book": id, "page": n}: an unknown book is 404,
// a malformed body 400, otherwise the place is kept (it is the item's "page" from then on) and the
// answer is {"ok": true}. GET "/api/academy/media" with "k" = media folder + "/" + file and "t" =
// a pass it issued answers the picture (a PPM image) of "cover" or "p" + page; anything else 403/404.
class AcademyRoutes {
public:
    explicit AcademyRoutes(ServerDouble &server);

    void setBooks(QList<QJsonObject> books) { m_state->books = std::move(books); }
    QList<QJsonObject> books() const { return m_state->books; }
    // The pass of the next answer and how long it runs from the device clock.
    void setPassLife(qint64 ms) { m_state->passLifeMs = ms; }
    QString pass() const { return m_state->pass; }
    int passesIssued() const { return m_state->issued; }

private:
    struct State {
        QList<QJsonObject> books;
        QString pass;
        QStringList passes;
        qint64 passLifeMs = 15 * 60 * 1000;
        int issued = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A picture of the given size as a binary PPM: a coloured band with the page's number of bars.
QByteArray academyPicture(int width, int height, int page);
// Two books and a video of the maker, one book half read.
QList<QJsonObject> demoAcademyBooks(qint64 nowMs);
void addAcademyDemo(ServerDouble &server);

} // namespace dez::testing
