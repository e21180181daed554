#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::testing {

class ServerDouble;
struct FeedRoutes;
struct FeedUploadRoutes;

// What the feed composer speaks on "/api/kelvaro-feed": GET "search" answers {"traders"}, the
// members of the feed whose name or handle has a word starting with the query (the member's own
// row marked "mine"); GET "trades" = "open" or "closed" with "accountId" answers {"trades",
// "stale"} of that account, and "pnl" = "day", "month" or "all" with "accountId" its P&L map (404
// for an account that is not the member's). POST "post" publishes: a known client id answers the
// post it made before, so a post is never made twice; the new post joins the top of the feed's
// timeline, with its mentions named, its uploaded media, and its verified trade or P&L read from
// the account. Every other request is passed on.
struct FeedComposeRoutes {
    FeedRoutes *feed = nullptr;
    FeedUploadRoutes *uploads = nullptr;              // the media the posts carry
    QHash<QString, QJsonObject> accounts;             // by account id: "broker", "currency"
    QHash<QString, QList<QJsonObject>> openTrades;    // by account id
    QHash<QString, QList<QJsonObject>> closedTrades;  // by account id
    QHash<QString, QHash<QString, QJsonObject>> pnl;  // account id -> period -> answer
    bool stale = false;
    QList<QJsonObject> published;                     // the post bodies taken, in order
    qint64 now = 0;                                   // 0: the device clock
};

FeedComposeRoutes &addFeedComposeRoutes(ServerDouble &server, FeedComposeRoutes routes);

// The demo's positions, closed trades and P&L for each of the member's accounts.
FeedComposeRoutes demoFeedCompose(FeedRoutes *feed, FeedUploadRoutes *uploads, const QList<QJsonObject> &accounts,
                                  qint64 nowMillis);

} // namespace dez::testing
