/*
 * Holds the state behind a trade ticket: it reads the account's trading state, follows its quotes,
 * has orders and position changes reviewed, and sends them. An answer passes through load() and
 * apply() into m_trading, which stream frames then update and fresh() judges before anything goes
 * out. A generation counter rises with each edit, so that an answer to older inputs is dropped. A
 * send is first noted in the account's outcome lock, which outlives the ticket and blocks further
 * sends while the result is open. Since the ticket may be destroyed during any wait, coroutines
 * hold a QPointer to it and test that before touching members.
 */
#include "kelvaro_workspace/core/terminal/native_trade_ticket_state.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/terminal/quick_trade_settings.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QJsonArray>

#include <cmath>

namespace dez {

namespace {
const QString kTradingPath = QStringLiteral("/api/trading");
const QString kUnexpected = QStringLiteral("Dez could not complete this broker check. Please retry.");

// Only a JSON true counts. A missing key, the text "true" or the number 1 reads as false, so an
// incomplete answer never switches a permission on.
bool isTrue(const QJsonObject &map, const QString &key)
{
    return map.value(key) == QJsonValue(true);
}

QString plainText(const QJsonValue &value)
{
    return textValue(value, QString());
}

// A typed number: a finite decimal, none for anything else.
std::optional<double> typedNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// These statuses mean the broker's final word is still out. A status that is no string becomes an
// empty text and counts as not open.
bool openStatus(const QJsonValue &status)
{
    const QString text = status.toString();
    return text == u"submitted" || text == u"checking" || text == u"unknown";
}

// The sentence of a failure the ticket shows, and whether it was a refused session.
struct Caught {
    QString text;
    bool signedOut = false;
};

// Turns a stored exception back into a typed one by rethrowing it. DezApiError is matched first
// because it alone carries the status, and 401 is what marks a refused session; an unknown
// exception gets the general sentence instead of its own text.
Caught caught(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DezApiError &error) {
        return Caught{error.sentence(), error.status() == 401};
    } catch (const Failure &known) {
        return Caught{known.sentence()};
    } catch (const std::exception &) {
        return Caught{kUnexpected};
    }
}
} // namespace

const QString NativeTradeTicketState::kAccountChanged =
    QStringLiteral("The selected account changed. Close this trade sheet and reopen it from the correct account.");
const QString NativeTradeTicketState::kNoStop = QStringLiteral("Enter a positive stop distance and refresh the broker quote.");
const QString NativeTradeTicketState::kReviewExpired = QStringLiteral("The review expired. No order was submitted.");
const QString NativeTradeTicketState::kQuoteNotFresh =
    QStringLiteral("The broker quote is no longer fresh. No order was submitted; refresh and review again.");
const QString NativeTradeTicketState::kBookUnavailable = QStringLiteral("Broker positions unavailable");

// The arguments are moved into m_args first, and m_store is then read from m_args, not from the
// emptied parameter. Nothing is requested here; reading starts with show().
NativeTradeTicketState::NativeTradeTicketState(NativeTradeTicketArgs args, TicketConfirm confirm, TradeTicketTiming timing,
                                               QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_store(m_args.store)
    , m_confirm(std::move(confirm))
    , m_timing(std::move(timing))
    , m_closedSignal(new AbortTrigger(this))
{
    m_fields = {{TicketField::amount, QStringLiteral("1")},     {TicketField::stop, QString()},
                {TicketField::rewardRisk, QStringLiteral("2")}, {TicketField::buyTarget, QString()},
                {TicketField::sellTarget, QString()},           {TicketField::commission, QStringLiteral("0")},
                {TicketField::slippage, QStringLiteral("20")}};
    m_display.setInterval(m_timing.displayMs);
    connect(&m_display, &QTimer::timeout, this, &NativeTradeTicketState::displayTick);
}

NativeTradeTicketState::~NativeTradeTicketState()
{
    close();
}

// --- Life ---

void NativeTradeTicketState::show()
{
    // The set-up runs once. A second call, or one after close(), must not reset what the user
    // typed.
    if (m_shown || m_closed)
        return;
    m_shown = true;
    m_quick = m_args.quick;
    m_side = QStringLiteral("buy");
    m_sizing = QStringLiteral("lots");
    m_fields[TicketField::amount] = QStringLiteral("1");
    m_fields[TicketField::stop] = QString();
    m_symbol = m_args.symbol;
    QJsonObject settings;
    if (m_store)
        settings = quickTradeSettings(m_store->document(QStringLiteral("preferences")), m_store->accountId());
    m_fields[TicketField::buyTarget] = quickTradeTargetText(quickTradeTarget(settings, QStringLiteral("buy")));
    m_fields[TicketField::sellTarget] = quickTradeTargetText(quickTradeTarget(settings, QStringLiteral("sell")));
    m_protectionOpen = !m_fields[TicketField::stop].isEmpty() || !m_fields[TicketField::buyTarget].isEmpty()
        || !m_fields[TicketField::sellTarget].isEmpty();
    // This has to be set before load(), which returns at once while the app does not count as
    // resumed.
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &NativeTradeTicketState::lifecycleChanged);
    // A foreground read: its failures land in the message line.
    startDetached(load());
    scheduleDisplay();
}

void NativeTradeTicketState::setArgs(NativeTradeTicketArgs args)
{
    // Read before the new arguments overwrite the old ones. Only a change from inactive to active
    // starts a read and the timer; new arguments for a ticket that stays active are just stored.
    const bool wasActive = m_args.active;
    m_args = std::move(args);
    m_store = m_args.store;
    if (!shown())
        return;
    if (!m_args.active) {
        suspendDisplay();
        Q_EMIT changed();
    } else if (!wasActive && m_resumed) {
        if (DezApi *client = api())
            client->forgetTradingDenial();
        startDetached(load(true));
        scheduleDisplay();
    }
}

void NativeTradeTicketState::close()
{
    if (m_closed)
        return;
    // The flag comes first, so a call made back into this object during the trigger finds it
    // closed already. The trigger ends the following of an order that observeOrder() handed it to;
    // an order already sent is not recalled, and its lock keeps track of it. A second call, such
    // as the destructor's, does nothing.
    m_closed = true;
    m_closedSignal->trigger();
    m_display.stop();
    m_quoteWatch.reset();
    disconnect(m_lifecycle);
}

