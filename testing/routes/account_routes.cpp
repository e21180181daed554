#include "testing/routes/account_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"

namespace dez::testing {

namespace {
const QString kGet = QStringLiteral("GET");
const QString kEngine = QStringLiteral("dar-udada-ziredo");

QJsonObject identity(const QString &id, const QString &login, const QString &server)
{
    return QJsonObject{{QStringLiteral("accountId"), id}, {QStringLiteral("login"), login}, {QStringLiteral("server"), server}};
}

QJsonObject with(QJsonObject base, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

void editEntries(QJsonObject &owner, const QString &list, const QString &id, const QString &idKey,
                 const std::function<void(QJsonObject &)> &edit)
{
    QJsonArray entries = owner.value(list).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QJsonObject entry = entries.at(i).toObject();
        if (entry.value(idKey).toString() != id)
            continue;
        edit(entry);
        entries.replace(i, entry);
    }
    owner.insert(list, entries);
}
} // namespace

AccountRoutes::AccountRoutes(ServerDouble &server, QString owner)
    : ownerId(std::move(owner))
    , m_server(&server)
{
    bots = QJsonObject{{QStringLiteral("accounts"), QJsonArray()},
                       {QStringLiteral("licenses"), QJsonArray()},
                       {QStringLiteral("accountInstallations"), QJsonArray()},
                       {QStringLiteral("eligibility"), QJsonArray()}};
    server.route(kGet, QStringLiteral("/api/account"), [this](const LoggedRequest &r) {
        QJsonObject shown = member;
        if (!shown.contains(u"id"))
            shown.insert(QStringLiteral("id"), ownerId);
        if (!shown.contains(u"status"))
            shown.insert(QStringLiteral("status"), QStringLiteral("approved"));
        return answer(r, QJsonObject{{QStringLiteral("member"), shown}});
    });
    server.route(kGet, QStringLiteral("/api/accounts/summary"),
                 [this](const LoggedRequest &r) { return answer(r, summaryAnswer()); });
    server.route(kGet, QStringLiteral("/api/bots"), [this](const LoggedRequest &r) { return answer(r, botsAnswer()); });
    server.route(kGet, QStringLiteral("/api/accounts/setup"), [this](const LoggedRequest &r) {
        return perAccount(r, setup, &AccountRoutes::setupAnswer);
    });
    server.route(kGet, QStringLiteral("/api/mt5"), [this](const LoggedRequest &r) {
        return perAccount(r, mt5, &AccountRoutes::mt5Answer);
    });
    server.route(kGet, QStringLiteral("/api/tressane"), [this](const LoggedRequest &r) {
        return perAccount(r, tressane, &AccountRoutes::tressaneAnswer);
    });
}

qint64 AccountRoutes::serverNow() const
{
    return deviceNowMillis() + serverTimeSkewMs;
}

QJsonObject AccountRoutes::stamped(QJsonObject answer) const
{
    if (!answer.contains(u"serverTime"))
        answer.insert(QStringLiteral("serverTime"), serverNow());
    return answer;
}

DoubleReply AccountRoutes::answer(const LoggedRequest &request, const QJsonObject &body) const
{
    if (!sessionCookie.isEmpty() && request.header("cookie") != sessionCookie)
        return DoubleReply::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("UNAUTHORIZED")},
                                             {QStringLiteral("error"), QStringLiteral("Sign in again.")}},
                                 401)
            .date(deviceNow());
    return DoubleReply::json(body).date(deviceNow());
}

DoubleReply AccountRoutes::perAccount(const LoggedRequest &request, const QHash<QString, QJsonObject> &answers,
                                      QJsonObject (AccountRoutes::*make)(const QString &) const) const
{
    // The workspace names its account in a header, other clients in the query.
    QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    if (id.isEmpty())
        id = QString::fromUtf8(request.header("x-dez-account-id"));
    if (!answers.contains(id)) {
        const DoubleReply refused = answer(request, QJsonObject());
        if (refused.status != 200)
            return refused;
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Account not found")}}, 404)
            .date(deviceNow());
    }
    return answer(request, (this->*make)(id));
}

QJsonObject AccountRoutes::setupAnswer(const QString &id) const
{
    return stamped(setup.value(id));
}

