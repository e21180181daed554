/*
 * Reads terminal data from the server, opens the live sockets and carries a trade request from
 * review to submit. The calls are coroutines, so after an await they test a QPointer and often
 * check session and account anew before they go on. prepare() journals a request as "preview"
 * before sending it and confirm() turns the entry to "submit" before sending that; both clear it
 * only on a final status, so that recover(), dismiss() or dismissStale() can deal with an
 * interrupted one. watch() opens the command channel that send() prefers over a POST while the
 * engine generations agree. m_busy keeps prepare() and confirm() from overlapping.
 */
#include "kelvaro_dez_next/terminal/terminal_api.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/base/dez_session.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/dez_socket_opener.h"
#include "kelvaro_workspace/core/server/trading_command_channel.h"

#include <QCoroFuture>
#include <QFuture>
#include <QThreadPool>
#include <QWebSocket>
#include <QtConcurrent>

#include <chrono>
#include <exception>

namespace dez::terminal {

namespace {
const QString kTradingPath = QStringLiteral("/api/trading");
const QString kStreamPath = QStringLiteral("/api/trading/stream");
const QString kCommandsPath = QStringLiteral("/api/trading/commands");
const QString kCheck = QStringLiteral("Refresh the approved paid account before using Terminal.");
const QString kSignIn = QStringLiteral("Sign in again.");
const QString kAccountChanged = QStringLiteral("Account changed.");
const QString kFollowCurrent = QStringLiteral("Follow the current request.");
// Only state() gives this sentence, and it sends no order itself, so the second half holds;
// prepareNow() and confirmNow() both call it before they send.
const QString kUnverified =
    QStringLiteral("Dez could not verify the current broker account. Refresh Terminal; no trading action was sent.");
const QString kFollowBroker = QStringLiteral("Follow the broker request before another review.");
const QString kSentOrder = QStringLiteral("Refresh the existing broker result. A sent order cannot be dismissed.");
const QString kSocketFailed = QStringLiteral("The live connection to Kelvaro Dez could not be opened.");


using Query = QMap<QString, QString>;

// Queries and bodies are built outside the coroutines: g++ 12 miscompiles braced lists of
// literals inside them.
Query accountQuery(const QString &accountId)
{
    Query out;
    out.insert(QStringLiteral("accountId"), accountId);
    return out;
}

Query marketQuery(const QString &accountId, const QString &instrument, const QString &symbol = QString())
{
    Query out = accountQuery(accountId);
    out.insert(QStringLiteral("instrument"), instrument);
    // Null means that no symbol is chosen yet, as in the lookup of state(), and leaves the item
    // out. An empty text that is not null would still be sent.
    if (!symbol.isNull())
        out.insert(QStringLiteral("symbol"), symbol);
    return out;
}

Query streamRenewal(const QString &accountId, const QString &instrument, const QString &symbol)
{
    // The same items openQuote() puts on the socket's address, with `renew` added; renewQuote()
    // sends them as an ordinary request to the same path.
    Query out = marketQuery(accountId, instrument, symbol);
    out.insert(QStringLiteral("events"), QStringLiteral("1"));
    out.insert(QStringLiteral("renew"), QStringLiteral("1"));
    return out;
}

Query commandRenewal(const QString &accountId)
{
    Query out = accountQuery(accountId);
    out.insert(QStringLiteral("renew"), QStringLiteral("1"));
    return out;
}

Query preferencesQuery()
{
    Query out;
    out.insert(QStringLiteral("key"), QStringLiteral("preferences"));
    return out;
}

OrderedJson previewBody(const QString &id, const DezAccount &account, const OrderedJson &input)
{
    // The id is made on this side, and submitBody() names the same one later; that ties the two
    // steps to one request.
    OrderedJson body{{QStringLiteral("action"), QStringLiteral("preview")},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("login"), account.login},
                     {QStringLiteral("server"), account.server}};
    return body.insert(QStringLiteral("input"), input); // the input keeps its own order inside
}

OrderedJson submitBody(const QString &id, const DezAccount &account)
{
    // Carries neither market nor volume: the submit refers to the reviewed request by its id
    // alone, so its terms cannot be altered in this step.
    return OrderedJson{{QStringLiteral("action"), QStringLiteral("submit")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("login"), account.login},
                       {QStringLiteral("server"), account.server},
                       {QStringLiteral("confirm"), true}};
}

QJsonObject previewEntry(const QString &id, const QString &generation)
{
    // The generation binds the entry to one trading engine: confirmNow(), recover() and dismiss()
    // refuse it under another. confirmNow() later changes the stage to "submit".
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("generation"), generation},
                       {QStringLiteral("createdAt"), deviceNowMillis()},
                       {QStringLiteral("stage"), QStringLiteral("preview")}};
}

