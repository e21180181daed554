/*
 * Simulates the fund endpoint in memory: a plain GET answers one JSON object, FundState::view, and
 * the POST actions edit that same object. Its "state" decides which actions are accepted. When
 * `plays` is set, confirming a transfer and paying a take-out happen at the start of a plain GET,
 * once the record is old enough, so nothing advances until the view is read. Records name their
 * pictures by id, and the bytes sit in a separate map. Money is kept in whole cents and rates in
 * basis points.
 */
#include "testing/routes/fund_routes.h"

#include "testing/server_double.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>

namespace dez::testing {

namespace {

DoubleReply fundRefusal(const QString &sentence, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}}, status);
}

// The service day is counted at a fixed UTC+7: 18:00 UTC on one date is already 01:00 of the next
// date here.
QString fundTodayOf(qint64 nowMillis)
{
    return QDateTime::fromMSecsSinceEpoch(nowMillis, QTimeZone(7 * 3600)).date().toString(Qt::ISODate);
}

// Takes and gives ISO dates, and QDate carries over month ends: "2024-01-31" plus 1 is
// "2024-02-01".
QString fundDayAfter(const QString &day, int days)
{
    return QDate::fromString(day, Qt::ISODate).addDays(days).toString(Qt::ISODate);
}

// A contract before any money has arrived: 25,000.00 planned, nothing invested. The basis points
// match the terms text, 2000 for the 20% fee and 1000 for the 10% loss limit. fundRunHistory later
// fills in the balances and replaces "lockUntil".
QJsonObject fundContract(const QString &today)
{
    return QJsonObject{{QStringLiteral("plannedCents"), 2500000},
                       {QStringLiteral("investedCents"), 0},
                       {QStringLiteral("balanceCents"), 0},
                       {QStringLiteral("feeBps"), 2000},
                       {QStringLiteral("lossLimitBps"), 1000},
                       {QStringLiteral("lockMonths"), 3},
                       {QStringLiteral("noticeDays"), 3},
                       {QStringLiteral("minimumCents"), 500000},
                       {QStringLiteral("canTakeOut"), false},
                       {QStringLiteral("lockUntil"), QDate::fromString(today, Qt::ISODate).addMonths(3).toString(Qt::ISODate)}};
}

// Declared ahead because fundGet calls it, while its definition needs fundConfirm and fundPayOut,
// which come later.
void fundPlay(FundState &state);

// Answers a request that asks for a picture; passes on the other views (a chat's application).
DoubleReply fundGet(FundState &state, const LoggedRequest &request)
{
    const QString view = request.query.queryItemValue(QStringLiteral("view"));
    if (view.isEmpty()) {
        // Must run before the view is answered, so that a transfer or take-out that has come due
        // already shows in this same read.
        fundPlay(state);
        return DoubleReply::json(state.view);
    }
    if (view != u"picture")
        return DoubleReply::passedOn();
    const QString id = request.query.queryItemValue(QStringLiteral("id"));
    const auto found = state.pictures.constFind(id);
    if (found == state.pictures.constEnd())
        return fundRefusal(QStringLiteral("Picture not found."), 404);
    // The bytes travel as base64 text inside the JSON, the same form in which fundStorePicture
    // takes them.
    return DoubleReply::json(QJsonObject{{QStringLiteral("mime"), found->first},
                                         {QStringLiteral("data"), QString::fromLatin1(found->second.toBase64())}});
}

// Turns a posted base64 picture into a stored one and gives its id. Broken base64, empty data or
// bytes that QImage cannot read give nullopt, and then no id is used up.
std::optional<QString> fundStorePicture(FundState &state, const QJsonValue &value)
{
    const auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty() || QImage::fromData(bytes.decoded).isNull())
        return std::nullopt;
    const QString id = fundRecordId(state.next++);
    state.pictures.insert(id, {QStringLiteral("image/jpeg"), bytes.decoded});
    return id;
}

// A `now` of 0 means the real clock; any other value freezes time at that moment, which keeps the
// stamps of new records predictable.
qint64 fundNow(const FundState &state)
{
    return state.now ? state.now : QDateTime::currentMSecsSinceEpoch();
}

// A missing key or a value that is not a number reads as 0. JSON numbers are doubles, which hold
// whole cents exactly up to 2^53.
qint64 fundCents(const QJsonObject &object, QStringView key)
{
    return qint64(object.value(key).toDouble());
}

// The invested amount left after a take-out. Without a loss the sum comes straight off: invested
// 1,000,000, balance 1,200,000, take 300,000 leaves 700,000. After a loss it shrinks in
// proportion: invested 1,000,000, balance 800,000, take 200,000 is a quarter, so 750,000 stays.
// The test for a positive balance keeps the division from running on zero.
qint64 fundStays(qint64 takeOut, qint64 balance, qint64 invested)
{
    if (balance >= invested)
        return std::max<qint64>(0, invested - takeOut);
    return balance > 0 ? invested - invested * takeOut / balance : 0;
}

