/*
 * Plays the Bot server for tests and the demo: saving settings, sending commands to a licence and
 * steering a suite. The state is the JSON object bots held by AccountRoutes; JSON values are
 * copies, so a change is made on a copy and written back. A save compares revisions and stores the
 * next draft, and may request its application. A licence command then moves from requested over
 * delivered to applied, by polling or by advance(), while a suite command gets its status within
 * its own request. Handled POST bodies are recorded for tests to inspect.
 */
#include "testing/routes/bot_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/bot_preset_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

namespace dez::testing {

namespace {
DoubleReply refusal(const QString &message, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("message"), message}}, status);
}
} // namespace

BotRoutes::BotRoutes(ServerDouble &server, AccountRoutes &accounts)
    : m_server(&server)
    , m_accounts(&accounts)
{
    server.route(QStringLiteral("POST"), QStringLiteral("/api/bots"), [this](const LoggedRequest &r) { return save(r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/bots/remote"),
                 [this](const LoggedRequest &r) { return command(r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/bots/remote"),
                 [this](const LoggedRequest &r) { return remote(r); });
    // One path serves two kinds of id. An id that is the engineId of a listed suite goes to
    // suiteCommand, whatever the action, and this is tested first; otherwise a select is taken as
    // naming a licence and goes to select(). Swapping the tests would send a suite's own select to
    // the licence lookup, which would answer 404.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/bots/suite"), [this](const LoggedRequest &r) {
        const QJsonObject body = r.json();
        if (suiteIndex(body.value(u"id").toString()) >= 0)
            return suiteCommand(r);
        // Other suite commands of the hosted workspace are another route's.
        if (body.value(u"action") != QJsonValue(QStringLiteral("select")))
            return DoubleReply::passedOn();
        return select(r);
    });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/bots/suite"), [this](const LoggedRequest &r) {
        const QString id = r.query.queryItemValue(QStringLiteral("id"));
        for (const QJsonValue &suite : m_accounts->bots.value(u"suites").toArray()) {
            if (suite.toObject().value(u"engineId").toString() == id)
                return DoubleReply::json(QJsonObject{{QStringLiteral("suite"), suite}});
        }
        return refusal(QStringLiteral("This Bot suite is no longer on the account."), 404);
    });
}

// Ten settings with the same values as the like-named keys of demoQuickScalpDefaults(). The demo
// offers one set as company default and the other as the base of its preset, so a value changed
// here belongs there too.
QJsonObject BotRoutes::quickScalpSettings()
{
    return QJsonObject{{QStringLiteral("LotSize"), 0.01},       {QStringLiteral("EnableBasketTP"), true},
                       {QStringLiteral("TP_Mode"), 1},          {QStringLiteral("TP_Value"), 15},
                       {QStringLiteral("EnableBasketSL"), true}, {QStringLiteral("SL_Mode"), 3},
                       {QStringLiteral("SL_Value"), 2},         {QStringLiteral("DisasterStop"), true},
                       {QStringLiteral("EnableMartingale"), false}, {QStringLiteral("ShowPanel"), true}};
}

// Appends a licence that is allowed but not yet paired; pair() does that step. Neither the ids nor
// the account and Bot are checked for duplicates, and save() takes the last match while license()
// and editLicense() take the first.
void BotRoutes::addLicense(const QString &accountId, const QString &botId, const QString &licenseId,
                                   qint64 revision, const QJsonObject &settings, const QString &symbol,
                                   const QString &timeframe)
{
    QJsonObject license{{QStringLiteral("id"), licenseId},
                        {QStringLiteral("accountId"), accountId},
                        {QStringLiteral("botId"), botId},
                        {QStringLiteral("access"), QJsonObject{{QStringLiteral("allowed"), true}}},
                        {QStringLiteral("remote"), QJsonObject{{QStringLiteral("paired"), false}}}};
    // Revision 0 means nothing was saved yet: no draft is stored, the settings, symbol and
    // timeframe are dropped, and save() then expects revision 0 from the client.
    if (revision > 0)
        license.insert(QStringLiteral("draft"), QJsonObject{{QStringLiteral("revision"), revision},
                                                            {QStringLiteral("symbol"), symbol},
                                                            {QStringLiteral("timeframe"), timeframe},
                                                            {QStringLiteral("settings"), settings}});
    QJsonArray licenses = m_accounts->bots.value(u"licenses").toArray();
    licenses.append(license);
    m_accounts->bots.insert(QStringLiteral("licenses"), licenses);
}

