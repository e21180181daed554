/*
 * Holds what the compact terminal page shows and does: it loads the book and the chart, follows
 * the quote stream and takes an order from the ticket to its outcome. boot() fetches the seed with
 * the study settings, then starts the chart and reads the book; timers repeat both loads. A load
 * takes a generation number and drops its result if the number has moved on, as on a pause or a
 * change of account. An order runs through prepare(), openReview() and submit(), while m_busy,
 * m_pending and the account's SendOutcomeLock keep a second one out.
 */
#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace dez::terminal {

const QString TerminalPageState::kGeneric =
    QStringLiteral("Connection interrupted. Refresh the existing result before another order.");

namespace {
constexpr double kFewestBars = 20;
constexpr double kMostBars = 400;
const QString kFenceFailed =
    QStringLiteral("The saved request could not be checked. Reopen Terminal before another order.");

// A value that is not a string reads as empty and is not converted, so a number does not match an
// id or generation with the same digits.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// The object under a study key of the defaults, overlaid entry by entry with the member's own.
QJsonObject studySettings(const TerminalSeed &seed, QLatin1String key)
{
    // The overlay goes one level deep. Defaults of {length: 14, ema: false} with the member's
    // {ema: true} give {length: 14, ema: true}, but a nested object of the member replaces the
    // default one whole.
    QJsonObject out = strict::object(seed.defaults.value(key));
    const QJsonValue own = seed.preferences.value(key);
    if (own.isUndefined())
        return out;
    const QJsonObject mine = strict::object(own);
    for (auto it = mine.begin(); it != mine.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

OrderedJson chartRequest(const QString &instrument, const QString &timeframe, bool kelvaro, bool velmora,
                         const QJsonObject &kelvaroSettings, const QJsonObject &velmoraSettings,
                         const QJsonObject &strategySettings)
{
    return OrderedJson{{QStringLiteral("instrument"), instrument},
                       {QStringLiteral("timeframe"), timeframe},
                       {QStringLiteral("theme"), QStringLiteral("light")},
                       {QStringLiteral("kelvaroEnabled"), kelvaro},
                       {QStringLiteral("velmoraEnabled"), velmora},
                       {QStringLiteral("kelvaro"), kelvaroSettings},
                       {QStringLiteral("velmora"), velmoraSettings},
                       {QStringLiteral("strategy"), strategySettings}};
}

// Read in the C locale, so "0.10" means the same under each system language. Empty text fails too,
// and the label opens the sentence that the ticket then shows.
double ticketNumber(const QString &text, const QString &label)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw FormatError(label + QStringLiteral(" is not a number."));
    return value;
}

// A fraction such as "10.5" is refused, not rounded.
qint64 ticketWhole(const QString &text, const QString &label)
{
    bool ok = false;
    const qint64 value = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (!ok)
        throw FormatError(label + QStringLiteral(" is not a whole number."));
    return value;
}

// The close's input and its position, each with its keys in the order the server reads them.
OrderedJson closeInput(const QJsonObject &position, const TerminalState &state, qint64 allowance)
{
    // The identifier is checked as text: 1 to 20 digits without a leading zero, so an empty one
    // and "0" are refused. Twenty digits can exceed a qint64, so it is not converted to a number.
    static const QRegularExpression native(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,19}")));
    if (!native.match(textValue(position.value(u"identifier"), QString())).hasMatch())
        throw AuthFailure(QStringLiteral("Refresh this position\u2019s native identity before reviewing a close."));
    OrderedJson held;
    for (const char *key : {"ticket", "identifier", "symbol", "side", "volume", "stopLoss", "takeProfit"})
        held.insert(QLatin1String(key), position.value(QLatin1String(key)));
    OrderedJson input{{QStringLiteral("action"), QStringLiteral("close")}, {QStringLiteral("symbol"), state.symbol()}};
    input.insert(QStringLiteral("position"), held);
    // A close sets no levels of its own, hence the zeros; the position's present stopLoss and
    // takeProfit travel inside "position".
    input.insert(QStringLiteral("stop"), 0).insert(QStringLiteral("target"), 0).insert(QStringLiteral("slippage"), allowance);
    return input;
}
} // namespace

// Screens that are given the same locks hold each other back while a send is open. Without any,
// the page gets a set of its own and guards only itself.
TerminalPageState::TerminalPageState(DezTerminalApi &api, SessionRef session, AccountCatalog catalog,
                                     DezAccountRef account, std::shared_ptr<SendOutcomeLocks> locks, QObject *parent)
    : QObject(parent)
    , m_api(&api)
    , m_locks(locks ? std::move(locks) : std::make_shared<SendOutcomeLocks>())
    , m_session(std::move(session))
    , m_catalog(std::move(catalog))
    , m_account(std::move(account))
    , m_refreshTimer(new QTimer(this))
    , m_chartTimer(new QTimer(this))
    , m_ticker(new QTimer(this))
{
    watchLock();
    // Both load timers fire once and are armed again when a load has ended, so a slow answer
    // cannot pile up further loads.
    m_refreshTimer->setSingleShot(true);
    m_chartTimer->setSingleShot(true);
    m_ticker->setInterval(1000);
    // The loads show their own failures; nothing else can escape them.
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { startDetached(loadBook()); });
    connect(m_chartTimer, &QTimer::timeout, this, [this] { startDetached(loadChart()); });
    connect(m_ticker, &QTimer::timeout, this, [this] {
        // Time-dependent texts (a request's expiry) follow the clock.
        if (shown() && m_live && (m_intent || m_state))
            Q_EMIT changed();
    });
}