// Works on its own copy of the list, so the caller has to insert the result back into the view.
// Prepending keeps the lists newest first.
QJsonArray fundPrepend(QJsonArray list, const QJsonObject &item)
{
    list.prepend(item);
    return list;
}

// The moment of a service day at a time of day, UTC+7.
qint64 fundMomentOf(const QDate &day, int hour)
{
    return QDateTime(day, QTime(hour, 0), QTimeZone(7 * 3600)).toMSecsSinceEpoch();
}

// Kelvaro confirms a reported transfer.
void fundConfirm(FundState &state, const QJsonObject &deposit)
{
    QJsonArray deposits = state.view.value(u"deposits").toArray();
    for (qsizetype i = 0; i < deposits.size(); ++i) {
        // toObject() gives a copy, so the changed item has to be written back into the array, and
        // the array back into the view below.
        QJsonObject item = deposits[i].toObject();
        if (item.value(u"id") == deposit.value(u"id")) {
            item.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
            deposits[i] = item;
        }
    }
    state.view.insert(QStringLiteral("deposits"), deposits);
    // With the open deposit gone, fundPlay finds nothing to confirm at the next read; otherwise
    // the same money would be counted again.
    state.view.remove(QStringLiteral("deposit"));
    // The first transfer starts the contract: fundRunHistory writes the balances itself, so the
    // additions below are for later transfers only. The deposits are already back in the view at
    // this point, and since the list is not empty, fundRunHistory keeps it.
    if (state.view.value(u"state").toString() == u"deposit") {
        state.view.insert(QStringLiteral("state"), QStringLiteral("active"));
        fundRunHistory(state, 70);
        return;
    }
    const QString today = state.view.value(u"today").toString();
    const qint64 amount = fundCents(deposit, u"amountCents");
    QJsonObject contract = state.view.value(u"contract").toObject();
    // Added money raises balance and invested amount alike. With 2,500,000 invested and a balance
    // of 2,450,000, adding 500,000 gives 3,000,000 and 2,950,000, so an earlier loss of 50,000
    // stays visible.
    const qint64 balance = fundCents(contract, u"balanceCents") + amount;
    contract.insert(QStringLiteral("investedCents"), double(fundCents(contract, u"investedCents") + amount));
    contract.insert(QStringLiteral("balanceCents"), double(balance));
    contract.insert(QStringLiteral("waitingCents"), double(fundCents(contract, u"waitingCents") + amount));
    // Read again after the insert above, so that the loss floor follows the new total: 3,000,000
    // invested at 1000 basis points ends under 2,700,000.
    const qint64 invested = fundCents(contract, u"investedCents");
    contract.insert(QStringLiteral("endsUnderCents"), double(invested - invested * fundCents(contract, u"lossLimitBps") / 10000));
    // Added money starts the lock again.
    contract.insert(QStringLiteral("lockUntil"),
                    QDate::fromString(today, Qt::ISODate).addMonths(contract.value(u"lockMonths").toInt(3)).toString(Qt::ISODate));
    contract.insert(QStringLiteral("canTakeOut"), false);
    state.view.insert(QStringLiteral("contract"), contract);
    state.view.insert(QStringLiteral("entries"),
                      fundPrepend(state.view.value(u"entries").toArray(),
                                  QJsonObject{{QStringLiteral("kind"), QStringLiteral("deposit")},
                                              {QStringLiteral("amountCents"), double(amount)},
                                              {QStringLiteral("balanceAfterCents"), double(balance)},
                                              {QStringLiteral("at"), double(fundNow(state))},
                                              {QStringLiteral("date"), today}}));
}