QJsonObject AccountRoutes::mt5Answer(const QString &id) const
{
    return stamped(mt5.value(id));
}

QJsonObject AccountRoutes::tressaneAnswer(const QString &id) const
{
    QJsonObject body = stamped(tressane.value(id));
    if (!body.contains(u"lastSeen") && engineAgeMs)
        body.insert(QStringLiteral("lastSeen"), serverNow() - *engineAgeMs);
    return body;
}

QJsonObject AccountRoutes::summaryAnswer() const
{
    QJsonArray list;
    for (const QJsonObject &account : accounts)
        list.append(account);
    QJsonObject answer = stamped(QJsonObject{{QStringLiteral("ownerId"), ownerId},
                                             {QStringLiteral("accounts"), list},
                                             {QStringLiteral("active"), active},
                                             {QStringLiteral("referral"), referral}});
    if (dressSummary)
        dressSummary(answer);
    return answer;
}

QJsonObject AccountRoutes::botsAnswer() const
{
    QJsonObject out = stamped(bots);
    if (!connectorAgeMs)
        return out;
    QJsonArray licenses = out.value(u"licenses").toArray();
    for (qsizetype i = 0; i < licenses.size(); ++i) {
        QJsonObject license = licenses.at(i).toObject();
        QJsonObject remote = license.value(u"remote").toObject();
        QJsonObject suite = remote.value(u"suite").toObject();
        if (!remote.value(u"suite").isObject() || suite.contains(u"lastSeen"))
            continue;
        suite.insert(QStringLiteral("lastSeen"), serverNow() - *connectorAgeMs);
        remote.insert(QStringLiteral("suite"), suite);
        license.insert(QStringLiteral("remote"), remote);
        licenses.replace(i, license);
    }
    out.insert(QStringLiteral("licenses"), licenses);
    return out;
}

void AccountRoutes::addAccount(const QString &id, const QString &login, const QString &server)
{
    accounts.append(summaryAccount(id, login, server));
    setup.insert(id, readySetup(id, login, server));
    mt5.insert(id, readyMt5(id, login, server));
    tressane.insert(id, readyTressane(id, login, server));
    const auto append = [this](const char *list, const QJsonValue &value) {
        QJsonArray entries = bots.value(QLatin1String(list)).toArray();
        if (value.isArray()) {
            for (const QJsonValue &v : value.toArray())
                entries.append(v);
        } else {
            entries.append(value);
        }
        bots.insert(QLatin1String(list), entries);
    };
    append("accounts", QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("login"), login}, {QStringLiteral("server"), server}});
    append("licenses", engineLicense(id));
    append("accountInstallations", engineInstallation(id));
    append("eligibility", eligibility(id));
}

void AccountRoutes::editAccount(const QString &id, const std::function<void(QJsonObject &)> &edit)
{
    for (QJsonObject &account : accounts) {
        if (account.value(u"id").toString() == id)
            edit(account);
    }
}

void AccountRoutes::editLicense(const QString &id, const std::function<void(QJsonObject &)> &edit)
{
    editEntries(bots, QStringLiteral("licenses"), id, QStringLiteral("accountId"), [&](QJsonObject &license) {
        if (license.value(u"botId").toString() == kEngine)
            edit(license);
    });
}

void AccountRoutes::editRemote(const QString &id, const std::function<void(QJsonObject &)> &edit)
{
    editLicense(id, [&](QJsonObject &license) {
        QJsonObject remote = license.value(u"remote").toObject();
        edit(remote);
        license.insert(QStringLiteral("remote"), remote);
    });
}

void AccountRoutes::editSuite(const QString &id, const std::function<void(QJsonObject &)> &edit)
{
    editRemote(id, [&](QJsonObject &remote) {
        QJsonObject suite = remote.value(u"suite").toObject();
        edit(suite);
        remote.insert(QStringLiteral("suite"), suite);
    });
}

void AccountRoutes::editBotsEntries(const QString &list, const QString &id, const std::function<void(QJsonObject &)> &edit)
{
    editEntries(bots, list, id, list == u"accounts" ? QStringLiteral("id") : QStringLiteral("accountId"), edit);
}

