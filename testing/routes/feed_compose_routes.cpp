/*
 * Answers the composer's side of the feed path: a member search, the trades and P&L of one
 * account, and the publishing of a post. Both handlers share one FeedComposeRoutes state, and what
 * they do not recognise is passed on, since other routes use the same path. A publish checks the
 * whole request first and changes state last: the raw body joins `published` and the finished post
 * goes to the front of the feed's list. Later trade reads look through `published` to mark trades
 * already shared. The feed and the uploads are borrowed pointers, so they must stay alive as long
 * as requests arrive; demoFeedCompose fills the same state with demo accounts.
 */
#include "testing/routes/feed_compose_routes.h"

#include "testing/routes/feed_routes.h"
#include "testing/routes/feed_upload_routes.h"
#include "testing/server_double.h"

#include <QDateTime>
#include <QJsonArray>

#include <memory>

namespace dez::testing {

namespace {

// The feed's own routes answer on this path too, so a handler here must pass on every request it
// does not take.
const QString kComposePath = QStringLiteral("/api/kelvaro-feed");

// The sentence goes out under "message". The status is 400 unless the caller chooses one: 404 for
// an unknown account, 409 for a trade or a P&L that cannot be found.
DoubleReply composeRefused(const QString &sentence, int status = 400)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("message"), sentence}}, status);
}

