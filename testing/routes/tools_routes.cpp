/*
 * Plays the Tools page's part of the server by checking request bodies strictly and writing
 * accepted changes back into the AccountRoutes object it was given. A POST handler copies the
 * stored MT5 answer, edits the copy and its connection, and stores it again, while m_steps
 * remembers how far a set-up still has to go. The GET handler then moves that set-up on, so
 * progress depends on reads and not on time. Referral requests change the member record in place,
 * and quotes are worked out from the plans table without changing anything. The demo function
 * fills the same stores, so its accounts go through the same checks as those of a test.
 */
#include "testing/routes/tools_routes.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_cards_routes.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/workspace_host_routes.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace dez::testing {

namespace {

const QString kMt5 = QStringLiteral("/api/mt5");

// Builds the error answer shared by the handlers here: one sentence under "error", with the device
// clock in the Date header as on the accepted answers. The default of 400 suits a malformed body;
// callers pass 404 for an unknown account and 409 for a stale registration.
DoubleReply refused(const QString &sentence, int status = 400)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}}, status).date(deviceNow());
}

// True when the body has exactly these keys, no more and no fewer. QJsonObject::keys() returns its
// keys sorted, so sorting the expected list makes a plain list comparison enough and callers may
// name the keys in any order. The values are not looked at here.
bool keysAre(const QJsonObject &body, QStringList keys)
{
    keys.sort();
    return body.keys() == keys;
}

// Returns a copy of the connection part, empty when the answer has none, as after openMt5. Changes
// to the copy are lost unless the caller inserts it into the answer and the answer into the mt5
// table.
QJsonObject connection(const QJsonObject &answer)
{
    return answer.value(u"connection").toObject();
}

// The order is the order in which a client sees the states. The first entry is set by the connect
// itself and the last one is treated as the end of the set-up, so a new state belongs between
// them; the counts in connect and readMt5 follow from the size of the array.
const char *const kSteps[] = {"terminal_queued", "terminal_installing", "terminal_checking", "connected"};

} // namespace

