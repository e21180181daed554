/*
 * Plays the Tressane engine's side of a server double: it answers reads and posts on its own path,
 * plus the trading reads of accounts that have a book here. The state of an account is the JSON
 * object kept under its id in the account routes; handlers copy it, change the copy, and must
 * insert it back for the change to count. Posts are checked for session, account, identity and
 * revision before they act. An account needs its settings before its book, because addBook()
 * copies login, server and symbol from them. The demo functions at the end fill both for the
 * sample accounts.
 */
#include "testing/routes/tressane_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/document_routes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace dez::testing {

namespace {
const QString kPath = QStringLiteral("/api/tressane");

// Refusals carry the same date stamp as the successful answers, so a client that reads the
// server's clock from the date sees one clock in both cases.
DoubleReply failure(const QString &sentence, const QString &code, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}, {QStringLiteral("code"), code}}, status)
        .date(deviceNow());
}
} // namespace

namespace {
// The workspace store names its account in a header, the automation clients in the query.
QString tressaneAccountOf(const LoggedRequest &request)
{
    QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    // The query wins when both are present. With neither, the id stays empty and the callers'
    // lookup in the account map normally ends in NOT_FOUND.
    if (id.isEmpty())
        id = QString::fromUtf8(request.header("x-dez-account-id"));
    return id;
}
} // namespace

