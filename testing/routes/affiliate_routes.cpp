/*
 * Plays the affiliate programme on a server double: joining, generating a coupon, and reading or
 * saving payout details. One state object holds the programme answer and the payout profile. The
 * handlers reach it through weak pointers while the routes object owns it, so a test can edit the
 * state between requests and the next answer shows the edit. Each POST checks its input first and
 * changes the state only once nothing can be refused any more. The demo builder supplies a
 * filled-in state whose figures agree with each other.
 */
#include "testing/routes/affiliate_routes.h"

#include "testing/server_double.h"

#include <QJsonArray>

namespace dez::testing {

namespace {

// Refusals share one shape, an object with a single error sentence, and differ in the status.
DoubleReply affiliateRefusal(const QString &sentence, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}}, status);
}

} // namespace

AffiliateRoutes::AffiliateRoutes(ServerDouble &server, AffiliateState state)
    : m_state(std::make_shared<AffiliateState>(std::move(state)))
{
    // The handlers hold weak pointers, so they do not keep the state alive. Once the routes object
    // is gone, lock() gives null and a request gets 503 instead of touching freed memory.
    const std::weak_ptr<AffiliateState> weak = m_state;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/affiliates"), [weak](const LoggedRequest &) {
        const auto state = weak.lock();
        return state ? DoubleReply::json(state->answer) : affiliateRefusal(QStringLiteral("Not available."), 503);
    });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/affiliates"), [weak](const LoggedRequest &request) {
        const auto state = weak.lock();
        if (!state)
            return affiliateRefusal(QStringLiteral("Not available."), 503);
        const QString action = request.json().value(u"action").toString();
        // This is a copy of the stored object, so changes to it count only after the insert below
        // puts it back. A refusal returns before that and leaves the programme as it was.
        QJsonObject affiliate = state->answer.value(u"affiliate").toObject();
        if (action == u"apply") {
            // A missing or empty affiliate object means the member has not applied. Any other
            // content, whatever its status, blocks a second application.
            if (!affiliate.isEmpty())
                return affiliateRefusal(QStringLiteral("You already applied."), 409);
            affiliate = QJsonObject{{QStringLiteral("status"), QStringLiteral("requested")}};
        } else if (action == u"generate") {
            // Applying gives the status requested, which is not enough here. A test that wants to
            // go from apply to generate has to set the status to active in the state between the
            // two calls.
            if (affiliate.value(u"status").toString() != u"active")
                return affiliateRefusal(QStringLiteral("Your affiliate account is not active."), 409);
            affiliate.insert(QStringLiteral("coupon"), QStringLiteral("DEZ-SOKDARA"));
        } else {
            return affiliateRefusal(QStringLiteral("Unknown affiliate action."), 400);
        }
        state->answer.insert(QStringLiteral("affiliate"), affiliate);
        return DoubleReply::json(state->answer);
    });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/affiliates/payout-details"), [weak](const LoggedRequest &) {
        const auto state = weak.lock();
        if (!state)
            return affiliateRefusal(QStringLiteral("Not available."), 503);
        // No saved profile is sent as an explicit null, the same value the first save must give as
        // its previousId.
        return DoubleReply::json(QJsonObject{{QStringLiteral("profile"),
                                              state->profile.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(state->profile)}});
    });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/affiliates/payout-details"), [weak](const LoggedRequest &request) {
        const auto state = weak.lock();
        if (!state)
            return affiliateRefusal(QStringLiteral("Not available."), 503);
        const QJsonObject body = request.json();
        // toString() gives an empty string for a value that is missing or not a string, so an
        // accountNumber sent as a JSON number is refused just like a blank one.
        for (const char *key : {"bankName", "accountName", "accountNumber", "currency", "qrDataUrl"})
            if (body.value(QLatin1String(key)).toString().isEmpty())
                return affiliateRefusal(QStringLiteral("Fill in every payout detail."), 400);
        // Guards against overwriting a profile the client has not seen. The first save must send
        // previousId as null, since leaving it out reads as undefined and gets 409. That save
        // becomes payout-1, the next must name payout-1 and becomes payout-2, and repeating null
        // then gets 409.
        const QJsonValue previous = state->profile.isEmpty() ? QJsonValue(QJsonValue::Null) : state->profile.value(u"id");
        if (body.value(u"previousId") != previous)
            return affiliateRefusal(QStringLiteral("Your payout details changed elsewhere. Reload them first."), 409);
        // Recorded only after the checks pass and before the body is reshaped, so a test sees
        // exactly what was sent, previousId included.
        state->saves.append(body);
        QJsonObject profile = body;
        profile.remove(QStringLiteral("previousId"));
        // The inserted id replaces any id the client sent, so the numbering stays with the server.
        profile.insert(QStringLiteral("id"), QString(QStringLiteral("payout-") + QString::number(state->nextProfile++)));
        state->profile = profile;
        return DoubleReply::json(QJsonObject{{QStringLiteral("profile"), profile}});
    });
}