// The handlers capture this object, and some of them hand requests on with passedOn(). The routes
// meant to receive those requests have to be installed on the server before this constructor runs.
ToolsRoutes::ToolsRoutes(ServerDouble &server, AccountRoutes &accounts)
    : m_accounts(&accounts)
{
    server.route(QStringLiteral("POST"), kMt5, [this](const LoggedRequest &r) { return mt5Action(r); });
    server.route(QStringLiteral("GET"), kMt5, [this](const LoggedRequest &r) { return readMt5(r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/account"), [this](const LoggedRequest &r) { return requestAccess(r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/billing"), [this](const LoggedRequest &r) { return quote(r); });
}

// Leaves out "connection" on purpose: savedLogin and canDisconnect then read as undefined, which
// is not equal to true, so reconnect and disconnect are refused until a connect has set them.
QJsonObject ToolsRoutes::openMt5(const QString &id, const QString &login, const QString &server, const QString &broker)
{
    return QJsonObject{{QStringLiteral("accountId"), id},
                       {QStringLiteral("broker"), broker},
                       {QStringLiteral("login"), login},
                       {QStringLiteral("server"), server},
                       {QStringLiteral("provider"), QStringLiteral("MetaApi")},
                       {QStringLiteral("approved"), true},
                       {QStringLiteral("serviceReady"), true},
                       {QStringLiteral("accessAllowed"), true},
                       {QStringLiteral("setupCanSubmit"), true},
                       {QStringLiteral("setupAvailability"), QStringLiteral("ready")}};
}

// Reading has a side effect: while steps are left, the stored answer is moved on before it is
// sent. A test that reads once too often therefore skips a state it may want to see.
DoubleReply ToolsRoutes::readMt5(const LoggedRequest &request)
{
    if (request.query.hasQueryItem(QStringLiteral("serverChange")))
        return DoubleReply::passedOn(); // the account card's offer
    const QString id = AccountCardRoutes::accountOf(request);
    if (!m_accounts->mt5.contains(id))
        return refused(QStringLiteral("Account not found"), 404);
    // value() gives 0 for an account without an entry, so an account that never connected, or
    // whose set-up has ended, is answered as it is stored.
    if (m_steps.value(id) > 0) {
        QJsonObject answer = m_accounts->mt5.value(id);
        // Turns steps left into an index of kSteps. After a connect 3 steps are left, so the first
        // read gives 4 - 3 = 1, "terminal_installing"; the next gives 2, "terminal_checking"; the
        // last gives 3, "connected". A reconnect leaves 1 step, so its first read gives 3 at once.
        const int step = int(std::size(kSteps)) - m_steps.value(id);
        QJsonObject c = connection(answer);
        c.insert(QStringLiteral("state"), QLatin1String(kSteps[step]));
        // The last state also records when the connection was checked and marks the set-up as
        // ready; the states before it leave both fields alone.
        if (step == int(std::size(kSteps)) - 1) {
            c.insert(QStringLiteral("checkedAt"), deviceNowMillis());
            answer.insert(QStringLiteral("setupState"), QStringLiteral("ready"));
        }
        answer.insert(QStringLiteral("connection"), c);
        m_accounts->mt5.insert(id, answer);
        m_steps[id] -= 1;
    }
    return DoubleReply::json(m_accounts->mt5Answer(id)).date(deviceNow());
}

// The checks run from general to particular: the action that belongs to other routes, then the
// account, then the body of the action. An unknown account therefore gets 404 whatever the action
// says, except for "change_server", which is passed on before the account is looked up.
DoubleReply ToolsRoutes::mt5Action(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    const QString action = body.value(u"action").toString();
    if (action == u"change_server")
        return DoubleReply::passedOn();
    const QString id = AccountCardRoutes::accountOf(request);
    if (!m_accounts->mt5.contains(id))
        return refused(QStringLiteral("Account not found"), 404);
    // Both are working copies. A branch that refuses returns before storing them, so a refused
    // action leaves the account's answer as it was.
    QJsonObject answer = m_accounts->mt5.value(id);
    QJsonObject c = connection(answer);
    // Compares JSON values and not their text, so a login sent as the number 7730118 does not
    // match the stored string "7730118".
    const bool sameAccount = body.value(u"login") == answer.value(u"login") && body.value(u"server") == answer.value(u"server");
    if (action == u"connect") {
        // Counted before the checks, so connects and passwordsSeen include attempts that are
        // refused below. The password itself is not stored, and an empty or non-string one is not
        // counted.
        ++connects;
        if (body.value(u"password").isString() && !body.value(u"password").toString().isEmpty())
            ++passwordsSeen;
        const bool exact = keysAre(body, {QStringLiteral("action"), QStringLiteral("broker"), QStringLiteral("consent"),
                                          QStringLiteral("instrument"), QStringLiteral("login"), QStringLiteral("password"),
                                          QStringLiteral("requestId"), QStringLiteral("server")});
        // Accepts a version 4 UUID in lower case and nothing around it: the third group must start
        // with 4 and the fourth with 8, 9, a or b. The expression is static so that it is built
        // once.
        static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        if (!exact || !sameAccount || body.value(u"consent") != QJsonValue(true) || body.value(u"instrument").toString() != u"XAUUSD"
            || body.value(u"broker") != answer.value(u"broker") || !uuid.match(body.value(u"requestId").toString()).hasMatch())
            return refused(QStringLiteral("Review your approved account and authorize its secure connection."));
        // Comes after the body checks, so a malformed connect does not use up the scripted
        // refusal. The copy is taken first because reset() destroys the value the optional holds.
        // The account stays unchanged, and the next valid connect goes through.
        if (refuseConnect) {
            const Refusal refusal = *refuseConnect;
            refuseConnect.reset();
            return refused(refusal.error, refusal.status);
        }
        // From here on the account accepts "reconnect" and "disconnect", even while the set-up is
        // still running, because those actions look at these two flags and not at the state.
        c.insert(QStringLiteral("savedLogin"), true);
        c.insert(QStringLiteral("canDisconnect"), true);
        c.insert(QStringLiteral("state"), QLatin1String(kSteps[0]));
        answer.insert(QStringLiteral("setupCanSubmit"), false);
        answer.insert(QStringLiteral("setupState"), QStringLiteral("queued"));
        answer.insert(QStringLiteral("connection"), c);
        m_accounts->mt5.insert(id, answer);
        // The connect has already set the first state, so one step fewer than the array holds is
        // left to read. Inserting replaces an older count, which makes a second connect start the
        // set-up again from the beginning.
        m_steps.insert(id, int(std::size(kSteps)) - 1);
        return DoubleReply::json(QJsonObject{{QStringLiteral("pending"), true}}).date(deviceNow());
    }
    // Needs a saved sign-in and takes neither a password nor a request id; a body that carries one
    // of them fails the key check.
    if (action == u"reconnect") {
        if (!keysAre(body, {QStringLiteral("action"), QStringLiteral("broker"), QStringLiteral("consent"), QStringLiteral("login"),
                            QStringLiteral("server")})
            || !sameAccount || body.value(u"consent") != QJsonValue(true) || c.value(u"savedLogin") != QJsonValue(true))
            return refused(QStringLiteral("Review your approved account and authorize its secure connection."));
        c.insert(QStringLiteral("state"), QStringLiteral("terminal_starting"));
        answer.insert(QStringLiteral("connection"), c);
        m_accounts->mt5.insert(id, answer);
        // One step left means that the next read goes straight to "connected", without the
        // installing and checking states of a first set-up.
        m_steps.insert(id, 1);
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Reconnecting your saved account.")}})
            .date(deviceNow());
    }
    // Both the server and the previous server must equal the stored one: this action repeats the
    // sign-in on the same server and cannot be used to move the account to another.
    if (action == u"retry_login") {
        if (!keysAre(body, {QStringLiteral("action"), QStringLiteral("confirm"), QStringLiteral("login"),
                            QStringLiteral("previousServer"), QStringLiteral("server")})
            || body.value(u"confirm") != QJsonValue(true) || body.value(u"login") != answer.value(u"login")
            || body.value(u"server") != answer.value(u"server") || body.value(u"previousServer") != answer.value(u"server"))
            return refused(QStringLiteral("This sign-in retry was not accepted."));
        c.insert(QStringLiteral("state"), QStringLiteral("not_connected"));
        c.insert(QStringLiteral("savedLogin"), false);
        // Forgets the reported problem and opens the password form again, so that a new connect
        // can follow. The reply carries a message and no new state; a client has to read the
        // account again to see it.
        answer.remove(QStringLiteral("loginProblem"));
        answer.insert(QStringLiteral("setupCanSubmit"), true);
        answer.insert(QStringLiteral("connection"), c);
        m_accounts->mt5.insert(id, answer);
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Enter the MT5 password again.")}})
            .date(deviceNow());
    }
    if (action == u"disconnect") {
        if (!keysAre(body, {QStringLiteral("action")}) || c.value(u"canDisconnect") != QJsonValue(true))
            return refused(QStringLiteral("This account cannot be disconnected now."));
        c.insert(QStringLiteral("state"), QStringLiteral("not_connected"));
        c.insert(QStringLiteral("savedLogin"), false);
        c.insert(QStringLiteral("canDisconnect"), false);
        answer.insert(QStringLiteral("setupCanSubmit"), true);
        answer.insert(QStringLiteral("connection"), c);
        m_accounts->mt5.insert(id, answer);
        // Drops the steps still left. Otherwise a disconnect in the middle of a set-up would be
        // undone by the next read, which would move the account on towards "connected".
        m_steps.remove(id);
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Account disconnected.")}}).date(deviceNow());
    }
    return refused(QStringLiteral("Unsupported MT5 action."));
}

// Serves a first request and a resubmission with one set of checks. The order matters: body,
// scripted refusal, then the comparison with the member record, which is written only after all
// three have passed.
DoubleReply ToolsRoutes::requestAccess(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    QStringList keys{QStringLiteral("broker"), QStringLiteral("name"), QStringLiteral("note"), QStringLiteral("server"),
                     QStringLiteral("tradingAccount")};
    // A first request has no "action" key at all. Any other action leaves the key unexpected, so
    // the exact key check below refuses it.
    const bool resubmit = body.value(u"action").toString() == u"resubmit";
    if (resubmit) {
        keys << QStringLiteral("action");
        if (body.contains(u"updatedAt"))
            keys << QStringLiteral("updatedAt");
    }
    // The account number must be a string of 4 to 12 digits. A JSON number turns into an empty
    // string in toString() and is refused.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4,12}")));
    if (!keysAre(body, keys) || body.value(u"name").toString().trimmed().isEmpty()
        || !digits.match(body.value(u"tradingAccount").toString()).hasMatch() || body.value(u"server").toString().isEmpty())
        return refused(QStringLiteral("Check your referral details."));
    if (refuseRequest) {
        const Refusal refusal = *refuseRequest;
        refuseRequest.reset();
        return refused(refusal.error, refusal.status);
    }
    // A reference, so the inserts below change the record the account routes hold and later
    // answers from it show the pending request.
    QJsonObject &member = m_accounts->member;
    // Guards against resubmitting over a record that has changed since the client read it. An
    // accepted request writes a new updated_at below, so the client has to take the new stamp
    // before it submits again.
    if (resubmit && !sameJson(body.value(u"updatedAt"), member.value(u"updated_at")))
        return refused(QStringLiteral("Your registration changed. Refresh before submitting again."), 409);
    member.insert(QStringLiteral("status"), QStringLiteral("pending"));
    member.insert(QStringLiteral("name"), body.value(u"name").toString().trimmed());
    member.insert(QStringLiteral("broker"), body.value(u"broker"));
    member.insert(QStringLiteral("trading_account"), body.value(u"tradingAccount"));
    member.insert(QStringLiteral("trading_server"), body.value(u"server"));
    member.insert(QStringLiteral("updated_at"), deviceNowMillis());
    return DoubleReply::json(QJsonObject{{QStringLiteral("member"), member},
                                         {QStringLiteral("message"), QStringLiteral("Referral submitted for review.")}})
        .date(deviceNow());
}

// Works in cents and returns nothing for an empty plan, for months or a quantity that number()
// cannot read, for a term other than 1, 3 or 12 and for a quantity outside 1 to 100. The coupon is
// taken off what remains after the term's saving, not off the full price.
std::optional<QuotedPrice> quotedPrice(const QJsonObject &plan, const QJsonValue &monthsValue, const QJsonValue &quantityValue,
                                       const QJsonValue &coupon)
{
    const std::optional<double> months = number(monthsValue);
    const std::optional<double> quantity = number(quantityValue);
    if (plan.isEmpty() || !months || !quantity || *quantity < 1 || *quantity > 100
        || (*months != 1 && *months != 3 && *months != 12))
        return std::nullopt;
    // For 5990 cents, 3 months and 2 slots, full is 35940 and the saving 5 % of it, 1797. With
    // "DEZ10" the discount is 10 % of the remaining 34143, rounded to 3414, and the amount is
    // 35940 - 1797 - 3414 = 30729.
    const double full = plan.value(u"price_cents").toDouble() * *months * *quantity;
    const double off = *months == 12 ? 0.15 : *months == 3 ? 0.05 : 0;
    QuotedPrice price;
    price.savings = qint64(std::llround(full * off));
    if (coupon.toString() == u"DEZ10")
        price.discount = qint64(std::llround((full - double(price.savings)) * 0.1));
    // Found by subtracting the parts already rounded, so amount, savings and discount add up to
    // the rounded full price without a cent left over.
    price.amount = qint64(std::llround(full)) - price.savings - price.discount;
    return price;
}

DoubleReply ToolsRoutes::quote(const LoggedRequest &request) const
{
    const QJsonObject body = request.json();
    if (body.value(u"action").toString() != u"quote")
        return DoubleReply::passedOn();
    // An unknown plan id gives an empty record from the hash, which quotedPrice answers with none,
    // so it ends in the same refusal as a bad term or quantity.
    const auto price = quotedPrice(plans.value(body.value(u"planId").toString()), body.value(u"months"), body.value(u"quantity"),
                                   body.value(u"coupon"));
    if (!price)
        return refused(QStringLiteral("This plan cannot be quoted."));
    QJsonObject answer{{QStringLiteral("amount"), price->amount}, {QStringLiteral("savings"), price->savings}};
    // The "affiliate" part is left out when nothing is taken off, so a client can tell from its
    // presence that the coupon counted.
    if (price->discount > 0)
        answer.insert(QStringLiteral("affiliate"), QJsonObject{{QStringLiteral("discountCents"), price->discount}});
    return DoubleReply::json(answer).date(deviceNow());
}

// Fills the MT5 answers, the quote's plans and the billing extras. It replaces the whole "slots"
// list, so anything that appends a slot of its own, such as addTradingAccountsDemo, has to run
// after it.
void addToolsDemo(ServerDouble &server, AccountRoutes &accounts, WorkspaceHostRoutes &host)
{
    static ToolsRoutes *routes = nullptr; // one per demo run, alive as long as its server
    if (!routes)
        routes = new ToolsRoutes(server, accounts);
    // The Lirunex account waits for its MT5 password; the ready one has a saved sign-in.
    accounts.mt5.insert(QStringLiteral("acc-lirunex"),
                        ToolsRoutes::openMt5(QStringLiteral("acc-lirunex"), QStringLiteral("7730118"),
                                             QStringLiteral("Lirunex-Live"), QStringLiteral("Lirunex")));
    // Adds to the answer already stored for this account and keeps its other fields, such as login
    // and server, which the reconnect check compares with the request.
    QJsonObject ready = accounts.mt5.value(QStringLiteral("acc-ready"));
    QJsonObject c = ready.value(u"connection").toObject();
    c.insert(QStringLiteral("savedLogin"), true);
    c.insert(QStringLiteral("canDisconnect"), true);
    c.insert(QStringLiteral("checkedAt"), deviceNowMillis() - 4 * 60 * 1000);
    ready.insert(QStringLiteral("connection"), c);
    ready.insert(QStringLiteral("broker"), QStringLiteral("Kelvaro Markets"));
    ready.insert(QStringLiteral("provider"), QStringLiteral("MetaApi"));
    ready.insert(QStringLiteral("approved"), true);
    ready.insert(QStringLiteral("serviceReady"), true);
    ready.insert(QStringLiteral("setupState"), QStringLiteral("ready"));
    accounts.mt5.insert(QStringLiteral("acc-ready"), ready);

    // Both plan records go into the quote's table and into the billing list below, so the price
    // quoted is worked out from the same "price_cents" the page lists.
    const QJsonObject starter{{QStringLiteral("id"), QStringLiteral("starter")},
                              {QStringLiteral("name"), QStringLiteral("Dez Starter")},
                              {QStringLiteral("description"), QStringLiteral("One account with the hosted terminal and Bots.")},
                              {QStringLiteral("price_cents"), 2990},
                              {QStringLiteral("slots"), 1},
                              {QStringLiteral("published"), true}};
    // "published" is the number 1 here and true in the starter plan, so the demo gives a reader
    // both forms of the flag.
    const QJsonObject pro{{QStringLiteral("id"), QStringLiteral("pro")},
                          {QStringLiteral("name"), QStringLiteral("Dez Pro")},
                          {QStringLiteral("description"), QStringLiteral("Room for three accounts and every Bot.")},
                          {QStringLiteral("price_cents"), 5990},
                          {QStringLiteral("slots"), 3},
                          {QStringLiteral("billing"), QJsonObject{{QStringLiteral("baseSlots"), 3}, {QStringLiteral("months"), 3}}},
                          {QStringLiteral("published"), 1}};
    routes->plans.insert(QStringLiteral("starter"), starter);
    routes->plans.insert(QStringLiteral("pro"), pro);
    host.billingExtras.insert(QStringLiteral("plans"), QJsonArray{starter, pro});
    // The membership ends 24 days from now. That is 2073600000 ms, close to the limit of a 32-bit
    // int, and 25 days would pass it; the LL keeps the product in 64 bits.
    host.billingExtras.insert(QStringLiteral("access"),
                              QJsonObject{{QStringLiteral("active"), true},
                                          {QStringLiteral("plan"), pro},
                                          {QStringLiteral("expiresAt"), deviceNowMillis() + 24LL * 24 * 3600 * 1000}});
    host.billingExtras.insert(QStringLiteral("slots"),
                              QJsonArray{QJsonObject{{QStringLiteral("account_id"), QStringLiteral("acc-ready")},
                                                     {QStringLiteral("kind"), QStringLiteral("included")}},
                                         QJsonObject{{QStringLiteral("account_id"), QStringLiteral("acc-lirunex")},
                                                     {QStringLiteral("kind"), QStringLiteral("included")}}});
    // Copied once. If the owner id of the account routes changes later, this entry keeps the old
    // one.
    host.billingExtras.insert(QStringLiteral("ownerId"), accounts.ownerId);
}

} // namespace dez::testing
