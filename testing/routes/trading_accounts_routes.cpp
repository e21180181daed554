/*
 * Keeps the account list, the membership slots and the removal jobs of the trading accounts page
 * in step with each other. Accounts live in the AccountRoutes and slots in the host's billing
 * extras, so a change made here also shows in the answers built from those stores; the jobs and
 * the extra summary fields are this object's own. A removal goes through a review read, a POST
 * that repeats the review text and starts a job, and further reads that move the job on until it
 * gives the slot back. The summary is not served here but completed through a hook that the
 * destructor takes out again.
 */
#include "testing/routes/trading_accounts_routes.h"

#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/workspace_host_routes.h"

#include <QJsonArray>
#include <QSet>

namespace dez::testing {

namespace {

const QString kTradingAccountsPath = QStringLiteral("/api/accounts");
const QString kTradingRemovalPath = QStringLiteral("/api/accounts/removal");

// Unlike the refusals of the Tools routes, this one sets no Date header itself.
DoubleReply accountsRefused(const QString &error, int status = 400)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), error}}, status);
}

} // namespace

// Both references are kept as pointers and used by later requests, so the account routes and the
// host must outlive this object. The hook holds one function, and setting it replaces whatever was
// there before.
TradingAccountsRoutes::TradingAccountsRoutes(ServerDouble &server, AccountRoutes &accounts, WorkspaceHostRoutes &host)
    : m_accounts(&accounts)
    , m_host(&host)
{
    server.route(QStringLiteral("POST"), kTradingAccountsPath, [this](const LoggedRequest &r) { return accountAction(r); });
    // The account routes answer the summary, with its session check and Date header; this adds
    // the capacity and the set-up rows.
    accounts.dressSummary = [this](QJsonObject &answer) { dress(answer); };
    server.route(QStringLiteral("GET"), kTradingRemovalPath, [this](const LoggedRequest &r) { return review(r); });
    server.route(QStringLiteral("POST"), kTradingRemovalPath, [this](const LoggedRequest &r) { return removal(r); });
}

TradingAccountsRoutes::~TradingAccountsRoutes()
{
    // The hook captures this object, so it must not stay behind to be called after the object is
    // gone. The write goes through m_accounts, which therefore has to be alive still.
    m_accounts->dressSummary = nullptr;
}

// Reads the billing extras afresh on each call and keeps no copy, so slots changed by a test or a
// demo count at once. A missing entry gives an empty array, that is, no slot in use.
QJsonArray TradingAccountsRoutes::slotRows() const
{
    return m_host->billingExtras.value(u"slots").toArray();
}

// Rebuilds the list without the account's row and then adds one if the slot is to be held.
// Activating twice therefore leaves one row, and releasing an account that holds no slot changes
// nothing. An account activated again moves to the end of the list.
void TradingAccountsRoutes::setSlot(const QString &accountId, bool held)
{
    QJsonArray rows;
    for (const QJsonValue &v : slotRows()) {
        if (v.toObject().value(u"account_id").toString() != accountId)
            rows.append(v);
    }
    if (held)
        rows.append(QJsonObject{{QStringLiteral("account_id"), accountId}, {QStringLiteral("kind"), QStringLiteral("included")}});
    m_host->billingExtras.insert(QStringLiteral("slots"), rows);
}

// "request" is handled before the id is looked up because it creates the account; the other
// actions need the id of a listed one and get 404 without it, even when the action itself is
// unknown.
DoubleReply TradingAccountsRoutes::accountAction(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    const QString action = body.value(u"action").toString();
    if (action == u"request") {
        const QString login = body.value(u"login").toString();
        const QString server = body.value(u"server").toString();
        if (login.isEmpty() || server.isEmpty())
            return accountsRefused(QStringLiteral("Enter the MT5 account number and its server."));
        // The new account gets a generated id and waits as "pending" without a slot, so a request
        // does not count against the capacity.
        QJsonObject account = AccountRoutes::summaryAccount(controlRequestId(), login, server);
        account.insert(QStringLiteral("broker"), body.value(u"broker").toString());
        account.insert(QStringLiteral("status"), QStringLiteral("pending"));
        account.insert(QStringLiteral("slotActive"), false);
        m_accounts->accounts.append(account);
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QString(QStringLiteral("Account #") + login
                                                                                     + QStringLiteral(" is submitted for approval."))}});
    }
    const QString id = body.value(u"id").toString();
    bool known = false;
    for (const QJsonObject &a : m_accounts->accounts)
        known = known || a.value(u"id").toString() == id;
    if (!known)
        return accountsRefused(QStringLiteral("This account is not one of yours."), 404);
    if (action == u"activate") {
        // Compares the rows in use with the capacity before adding one: with a capacity of 2 and
        // two rows held, activating a third account gets 409 and changes nothing.
        if (slotRows().size() >= capacity)
            return accountsRefused(QStringLiteral("No membership slot is free. Release one or add slots in Plans & Billing."), 409);
        setSlot(id, true);
        // operator[] creates the entry when the account has no extras yet. The billing row and
        // this state are changed together, so that the summary tells the same story as the slot
        // list.
        summaryExtras[id].insert(QStringLiteral("observer_state"), QStringLiteral("active"));
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Slot activated.")}});
    }
    if (action == u"release") {
        setSlot(id, false);
        summaryExtras[id].insert(QStringLiteral("observer_state"), QStringLiteral("released"));
        return DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Slot released.")}});
    }
    return accountsRefused(QStringLiteral("Unknown account action."));
}