void NativeTradeTicketState::lifecycleChanged(AppLifecycleState state)
{
    if (m_closed)
        return;
    m_resumed = state == AppLifecycleState::resumed;
    if (!m_resumed) {
        // A review that is still on its way belongs to the time before the app left the
        // foreground. Raising the generation makes review() and manage() drop it when it arrives.
        ++m_generation;
        suspendDisplay();
        if (shown())
            Q_EMIT changed();
        return;
    }
    if (shown() && m_args.active) {
        if (DezApi *client = api())
            client->forgetTradingDenial();
        // A read or an action in progress is left to finish, but the timer restarts either way, so
        // the next tick can read again.
        if (!m_busy && !m_loading)
            startDetached(load(true));
        scheduleDisplay();
    }
}

// --- Inputs ---

void NativeTradeTicketState::fieldChanged()
{
    // Marks everything asked for with the old inputs as out of date. If a review starts at
    // generation 7 and a field is edited, the counter is 8 when the answer comes, and the answer
    // is not shown. A review already on display is removed for the same reason.
    ++m_generation;
    if (shown()) {
        m_reviewed = QJsonObject();
        Q_EMIT changed();
    }
}

void NativeTradeTicketState::setText(TicketField field, const QString &text)
{
    // Setting the same text again must not count as an edit, or it would throw away a valid
    // review.
    if (m_fields.value(field) == text)
        return;
    m_fields[field] = text;
    fieldChanged();
}

void NativeTradeTicketState::setSide(const QString &side)
{
    if (m_side == side)
        return;
    m_side = side;
    fieldChanged();
}

void NativeTradeTicketState::chooseSymbol(const QString &symbol)
{
    if (symbol != m_symbol) {
        // The quote held is the old symbol's: it must not let an order of the new one through.
        m_receivedAt.reset();
        m_quoteWatch.reset();
        m_quoteKey.clear();
        m_streamConnected = false;
    }
    m_symbol = symbol;
    fieldChanged();
    // If a read is already running, this call ends at once. That read's answer is dropped because
    // its symbol no longer matches, and a later timer read fetches the new one.
    startDetached(load());
}

void NativeTradeTicketState::chooseQuick(bool quick)
{
    m_quick = quick;
    setText(TicketField::stop, QString());
    // Quick mode keeps only percent and lots. The amount is reset together with the sizing,
    // because a 10 typed under "cash" would otherwise stand as 10 percent.
    if (quick && m_sizing != u"percent" && m_sizing != u"lots") {
        m_sizing = QStringLiteral("percent");
        setText(TicketField::amount, QStringLiteral("1"));
    }
    // setText() does nothing when the text is unchanged, so this call is what makes the mode
    // change itself discard the review.
    fieldChanged();
}

void NativeTradeTicketState::setProtectionOpen(bool open)
{
    m_protectionOpen = open;
    Q_EMIT changed();
}

void NativeTradeTicketState::cancelReview()
{
    m_reviewed = QJsonObject();
    Q_EMIT changed();
}

bool NativeTradeTicketState::sampleWorkspace() const
{
    return m_store && m_store->preview();
}

DezApi *NativeTradeTicketState::api() const
{
    return m_store ? m_store->api() : nullptr;
}

SendOutcomeLocks *NativeTradeTicketState::locks() const
{
    return m_store ? m_store->outcomeLocks() : nullptr;
}

// Ties the ticket to the lock of the login and server in m_trading, so it must run after m_trading
// has been replaced. With the same lock the old connection stays; otherwise the old one is cut
// first, so that another account's sends no longer refresh this ticket.
void NativeTradeTicketState::bindLock()
{
    SendOutcomeLocks *registry = locks();
    SendOutcomeLock *lock = registry ? registry->lock(login(), server()) : nullptr;
    if (lock == m_lock)
        return;
    disconnect(m_lockWatch);
    m_lock = lock;
    // A send from another screen of the account holds this ticket's Buy and Sell as well.
    if (lock)
        m_lockWatch = connect(lock, &SendOutcomeLock::changed, this, &NativeTradeTicketState::changed, Qt::QueuedConnection);
}

// Login and server come from the latest trading answer, not from the arguments, and are empty
// until the first one has arrived. Requests are bound to the account they name.
QString NativeTradeTicketState::login() const
{
    return plainText(m_trading.value(u"login"));
}

QString NativeTradeTicketState::server() const
{
    return plainText(m_trading.value(u"server"));
}

// --- The trading state ---

QCoro::Task<QJsonObject> NativeTradeTicketState::snapshot()
{
    DezQuery query{{QStringLiteral("instrument"), m_args.instrument}};
    if (!m_symbol.isEmpty())
        query.insert(QStringLiteral("symbol"), m_symbol);
    DezApi *client = api();
    if (!client)
        throw DezApiError(kAccountChanged, 409);
    auto reading = client->get(kTradingPath, query);
    co_return co_await std::move(reading);
}

// Blocks the ticket for good: fresh() tests this flag first and a later read does not take it
// back. The times of quote and book go as well, and the raised generation drops any review still
// under way.
void NativeTradeTicketState::markAccountChange()
{
    m_accountChanged = true;
    m_receivedAt.reset();
    m_bookAt.reset();
    m_reviewed = QJsonObject();
    ++m_generation;
}

QCoro::Task<> NativeTradeTicketState::clearStoreSession()
{
    QPointer<DezStore> store = m_store;
    if (!store)
        co_return;
    try {
        auto clearing = store->clearSession();
        co_await std::move(clearing);
    } catch (const Failure &) {
        // The session is gone from the store either way; a vault that could not be cleared is
        // the store's to report, the ticket shows the refusal itself.
    }
}

