/*
 * Plays the server side of connecting an MT5 account: a POST starts a set-up, and repeated GETs on
 * the same path watch it go through its phases. Progress lives in a per-account state that both
 * handlers share and that tests can set. Accounts, session cookie and server clock are read from
 * the account routes on each request, and a finished set-up writes its result back there. A
 * separate GET answers a historical signal replay, which doesn't depend on the set-up's progress.
 */
#include "testing/routes/setup_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_routes.h"

#include <QJsonArray>

namespace dez::testing {

namespace {
const QString kPath = QStringLiteral("/api/accounts/native-setup");
const QStringList kModules = {QStringLiteral("dar-udada-ziredo"), QStringLiteral("tavio-quick-scalp"),
                              QStringLiteral("tavio-semi-auto"), QStringLiteral("tressane")};
// The order matters: a status read moves an account to the entry after its current one. "idle" and
// "attention" are left out on purpose of that step, so reads never move an account out of them.
const QStringList kPhases = {QStringLiteral("checking"), QStringLiteral("terminal"), QStringLiteral("bots"),
                             QStringLiteral("verifying"), QStringLiteral("ready")};

// Carries the device time as its date, as the successful replies here do. The "serverTime" in a
// body comes from the account routes' clock instead.
DoubleReply refusal(int status, const QString &code, const QString &error)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("error"), error}}, status)
        .date(deviceNow());
}
} // namespace