// Needs a licence added before; for an unknown id nothing changes. The remote object is replaced
// whole, so an earlier command or suite in it is lost. The command is set as already applied at
// the draft's revision, so with a draft at revision 2 the client sees revision 2 applied, and the
// paused mode waits for a start.
void BotRoutes::pair(const QString &licenseId)
{
    editLicense(licenseId, [](QJsonObject &license) {
        const qint64 revision = license.value(u"draft").toObject().value(u"revision").toInteger();
        license.insert(QStringLiteral("installation"), QJsonObject{{QStringLiteral("phase"), QStringLiteral("ready")}});
        license.insert(QStringLiteral("remote"),
                       QJsonObject{{QStringLiteral("paired"), true},
                                   {QStringLiteral("connected"), true},
                                   {QStringLiteral("disabled"), false},
                                   {QStringLiteral("mode"), QStringLiteral("paused")},
                                   {QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                                                                           {QStringLiteral("revision"), revision}}}});
    });
}

void BotRoutes::serveContracts(const QStringList &names, const QHash<QString, QString> &mapped)
{
    QJsonArray symbols;
    for (const QString &name : names)
        symbols.append(QJsonObject{{QStringLiteral("name"), name}});
    m_server->route(QStringLiteral("GET"), QStringLiteral("/api/broker-symbols"), [symbols, mapped](const LoggedRequest &r) {
        QJsonObject answer{{QStringLiteral("symbols"), symbols},
                           {QStringLiteral("candidates"), QJsonArray()},
                           {QStringLiteral("stale"), false},
                           {QStringLiteral("checkedAt"), deviceNowMillis()}};
        // mapped appears when the query names an instrument: the contract's name, or null when the
        // map has none. Without an instrument the key is absent, so a reader can tell not asked
        // from not found.
        if (r.query.hasQueryItem(QStringLiteral("instrument"))) {
            const QString symbol = mapped.value(r.query.queryItemValue(QStringLiteral("instrument")));
            answer.insert(QStringLiteral("mapped"), symbol.isEmpty() ? QJsonValue() : QJsonValue(symbol));
        }
        return DoubleReply::json(answer).date(QDateTime::currentDateTimeUtc());
    });
}

void BotRoutes::addSuite(const QJsonObject &suite)
{
    QJsonArray suites = m_accounts->bots.value(u"suites").toArray();
    suites.append(suite);
    m_accounts->bots.insert(QStringLiteral("suites"), suites);
}

QJsonObject BotRoutes::license(const QString &licenseId) const
{
    for (const QJsonValue &entry : m_accounts->bots.value(u"licenses").toArray()) {
        if (entry.toObject().value(u"id").toString() == licenseId)
            return entry.toObject();
    }
    return {};
}

// Runs edit on a copy of the first licence with this id and writes the whole array back. The array
// was read before edit ran, so edit must not change the licences by another way, or that change
// would be overwritten. For an unknown id edit is not called and the result is false, so callers
// leave what they capture unused.
bool BotRoutes::editLicense(const QString &licenseId, const std::function<void(QJsonObject &)> &edit)
{
    QJsonArray licenses = m_accounts->bots.value(u"licenses").toArray();
    for (qsizetype i = 0; i < licenses.size(); ++i) {
        QJsonObject license = licenses.at(i).toObject();
        if (license.value(u"id").toString() != licenseId)
            continue;
        edit(license);
        licenses.replace(i, license);
        m_accounts->bots.insert(QStringLiteral("licenses"), licenses);
        return true;
    }
    return false;
}