// The handlers capture this object, and it keeps plain pointers to the two route objects without
// owning them. All three must stay alive for as long as the server can still receive requests.
TressaneRoutes::TressaneRoutes(ServerDouble &server, AccountRoutes &accounts, DocumentRoutes &documents)
    : m_accounts(&accounts)
    , m_documents(&documents)
{
    // Later than the account service's own read of the path, so this one answers.
    server.route(QStringLiteral("GET"), kPath, [this](const LoggedRequest &r) { return read(r); });
    server.route(QStringLiteral("POST"), kPath, [this](const LoggedRequest &r) { return post(r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/trading"), [this](const LoggedRequest &r) { return book(r); });
}

// The id is a pure function of the account id, so tests can work out the expected licence id
// themselves instead of reading it back.
QString TressaneRoutes::engineId(const QString &id)
{
    // A stable UUID-form id per account, as the server gives its engine licences.
    const QByteArray hex = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    QString text = QString::fromLatin1(hex);
    // Positions 12 and 16 open the third and fourth groups once the hyphens are in, which is where
    // a UUID holds its version and variant. Setting them to 4 and 8 makes the hash read as a
    // version 4 UUID.
    text[12] = u'4';
    text[16] = u'8';
    // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12, which gives 36 characters with the
    // hyphens.
    return text.left(8) + u'-' + text.mid(8, 4) + u'-' + text.mid(12, 4) + u'-' + text.mid(16, 4) + u'-' + text.mid(20);
}

// Looks the value up in the licences at each call, so an edit to a licence shows in the next
// answer without any update here. The first licence matching both account and bot decides; without
// one the result is empty.
QString TressaneRoutes::generation(const QString &id) const
{
    for (const QJsonValue &entry : m_accounts->bots.value(u"licenses").toArray()) {
        const QJsonObject license = entry.toObject();
        if (license.value(u"accountId").toString() == id && license.value(u"botId").toString() == u"dar-udada-ziredo")
            return license.value(u"remote").toObject().value(u"generation").toString();
    }
    return QString();
}

// Makes the account's installation, licence and trading book agree with each other. Calling it
// again for the same id replaces the book, including positions added by filled tests.
void TressaneRoutes::addBook(const QString &id, bool tressaneSelected, const QString &quoted)
{
    // Checks length and alphabet, lowercase hex digits and hyphens, not where the hyphens stand.
    // The pattern is static so that it is built once.
    static const QRegularExpression uuidForm(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9-]{36}")));
    const QString licenceId = engineId(id);
    QString held = generation(id);
    // A generation already in UUID form is kept, so values that refer to it stay valid. Anything
    // else, such as "g1" or an empty text, gives way to a fixed one.
    if (!uuidForm.match(held).hasMatch())
        held = QStringLiteral("0b6f3c1e-2d4a-4c8b-9e7f-a1b2c3d4e5f6");
    // The installation's botId and the licence's id below receive the same value; that shared
    // value is what links the two entries.
    m_accounts->editBotsEntries(QStringLiteral("accountInstallations"), id,
                                [&](QJsonObject &installation) { installation.insert(QStringLiteral("botId"), licenceId); });
    m_accounts->editLicense(id, [&](QJsonObject &license) {
        license.insert(QStringLiteral("id"), licenceId);
        license.insert(QStringLiteral("draft"), QJsonObject{{QStringLiteral("revision"), 2},
                                                            {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                                            {QStringLiteral("timeframe"), QStringLiteral("M5")},
                                                            {QStringLiteral("settings"), QJsonObject()}});
        license.insert(QStringLiteral("access"), QJsonObject{{QStringLiteral("allowed"), true}});
        // Nested JSON objects are handed out as copies. Remote and suite are therefore taken out,
        // changed and put back, which also preserves the keys not touched here.
        QJsonObject remote = license.value(u"remote").toObject();
        remote.insert(QStringLiteral("generation"), held);
        remote.insert(QStringLiteral("command"), QJsonObject{{QStringLiteral("mode"), QStringLiteral("paused")},
                                                             {QStringLiteral("status"), QStringLiteral("applied")}});
        QJsonObject suite = remote.value(u"suite").toObject();
        // The suite carries the same generation as the remote around it, so the two describe one
        // running engine.
        suite.insert(QStringLiteral("generation"), held);
        const QString product = tressaneSelected ? QStringLiteral("tressane") : QStringLiteral("dar-udada-ziredo");
        suite.insert(QStringLiteral("selected"), product);
        // Reads as a finished selection: the product equals the selected one, and the profile id
        // and revision 2 equal the licence id and the draft's revision above.
        suite.insert(QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                                                            {QStringLiteral("product"), product},
                                                            {QStringLiteral("profileId"), licenceId},
                                                            {QStringLiteral("revision"), 2}});
        // The order is inner to outer: the suite has to be inside remote before remote is copied
        // into the licence, or the suite's changes would be lost.
        remote.insert(QStringLiteral("suite"), suite);
        license.insert(QStringLiteral("remote"), remote);
    });
    // The login, server and default symbol come from the stored answer, so addSettings() has to
    // run first. With neither a quoted symbol nor a configuration the book's symbol is empty, and
    // book() then matches requests that name no symbol.
    const QJsonObject answer = m_accounts->tressane.value(id);
    const QString symbol = quoted.isEmpty() ? answer.value(u"configuration").toObject().value(u"symbol").toString() : quoted;
    // The ask is testEntry itself, the price prepareTest() uses as entry, and the bid lies 0.2
    // below, which is 20 points at a point of 0.01. Server time, generation and quote time are
    // left out because bookAnswer() fills them at each read.
    books.insert(id, QJsonObject{
        {QStringLiteral("login"), answer.value(u"login")},
        {QStringLiteral("server"), answer.value(u"server")},
        {QStringLiteral("accountId"), id},
        {QStringLiteral("bookReady"), true},
        {QStringLiteral("pendingControls"), 1},
        {QStringLiteral("positionControls"), 1},
        {QStringLiteral("quote"), QJsonObject{{QStringLiteral("symbol"), symbol}, {QStringLiteral("bid"), testEntry - 0.2},
                                              {QStringLiteral("ask"), testEntry}}},
        {QStringLiteral("spec"), QJsonObject{{QStringLiteral("symbol"), symbol}, {QStringLiteral("point"), 0.01},
                                             {QStringLiteral("digits"), 2}}},
        {QStringLiteral("account"), QJsonObject{{QStringLiteral("currency"), QStringLiteral("USD")},
                                                {QStringLiteral("balance"), 1000},
                                                {QStringLiteral("tradeAllowed"), true},
                                                {QStringLiteral("investorMode"), false}}},
        {QStringLiteral("manual"), QJsonObject{{QStringLiteral("enabled"), true}}},
        {QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("enabled"), false}}},
        {QStringLiteral("positions"), QJsonArray()},
        {QStringLiteral("pendingOrders"), QJsonArray()},
        {QStringLiteral("history"), QJsonArray()},
        {QStringLiteral("baskets"), QJsonArray()}});
}

DoubleReply TressaneRoutes::book(const LoggedRequest &request) const
{
    const QString id = request.query.queryItemValue(QStringLiteral("accountId"));
    // An unknown id yields an empty object, which the next check treats as having no book.
    const QJsonObject held = books.value(id);
    // Other readers of the account's trading answer (another symbol, the hosted workspace) are
    // answered by the routes installed before this one.
    if (held.isEmpty() || request.query.queryItemValue(QStringLiteral("symbol"))
                              != held.value(u"quote").toObject().value(u"symbol").toString())
        return DoubleReply::passedOn();
    // Comes after the pass-on, so requests meant for other routes are not refused here. An empty
    // session cookie in the account routes switches the check off.
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return failure(QStringLiteral("Sign in again."), QStringLiteral("UNAUTHORIZED"), 401);
    return DoubleReply::json(bookAnswer(id)).date(deviceNow());
}

// Works on a copy: the stored book keeps no clock or generation of its own, and two reads in a row
// can differ in both.
QJsonObject TressaneRoutes::bookAnswer(const QString &id) const
{
    QJsonObject answer = books.value(id);
    if (answer.isEmpty())
        return answer;
    const qint64 now = m_accounts->serverNow();
    answer.insert(QStringLiteral("serverTime"), now);
    answer.insert(QStringLiteral("generation"), generation(id));
    QJsonObject quote = answer.value(u"quote").toObject();
    // A quote time already stored in the book is kept, which lets a test hold a quote at a chosen
    // age. Otherwise the quote is one second older than the server time.
    if (!quote.contains(u"time"))
        quote.insert(QStringLiteral("time"), QDateTime::fromMSecsSinceEpoch(now - 1000, Qt::UTC).toString(Qt::ISODateWithMs));
    answer.insert(QStringLiteral("quote"), quote);
    return answer;
}

// Builds the full account answer for reads and for the actions that return it. Those actions must
// store their change first, since the answer is fetched from the account routes again.
DoubleReply TressaneRoutes::current(const QString &id) const
{
    QJsonObject answer = m_accounts->tressaneAnswer(id);
    // A strategyRevision set on the account's answer takes precedence; without one, the revision
    // of the preferences document is reported. configure() compares with the document's revision,
    // not with a value set here.
    if (!answer.contains(u"strategyRevision"))
        answer.insert(QStringLiteral("strategyRevision"), m_documents->revision(QStringLiteral("preferences")));
    return DoubleReply::json(answer).date(deviceNow());
}

// Runs the shared checks in a fixed order, so a request wrong in several ways gets the first
// matching refusal: session, account, identity, revision, then action.
DoubleReply TressaneRoutes::post(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    const QString action = body.value(u"action").toString();
    // Leaves before the checks below because configure() makes its own, with an extra strategy
    // revision, and records the body in `configures` instead of `actions`.
    if (action == u"configure")
        return configure(request);
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return failure(QStringLiteral("Sign in again."), QStringLiteral("UNAUTHORIZED"), 401);
    const QString id = tressaneAccountOf(request);
    if (!m_accounts->tressane.contains(id))
        return failure(QStringLiteral("Account not found"), QStringLiteral("NOT_FOUND"), 404);
    // Recorded before the identity and revision checks, so `actions` also holds requests that are
    // refused by those, while requests without a session or known account leave no trace.
    actions.append(body);
    const QJsonObject answer = m_accounts->tressane.value(id);
    // JSON values compare by type as well as content: a login sent as a number does not match the
    // same digits stored as a string.
    if (body.value(u"login") != answer.value(u"login") || body.value(u"server") != answer.value(u"server"))
        return failure(QStringLiteral("Account identity mismatch."), QStringLiteral("ACCOUNT_MISMATCH"), 400);
    // A missing or non-integer revision in the request reads as -1, while a missing stored one
    // reads as 0. Leaving the revision out therefore does not pass for an account still at 0.
    if (body.value(u"revision").toInteger(-1) != answer.value(u"revision").toInteger())
        return failure(QStringLiteral("The saved settings changed."), QStringLiteral("REVISION_CHANGED"), 409);
    if (action == u"start" || action == u"pause")
        return switchEntries(id, action == u"start");
    if (action == u"retry-confirmation")
        return retryConfirmation(id);
    if (action == u"test-prepare")
        return prepareTest(id, body);
    if (action == u"test-send")
        return sendTest(id, body);
    return failure(QStringLiteral("Unknown Tressane action."), QStringLiteral("BAD_ACTION"), 400);
}

// Applies the switch at once: the new revision goes into both the answer and its status, and
// pending is cleared. A start sent with revision 4 leaves 5, and the next action has to send 5.
DoubleReply TressaneRoutes::switchEntries(const QString &id, bool enabled)
{
    QJsonObject answer = m_accounts->tressane.value(id);
    const qint64 next = answer.value(u"revision").toInteger() + 1;
    answer.insert(QStringLiteral("revision"), next);
    answer.insert(QStringLiteral("enabled"), enabled);
    answer.insert(QStringLiteral("pending"), false);
    // The status is replaced as a whole, so keys such as the demo's executionTiming are gone after
    // a start or pause.
    answer.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), next},
                                                        {QStringLiteral("entriesEnabled"), enabled},
                                                        {QStringLiteral("code"), enabled ? QStringLiteral("WAITING_SETUP")
                                                                                         : QStringLiteral("PAUSED")}});
    m_accounts->tressane.insert(id, answer);
    return current(id);
}