QString textOf(const QJsonObject &map, QLatin1String key)
{
    // A missing key or a value of another kind reads as empty, so a comparison with an expected
    // stage or status fails without a special case.
    const QJsonValue value = map.value(key);
    return value.isString() ? value.toString() : QString();
}

// Entries of the snapshot's history with that request id.
QList<QJsonObject> historyOf(const TerminalState &state, const QString &id)
{
    // Duplicates are returned rather than hidden, because the callers treat none, one and several
    // matches differently.
    QList<QJsonObject> out;
    for (const QJsonObject &entry : strict::objects(state.trading().value(u"history"), 400)) {
        const QJsonValue entryId = entry.value(u"id");
        if (entryId.isString() && entryId.toString() == id)
            out.append(entry);
    }
    return out;
}

bool hasValue(const QJsonValue &value)
{
    // Missing and null both count as not given; prepareNow() uses this for the optional parts of
    // an input.
    return !value.isUndefined() && !value.isNull();
}

QString grantOf(const QJsonObject &answer)
{
    return strict::textValue(answer.value(u"grant"), 2400);
}
} // namespace

// Sets the API busy while it lives; the API may be gone by then.
class DezTerminalApi::BusyGuard {
public:
    // Does not nest: the destructor sets false instead of the earlier value, so callers test
    // m_busy before they make one.
    explicit BusyGuard(DezTerminalApi *api)
        : m_api(api)
    {
        m_api->m_busy = true;
    }
    ~BusyGuard()
    {
        if (m_api)
            m_api->m_busy = false;
    }
    // A copy would clear the flag when the first of the two ends, with the request still running.
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    QPointer<DezTerminalApi> m_api;
};

// Only the transport's address is kept, so it must outlive this object; the journal is owned.
DezTerminalApi::DezTerminalApi(const DezTransport &transport, std::unique_ptr<FileTradeJournal> journal,
                               CurrentTest isCurrent, TerminalApiTiming timing, QObject *parent)
    : QObject(parent)
    , m_transport(&transport)
    , m_journal(std::move(journal))
    , m_isCurrent(std::move(isCurrent))
    , m_timing(std::move(timing))
{
    // The compact terminal keeps no last execution frame.
    m_timing.commands.keepLatestExecution = false;
}

DezTerminalApi::~DezTerminalApi()
{
    // The hubs hold callbacks that capture this object, so they are disposed of while its members
    // still exist.
    closeView();
}

bool DezTerminalApi::current(const SessionRef &session) const
{
    // A null session or a missing test counts as not current, so an API built without the test
    // refuses every session.
    return session && m_isCurrent && m_isCurrent(session.get());
}

void DezTerminalApi::check(const SessionRef &session, const AccountCatalog &catalog, const DezAccount &account) const
{
    // The account passed in may be older than the catalog, so it must also be found there with the
    // same id, login and server, both active and approved.
    bool listed = false;
    for (const DezAccountRef &entry : catalog.accounts) {
        if (entry && entry->id == account.id && entry->login == account.login && entry->server == account.server
            && entry->slotActive && entry->approved)
            listed = true;
    }
    // current() comes first because it also covers a null session, which the terms after it
    // dereference.
    if (!current(session) || !session->credential.valid() || catalog.ownerId != session->identity.id || !catalog.active
        || !account.approved || !account.slotActive || !listed)
        throw AuthFailure(kCheck);
}

// The arguments are taken by value because the coroutine outlasts the calling expression; a
// reference to a temporary path or query would dangle after the first suspension.
QCoro::Task<QJsonObject> DezTerminalApi::get(SessionRef session, QString path, QMap<QString, QString> query,
                                             std::shared_ptr<JsonKeyOrder> keyOrder)
{
    DezRequest request;
    request.credential = session->credential;
    request.query = std::move(query);
    DezResponse response = co_await m_transport->request(path, std::move(request));
    // QJsonObject keeps its keys sorted, so the order in which the server wrote them is lost in
    // response.data. It is read from the raw body, and only for a caller that wants it.
    if (keyOrder) {
        // Read in the worker when the answer is large, as the workspace's client decodes one.
        api::AnswerParts parts;
        // The value itself is already in response.data, so only the order is asked for.
        parts.value = false;
        parts.keyOrder = true;
        auto reading = api::readAnswer(response.body, DezApiLimits().workerDecodeAbove, parts);
        api::AnswerReading read = co_await std::move(reading);
        *keyOrder = std::move(read.keyOrder);
    }
    co_return response.data;
}