// Reads the trading state and applies it. A foreground read sets m_busy and so holds back reviews;
// a background read sets only m_loading, so a periodic refresh does not block Buy and Sell. Either
// kind returns at once while another read runs.
QCoro::Task<> NativeTradeTicketState::load(bool background)
{
    if (!m_args.active || !m_resumed || !m_store || m_store->preview() || m_loading)
        co_return;
    QPointer<NativeTradeTicketState> self(this);
    if (!background)
        api()->forgetTradingDenial();
    const QString symbolBefore = m_symbol;
    // Taken before the request leaves and later given to the lock with the history. What counts is
    // when the read began: a history asked for before a send cannot tell that send's outcome.
    const qint64 read = locks()->readStarted();
    m_loading = true;
    if (!background) {
        m_busy = true;
        Q_EMIT changed();
    }
    std::exception_ptr failure;
    try {
        auto reading = snapshot();
        const QJsonObject answer = co_await std::move(reading);
        // The ticket may be gone after the wait, so no member may be touched before this test. The
        // same holds after every co_await below.
        if (!self)
            co_return;
        // An answer for a symbol the user has since left is dropped without an error.
        if (m_symbol == symbolBefore) {
            // An empty login or server in the arguments means that any account is accepted.
            // Otherwise a different one blocks the ticket before the throw, and the shared failure
            // path below shows the sentence.
            const bool otherLogin = !m_args.login.isEmpty() && !sameTradingText(answer.value(u"login"), m_args.login);
            const bool otherServer = !m_args.server.isEmpty() && !sameTradingText(answer.value(u"server"), m_args.server);
            if (otherLogin || otherServer) {
                markAccountChange();
                throw DezApiError(kAccountChanged, 409);
            }
            if (shown()) {
                apply(answer, read);
                watchQuotes();
            }
        }
    } catch (const std::exception &) {
        // C++ does not allow co_await inside a catch handler, and a refused session needs one to
        // clear the store. The exception is therefore kept and handled after the block, here and
        // in the other coroutines.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const Caught why = caught(failure);
        if (why.signedOut) {
            auto clearing = clearStoreSession();
            co_await std::move(clearing);
            if (!self)
                co_return;
        }
        if (shown()) {
            m_error = why.text;
            // The same text goes to the book, so bookCurrent() turns false. quoteArrived() later
            // compares the two and removes the message once a frame brings positions again.
            m_bookError = why.text;
        }
    }
    m_loading = false;
    if (!background) {
        m_busy = false;
    }
    Q_EMIT changed();
    // A ticket opened for a position starts its action from the first read that finds the quote
    // fresh and manual trading enabled and ready. The zero timer lets this coroutine finish first.
    const QJsonObject manualState = manual();
    if (shown() && m_args.position && !m_args.action.isEmpty() && !m_positionActionStarted && fresh()
        && isTrue(manualState, QStringLiteral("enabled")) && isTrue(manualState, QStringLiteral("ready")))
        QTimer::singleShot(0, this, &NativeTradeTicketState::startPositionAction);
}

void NativeTradeTicketState::startPositionAction()
{
    // Conditions are tested again because the timer ran later: the ticket may have closed or
    // become busy. In the busy case the flag stays unset, so a later read can start the action.
    if (!shown() || m_busy || m_positionActionStarted || !m_args.position)
        return;
    m_positionActionStarted = true;
    // A close, or a change that brings its own prices, needs no dialog and goes straight to the
    // broker's review.
    const bool prepared = m_args.protection.has_value() || m_args.action == u"close";
    // Its failures land in the message line.
    startDetached(manage(*m_args.position, m_args.action, prepared, m_args.protection));
}

// Takes over a whole answer. The account comparison has to come before m_trading is replaced,
// because login() and server() read from it.
void NativeTradeTicketState::apply(const QJsonObject &answer, qint64 read)
{
    const QString previousLogin = login();
    const bool sameAccount = !previousLogin.isEmpty() && previousLogin == plainText(answer.value(u"login"))
        && server() == plainText(answer.value(u"server"));
    // The first answer has no earlier login, so it is neither the same account nor a change and
    // resets nothing. A real change drops the review and the age of the other account's book.
    if (!previousLogin.isEmpty() && !sameAccount) {
        ++m_generation;
        m_reviewed = QJsonObject();
        m_bookAt.reset();
    }
    // A missing bookReady counts as ready; only an explicit false, or positions that are no array,
    // makes the book unusable.
    const bool bookReady = answer.value(u"positions").isArray() && answer.value(u"bookReady") != QJsonValue(false);
    QJsonObject next = answer;
    // Keeps the last known positions on display when the same account's book fails. Their time is
    // not renewed and m_bookError is set below, so they can be seen but not managed. Another
    // account never inherits them.
    if (!bookReady && sameAccount)
        next.insert(QStringLiteral("positions"), m_trading.value(u"positions"));
    m_trading = next;
    if (bookReady) {
        m_bookAt = deviceNow();
        m_bookError.reset();
    } else {
        const QString why = plainText(answer.value(u"bookError"));
        m_bookError = why.isEmpty() ? kBookUnavailable : why;
    }
    if (m_symbol.isEmpty()) {
        QStringList symbols;
        for (const QJsonValue &value : answer.value(u"symbols").toArray()) {
            if (value.isString())
                symbols.append(value.toString());
        }
        // For an instrument "EUR_USD" the plain name is "EURUSD", taken if the broker lists it.
        // Otherwise a single listed symbol is taken; with several the symbol stays empty, and
        // watchQuotes() waits until one is chosen.
        const QString plain = QString(m_args.instrument).remove(u'_');
        if (symbols.contains(plain))
            m_symbol = plain;
        else if (symbols.size() == 1)
            m_symbol = symbols.first();
    }
    m_receivedAt = deviceNow();
    m_error.reset();
    bindLock();
    if (m_lock && m_lock->readBack(read, answer.value(u"history")))
        m_error = SendOutcomeLock::kNeedsVerification;
    // The ticket stays held while either this account's lock or the server's history still has an
    // order without a final status.
    m_unresolved = outcomeOpen() || historyOpen();
}

bool NativeTradeTicketState::historyOpen() const
{
    for (const QJsonObject &entry : objects(m_trading.value(u"history"))) {
        if (openStatus(entry.value(u"status")))
            return true;
    }
    return false;
}

// Opens the quote stream for the current account, instrument and symbol. It can be called after
// each read: with the same key and a living watch it returns, so the stream is not torn down every
// time.
void NativeTradeTicketState::watchQuotes()
{
    if (!shown() || !m_args.active || !own() || !m_resumed || !m_store || m_store->preview() || m_symbol.isEmpty())
        return;
    const QuoteStreamKey key{login(), server(), m_args.instrument, m_symbol};
    const QString keyText = key.text();
    if (keyText == m_quoteKey && m_quoteWatch)
        return;
    m_quoteWatch.reset();
    m_quoteKey = keyText;
    m_streamConnected = false;
    m_quoteWatch = tradingQuotes(api())->watch(m_args.instrument, key.login, key.server, m_symbol);
    // Each handler keeps the key it was connected for. After a switch of symbol or account the
    // keys differ, and a late frame for the old one is ignored.
    connect(m_quoteWatch.get(), &QuoteWatch::connectedChanged, this,
            [this, keyText](bool connected) { streamConnected(keyText, connected); });
    connect(m_quoteWatch.get(), &QuoteWatch::quote, this,
            [this, keyText](const TradingQuoteFrame &frame) { quoteArrived(keyText, frame); });
    connect(m_quoteWatch.get(), &QuoteWatch::execution, this,
            [this, keyText](const TradingExecutionFrame &frame) { executionArrived(keyText, frame); });
}

void NativeTradeTicketState::streamConnected(const QString &key, bool connected)
{
    if (!shown() || m_quoteKey != key)
        return;
    m_streamConnected = connected;
    Q_EMIT changed();
}