// The checks run in a fixed order: action, licence, exit review, revision. The first that fails
// decides the answer, and the draft is written after all have passed.
DoubleReply BotRoutes::save(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    saves << body;
    const QString action = body.value(u"action").toString();
    if (action != u"configure" && action != u"configure-and-apply" && action != u"configure-suite")
        return refusal(QStringLiteral("Unknown settings action."), 400);
    const QString accountId = body.value(u"accountId").toString();
    const QString botId = body.value(u"botId").toString();
    QString licenseId;
    for (const QJsonValue &entry : m_accounts->bots.value(u"licenses").toArray()) {
        const QJsonObject l = entry.toObject();
        if (l.value(u"accountId").toString() == accountId && l.value(u"botId").toString() == botId)
            licenseId = l.value(u"id").toString();
    }
    const bool eligible = [&] {
        for (const QJsonValue &entry : m_accounts->bots.value(u"accounts").toArray()) {
            if (entry.toObject().value(u"id").toString() == accountId)
                return true;
        }
        return false;
    }();
    // A first save of a Bot the account has no profile of yet makes its profile.
    if (licenseId.isEmpty() && action == u"configure" && eligible && body.value(u"revision") == QJsonValue(0)) {
        // The new licence has no draft, so the held revision below is 0 and the 0 sent by the
        // client passes; the first draft becomes revision 1. It has to be in the array first,
        // since license() and editLicense() look it up there.
        licenseId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonArray licenses = m_accounts->bots.value(u"licenses").toArray();
        licenses.append(QJsonObject{{QStringLiteral("id"), licenseId},
                                    {QStringLiteral("accountId"), accountId},
                                    {QStringLiteral("botId"), botId},
                                    {QStringLiteral("access"), QJsonObject{{QStringLiteral("allowed"), true}}}});
        m_accounts->bots.insert(QStringLiteral("licenses"), licenses);
    }
    if (licenseId.isEmpty())
        return refusal(QStringLiteral("Choose an approved account for this Bot."), 404);
    // Taken after a possible creation above. The draft gives both the revision to compare and the
    // old settings for the exit review; an empty exitReview switches that review off. The review
    // comes first, so a stale update that changes an exit gets 428 before it gets 409.
    const QJsonObject draft = license(licenseId).value(u"draft").toObject();
    const qint64 held = draft.value(u"revision").toInteger();
    // Only a suite update that changes an exit needs the member's review of the open trades.
    if (action == u"configure-suite" && !exitReview.isEmpty() && body.value(u"exitsReviewed") != QJsonValue(true)
        && !changedExitSettings(botId, draft.value(u"settings").toObject(), body.value(u"settings").toObject()).isEmpty())
        return refusal(exitReview, 428);
    // A body without a revision reads as -1, which a held revision of 0 or more does not match.
    // With 2 held, a save naming 2 is stored as 3, and a second device still naming 2 gets the 409
    // and changes nothing.
    if (body.value(u"revision").toInteger(-1) != held)
        return refusal(QStringLiteral("These settings changed on another device. Review them again."), 409);
    const qint64 next = held + 1;
    QJsonObject remote;
    editLicense(licenseId, [&](QJsonObject &l) {
        QJsonObject saved{{QStringLiteral("revision"), next},
                          {QStringLiteral("symbol"), body.value(u"symbol")},
                          {QStringLiteral("timeframe"), body.value(u"timeframe")},
                          {QStringLiteral("settings"), body.value(u"settings")}};
        if (body.contains(u"product"))
            saved.insert(QStringLiteral("product"), body.value(u"product"));
        l.insert(QStringLiteral("draft"), saved);
        remote = l.value(u"remote").toObject();
        // A plain configure stores without sending: the remote command stays as it was. The other
        // two actions replace it with a request for the new revision. It carries no action, so
        // advanceCommand() brings it to applied without touching the running mode.
        if (action != u"configure") {
            remote.insert(QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("requested")},
                                                                 {QStringLiteral("revision"), next}});
            l.insert(QStringLiteral("remote"), remote);
        }
    });
    QJsonObject answer{{QStringLiteral("id"), licenseId}, {QStringLiteral("revision"), next}};
    if (action != u"configure") {
        answer.insert(QStringLiteral("application"), QStringLiteral("requested"));
        answer.insert(QStringLiteral("remote"), remote);
    }
    return DoubleReply::json(answer);
}