DoubleReply TressaneRoutes::retryConfirmation(const QString &id)
{
    // The engine is asked to confirm again and does so at once.
    QJsonObject answer = m_accounts->tressane.value(id);
    // Clearing the connection state is the entire effect. The revision stays the same, so a client
    // can go on with the one it holds.
    answer.remove(QStringLiteral("connectionState"));
    m_accounts->tressane.insert(id, answer);
    return current(id);
}

// Prices a small test order around testEntry and stores it as an open preview. The account's
// revision is not raised, so the send that follows can use the same one.
DoubleReply TressaneRoutes::prepareTest(const QString &id, const QJsonObject &body)
{
    QJsonObject answer = m_accounts->tressane.value(id);
    const QString state = answer.value(u"test").toObject().value(u"state").toString();
    // One test at a time: these four states still need following up. After a filled or rejected
    // test, or with none at all, a new one may be prepared, and it replaces the old record.
    if (state == u"checking" || state == u"preview" || state == u"submitted" || state == u"unknown")
        return failure(QStringLiteral("Follow the existing test first."), QStringLiteral("TEST_OPEN"), 409);
    const qint64 now = m_accounts->serverNow();
    const bool buy = body.value(u"side").toString() == u"buy";
    // The point size comes from the account's book, with 0.01 when there is no book or no spec in
    // it.
    const double point = books.value(id).value(u"spec").toObject().value(u"point").toDouble(0.01);
    const double distance = body.value(u"distancePoints").toDouble() * point;
    // Each missing level of the nested configuration reads as an empty object, so an account
    // without a configuration ends at a ratio of 3.
    const double rr = answer.value(u"configuration").toObject().value(u"preferences").toObject().value(u"strategy").toObject()
                          .value(u"rr").toDouble(3);
    // Example with 500 points of 0.01 and a ratio of 3: the distance is 5, so a buy has its stop 5
    // below the entry and its target 15 above. A sell mirrors both.
    const double stop = buy ? testEntry - distance : testEntry + distance;
    const double target = buy ? testEntry + distance * rr : testEntry - distance * rr;
    // With those figures the risk is 5 * 100 * 0.01 = 5, and the receipt's reward is 5 * 3 = 15.
    const double risk = distance * 100 * 0.01; // one ounce a point of gold at 0.01 lots
    const QJsonObject receipt{{QStringLiteral("id"), body.value(u"testId")},
                              {QStringLiteral("revision"), body.value(u"revision")},
                              {QStringLiteral("generation"), generation(id)},
                              {QStringLiteral("phase"), QStringLiteral("check")},
                              {QStringLiteral("status"), QStringLiteral("ready")},
                              {QStringLiteral("code"), QStringLiteral("READY")},
                              {QStringLiteral("checkedAt"), now},
                              {QStringLiteral("currency"), answer.value(u"currency")},
                              {QStringLiteral("entry"), testEntry},
                              {QStringLiteral("stop"), stop},
                              {QStringLiteral("target"), target},
                              {QStringLiteral("volume"), 0.01},
                              {QStringLiteral("risk"), risk},
                              {QStringLiteral("reward"), risk * rr},
                              {QStringLiteral("margin"), 40}};
    // The preview may be sent for 120000 ms, two minutes from the server's now. Its id comes from
    // the request, and sendTest() demands that id again.
    answer.insert(QStringLiteral("test"), QJsonObject{{QStringLiteral("id"), body.value(u"testId")},
                                                      {QStringLiteral("state"), QStringLiteral("preview")},
                                                      {QStringLiteral("side"), body.value(u"side")},
                                                      {QStringLiteral("volume"), 0.01},
                                                      {QStringLiteral("revision"), body.value(u"revision")},
                                                      {QStringLiteral("createdAt"), now},
                                                      {QStringLiteral("expiresAt"), now + 120000},
                                                      {QStringLiteral("receipt"), receipt}});
    m_accounts->tressane.insert(id, answer);
    // The reply is a bare confirmation; the prices and the receipt reach the client with its next
    // read of the account.
    return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).date(deviceNow());
}