// Kelvaro pays a take-out request; taking everything ends the contract.
void fundPayOut(FundState &state, const QJsonObject &withdrawal)
{
    const QString today = state.view.value(u"today").toString();
    QJsonObject contract = state.view.value(u"contract").toObject();
    // Both figures are taken before anything changes; the payout, the ledger entry and the new
    // contract values are all worked out from them.
    const qint64 balance = fundCents(contract, u"balanceCents");
    const qint64 invested = fundCents(contract, u"investedCents");
    const bool everything = withdrawal.value(u"everything").toBool();
    // A request for everything carries no amount of its own, so it pays the balance as it stands
    // now, with any money added since the request.
    const qint64 amount = everything ? balance : fundCents(withdrawal, u"amountCents");
    // The payout shows the slip stored under record 901, which fundRunHistory puts among the
    // pictures.
    state.view.insert(QStringLiteral("payouts"),
                      fundPrepend(state.view.value(u"payouts").toArray(),
                                  QJsonObject{{QStringLiteral("id"), fundRecordId(state.next++)},
                                              {QStringLiteral("kind"), QStringLiteral("withdrawal")},
                                              {QStringLiteral("status"), QStringLiteral("paid")},
                                              {QStringLiteral("amountCents"), double(amount)},
                                              {QStringLiteral("reportDate"), today},
                                              {QStringLiteral("picture"), fundRecordId(901)},
                                              {QStringLiteral("paidAt"), double(fundNow(state))}}));
    // In the ledger money going out is negative, while the payout above carries the same amount as
    // a positive number.
    state.view.insert(QStringLiteral("entries"),
                      fundPrepend(state.view.value(u"entries").toArray(),
                                  QJsonObject{{QStringLiteral("kind"), QStringLiteral("withdrawal")},
                                              {QStringLiteral("note"), everything ? QStringLiteral("The whole balance")
                                                                                  : QStringLiteral("Part of the balance")},
                                              {QStringLiteral("amountCents"), double(-amount)},
                                              {QStringLiteral("balanceAfterCents"), double(balance - amount)},
                                              {QStringLiteral("at"), double(fundNow(state))},
                                              {QStringLiteral("date"), today}}));
    // Clears the request so that the next read does not pay it a second time.
    state.view.remove(QStringLiteral("withdrawal"));
    // The closing figures move to fields of their own before the balance is set to zero, so an
    // ended contract can still show what it held.
    if (everything) {
        contract.insert(QStringLiteral("endedOn"), today);
        contract.insert(QStringLiteral("endReason"), QStringLiteral("exit"));
        contract.insert(QStringLiteral("endedInvestedCents"), double(invested));
        contract.insert(QStringLiteral("endedBalanceCents"), double(balance));
        contract.insert(QStringLiteral("balanceCents"), 0);
        contract.insert(QStringLiteral("canTakeOut"), false);
        state.view.insert(QStringLiteral("state"), QStringLiteral("ended"));
    } else {
        contract.insert(QStringLiteral("balanceCents"), double(balance - amount));
        // Needs the balance from before the payment, because fundStays works out the share taken
        // from it.
        contract.insert(QStringLiteral("investedCents"), double(fundStays(amount, balance, invested)));
    }
    state.view.insert(QStringLiteral("contract"), contract);
}

// What the service has done by itself since the last read.
void fundPlay(FundState &state)
{
    if (!state.plays)
        return;
    const qint64 now = fundNow(state);
    // The deposit comes first: one read can confirm a transfer and then pay a take-out, and a
    // take-out of everything then includes the money just confirmed.
    const QJsonObject deposit = state.view.value(u"deposit").toObject();
    if (!deposit.isEmpty() && now - fundCents(deposit, u"createdAt") >= state.confirmAfterMs)
        fundConfirm(state, deposit);
    const QJsonObject withdrawal = state.view.value(u"withdrawal").toObject();
    // The state is read again here, after fundConfirm may have changed it, and a take-out is paid
    // only while the contract is active.
    if (!withdrawal.isEmpty() && state.view.value(u"state").toString() == u"active"
        && now - fundCents(withdrawal, u"createdAt") >= state.payAfterMs)
        fundPayOut(state, withdrawal);
}