// The id names a licence here, and the suite is the one inside that licence's remote object, not
// an entry of the suites array. Each part is a copy, so suite goes back into remote and remote
// into the licence.
DoubleReply BotRoutes::select(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    selections << body;
    QJsonObject suite;
    const bool known = editLicense(body.value(u"id").toString(), [&](QJsonObject &l) {
        QJsonObject remote = l.value(u"remote").toObject();
        suite = remote.value(u"suite").toObject();
        suite.insert(QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), applySelections ? QStringLiteral("applied")
                                                                                                       : QStringLiteral("requested")},
                                                            {QStringLiteral("product"), body.value(u"product")},
                                                            {QStringLiteral("profileId"), body.value(u"profileId")},
                                                            {QStringLiteral("revision"), body.value(u"revision")},
                                                            {QStringLiteral("requestId"), body.value(u"requestId")}});
        // With applySelections off the request stays open: pending is true and selected keeps the
        // former product, as if the terminal had not answered yet.
        suite.insert(QStringLiteral("pending"), !applySelections);
        if (applySelections)
            suite.insert(QStringLiteral("selected"), body.value(u"product"));
        remote.insert(QStringLiteral("suite"), suite);
        l.insert(QStringLiteral("remote"), remote);
    });
    if (!known)
        return refusal(QStringLiteral("This Bot suite is no longer on the account."), 404);
    return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("suite"), suite}});
}

// An empty id gives -1 even if a suite has no engineId; otherwise the two empty strings would
// match and a body without an id would reach that suite.
qsizetype BotRoutes::suiteIndex(const QString &engineId) const
{
    const QJsonArray suites = m_accounts->bots.value(u"suites").toArray();
    for (qsizetype i = 0; i < suites.size(); ++i) {
        if (!engineId.isEmpty() && suites.at(i).toObject().value(u"engineId").toString() == engineId)
            return i;
    }
    return -1;
}