TerminalPageState::~TerminalPageState()
{
    close();
}

void TerminalPageState::start()
{
    if (m_started || m_closed)
        return;
    m_started = true;
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &TerminalPageState::lifecycleChanged);
    // The signal reports changes only, so the present state is read here. This must come before
    // boot(), because the loads return at once while m_live is false.
    m_live = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    startDetached(boot());
    m_ticker->start();
}

void TerminalPageState::close()
{
    if (m_closed)
        return;
    // Moving the numbers on makes the loads still under way drop their results when they resume.
    ++m_bookGeneration;
    ++m_chartGeneration;
    stopStreams();
    m_ticker->stop();
    m_closed = true;
    m_lotsField.clear();
    m_stopField.clear();
    m_targetField.clear();
    m_allowanceField.clear();
    m_review.reset();
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
}

void TerminalPageState::setArguments(SessionRef session, AccountCatalog catalog, DezAccountRef account)
{
    // Compared before m_account is replaced below; afterwards the two accounts would be the same.
    const bool same = session == m_session && account && m_account && account->id == m_account->id;
    m_catalog = std::move(catalog);
    m_account = std::move(account);
    // Done even for the same account id, since the lock is found by login and server, which the
    // new reference may give differently.
    watchLock();
    if (same || m_closed)
        return; // the calls of this page take the new catalog; nothing starts over
    m_session = std::move(session);
    ++m_bookGeneration;
    ++m_chartGeneration;
    stopStreams();
    m_state.reset();
    m_chart.reset();
    m_intent.reset();
    m_seed.reset();
    ++m_seedGeneration;
    // The loading flags are cleared by hand here and below, because an abandoned load returns
    // without touching them. Left set, they would make the new account's loads return at once.
    m_seedLoading = false;
    m_pending = false;
    m_bookError.reset();
    m_accessRefused = false;
    m_bookLoading = false;
    m_chartLoading = false;
    Q_EMIT changed();
    if (m_started)
        startDetached(boot());
}

void TerminalPageState::lifecycleChanged(AppLifecycleState state)
{
    if (m_closed)
        return;
    m_live = state == AppLifecycleState::resumed;
    if (m_live) {
        Q_EMIT changed();
        startDetached(loadBook());
        // Without a seed loadChart() would do nothing, so retrySeed() fetches it first and then
        // loads the chart itself.
        startDetached(m_seed ? loadChart() : retrySeed());
        return;
    }
    // Leaving the foreground drops the loads under way and frees their flags, so that the return
    // above can start new ones straight away.
    ++m_bookGeneration;
    ++m_chartGeneration;
    m_bookLoading = false;
    m_chartLoading = false;
    ++m_seedGeneration;
    m_seedLoading = false;
    stopStreams();
    Q_EMIT changed();
}

QCoro::Task<TerminalPageState::SeedOutcome> TerminalPageState::fetchSeed()
{
    // Becomes null when this object is destroyed during a wait. After each co_await it has to be
    // tested before any member is touched.
    QPointer self(this);
    const quint64 generation = ++m_seedGeneration;
    m_seedLoading = true;
    SeedOutcome outcome;
    try {
        auto reading = m_api->seed(m_session, m_catalog, *m_account);
        TerminalSeed seed = co_await std::move(reading);
        // An outcome returned here has current false, which tells the caller that another fetch or
        // a closed page has overtaken it and that nothing is to be shown.
        if (!self || generation != m_seedGeneration || m_closed)
            co_return outcome;
        // All three settings are read before the first member is written, so a malformed one
        // leaves the seed and the settings as they were.
        QJsonObject kelvaro = studySettings(seed, QLatin1String("kelvaro"));
        QJsonObject velmora = studySettings(seed, QLatin1String("velmora"));
        QJsonObject strategy = studySettings(seed, QLatin1String("strategy"));
        m_seed = std::move(seed);
        m_kelvaroSettings = std::move(kelvaro);
        m_velmoraSettings = std::move(velmora);
        m_strategySettings = std::move(strategy);
    } catch (const std::exception &) {
        outcome.failure = std::current_exception(); // shown by the caller
    }
    // Tested again because a failure skips the test inside the try block. An overtaken fetch must
    // not clear m_seedLoading, which by then belongs to a newer one.
    if (!self || generation != m_seedGeneration || m_closed)
        co_return outcome;
    m_seedLoading = false;
    outcome.current = true;
    co_return outcome;
}