// A missing key and a value that is not a string both give an empty string. A numeric ticket would
// read as empty here, which is why ticket rows are compared through toVariant() instead.
QString composeText(const QJsonObject &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// A positive `now` in the state makes "createdAt" and "checkedAt" repeatable in a test.
qint64 composeNow(const FeedComposeRoutes &state)
{
    return state.now > 0 ? state.now : QDateTime::currentMSecsSinceEpoch();
}

// Each word is tried from its start, whatever the case: "li" finds "Sokha Lim", "kha" does not. An
// empty query would match any text that has a word, so the caller has to screen it out.
bool composeMatches(const QString &text, const QString &query)
{
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (word.startsWith(query, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A blank query or a state without a feed answers an empty "traders" list, not a refusal.
DoubleReply composeSearch(const FeedComposeRoutes &state, const QString &query)
{
    QJsonArray traders;
    if (state.feed && !query.trimmed().isEmpty()) {
        // The keys of a QHash come in no fixed order; sorting by id gives the same answer each
        // time.
        QStringList ids = state.feed->members.keys();
        ids.sort();
        for (const QString &id : std::as_const(ids)) {
            // This is a copy, so the "id" and "mine" added below stay out of the feed's member
            // map.
            QJsonObject member = state.feed->members.value(id);
            if (!composeMatches(composeText(member, "name"), query) && !composeMatches(composeText(member, "handle"), query))
                continue;
            member.insert(QStringLiteral("id"), id);
            member.insert(QStringLiteral("mine"), id == state.feed->memberId);
            traders.append(member);
        }
    }
    return DoubleReply::json(QJsonObject{{QStringLiteral("traders"), traders}});
}

// The account is checked before anything else, so an unknown id gets its 404 whatever is asked of
// it. When a query names both "trades" and "pnl", the trades are answered.
DoubleReply composeRead(const FeedComposeRoutes &state, const QUrlQuery &query)
{
    const QString account = query.queryItemValue(QStringLiteral("accountId"), QUrl::FullyDecoded);
    if (!state.accounts.contains(account))
        return composeRefused(QStringLiteral("This trading account is not yours."), 404);
    if (query.hasQueryItem(QStringLiteral("trades"))) {
        // Any value other than "open" selects the closed trades.
        const bool open = query.queryItemValue(QStringLiteral("trades")) == u"open";
        // An account without rows yields an empty list, which is answered as an empty "trades"
        // array.
        const QList<QJsonObject> rows = (open ? state.openTrades : state.closedTrades).value(account);
        QJsonArray trades;
        // The row is taken by value because the "shared" mark belongs to this answer and must not
        // be written into the account's stored trades.
        for (QJsonObject row : rows) {
            bool shared = false;
            for (const QJsonObject &body : state.published) {
                // The published body holds its ticket as a string while a row may hold a number,
                // so the row's ticket is turned into text first: 81201001 becomes "81201001". Only
                // the ticket is compared, not the account.
                if (body.value(u"trade").toObject().value(u"ticket").toString() == row.value(u"ticket").toVariant().toString())
                    shared = true;
            }
            // The key is present only on shared trades; the others go without it instead of
            // carrying false.
            if (shared)
                row.insert(QStringLiteral("shared"), true);
            trades.append(row);
        }
        return DoubleReply::json(QJsonObject{{QStringLiteral("trades"), trades}, {QStringLiteral("stale"), state.stale}});
    }
    const QString period = query.queryItemValue(QStringLiteral("pnl"));
    // An account that has no P&L gives an empty map here, so it ends in the same refusal as an
    // unknown period.
    const auto periods = state.pnl.value(account);
    if (!periods.contains(period))
        return composeRefused(QStringLiteral("Choose today, this month or all time."));
    return DoubleReply::json(periods.value(period));
}

// Describes each uploaded file from the map kept when its upload began, in the order of the keys.
// The client's post sends keys alone; kind, type and size are read from the upload.
QJsonArray composeMedia(const FeedComposeRoutes &state, const QJsonArray &keys)
{
    QJsonArray media;
    for (const QJsonValue &key : keys) {
        // Splitting at "/" and keeping everything from the third part on turns "feed/up/ab12" into
        // "ab12". A key with fewer parts gives an empty id.
        const QString text = key.toString();
        // The double's storage keys are "feed/up/" followed by the upload id.
        const QString upload = text.section(u'/', 2);
        // A key with no known upload is dropped and the rest of the post still goes through.
        if (!state.uploads || !state.uploads->uploads.contains(upload))
            continue;
        const QJsonObject begin = state.uploads->uploads.value(upload).begin;
        // "thumb" tells whether the upload has a thumbnail; the picture's bytes are not part of
        // the post.
        QJsonObject item{{QStringLiteral("kind"), begin.value(u"kind")},
                         {QStringLiteral("key"), text},
                         {QStringLiteral("mime"), begin.value(u"mime")},
                         {QStringLiteral("bytes"), begin.value(u"bytes")},
                         {QStringLiteral("thumb"), !state.uploads->uploads.value(upload).thumb.isEmpty()}};
        // These are copied only when the upload named them, so a missing measure stays missing and
        // does not turn into 0.
        for (const char *field : {"width", "height", "durationMs"}) {
            if (begin.contains(QLatin1String(field)))
                item.insert(QLatin1String(field), begin.value(QLatin1String(field)));
        }
        media.append(item);
    }
    return media;
}

// Builds the post's trade from the account's own rows. The request supplies just the account, the
// ticket and whether to show the amount, so prices and result cannot be set by the client.
std::optional<QJsonObject> composeTrade(const FeedComposeRoutes &state, const QJsonObject &asked, qint64 now)
{
    const QString account = composeText(asked, "accountId");
    const QString ticket = composeText(asked, "ticket");
    // The open trades are searched first; a ticket found in both lists is answered as open.
    for (const bool open : {true, false}) {
        for (const QJsonObject &row : (open ? state.openTrades : state.closedTrades).value(account)) {
            if (row.value(u"ticket").toVariant().toString() != ticket)
                continue;
            QJsonObject trade{{QStringLiteral("state"), open ? QStringLiteral("open") : QStringLiteral("closed")},
                              {QStringLiteral("account"), QStringLiteral("real")},
                              {QStringLiteral("broker"), state.accounts.value(account).value(u"broker")},
                              {QStringLiteral("checkedAt"), now}};
            // Open and closed rows carry different fields, such as "price" against "close", so
            // each is copied only where the row has it.
            for (const char *key : {"side", "symbol", "open", "close", "price", "stop", "target", "result", "currency"}) {
                if (row.contains(QLatin1String(key)))
                    trade.insert(QLatin1String(key), row.value(QLatin1String(key)));
            }
            // The amount needs both a closed trade and the member's consent. A row without "net"
            // adds nothing, because inserting an undefined value into a QJsonObject leaves the key
            // out.
            if (!open && asked.value(u"showAmount").toBool())
                trade.insert(QStringLiteral("net"), row.value(u"net"));
            return trade;
        }
    }
    // composePublish turns this into a 409.
    return std::nullopt;
}

// Every refusal returns before `published` or the feed is touched, so a refused post leaves no
// trace and can be sent again under the same id. Keep new checks above the two changes at the end.
DoubleReply composePublish(FeedComposeRoutes &state, const QJsonObject &body)
{
    const QString id = composeText(body, "id");
    if (id.isEmpty())
        return composeRefused(QStringLiteral("This post could not be sent. Try again."));
    if (state.feed) {
        // A repeated id gets the stored post back as it is now. The rest of the new body is not
        // compared, and `published` does not grow.
        for (const QJsonObject &post : std::as_const(state.feed->posts)) {
            if (composeText(post, "id") == id)
                return DoubleReply::json(QJsonObject{{QStringLiteral("post"), post}});
        }
    }
    // Only these three can be published; the demo feed's pinned announcement has the topic "post",
    // which is refused here.
    static const QStringList topics{QStringLiteral("idea"), QStringLiteral("journal"), QStringLiteral("question")};
    const QString topic = composeText(body, "topic");
    if (!topics.contains(topic))
        return composeRefused(QStringLiteral("Choose a trade idea, a trade journal or a question."));
    const QJsonArray keys = body.value(u"media").toArray();
    // Blank text is accepted when media keys are sent with it.
    if (composeText(body, "body").trimmed().isEmpty() && keys.isEmpty())
        return composeRefused(QStringLiteral("Write something first."));
    // The clock is read once, so the post's "createdAt" equals the "checkedAt" of its trade or
    // P&L.
    const qint64 now = composeNow(state);
    // A title, body or symbol the client leaves out is undefined, and QJsonObject drops undefined
    // values, so the key is absent from the post as well.
    QJsonObject post{{QStringLiteral("id"), id},
                     {QStringLiteral("topic"), topic},
                     {QStringLiteral("title"), body.value(u"title")},
                     {QStringLiteral("body"), body.value(u"body")},
                     {QStringLiteral("symbol"), body.value(u"symbol")},
                     {QStringLiteral("createdAt"), now},
                     {QStringLiteral("likeCount"), 0},
                     {QStringLiteral("liked"), false},
                     {QStringLiteral("bullCount"), 0},
                     {QStringLiteral("bearCount"), 0},
                     {QStringLiteral("myVote"), QString()},
                     {QStringLiteral("repostCount"), 0},
                     {QStringLiteral("reposted"), false},
                     {QStringLiteral("commentCount"), 0},
                     {QStringLiteral("mine"), true}};
    if (state.feed) {
        // The author comes from the feed's member, not from the request. The badge is forced to a
        // string, so a member without one still gets an empty "authorBadge".
        const QJsonObject self = state.feed->members.value(state.feed->memberId);
        post.insert(QStringLiteral("author"), state.feed->memberName);
        post.insert(QStringLiteral("authorId"), state.feed->memberId);
        post.insert(QStringLiteral("authorAvatar"), self.value(u"avatar"));
        post.insert(QStringLiteral("authorBadge"), self.value(u"badge").toString());
    }
    for (const char *key : {"direction", "entry", "stop", "target", "timeframe"}) {
        if (body.contains(QLatin1String(key)))
            post.insert(QLatin1String(key), body.value(QLatin1String(key)));
    }
    QJsonArray mentions;
    // The client sends ids; the names are looked up here, and an id that is not a member of the
    // feed is left out.
    for (const QJsonValue &member : body.value(u"mentions").toArray()) {
        const QString memberId = member.toString();
        if (state.feed && state.feed->members.contains(memberId))
            mentions.append(QJsonObject{{QStringLiteral("id"), memberId},
                                        {QStringLiteral("name"), state.feed->members.value(memberId).value(u"name")}});
    }
    post.insert(QStringLiteral("mentions"), mentions);
    if (!keys.isEmpty())
        post.insert(QStringLiteral("media"), composeMedia(state, keys));
    if (body.value(u"trade").isObject()) {
        // The trade is read again at the moment of publishing, so the post shows the account's
        // state now and not what the picker showed earlier.
        const std::optional<QJsonObject> trade = composeTrade(state, body.value(u"trade").toObject(), now);
        if (!trade)
            return composeRefused(QStringLiteral("Dez could not find this trade on your account. Choose it again."), 409);
        post.insert(QStringLiteral("trade"), *trade);
    }
    if (body.value(u"pnl").isObject()) {
        const QJsonObject asked = body.value(u"pnl").toObject();
        const QString account = composeText(asked, "accountId");
        // An unknown account gives an empty map, so the one check on the period below covers both
        // cases.
        const auto periods = state.pnl.value(account);
        if (!periods.contains(composeText(asked, "period")))
            return composeRefused(QStringLiteral("Dez could not read this result. Try again."), 409);
        // Working on a copy keeps the "period" and "broker" added here, and the removal of "net",
        // out of the account's stored P&L.
        QJsonObject pnl = periods.value(composeText(asked, "period"));
        pnl.insert(QStringLiteral("period"), composeText(asked, "period"));
        pnl.insert(QStringLiteral("broker"), state.accounts.value(account).value(u"broker"));
        pnl.insert(QStringLiteral("checkedAt"), now);
        // Hiding the amount removes "net" alone; the result, the win rate and the counts stay in
        // the post.
        if (!asked.value(u"showAmount").toBool())
            pnl.remove(QStringLiteral("net"));
        post.insert(QStringLiteral("pnl"), pnl);
    }
    if (body.contains(u"quoteOf") && state.feed) {
        const QString quoted = composeText(body, "quoteOf");
        // The quote starts as "gone" and is replaced only when the quoted post is found, so
        // quoting a removed post still publishes.
        QJsonObject quote{{QStringLiteral("postId"), quoted}, {QStringLiteral("gone"), true}};
        for (const QJsonObject &other : std::as_const(state.feed->posts)) {
            if (composeText(other, "id") != quoted)
                continue;
            // A fresh object drops the "gone" mark. The fields are copied, so later changes to the
            // quoted post do not reach this quote.
            quote = QJsonObject{{QStringLiteral("postId"), quoted}};
            for (const char *key : {"author", "authorBadge", "authorPhoto", "authorAvatar", "topic", "symbol", "title", "body",
                                    "createdAt"}) {
                if (other.contains(QLatin1String(key)))
                    quote.insert(QLatin1String(key), other.value(QLatin1String(key)));
            }
        }
        post.insert(QStringLiteral("quote"), quote);
    }
    // The body is kept as the client sent it; composeRead looks up its "trade" and "ticket" to
    // mark that trade as shared.
    state.published.append(body);
    if (state.feed)
        state.feed->posts.prepend(post);
    return DoubleReply::json(QJsonObject{{QStringLiteral("post"), post}});
}

} // namespace

// Both handlers hold the shared pointer, so the returned reference stays valid while the server
// keeps them, and a test can change accounts or `stale` through it between requests.
FeedComposeRoutes &addFeedComposeRoutes(ServerDouble &server, FeedComposeRoutes routes)
{
    auto state = std::make_shared<FeedComposeRoutes>(std::move(routes));
    // A search wins over the account reads when a query carries both.
    server.route(QStringLiteral("GET"), kComposePath, [state](const LoggedRequest &request) {
        if (request.query.hasQueryItem(QStringLiteral("search")))
            return composeSearch(*state, request.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded));
        if (request.query.hasQueryItem(QStringLiteral("trades")) || request.query.hasQueryItem(QStringLiteral("pnl")))
            return composeRead(*state, request.query);
        return DoubleReply::passedOn();
    });
    server.route(QStringLiteral("POST"), kComposePath, [state](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        // Likes, votes, comments and the other actions arrive on this path as well and must reach
        // their own handlers.
        if (body.value(u"action").toString() != u"post")
            return DoubleReply::passedOn();
        return composePublish(*state, body);
    });
    return *state;
}

// Gives every account the same set of trades and results under its own ticket numbers. An account
// without an id is skipped and uses up no number.
FeedComposeRoutes demoFeedCompose(FeedRoutes *feed, FeedUploadRoutes *uploads, const QList<QJsonObject> &accounts,
                                  qint64 nowMillis)
{
    FeedComposeRoutes routes;
    routes.feed = feed;
    routes.uploads = uploads;
    const qint64 day = 86400000;
    int n = 0;
    for (const QJsonObject &account : accounts) {
        const QString id = account.value(u"id").toString();
        if (id.isEmpty())
            continue;
        // The first account starts at 81201000 and the second at 81202000. The offsets used below
        // end at 27, so no two demo accounts share a ticket, which the "shared" mark relies on.
        const qint64 base = 81200000 + 1000 * ++n;
        routes.accounts.insert(id, QJsonObject{{QStringLiteral("broker"), account.value(u"broker")},
                                               {QStringLiteral("currency"), QStringLiteral("USD")}});
        // One position is ahead and one behind: gold bought at 2318.4 stands at 2326.9, while the
        // euro sold at 1.0842 has risen to 1.0861.
        routes.openTrades.insert(id, {
            QJsonObject{{QStringLiteral("ticket"), base + 1}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                        {QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("open"), 2318.4},
                        {QStringLiteral("price"), 2326.9}},
            QJsonObject{{QStringLiteral("ticket"), base + 2}, {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                        {QStringLiteral("side"), QStringLiteral("sell")}, {QStringLiteral("open"), 1.0842},
                        {QStringLiteral("price"), 1.0861}},
        });
        // Closing times are UTC text counted back from `nowMillis`, so the demo is the same for
        // the same start time.
        auto closedAt = [nowMillis](qint64 ago) {
            return QDateTime::fromMSecsSinceEpoch(nowMillis - ago, Qt::UTC).toString(Qt::ISODate);
        };
        // A win, a loss and an even trade. The even one has neither "net" nor "currency", which
        // covers a closed trade with no amount to show.
        routes.closedTrades.insert(id, {
            QJsonObject{{QStringLiteral("ticket"), base + 3}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                        {QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("open"), 2301.2},
                        {QStringLiteral("close"), 2314.8}, {QStringLiteral("net"), 136.0},
                        {QStringLiteral("currency"), QStringLiteral("USD")}, {QStringLiteral("result"), QStringLiteral("win")},
                        {QStringLiteral("closedAt"), closedAt(day)}},
            QJsonObject{{QStringLiteral("ticket"), base + 4}, {QStringLiteral("symbol"), QStringLiteral("GBPUSD")},
                        {QStringLiteral("side"), QStringLiteral("sell")}, {QStringLiteral("open"), 1.2655},
                        {QStringLiteral("close"), 1.2671}, {QStringLiteral("net"), -48.0},
                        {QStringLiteral("currency"), QStringLiteral("USD")}, {QStringLiteral("result"), QStringLiteral("loss")},
                        {QStringLiteral("closedAt"), closedAt(3 * day)}},
            QJsonObject{{QStringLiteral("ticket"), base + 5}, {QStringLiteral("symbol"), QStringLiteral("USDJPY")},
                        {QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("open"), 151.20},
                        {QStringLiteral("close"), 151.20}, {QStringLiteral("result"), QStringLiteral("even")},
                        {QStringLiteral("closedAt"), closedAt(6 * day)}},
        });
        // The rest of the month: more closed trades than the picker shows at once.
        QList<QJsonObject> &closed = routes.closedTrades[id];
        // With the three above, the account has 21 closed trades.
        for (int i = 0; i < 18; ++i) {
            // Every third row loses, starting with the second: 12 wins and 6 losses.
            const bool win = i % 3 != 1;
            const bool buy = i % 2 == 0;
            const double open = 2290.0 + 3.5 * i;
            // The price has to move with a winning buy or a losing sell and the other way
            // otherwise. For i = 1, a losing sell, it rises by 5: 2293.5 to 2298.5, with a "net"
            // of -50.
            const double move = (win == buy ? 1 : -1) * (4.0 + i % 5);
            // "net" is ten times the move. Each row closes at least 16 hours before the one above
            // it, since the added hours run from 0 to 8 and then start again, so the list stays
            // newest first.
            closed.append(QJsonObject{{QStringLiteral("ticket"), base + 10 + i}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                      {QStringLiteral("side"), buy ? QStringLiteral("buy") : QStringLiteral("sell")},
                                      {QStringLiteral("open"), open}, {QStringLiteral("close"), open + move},
                                      {QStringLiteral("net"), (win ? 1 : -1) * 10.0 * (4 + i % 5)},
                                      {QStringLiteral("currency"), QStringLiteral("USD")},
                                      {QStringLiteral("result"), win ? QStringLiteral("win") : QStringLiteral("loss")},
                                      {QStringLiteral("closedAt"), closedAt((7 + i) * day + 3600000LL * (i % 9))}});
        }
        // The day is taken in UTC, as the closing times are.
        const QDate today = QDateTime::fromMSecsSinceEpoch(nowMillis, Qt::UTC).date();
        // The losses and the result are derived from the other numbers, so they cannot disagree:
        // 24 trades with 16 wins give 8 losses, and a positive "net" gives "profit".
        auto pnl = [&](double net, qint64 trades, qint64 wins, double rate, double factor, const QDate &from) {
            return QJsonObject{{QStringLiteral("net"), net},
                               {QStringLiteral("result"), net > 0 ? QStringLiteral("profit") : net < 0 ? QStringLiteral("loss")
                                                                                                      : QStringLiteral("even")},
                               {QStringLiteral("trades"), trades},
                               {QStringLiteral("wins"), wins},
                               {QStringLiteral("losses"), trades - wins},
                               {QStringLiteral("winRate"), rate},
                               {QStringLiteral("profitFactor"), factor},
                               {QStringLiteral("currency"), QStringLiteral("USD")},
                               {QStringLiteral("account"), QStringLiteral("real")},
                               {QStringLiteral("fromDay"), from.toString(Qt::ISODate)},
                               {QStringLiteral("throughDay"), today.toString(Qt::ISODate)},
                               {QStringLiteral("checkedAt"), nowMillis}};
        };
        // These keys are the periods that composeRead and composePublish look up; a period missing
        // here is refused by both.
        routes.pnl.insert(id, {{QStringLiteral("day"), pnl(88.0, 3, 2, 66.7, 2.1, today)},
                               {QStringLiteral("month"), pnl(1240.5, 24, 16, 66.7, 1.9, QDate(today.year(), today.month(), 1))},
                               {QStringLiteral("all"), pnl(5310.0, 212, 131, 61.8, 1.6, today.addYears(-2))}});
    }
    return routes;
}

} // namespace dez::testing