void NativeTradeTicketState::executionArrived(const QString &key, const TradingExecutionFrame &frame)
{
    if (!shown() || m_quoteKey != key)
        return;
    // Only a frame the merge takes counts as received, so a refused one never keeps an old
    // quote looking fresh.
    if (const auto merged = mergeTradingExecution(m_trading, frame)) {
        m_trading = *merged;
        m_receivedAt = deviceNow();
    }
    Q_EMIT changed();
}

void NativeTradeTicketState::quoteArrived(const QString &key, const TradingQuoteFrame &frame)
{
    // The symbol in the frame is checked besides the key, so a price of another symbol never
    // reaches the quote an order relies on.
    if (!shown() || m_quoteKey != key || frame.symbol != m_symbol)
        return;
    if (const auto merged = mergeTradingQuote(m_trading, frame)) {
        if (frame.positions) {
            // Has to run before m_bookError is cleared, since the comparison needs it. Only a
            // message that came from the book goes away; other errors stay until something else
            // replaces them.
            if (m_error && m_error == m_bookError)
                m_error.reset();
            m_bookAt = deviceNow();
            m_bookError.reset();
        }
        m_trading = *merged;
        m_receivedAt = deviceNow();
    }
    Q_EMIT changed();
    // The waiting position action is started at the end of load(), so a quote prompts another
    // read. The m_loading guard there keeps quick frames from piling up reads.
    if (m_args.position && !m_positionActionStarted)
        startDetached(load(true));
}

// The gate for sending: the account must be the expected one, the quote recent and the account
// open to trading. It is asked again after each dialog in submit(), because any part may change
// meanwhile.
bool NativeTradeTicketState::fresh() const
{
    if (m_accountChanged)
        return false;
    if (!m_args.login.isEmpty() && !sameTradingText(m_trading.value(u"login"), m_args.login))
        return false;
    if (!m_args.server.isEmpty() && !sameTradingText(m_trading.value(u"server"), m_args.server))
        return false;
    if (!m_receivedAt || !freshBrokerQuote(m_trading, *m_receivedAt))
        return false;
    const QJsonObject account = object(m_trading.value(u"account"));
    // The permission must be an explicit true, while investorMode blocks only when it is
    // explicitly true.
    return isTrue(account, QStringLiteral("tradeAllowed")) && !isTrue(account, QStringLiteral("investorMode"));
}

bool NativeTradeTicketState::own() const
{
    return m_trading.value(u"provider").toString() == u"dez";
}

QJsonObject NativeTradeTicketState::manual() const
{
    return object(m_trading.value(u"manual"));
}

void NativeTradeTicketState::scheduleDisplay()
{
    m_display.stop();
    if (m_args.active && m_resumed && !m_closed)
        m_display.start();
}

void NativeTradeTicketState::suspendDisplay()
{
    m_display.stop();
    m_quoteWatch.reset();
    // Without a key the next watchQuotes() opens a new stream even for the same symbol. The review
    // goes too, since its prices would age unseen while the ticket is suspended.
    m_quoteKey.clear();
    m_streamConnected = false;
    m_reviewed = QJsonObject();
}

void NativeTradeTicketState::displayTick()
{
    if (!shown() || !m_resumed || !m_args.active)
        return;
    Q_EMIT changed();
    ++m_ticks;
    // Sets the number of ticks between background reads. With "dez" as provider and a live stream,
    // reading every 15th tick is enough; without the stream the price comes only from these reads,
    // hence every 2nd. Other providers have no stream here and are read every 10th.
    const int every = own() ? (m_streamConnected ? 15 : 2) : 10;
    if (m_ticks % every == 0 && !m_busy && !m_loading && m_store && !m_store->preview())
        startDetached(load(true));
}

// --- Sizing and take profit ---

void NativeTradeTicketState::selectSizing(const QString &sizing)
{
    if (sizing == m_sizing)
        return;
    // Each sizing remembers its own amount. With 0.05 under "lots", a move to "percent" shows 1
    // the first time, and going back shows 0.05 again.
    m_amountBySizing.insert(m_sizing, m_fields.value(TicketField::amount));
    m_sizing = sizing;
    Q_EMIT changed();
    static const QHash<QString, QString> defaults = {{QStringLiteral("lots"), QStringLiteral("0.01")},
                                                     {QStringLiteral("cash"), QStringLiteral("10")},
                                                     {QStringLiteral("percent"), QStringLiteral("1")},
                                                     {QStringLiteral("equity"), QStringLiteral("1")}};
    m_fields[TicketField::amount] = m_amountBySizing.value(sizing, defaults.value(sizing));
    fieldChanged();
}

QJsonObject NativeTradeTicketState::directionTargets() const
{
    // A text that is no number becomes a text in the map, which the readers of the settings take
    // as "not a number" (a JSON number cannot hold NaN).
    QJsonObject targets;
    const QList<std::pair<TicketField, QString>> fields = {{TicketField::buyTarget, QStringLiteral("buyTargetPrice")},
                                                           {TicketField::sellTarget, QStringLiteral("sellTargetPrice")}};
    for (const auto &[field, key] : fields) {
        const QString text = m_fields.value(field).trimmed();
        // An empty field means no target and goes as 0. An unreadable text must not end up the
        // same way, or a mistyped target would silently vanish.
        if (text.isEmpty())
            targets.insert(key, 0);
        else if (const auto value = typedNumber(text))
            targets.insert(key, *value);
        else
            targets.insert(key, text);
    }
    return targets;
}

QString NativeTradeTicketState::targetError(const QString &side) const
{
    // Typed target prices are used only for quick lots; other tickets send the reward to risk
    // ratio and no target, so there is nothing to check.
    if (!m_quick || m_sizing != u"lots")
        return QString();
    return quickTradeTargetError(directionTargets(), side, object(m_trading.value(u"quote")),
                                 object(m_trading.value(u"spec")));
}

// Gives nothing when no usable stop can be found, which review() turns into a message. Quick lots
// may go without a stop, so an empty field or 0 yields 0.0; any other quick entry is worked out
// from the side, quote and symbol details.
std::optional<double> NativeTradeTicketState::stopFor(const QString &side) const
{
    const QString text = m_fields.value(TicketField::stop);
    const std::optional<double> s = typedNumber(text);
    if (!m_quick)
        return s;
    if (m_sizing == u"lots" && (text.trimmed().isEmpty() || s == 0.0))
        return 0.0;
    return quickTradeStop(s, side, object(m_trading.value(u"quote")), object(m_trading.value(u"spec")));
}

QString NativeTradeTicketState::amount(const QJsonValue &value) const
{
    const auto n = number(value);
    if (!n)
        return QStringLiteral("\u2014");
    return QString::number(*n, 'f', 2) + u' ' + currency();
}