QCoro::Task<TerminalState> DezTerminalApi::state(SessionRef session, AccountCatalog catalog, DezAccount account,
                                                 QString instrument, std::optional<QString> symbol)
{
    check(session, catalog, account);
    if (!supportedMarket(instrument))
        throw AuthFailure(QStringLiteral("Select a supported market."));
    QPointer self(this);
    QString chosen = symbol.value_or(QString());
    // Without a symbol the server's mapping decides. Failing that, a candidate is taken only when
    // it is the only one: with two, the choice would be a guess about which market is traded, so
    // it is refused.
    if (!symbol) {
        const QJsonObject lookup = co_await get(session, QStringLiteral("/api/broker-symbols"),
                                                marketQuery(account.id, instrument));
        if (lookup.value(u"mapped").isString()) {
            chosen = lookup.value(u"mapped").toString();
        } else {
            const QList<QJsonObject> candidates = strict::objects(lookup.value(u"candidates"), 400);
            if (candidates.size() == 1)
                chosen = strict::textValue(candidates.first().value(u"name"), 200);
        }
        if (chosen.isEmpty())
            throw AuthFailure(QStringLiteral("Choose an unambiguous broker symbol in the existing account setup."));
    }
    // Applies to a symbol the caller passed in as well as to one just looked up.
    if (!matchingSymbol(instrument, chosen))
        throw AuthFailure(QStringLiteral("The broker symbol does not match this market."));
    // The lookup may have suspended, and get() below works on this object.
    if (!self)
        throw AuthFailure(kSignIn);

    // Started together: each read runs on while the others are awaited.
    auto tradingRead = get(session, kTradingPath,
                           marketQuery(account.id, instrument, chosen));
    auto automationRead = get(session, QStringLiteral("/api/tressane"), accountQuery(account.id));
    auto botsRead = get(session, QStringLiteral("/api/bots"), Query());
    std::exception_ptr failure;
    QJsonObject trading;
    QJsonObject automation;
    QJsonObject bots;
    try {
        trading = co_await std::move(tradingRead);
    } catch (...) {
        failure = std::current_exception(); // reported once all three have ended
    }
    try {
        automation = co_await std::move(automationRead);
    } catch (...) {
        // The failure kept is the first in the order of awaiting, trading before automation before
        // bots, not the first in time.
        if (!failure)
            failure = std::current_exception();
    }
    try {
        bots = co_await std::move(botsRead);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        throw AuthFailure(kSignIn);
    // The account or session may have changed during the reads; an answer for the old one is
    // dropped here.
    check(session, catalog, account);
    // Only a malformed answer is turned into the sentence for the member; other exceptions pass
    // through.
    try {
        co_return TerminalState::parse(account, instrument, chosen, trading, automation, bots);
    } catch (const FormatError &) {
        throw AuthFailure(kUnverified);
    }
}

QCoro::Task<TerminalSeed> DezTerminalApi::seed(SessionRef session, AccountCatalog catalog, DezAccount account)
{
    check(session, catalog, account);
    QPointer self(this);
    // The studies' settings forms follow the order the server wrote their defaults in.
    auto defaultsOrder = std::make_shared<JsonKeyOrder>();
    // The read shares ownership of defaultsOrder and fills it before it ends, so the order is
    // complete once this task has been awaited.
    auto defaultsRead = get(session, QStringLiteral("/api/mobile/chart"), Query(), defaultsOrder);
    auto documentRead = get(session, QStringLiteral("/api/workspace"), preferencesQuery());
    std::exception_ptr failure;
    QJsonObject defaults;
    QJsonObject document;
    try {
        defaults = co_await std::move(defaultsRead);
    } catch (...) {
        failure = std::current_exception(); // reported once both have ended
    }
    try {
        document = co_await std::move(documentRead);
    } catch (...) {
        // As in state(), the later failure is dropped when the earlier read has failed too.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        throw AuthFailure(kSignIn);
    check(session, catalog, account);
    // The results are dropped: these calls are here for what strict::object() does with a value of
    // the wrong kind, before a seed is handed out.
    strict::object(defaults.value(u"kelvaro"));
    strict::object(defaults.value(u"velmora"));
    strict::object(defaults.value(u"strategy"));
    // A document without `value` gives empty preferences instead of a failure.
    const QJsonValue value = document.value(u"value");
    co_return TerminalSeed{defaults, value.isUndefined() ? QJsonObject() : strict::object(value), *defaultsOrder};
}

namespace {
// Holds either a frame or the sentence of a refusal. An exception that is no QException would
// leave the worker as a QUnhandledException, so the refusal travels as text and chart() throws the
// FormatError again.
struct ReadChart {
    std::optional<ChartFrame> frame;
    QString refusal;
};

ReadChart readChart(const QJsonObject &answer)
{
    try {
        return ReadChart{ChartFrame::read(answer), QString()};
    } catch (const FormatError &refused) {
        return ReadChart{std::nullopt, refused.sentence()};
    }
}
} // namespace

QCoro::Task<ChartFrame> DezTerminalApi::chart(SessionRef session, AccountCatalog catalog, DezAccount account,
                                              OrderedJson request)
{
    check(session, catalog, account);
    QPointer self(this);
    // Taken now because the request is moved into the body below, and the answer is checked
    // against it.
    const QString timeframe = request.value(QStringLiteral("timeframe")).toString();
    DezRequest post;
    post.method = QStringLiteral("POST");
    post.credential = session->credential;
    post.body = std::move(request);
    DezResponse response = co_await m_transport->request(QStringLiteral("/api/mobile/chart"), std::move(post));
    if (!self)
        throw AuthFailure(kSignIn);
    check(session, catalog, account);
    // Works on the raw answer, before the cost of reading the whole frame.
    ChartFrame::checkCurrent(response.data, timeframe);
    // Up to 5,000 candles and 15,000 overlays are read off the UI thread; the frame comes back as
    // plain values.
    if (QThreadPool::globalInstance()->maxThreadCount() <= 0)
        co_return ChartFrame::read(response.data);
    // The worker gets its own copy of the answer and touches nothing of this object, which may
    // therefore be destroyed while it runs.
    QFuture<ReadChart> future = QtConcurrent::run(readChart, response.data);
    co_await future;
    if (!self)
        throw AuthFailure(kSignIn);
    // A pool that ran nothing (the program ending) leaves the read to this thread.
    ReadChart read = future.isValid() && future.resultCount() > 0 ? future.result() : readChart(response.data);
    if (!read.frame)
        throw FormatError(read.refusal);
    // Waiting for the worker was one more chance for the session to change, so a finished frame is
    // still refused if it did.
    check(session, catalog, account);
    co_return std::move(*read.frame);
}

// --- live view

QCoro::Task<std::unique_ptr<QWebSocket>> DezTerminalApi::openSocket(SessionRef session, QString path, QUrlQuery query,
                                                                   QString accountId)
{
    // The opener gets its own copy of the credential and the expiry, so it does not depend on the
    // shared session afterwards.
    const AuthSession copy = *session;
    DezSocketOpener opener = dezSocketOpener([copy]() -> std::optional<DezSession> {
        return DezSession{copy.credential.name, copy.credential.value, copy.expires};
    });
    std::unique_ptr<QWebSocket> socket = opener(path, query);
    QPointer self(this);
    const bool opened = co_await dezSocketOpened(socket.get(), std::chrono::milliseconds(m_timing.connectLimitMs));
    // Handled before `self` is tested, which is possible because neither line touches this object.
    if (!opened) {
        closeDezSocket(std::move(socket));
        throw StateError(kSocketFailed);
    }
    // A view closed while the socket opened never gets it.
    if (!self || !current(session) || m_viewAccount != accountId) {
        // closeView() or a watch() of another account has changed m_viewAccount by then. The
        // socket belongs to this coroutine alone, so it has to be closed here.
        closeDezSocket(std::move(socket));
        throw AuthFailure(kAccountChanged);
    }
    co_return socket;
}

QCoro::Task<QuoteConnectionHandle> DezTerminalApi::openQuote(SessionRef session, QString accountId, QString instrument,
                                                            QString symbol)
{
    if (!current(session))
        throw AuthFailure(kSignIn);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("accountId"), accountId);
    query.addQueryItem(QStringLiteral("instrument"), instrument);
    query.addQueryItem(QStringLiteral("symbol"), symbol);
    query.addQueryItem(QStringLiteral("events"), QStringLiteral("1"));
    std::unique_ptr<QWebSocket> socket = co_await openSocket(session, kStreamPath, query, accountId);
    // release() gives up the socket without closing it; from here on the handle is responsible for
    // it.
    co_return QuoteConnectionHandle(new NativeQuoteConnection(WebSocketHandle(socket.release())));
}

QCoro::Task<QString> DezTerminalApi::renewQuote(SessionRef session, QString accountId, QString instrument, QString symbol)
{
    if (!current(session))
        throw AuthFailure(kSignIn);
    // An ordinary request beside the open socket; only the grant is taken from its answer.
    const QJsonObject answer = co_await get(session, kStreamPath,
                                            streamRenewal(accountId, instrument, symbol));
    co_return grantOf(answer);
}

QCoro::Task<std::unique_ptr<CommandConnection>> DezTerminalApi::openCommand(SessionRef session, QString viewId,
                                                                            QString accountId)
{
    // viewId is the account watch() was called for and accountId the one the hub asks for. They
    // must agree, so that a hub never gets a socket of another account.
    if (!current(session) || accountId != viewId)
        throw AuthFailure(kAccountChanged);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("accountId"), accountId);
    std::unique_ptr<QWebSocket> socket = co_await openSocket(session, kCommandsPath, query, accountId);
    co_return std::make_unique<NativeCommandConnection>(WebSocketHandle(socket.release()));
}

