/*
 * Acts as a small broker for order ticket and position requests: each account has its own
 * positions, closed trades, request history and manual-trading flags, and the POST handler changes
 * them by action. A preview stores a record that a later submit must find, while a quick order or
 * a position confirmation records and sends in one request. Sends that end as filled go through
 * one booking step, so the next trading read shows the new book. Fields set by a test decide how
 * sends end, whether previews stay pending and whether answers get lost. The demo setup fills the
 * accounts and streams a moving quote from the same state.
 */
#include "testing/routes/ticket_routes.h"

#include "testing/routes/workspace_host_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/trading_frames.h"

#include <QTimer>
#include <QUuid>

#include <memory>

namespace dez::testing {

namespace {
const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");

QJsonObject errorBody(const QString &sentence)
{
    return QJsonObject{{QStringLiteral("error"), sentence}};
}

// A filled send as the broker book then shows it.
void book(TicketRoutes::Account &account, const QJsonObject &record)
{
    const QJsonObject input = record.value(u"input").toObject();
    const QJsonObject plan = record.value(u"plan").toObject();
    const QString action = input.value(u"action").toString();
    const QString identifier = input.value(u"position").toObject().value(u"identifier").toString();
    // No action in the input means a new order. The position takes the record's id as its
    // identifier, which is the name a later close or modify has to use, and its figures come from
    // the plan, not from the input.
    if (action.isEmpty()) {
        account.positions.append(TicketRoutes::position(record.value(u"id").toString(), input.value(u"side").toString(),
                                                        plan.value(u"volume").toDouble(), plan.value(u"entry").toDouble(), 0,
                                                        plan.value(u"stop").toDouble(), plan.value(u"target").toDouble()));
        return;
    }
    for (qsizetype i = 0; i < account.positions.size(); ++i) {
        QJsonObject held = account.positions.at(i).toObject();
        // If no held position has the identifier, the loop ends and the book stays as it was.
        if (held.value(u"identifier").toString() != identifier)
            continue;
        if (action == u"modify") {
            // Inserting an absent value removes the key, so a modify that leaves out the stop or
            // the target clears it from the held position.
            held.insert(QStringLiteral("stopLoss"), input.value(u"stop"));
            held.insert(QStringLiteral("takeProfit"), input.value(u"target"));
        } else {
            // Anything but a modify reduces the position. Closing 0.05 of 0.15 leaves about 0.1,
            // which is rounded to hundredths to remove the floating-point residue; closing 0.05 of
            // 0.05 leaves nothing and the row goes. The small tolerance keeps such a residue from
            // surviving as an open position.
            const double left = held.value(u"volume").toDouble() - plan.value(u"volume").toDouble();
            if (left <= 0.0000001) {
                account.positions.removeAt(i);
                return;
            }
            held.insert(QStringLiteral("volume"), std::round(left * 100) / 100);
        }
        account.positions.replace(i, held);
        return;
    }
}
} // namespace

// The handlers capture this, so the object has to outlive the requests the server passes to them.
TicketRoutes::TicketRoutes(ServerDouble &server)
    : m_server(&server)
{
    server.route(kGet, QStringLiteral("/api/trading"), [this](const LoggedRequest &r) {
        const QString id = accountOf(r);
        if (!accounts.contains(id))
            return reply(errorBody(QStringLiteral("Account not found")), 404);
        // The timing probe shares the path with the trading state and is told apart by its mode
        // alone.
        if (r.query.queryItemValue(QStringLiteral("mode")) == u"timing")
            return reply(timingAnswer(id));
        return reply(tradingAnswer(id, r.query.queryItemValue(QStringLiteral("symbol"))));
    });
    server.route(kPost, QStringLiteral("/api/trading"), [this](const LoggedRequest &r) {
        // The request is carried out before its answer can be lost. After the 502 below, the
        // record and any booking are already in place, as when a gateway fails behind a completed
        // send, and the client has to find the outcome in the history.
        DoubleReply answer = post(r);
        const QString action = r.json().value(u"action").toString();
        // Only a successful send uses up one loss; previews and refusals pass through. With
        // lostSendAnswers at 1, the first accepted quick order gets the 502 and the next is
        // answered normally.
        if (lostSendAnswers > 0 && answer.status == 200 && (action == u"quick" || action == u"submit" || action == u"position-confirm")) {
            --lostSendAnswers;
            return reply(errorBody(QStringLiteral("Bad gateway")), 502);
        }
        return answer;
    });
    server.route(kGet, kTradingStreamPath, [this](const LoggedRequest &) {
        return reply(QJsonObject{{QStringLiteral("grant"), QStringLiteral("grant-ticket")}});
    });
    // The socket has no script of its own: it opens silently, and its frames come from the feed
    // timer in addTicketDemo.
    server.socketRoute(kTradingStreamPath, SocketScript{});
}

QString TicketRoutes::accountOf(const LoggedRequest &request)
{
    const QString query = request.query.queryItemValue(QStringLiteral("accountId"));
    // The query parameter wins and the header is the fallback. With neither, the id is empty and
    // the callers' lookup decides, which ends in a 404 unless an account is stored under an empty
    // id.
    return query.isEmpty() ? QString::fromUtf8(request.header("x-dez-account-id")) : query;
}

DoubleReply TicketRoutes::reply(const QJsonObject &body, int status) const
{
    return DoubleReply::json(body, status).date(deviceNow());
}

void TicketRoutes::addAccount(const QString &id, const QString &login, const QString &server)
{
    Account account;
    account.login = login;
    account.server = server;
    // Manual trading starts on and one-tap starts off. These flags belong to the single account,
    // and the manual-access and one-tap actions switch them.
    account.manual = QJsonObject{{QStringLiteral("released"), true},       {QStringLiteral("ready"), true},
                                 {QStringLiteral("enabled"), true},        {QStringLiteral("instantEnabled"), false},
                                 {QStringLiteral("protocol"), 2},          {QStringLiteral("commandChannel"), false},
                                 {QStringLiteral("transport"), QStringLiteral("https")}};
    // Adding an id again replaces the whole account, including its positions and history.
    accounts.insert(id, account);
}

QJsonObject TicketRoutes::position(const QString &identifier, const QString &side, double volume, double openPrice,
                                   double profit, double stopLoss, double takeProfit)
{
    // The counter is shared by the whole process and is raised before use, so the first row gets
    // 880101 and no two rows share a ticket, whichever account they belong to. It is not reset
    // between tests, so expected ticket numbers depend on what ran before.
    static int tickets = 880100;
    return QJsonObject{{QStringLiteral("identifier"), identifier}, {QStringLiteral("ticket"), ++tickets},
                       {QStringLiteral("symbol"), QStringLiteral("XAUUSD")}, {QStringLiteral("side"), side},
                       {QStringLiteral("volume"), volume}, {QStringLiteral("openPrice"), openPrice},
                       {QStringLiteral("stopLoss"), stopLoss}, {QStringLiteral("takeProfit"), takeProfit},
                       {QStringLiteral("profit"), profit}};
}

QJsonObject TicketRoutes::tradingAnswer(const QString &accountId, const QString &symbol) const
{
    const Account account = accounts.value(accountId);
    // Without a requested symbol the first listed one is quoted; an empty list gives an empty
    // symbol.
    const QString quoted = symbol.isEmpty() ? symbols.value(0) : symbol;
    QJsonObject answer = tradingStateAnswer(accountId, account.login, account.server, deviceNowMillis(), generation,
                                            account.manual, quoted, bid, spread, account.history);
    // These inserts come after the common answer is built and replace whatever it set under the
    // same keys.
    answer.insert(QStringLiteral("provider"), provider);
    answer.insert(QStringLiteral("broker"), broker);
    answer.insert(QStringLiteral("symbols"), QJsonArray::fromStringList(symbols));
    answer.insert(QStringLiteral("positions"), account.positions);
    // With no closed trades the key is left as the common answer has it. The currency is added
    // only to the outgoing rows, so the stored trades stay without it.
    if (!account.closedTrades.isEmpty()) {
        QJsonArray closed;
        for (const QJsonValue &trade : account.closedTrades) {
            QJsonObject row = trade.toObject();
            row.insert(QStringLiteral("currency"), QStringLiteral("USD"));
            closed.append(row);
        }
        answer.insert(QStringLiteral("closedTrades"), closed);
    }
    if (editTrading)
        editTrading(answer);
    return answer;
}

QJsonObject TicketRoutes::timingAnswer(const QString &accountId) const
{
    const Account account = accounts.value(accountId);
    QJsonObject probe{{QStringLiteral("login"), account.login},
                      {QStringLiteral("server"), account.server},
                      {QStringLiteral("readOnly"), true},
                      {QStringLiteral("nativeRoundTripMs"), nativeRoundTripMs}};
    QJsonObject answer{{QStringLiteral("probe"), probe}};
    // Without scripted stages the whole "_timing" object is left out, so a client can be tested
    // against both forms.
    if (!timingStages.isEmpty())
        answer.insert(QStringLiteral("_timing"), QJsonObject{{QStringLiteral("stages"), timingStages}});
    if (editTiming)
        editTiming(answer);
    return answer;
}

DoubleReply TicketRoutes::post(const LoggedRequest &request)
{
    const QString accountId = accountOf(request);
    if (!accounts.contains(accountId))
        return reply(errorBody(QStringLiteral("Account not found")), 404);
    // A reference, so the changes below reach the stored account. The check above has to come
    // first, because the index operator would create an account for an unknown id.
    Account &account = accounts[accountId];
    const QJsonObject body = request.json();
    const QString action = body.value(u"action").toString();
    // Login and server are optional in the body, but one that is sent must match the account. The
    // check precedes every action, so a mismatch changes nothing.
    if ((body.contains(QStringLiteral("login")) && body.value(u"login").toString() != account.login)
        || (body.contains(QStringLiteral("server")) && body.value(u"server").toString() != account.server))
        return reply(errorBody(QStringLiteral("Account changed. Review the selected account before submitting.")), 409);
    const qint64 now = deviceNowMillis();
    // Only the JSON value true confirms; the text "true" or the number 1 does not.
    const bool confirmed = body.value(u"confirm") == QJsonValue(true);

    if (action == u"preview" || action == u"quick") {
        if (action == u"quick" && !confirmed)
            return reply(errorBody(QStringLiteral("Confirm one-tap orders first.")), 400);
        const QJsonObject input = body.value(u"input").toObject();
        // The client's own id is kept so that it can recognise its record in the history even when
        // the answer never arrived.
        QString id = body.value(u"id").toString();
        if (id.isEmpty())
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject record = previewOrderRecord(id, generation, input, now, bid, spread, previewLifetimeMs);
        const QString change = input.value(u"action").toString();
        // A close or modify refers to a held position, so the plan worked out for a new order is
        // overwritten. The volume is closeVolume for a partial close, otherwise that of the whole
        // position.
        if (!change.isEmpty()) {
            const QJsonObject held = input.value(u"position").toObject();
            QJsonObject plan = record.value(u"plan").toObject();
            plan.insert(QStringLiteral("volume"), input.contains(QStringLiteral("closeVolume")) ? input.value(u"closeVolume")
                                                                                             : held.value(u"volume"));
            // A position is left at the opposite price: with bid 2000 and spread 0.3, a buy closes
            // at 2000 and a sell at 2000.3.
            plan.insert(QStringLiteral("entry"), held.value(u"side").toString() == u"buy" ? bid : bid + spread);
            plan.insert(QStringLiteral("stop"), input.value(u"stop"));
            plan.insert(QStringLiteral("target"), input.value(u"target"));
            plan.insert(QStringLiteral("slippage"), input.value(u"slippage"));
            record.insert(QStringLiteral("plan"), plan);
        }
        // Runs before the record is stored or booked, so an edit to the plan also reaches the
        // history and the resulting position. On a quick order the status, phase and result are
        // then overwritten.
        if (editPreview)
            editPreview(record);
        if (action == u"quick") {
            record.insert(QStringLiteral("status"), sendStatus);
            record.insert(QStringLiteral("phase"), QStringLiteral("send"));
            record.insert(QStringLiteral("result"), QJsonObject{{QStringLiteral("message"), sendMessage}});
            // History is kept newest first. The record is stored whatever sendStatus is, but only
            // "filled" touches the positions.
            account.history.prepend(record);
            if (sendStatus == u"filled")
                book(account, record);
            return reply(QJsonObject{{QStringLiteral("order"), record}});
        }
        if (!pendingPreviews) {
            account.history.prepend(record);
            return reply(QJsonObject{{QStringLiteral("order"), record}});
        }
        // The history gets the final state at once, while the answer still says "checking". A
        // client learns the end by reading the trading state again, and only a pendingEnd of
        // "preview" leaves a record that can be submitted.
        QJsonObject later = record;
        later.insert(QStringLiteral("status"), pendingEnd);
        if (pendingEnd != u"preview")
            later.insert(QStringLiteral("result"),
                         QJsonObject{{QStringLiteral("message"), QStringLiteral("The broker refused the review.")}});
        account.history.prepend(later);
        record.insert(QStringLiteral("status"), QStringLiteral("checking"));
        return reply(QJsonObject{{QStringLiteral("pending"), true}, {QStringLiteral("order"), record}});
    }
    if (action == u"submit") {
        const QString id = body.value(u"id").toString();
        // Without confirmation the loop never starts, so the request ends in the same 409 as an
        // unknown id.
        for (qsizetype i = 0; confirmed && i < account.history.size(); ++i) {
            QJsonObject record = account.history.at(i).toObject();
            // A record can be sent only while its status is "preview". Once it is filled, a second
            // submit with the same id finds nothing and gets 409, so the order is not booked
            // twice.
            if (record.value(u"id").toString() != id || record.value(u"status").toString() != u"preview")
                continue;
            const bool change = record.value(u"input").toObject().value(u"action").toString() == u"modify";
            // A filled modify is recorded as "applied", since it trades no volume; a filled close
            // stays "filled". The booking below therefore tests sendStatus and not the record's
            // status, or modifies would never reach the positions.
            record.insert(QStringLiteral("status"), change && sendStatus == u"filled" ? QStringLiteral("applied") : sendStatus);
            record.insert(QStringLiteral("phase"), QStringLiteral("send"));
            record.insert(QStringLiteral("updatedAt"), now);
            record.insert(QStringLiteral("result"), QJsonObject{{QStringLiteral("message"), sendMessage}});
            account.history.replace(i, record);
            if (sendStatus == u"filled")
                book(account, record);
            return reply(QJsonObject{{QStringLiteral("order"), record}});
        }
        return reply(errorBody(QStringLiteral("Unknown broker request.")), 409);
    }
    if (action == u"position-confirm") {
        const QJsonObject input = body.value(u"input").toObject();
        const QString change = input.value(u"action").toString();
        // Going through a variant lets numeric and text identifiers compare equal: 42 and "42"
        // both read as "42".
        const QString identifier = input.value(u"position").toObject().value(u"identifier").toVariant().toString();
        bool listed = false;
        for (const QJsonValue &held : std::as_const(account.positions))
            listed = listed || held.toObject().value(u"identifier").toVariant().toString() == identifier;
        if (!confirmed || (change != u"close" && change != u"modify") || !listed)
            return reply(errorBody(QStringLiteral("Review the position again.")), 409);
        const QString id = body.value(u"id").toString();
        // This action has no preview status to use up, so an id already in the history is what
        // marks a repeat. A client that retries after a lost answer gets this 409 and not a second
        // change.
        for (const QJsonValue &sent : std::as_const(account.history)) {
            if (sent.toObject().value(u"id").toString() == id)
                return reply(errorBody(QStringLiteral("This request was already sent.")), 409);
        }
        QJsonObject record = previewOrderRecord(id, generation, input, now, bid, spread, previewLifetimeMs);
        QJsonObject plan = record.value(u"plan").toObject();
        // The volume is the one the client sent with the position, so a close here takes all of
        // what it saw; closeVolume is not read.
        plan.insert(QStringLiteral("volume"), input.value(u"position").toObject().value(u"volume"));
        plan.insert(QStringLiteral("stop"), input.value(u"stop"));
        plan.insert(QStringLiteral("target"), input.value(u"target"));
        record.insert(QStringLiteral("plan"), plan);
        record.insert(QStringLiteral("status"),
                      change == u"modify" && confirmStatus == u"filled" ? QStringLiteral("applied") : confirmStatus);
        record.insert(QStringLiteral("phase"), QStringLiteral("send"));
        record.insert(QStringLiteral("result"), QJsonObject{{QStringLiteral("message"), confirmMessage}});
        account.history.prepend(record);
        if (confirmStatus == u"filled") {
            // The positions are copied before booking because a full close removes the row. The
            // copy still has it, and a filled close puts that row, with the profit it last showed,
            // at the front of the closed trades.
            const QJsonArray before = account.positions;
            book(account, record);
            for (const QJsonValue &held : before) {
                const QJsonObject closed = held.toObject();
                if (change == u"close" && closed.value(u"identifier").toVariant().toString() == identifier)
                    account.closedTrades.prepend(closed);
            }
        }
        return reply(QJsonObject{{QStringLiteral("order"), record}});
    }
    if (action == u"one-tap" || action == u"manual-access") {
        const bool enabled = body.value(u"enabled") == QJsonValue(true);
        // Only switching on needs a confirmation. Any "enabled" value other than true counts as
        // off and goes through without one.
        if (enabled && !confirmed)
            return reply(errorBody(QStringLiteral("Confirm the change first.")), 400);
        account.manual.insert(action == u"one-tap" ? QStringLiteral("instantEnabled") : QStringLiteral("enabled"), enabled);
        return reply(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("manual"), account.manual}});
    }
    return reply(errorBody(QStringLiteral("Unknown trading action.")), 400);
}