QString NativeTradeTicketState::currency() const
{
    return textValue(object(m_trading.value(u"account")).value(u"currency"), QStringLiteral("USD"));
}

// --- Review, submission and following ---

int NativeTradeTicketState::reviewSecondsLeft() const
{
    if (!m_reviewedAt)
        return 0;
    if (const auto expiresAt = number(m_reviewed.value(u"expiresAt")))
        return int(std::floor(double(qint64(*expiresAt) - DezTime::nowMillis()) / 1000.0));
    return 30 - int(m_reviewedAt->msecsTo(deviceNow()) / 1000);
}

QCoro::Task<QJsonObject> NativeTradeTicketState::postTrading(QJsonObject body)
{
    DezApi *client = api();
    if (!client)
        throw DezApiError(kAccountChanged, 409);
    auto sending = client->post(kTradingPath, std::move(body));
    co_return co_await std::move(sending);
}

// Checks the inputs, then asks for a preview or, with one-tap on, sends the live order itself. A
// preview ends in m_reviewed and waits for submit(); a one-tap order goes on to followExecution()
// without a further question.
QCoro::Task<> NativeTradeTicketState::review(QString chosenSide)
{
    // An earlier send whose outcome is open may have reached the broker: nothing goes out meanwhile.
    if (!fresh() || m_busy || unresolved())
        co_return;
    if (m_formCheck && !m_formCheck())
        co_return;
    const QString side = chosenSide.isEmpty() ? m_side : chosenSide;
    const bool quickLots = m_quick && m_sizing == u"lots";
    const std::optional<double> stop = stopFor(side);
    // The first part catches a stop that cannot be read or worked out; the second lets a stop of 0
    // pass for quick lots only.
    if (!stop || (*stop <= 0 && !quickLots)) {
        m_error = kNoStop;
        Q_EMIT changed();
        co_return;
    }
    const QString targetMessage = targetError(side);
    if (!targetMessage.isEmpty()) {
        m_error = targetMessage;
        Q_EMIT changed();
        co_return;
    }
    const bool instant = own() && m_quick && isTrue(manual(), QStringLiteral("instantEnabled"));
    // Remembered before the first wait. An edit made while the answer is on its way raises
    // m_generation, and the two no longer match.
    const qint64 generation = m_generation;
    m_busy = true;
    // Set directly and not through setSide(), which would raise the generation just remembered and
    // so discard this very review.
    m_side = side;
    Q_EMIT changed();
    // Starts the clock afresh for this request; observeOrder() hands it on to the following of the
    // order.
    m_clock.emplace();

    QJsonObject input{
        {QStringLiteral("instrument"), m_args.instrument},
        {QStringLiteral("symbol"), m_symbol},
        {QStringLiteral("side"), side},
        {QStringLiteral("riskMode"), m_sizing},
        {QStringLiteral("riskValue"), typedNumber(m_fields.value(TicketField::amount)).value_or(0)},
        {QStringLiteral("stop"), *stop},
    };
    if (quickLots) {
        // Marks stop and target as the user's own prices, with the target of the chosen side only.
        input.insert(QStringLiteral("protection"), QStringLiteral("manual"));
        input.insert(QStringLiteral("target"), quickTradeTarget(directionTargets(), side));
    }
    input.insert(QStringLiteral("rr"), typedNumber(m_fields.value(TicketField::rewardRisk)).value_or(0));
    input.insert(QStringLiteral("commission"), typedNumber(m_fields.value(TicketField::commission)).value_or(0));
    input.insert(QStringLiteral("slippage"), qint64(std::llround(typedNumber(m_fields.value(TicketField::slippage)).value_or(0))));
    QJsonObject request{{QStringLiteral("action"), instant ? QStringLiteral("quick") : QStringLiteral("preview")}};
    // One id serves both the request and the lock, so that the answer, a failure and the final
    // status are all matched to the same send.
    const QString requestId = controlRequestId();
    if (own()) {
        request.insert(QStringLiteral("id"), requestId);
        request.insert(QStringLiteral("login"), login());
        request.insert(QStringLiteral("server"), server());
    }
    if (instant)
        request.insert(QStringLiteral("confirm"), true);
    request.insert(QStringLiteral("input"), input);

    // The account's lock, which the send holds whatever becomes of this ticket.
    QPointer<SendOutcomeLock> lock;
    if (instant) {
        lock = m_lock;
        // Without a lock an unclear outcome could not be held against further sends, so the order
        // does not go out.
        if (!lock) {
            m_busy = false;
            Q_EMIT changed();
            co_return;
        }
        // Must be noted before the request leaves. If the ticket is destroyed or the connection
        // fails on the way, the account's lock still knows that an order may be under way.
        lock->sending(requestId, SendOutcomeLock::Send::oneTap);
        // The lock and id of this send are kept apart from m_lock, which a later read may bind to
        // another account.
        m_sentLock = lock;
        m_sentId = requestId;
        m_unresolved = true;
    }
    QPointer<NativeTradeTicketState> self(this);
    std::exception_ptr failure;
    bool answered = false;
    try {
        auto sending = postTrading(request);
        const QJsonObject answer = co_await std::move(sending);
        // Told before the ticket is tested, so the lock learns of the answer even when the sheet
        // was closed meanwhile.
        if (lock)
            lock->answered(requestId);
        if (!self)
            co_return;
        // Separates a request that got no answer from an error after it; only the first leaves
        // open whether a one-tap order reached the server.
        answered = true;
        if (instant) {
            auto following = followExecution(object(answer.value(u"order")), generation);
            co_await std::move(following);
        } else {
            auto preparing = prepared(answer, generation);
            const QJsonObject review = co_await std::move(preparing);
            // A preview for changed inputs is dropped here, so the review on display always
            // belongs to the current fields.
            if (self && shown() && m_generation == generation) {
                m_reviewed = review;
                m_reviewedAt = deviceNow();
                m_error.reset();
            }
        }
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (failure && lock)
        lock->failed(requestId, failure);
    if (!self)
        co_return;
    if (failure) {
        const Caught why = caught(failure);
        if (why.signedOut) {
            auto clearing = clearStoreSession();
            co_await std::move(clearing);
            if (!self)
                co_return;
        }
        if (shown()) {
            // A one-tap order that failed on its way may have been placed all the same.
            m_error = instant && !answered && lock && lock->open() ? SendOutcomeLock::kNeedsVerification : why.text;
            // A failure the lock could settle as not sent frees the ticket again; an open send or
            // an open history entry keeps it held.
            if (instant)
                m_unresolved = outcomeOpen() || historyOpen();
        }
    }
    if (shown()) {
        m_busy = false;
        Q_EMIT changed();
    }
}

// Brings both forms of a preview answer to one. A pending answer is followed until the order
// reaches "preview"; any other end throws with the broker's message, or the expiry sentence if
// there is none. An answer that is not pending gives its order, or itself when it holds no such
// object.
QCoro::Task<QJsonObject> NativeTradeTicketState::prepared(QJsonObject answer, qint64 generation)
{
    if (answer.value(u"pending") == QJsonValue(true)) {
        QPointer<NativeTradeTicketState> self(this);
        auto observing = observeOrder(object(answer.value(u"order")), generation);
        QJsonObject order = co_await std::move(observing);
        if (order.value(u"status").toString() == u"preview") {
            // The followed order gets the broker entry of the trading state, if the ticket still
            // exists to read it from.
            if (self)
                order.insert(QStringLiteral("broker"), m_trading.value(u"broker"));
            co_return order;
        }
        throw DezApiError(textValue(object(order.value(u"result")).value(u"message"), kReviewExpired), 0);
    }
    const QJsonValue order = answer.value(u"order");
    co_return order.isObject() ? order.toObject() : answer;
}

QCoro::Task<QJsonObject> NativeTradeTicketState::observeOrder(QJsonObject order, qint64 generation)
{
    QPointer<NativeTradeTicketState> self(this);
    DezApi *client = api();
    if (!client)
        throw DezApiError(kAccountChanged, 409);
    // Following goes on only while the ticket is shown, the app is resumed and the inputs are
    // unchanged. The closed signal passed below ends it as well.
    auto stillCurrent = [self, generation] {
        return self && self->shown() && self->m_resumed && self->m_generation == generation;
    };
    // Execution news updates the positions and quote on display while the order is followed, not
    // only at its end.
    auto onExecution = [self, generation](const QJsonObject &frame) {
        if (!self || !self->shown() || self->m_generation != generation)
            return;
        self->m_trading = mergeTradingExecution(self->m_trading, frame);
        self->m_receivedAt = deviceNow();
        Q_EMIT self->changed();
    };
    auto following = followTradingOrder(stillCurrent, client, m_closedSignal, m_clock, m_args.instrument, login(),
                                        std::move(order), server(), m_symbol, onExecution, m_timing.follow);
    co_return co_await std::move(following);
}

// Follows a sent order to its last known state and decides whether the ticket may send again. The
// ticket counts as unresolved from the start, so that leaving early at any point keeps it held.
QCoro::Task<> NativeTradeTicketState::followExecution(QJsonObject order, qint64 generation)
{
    QPointer<NativeTradeTicketState> self(this);
    if (shown()) {
        m_unresolved = true;
        m_reviewed = QJsonObject();
        m_error = textValue(object(order.value(u"result")).value(u"message"));
        Q_EMIT changed();
    }
    // An answer without an order says nothing of what the broker did.
    if (order.isEmpty()) {
        if (shown()) {
            m_unresolved = true;
            m_error = SendOutcomeLock::kNeedsVerification;
            Q_EMIT changed();
        }
        co_return;
    }
    auto observing = observeOrder(std::move(order), generation);
    const QJsonObject last = co_await std::move(observing);
    if (!self || !shown())
        co_return;
    m_error = textValue(object(last.value(u"result")).value(u"message"));
    // Reported to the lock of the send, even if the ticket is bound to another one by now.
    if (m_sentLock)
        m_sentLock->followed(m_sentId, last);
    // A final status leaves the decision to the lock. Any other one keeps the ticket held, and an
    // unknown outcome replaces the broker's message with the request to verify.
    if (finalTradingStatus(last.value(u"status"))) {
        m_unresolved = outcomeOpen();
    } else {
        m_unresolved = true;
        if (SendOutcomeLock::unknownOutcome(last))
            m_error = SendOutcomeLock::kNeedsVerification;
    }
    Q_EMIT changed();
}

QCoro::Task<> NativeTradeTicketState::submit(QJsonObject plan)
{
    // Everything the dialog shows is copied from the review before the wait; the id is compared
    // again afterwards.
    const QString id = plainText(m_reviewed.value(u"id"));
    const QJsonObject input = object(m_reviewed.value(u"input"));
    const QString inputAction = plainText(input.value(u"action"));
    // A review of a position names its action, "close" or "modify"; a new order names none, and
    // its side takes that place. An empty inputAction thus also marks a new order below.
    const QString action = inputAction.isEmpty() ? m_side : inputAction;
    const QJsonObject position = object(input.value(u"position"));
    const QString symbol = plainText(input.value(u"symbol")).isEmpty() ? m_symbol : plainText(input.value(u"symbol"));

    QStringList lines;
    lines << action.toUpper() + u' ' + symbol + QStringLiteral(" \u00B7 ") + textValue(plan.value(u"volume"))
            + QStringLiteral(" lots");
    lines << QStringLiteral("Account #") + login() + QStringLiteral(" \u00B7 ") + server();
    if (input.contains(QStringLiteral("position")))
        lines << QStringLiteral("Position #") + textValue(position.value(u"ticket"));
    lines << QStringLiteral("Market price (indicative) ") + textValue(plan.value(u"entry"));
    if (action == u"close")
        lines << QStringLiteral("Execution allowance ") + textValue(plan.value(u"slippage")) + QStringLiteral(" broker points");
    else
        lines << QStringLiteral("Stop ") + textValue(plan.value(u"stop")) + QStringLiteral(" \u00B7 Target ")
                + textValue(plan.value(u"target"));
    if (inputAction.isEmpty()) {
        // Only an explicit false for riskKnown reads as no stop loss; otherwise the planned amount
        // is shown.
        lines << QStringLiteral("Planned risk ")
                + (plan.value(u"riskKnown") == QJsonValue(false) ? QStringLiteral("No stop loss") : amount(plan.value(u"risk")));
        lines << QStringLiteral("Market price may change; SL / TP stay fixed. Risk-based lots can decrease but never increase.");
    }
    QString title = QStringLiteral("Place this order?");
    QString button = QStringLiteral("Place order");
    if (action == u"close") {
        title = QStringLiteral("Close this position?");
        button = QStringLiteral("Close position");
    } else if (action == u"modify") {
        title = QStringLiteral("Change position protection?");
        button = QStringLiteral("Apply protection");
    }

    QPointer<NativeTradeTicketState> self(this);
    auto asking = m_confirm(title, lines.join(u'\n'), button);
    const bool confirmed = co_await std::move(asking);
    // The user agreed to one particular review. If it was cancelled, dropped by an edit or
    // replaced while the dialog was open, the ids differ and nothing is sent.
    if (!self || !confirmed || !shown() || id.isEmpty() || plainText(m_reviewed.value(u"id")) != id || m_busy)
        co_return;
    // Another screen of the account may have sent while the dialog was open.
    const QPointer<SendOutcomeLock> lock = m_lock;
    if (!lock || lock->open()) {
        m_unresolved = true;
        m_error = SendOutcomeLock::kNeedsVerification;
        Q_EMIT changed();
        co_return;
    }
    // The dialog may have stayed open past the review's expiry or the quote's freshness.
    if (reviewSecondsLeft() < 1 || !fresh()) {
        // The expiry is named first when both conditions have failed.
        m_error = reviewSecondsLeft() < 1 ? kReviewExpired : kQuoteNotFresh;
        Q_EMIT changed();
        co_return;
    }
    m_busy = true;
    // As in review(), noted before the request leaves; this time under the id of the review.
    lock->sending(id, SendOutcomeLock::Send::confirmation);
    m_sentLock = lock;
    m_sentId = id;
    m_unresolved = true;
    Q_EMIT changed();
    m_clock.emplace();
    std::exception_ptr failure;
    try {
        // The request carries the id of the review and no prices or volume, so what is sent refers
        // to exactly what was confirmed.
        auto sending = postTrading(QJsonObject{{QStringLiteral("action"), QStringLiteral("submit")},
                                               {QStringLiteral("login"), login()},
                                               {QStringLiteral("server"), server()},
                                               {QStringLiteral("id"), id},
                                               {QStringLiteral("confirm"), true}});
        const QJsonObject answer = co_await std::move(sending);
        if (lock)
            lock->answered(id);
        if (!self)
            co_return;
        // The current generation is used, not one from before the send: an edit made while the
        // request was out must not end the following of a live order.
        auto following = followExecution(object(answer.value(u"order")), m_generation);
        co_await std::move(following);
        if (self && shown())
            m_reviewed = QJsonObject();
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (failure && lock)
        lock->failed(id, failure);
    if (!self)
        co_return;
    // After a confirmed send any failure counts as an open outcome, because the order may have
    // been placed although its answer was lost. The ticket therefore asks for verification in
    // place of the error's own sentence, and drops the review so that it cannot be sent twice.
    if (failure) {
        if (caught(failure).signedOut) {
            auto clearing = clearStoreSession();
            co_await std::move(clearing);
            if (!self)
                co_return;
        }
        if (shown()) {
            m_unresolved = true;
            m_error = SendOutcomeLock::kNeedsVerification;
            m_reviewed = QJsonObject();
        }
    }
    if (shown()) {
        m_busy = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> NativeTradeTicketState::dismissOutcome()
{
    if (!m_lock)
        co_return;
    QPointer<NativeTradeTicketState> self(this);
    // The lock runs the dismissal and gets from here a way to read again, the confirmation dialog
    // with its texts, and a test that the ticket is shown and idle.
    auto dismissing = m_lock->dismiss([this] { return load(); }, m_confirm,
                                      OutcomeDismissal{QStringLiteral("Unlock this ticket?"), QStringLiteral("Unlock ticket")},
                                      [this] { return shown() && !m_busy && !m_loading; });
    const bool ended = co_await std::move(dismissing);
    if (!self || !ended)
        co_return;
    // The lock has let go, but an order still open in the server's history goes on holding the
    // ticket.
    m_unresolved = historyOpen();
    m_error.reset();
    Q_EMIT changed();
}

QCoro::Task<> NativeTradeTicketState::oneTap()
{
    auto switching = accountSwitch(QStringLiteral("one-tap"), QStringLiteral("instantEnabled"),
                                   QStringLiteral("Enable one-tap trading?"),
                                   QStringLiteral("Buy and Sell will send live orders after automatic broker checks using the "
                                                  "visible symbol, sizing and protection. Manual lots may have no SL or TP. "
                                                  "Turn one-tap off to review each order."),
                                   QStringLiteral("Enable one-tap"));
    co_await std::move(switching);
}

QCoro::Task<> NativeTradeTicketState::access()
{
    // Resuming sends nothing to the broker by itself; every order still has its own review.
    auto switching = accountSwitch(QStringLiteral("manual-access"), QStringLiteral("enabled"), {}, {}, {});
    co_await std::move(switching);
}

QCoro::Task<> NativeTradeTicketState::accountSwitch(QString action, QString flag, QString title, QString text, QString button)
{
    if (m_busy)
        co_return;
    // The direction is fixed before the dialog, so the request does what the user was asked about
    // even if a read changes the flag meanwhile.
    const bool enable = !isTrue(manual(), flag);
    QPointer<NativeTradeTicketState> self(this);
    // Switching one-tap on lets live orders through, so it is confirmed; switching off asks nothing.
    if (enable && !title.isEmpty()) {
        auto asking = m_confirm(title, QStringLiteral("Account #") + login() + QStringLiteral(" \u00B7 ") + server() + u'\n' + text,
                                button);
        const bool confirmed = co_await std::move(asking);
        if (!self || !confirmed)
            co_return;
    }
    // Tested again because another action may have started during the dialog.
    if (!shown() || m_busy)
        co_return;
    m_busy = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        // Bound to the account shown, under a fresh id, so a switch never lands on another one.
        auto sending = postTrading(QJsonObject{{QStringLiteral("action"), action},
                                               {QStringLiteral("id"), controlRequestId()},
                                               {QStringLiteral("login"), login()},
                                               {QStringLiteral("server"), server()},
                                               {QStringLiteral("enabled"), enable},
                                               {QStringLiteral("confirm"), enable}});
        co_await std::move(sending);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        m_error = caught(failure).text;
    // Released before the read, which sets m_busy itself. The new state of the switch is taken
    // from that answer and not assumed from the request.
    m_busy = false;
    Q_EMIT changed();
    auto reading = load();
    co_await std::move(reading);
}

// --- The position book ---

bool NativeTradeTicketState::bookCurrent() const
{
    return m_bookAt && !m_bookError && m_bookAt->msecsTo(deviceNow()) < 30000;
}

bool NativeTradeTicketState::canManage() const
{
    return !m_busy && !unresolved() && fresh() && bookCurrent() && isTrue(manual(), QStringLiteral("enabled"));
}

// Has a change to an open position reviewed by the broker: close, partial close, new stop and
// target, or break-even. It only asks for a preview; the change goes out later through submit(). A
// prepared action skips the dialog and uses the starting values.
QCoro::Task<> NativeTradeTicketState::manage(QJsonObject position, QString action, bool prepared,
                                            std::optional<QJsonObject> protection)
{
    const bool enabled = isTrue(manual(), QStringLiteral("enabled"));
    if (!fresh() || m_busy || unresolved() || !enabled) {
        // Picks the first reason that applies. The fresh test failed if none of the others did,
        // hence the sentence about the quote in the enabled case.
        if (m_busy)
            m_error = QStringLiteral("A broker review is already in progress.");
        else if (unresolved())
            m_error = QStringLiteral("Check the pending broker result before another change.");
        else if (enabled)
            m_error = QStringLiteral("Refreshing the broker quote. Try again when it is live.");
        else
            m_error = QStringLiteral("Resume manual trading for this account first.");
        Q_EMIT changed();
        co_return;
    }
    PositionDialogStart start;
    start.action = action;
    start.share = QStringLiteral("50");
    const QJsonObject given = protection.value_or(QJsonObject());
    // Prices given with the action win. Without them break-even starts from the position's open
    // price and other actions from its present stop, so confirming unchanged values keeps the
    // protection.
    start.stop = plainText(protection && given.contains(QStringLiteral("stop"))
                               ? given.value(u"stop")
                               : position.value(action == u"breakeven" ? u"openPrice" : u"stopLoss"));
    start.target = plainText(protection && given.contains(QStringLiteral("target")) ? given.value(u"target")
                                                                                    : position.value(u"takeProfit"));
    if (action == u"partial")
        start.title = QStringLiteral("Review partial close");
    else if (action == u"breakeven")
        start.title = QStringLiteral("Review break-even");
    else if (action == u"close")
        start.title = QStringLiteral("Review position close");
    else
        start.title = QStringLiteral("Change SL / TP");
    start.text = u'#' + login() + QStringLiteral(" \u00B7 ") + textValue(position.value(u"symbol")) + QStringLiteral(" \u00B7 ")
        + textValue(position.value(u"volume")) + QStringLiteral(" lots\nPosition #") + textValue(position.value(u"ticket"));

    // An empty price means none and gives 0, while an unreadable one gives no value. The check
    // below relies on this difference.
    auto readPrice = [](const QString &text) -> std::optional<double> {
        return text.trimmed().isEmpty() ? std::optional<double>(0.0) : typedNumber(text);
    };
    PositionChoice choice{readPrice(start.stop), readPrice(start.target), 50, 20};
    QPointer<NativeTradeTicketState> self(this);
    if (!prepared) {
        if (!m_positionDialog)
            co_return;
        auto asking = m_positionDialog(start);
        const std::optional<PositionChoice> chosen = co_await std::move(asking);
        if (!self || !chosen)
            co_return;
        choice = *chosen;
    }
    if (!shown())
        co_return;

    const bool closing = action == u"close" || action == u"partial";
    const bool protecting = action == u"modify" || action == u"breakeven";
    // A stop or target that is no number would otherwise go out as 0 and remove the protection.
    if (protecting && (!choice.stop || !choice.target)) {
        m_error = QStringLiteral("Enter valid stop loss and take profit prices.");
        Q_EMIT changed();
        co_return;
    }
    double closeVolume = 0;
    if (action == u"partial") {
        if (!(choice.share > 0 && choice.share <= 100)) {
            m_error = QStringLiteral("Choose a close share above 0% and up to 100%.");
            Q_EMIT changed();
            co_return;
        }
        const double volume = number(position.value(u"volume")).value_or(0);
        const double stepValue = number(object(m_trading.value(u"spec")).value(u"volumeStep")).value_or(0);
        const double step = stepValue > 0 ? stepValue : 0.01;
        // Rounds down to whole volume steps, so never more is closed than chosen: 50% of 0.35 lots
        // is 0.175, which at a step of 0.01 gives 17 steps or 0.17. The tiny addition keeps a
        // quotient such as 0.29 / 0.01, which can fall just under 29, from losing a step.
        closeVolume = std::floor((volume * choice.share / 100 + 0.0000000001) / step) * step;
        // Removes the binary remainder of the multiplication, so the volume goes out as a short
        // decimal.
        closeVolume = std::round(closeVolume * 1e10) / 1e10;
        // Half of 0.01 lots at a step of 0.01 rounds down to 0 and is refused here, before any
        // request.
        if (closeVolume < step - 0.0000000001) {
            m_error = QStringLiteral("The close volume is below the broker's volume step. Choose a larger share.");
            Q_EMIT changed();
            co_return;
        }
    }

    const qint64 generation = m_generation;
    m_busy = true;
    m_reviewed = QJsonObject();
    m_error.reset();
    Q_EMIT changed();
    Q_EMIT scrollToTop();

    // The server is sent two kinds of change: a partial close is a "close" with a closeVolume, and
    // break-even is a "modify" whose stop was filled from the open price.
    QJsonObject input{{QStringLiteral("action"), action == u"partial"    ? QStringLiteral("close")
                                                 : action == u"breakeven" ? QStringLiteral("modify")
                                                                          : action}};
    if (closing)
        input.insert(QStringLiteral("slippage"), choice.allowance);
    if (action == u"partial")
        input.insert(QStringLiteral("closeVolume"), closeVolume);
    input.insert(QStringLiteral("symbol"), position.value(u"symbol"));
    input.insert(QStringLiteral("position"), position);
    // A close changes no protection, so both prices go as 0; the check above made sure they hold
    // values when protecting.
    input.insert(QStringLiteral("stop"), protecting ? *choice.stop : 0.0);
    input.insert(QStringLiteral("target"), protecting ? *choice.target : 0.0);
    const QJsonObject request{{QStringLiteral("action"), QStringLiteral("preview")},
                              {QStringLiteral("id"), controlRequestId()},
                              {QStringLiteral("login"), login()},
                              {QStringLiteral("server"), server()},
                              {QStringLiteral("input"), input}};
    std::exception_ptr failure;
    try {
        auto sending = postTrading(request);
        const QJsonObject answer = co_await std::move(sending);
        if (!self)
            co_return;
        auto preparing = this->prepared(answer, generation);
        const QJsonObject review = co_await std::move(preparing);
        // As in review(), a preview that outlived an edit or a pause of the app is not shown.
        if (self && shown() && m_generation == generation) {
            m_reviewed = review;
            m_reviewedAt = deviceNow();
            m_error.reset();
            Q_EMIT changed();
            // The stream may have been dropped during the wait, and the review needs a live price
            // to stay fresh until it is confirmed.
            watchQuotes();
        }
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && shown())
        m_error = caught(failure).text;
    if (shown()) {
        m_busy = false;
        Q_EMIT changed();
    }
}

} // namespace dez

#include "moc_native_trade_ticket_state.cpp"