QCoro::Task<QString> DezTerminalApi::renewCommand(SessionRef session, QString accountId)
{
    const QJsonObject answer = co_await get(
        session, kCommandsPath, commandRenewal(accountId));
    co_return grantOf(answer);
}

std::unique_ptr<QuoteWatch> DezTerminalApi::watch(SessionRef session, const TerminalState &state)
{
    // There is one view at a time. This must come before m_viewAccount is set, because closing
    // clears it.
    closeView();
    const DezAccount &account = state.account();
    // openSocket() compares against this when a socket has opened, so it is set before the hubs
    // can ask for one.
    m_viewAccount = account.id;
    // The callbacks capture this copy; `account` refers into `state`, which belongs to the caller
    // and may be gone when they run.
    const QString accountId = account.id;
    m_quotes = new TradingQuoteHub(
        [this, session, accountId](QString instrument, QString symbol) {
            return openQuote(session, accountId, std::move(instrument), std::move(symbol));
        },
        [this, session, accountId](QString instrument, QString symbol) {
            return renewQuote(session, accountId, std::move(instrument), std::move(symbol));
        },
        m_timing.quotes, QuoteHubKind::terminal, this);
    // Without the flag m_commands stays null, and send() posts the requests instead.
    if (strict::isTrue(state.manual().value(u"commandChannel"))) {
        // The second callback reads m_viewAccount when it is called, not when it is made, so after
        // closeView() or a change of session it returns an empty text.
        m_commands = new TradingCommandHub(
            [this, session, accountId](QString id) { return openCommand(session, accountId, std::move(id)); },
            [this, session] { return current(session) ? m_viewAccount : QString(); },
            [this, session](QString id) { return renewCommand(session, std::move(id)); }, m_timing.commands, this);
        m_commands->warm(account.id, account.login, account.server);
    }
    return m_quotes->watch(state.instrument(), account.login, account.server, state.symbol());
}