QCoro::Task<> TerminalPageState::boot()
{
    QPointer self(this);
    // Copied and not advanced: boot() starts no book read yet, it only notices when a pause, a
    // close or a change of account has ended its turn.
    const quint64 generation = m_bookGeneration;
    auto reading = fetchSeed();
    const SeedOutcome seed = co_await std::move(reading);
    if (!self || m_closed || generation != m_bookGeneration)
        co_return;
    // The chart request needs the seed's settings and the book does not, so the book is read below
    // even when the seed has failed.
    if (seed.current && !seed.failure)
        startDetached(loadChart()); // shows its own failure
    else if (seed.failure) {
        m_chartError = message(seed.failure);
        Q_EMIT changed();
    }
    co_await loadBook();
}

QCoro::Task<> TerminalPageState::retrySeed()
{
    // m_seedLoading keeps a second fetch from overtaking the one that boot() or an earlier retry
    // still waits for.
    if (m_seed || m_seedLoading || !m_live || m_closed)
        co_return;
    QPointer self(this);
    auto reading = fetchSeed();
    const SeedOutcome seed = co_await std::move(reading);
    if (!self || !seed.current)
        co_return;
    if (seed.failure) {
        m_chartError = message(seed.failure);
        Q_EMIT changed();
        co_return;
    }
    co_await loadChart();
}

QCoro::Task<> TerminalPageState::refresh()
{
    if (!m_seed)
        startDetached(retrySeed()); // shows its own failure
    co_await loadBook(true);
}

