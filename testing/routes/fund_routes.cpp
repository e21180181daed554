#include "testing/routes/fund_routes.h"

#include "testing/server_double.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTimeZone>

namespace dez::testing {

namespace {

DoubleReply fundRefusal(const QString &sentence, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}}, status);
}

QString fundTodayOf(qint64 nowMillis)
{
    return QDateTime::fromMSecsSinceEpoch(nowMillis, QTimeZone(7 * 3600)).date().toString(Qt::ISODate);
}

QString fundDayAfter(const QString &day, int days)
{
    return QDate::fromString(day, Qt::ISODate).addDays(days).toString(Qt::ISODate);
}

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

// Answers a request that asks for a picture; passes on the other views (a chat's application).
DoubleReply fundGet(FundState &state, const LoggedRequest &request)
{
    const QString view = request.query.queryItemValue(QStringLiteral("view"));
    if (view.isEmpty())
        return DoubleReply::json(state.view);
    if (view != u"picture")
        return DoubleReply::passedOn();
    const QString id = request.query.queryItemValue(QStringLiteral("id"));
    const auto found = state.pictures.constFind(id);
    if (found == state.pictures.constEnd())
        return fundRefusal(QStringLiteral("Picture not found."), 404);
    return DoubleReply::json(QJsonObject{{QStringLiteral("mime"), found->first},
                                         {QStringLiteral("data"), QString::fromLatin1(found->second.toBase64())}});
}

std::optional<QString> fundStorePicture(FundState &state, const QJsonValue &value)
{
    const auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty() || QImage::fromData(bytes.decoded).isNull())
        return std::nullopt;
    const QString id = fundRecordId(state.next++);
    state.pictures.insert(id, {QStringLiteral("image/jpeg"), bytes.decoded});
    return id;
}

qint64 fundNow(const FundState &state)
{
    return state.now ? state.now : QDateTime::currentMSecsSinceEpoch();
}