// Carries out one action of the member. Each branch checks the state first or before it changes
// the view, and a refusal returns at once: 409 when the action does not fit the present state, 400
// when the input is wrong. Reaching the end answers {"ok": true}, with "chat" added for an
// application.
DoubleReply fundPost(FundState &state, const QJsonObject &body)
{
    const QString action = body.value(u"action").toString();
    const QString fundState = state.view.value(u"state").toString();
    const QString today = state.view.value(u"today").toString();
    // A copy: a branch that changes the contract has to insert it into the view again, or the
    // change is lost.
    QJsonObject contract = state.view.value(u"contract").toObject();
    QJsonObject answer{{QStringLiteral("ok"), true}};
    if (action == u"apply") {
        // A member whose contract has ended may apply anew, and so may one who withdrew an
        // application, since that returns the state to "locked".
        if (fundState != u"locked" && fundState != u"ended")
            return fundRefusal(QStringLiteral("You already applied."), 409);
        const qint64 cents = qint64(body.value(u"amountCents").toDouble());
        // The limit comes from the same rules the member is shown, with 500000 cents when the view
        // has none. An amount equal to the minimum is accepted.
        const qint64 minimum = qint64(state.view.value(u"rules").toObject().value(u"minimumCents").toDouble(500000));
        if (body.value(u"phone").toString().isEmpty() || body.value(u"telegram").toString().isEmpty() || cents < minimum)
            return fundRefusal(QStringLiteral("Check the phone, Telegram and amount."), 400);
        state.view.insert(QStringLiteral("application"),
                          QJsonObject{{QStringLiteral("id"), fundRecordId(state.next++)},
                                      {QStringLiteral("phone"), body.value(u"phone")},
                                      {QStringLiteral("telegram"), body.value(u"telegram")},
                                      {QStringLiteral("status"), QStringLiteral("pending")},
                                      {QStringLiteral("amountCents"), double(cents)},
                                      {QStringLiteral("createdAt"), double(fundNow(state))},
                                      {QStringLiteral("name"), QStringLiteral("Sok Dara")}});
        state.view.insert(QStringLiteral("state"), QStringLiteral("applied"));
        answer.insert(QStringLiteral("chat"), true);
    } else if (action == u"withdraw-application") {
        QJsonObject application = state.view.value(u"application").toObject();
        // The id has to match as well as the state, so a late request about an earlier application
        // cannot withdraw the present one.
        if (fundState != u"applied" || application.value(u"id") != body.value(u"id"))
            return fundRefusal(QStringLiteral("This application is no longer open."), 409);
        application.insert(QStringLiteral("status"), QStringLiteral("withdrawn"));
        state.view.insert(QStringLiteral("application"), application);
        state.view.insert(QStringLiteral("state"), QStringLiteral("locked"));
    } else if (action == u"agree") {
        const QJsonValue version = state.view.value(u"terms").toObject().value(u"version");
        // "agree" must be the JSON value true, not 1 or "true", and the version must equal the one
        // in the view, so nobody agrees to a text that has since been replaced.
        if (fundState != u"terms" || body.value(u"agree") != QJsonValue(true) || body.value(u"version") != version)
            return fundRefusal(QStringLiteral("These terms are not the current ones. Read them again."), 409);
        // fundRunHistory keeps this stamp when it finds one, so the running contract shows the
        // moment the member really agreed.
        contract.insert(QStringLiteral("termsAgreedAt"), double(fundNow(state)));
        state.view.insert(QStringLiteral("contract"), contract);
        state.view.insert(QStringLiteral("state"), QStringLiteral("deposit"));
    } else if (action == u"deposit") {
        const QString kind = body.value(u"kind").toString();
        // "first" fits only the state "deposit" and "add" only "active"; any other pairing is
        // refused, such as "add" before the contract runs.
        if (!((kind == u"first" && fundState == u"deposit") || (kind == u"add" && fundState == u"active")))
            return fundRefusal(QStringLiteral("No transfer is expected now."), 409);
        const auto picture = fundStorePicture(state, body.value(u"picture"));
        if (!picture || body.value(u"amountCents").toDouble() <= 0)
            return fundRefusal(QStringLiteral("Upload the screenshot of your transfer."), 400);
        // The transfer waits until fundPlay finds it old enough by "createdAt". It counts from the
        // day after the view's "today".
        const QJsonObject deposit{{QStringLiteral("id"), fundRecordId(state.next++)},
                                  {QStringLiteral("status"), QStringLiteral("waiting")},
                                  {QStringLiteral("picture"), *picture},
                                  {QStringLiteral("amountCents"), body.value(u"amountCents")},
                                  {QStringLiteral("createdAt"), double(fundNow(state))},
                                  {QStringLiteral("countsFrom"), fundDayAfter(today, 1)}};
        // The transfer is kept twice: "deposit" is the open one that fundPlay watches, "deposits"
        // is the history. fundConfirm finds the history item through the shared id.
        state.view.insert(QStringLiteral("deposit"), deposit);
        QJsonArray deposits = state.view.value(u"deposits").toArray();
        // A new screenshot for the transfer that waits takes the place of the old one.
        if (!deposits.isEmpty() && deposits.first().toObject().value(u"status").toString() == u"waiting")
            deposits.removeFirst();
        deposits.prepend(deposit);
        state.view.insert(QStringLiteral("deposits"), deposits);
    } else if (action == u"take-out") {
        // Four conditions must hold together: a running contract, a lock that is over, a bank to
        // pay to, and no other request still open.
        if (fundState != u"active" || !contract.value(u"canTakeOut").toBool() || !contract.value(u"bank").isObject()
            || state.view.value(u"withdrawal").isObject())
            return fundRefusal(QStringLiteral("Money cannot be taken out now."), 409);
        const bool everything = body.value(u"everything").toBool();
        const qint64 cents = fundCents(body, u"amountCents");
        const qint64 balance = fundCents(contract, u"balanceCents");
        // A part must be smaller than the balance and leave at least the minimum invested. With
        // 2,500,000 as both balance and invested amount and a minimum of 500,000, taking 2,000,000
        // passes and 2,000,001 is refused. The range is tested first, so fundStays only sees a
        // part of a positive balance.
        if (!everything
            && (cents < 1 || cents >= balance
                || fundStays(cents, balance, fundCents(contract, u"investedCents")) < fundCents(contract, u"minimumCents")))
            return fundRefusal(QStringLiteral("This amount cannot be taken out. Choose All to take everything."), 400);
        QJsonObject withdrawal{{QStringLiteral("id"), fundRecordId(state.next++)},
                               {QStringLiteral("dueOn"), fundDayAfter(today, contract.value(u"noticeDays").toInt(3))},
                               {QStringLiteral("everything"), everything},
                               {QStringLiteral("createdAt"), double(fundNow(state))}};
        // Left out for a take-out of everything, because the balance may still change before
        // fundPayOut reads it.
        if (!everything)
            withdrawal.insert(QStringLiteral("amountCents"), body.value(u"amountCents"));
        state.view.insert(QStringLiteral("withdrawal"), withdrawal);
    } else if (action == u"take-out-cancel") {
        // A paid request is gone from the view, so a cancel that arrives late with its id no
        // longer matches and gets the 409.
        if (state.view.value(u"withdrawal").toObject().value(u"id") != body.value(u"id"))
            return fundRefusal(QStringLiteral("This request is no longer open."), 409);
        state.view.remove(QStringLiteral("withdrawal"));
    } else if (action == u"bank") {
        const QString name = body.value(u"name").toString().trimmed();
        const auto picture = fundStorePicture(state, body.value(u"picture"));
        // The name is measured after trimming, so spaces alone do not pass. Input is checked
        // before the state: a bad picture answers 400 even when there is no contract.
        if (name.size() < 2 || !picture)
            return fundRefusal(QStringLiteral("Enter the name and choose the QR picture."), 400);
        if (fundState != u"deposit" && fundState != u"active")
            return fundRefusal(QStringLiteral("There is no contract to pay out to."), 409);
        // Replaces the earlier bank details as a whole. Those given in the state "deposit" survive
        // the start of the contract, since fundRunHistory adds a bank only when there is none.
        contract.insert(QStringLiteral("bank"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("picture"), *picture}});
        state.view.insert(QStringLiteral("contract"), contract);
    } else {
        return fundRefusal(QStringLiteral("Unknown fund action."), 400);
    }
    return DoubleReply::json(answer);
}

} // namespace

