#include "testing/routes/account_cards_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_routes.h"

#include <QJsonArray>

namespace dez::testing {

namespace {
const QString kMt5 = QStringLiteral("/api/mt5");

DoubleReply refused(const QString &sentence, int status = 400)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}}, status).date(deviceNow());
}
} // namespace

AccountCardRoutes::AccountCardRoutes(ServerDouble &server, AccountRoutes &accounts)
    : m_accounts(&accounts)
{
    server.route(QStringLiteral("GET"), kMt5, [this](const LoggedRequest &r) { return offer(r); },
                 QUrlQuery{{QStringLiteral("serverChange"), QStringLiteral("1")}});
    server.route(QStringLiteral("POST"), kMt5, [this](const LoggedRequest &r) { return change(r); });
}

QString AccountCardRoutes::accountOf(const LoggedRequest &request)
{
    const QByteArray header = request.header("x-dez-account-id");
    return header.isEmpty() ? request.query.queryItemValue(QStringLiteral("accountId")) : QString::fromUtf8(header);
}

QJsonObject AccountCardRoutes::account(const QString &id) const
{
    for (const QJsonObject &entry : m_accounts->accounts) {
        if (entry.value(u"id").toString() == id || entry.value(u"accountId").toString() == id)
            return entry;
    }
    return {};
}

DoubleReply AccountCardRoutes::offer(const LoggedRequest &request) const
{
    const QString id = accountOf(request);
    const QJsonObject entry = account(id);
    if (entry.isEmpty())
        return refused(QStringLiteral("Account not found"), 404);
    QJsonObject answer = m_accounts->mt5.value(id);
    const Offer o = offers.value(id);
    answer.insert(QStringLiteral("serverChange"),
                  QJsonObject{{QStringLiteral("allowed"), o.allowed},
                              {QStringLiteral("servers"), QJsonArray::fromStringList(o.servers)},
                              {QStringLiteral("reason"), o.reason},
                              {QStringLiteral("broker"), o.broker},
                              {QStringLiteral("login"), entry.value(u"login")},
                              {QStringLiteral("server"), entry.value(u"server")}});
    return DoubleReply::json(m_accounts->stamped(answer)).date(deviceNow());
}

DoubleReply AccountCardRoutes::change(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    if (body.value(u"action").toString() != u"change_server")
        return refused(QStringLiteral("Unsupported MT5 action."));
    const QString id = accountOf(request);
    const QJsonObject entry = account(id);
    const QString next = body.value(u"server").toString();
    const QStringList keys = body.keys();
    const bool exact = keys == QStringList{QStringLiteral("action"), QStringLiteral("confirm"), QStringLiteral("login"),
                                           QStringLiteral("previousServer"), QStringLiteral("server")};
    if (entry.isEmpty() || !exact || body.value(u"confirm") != QJsonValue(true)
        || body.value(u"login").toString() != entry.value(u"login").toString()
        || body.value(u"previousServer").toString() != entry.value(u"server").toString()
        || next == entry.value(u"server").toString() || !offers.value(id).allowed || !offers.value(id).servers.contains(next))
        return refused(QStringLiteral("This server change was not accepted."));
    m_accounts->editAccount(id, [&next](QJsonObject &a) { a.insert(QStringLiteral("server"), next); });
    QJsonObject answer{{QStringLiteral("ok"), true}};
    if (!changedMessage.isEmpty())
        answer.insert(QStringLiteral("message"), changedMessage);
    return DoubleReply::json(answer).date(deviceNow());
}

void addAccountCardsDemo(ServerDouble &server, AccountRoutes &accounts)
{
    const QString id = QStringLiteral("demo-setup");
    QJsonObject setup = accounts.setup.value(id);
    const auto step = [](const char *label, const char *detail, const char *state) {
        return QJsonObject{{QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("detail"), QString::fromUtf8(detail)},
                           {QStringLiteral("state"), QString::fromUtf8(state)}};
    };
    setup.insert(QStringLiteral("journey"),
                 QJsonObject{{QStringLiteral("state"), QStringLiteral("required")},
                             {QStringLiteral("title"), QStringLiteral("Connect MT5 once")},
                             {QStringLiteral("detail"), QStringLiteral("Enter this account's MT5 password in the secure set-up form.")},
                             {QStringLiteral("login"), QStringLiteral("81234567")},
                             {QStringLiteral("server"), QStringLiteral("Exness-MT5Real8")},
                             {QStringLiteral("completed"), 3},
                             {QStringLiteral("total"), 6},
                             {QStringLiteral("pollAfter"), 15},
                             {QStringLiteral("steps"),
                              QJsonArray{step("Account approved", "The account is approved for Dez.", "complete"),
                                         step("Membership active", "Your membership covers this account.", "complete"),
                                         step("Slot assigned", "A paid slot holds this account.", "complete"),
                                         step("Connect MT5", "Sign in once with the MT5 password.", "current"),
                                         step("Verify the terminal", "Dez checks the MT5 terminal.", "waiting"),
                                         step("Start a Bot", "Install a Bot paused, then start it.", "waiting")}},
                             {QStringLiteral("action"), QJsonObject{{QStringLiteral("label"), QStringLiteral("Connect MT5")},
                                                                    {QStringLiteral("href"), QStringLiteral("/app/automation")}}}});
    accounts.setup.insert(id, setup);
    static AccountCardRoutes *routes = nullptr; // one per demo run, alive as long as its server
    if (!routes)
        routes = new AccountCardRoutes(server, accounts);
    routes->offers.insert(id, AccountCardRoutes::Offer{QStringLiteral("Exness"),
                                                        {QStringLiteral("Exness-MT5Real8"), QStringLiteral("Exness-MT5Real9"),
                                                         QStringLiteral("Exness-MT5Real10"), QStringLiteral("Exness-MT5Trial7")},
                                                        true, QString()});
}

} // namespace dez::testing