// The route has already found the suite, so the index is valid here; a new caller has to test
// suiteIndex() first. The suite is changed as a local copy and written back near the end, so a
// refusal on the way leaves the stored suite, its sequence and its last command as they were.
DoubleReply BotRoutes::suiteCommand(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    suiteCommands << body;
    if (body.value(u"confirm") != QJsonValue(true))
        return refusal(QStringLiteral("Review this Bot command first."), 400);
    const qsizetype index = suiteIndex(body.value(u"id").toString());
    QJsonArray suites = m_accounts->bots.value(u"suites").toArray();
    QJsonObject suite = suites.at(index).toObject();
    const QString action = body.value(u"action").toString();
    // One above the previous command's, read before that command is replaced below. The demo suite
    // starts at 1, so its next command gets 2; a suite without a command starts at 1.
    const qint64 sequence = suite.value(u"command").toObject().value(u"sequence").toInteger() + 1;
    suite.insert(QStringLiteral("command"),
                 QJsonObject{{QStringLiteral("id"), body.value(u"requestId")},
                             {QStringLiteral("sequence"), sequence},
                             {QStringLiteral("action"), action},
                             {QStringLiteral("status"), applySuiteCommands ? QStringLiteral("applied") : QStringLiteral("requested")},
                             {QStringLiteral("product"), body.value(u"product")},
                             {QStringLiteral("profileId"), body.value(u"profileId")},
                             {QStringLiteral("revision"), body.value(u"revision")}});
    // applySuiteCommands decides the command's status and this flag. The mode, selection and stop
    // fields below change at once either way.
    suite.insert(QStringLiteral("pending"), !applySuiteCommands);
    QString message;
    if (action == u"select") {
        suite.insert(QStringLiteral("selected"), body.value(u"product"));
        suite.insert(QStringLiteral("mode"), QStringLiteral("paused"));
        message = QStringLiteral("Selection sent to MT5.");
    } else if (action == u"settings") {
        suite.insert(QStringLiteral("settingsUpdate"), QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")}});
        message = QStringLiteral("Saved settings sent to MT5.");
    } else if (action == u"start" || action == u"resume") {
        suite.insert(QStringLiteral("mode"), QStringLiteral("active"));
        message = QStringLiteral("Start sent to MT5.");
    } else if (action == u"stop" || action == u"stop-only") {
        suite.insert(QStringLiteral("mode"), QStringLiteral("paused"));
        message = QStringLiteral("Stop sent to MT5.");
    } else if (action == u"stop-review") {
        // Closes nothing yet and leaves the mode alone. The fresh reviewId is stored with the
        // suite, and the confirmation has to send it back as its requestId; a second review
        // replaces it, so the earlier id no longer works.
        suite.insert(QStringLiteral("stop"),
                     QJsonObject{{QStringLiteral("status"), QStringLiteral("review")},
                                 {QStringLiteral("reviewId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {QStringLiteral("positions"), QJsonArray{QJsonObject{{QStringLiteral("ticket"), 1001},
                                                                                      {QStringLiteral("symbol"), QStringLiteral("XAUUSD")}}}},
                                 {QStringLiteral("pendingOrders"), 0}});
        message = QStringLiteral("Review the positions to close.");
    } else if (action == u"stop-confirm") {
        // The confirmation must match the stored review. Its result replaces the stop object and
        // has no reviewId, so the same confirmation sent twice gets 409 the second time.
        if (body.value(u"requestId") != suite.value(u"stop").toObject().value(u"reviewId"))
            return refusal(QStringLiteral("Follow the current Stop result before another request."), 409);
        suite.insert(QStringLiteral("mode"), QStringLiteral("paused"));
        suite.insert(QStringLiteral("stop"),
                     QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                                 {QStringLiteral("result"),
                                  QJsonObject{{QStringLiteral("closed"), 1}, {QStringLiteral("rejected"), 0},
                                              {QStringLiteral("unknown"), 0}, {QStringLiteral("remaining"), 0},
                                              {QStringLiteral("pendingOrdersKept"), 0},
                                              {QStringLiteral("positions"),
                                               QJsonArray{QJsonObject{{QStringLiteral("ticket"), 1001},
                                                                      {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                                                      {QStringLiteral("status"), QStringLiteral("closed")},
                                                                      {QStringLiteral("message"), QStringLiteral("Closed at market")}}}}}}});
        message = QStringLiteral("Stop sent to MT5.");
    } else {
        return refusal(QStringLiteral("This Bot command is not supported."), 400);
    }
    suites.replace(index, suite);
    m_accounts->bots.insert(QStringLiteral("suites"), suites);
    // The message goes into a second copy, so it reaches the client but is not kept in the suite.
    QJsonObject answer = suite;
    answer.insert(QStringLiteral("message"), message);
    return DoubleReply::json(answer);
}