// The handlers hold weak pointers, so the installed routes do not keep the state alive. Once its
// owners are gone, a GET is passed on to other routes and a POST answers 503.
FundRoutes::FundRoutes(ServerDouble &server, FundState state)
    : m_state(std::make_shared<FundState>(std::move(state)))
{
    const std::weak_ptr<FundState> weak = m_state;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/fund"), [weak](const LoggedRequest &request) {
        const auto state = weak.lock();
        return state ? fundGet(*state, request) : DoubleReply::passedOn();
    });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/fund"), [weak](const LoggedRequest &request) {
        const auto state = weak.lock();
        if (!state)
            return fundRefusal(QStringLiteral("Not available."), 503);
        const QJsonObject body = request.json();
        // Recorded before anything is decided, so `posts` also holds the repeated and the refused
        // requests, in order of arrival.
        state->posts.append(body);
        const QString requestId = body.value(u"requestId").toString();
        // A retry with the same "requestId" gets the first answer again and changes nothing, so a
        // transfer sent twice is recorded once.
        if (!requestId.isEmpty() && state->answered.contains(requestId))
            return DoubleReply::json(state->answered.value(requestId));
        DoubleReply reply = fundPost(*state, body);
        // Only successes are remembered; after a refusal the same id may be sent again with
        // corrected input and is then handled anew.
        if (!requestId.isEmpty() && reply.status == 200)
            state->answered.insert(requestId, QJsonDocument::fromJson(reply.body).object());
        return reply;
    });
}