QCoro::Task<> TerminalPageState::loadBook(bool byMember)
{
    // One book read at a time: a call during another read is dropped, not queued, and the timer
    // armed at that read's end brings the next one.
    if (!m_live || m_bookLoading || m_closed)
        co_return;
    const quint64 generation = ++m_bookGeneration;
    m_bookLoading = true;
    Q_EMIT changed();
    QPointer self(this);
    // Reads members through this, so self has to be tested before it on each use after a wait.
    const auto current = [this, generation] { return !m_closed && generation == m_bookGeneration; };
    std::exception_ptr failure;
    try {
        // Stays empty on the first read of a market, when no state has named its symbol yet.
        std::optional<QString> symbol;
        if (m_state)
            symbol = m_state->symbol();
        // Taken before the request leaves, so that the lock can set the history it gets below
        // against the moment the read began and not the moment it ended.
        const qint64 read = m_locks->readStarted();
        auto reading = m_api->state(m_session, m_catalog, *m_account, m_instrument, symbol);
        TerminalState next = co_await std::move(reading);
        if (!self || !current())
            co_return;
        // A send of another screen of the account, settled meanwhile or still without a result.
        if (SendOutcomeLock *lock = accountLock())
            lock->readBack(read, next.trading().value(u"history"));
        // An entry that cannot be followed (an earlier engine's, one nobody can read) keeps the
        // ticket locked but not the book; the server read below decides whether it may go.
        std::optional<TradeIntent> recovered;
        std::optional<QString> held;
        // Just these two kinds of failure are held back for the ticket. Any other leaves through
        // the outer catch and fails the whole read.
        try {
            auto recovering = m_api->recover(m_session, next);
            recovered = co_await std::move(recovering);
        } catch (const AuthFailure &e) {
            held = e.sentence();
        } catch (const FormatError &e) {
            held = e.sentence().isEmpty() ? kGeneric : e.sentence();
        }
        if (!self || !current())
            co_return;
        // Starts as true, so an unreadable journal keeps the ticket locked instead of opening it.
        bool pending = true;
        try {
            auto checking = m_api->hasPending(m_session, *m_account);
            pending = co_await std::move(checking);
        } catch (const FormatError &) {
            // an entry nobody can read counts as outstanding; its sentence is in held
        }
        if (!self || !current())
            co_return;
        bool cleared = false;
        // An entry is only given up when it could not be recovered and no action is running here
        // or in the API; otherwise a request just being prepared or sent could lose its entry.
        if (pending && !recovered && !m_busy && !m_api->busy()) {
            try {
                auto settling = m_api->dismissStale(m_session, m_catalog, next, byMember);
                cleared = co_await std::move(settling);
            } catch (const std::exception &) {
                // A failed clean-up does not fail the read: the book is still shown, with the
                // reason beside the locked ticket.
                held = message(std::current_exception()); // why the entry stays, shown in the ticket
            }
            if (!self || !current())
                co_return;
            if (cleared) {
                pending = false;
                held.reset();
            }
        }

        // Runs on a market's first book only and only while the stop still reads 5000, so another
        // distance typed by the member is kept. The result is 5 / point: a point of 0.01 gives
        // 500, one of 0.001 gives 5000 again.
        if (!m_state && m_stopField == u"5000" && m_instrument == u"XAU_USD") {
            const auto point = number(next.spec().value(u"point"));
            // A zero or tiny point would make the quotient infinite, and llround() has no defined
            // result for that.
            if (point && *point > 0 && std::isfinite(5 / *point))
                m_stopField = QString::number(std::llround(5 / *point));
        }
        // A quote of another trading engine is no price of this one, and the stream that was
        // opened for the old engine would drop every frame of the new one.
        const bool engineChanged = m_state && m_state->generation() != next.generation();
        if (engineChanged)
            m_liveQuote = QJsonObject();
        // next is moved away here, so whatever compares the old state with the new one has to
        // stand above this line.
        m_state = std::move(next);
        m_pending = pending;
        // The journal is how this page knows its request's outcome: once it holds no entry the
        // request was settled, and while a sent one waits it holds the account for every screen.
        if (SendOutcomeLock *lock = accountLock()) {
            // m_sentId is cleared together with the lock, so that a later lock is not taken for
            // this page's own.
            if (!pending && !m_sentId.isEmpty()) {
                lock->settled(m_sentId);
                m_sentId.clear();
            } else if (pending && recovered && !recovered->terminal() && !recovered->reviewed() && !lock->open()) {
                // Picks up a request that was sent but has no outcome, as after reopening the
                // page. No reply is awaited for it here, so sending() is followed at once by
                // answered(). A lock that is already open is left to its owner.
                m_sentId = recovered->id();
                lock->sending(m_sentId, SendOutcomeLock::Send::confirmation);
                lock->answered(m_sentId);
            }
        }
        // A request that has reached its end stays in view; a recovered one replaces only an
        // unfinished one or none.
        if (recovered && (!m_intent || !m_intent->terminal()))
            m_intent = std::move(recovered);
        else if (cleared && m_intent && !m_intent->terminal())
            m_intent.reset(); // its entry is gone: it can be neither confirmed nor followed
        m_bookError = held;
        m_accessRefused = false;
        // A running stream is kept from read to read. It is opened anew only when there is none or
        // when the engine it was opened for has changed.
        if (!m_watch || engineChanged)
            listen(*m_state);
    } catch (const std::exception &) {
        failure = std::current_exception(); // shown in the ticket below
    }
    if (!self || !current())
        co_return;
    if (failure) {
        m_bookError = message(failure);
        int status = 0;
        try {
            // Thrown again only to learn its type, since message() has given back a sentence
            // without the status.
            std::rethrow_exception(failure);
        } catch (const AuthFailure &e) {
            status = e.status();
        } catch (const std::exception &) {
            // only the gate's failures carry a status
        }
        // Payment required and forbidden are remembered, because schedule() then asks once a
        // minute instead of every few seconds.
        m_accessRefused = status == 402 || status == 403;
    }
    // Reached by the current read only, whether it worked or failed. schedule() comes after the
    // intent and m_accessRefused are set, as both decide the delay.
    m_bookLoading = false;
    schedule();
    Q_EMIT changed();
}

QCoro::Task<> TerminalPageState::loadChart()
{
    if (!m_live || m_chartLoading || !m_seed || m_closed)
        co_return;
    const quint64 generation = ++m_chartGeneration;
    m_chartLoading = true;
    m_chartError.reset();
    Q_EMIT changed();
    QPointer self(this);
    const auto current = [this, generation] { return !m_closed && generation == m_chartGeneration; };
    // Built before the wait, so settings changed meanwhile wait for a later request. A study is
    // asked for only when it is both shown and switched onto the chart.
    const OrderedJson request =
        chartRequest(m_instrument, m_timeframe, m_kelvaroVisible && m_kelvaroEnabled, m_velmoraVisible && m_velmoraEnabled,
                     m_kelvaroSettings, m_velmoraSettings, m_strategySettings);
    std::exception_ptr failure;
    try {
        auto reading = m_api->chart(m_session, m_catalog, *m_account, request);
        ChartFrame frame = co_await std::move(reading);
        if (!self)
            co_return;
        if (current())
            m_chart = std::move(frame);
    } catch (const std::exception &) {
        failure = std::current_exception(); // shown under the study rows below
    }
    if (!self || !current())
        co_return;
    if (failure)
        m_chartError = message(failure);
    m_chartLoading = false;
    // Armed after a failure as well, so the chart tries again after a minute; the last good chart
    // stays in m_chart until then.
    m_chartTimer->stop();
    if (m_live)
        m_chartTimer->start(60000);
    Q_EMIT changed();
}