// Takes the command as requested and leaves the running mode to advanceCommand(). The action is
// not checked here, so a name unknown to advanceCommand() still runs through the statuses. An
// earlier command that was still open is replaced and does not reach applied.
DoubleReply BotRoutes::command(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    commands << body;
    const QString id = body.value(u"id").toString();
    const QString action = body.value(u"action").toString();
    QJsonObject remote;
    const bool known = editLicense(id, [&](QJsonObject &l) {
        remote = l.value(u"remote").toObject();
        remote.insert(QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("requested")},
                                                             {QStringLiteral("action"), action},
                                                             {QStringLiteral("requestId"), body.value(u"requestId")},
                                                             {QStringLiteral("revision"), body.value(u"revision")}});
        if (action == u"install")
            l.insert(QStringLiteral("installation"), QJsonObject{{QStringLiteral("phase"), QStringLiteral("queued")}});
        l.insert(QStringLiteral("remote"), remote);
    });
    if (!known)
        return refusal(QStringLiteral("This Bot is no longer on the account."), 404);
    return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("remote"), remote}});
}

namespace {
// Moves a licence's pending command one step: requested, delivered, applied; an applied start or
// stop changes the running mode.
void advanceCommand(QJsonObject &license)
{
    QJsonObject remote = license.value(u"remote").toObject();
    QJsonObject command = remote.value(u"command").toObject();
    const QString status = command.value(u"status").toString();
    // A licence without a command has an empty status and is left alone here too, as is one
    // already applied, so further calls change nothing more.
    if (status != u"requested" && status != u"delivered")
        return;
    // status still holds the old value below, so delivered there means that the command becomes
    // applied in this call. A start takes two calls: the first makes it delivered, the second
    // makes it applied and sets the mode to active.
    command.insert(QStringLiteral("status"), status == u"requested" ? QStringLiteral("delivered") : QStringLiteral("applied"));
    if (status == u"delivered") {
        const QString action = command.value(u"action").toString();
        if (action == u"start" || action == u"resume")
            remote.insert(QStringLiteral("mode"), QStringLiteral("active"));
        else if (action == u"stop" || action == u"pause")
            remote.insert(QStringLiteral("mode"), QStringLiteral("paused"));
        if (action == u"install")
            license.insert(QStringLiteral("installation"), QJsonObject{{QStringLiteral("phase"), QStringLiteral("ready")}});
    }
    remote.insert(QStringLiteral("command"), command);
    license.insert(QStringLiteral("remote"), remote);
}
} // namespace

void BotRoutes::advance()
{
    QJsonArray licenses = m_accounts->bots.value(u"licenses").toArray();
    for (qsizetype i = 0; i < licenses.size(); ++i) {
        QJsonObject license = licenses.at(i).toObject();
        advanceCommand(license);
        licenses.replace(i, license);
    }
    m_accounts->bots.insert(QStringLiteral("licenses"), licenses);
}

// With advanceCommands on, a read also changes state: the step comes before the copy, so the first
// poll after a command answers delivered and the second applied. With it off the status waits for
// advance().
DoubleReply BotRoutes::remote(const LoggedRequest &request)
{
    const QString id = request.query.queryItemValue(QStringLiteral("id"));
    QJsonObject remote;
    const bool known = editLicense(id, [&](QJsonObject &l) {
        if (advanceCommands)
            advanceCommand(l);
        remote = l.value(u"remote").toObject();
    });
    if (!known)
        return refusal(QStringLiteral("This Bot is no longer on the account."), 404);
    return DoubleReply::json(remote);
}

void offerDemoBots(AccountRoutes &accounts)
{
    QJsonObject defaults = accounts.bots.value(u"companyDefaults").toObject();
    defaults.insert(QStringLiteral("tavio-quick-scalp"),
                    QJsonObject{{QStringLiteral("preset"), QJsonObject{{QStringLiteral("settings"), BotRoutes::quickScalpSettings()},
                                                                       {QStringLiteral("timeframe"), QStringLiteral("M5")}}}});
    accounts.bots.insert(QStringLiteral("companyDefaults"), defaults);
    // The trading systems on offer, for the catalogue.
    QJsonArray offered;
    for (const auto &[id, name] : {std::pair{"dar-udada-ziredo", "Dar Udada Ziredo"}, std::pair{"tavio-quick-scalp", "TAVIO Rarur Uzore"},
                                   std::pair{"tavio-semi-auto", "TAVIO Dazo Zuza"}, std::pair{"tressane", "Tressane For Life"}})
        offered.append(QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                                   {QStringLiteral("name"), QLatin1String(name)},
                                   {QStringLiteral("released"), true}});
    accounts.bots.insert(QStringLiteral("bots"), offered);
}