void DezTerminalApi::closeView()
{
    // Cleared first, so that a socket still opening is turned away by openSocket(). Without an
    // open view nothing else happens, which is why watch() and the destructor can call this at any
    // time.
    m_viewAccount.clear();
    if (m_commands) {
        m_commands->dispose();
        // Deleted from the event loop, so a hub whose own call led here is not destroyed beneath
        // itself; the pointer is reset at once, so nothing uses it meanwhile.
        m_commands->deleteLater();
        m_commands = nullptr;
    }
    if (m_quotes) {
        m_quotes->dispose();
        m_quotes->deleteLater();
        m_quotes = nullptr;
    }
}

// --- broker requests

void DezTerminalApi::allowed(const TerminalState &state)
{
    if (const auto sentence = state.blocker())
        throw AuthFailure(*sentence);
}

QCoro::Task<bool> DezTerminalApi::hasPending(SessionRef session, DezAccount account)
{
    // An entry of either stage counts, a preview as much as a submit.
    const auto entry = co_await m_journal->read(session->identity.id, account.id);
    co_return entry.has_value();
}

QCoro::Task<QJsonObject> DezTerminalApi::send(SessionRef session, TerminalState state, OrderedJson body)
{
    // The channel is used only when its engine is the one the state was read from, so a request
    // does not reach an engine it was not checked against. A channel that has no generation yet is
    // passed over.
    if (m_commands && !m_commands->generation().isEmpty() && m_commands->generation() == state.generation()) {
        auto offered = m_commands->send(body);
        // An empty offer means the channel did not take the request, and only then is it posted.
        // Once a task is offered, its failure goes to the caller without a second attempt by POST,
        // as the same order could otherwise be sent twice.
        if (offered) {
            QCoro::Task<QJsonObject> command = std::move(*offered);
            co_return co_await std::move(command);
        }
    }
    DezRequest post;
    post.method = QStringLiteral("POST");
    post.credential = session->credential;
    post.query = marketQuery(state.account().id, state.instrument(), state.symbol());
    post.body = std::move(body);
    DezResponse response = co_await m_transport->request(kTradingPath, std::move(post));
    co_return response.data;
}