DoubleReply fundPost(FundState &state, const QJsonObject &body)
{
    const QString action = body.value(u"action").toString();
    const QString fundState = state.view.value(u"state").toString();
    const QString today = state.view.value(u"today").toString();
    QJsonObject contract = state.view.value(u"contract").toObject();
    QJsonObject answer{{QStringLiteral("ok"), true}};
    if (action == u"apply") {
        if (fundState != u"locked" && fundState != u"ended")
            return fundRefusal(QStringLiteral("You already applied."), 409);
        const qint64 cents = qint64(body.value(u"amountCents").toDouble());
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
        if (fundState != u"applied" || application.value(u"id") != body.value(u"id"))
            return fundRefusal(QStringLiteral("This application is no longer open."), 409);
        application.insert(QStringLiteral("status"), QStringLiteral("withdrawn"));
        state.view.insert(QStringLiteral("application"), application);
        state.view.insert(QStringLiteral("state"), QStringLiteral("locked"));
    } else if (action == u"agree") {
        const QJsonValue version = state.view.value(u"terms").toObject().value(u"version");
        if (fundState != u"terms" || body.value(u"agree") != QJsonValue(true) || body.value(u"version") != version)
            return fundRefusal(QStringLiteral("These terms are not the current ones. Read them again."), 409);
        contract.insert(QStringLiteral("termsAgreedAt"), double(fundNow(state)));
        state.view.insert(QStringLiteral("contract"), contract);
        state.view.insert(QStringLiteral("state"), QStringLiteral("deposit"));
    } else if (action == u"deposit") {
        const QString kind = body.value(u"kind").toString();
        if (!((kind == u"first" && fundState == u"deposit") || (kind == u"add" && fundState == u"active")))
            return fundRefusal(QStringLiteral("No transfer is expected now."), 409);
        const auto picture = fundStorePicture(state, body.value(u"picture"));
        if (!picture || body.value(u"amountCents").toDouble() <= 0)
            return fundRefusal(QStringLiteral("Upload the screenshot of your transfer."), 400);
        const QJsonObject deposit{{QStringLiteral("id"), fundRecordId(state.next++)},
                                  {QStringLiteral("status"), QStringLiteral("waiting")},
                                  {QStringLiteral("picture"), *picture},
                                  {QStringLiteral("amountCents"), body.value(u"amountCents")},
                                  {QStringLiteral("createdAt"), double(fundNow(state))},
                                  {QStringLiteral("countsFrom"), fundDayAfter(today, 1)}};
        state.view.insert(QStringLiteral("deposit"), deposit);
        QJsonArray deposits = state.view.value(u"deposits").toArray();
        // A new screenshot for the transfer that waits takes the place of the old one.
        if (!deposits.isEmpty() && deposits.first().toObject().value(u"status").toString() == u"waiting")
            deposits.removeFirst();
        deposits.prepend(deposit);
        state.view.insert(QStringLiteral("deposits"), deposits);
    } else if (action == u"take-out") {
        if (fundState != u"active" || !contract.value(u"canTakeOut").toBool() || !contract.value(u"bank").isObject())
            return fundRefusal(QStringLiteral("Money cannot be taken out now."), 409);
        const bool everything = body.value(u"everything").toBool();
        QJsonObject withdrawal{{QStringLiteral("id"), fundRecordId(state.next++)},
                               {QStringLiteral("dueOn"), fundDayAfter(today, contract.value(u"noticeDays").toInt(3))},
                               {QStringLiteral("everything"), everything},
                               {QStringLiteral("createdAt"), double(fundNow(state))}};
        if (!everything)
            withdrawal.insert(QStringLiteral("amountCents"), body.value(u"amountCents"));
        state.view.insert(QStringLiteral("withdrawal"), withdrawal);
    } else if (action == u"take-out-cancel") {
        if (state.view.value(u"withdrawal").toObject().value(u"id") != body.value(u"id"))
            return fundRefusal(QStringLiteral("This request is no longer open."), 409);
        state.view.remove(QStringLiteral("withdrawal"));
    } else if (action == u"bank") {
        const QString name = body.value(u"name").toString().trimmed();
        const auto picture = fundStorePicture(state, body.value(u"picture"));
        if (name.size() < 2 || !picture)
            return fundRefusal(QStringLiteral("Enter the name and choose the QR picture."), 400);
        if (fundState != u"deposit" && fundState != u"active")
            return fundRefusal(QStringLiteral("There is no contract to pay out to."), 409);
        contract.insert(QStringLiteral("bank"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("picture"), *picture}});
        state.view.insert(QStringLiteral("contract"), contract);
    } else {
        return fundRefusal(QStringLiteral("Unknown fund action."), 400);
    }
    return DoubleReply::json(answer);
}

} // namespace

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
        state->posts.append(body);
        const QString requestId = body.value(u"requestId").toString();
        if (!requestId.isEmpty() && state->answered.contains(requestId))
            return DoubleReply::json(state->answered.value(requestId));
        DoubleReply reply = fundPost(*state, body);
        if (!requestId.isEmpty() && reply.status == 200)
            state->answered.insert(requestId, QJsonDocument::fromJson(reply.body).object());
        return reply;
    });
}

QString fundRecordId(int n)
{
    return QStringLiteral("6b1f0c3e-5d2a-4e8b-9c71-%1").arg(n, 12, 10, QLatin1Char('0'));
}

QByteArray fundQrPicture(int side, quint32 seed)
{
    constexpr int modules = 29;
    const double cell = side / double(modules + 8);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    quint32 bits = seed;
    const auto finder = [&](int x, int y) {
        return (x < 8 && y < 8) || (x >= modules - 8 && y < 8) || (x < 8 && y >= modules - 8);
    };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            bits = bits * 1103515245u + 12345u;
            if (!finder(x, y) && (bits >> 16) % 2)
                painter.drawRect(QRectF((x + 4) * cell, (y + 4) * cell, cell, cell));
        }
    }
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

FundState fundViewIn(const QString &state, const QString &today, qint64 nowMillis)
{
    FundState fund;
    fund.now = nowMillis;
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
    if (state != u"off" && state != u"locked" && state != u"applied")
        view.insert(QStringLiteral("contract"), fundContract(today));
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

FundState demoFund(qint64 nowMillis)
{
    FundState fund = fundViewIn(QStringLiteral("deposit"), fundTodayOf(nowMillis), nowMillis);
    fund.now = 0; // new records carry the moment they are made
    return fund;
}

FundRoutes &addFundRoutes(ServerDouble &server, FundState state)
{
    // The demo's routes live as long as its server, which is the whole process.
    return *new FundRoutes(server, std::move(state));
}

} // namespace dez::testing