void addBotsDemo(ServerDouble &server, AccountRoutes &accounts, const QHash<QString, QString> &symbols)
{
    auto *routes = new BotRoutes(server, accounts); // lives as long as the demo's server
    // Polls and the timer both move commands, so one is applied after at most two ticks, about
    // four seconds, and sooner when a screen polls.
    routes->advanceCommands = true;
    // MT5 of the demo answers every command within a few seconds, however the screens read it.
    auto *mt5 = new QTimer(&server);
    // The server is parent of the timer and context of the connection, so the ticks end with it.
    QObject::connect(mt5, &QTimer::timeout, &server, [routes] { routes->advance(); });
    mt5->start(2000);
    QStringList contracts = symbols.values();
    // QHash gives its values in no fixed order; sorting keeps the contract list the same from run
    // to run.
    contracts.sort();
    routes->serveContracts(contracts, symbols);
    offerDemoBots(accounts);
    static const QStringList ids{QStringLiteral("6f1d2c3b-4a59-4e8f-9b7a-1c2d3e4f5a01"),
                                 QStringLiteral("6f1d2c3b-4a59-4e8f-9b7a-1c2d3e4f5a02"),
                                 QStringLiteral("6f1d2c3b-4a59-4e8f-9b7a-1c2d3e4f5a03")};
    const QList<QJsonObject> listed = accounts.accounts;
    // Only settings the packaged schema knows, so the Dez app's settings page can show them too.
    QJsonObject saved = BotRoutes::quickScalpSettings();
    saved.remove(QStringLiteral("EnableMartingale"));
    for (qsizetype i = 0; i < listed.size() && i < ids.size(); ++i) {
        const QString accountId = listed.at(i).value(u"id").toString();
        // The first account is at revision 2 to agree with the suite's command below, which names
        // revision 2 as applied.
        routes->addLicense(accountId, QStringLiteral("tavio-quick-scalp"), ids.at(i), i == 0 ? 2 : 1, saved);
        if (i != 0)
            continue;
        // The first account runs the Bot in its suite, with one of its trades open.
        routes->pair(ids.at(i));
        // The suite's running mode is its own: pair() leaves the licence's remote paused while
        // this one is active. GET and POST on the suite path find it by the engineId, built from
        // the account's id, and its profileId is the licence's id.
        routes->addSuite(QJsonObject{{QStringLiteral("accountId"), accountId},
                                     {QStringLiteral("engineId"), QString(QStringLiteral("engine-") + accountId)},
                                     {QStringLiteral("installed"), true},
                                     {QStringLiteral("generation"), 1},
                                     {QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                                                                             {QStringLiteral("sequence"), 1},
                                                                             {QStringLiteral("product"), QStringLiteral("tavio-quick-scalp")},
                                                                             {QStringLiteral("profileId"), ids.at(i)},
                                                                             {QStringLiteral("revision"), 2}}},
                                     {QStringLiteral("selected"), QStringLiteral("tavio-quick-scalp")},
                                     {QStringLiteral("mode"), QStringLiteral("active")},
                                     {QStringLiteral("pending"), false},
                                     {QStringLiteral("ready"), true},
                                     {QStringLiteral("settingsUpdateReady"), true},
                                     {QStringLiteral("liveSettingsReady"), true},
                                     {QStringLiteral("ownBook"), 1}});
    }
    // A text here turns the review on: a configure-suite that changes an exit gets it with 428
    // until the body says exitsReviewed true.
    routes->exitReview = QStringLiteral("These exits apply to the Bot's open trade at once. Review them before they are sent.");
    addBotPresetsDemo(server);
}

} // namespace dez::testing
