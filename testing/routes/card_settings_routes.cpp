/*
 * Serves the card settings path of the server double from one shared state: the GET handler
 * answers the stored settings object, and the POST handler checks a body and writes an accepted
 * choice into that same object, so the next read shows it. Both handlers co-own the state, and the
 * installer returns a reference through which the stored answer or the refusal can be changed
 * while the server runs. Requests that lack the expected query item or action are passed on. A
 * separate builder makes the starting settings from a list of accounts.
 */
#include "testing/routes/card_settings_routes.h"

#include "testing/server_double.h"

#include <QJsonArray>
#include <QSet>

#include <memory>

namespace dez::testing {

namespace {

// The demo settings offer this list and saveCard checks against it, so a key added here is offered
// and accepted together.
const QStringList kCardPartKeys{QStringLiteral("curve"), QStringLiteral("activity"), QStringLiteral("markets"),
                         QStringLiteral("pnl"),   QStringLiteral("balance"),  QStringLiteral("broker")};

DoubleReply cardRefused(const QString &message)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("message"), message}}, 400);
}

// All checks run before the first insert, so a refused body leaves the stored settings unchanged.
DoubleReply saveCard(CardSettingsRoutes &routes, const QJsonObject &body)
{
    if (!routes.refusal.isEmpty())
        return cardRefused(routes.refusal);
    const QJsonValue published = body.value(u"published");
    const QJsonValue account = body.value(u"account");
    const QJsonValue show = body.value(u"show");
    if (!published.isBool() || !show.isArray())
        return cardRefused(QStringLiteral("These card settings are not complete."));
    QSet<QString> seen;
    for (const QJsonValue &part : show.toArray()) {
        // A repeated part is refused like an unknown one: "curve" sent twice fails on its second
        // entry.
        if (!part.isString() || !kCardPartKeys.contains(part.toString()) || seen.contains(part.toString()))
            return cardRefused(QStringLiteral("This card part is not known."));
        seen.insert(part.toString());
    }
    bool known = false;
    // An absent account and an entry without an id are both undefined and would compare equal,
    // hence the isString test first.
    for (const QJsonValue &entry : routes.settings.value(u"accounts").toArray())
        known = known || (account.isString() && entry.toObject().value(u"id") == account);
    if (published.toBool() && !known)
        return cardRefused(QStringLiteral("Dez cannot read this account yet."));
    routes.settings.insert(QStringLiteral("published"), published);
    routes.settings.insert(QStringLiteral("show"), show);
    // Unpublishing keeps the stored accountId, and the answer returns that stored one, not the
    // body's.
    if (published.toBool())
        routes.settings.insert(QStringLiteral("accountId"), account);
    return DoubleReply::json(QJsonObject{{QStringLiteral("published"), published},
                                         {QStringLiteral("show"), show},
                                         {QStringLiteral("accountId"), routes.settings.value(u"accountId")}});
}

} // namespace

CardSettingsRoutes &addCardSettingsRoutes(ServerDouble &server, CardSettingsRoutes routes)
{
    auto state = std::make_shared<CardSettingsRoutes>(std::move(routes));
    const QString path = QStringLiteral("/api/kelvaro-feed");
    server.route(QStringLiteral("GET"), path, [state](const LoggedRequest &request) {
        if (request.query.queryItemValue(QStringLiteral("card")) != u"1")
            return DoubleReply::passedOn();
        return DoubleReply::json(state->settings);
    });
    server.route(QStringLiteral("POST"), path, [state](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        if (body.value(u"action").toString() != u"card-settings")
            return DoubleReply::passedOn();
        return saveCard(*state, body);
    });
    return *state;
}

CardSettingsRoutes demoCardSettings(const QList<QJsonObject> &accounts)
{
    QJsonArray readable;
    for (const QJsonObject &account : accounts) {
        const bool demo = account.value(u"server").toString().contains(QStringLiteral("Demo"));
        readable.append(QJsonObject{{QStringLiteral("id"), account.value(u"id")},
                                    {QStringLiteral("kind"), demo ? QStringLiteral("demo") : QStringLiteral("real")},
                                    {QStringLiteral("broker"), account.value(u"broker")},
                                    {QStringLiteral("login"), account.value(u"login")}});
    }
    CardSettingsRoutes routes;
    // An empty account list gives an unpublished card with a null accountId, because first() needs
    // a non-empty list.
    routes.settings = QJsonObject{
        {QStringLiteral("parts"), QJsonArray::fromStringList(kCardPartKeys)},
        {QStringLiteral("published"), !accounts.isEmpty()},
        {QStringLiteral("show"), QJsonArray{QJsonValue(QStringLiteral("curve")), QJsonValue(QStringLiteral("activity")),
                                            QJsonValue(QStringLiteral("markets"))}},
        {QStringLiteral("accountId"), accounts.isEmpty() ? QJsonValue(QJsonValue::Null) : accounts.first().value(u"id")},
        {QStringLiteral("accounts"), readable}};
    return routes;
}

} // namespace dez::testing