QCoro::Task<TradeIntent> DezTerminalApi::prepare(SessionRef session, AccountCatalog catalog, TerminalState state,
                                                 OrderedJson input)
{
    check(session, catalog, state.account());
    // There is no await between this test and the guard, so two calls on the same thread cannot
    // both get through.
    if (m_busy)
        throw AuthFailure(kFollowCurrent);
    BusyGuard busy(this);
    try {
        // Awaited here instead of passing the task on, so that the guard lives until the work ends
        // and the handlers below see its exceptions.
        co_return co_await prepareNow(session, catalog, state, input);
    } catch (const CommandFailure &e) {
        // A failure of the command channel is given the same type as the other refusals and keeps
        // its status.
        throw AuthFailure(e.message(), QString(), int(e.status()));
    } catch (const FormatError &e) {
        throw AuthFailure(e.sentence().isEmpty() ? QStringLiteral("Invalid broker review. Follow the existing request.")
                                                 : e.sentence());
    }
}

QCoro::Task<TradeIntent> DezTerminalApi::prepareNow(SessionRef session, AccountCatalog catalog, TerminalState state,
                                                    OrderedJson input)
{
    QPointer self(this);
    const DezAccount account = state.account();
    const QString member = session->identity.id;
    // Any journalled request blocks a new review until it has been cleared, so an account has at
    // most one open at a time.
    const bool pending = co_await hasPending(session, account);
    if (!self)
        throw AuthFailure(kSignIn);
    if (pending)
        throw AuthFailure(QStringLiteral("Refresh the existing broker result before another review."));
    // The state passed in is what the member saw and may be old, so blockers and generation are
    // judged on a new one. `state` names the parameter here, hence self->state() for the method.
    TerminalState fresh = co_await self->state(session, catalog, account, state.instrument(), state.symbol());
    if (!self)
        throw AuthFailure(kSignIn);
    allowed(fresh);
    if (fresh.generation() != state.generation())
        throw AuthFailure(QStringLiteral("Trading engine changed. Refresh before reviewing."));
    const QJsonValue instrument = input.value(QStringLiteral("instrument"));
    const QJsonValue action = input.value(QStringLiteral("action"));
    const QJsonValue symbol = input.value(QStringLiteral("symbol"));
    // The symbol must be given and match exactly. Instrument and action may be left out, but when
    // present they must be this instrument and "close"; any other action is refused.
    if (!symbol.isString() || symbol.toString() != state.symbol()
        || (hasValue(instrument) && !(instrument.isString() && instrument.toString() == state.instrument()))
        || (hasValue(action) && !(action.isString() && action.toString() == u"close")))
        throw AuthFailure(QStringLiteral("Review this exact market."));

    const QString id = controlRequestId();
    const QJsonObject entry = previewEntry(id, fresh.generation());
    // Written before anything is sent: if the answer is lost or the program ends, the id in the
    // journal is how the request is found again.
    co_await self->m_journal->write(member, account.id, entry);
    if (!self)
        throw AuthFailure(kSignIn);
    self->check(session, catalog, account);
    const OrderedJson body = previewBody(id, account, input);
    // A failure from here on leaves the entry in place, since the server may already have the
    // request.
    const QJsonObject answer = co_await self->send(session, fresh, body);
    if (!self)
        throw AuthFailure(kSignIn);
    self->check(session, catalog, account);
    TradeIntent intent = TradeIntent::parse(strict::object(answer.value(u"order")), fresh, id);
    // With a final status there is nothing left to confirm. Otherwise the entry stays, and
    // confirmNow() requires it.
    if (intent.terminal())
        co_await self->m_journal->clear(member, account.id);
    co_return intent;
}

QCoro::Task<TradeIntent> DezTerminalApi::confirm(SessionRef session, AccountCatalog catalog, TerminalState state,
                                                 TradeIntent intent, bool consent)
{
    check(session, catalog, state.account());
    // A running request is refused with this same sentence. The generation compared is that of the
    // state shown; confirmNow() repeats the comparison with a fresh one.
    if (m_busy || !consent || !intent.reviewed() || intent.generation() != state.generation())
        throw AuthFailure(QStringLiteral("Review and confirm the fresh broker terms."));
    BusyGuard busy(this);
    // Unlike in prepare(), a FormatError is not translated here and reaches the caller as it is.
    try {
        co_return co_await confirmNow(session, catalog, state, intent);
    } catch (const CommandFailure &e) {
        throw AuthFailure(e.message(), QString(), int(e.status()));
    }
}