void TerminalPageState::listen(const TerminalState &state)
{
    // The lambdas below keep this number, so signals that still arrive from an earlier watch are
    // ignored.
    const quint64 generation = ++m_streamGeneration;
    m_watch.reset();
    m_watch = m_api->watch(m_session, state);
    // The state is captured by value: frames are held against the engine and symbol this stream
    // was opened for, even after m_state has moved on.
    connect(m_watch.get(), &QuoteWatch::quote, this, [this, generation, state](const TradingQuoteFrame &frame) {
        frameArrived(generation, state, TradingFrame(frame));
    });
    connect(m_watch.get(), &QuoteWatch::execution, this, [this, generation, state](const TradingExecutionFrame &frame) {
        frameArrived(generation, state, TradingFrame(frame));
    });
    connect(m_watch.get(), &QuoteWatch::connectedChanged, this, [this, generation](bool connected) {
        if (!shown() || !m_live || generation != m_streamGeneration || connected == m_streamConnected)
            return;
        m_streamConnected = connected;
        Q_EMIT changed();
    });
    connect(m_watch.get(), &QuoteWatch::finished, this, [this, generation] {
        if (shown() && generation == m_streamGeneration && m_streamConnected) {
            m_streamConnected = false;
            Q_EMIT changed();
        }
    });
}

void TerminalPageState::frameArrived(quint64 generation, const TerminalState &opened, const TradingFrame &frame)
{
    if (!shown() || !m_live || generation != m_streamGeneration)
        return;
    const auto *quoteFrame = std::get_if<TradingQuoteFrame>(&frame);
    try {
        if (quoteFrame) {
            if (textOf(quoteFrame->generation) != opened.generation())
                return;
            const QJsonObject &quote = quoteFrame->quote;
            // A quote that sat in a queue is no live price.
            if (quoteFrame->symbol != opened.symbol() || !quote.value(u"time").isString()
                || !freshQuoteTime(quote.value(u"time")))
                return;
            m_liveQuote = quote;
            // An accepted quote is proof of a connection, even if connectedChanged has not said so
            // yet.
            m_streamConnected = true;
            Q_EMIT changed();
        } else {
            const TradingExecutionFrame &executionFrame = std::get<TradingExecutionFrame>(frame);
            if (textOf(executionFrame.generation) != opened.generation())
                return;
            // Read before the test for a request, so a malformed history is reported even when no
            // request is waiting.
            const QList<QJsonObject> history = strict::objects(executionFrame.execution.value(u"history"), 400);
            if (!m_intent)
                return;
            const QString id = m_intent->id();
            // The frame serves only as a signal. The outcome itself is taken from the book read,
            // which also updates the journal check and the lock.
            if (std::any_of(history.begin(), history.end(),
                            [&id](const QJsonObject &entry) { return textOf(entry.value(u"id")) == id; }))
                startDetached(loadBook()); // shows its own failure
        }
    } catch (const FormatError &) {
        // The stream goes on after a bad frame. quoteFrame is declared outside the try block so
        // that its kind can be named here.
        qWarning("Terminal: a malformed %s frame of the trading stream was dropped", quoteFrame ? "quote" : "execution");
    }
}

void TerminalPageState::stopStreams()
{
    // Advanced before the watch is destroyed, so signals sent during its end find an outdated
    // number. The timers stop as well, so after this only a new load arms them again.
    ++m_streamGeneration;
    m_watch.reset();
    m_api->closeView();
    m_streamConnected = false;
    m_refreshTimer->stop();
    m_chartTimer->stop();
}

void TerminalPageState::schedule()
{
    m_refreshTimer->stop();
    if (!m_live || m_closed)
        return;
    int delay = 5000;
    // The first case that fits wins: a request under way asks every second even when access was
    // refused or the stream is up. A request still awaiting its review does not count, as nothing
    // has been sent for it.
    if (m_intent && !m_intent->terminal() && !m_intent->reviewed())
        delay = 1000;
    else if (m_accessRefused)
        delay = 60000;
    else if (m_streamConnected)
        delay = 15000;
    m_refreshTimer->start(delay);
}

std::optional<int> TerminalPageState::refreshArmedMs() const
{
    // Gives the delay the timer was armed with, not the time left.
    return m_refreshTimer->isActive() ? std::optional<int>(m_refreshTimer->interval()) : std::nullopt;
}