QJsonObject AccountRoutes::summaryAccount(const QString &id, const QString &login, const QString &server)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("login"), login},
                       {QStringLiteral("server"), server},
                       {QStringLiteral("broker"), QStringLiteral("Kelvaro Markets")},
                       {QStringLiteral("status"), QStringLiteral("approved")},
                       {QStringLiteral("slotActive"), true}};
}

QJsonObject AccountRoutes::readySetup(const QString &id, const QString &login, const QString &server)
{
    return with(identity(id, login, server), {{QStringLiteral("state"), QStringLiteral("complete")},
                                              {QStringLiteral("title"), QStringLiteral("MT5 connected")},
                                              {QStringLiteral("detail"), QStringLiteral("Your MT5 account is connected.")}});
}

QJsonObject AccountRoutes::readyMt5(const QString &id, const QString &login, const QString &server)
{
    return with(identity(id, login, server),
                {{QStringLiteral("accessAllowed"), true},
                 {QStringLiteral("connection"), QJsonObject{{QStringLiteral("state"), QStringLiteral("connected")}}}});
}

QJsonObject AccountRoutes::readyTressane(const QString &id, const QString &login, const QString &server)
{
    return with(identity(id, login, server),
                {{QStringLiteral("enabled"), false},
                 {QStringLiteral("blocked"), false},
                 {QStringLiteral("engineInstalled"), true},
                 {QStringLiteral("pending"), false},
                 {QStringLiteral("ready"), true},
                 {QStringLiteral("releaseApproved"), true},
                 {QStringLiteral("runtimeUpdateRequired"), false},
                 {QStringLiteral("supportedCurrency"), true},
                 {QStringLiteral("configuration"), QJsonObject{{QStringLiteral("risk"), 1}}},
                 {QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 3}, {QStringLiteral("entriesEnabled"), false}}},
                 {QStringLiteral("revision"), 3},
                 {QStringLiteral("nativeProtocol"), 2},
                 {QStringLiteral("requiredProtocol"), 2}});
}

QJsonObject AccountRoutes::engineLicense(const QString &id)
{
    const QJsonObject suite{{QStringLiteral("protocol"), 1},
                            {QStringLiteral("installed"), true},
                            {QStringLiteral("ready"), true},
                            {QStringLiteral("healthy"), true},
                            {QStringLiteral("connected"), true},
                            {QStringLiteral("pending"), false},
                            {QStringLiteral("generation"), QStringLiteral("gen-1")},
                            {QStringLiteral("mode"), QStringLiteral("paused")},
                            {QStringLiteral("selected"), kEngine},
                            {QStringLiteral("modules"), QJsonArray{kEngine, QStringLiteral("tavio-quick-scalp"),
                                                                   QStringLiteral("tavio-semi-auto"), QStringLiteral("tressane")}}};
    const QJsonObject remote{{QStringLiteral("paired"), true},
                             {QStringLiteral("connected"), true},
                             {QStringLiteral("disabled"), false},
                             {QStringLiteral("generation"), QStringLiteral("gen-1")},
                             {QStringLiteral("suite"), suite}};
    return QJsonObject{{QStringLiteral("id"), QString(QStringLiteral("engine-") + id)},
                       {QStringLiteral("accountId"), id},
                       {QStringLiteral("botId"), kEngine},
                       {QStringLiteral("manualEngine"), QJsonObject{{QStringLiteral("ready"), true}}},
                       {QStringLiteral("remote"), remote}};
}

QJsonObject AccountRoutes::engineInstallation(const QString &id)
{
    return QJsonObject{{QStringLiteral("accountId"), id},
                       {QStringLiteral("phase"), QStringLiteral("ready")},
                       {QStringLiteral("product"), kEngine},
                       {QStringLiteral("botId"), QString(QStringLiteral("engine-") + id)}};
}

QJsonArray AccountRoutes::eligibility(const QString &id)
{
    QJsonArray out;
    for (const QString &bot : {kEngine, QStringLiteral("tavio-quick-scalp"), QStringLiteral("tavio-semi-auto")})
        out.append(QJsonObject{{QStringLiteral("accountId"), id}, {QStringLiteral("botId"), bot}, {QStringLiteral("allowed"), true}});
    return out;
}

} // namespace dez::testing