// The handlers keep a pointer to this object, so it must stay at its address for as long as the
// server may call them. The account routes are not owned and must live as long.
SetupRoutes::SetupRoutes(ServerDouble &server, AccountRoutes &accounts)
    : m_accounts(&accounts)
{
    server.route(QStringLiteral("GET"), kPath, [this](const LoggedRequest &r) { return status(r); });
    server.route(QStringLiteral("POST"), kPath, [this](const LoggedRequest &r) { return setup(r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/tressane/replay"),
                 [this](const LoggedRequest &r) { return replay(r); });
}

// Pads the number to twelve decimal digits, so 1 ends in 000000000001 and the same number always
// gives the same id.
QString SetupRoutes::uuid(int n)
{
    return QStringLiteral("5e7a0c1d-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Searches the live list on each call, so an account that a test adds or edits counts from the
// next request. The result is a copy; changing it doesn't change the account.
std::optional<QJsonObject> SetupRoutes::account(const QString &id) const
{
    for (const QJsonObject &entry : m_accounts->accounts) {
        if (entry.value(u"id").toString() == id)
            return entry;
    }
    return std::nullopt;
}

// Describes the state as it stands and changes nothing, so both handlers can call it at the point
// where they want the snapshot taken.
QJsonObject SetupRoutes::statusAnswer(const QString &id)
{
    const QJsonObject entry = account(id).value_or(QJsonObject());
    const State state = states.value(id);
    // Read once so that the times in one answer agree: at 100000 a ready set-up says it was
    // verified at 99000 and is valid until 120000. The next read moves that window on.
    const qint64 now = m_accounts->serverNow();
    const bool ready = state.phase == u"ready";
    QJsonArray modules;
    // Modules count as installed one phase before the set-up is ready, so a client can see all of
    // them installed with "ready" still false.
    for (const QString &module : kModules)
        modules.append(QJsonObject{{QStringLiteral("id"), module},
                                   {QStringLiteral("installed"), ready || state.phase == u"verifying"}});
    // "paused" and "active" are both false until the set-up is ready; from then on exactly one is
    // true.
    QJsonObject out{{QStringLiteral("accountId"), id},
                    {QStringLiteral("login"), entry.value(u"login")},
                    {QStringLiteral("server"), entry.value(u"server")},
                    {QStringLiteral("protocol"), 1},
                    {QStringLiteral("serverTime"), now},
                    {QStringLiteral("needsPassword"), state.needsPassword && !ready},
                    {QStringLiteral("modules"), modules},
                    {QStringLiteral("ready"), ready},
                    {QStringLiteral("paused"), ready && !state.active},
                    {QStringLiteral("active"), ready && state.active}};
    // With no availability set, the answer has no "admission" key at all, which is different from
    // an admission that isn't ready.
    if (!state.availability.isEmpty())
        out.insert(QStringLiteral("admission"), QJsonObject{{QStringLiteral("availability"), state.availability},
                                                            {QStringLiteral("ready"), state.availability == u"ready"},
                                                            {QStringLiteral("message"), state.message}});
    // An idle account has no operation to report. One in "attention" has, and its "code" is the
    // one stored in the state.
    if (state.phase != u"idle") {
        QJsonObject operation{{QStringLiteral("id"), state.operationId},
                              {QStringLiteral("phase"), state.phase},
                              {QStringLiteral("code"), ready ? QStringLiteral("SETUP_VERIFIED") : state.code},
                              {QStringLiteral("verifiedAt"), ready ? now - 1000 : 0},
                              {QStringLiteral("validUntil"), ready ? now + 20000 : 0}};
        if (ready) {
            operation.insert(QStringLiteral("generation"), uuid(900));
            operation.insert(QStringLiteral("completedGeneration"), uuid(900));
        }
        out.insert(QStringLiteral("operation"), operation);
    }
    return out;
}

// The session is checked before the account, so a signed-out client gets 401 even for an unknown
// id.
DoubleReply SetupRoutes::status(const LoggedRequest &request)
{
    const QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return refusal(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sign in again."));
    if (!account(id))
        return refusal(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Account not found"));
    // Taken before the phase moves, so each phase is seen by at least one read. After a POST with
    // advanceOnRead set, five GETs report checking, terminal, bots, verifying and ready in turn.
    const QJsonObject answer = statusAnswer(id);
    // Must be a reference, since the new phase has to last until the next request. It adds an
    // entry for an account that has none, which is why unknown ids are refused first.
    State &state = states[id];
    // "ready" is the last phase; without its exclusion the step below would read past the end of
    // the list.
    if (state.advanceOnRead && kPhases.contains(state.phase) && state.phase != u"ready") {
        state.phase = kPhases.at(kPhases.indexOf(state.phase) + 1);
        // This happens during the read that still answers "verifying", so the account routes show
        // the account as connected one status read before this route reports "ready".
        if (state.phase == u"ready") {
            // The finished set-up connects the account for the readiness reads as well.
            const QJsonObject entry = *account(id);
            const QString login = entry.value(u"login").toString();
            const QString server = entry.value(u"server").toString();
            m_accounts->setup.insert(id, AccountRoutes::readySetup(id, login, server));
            m_accounts->mt5.insert(id, AccountRoutes::readyMt5(id, login, server));
        }
    }
    return DoubleReply::json(answer).date(deviceNow());
}

// Starts a set-up, or answers for the one already running when the request is a repeat. The
// refusals come in a fixed order, and a refused request leaves the phase and operation as they
// were.
DoubleReply SetupRoutes::setup(const LoggedRequest &request)
{
    const QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return refusal(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sign in again."));
    const auto entry = account(id);
    const QJsonObject body = request.json();
    // Login and server must equal the stored values in JSON type as well, so a login sent as a
    // number doesn't match a stored string. A mismatch gets the same answer as an unknown account.
    if (!entry || body.value(u"login") != entry->value(u"login") || body.value(u"server") != entry->value(u"server"))
        return refusal(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Account not found"));
    // Records every request that names a known account, including repeats and those refused below.
    // An empty entry means the body had no "password" key, which a test can tell from an empty
    // password.
    passwords.append(body.contains(u"password") ? std::optional(body.value(u"password").toString()) : std::nullopt);
    State &state = states[id];
    const QString requestId = body.value(u"requestId").toString();
    // "ready" counts as running too: repeating its request id returns the finished status, while a
    // new id starts again from "checking". From "idle" or "attention" even an old id starts a new
    // operation.
    const bool running = state.phase != u"idle" && state.phase != u"attention";
    if (running && state.requestId == requestId)
        return DoubleReply::json(statusAnswer(id)).date(deviceNow());
    // Comes after the repeat check, so a client that retries a running set-up still gets its
    // status when the host has become unavailable. An empty availability doesn't block.
    if (state.availability != u"ready" && !state.availability.isEmpty())
        return refusal(409, QStringLiteral("HOST_UNAVAILABLE"), QStringLiteral("The Dez host cannot take a setup now."));
    if (state.needsPassword && !body.contains(u"password"))
        return refusal(400, QStringLiteral("PASSWORD_REQUIRED"), QStringLiteral("Enter your MT5 password."));
    state.phase = QStringLiteral("checking");
    state.code = QStringLiteral("SETUP_STARTED");
    state.requestId = requestId;
    // Each accepted start gets a new operation id, counted across all accounts; a repeated request
    // keeps the old one.
    state.operationId = uuid(++m_operations);
    // Later set-ups may leave the password out until a test asks for it again.
    state.needsPassword = false;
    return DoubleReply::json(statusAnswer(id)).date(deviceNow());
}

QJsonObject SetupRoutes::replayAnswer(const QString &id) const
{
    const QJsonObject entry = account(id).value_or(QJsonObject());
    // The replay's times are in seconds, while the clock they come from counts milliseconds. The
    // sample signal's bar opens 1800 seconds ago and closes 900 seconds ago, which is one M15 bar.
    const qint64 nowSeconds = m_accounts->serverNow() / 1000;
    return QJsonObject{{QStringLiteral("accountId"), id},
                       {QStringLiteral("login"), entry.value(u"login")},
                       {QStringLiteral("server"), entry.value(u"server")},
                       {QStringLiteral("protocol"), 1},
                       {QStringLiteral("kind"), QStringLiteral("historical-signal-replay")},
                       {QStringLiteral("calculation"), QStringLiteral("original-company-engine")},
                       {QStringLiteral("prefixOnly"), true},
                       {QStringLiteral("liveOrders"), false},
                       {QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                       {QStringLiteral("timeframe"), QStringLiteral("M15")},
                       {QStringLiteral("revision"), 3},
                       {QStringLiteral("replayedCloses"), 64},
                       {QStringLiteral("barCount"), 100},
                       {QStringLiteral("warmupBars"), 36},
                       {QStringLiteral("from"), nowSeconds - 3600},
                       {QStringLiteral("to"), nowSeconds},
                       {QStringLiteral("signals"),
                        QJsonArray{QJsonObject{{QStringLiteral("time"), nowSeconds - 1800},
                                               {QStringLiteral("closedAt"), nowSeconds - 900},
                                               {QStringLiteral("side"), QStringLiteral("buy")},
                                               {QStringLiteral("entry"), 2350.5},
                                               {QStringLiteral("stop"), 2340},
                                               {QStringLiteral("target"), 2371}}}},
                       {QStringLiteral("qualifyingSignals"), 1}};
}

DoubleReply SetupRoutes::replay(const LoggedRequest &request) const
{
    const QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return refusal(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sign in again."));
    if (!account(id))
        return refusal(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Account not found"));
    // A replay that a test has set replaces the built-in answer whole; no fields are merged. The
    // built-in one is made anew for each request, so its times follow the clock.
    QJsonObject answer = replays.value(id, replayAnswer(id));
    // Filled in only when absent, so a test's replay can carry its own server time. Unlike the
    // replay's other times, this one is in milliseconds.
    if (!answer.contains(u"serverTime"))
        answer.insert(QStringLiteral("serverTime"), m_accounts->serverNow());
    return DoubleReply::json(answer).date(deviceNow());
}

// Prepares an account that looks unconnected and lets plain status reads finish its set-up once a
// POST has started it.
void addSetupDemo(ServerDouble &server, AccountRoutes &accounts)
{
    const QString id = QStringLiteral("demo-setup");
    accounts.addAccount(id, QStringLiteral("81234567"), QStringLiteral("Exness-MT5Real8"));
    accounts.editAccount(id, [](QJsonObject &account) { account.insert(QStringLiteral("broker"), QStringLiteral("Exness")); });
    // value() returns a copy, so the changed object has to be inserted again. The keys not named
    // here keep their values, and the whole entry is replaced when the set-up becomes ready.
    QJsonObject setup = accounts.setup.value(id);
    setup.insert(QStringLiteral("state"), QStringLiteral("required"));
    setup.insert(QStringLiteral("title"), QStringLiteral("MT5 not connected"));
    setup.insert(QStringLiteral("detail"), QStringLiteral("Connect this account once to prepare all Bots."));
    accounts.setup.insert(id, setup);
    QJsonObject mt5 = accounts.mt5.value(id);
    mt5.insert(QStringLiteral("connection"), QJsonObject{{QStringLiteral("state"), QStringLiteral("pending")}});
    accounts.mt5.insert(id, mt5);
    static SetupRoutes *routes = nullptr; // one per demo run, alive as long as its server
    if (!routes)
        routes = new SetupRoutes(server, accounts);
    // Replaces any state held for this account, so adding the demo again puts its set-up back to
    // the start.
    SetupRoutes::State state;
    state.advanceOnRead = true;
    routes->states.insert(id, state);
}

} // namespace dez::testing