// Turns an open preview into the outcome chosen in `testSend`. Since the state then leaves
// "preview", sending the same test a second time is refused.
DoubleReply TressaneRoutes::sendTest(const QString &id, const QJsonObject &body)
{
    QJsonObject answer = m_accounts->tressane.value(id);
    QJsonObject test = answer.value(u"test").toObject();
    // The expiry is exclusive: a send at exactly expiresAt is already too late. An account without
    // a test fails on the state.
    if (test.value(u"id") != body.value(u"testId") || test.value(u"state") != QJsonValue(QStringLiteral("preview"))
        || test.value(u"expiresAt").toInteger() <= m_accounts->serverNow())
        return failure(QStringLiteral("This test review is no longer open."), QStringLiteral("TEST_CLOSED"), 409);
    // Starts from the receipt of the check, so entry, stop, target and volume carry over unchanged
    // and just the phase, time and outcome are rewritten.
    QJsonObject receipt = test.value(u"receipt").toObject();
    receipt.insert(QStringLiteral("phase"), QStringLiteral("send"));
    receipt.insert(QStringLiteral("checkedAt"), m_accounts->serverNow());
    if (testSend == TestSend::filled) {
        receipt.insert(QStringLiteral("status"), QStringLiteral("filled"));
        receipt.insert(QStringLiteral("code"), QStringLiteral("FILLED"));
        receipt.insert(QStringLiteral("ticket"), testTicket);
        test.insert(QStringLiteral("state"), QStringLiteral("filled"));
        // The broker lists the fill as an open position, its ticket as a number.
        QJsonObject held = books.value(id);
        QJsonArray positions = held.value(u"positions").toArray();
        // The receipt holds the ticket as text and the position holds it as a number, so a
        // testTicket that is not a whole number would appear here as 0.
        positions.append(QJsonObject{{QStringLiteral("ticket"), testTicket.toLongLong()},
                                     {QStringLiteral("symbol"), held.value(u"quote").toObject().value(u"symbol")},
                                     {QStringLiteral("side"), test.value(u"side")},
                                     {QStringLiteral("volume"), 0.01},
                                     {QStringLiteral("openPrice"), receipt.value(u"entry")},
                                     {QStringLiteral("stopLoss"), receipt.value(u"stop")},
                                     {QStringLiteral("takeProfit"), receipt.value(u"target")}});
        held.insert(QStringLiteral("positions"), positions);
        // Without this check an account that has no book would gain one holding nothing but
        // positions, and its trading answer would lack login, prices and the rest.
        if (books.contains(id))
            books.insert(id, held);
    } else if (testSend == TestSend::rejected) {
        receipt.insert(QStringLiteral("status"), QStringLiteral("rejected"));
        receipt.insert(QStringLiteral("code"), QStringLiteral("BROKER_REJECTED"));
        test.insert(QStringLiteral("state"), QStringLiteral("rejected"));
    } else {
        // The remaining outcome leaves the order sent but unanswered. prepareTest() refuses a new
        // test while this state lasts.
        test.insert(QStringLiteral("state"), QStringLiteral("submitted"));
        // Discards the edits made above and returns to the check's receipt, since there is no
        // result of the send to show yet.
        receipt = test.value(u"receipt").toObject();
    }
    test.insert(QStringLiteral("receipt"), receipt);
    answer.insert(QStringLiteral("test"), test);
    m_accounts->tressane.insert(id, answer);
    return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).date(deviceNow());
}