QCoro::Task<TradeIntent> DezTerminalApi::confirmNow(SessionRef session, AccountCatalog catalog, TerminalState state,
                                                    TradeIntent intent)
{
    QPointer self(this);
    const DezAccount account = state.account();
    const QString member = session->identity.id;
    std::optional<QJsonObject> entry = co_await m_journal->read(member, account.id);
    if (!self)
        throw AuthFailure(kSignIn);
    // Only an entry still at "preview" may be submitted. The first confirm changes the stage, so a
    // second one for the same intent stops here, even after a restart.
    if (!entry || textOf(*entry, QLatin1String("id")) != intent.id()
        || textOf(*entry, QLatin1String("generation")) != state.generation()
        || textOf(*entry, QLatin1String("stage")) != u"preview")
        throw AuthFailure(QStringLiteral("This request was already confirmed or needs reconciliation."));
    TerminalState fresh = co_await self->state(session, catalog, account, state.instrument(), state.symbol());
    if (!self)
        throw AuthFailure(kSignIn);
    allowed(fresh);
    bool same = false;
    const QList<QJsonObject> matches = historyOf(fresh, intent.id());
    // The server must hold exactly one record of the request, under the same engine, with a
    // signature equal to that of the intent the member reviewed. No record, two records or changed
    // terms all leave `same` false.
    if (matches.size() == 1 && fresh.generation() == intent.generation()) {
        try {
            same = TradeIntent::parse(matches.first(), fresh, intent.id()).signature() == intent.signature();
        } catch (const FormatError &) {
            same = false; // a server record that no longer parses is a changed review
        }
    }
    // reviewed() is asked again because confirm() asked it before the awaits above, and time has
    // passed since.
    if (!same || !intent.reviewed())
        throw AuthFailure(QStringLiteral("The broker review changed or expired. Refresh it before confirming."));
    // The stage is saved as "submit" before the order leaves. If the program ends in between, the
    // entry counts as sent and only the server's record can settle it; in the opposite order, an
    // order already sent could still look like an open preview and be confirmed twice.
    entry->insert(QStringLiteral("stage"), QStringLiteral("submit"));
    co_await self->m_journal->write(member, account.id, *entry);
    if (!self)
        throw AuthFailure(kSignIn);
    self->check(session, catalog, account);
    const OrderedJson body = submitBody(intent.id(), account);
    const QJsonObject answer = co_await self->send(session, fresh, body);
    if (!self)
        throw AuthFailure(kSignIn);
    self->check(session, catalog, account);
    TradeIntent sent = TradeIntent::parse(strict::object(answer.value(u"order")), fresh, intent.id());
    // An order still on its way keeps its entry, which blocks further reviews until a final status
    // is seen.
    if (sent.terminal())
        co_await self->m_journal->clear(member, account.id);
    co_return sent;
}

QCoro::Task<std::optional<TradeIntent>> DezTerminalApi::recover(SessionRef session, TerminalState state)
{
    // Sends nothing and reads nothing from the server: the journal is compared with the state the
    // caller already has.
    if (!current(session))
        throw AuthFailure(kSignIn);
    const QString member = session->identity.id;
    const QString accountId = state.account().id;
    QPointer self(this);
    const std::optional<QJsonObject> entry = co_await m_journal->read(member, accountId);
    if (!self)
        throw AuthFailure(kSignIn);
    if (!entry)
        co_return std::nullopt;
    // The entry is reported but left alone, because this state belongs to another engine and
    // cannot settle it.
    if (textOf(*entry, QLatin1String("generation")) != state.generation())
        throw AuthFailure(QStringLiteral(
            "A request belongs to the previous engine. Reconcile its broker result before another order."));
    const QString id = textOf(*entry, QLatin1String("id"));
    const QList<QJsonObject> matches = historyOf(state, id);
    // Gives the same result as an empty journal, but the entry stays, so hasPending() still
    // answers true.
    if (matches.isEmpty())
        co_return std::nullopt;
    // With two records under one id there is no telling which one describes the request.
    if (matches.size() > 1)
        throw FormatError(QString());
    TradeIntent intent = TradeIntent::parse(matches.first(), state, id);
    // An expired preview is dropped only when journal and server both say "preview". If the
    // journal says "submit", the order may be under way although the server's record still shows a
    // preview, so the entry is kept.
    if (intent.terminal()
        || (textOf(*entry, QLatin1String("stage")) == u"preview" && intent.status() == u"preview" && intent.expired()))
        co_await self->m_journal->clear(member, accountId);
    co_return intent;
}