std::optional<int> TerminalPageState::chartArmedMs() const
{
    return m_chartTimer->isActive() ? std::optional<int>(m_chartTimer->interval()) : std::nullopt;
}

QCoro::Task<> TerminalPageState::refreshFence()
{
    QPointer self(this);
    try {
        auto checking = m_api->hasPending(m_session, *m_account);
        const bool pending = co_await std::move(checking);
        if (!self)
            co_return;
        m_pending = pending;
    } catch (const std::exception &) {
        // An unreadable journal counts as an outstanding request.
        if (!self)
            co_return;
        // The lock is set even on a page no longer shown; only the sentence depends on it being
        // shown.
        m_pending = true;
        if (shown())
            m_bookError = kFenceFailed;
    }
}

QCoro::Task<> TerminalPageState::changeMarket(QString instrument)
{
    // The market cannot change while a request is open, because the reset below would drop that
    // request from the ticket.
    if (m_busy || m_pending || (m_intent && !m_intent->terminal()) || m_closed)
        co_return;
    ++m_bookGeneration;
    ++m_chartGeneration;
    stopStreams();
    m_instrument = std::move(instrument);
    m_state.reset();
    m_chart.reset();
    m_liveQuote = QJsonObject();
    m_crosshair.reset();
    m_rightOffset = 0;
    // The loads of the old market were overtaken above and leave their flags set; without this
    // reset the two loads below would return at once.
    m_bookLoading = false;
    m_chartLoading = false;
    m_intent.reset();
    Q_EMIT changed();
    startDetached(loadChart()); // shows its own failure
    co_await loadBook();
}

QCoro::Task<> TerminalPageState::changeFrame(QString timeframe)
{
    // Refused while a chart loads, since loadChart() would then return at once and leave the new
    // timeframe without a chart.
    if (m_chartLoading || timeframe == m_timeframe || m_closed)
        co_return;
    m_timeframe = std::move(timeframe);
    m_chart.reset();
    m_crosshair.reset();
    m_rightOffset = 0;
    Q_EMIT changed();
    co_await loadChart();
}

// Only the sentences of the two known kinds reach the member. Other exceptions give the general
// sentence, so their technical text is not shown.
QString TerminalPageState::message(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthFailure &e) {
        return e.sentence();
    } catch (const FormatError &e) {
        // A format error without words would leave the line blank.
        return e.sentence().isEmpty() ? kGeneric : e.sentence();
    } catch (const std::exception &) {
        return kGeneric;
    }
}

QJsonObject TerminalPageState::shownQuote() const
{
    // The stream's last quote goes before the one from the book read. An empty object means that
    // there is neither.
    if (!m_liveQuote.isEmpty())
        return m_liveQuote;
    return m_state ? m_state->quote() : QJsonObject();
}

void TerminalPageState::setField(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    Q_EMIT changed();
}

void TerminalPageState::setTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

SendOutcomeLock *TerminalPageState::accountLock() const
{
    return m_account ? m_locks->lock(m_account->login, m_account->server) : nullptr;
}

void TerminalPageState::watchLock()
{
    // The old connection goes first, so after a change of account the page no longer follows the
    // former lock. The new one is queued: a lock changed in the middle of loadBook() is reported
    // only after that step has run to its next wait.
    disconnect(m_lockWatch);
    // A send from another screen of the account holds this ticket as well.
    if (SendOutcomeLock *lock = accountLock())
        m_lockWatch = connect(lock, &SendOutcomeLock::changed, this, &TerminalPageState::changed, Qt::QueuedConnection);
}

bool TerminalPageState::accountLocked() const
{
    const SendOutcomeLock *lock = accountLock();
    return lock && lock->open();
}

bool TerminalPageState::lockedElsewhere() const
{
    const SendOutcomeLock *lock = accountLock();
    // An open lock is this page's own only if its id equals m_sentId; with no sent id, an open
    // lock belongs to another screen.
    return lock && lock->open() && (m_sentId.isEmpty() || lock->id() != m_sentId);
}

bool TerminalPageState::outcomeChecked() const
{
    const SendOutcomeLock *lock = accountLock();
    return lockedElsewhere() && lock->checked();
}

bool TerminalPageState::canDismissOutcome() const
{
    // m_confirm has to be set, as it is handed to the lock for the question; the other terms keep
    // the read it needs from being refused.
    return outcomeChecked() && m_confirm && shown() && m_live && !m_busy && !m_bookLoading;
}