// Gives ids in the form of a UUID, with the number in the last group padded to twelve decimal
// digits: 901 ends in "000000000901". The same number gives the same id, which lets records refer
// to a picture by its number.
QString fundRecordId(int n)
{
    return QStringLiteral("6b1f0c3e-5d2a-4e8b-9c71-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Draws a picture that looks like a QR code, with random modules that encode no message. The same
// side and seed give the same picture.
QByteArray fundQrPicture(int side, quint32 seed)
{
    constexpr int modules = 29;
    // Four empty modules on every side make the quiet zone, so the picture is 29 + 8 = 37 cells
    // wide; the "+ 4" below shifts the drawing past it.
    const double cell = side / double(modules + 8);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    quint32 bits = seed;
    // Keeps 8 by 8 modules free in three corners: the 7 of the finder square and one white module
    // between it and the data.
    const auto finder = [&](int x, int y) {
        return (x < 8 && y < 8) || (x >= modules - 8 && y < 8) || (x < 8 && y >= modules - 8);
    };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Advances for the skipped corner cells too. The unsigned product wraps around by
            // definition, and the test uses bit 16 because the lowest bit of such a generator
            // merely alternates.
            bits = bits * 1103515245u + 12345u;
            if (!finder(x, y) && (bits >> 16) % 2)
                painter.drawRect(QRectF((x + 4) * cell, (y + 4) * cell, cell, cell));
        }
    }
    // Each finder is painted from the outside in, 7 black, 5 white and 3 black modules, every
    // square over the one before. The brush ends on black, ready for the next corner.
    for (const QPoint corner : {QPoint(0, 0), QPoint(modules - 7, 0), QPoint(0, modules - 7)}) {
        painter.drawRect(QRectF((corner.x() + 4) * cell, (corner.y() + 4) * cell, 7 * cell, 7 * cell));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF((corner.x() + 5) * cell, (corner.y() + 5) * cell, 5 * cell, 5 * cell));
        painter.setBrush(Qt::black);
        painter.drawRect(QRectF((corner.x() + 6) * cell, (corner.y() + 6) * cell, 3 * cell, 3 * cell));
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Builds the view as it looks on entering the given state. It adds no history: for a running
// contract with balances and nights, fundRunHistory has to follow. The clock is frozen at
// nowMillis until the caller sets `now` to 0.
FundState fundViewIn(const QString &state, const QString &today, qint64 nowMillis)
{
    FundState fund;
    fund.now = nowMillis;
    // Record 900 is the code to pay to; "pay" below refers to it by this id.
    fund.pictures.insert(fundRecordId(900), {QStringLiteral("image/png"), fundQrPicture()});
    QJsonObject view{{QStringLiteral("state"), state},
                     {QStringLiteral("today"), today},
                     {QStringLiteral("founder"), QStringLiteral("kelvaro-team")},
                     {QStringLiteral("rules"), QJsonObject{{QStringLiteral("minimumCents"), 500000},
                                                           {QStringLiteral("maximumCents"), 10000000000.0},
                                                           {QStringLiteral("lossLimitBps"), 1000},
                                                           {QStringLiteral("lockMonths"), 3}}},
                     {QStringLiteral("pay"), QJsonObject{{QStringLiteral("bankName"), QStringLiteral("ABA Bank")},
                                                         {QStringLiteral("accountName"), QStringLiteral("KELVARO CAPITAL LTD")},
                                                         {QStringLiteral("picture"), fundRecordId(900)}}},
                     {QStringLiteral("terms"), QJsonObject{{QStringLiteral("version"), 3},
                                                           {QStringLiteral("body"),
                                                            QStringLiteral("1. Money: Kelvaro trades the money you put in.\n\n"
                                                                           "2. Fees: 20% of each night's profit.\n\n"
                                                                           "3. Loss limit: if the loss passes 10% of the "
                                                                           "invested amount, the contract ends.")}}}};
    // The contract appears from "terms" on, since it holds the conditions the member is asked to
    // agree to.
    if (state != u"off" && state != u"locked" && state != u"applied")
        view.insert(QStringLiteral("contract"), fundContract(today));
    // The application is still shown until the first transfer is confirmed. It is pending only in
    // "applied" and approved in the two states after it.
    if (state == u"applied" || state == u"terms" || state == u"deposit")
        view.insert(QStringLiteral("application"),
                    QJsonObject{{QStringLiteral("id"), fundRecordId(1)},
                                {QStringLiteral("phone"), QStringLiteral("+855 12 345 678")},
                                {QStringLiteral("telegram"), QStringLiteral("@sokdara")},
                                {QStringLiteral("status"), state == u"applied" ? QStringLiteral("pending") : QStringLiteral("approved")},
                                {QStringLiteral("amountCents"), 2500000},
                                {QStringLiteral("createdAt"), double(nowMillis - 3LL * 24 * 3600 * 1000)},
                                {QStringLiteral("name"), QStringLiteral("Sok Dara")}});
    fund.view = view;
    return fund;
}

namespace {

// A bank's transfer slip: a white page with a header band and a few grey lines.
QByteArray fundProofPicture()
{
    QImage image(360, 480, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 360, 72), QColor(0x14, 0x29, 0x6B));
    painter.fillRect(QRect(120, 110, 120, 120), QColor(0x08, 0x7D, 0x74));
    // Six bars, 30 pixels apart from y = 270 to 420, by turns 296 and 200 wide, like lines of
    // text.
    for (int i = 0; i < 6; ++i)
        painter.fillRect(QRect(32, 270 + i * 30, i % 2 ? 200 : 296, 12), QColor(0xDD, 0xE0, 0xE6));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// Makes up `count` nights of trading that end before the view's "today", and writes the contract
// figures, nights, payouts and entries that follow from them. The view must already hold "today"
// and a contract, whose "plannedCents" becomes the invested amount. `count` must be at least 1,
// because the first day is read without a check.
void fundRunHistory(FundState &fund, int count)
{
    QJsonObject &view = fund.view;
    const QDate today = QDate::fromString(view.value(u"today").toString(), Qt::ISODate);
    QJsonObject contract = view.value(u"contract").toObject();
    const qint64 invested = fundCents(contract, u"plannedCents");
    const qint64 feeBps = contract.value(u"feeBps").toInt(2000);
    const qint64 lossBps = contract.value(u"lossLimitBps").toInt(1000);
    fund.pictures.insert(fundRecordId(901), {QStringLiteral("image/png"), fundProofPicture()});
    QList<QDate> days;
    // Walks back from yesterday and takes weekdays only, so on a Monday the newest night is
    // Friday. Prepending puts the oldest day first, the order in which the balance has to be
    // carried along.
    for (QDate day = today.addDays(-1); days.size() < count; day = day.addDays(-1))
        if (day.dayOfWeek() <= 5)
            days.prepend(day);
    // A fixed start value, so every run yields the same sequence of results.
    quint32 bits = 11;
    // `deficit` is the loss not yet made good. While it is above zero, profit goes there first and
    // bears no fee.
    qint64 balance = invested, deficit = 0, fees = 0, results = 0, paid = 0, owed = 0;
    QJsonArray nights, payouts, entries;
    entries.prepend(QJsonObject{{QStringLiteral("kind"), QStringLiteral("deposit")},
                                {QStringLiteral("amountCents"), double(invested)},
                                {QStringLiteral("balanceAfterCents"), double(invested)},
                                {QStringLiteral("at"), double(fundMomentOf(days.constFirst().addDays(-1), 15))}});
    for (qsizetype i = 0; i < days.size(); ++i) {
        bits = bits * 1103515245u + 12345u;
        // The remainder runs from 0 to 180, so a night's result lies between -60 and 120 basis
        // points of the balance.
        const qint64 bps = qint64((bits >> 16) % 181) - 60;
        const qint64 result = balance * bps / 10000;
        qint64 fee = 0, payout = 0;
        QString note;
        if (result < 0) {
            // Subtracting a negative result raises the deficit: a loss of 10,000 on 2,500,000
            // leaves a balance of 2,490,000 and a deficit of 10,000.
            deficit -= result;
            balance += result;
        } else {
            // Profit fills the deficit first, and only the rest is shared. After that loss of
            // 10,000, a profit of 15,000 puts 10,000 back into the balance; of the remaining 5,000
            // the fee at 2000 basis points is 1,000 and 4,000 is paid out. The balance is
            // 2,500,000 again: paid profit does not stay in it.
            const qint64 refill = std::min(result, deficit);
            deficit -= refill;
            const qint64 rest = result - refill;
            fee = rest * feeBps / 10000;
            payout = rest - fee;
            balance += refill;
            // Explains a night with a profit and no payout; when something is left to pay, the
            // note stays empty.
            if (rest == 0 && result > 0)
                note = QStringLiteral("Refills the earlier loss");
        }
        results += result;
        fees += fee;
        const QString date = days[i].toString(Qt::ISODate);
        nights.prepend(QJsonObject{{QStringLiteral("date"), date},
                                   {QStringLiteral("note"), note},
                                   {QStringLiteral("bps"), double(bps)},
                                   {QStringLiteral("resultCents"), double(result)},
                                   {QStringLiteral("feeCents"), double(fee)},
                                   {QStringLiteral("payoutCents"), double(payout)},
                                   {QStringLiteral("balanceAfterCents"), double(balance)}});
        if (payout > 0) {
            // The newest two nights' profit is still on its way.
            const bool done = i < days.size() - 2;
            // Ids start at 1000 for the oldest night, clear of the picture records 900 to 903. A
            // night without a payout leaves its number unused.
            QJsonObject item{{QStringLiteral("id"), fundRecordId(1000 + int(i))},
                             {QStringLiteral("kind"), QStringLiteral("profit")},
                             {QStringLiteral("status"), done ? QStringLiteral("paid") : QStringLiteral("due")},
                             {QStringLiteral("amountCents"), double(payout)},
                             {QStringLiteral("reportDate"), date}};
            if (done) {
                item.insert(QStringLiteral("picture"), fundRecordId(901));
                // Paid at 10:00 on the day after the night. As the newest two nights are not done,
                // this day always lies before "today".
                item.insert(QStringLiteral("paidAt"), double(fundMomentOf(days[i].addDays(1), 10)));
                paid += payout;
            } else {
                owed += payout;
            }
            payouts.prepend(item);
        }
        // One correction halfway, after night 35 counted from 0 when there are 70. It changes the
        // balance but neither results nor deficit, and that night's record, already written, shows
        // the balance without it.
        if (i == days.size() / 2) {
            balance += 1240;
            entries.prepend(QJsonObject{{QStringLiteral("kind"), QStringLiteral("correction")},
                                        {QStringLiteral("note"), QStringLiteral("Bank fee refunded")},
                                        {QStringLiteral("amountCents"), 1240},
                                        {QStringLiteral("balanceAfterCents"), double(balance)},
                                        {QStringLiteral("at"), double(fundMomentOf(days[i], 16))},
                                        {QStringLiteral("date"), date}});
        }
    }
    const QString started = days.constFirst().toString(Qt::ISODate);
    const QString lockUntil = days.constFirst().addMonths(contract.value(u"lockMonths").toInt(3)).toString(Qt::ISODate);
    contract.insert(QStringLiteral("investedCents"), double(invested));
    contract.insert(QStringLiteral("balanceCents"), double(balance));
    contract.insert(QStringLiteral("paidCents"), double(paid));
    contract.insert(QStringLiteral("owedCents"), double(owed));
    contract.insert(QStringLiteral("feeCents"), double(fees));
    // Profit after fees. `results` includes the losing nights, so this is not the same as the
    // payouts added up.
    contract.insert(QStringLiteral("profitCents"), double(results - fees));
    contract.insert(QStringLiteral("startedOn"), started);
    contract.insert(QStringLiteral("lockUntil"), lockUntil);
    // ISO dates sort as text in date order. Seventy weekdays reach back at least 96 days and three
    // months have at most 92, so a history of that length with a lock of three months is always
    // open for taking out.
    contract.insert(QStringLiteral("canTakeOut"), lockUntil <= today.toString(Qt::ISODate));
    contract.insert(QStringLiteral("endsUnderCents"), double(invested - invested * lossBps / 10000));
    // Only fills the gap for a view built directly in a later state; a moment stored by the
    // "agree" action is kept.
    if (!contract.value(u"termsAgreedAt").isDouble())
        contract.insert(QStringLiteral("termsAgreedAt"), double(fundMomentOf(days.constFirst().addDays(-3), 11)));
    if (!contract.value(u"bank").isObject()) {
        fund.pictures.insert(fundRecordId(902), {QStringLiteral("image/png"), fundQrPicture(232, 31)});
        contract.insert(QStringLiteral("bank"), QJsonObject{{QStringLiteral("name"), QStringLiteral("SOK DARA")},
                                                            {QStringLiteral("picture"), fundRecordId(902)}});
    }
    view.insert(QStringLiteral("contract"), contract);
    view.insert(QStringLiteral("nights"), nights);
    view.insert(QStringLiteral("payouts"), payouts);
    view.insert(QStringLiteral("entries"), entries);
    QJsonArray deposits = view.value(u"deposits").toArray();
    // The list is empty when no transfer was posted before; then a confirmed one for the full
    // amount is added, dated like the first ledger entry.
    if (deposits.isEmpty()) {
        fund.pictures.insert(fundRecordId(903), {QStringLiteral("image/png"), fundProofPicture()});
        deposits.append(QJsonObject{{QStringLiteral("id"), fundRecordId(903)},
                                    {QStringLiteral("status"), QStringLiteral("confirmed")},
                                    {QStringLiteral("picture"), fundRecordId(903)},
                                    {QStringLiteral("amountCents"), double(invested)},
                                    {QStringLiteral("createdAt"), double(fundMomentOf(days.constFirst().addDays(-1), 15))},
                                    {QStringLiteral("countsFrom"), started}});
    }
    view.insert(QStringLiteral("deposits"), deposits);
    // The running contract takes the place of the application that led to it.
    view.remove(QStringLiteral("application"));
}

// Starts at "terms", so the member can agree, report a transfer and then see the contract run.
// nowMillis fixes the view's "today" and dates the application three days back.
FundState demoFund(qint64 nowMillis)
{
    FundState fund = fundViewIn(QStringLiteral("terms"), fundTodayOf(nowMillis), nowMillis);
    fund.now = 0; // new records carry the moment they are made
    // Kelvaro's side moves on as the member waits: the first transfer is confirmed and the running
    // contract, with its history, is shown from then on.
    fund.plays = true;
    return fund;
}

// The FundRoutes object owns the state that its handlers only hold weakly, so it has to stay alive
// for the routes to answer.
FundRoutes &addFundRoutes(ServerDouble &server, FundState state)
{
    // The demo's routes live as long as its server, which is the whole process.
    return *new FundRoutes(server, std::move(state));
}

} // namespace dez::testing