// Called through the hook with the summary answer, which it changes in place. The fields kept in
// summaryExtras are laid over the row with the same id and win over a field of the same name;
// extras for an id that is not in the answer have no effect.
void TradingAccountsRoutes::dress(QJsonObject &answer) const
{
    QJsonArray rows;
    for (const QJsonValue &v : answer.value(u"accounts").toArray()) {
        // toObject() gives a copy, so the rows are collected in a new array that replaces the old
        // one below.
        QJsonObject row = v.toObject();
        const QJsonObject extras = summaryExtras.value(row.value(u"id").toString());
        for (auto it = extras.begin(); it != extras.end(); ++it)
            row.insert(it.key(), it.value());
        rows.append(row);
    }
    answer.insert(QStringLiteral("accounts"), rows);
    answer.insert(QStringLiteral("capacity"), capacity);
    // Counts the billing rows, the same number the activate check uses, so the page shows a full
    // membership exactly when another activation would be refused.
    answer.insert(QStringLiteral("occupied"), slotRows().size());
}

// Serves both the review before a removal and the polling after it. Without a requestId, or with
// one that is not known, "job" is an empty object and nothing changes; with a known one the read
// itself moves the job on.
DoubleReply TradingAccountsRoutes::review(const LoggedRequest &request)
{
    const QString accountId = request.query.queryItemValue(QStringLiteral("accountId"));
    QJsonObject account;
    for (const QJsonObject &a : m_accounts->accounts) {
        if (a.value(u"id").toString() == accountId)
            account = QJsonObject{{QStringLiteral("id"), accountId}, {QStringLiteral("login"), a.value(u"login")},
                                  {QStringLiteral("server"), a.value(u"server")}};
    }
    if (account.isEmpty())
        return accountsRefused(QStringLiteral("This account is not one of yours."), 404);
    const QString requestId = request.query.queryItemValue(QStringLiteral("requestId"));
    QJsonObject job;
    if (!requestId.isEmpty() && jobs.contains(requestId)) {
        job = jobs.value(requestId);
        const QString phase = job.value(u"phase").toString();
        // Each read takes one phase, and the new phase is what that read answers. "queued" is
        // therefore seen in the answer to the POST, "cleanup" in the first read and "complete" in
        // the second; later reads stay at "complete".
        if (phase == u"queued") {
            job.insert(QStringLiteral("phase"), QStringLiteral("cleanup"));
        } else if (phase == u"cleanup") {
            job.insert(QStringLiteral("phase"), QStringLiteral("complete"));
            // The slot is given back when the job completes and not when the removal is posted.
            // The account itself stays in the list, so reads after the end still find it and do
            // not turn into a 404.
            setSlot(accountId, false);
            summaryExtras[accountId].insert(QStringLiteral("observer_state"), QStringLiteral("released"));
        }
        jobs.insert(requestId, job);
    }
    // One reading of the clock serves both times below, so reviewExpiresAt is exactly 90000 ms
    // after serverTime whatever the client's own clock says.
    const qint64 now = m_accounts->serverNow();
    return DoubleReply::json(QJsonObject{{QStringLiteral("ownerId"), m_accounts->ownerId},
                                         {QStringLiteral("account"), account},
                                         {QStringLiteral("job"), job},
                                         {QStringLiteral("ready"), true},
                                         {QStringLiteral("review"), QString(QStringLiteral("review-") + accountId)},
                                         {QStringLiteral("reviewExpiresAt"), now + 90000},
                                         {QStringLiteral("serverTime"), now}});
}

// Starts a removal job or finds the one already started. The cleaning up happens in the reads of
// review(), so a job that nobody reads stays "queued" and its account keeps the slot.
DoubleReply TradingAccountsRoutes::removal(const LoggedRequest &request)
{
    // Counts refused posts as well, since it comes before the checks.
    ++removalPosts;
    const QJsonObject body = request.json();
    const QSet<QString> keys{QStringLiteral("ownerId"), QStringLiteral("accountId"), QStringLiteral("requestId"),
                             QStringLiteral("confirm"), QStringLiteral("review")};
    // The list needs a name because both iterators must come from the same list; two calls of
    // keys() would give two separate temporaries. Comparing sets makes the order of the keys
    // irrelevant, while a missing or extra key is refused.
    const QStringList sent = body.keys();
    if (QSet<QString>(sent.begin(), sent.end()) != keys || body.value(u"confirm") != QJsonValue(true)
        || body.value(u"ownerId").toString() != m_accounts->ownerId)
        return accountsRefused(QStringLiteral("Review the exact account before removing it."));
    const QString requestId = body.value(u"requestId").toString();
    const QString accountId = body.value(u"accountId").toString();
    // The text must be the one review() gave for this very account, so a review of one account
    // cannot confirm the removal of another. "not_accepted" tells the client that no job was
    // started.
    if (body.value(u"review").toString() != QStringLiteral("review-") + accountId)
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("This review expired. Refresh it and confirm again.")},
                                             {QStringLiteral("setupSubmission"), QStringLiteral("not_accepted")}},
                                 409);
    // A request id stands for one job. Sending the same request again, for example after a lost
    // answer, returns the job in its present phase, perhaps "cleanup", and does not start it anew.
    if (!jobs.contains(requestId))
        jobs.insert(requestId, QJsonObject{{QStringLiteral("id"), requestId},
                                           {QStringLiteral("accountId"), accountId},
                                           {QStringLiteral("phase"), QStringLiteral("queued")},
                                           {QStringLiteral("errorCode"), QString()}});
    return DoubleReply::json(jobs.value(requestId));
}