QCoro::Task<> TerminalPageState::dismissOutcome()
{
    if (!canDismissOutcome())
        co_return;
    QPointer self(this);
    const QPointer<SendOutcomeLock> lock = accountLock();
    // The read runs at once, while this state is there; the question may outlive it.
    auto dismissing = lock->dismiss([self] { return self->loadBook(); }, m_confirm,
                                    OutcomeDismissal{QStringLiteral("Unlock this ticket?"), QStringLiteral("Unlock ticket")},
                                    [self] { return self && self->shown() && self->m_live && !self->m_busy && !self->m_bookLoading; });
    const bool ended = co_await std::move(dismissing);
    if (!self || !ended)
        co_return;
    // Removes only the lock's own sentence; any other error stays in the ticket.
    if (m_bookError == SendOutcomeLock::kNeedsVerification)
        m_bookError.reset();
    Q_EMIT changed();
}

QCoro::Task<> TerminalPageState::prepare(QString side, std::optional<QJsonObject> position)
{
    if (!m_state || m_busy || m_pending || m_closed)
        co_return;
    if (accountLocked()) {
        m_bookError = SendOutcomeLock::kNeedsVerification;
        Q_EMIT changed();
        co_return;
    }
    // Set before the first wait, so a second press is refused by the test above.
    m_busy = true;
    m_bookError.reset();
    Q_EMIT changed();
    QPointer self(this);
    std::exception_ptr failure;
    try {
        OrderedJson input;
        // With a position the request is a close and side is not used. The ticket's texts are
        // parsed inside the try block, so a bad number ends up as a sentence in the ticket.
        if (position) {
            input = closeInput(*position, *m_state, ticketWhole(m_allowanceField, QStringLiteral("Execution allowance")));
        } else {
            const TradeDraft draft{side,
                                   ticketNumber(m_lotsField, QStringLiteral("Lots")),
                                   ticketNumber(m_stopField, QStringLiteral("Stop distance")),
                                   ticketNumber(m_targetField, QStringLiteral("Take profit")),
                                   0,
                                   ticketWhole(m_allowanceField, QStringLiteral("Execution allowance"))};
            input = draft.input(*m_state);
        }
        auto preparing = m_api->prepare(m_session, m_catalog, *m_state, input);
        TradeIntent intent = co_await std::move(preparing);
        if (!self)
            co_return;
        if (shown())
            m_intent = std::move(intent);
    } catch (const std::exception &) {
        failure = std::current_exception(); // shown in the ticket below
    }
    if (!self || !shown())
        co_return;
    if (failure)
        m_bookError = message(failure);
    Q_EMIT changed();
    // The journal is asked after a failure too, since a failed call may still have left an entry.
    // m_busy is cleared only afterwards, so the ticket does not open before the answer is known.
    co_await refreshFence();
    if (!self || !shown())
        co_return;
    m_busy = false;
    schedule();
    Q_EMIT changed();
}

QCoro::Task<> TerminalPageState::dismiss()
{
    if (!m_state || !m_intent || m_busy || m_closed)
        co_return;
    m_busy = true;
    Q_EMIT changed();
    QPointer self(this);
    std::exception_ptr failure;
    try {
        auto dismissing = m_api->dismiss(m_session, m_catalog, *m_state, *m_intent);
        co_await std::move(dismissing);
        if (!self)
            co_return;
        // The request leaves the ticket only after the server's side has succeeded; on a failure
        // it stays and can be dismissed again.
        if (shown()) {
            m_intent.reset();
            m_pending = false;
        }
    } catch (const std::exception &) {
        failure = std::current_exception(); // shown in the ticket below
    }
    if (!self || !shown())
        co_return;
    if (failure)
        m_bookError = message(failure);
    m_busy = false;
    Q_EMIT changed();
}

bool TerminalPageState::canReview() const
{
    return m_intent && m_intent->reviewed() && m_state && !m_busy && m_live && !m_closed;
}

bool TerminalPageState::openReview()
{
    if (!canReview())
        return false;
    // Copies of the request, the state and the session: a book read during the review cannot
    // change what the member agrees to.
    m_review = ReviewKeep{*m_intent, *m_state, m_session, false, false, std::nullopt};
    Q_EMIT changed();
    return true;
}

void TerminalPageState::setConsent(bool consent)
{
    if (!m_review || m_review->consent == consent)
        return;
    m_review->consent = consent;
    Q_EMIT changed();
}

void TerminalPageState::closeReview()
{
    if (!m_review)
        return;
    m_review.reset();
    Q_EMIT reviewEnded();
    Q_EMIT changed();
}

void TerminalPageState::leaveReview()
{
    // A review that is being submitted cannot be left, since its outcome is still to be shown in
    // it.
    if (!m_review || m_review->submitting)
        return;
    closeReview();
    // A preview the server no longer holds would leave the ticket locked with nothing to
    // cancel; the book read clears it once the server shows it can never become an order.
    startDetached(loadBook(true)); // shows its own failure
}