TicketRoutes &addTicketDemo(ServerDouble &server, const QList<QJsonObject> &accounts)
{
    // Lives as long as the server: the feed timer, its child, holds it.
    auto routes = std::make_shared<TicketRoutes>(server);
    for (const QJsonObject &account : accounts) {
        const QString id = account.value(u"id").toString();
        routes->addAccount(id, account.value(u"login").toString(), account.value(u"server").toString());
        // The buy has a stop and a target, while the sell relies on the defaults for both.
        // Prefixing the account id keeps identifiers distinct between accounts. The profits are
        // fixed figures and do not follow the moving bid.
        routes->accounts[id].positions = QJsonArray{TicketRoutes::position(id + QStringLiteral("-p1"), QStringLiteral("buy"), 0.15, 1994.2, 87.45, 1985.0, 2015.0),
                                                    TicketRoutes::position(id + QStringLiteral("-p2"), QStringLiteral("sell"), 0.05, 2004.8, 22.10)};
        routes->accounts[id].closedTrades = QJsonArray{
            TicketRoutes::position(id + QStringLiteral("-c1"), QStringLiteral("buy"), 0.10, 1988.4, 41.30, 1982.0, 1992.5),
            TicketRoutes::position(id + QStringLiteral("-c2"), QStringLiteral("sell"), 0.20, 1996.1, -18.60, 1999.0, 1990.0)};
    }
    auto *feed = new QTimer(&server);
    auto sequence = std::make_shared<qint64>(0);
    QObject::connect(feed, &QTimer::timeout, &server, [&server, routes, sequence] {
        ++*sequence;
        // Five ticks move the bid by 0, +0.10, -0.05, +0.05 and -0.10, which adds up to nothing,
        // so it stays close to its starting value however long the demo runs.
        routes->bid += ((*sequence * 7) % 5 - 2) * 0.05;
        for (DoubleSocket *socket : server.sockets(kTradingStreamPath)) {
            const QUrlQuery query = socket->handshake().query;
            const QString id = query.queryItemValue(QStringLiteral("accountId"));
            // Sockets that are closed, belong to an unknown account or ask for a channel get no
            // quote frame. The account check also has to precede the index lookup below, which
            // would otherwise add an entry.
            if (!socket->isOpen() || !routes->accounts.contains(id) || query.hasQueryItem(QStringLiteral("channel")))
                continue;
            const TicketRoutes::Account &account = routes->accounts[id];
            // Quote and spec are taken from the answer a GET would give for this symbol, so stream
            // and read agree, including changes made by editTrading. Positions come straight from
            // the account and bypass that hook.
            const QJsonObject state = routes->tradingAnswer(id, query.queryItemValue(QStringLiteral("symbol")));
            QJsonObject frame = quoteFrame(*sequence, deviceNowMillis(), query.queryItemValue(QStringLiteral("symbol")),
                                           account.login, account.server);
            QJsonObject market = frame.value(u"market").toObject();
            market.insert(QStringLiteral("quote"), state.value(u"quote"));
            market.insert(QStringLiteral("spec"), state.value(u"spec"));
            market.insert(QStringLiteral("positions"), account.positions);
            frame.insert(QStringLiteral("market"), market);
            socket->sendJson(frame);
        }
    });
    feed->start(1000);
    return *routes;
}

void showDeskBook(WorkspaceHostRoutes &host, const TicketRoutes &desk)
{
    // The desk is captured by reference and must outlive the host's use of this function. Each
    // call reads the current positions: a known account without any gives an empty array, an
    // unknown one gives no value.
    host.book = [&desk](const QString &accountId) -> std::optional<QJsonArray> {
        if (!desk.accounts.contains(accountId))
            return std::nullopt;
        return desk.accounts.value(accountId).positions;
    };
}

} // namespace dez::testing