// The base rule set for both the saved strategy and the live configuration. It carries a percent
// and an amount for the risk; riskMode says which of them counts.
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
    // The live rules differ from the saved ones in this value alone, 0.5 instead of 1, so a test
    // can tell which of the two a client shows.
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

// Adds to whatever answer the account already has, and takes login and server for the
// configuration from it, so those need to be there beforehand.
void TressaneRoutes::addSettings(const QString &id, bool configured)
{
    QJsonObject answer = m_accounts->tressane.value(id);
    answer.insert(QStringLiteral("currency"), QStringLiteral("USD"));
    answer.insert(QStringLiteral("savedStrategy"), savedStrategy());
    answer.insert(QStringLiteral("strategyChanged"), false);
    answer.insert(QStringLiteral("testReady"), true);
    // Passing false also removes a configuration set earlier, which allows an account to be turned
    // back into one that has not been set up.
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
    const QString id = tressaneAccountOf(request);
    if (!m_accounts->tressane.contains(id))
        return failure(QStringLiteral("Account not found"), QStringLiteral("NOT_FOUND"), 404);
    return current(id);
}

DoubleReply TressaneRoutes::configure(const LoggedRequest &request)
{
    // This check is needed here because post() hands the request over before making its own.
    if (!m_accounts->sessionCookie.isEmpty() && request.header("cookie") != m_accounts->sessionCookie)
        return failure(QStringLiteral("Sign in again."), QStringLiteral("UNAUTHORIZED"), 401);
    const QString id = tressaneAccountOf(request);
    const QJsonObject body = request.json();
    if (!m_accounts->tressane.contains(id))
        return failure(QStringLiteral("Account not found"), QStringLiteral("NOT_FOUND"), 404);
    // Recorded ahead of the identity, revision and paused checks, so a test can look at the body
    // of a refused save too.
    configures.append(body);
    QJsonObject answer = m_accounts->tressane.value(id);
    const QJsonObject config = body.value(u"config").toObject();
    // The login is compared twice, on the request and inside the configuration, so settings
    // written for another login are refused even under a matching request.
    if (body.value(u"login") != answer.value(u"login") || body.value(u"server") != answer.value(u"server")
        || config.value(u"login") != answer.value(u"login"))
        return failure(QStringLiteral("Account identity mismatch."), QStringLiteral("ACCOUNT_MISMATCH"), 400);
    const qint64 revision = answer.value(u"revision").toInteger();
    // Two revisions guard a save: the account's own and that of the shared preferences document. A
    // change to the shared rules since the client's last read is therefore a conflict, even if the
    // account itself is unchanged.
    if (body.value(u"revision").toInteger(-1) != revision
        || body.value(u"strategyRevision").toInteger(-1) != m_documents->revision(QStringLiteral("preferences")))
        return failure(QStringLiteral("The saved settings changed."), QStringLiteral("REVISION_CHANGED"), 409);
    // Settings can be changed while entries are off. This comes after the revision check, so an
    // outdated client hears of the conflict first.
    if (answer.value(u"enabled").toBool())
        return failure(QStringLiteral("Pause Tressane before saving."), QStringLiteral("ENTRIES_ENABLED"), 409);
    // Confirms the save without storing anything: the revision and configuration stay as they
    // were, which a client can notice by reading the account again.
    if (save == Save::notApplied)
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).date(deviceNow());

    // The live risk rides in the bound research rules, the other values in the configuration.
    QJsonObject live = answer.value(u"savedStrategy").toObject().value(u"strategy").toObject();
    const QString mode = config.value(u"liveRiskMode").toString();
    live.insert(QStringLiteral("riskMode"), mode);
    // The mode decides which key takes the value, and the other keeps what the saved rules had.
    // Mode "percent" with 0.5 sets riskPercent to 0.5 and leaves riskAmount at 50.
    live.insert(mode == u"percent" ? QStringLiteral("riskPercent") : QStringLiteral("riskAmount"), config.value(u"liveRiskValue"));
    QJsonObject saved = config;
    // The two live risk fields have moved into the rules above; leaving them in would keep the
    // same setting in two places.
    saved.remove(QStringLiteral("liveRiskMode"));
    saved.remove(QStringLiteral("liveRiskValue"));
    saved.insert(QStringLiteral("accountId"), id);
    const QJsonObject strategy = answer.value(u"savedStrategy").toObject();
    // Instrument and timeframe come from the saved strategy, and this insert overwrites any
    // preferences the request's configuration carried.
    saved.insert(QStringLiteral("preferences"), QJsonObject{{QStringLiteral("instrument"), strategy.value(u"instrument")},
                                                            {QStringLiteral("timeframe"), strategy.value(u"timeframe")},
                                                            {QStringLiteral("strategy"), live}});
    // From revision 4 a normal save leads to 5 and `raisedTwice` to 6, so a client that expects
    // exactly one step meets a different number.
    const qint64 next = revision + (save == Save::raisedTwice ? 2 : 1);
    // With this choice the account comes out of the save with entries switched on, although the
    // check above let it in only while they were off.
    const bool enabled = save == Save::enabled;
    answer.insert(QStringLiteral("configuration"), saved);
    answer.insert(QStringLiteral("revision"), next);
    answer.insert(QStringLiteral("enabled"), enabled);
    answer.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), next}, {QStringLiteral("entriesEnabled"), enabled}});
    m_accounts->tressane.insert(id, answer);
    // The hosted workspace reads the saved status from the answer itself.
    return current(id);
}

