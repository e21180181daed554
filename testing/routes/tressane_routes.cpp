#include "testing/routes/tressane_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/document_routes.h"

#include <QJsonArray>

namespace dez::testing {

namespace {
const QString kPath = QStringLiteral("/api/tressane");

DoubleReply failure(const QString &sentence, const QString &code, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}, {QStringLiteral("code"), code}}, status)
        .date(deviceNow());
}
} // namespace

TressaneRoutes::TressaneRoutes(ServerDouble &server, AccountRoutes &accounts, DocumentRoutes &documents)
    : m_accounts(&accounts)
    , m_documents(&documents)
{
    // Later than the account service's own read of the path, so this one answers.
    server.route(QStringLiteral("GET"), kPath, [this](const LoggedRequest &r) { return read(r); });
    server.route(QStringLiteral("POST"), kPath, [this](const LoggedRequest &r) { return configure(r); });
}

QJsonObject TressaneRoutes::researchRules()
{
    return QJsonObject{{QStringLiteral("enabled"), true},
                       {QStringLiteral("rr"), 3},
                       {QStringLiteral("riskMode"), QStringLiteral("percent")},
                       {QStringLiteral("riskPercent"), 1},
                       {QStringLiteral("riskAmount"), 50},
                       {QStringLiteral("nearATR"), 0.5},
                       {QStringLiteral("confirmationBars"), 2},
                       {QStringLiteral("pressure"), true},
                       {QStringLiteral("delta"), true},
                       {QStringLiteral("accumulateDelta"), false},
                       {QStringLiteral("deltaWindow"), 14},
                       {QStringLiteral("partialEnabled"), true},
                       {QStringLiteral("partialLevels"),
                        QJsonArray{QJsonObject{{QStringLiteral("percent"), 50}, {QStringLiteral("rr"), 1.5}}}},
                       {QStringLiteral("breakevenEnabled"), true},
                       {QStringLiteral("breakevenRR"), 1}};
}

QJsonObject TressaneRoutes::savedStrategy()
{
    return QJsonObject{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                       {QStringLiteral("timeframe"), QStringLiteral("M5")},
                       {QStringLiteral("strategy"), researchRules()}};
}

QJsonObject TressaneRoutes::configuration(const QString &login, const QString &server, const QString &id)
{
    QJsonObject live = researchRules();
    live.insert(QStringLiteral("riskPercent"), 0.5);
    return QJsonObject{{QStringLiteral("login"), login},
                       {QStringLiteral("server"), server},
                       {QStringLiteral("accountId"), id},
                       {QStringLiteral("accountCurrency"), QStringLiteral("USD")},
                       {QStringLiteral("symbol"), QStringLiteral("XAUUSD.m")},
                       {QStringLiteral("dailyLossMode"), QStringLiteral("percent")},
                       {QStringLiteral("dailyLoss"), 2},
                       {QStringLiteral("maxSpreadPoints"), 500},
                       {QStringLiteral("deviationPoints"), 20},
                       {QStringLiteral("maxDriftR"), 0.25},
                       {QStringLiteral("commissionPerLot"), 7},
                       {QStringLiteral("preferences"), QJsonObject{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                                                                   {QStringLiteral("timeframe"), QStringLiteral("M5")},
                                                                   {QStringLiteral("strategy"), live}}}};
}

void TressaneRoutes::addSettings(const QString &id, bool configured)
{
    QJsonObject answer = m_accounts->tressane.value(id);
    answer.insert(QStringLiteral("currency"), QStringLiteral("USD"));
    answer.insert(QStringLiteral("savedStrategy"), savedStrategy());
    answer.insert(QStringLiteral("strategyChanged"), false);
    answer.insert(QStringLiteral("testReady"), true);
    if (configured)
        answer.insert(QStringLiteral("configuration"),
                      configuration(answer.value(u"login").toString(), answer.value(u"server").toString(), id));
    else
        answer.remove(QStringLiteral("configuration"));
    m_accounts->tressane.insert(id, answer);
}

DoubleReply TressaneRoutes::read(const LoggedRequest &request) const
{
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return failure(QStringLiteral("Sign in again."), QStringLiteral("UNAUTHORIZED"), 401);
    const QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    if (!m_accounts->tressane.contains(id))
        return failure(QStringLiteral("Account not found"), QStringLiteral("NOT_FOUND"), 404);
    QJsonObject answer = m_accounts->tressaneAnswer(id);
    if (!answer.contains(u"strategyRevision"))
        answer.insert(QStringLiteral("strategyRevision"), m_documents->revision(QStringLiteral("preferences")));
    return DoubleReply::json(answer).date(deviceNow());
}