AffiliateState demoAffiliates(qint64 nowMillis)
{
    // The 64-bit type matters for the products below: 40 * day is 3,456,000,000 ms, more than a
    // 32-bit int can hold.
    constexpr qint64 day = 24LL * 3600 * 1000;
    AffiliateState state;
    auto earning = [](qint64 cents, qint64 created, qint64 due, const QString &status) {
        return QJsonObject{{QStringLiteral("amountCents"), cents},
                           {QStringLiteral("createdAt"), created},
                           {QStringLiteral("payoutDueAt"), due},
                           {QStringLiteral("status"), status}};
    };
    // The totals follow from the earnings listed below: 2970 + 5700 = 8670 cents approved and
    // 12450 paid, while the void 1900 is counted in neither. Change an earning and its total
    // together. The approved earnings fall due at the same moment as the next payout, nine days
    // ahead.
    state.answer = QJsonObject{
        {QStringLiteral("affiliate"), QJsonObject{{QStringLiteral("status"), QStringLiteral("active")},
                                                  {QStringLiteral("coupon"), QStringLiteral("SOKDARA10")}}},
        {QStringLiteral("totals"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("approved")},
                                                          {QStringLiteral("amountCents"), 8670},
                                                          {QStringLiteral("dueAmountCents"), 0}},
                                              QJsonObject{{QStringLiteral("status"), QStringLiteral("paid")},
                                                          {QStringLiteral("amountCents"), 12450},
                                                          {QStringLiteral("dueAmountCents"), 0}}}},
        {QStringLiteral("payoutSchedule"), QJsonObject{{QStringLiteral("nextAt"), nowMillis + 9 * day},
                                                       {QStringLiteral("serverTime"), nowMillis}}},
        {QStringLiteral("payouts"), QJsonArray{QJsonObject{{QStringLiteral("dueAt"), nowMillis + 9 * day}}}},
        {QStringLiteral("earnings"), QJsonArray{earning(2970, nowMillis - 2 * day, nowMillis + 9 * day, QStringLiteral("approved")),
                                                earning(5700, nowMillis - 6 * day, nowMillis + 9 * day, QStringLiteral("approved")),
                                                earning(12450, nowMillis - 40 * day, nowMillis - 21 * day, QStringLiteral("paid")),
                                                earning(1900, nowMillis - 45 * day, nowMillis - 21 * day, QStringLiteral("void"))}},
        {QStringLiteral("brokerLinks"),
         QJsonArray{QJsonObject{{QStringLiteral("brokerId"), QStringLiteral("exness")},
                                {QStringLiteral("url"), QStringLiteral("https://one.exnesstrack.org/a/sokdara10")}},
                    QJsonObject{{QStringLiteral("brokerId"), QStringLiteral("lirunex")},
                                {QStringLiteral("url"), QStringLiteral("https://my.lirunex.com/register?ib=SOKDARA10")}}}}};
    return state;
}

void addAffiliateRoutes(ServerDouble &server, AffiliateState state)
{
    // The routes live as long as their server.
    auto *routes = new AffiliateRoutes(server, std::move(state));
    // Nobody else holds this pointer, so it is freed when the server goes. QObject emits destroyed
    // from its own destructor, when the derived server part is already gone, so the lambda must
    // not use the server.
    QObject::connect(&server, &QObject::destroyed, [routes] { delete routes; });
}

} // namespace dez::testing