QCoro::Task<> TerminalPageState::submit()
{
    if (!m_review || m_review->submitting || !m_review->consent)
        co_return;
    // The session is compared with the one the review was opened under, so consent given in one
    // session cannot send an order in another.
    if (!m_live || m_session != m_review->session || !m_review->intent.reviewed())
        co_return;
    const QPointer<SendOutcomeLock> lock = accountLock();
    if (!lock || lock->open()) {
        m_review->error = SendOutcomeLock::kNeedsVerification;
        m_review->consent = false;
        Q_EMIT changed();
        co_return;
    }
    const QString sentId = m_review->intent.id();
    // Taken before the request leaves, so no other screen can send in between. m_sentId marks the
    // lock as this page's own.
    lock->sending(sentId, SendOutcomeLock::Send::confirmation);
    m_sentId = sentId;
    m_review->submitting = true;
    m_busy = true;
    Q_EMIT changed();
    // A copy, because m_review can be reset during the wait, for example by close().
    const ReviewKeep kept = *m_review;
    QPointer self(this);
    std::exception_ptr failure;
    try {
        auto confirming = m_api->confirm(m_session, m_catalog, kept.state, kept.intent, true);
        TradeIntent sent = co_await std::move(confirming);
        // Told before the test of self: the lock belongs to the account, and other screens need
        // the result even if this page is gone.
        if (lock) {
            lock->answered(sentId);
            // A request without an end yet keeps the lock. loadBook() releases it through m_sentId
            // once the journal holds no entry.
            if (sent.terminal())
                lock->settled(sentId);
        }
        if (!self)
            co_return;
        if (shown()) {
            m_intent = std::move(sent);
            closeReview();
        }
    } catch (const std::exception &) {
        failure = std::current_exception(); // shown in the dialog and the ticket below
    }
    // A failed submit may have reached the broker: the lock stays until the journal lets it go.
    if (failure && lock)
        lock->answered(sentId);
    if (!self)
        co_return;
    if (failure) {
        const QString sentence = message(failure);
        if (m_review) {
            m_review->error = sentence;
            // Consent is withdrawn after a failure, so a further attempt needs a new decision.
            m_review->consent = false;
        }
        if (shown())
            m_bookError = sentence;
    }
    if (shown()) {
        Q_EMIT changed();
        // m_busy stays set until the journal has been read, as in prepare().
        co_await refreshFence();
        if (!self)
            co_return;
        if (shown()) {
            m_busy = false;
            schedule();
        }
    }
    // Cleared last, so the dialog cannot be left or submitted again while the journal is being
    // read.
    if (m_review)
        m_review->submitting = false;
    Q_EMIT changed();
}

void TerminalPageState::setVisibleBars(double bars)
{
    // The limited value is what gets compared: 5 becomes 20 and 1000 becomes 400, and zooming on
    // at a limit sends no signal.
    const double kept = std::clamp(bars, kFewestBars, kMostBars);
    if (kept == m_visibleBars)
        return;
    m_visibleBars = kept;
    Q_EMIT viewChanged();
}

void TerminalPageState::setRightOffset(double offset)
{
    // A negative offset becomes 0, so the view cannot be pushed beyond its newest position.
    const double kept = std::max(0.0, offset);
    if (kept == m_rightOffset)
        return;
    m_rightOffset = kept;
    Q_EMIT viewChanged();
}

void TerminalPageState::setCrosshair(std::optional<QPointF> point)
{
    if (point == m_crosshair)
        return;
    m_crosshair = point;
    Q_EMIT viewChanged();
}

void TerminalPageState::resetView()
{
    // Back to the first zoom, the newest bars and no crosshair. viewChanged() is sent even if
    // nothing moved.
    m_visibleBars = kInitialBars;
    m_rightOffset = 0;
    m_crosshair.reset();
    Q_EMIT viewChanged();
}

// Any key other than "velmora" is taken for the other study, here and in the two setters below. No
// chart load is started either; the next request reads the new values.
void TerminalPageState::setStudyShown(const QString &key, bool shown)
{
    (key == u"velmora" ? m_velmoraVisible : m_kelvaroVisible) = shown;
    Q_EMIT changed();
}

void TerminalPageState::setStudyOnChart(const QString &key, bool onChart)
{
    (key == u"velmora" ? m_velmoraEnabled : m_kelvaroEnabled) = onChart;
    Q_EMIT changed();
}

void TerminalPageState::setStudySettings(const QString &key, QJsonObject settings)
{
    (key == u"velmora" ? m_velmoraSettings : m_kelvaroSettings) = std::move(settings);
    Q_EMIT changed();
}

} // namespace dez::terminal

#include "moc_compact_terminal_page_state.cpp"