void addTradingAccountsDemo(ServerDouble &server, AccountRoutes &accounts, WorkspaceHostRoutes &host)
{
    // A UUID id, the form the hosted workspace's request gate lets a removal name.
    const QString spare = QStringLiteral("5b0e4c2a-7d1f-4e8a-9c3b-2f6d8a1e4b70");
    // Its own login and server: the catalog refuses two accounts of one pair, and the set-up demo
    // holds 81234567 on Exness-MT5Real8.
    accounts.addAccount(spare, QStringLiteral("81234590"), QStringLiteral("Exness-MT5Real9"));
    accounts.editAccount(spare, [](QJsonObject &a) { a.insert(QStringLiteral("broker"), QStringLiteral("Exness")); });
    // The object is not deleted here: the server's routes and the summary hook hold its pointer
    // and go on using it after this function returns.
    auto *routes = new TradingAccountsRoutes(server, accounts, host);
    // Appends to the slots already there, so it has to run after addToolsDemo, which sets the
    // whole list. In that order three slots are in use: acc-ready, acc-lirunex and the spare
    // account.
    QJsonArray slots = host.billingExtras.value(u"slots").toArray();
    slots.append(QJsonObject{{QStringLiteral("account_id"), spare}, {QStringLiteral("kind"), QStringLiteral("included")}});
    host.billingExtras.insert(QStringLiteral("slots"), slots);
    // One time for the rows below, so the ages of their last signals, 40 and 90 seconds, are
    // measured from the same moment.
    const qint64 now = deviceNowMillis();
    // Counts finished set-up steps out of six: 6 for the running terminals, 3 for the account that
    // waits for its password and 1 for the one in review.
    const auto progress = [](int completed) {
        return QJsonObject{{QStringLiteral("total"), 6}, {QStringLiteral("completed"), completed}};
    };
    routes->summaryExtras.insert(QStringLiteral("acc-ready"),
                                 QJsonObject{{QStringLiteral("progress"), progress(6)},
                                             {QStringLiteral("nextAction"), QStringLiteral("terminal")},
                                             {QStringLiteral("title"), QStringLiteral("Terminal running")},
                                             {QStringLiteral("detail"), QStringLiteral("Your hosted terminal is sending account data.")},
                                             {QStringLiteral("working"), true},
                                             {QStringLiteral("observer_state"), QStringLiteral("active")},
                                             {QStringLiteral("email_status"), QStringLiteral("sent")},
                                             {QStringLiteral("last_seen"), now - 40000}});
    // Has no observer_state and no last_seen, since no terminal runs for this account yet.
    // Activating or releasing its slot adds the state to this same entry.
    routes->summaryExtras.insert(QStringLiteral("acc-lirunex"),
                                 QJsonObject{{QStringLiteral("progress"), progress(3)},
                                             {QStringLiteral("nextAction"), QStringLiteral("credentials")},
                                             {QStringLiteral("title"), QStringLiteral("MT5 sign-in needed")},
                                             {QStringLiteral("detail"), QStringLiteral("Enter the MT5 password of this account to continue.")}});
    routes->summaryExtras.insert(QStringLiteral("acc-review"),
                                 QJsonObject{{QStringLiteral("progress"), progress(1)},
                                             {QStringLiteral("nextAction"), QStringLiteral("review")},
                                             {QStringLiteral("title"), QStringLiteral("Referral in review")},
                                             {QStringLiteral("detail"), QStringLiteral("Kelvaro checks the referral of this account.")}});
    // The account meant for trying a removal: its terminal is up but "working" is false. When its
    // job completes, review() changes observer_state here to "released", while title and progress
    // stay as written.
    routes->summaryExtras.insert(spare, QJsonObject{{QStringLiteral("progress"), progress(6)},
                                                    {QStringLiteral("nextAction"), QStringLiteral("terminal")},
                                                    {QStringLiteral("title"), QStringLiteral("Terminal running")},
                                                    {QStringLiteral("detail"), QStringLiteral("Idle: no open positions or Bot running.")},
                                                    {QStringLiteral("working"), false},
                                                    {QStringLiteral("observer_state"), QStringLiteral("active")},
                                                    {QStringLiteral("last_seen"), now - 90000}});
}

} // namespace dez::testing