QCoro::Task<> DezTerminalApi::dismiss(SessionRef session, AccountCatalog catalog, TerminalState state, TradeIntent intent)
{
    check(session, catalog, state.account());
    if (m_busy)
        throw AuthFailure(kFollowCurrent);
    const QString member = session->identity.id;
    const DezAccount account = state.account();
    QPointer self(this);
    const std::optional<QJsonObject> entry = co_await m_journal->read(member, account.id);
    if (!self)
        throw AuthFailure(kSignIn);
    // Nothing is saved, so there is nothing to dismiss, and that is no failure.
    if (!entry)
        co_return;
    // Only the preview the member is looking at may go: another id, another engine or a stage of
    // "submit" is refused.
    if (textOf(*entry, QLatin1String("stage")) != u"preview" || textOf(*entry, QLatin1String("id")) != intent.id()
        || textOf(*entry, QLatin1String("generation")) != state.generation())
        throw AuthFailure(kSentOrder);
    TerminalState fresh = co_await self->state(session, catalog, account, state.instrument(), state.symbol());
    if (!self)
        throw AuthFailure(kSignIn);
    const QList<QJsonObject> matches = historyOf(fresh, intent.id());
    // The journal alone is not enough: the server must show one record, still a preview and still
    // in the phase "check".
    if (matches.size() != 1 || textOf(matches.first(), QLatin1String("status")) != u"preview"
        || textOf(matches.first(), QLatin1String("phase")) != u"check")
        throw AuthFailure(kFollowBroker);
    // Removes only the local entry; no cancellation goes to the server.
    co_await self->m_journal->clear(member, account.id);
}

QCoro::Task<bool> DezTerminalApi::dismissStale(SessionRef session, AccountCatalog catalog, TerminalState state,
                                               bool unreadableToo)
{
    check(session, catalog, state.account());
    if (m_busy)
        throw AuthFailure(kFollowCurrent);
    const QString member = session->identity.id;
    const DezAccount account = state.account();
    QPointer self(this);
    // Takes the raw stored value where the other methods call read(), so that an entry that is not
    // valid can be judged too and the very same value can be named when clearing.
    const std::optional<QJsonValue> seen = co_await m_journal->stored(member, account.id);
    if (!self)
        throw AuthFailure(kSignIn);
    if (!seen)
        co_return false;
    const bool unreadable = !FileTradeJournal::validEntry(*seen);
    // An invalid entry is dropped only when the caller asks for it; otherwise it is reported and
    // kept.
    if (unreadable && !unreadableToo)
        throw FormatError(QStringLiteral("The saved request needs review."));
    const QJsonObject entry = seen->toObject();
    TerminalState fresh = co_await self->state(session, catalog, account, state.instrument(), state.symbol());
    if (!self)
        throw AuthFailure(kSignIn);
    // No guard is held here, so a prepare() or confirm() may have started while the journal and
    // the server were being read.
    if (self->m_busy)
        throw AuthFailure(kFollowCurrent);
    if (unreadable) {
        // Its id cannot be read, so any request of the account still on its way keeps it.
        for (const QJsonObject &record : strict::objects(fresh.trading().value(u"history"), 400)) {
            const QString status = textOf(record, QLatin1String("status"));
            // Final records and plain previews do not stand in the way; a single record with any
            // other status keeps the entry.
            if (!terminalStatus(status) && status != u"preview")
                throw AuthFailure(kFollowBroker);
        }
    } else {
        // A valid entry is judged by its own record only. With no record at all, a "preview" may
        // go, because the stage is changed before a submit is sent.
        const QString stage = textOf(entry, QLatin1String("stage"));
        const QList<QJsonObject> matches = historyOf(fresh, textOf(entry, QLatin1String("id")));
        // Several records under one id cannot be told apart, so the entry stays.
        if (matches.size() > 1)
            throw AuthFailure(kFollowBroker);
        if (matches.size() == 1) {
            const QString status = textOf(matches.first(), QLatin1String("status"));
            // A preview never becomes an order by itself, and a final result is settled; anything
            // else may still reach the broker.
            if (!terminalStatus(status) && !(stage == u"preview" && status == u"preview"))
                throw AuthFailure(kFollowBroker);
        } else if (stage != u"preview") {
            // A submit was sent: only the server's record of it may clear it.
            throw AuthFailure(kSentOrder);
        }
    }
    // A request written while the server was read was not judged here.
    co_return co_await self->m_journal->clearIf(member, account.id, *seen);
}

} // namespace dez::terminal