// Prepares the shared preferences, installs the routes and then fills the accounts, in that order,
// since the accounts are filled through the routes object.
void addTressaneDemo(ServerDouble &server, AccountRoutes &accounts, DocumentRoutes &documents)
{
    // One per demo run, alive as long as its server. The shared research rules stand at
    // revision 1, as after a member's first save.
    static TressaneRoutes *routes = nullptr;
    // A second call returns at once, whatever server and routes it is given, and leaves the
    // preferences and accounts alone.
    if (routes)
        return;
    QJsonObject preferences = documents.value(QStringLiteral("preferences")).toObject();
    const QJsonObject saved = TressaneRoutes::savedStrategy();
    // Writes the strategy's keys over the existing preferences one by one, so other preferences
    // stored in the document survive.
    for (auto it = saved.begin(); it != saved.end(); ++it)
        preferences.insert(it.key(), it.value());
    // Revision 1 is then the strategyRevision that accounts report by default and that configure()
    // expects back.
    documents.set(QStringLiteral("preferences"), 1, preferences);
    routes = new TressaneRoutes(server, accounts, documents);
    addTressaneDemoAccounts(*routes, accounts);
}

void addTressaneDemoAccounts(TressaneRoutes &routes, AccountRoutes &accounts)
{
    for (const QJsonObject &account : accounts.accounts) {
        const QString id = account.value(u"id").toString();
        const bool approved = account.value(u"status") == QJsonValue(QStringLiteral("approved"));
        // Approved accounts get a configuration and the others do not, so the demo shows both the
        // set-up and the not yet set-up page. It has to come before addBook(), which reads the
        // symbol from that configuration.
        routes.addSettings(id, approved);
        if (approved) {
            // What the hosted Tressane page shows of a paused engine: its strategy, last signal
            // check and execution timing.
            QJsonObject answer = accounts.tressane.value(id);
            answer.insert(QStringLiteral("strategy"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Tressane For Life")},
                                                                  {QStringLiteral("version"), QStringLiteral("1.4")}});
            // Set one minute before the server's now at the time the demo is filled; it does not
            // move on afterwards.
            answer.insert(QStringLiteral("signalCheckedAt"), accounts.serverNow() - 60000);
            // The status is extended rather than replaced, so a revision or entries flag already
            // in it stays.
            QJsonObject status = answer.value(u"status").toObject();
            status.insert(QStringLiteral("code"), QStringLiteral("PAUSED"));
            status.insert(QStringLiteral("executionTiming"), QJsonObject{{QStringLiteral("connectorMs"), 42}});
            answer.insert(QStringLiteral("status"), status);
            // Stored before addBook() runs below. That call is limited to approved accounts whose
            // slotActive is exactly true; a missing value does not count.
            accounts.tressane.insert(id, answer);
        }
        // The ready accounts run the manual connector, flat, so Tressane can be selected and started.
        if (approved && account.value(u"slotActive") == QJsonValue(true))
            routes.addBook(id, false);
    }
}

} // namespace dez::testing