DoubleReply TressaneRoutes::configure(const LoggedRequest &request)
{
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return failure(QStringLiteral("Sign in again."), QStringLiteral("UNAUTHORIZED"), 401);
    const QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    const QJsonObject body = request.json();
    if (body.value(u"action") != QJsonValue(QStringLiteral("configure")))
        return failure(QStringLiteral("Unknown Tressane action."), QStringLiteral("BAD_ACTION"), 400);
    if (!m_accounts->tressane.contains(id))
        return failure(QStringLiteral("Account not found"), QStringLiteral("NOT_FOUND"), 404);
    configures.append(body);
    QJsonObject answer = m_accounts->tressane.value(id);
    const QJsonObject config = body.value(u"config").toObject();
    if (body.value(u"login") != answer.value(u"login") || body.value(u"server") != answer.value(u"server")
        || config.value(u"login") != answer.value(u"login"))
        return failure(QStringLiteral("Account identity mismatch."), QStringLiteral("ACCOUNT_MISMATCH"), 400);
    const qint64 revision = answer.value(u"revision").toInteger();
    if (body.value(u"revision").toInteger(-1) != revision
        || body.value(u"strategyRevision").toInteger(-1) != m_documents->revision(QStringLiteral("preferences")))
        return failure(QStringLiteral("The saved settings changed."), QStringLiteral("REVISION_CHANGED"), 409);
    if (answer.value(u"enabled").toBool())
        return failure(QStringLiteral("Pause Tressane before saving."), QStringLiteral("ENTRIES_ENABLED"), 409);
    if (save == Save::notApplied)
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).date(deviceNow());

    // The live risk rides in the bound research rules, the other values in the configuration.
    QJsonObject live = answer.value(u"savedStrategy").toObject().value(u"strategy").toObject();
    const QString mode = config.value(u"liveRiskMode").toString();
    live.insert(QStringLiteral("riskMode"), mode);
    live.insert(mode == u"percent" ? QStringLiteral("riskPercent") : QStringLiteral("riskAmount"), config.value(u"liveRiskValue"));
    QJsonObject saved = config;
    saved.remove(QStringLiteral("liveRiskMode"));
    saved.remove(QStringLiteral("liveRiskValue"));
    saved.insert(QStringLiteral("accountId"), id);
    const QJsonObject strategy = answer.value(u"savedStrategy").toObject();
    saved.insert(QStringLiteral("preferences"), QJsonObject{{QStringLiteral("instrument"), strategy.value(u"instrument")},
                                                            {QStringLiteral("timeframe"), strategy.value(u"timeframe")},
                                                            {QStringLiteral("strategy"), live}});
    const qint64 next = revision + (save == Save::raisedTwice ? 2 : 1);
    const bool enabled = save == Save::enabled;
    answer.insert(QStringLiteral("configuration"), saved);
    answer.insert(QStringLiteral("revision"), next);
    answer.insert(QStringLiteral("enabled"), enabled);
    answer.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), next}, {QStringLiteral("entriesEnabled"), enabled}});
    m_accounts->tressane.insert(id, answer);
    return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("revision"), next}}).date(deviceNow());
}

void addTressaneDemo(ServerDouble &server, AccountRoutes &accounts, DocumentRoutes &documents)
{
    // One per demo run, alive as long as its server. The shared research rules stand at
    // revision 1, as after a member's first save.
    static TressaneRoutes *routes = nullptr;
    if (routes)
        return;
    QJsonObject preferences = documents.value(QStringLiteral("preferences")).toObject();
    const QJsonObject saved = TressaneRoutes::savedStrategy();
    for (auto it = saved.begin(); it != saved.end(); ++it)
        preferences.insert(it.key(), it.value());
    documents.set(QStringLiteral("preferences"), 1, preferences);
    routes = new TressaneRoutes(server, accounts, documents);
    for (const QJsonObject &account : accounts.accounts) {
        const QString id = account.value(u"id").toString();
        routes->addSettings(id, account.value(u"status") == QJsonValue(QStringLiteral("approved")));
    }
}

} // namespace dez::testing
