/*
 * Runs the state behind a chart's trade dock: it reads the account from the server, keeps it
 * current from a quote stream, and turns the typed fields into orders. show() starts the timers
 * and the first load; a load stores the answer, picks the broker symbol and opens the stream,
 * whose frames are merged into the same trading object that the status line, readiness test and
 * chart positions are derived from. Requests are coroutines that may outlast the dock, so after
 * each wait they test a guarded pointer and, for trades, a generation counter. The account's
 * outcome lock, shared beyond this dock, blocks orders while an earlier send is unsettled.
 */
#include "kelvaro_workspace/core/terminal/chart_trade_dock_state.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/terminal/quick_trade_settings.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dez {

const QString ChartTradeDockState::kReconnecting = QStringLiteral("Trade channel reconnecting");
const QString ChartTradeDockState::kNoPoint =
    QStringLiteral("Enter a positive stop distance and refresh the broker quote.");

namespace {

const QString kDockTradingPath = QStringLiteral("/api/trading");
const QString kDockBilling = QStringLiteral("billing");

// Only a JSON true counts as on. A missing key, a null, the number 1 or the text "true" all read
// as off, so an incomplete answer cannot enable trading.
bool switchOn(const QJsonObject &map, const QString &key)
{
    return map.value(key) == QJsonValue(true);
}

// A typed number: a finite decimal, none for anything else.
std::optional<double> dockNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A stored number as its field shows it: the shortest text that reads back the same, whole
// reals with ".0".
QString storedText(const QJsonValue &value)
{
    // Anything that is not a number falls through to its text, or to an empty string, which show()
    // takes as the cue for a default size.
    if (const auto n = number(value))
        return realText(*n);
    return textValue(value, QString());
}

// A target field: 0 for blanks, NaN for a text that is no number.
double targetOf(const QString &text)
{
    // Blank and unreadable must stay apart: 0 means that no target is wanted and may be saved,
    // while NaN makes save() hold everything back.
    if (text.trimmed().isEmpty())
        return 0;
    return dockNumber(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

} // namespace

// m_store is taken from m_args because the parameter has already been moved from, so m_args has to
// be declared ahead of m_store. The timers are only configured here; show() starts the periodic
// ones.
ChartTradeDockState::ChartTradeDockState(ChartTradeDockArgs args, ChartTradeDockTiming timing, QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_store(m_args.store)
    , m_timing(timing)
    , m_closedSignal(new AbortTrigger(this))
{
    // Quote age and the preview countdown change with time alone, so the tick repeats changed()
    // even when no data arrives.
    m_tickTimer.setInterval(m_timing.tickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, [this] {
        if (shown())
            Q_EMIT changed();
    });
    m_pollTimer.setInterval(m_timing.pollMs);
    // The poll fires at a steady rate and leaves it to runLoad() to decide whether a read is due.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { startDetached(load()); });
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(m_timing.saveMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        if (!shown() || !m_args.onManual)
            return;
        // Starting from the current settings keeps the keys this dock does not edit. A size or
        // distance that is no number is stored as 0.
        QJsonObject manual = m_args.manual;
        manual.insert(QStringLiteral("riskMode"), m_riskMode);
        manual.insert(QStringLiteral("riskValue"), dockNumber(m_riskValue).value_or(0));
        manual.insert(QStringLiteral("stopDistance"), dockNumber(m_stopDistance).value_or(0));
        // Both targets are valid here, because save() stops this timer before checking them and
        // restarts it only when they pass.
        const QJsonObject targets = targetSettings();
        for (auto it = targets.begin(); it != targets.end(); ++it)
            manual.insert(it.key(), it.value());
        m_args.onManual(manual);
    });
}

ChartTradeDockState::~ChartTradeDockState()
{
    // Closing here triggers the abort signal while the trigger, a child object, still exists;
    // children are deleted later, in the QObject destructor.
    close();
}

bool ChartTradeDockState::sample() const
{
    return m_store && m_store->preview();
}

// A preview store is not treated as chart-only, whatever its billing data says; otherwise the
// decision rests on the billing resource as last loaded.
bool ChartTradeDockState::chartOnly() const
{
    if (!m_store || m_store->preview())
        return false;
    return terminalChartOnly(m_store->resource(kDockBilling)->data());
}

void ChartTradeDockState::show()
{
    // Showing works once: a second call would overwrite what the user has typed, and a closed dock
    // does not come back.
    if (m_shown || m_closed)
        return;
    m_shown = true;
    const QJsonObject &manual = m_args.manual;
    // Any stored mode other than "percent", including a missing one, becomes lots.
    m_riskMode = manual.value(u"riskMode").toString() == u"percent" ? QStringLiteral("percent") : QStringLiteral("lots");
    m_riskValue = storedText(manual.value(u"riskValue"));
    // A blank size gets the default of its mode, 0.01 in lots or 1 in percent. A stored 0 is not
    // blank and stays.
    if (m_riskValue.isEmpty())
        m_riskValue = lots() ? QStringLiteral("0.01") : QStringLiteral("1");
    m_stopDistance = storedText(manual.value(u"stopDistance"));
    m_buyTarget = quickTradeTargetText(quickTradeTarget(manual, QStringLiteral("buy")));
    m_sellTarget = quickTradeTargetText(quickTradeTarget(manual, QStringLiteral("sell")));
    m_tickTimer.start();
    m_pollTimer.start();
    if (m_store && m_store->api())
        m_store->api()->forgetTradingDenial();
    // The first load waits for the next turn of the event loop, so show() returns before any
    // result or signal of the load can reach the caller.
    QPointer<ChartTradeDockState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            startDetached(self->load()); // a failed read shows on the status line
    });
}

void ChartTradeDockState::setArgs(ChartTradeDockArgs args)
{
    // Both comparisons need the old arguments, so they come before the move that replaces them.
    const bool wasActive = m_args.active;
    const bool instrumentChanged = args.instrument != m_args.instrument;
    m_args = std::move(args);
    m_store = m_args.store;
    if (!shown())
        return;
    // An inactive dock gives up its stream but keeps the trading data and symbol, which lets
    // watch() reconnect on activation without waiting for a new read.
    if (!m_args.active)
        dropStream();
    if (!wasActive && m_args.active) {
        if (m_store && m_store->api())
            m_store->api()->forgetTradingDenial();
        watch();
    }
    // The old instrument's state is dropped at once, while clearing the chart's positions and
    // loading anew wait for the next event loop turn, so the callback is not entered from inside
    // setArgs().
    if (instrumentChanged) {
        resetForInstrument();
        QPointer<ChartTradeDockState> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->shown())
                return;
            self->report({});
            startDetached(self->load());
        });
    }
    Q_EMIT changed();
}

void ChartTradeDockState::close()
{
    if (m_closed)
        return;
    // The flag is set first so that whatever the trigger wakes already finds the dock closed.
    // Raising the generation then makes a trade still in flight stale, and it leaves without
    // writing here.
    m_closed = true;
    m_closedSignal->trigger();
    ++m_generation;
    m_tickTimer.stop();
    m_pollTimer.stop();
    m_saveTimer.stop();
    m_quotes.reset();
}

void ChartTradeDockState::dropStream()
{
    // Clearing the key makes signals still tied to the old stream fail their comparison and lets
    // watch() open a new one. With m_connected false, polls read again without the 15 second
    // pause.
    m_quotes.reset();
    m_streamKey.clear();
    m_connected = false;
}

void ChartTradeDockState::resetForInstrument()
{
    // A trade in flight belongs to the old instrument. Once stale it returns without resetting
    // m_busy, so m_busy has to be cleared here or the dock would stay blocked.
    ++m_generation;
    m_review = QJsonObject();
    m_busy = false;
    m_loadedAt.reset();
    dropStream();
    m_trading = QJsonObject();
    // An empty symbol makes the next load choose one for the new instrument; until then watch()
    // opens nothing and freshQuote() is false.
    m_symbol.clear();
}

void ChartTradeDockState::leaveChartOnly()
{
    // Each poll of a chart-only account comes through here, so with nothing left to clear it
    // returns without another changed() or position report.
    if (m_trading.isEmpty() && m_symbol.isEmpty() && !m_quotes)
        return;
    ++m_generation;
    dropStream();
    m_loadedAt.reset();
    m_trading = QJsonObject();
    m_symbol.clear();
    m_review = QJsonObject();
    m_status.clear();
    m_message.clear();
    m_busy = false;
    Q_EMIT changed();
    report({});
}

void ChartTradeDockState::report(const QList<QJsonObject> &positions) const
{
    if (m_args.onPositions)
        m_args.onPositions(positions);
}

QCoro::Task<> ChartTradeDockState::load()
{
    // The work is handed to a function that holds only a guarded pointer, since the dock may be
    // destroyed while the request is pending.
    return runLoad(QPointer<ChartTradeDockState>(this), false);
}

QCoro::Task<> ChartTradeDockState::runLoad(QPointer<ChartTradeDockState> self, bool force)
{
    // m_loading admits one read at a time, so a poll during a slow request is dropped rather than
    // queued.
    if (!self || !self->shown() || !self->m_args.active || self->m_loading || !self->m_store || self->sample())
        co_return;
    // No trading request is made for such an account. Billing is refreshed instead, accepting data
    // up to 60 seconds old, so a later poll notices when the membership allows trading.
    if (self->chartOnly()) {
        self->leaveChartOnly();
        DezLoadOptions options;
        options.background = true;
        options.maxAge = std::chrono::seconds(60);
        auto billing = self->m_store->load(kDockBilling, QStringLiteral("/api/billing"), options);
        co_await std::move(billing);
        co_return;
    }
    // While the stream is connected it carries the changes, so a full read is repeated only after
    // 15 seconds: 10 seconds after the last one a poll does nothing. A forced load skips this
    // pause.
    if (!force && self->m_connected && self->m_loadedAt && self->m_loadedAt->secsTo(deviceNow()) < 15)
        co_return;
    DezApi *api = self->m_store->api();
    if (!api)
        co_return;
    self->m_loading = true;
    // The mark is taken before the request leaves and later goes to readBack() with the history,
    // so the lock can relate that history to when its read began.
    const qint64 read = self->locks()->readStarted();
    const QString instrument = self->m_args.instrument;
    DezQuery query{{QStringLiteral("instrument"), instrument}};
    // Before the first answer no symbol is known, and the query goes out with the instrument
    // alone.
    if (!self->m_symbol.isEmpty())
        query.insert(QStringLiteral("symbol"), self->m_symbol);
    // The error is kept instead of handled in the catch, so success and failure both pass the
    // pointer check and the reset of m_loading below.
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        auto reading = api->get(kDockTradingPath, query);
        answer = co_await std::move(reading);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // This comes before the checks for a stale answer; returning first would leave m_loading set
    // and block every later load.
    self->m_loading = false;
    if (!self->shown() || self->m_args.instrument != instrument)
        co_return;
    // A failed read is reported only when the stream is down too. With a live stream the last data
    // stays on show, and a later poll tries again.
    if (failure) {
        if (!self->m_connected) {
            self->m_status = kReconnecting;
            Q_EMIT self->changed();
        }
        co_return;
    }
    // An answer from another provider empties the trading data and the chart's positions, which
    // leaves watch() and freshQuote() without anything to work on.
    if (answer.value(u"provider").toString() != u"dez") {
        self->m_trading = QJsonObject();
        Q_EMIT self->changed();
        self->report({});
        co_return;
    }
    QStringList offered;
    for (const QJsonValue &symbol : answer.value(u"symbols").toArray()) {
        if (symbol.isString())
            offered.append(symbol.toString());
    }
    // Broker symbols are matched to the instrument without its underscores, so EUR_USD looks for
    // EURUSD.
    const QString preferred = QString(instrument).remove(u'_');
    if (!self->m_trading.isEmpty()) {
        // A different login or server means another account. The held preview must not be
        // confirmed there, and a trade still running for the old account must not write its result
        // here.
        const bool otherLogin = answer.value(u"login") != self->m_trading.value(u"login");
        if (otherLogin || answer.value(u"server") != self->m_trading.value(u"server")) {
            ++self->m_generation;
            self->m_review = QJsonObject();
            self->m_busy = false;
        }
    }
    if (answer.value(u"closedTrades").isArray() && self->m_args.onClosedTrades)
        self->m_args.onClosedTrades(objects(answer.value(u"closedTrades")));
    // Positions count as observed only if the server marks the book ready and sends an array.
    // Otherwise the time is 0, which tells such a list from one seen just now.
    const bool book = switchOn(answer, QStringLiteral("bookReady")) && answer.value(u"positions").isArray();
    answer.insert(QStringLiteral("chartBookObservedAt"), book ? DezTime::nowMillis() : 0);
    self->m_trading = answer;
    self->m_status.clear();
    // The lock is chosen by the login and server in m_trading, so the new answer has to be stored
    // before this, and readBack() has to come after it.
    self->bindLock();
    // Settled here or meanwhile on another screen of the account.
    if (!self->m_lock->readBack(read, answer.value(u"history")) && self->m_message == SendOutcomeLock::kNeedsVerification)
        self->m_message.clear();
    // A symbol already chosen is kept. Without an exact match a single offered symbol is taken;
    // with several, none is guessed and no stream opens.
    if (self->m_symbol.isEmpty()) {
        if (offered.contains(preferred))
            self->m_symbol = preferred;
        else if (offered.size() == 1)
            self->m_symbol = offered.constFirst();
    }
    Q_EMIT self->changed();
    self->m_loadedAt = deviceNow();
    if (book)
        hearPositions(QStringLiteral("terminal"), self->m_store->accountId(), answer.value(u"positions").toArray());
    // watch() builds its key from the trading data and symbol, so it runs after both are settled.
    self->watch();
    self->report(self->chartPositions());
}

void ChartTradeDockState::watch()
{
    if (!shown() || !m_args.active || !m_store || sample() || m_symbol.isEmpty()
        || m_trading.value(u"provider").toString() != u"dez" || !m_store->api())
        return;
    const QString login = textValue(m_trading.value(u"login"));
    const QString server = textValue(m_trading.value(u"server"));
    // The key names everything the stream depends on. Calling watch() again with an unchanged key
    // keeps the open stream, so it can follow every load.
    const QString key = login + u'|' + server + u'|' + m_args.instrument + u'|' + m_symbol;
    if (key == m_streamKey && m_quotes)
        return;
    m_quotes.reset();
    m_streamKey = key;
    m_quotes = tradingQuotes(m_store->api())->watch(m_args.instrument, login, server, m_symbol);
    // The handlers hold their own copy of the key, so a late signal from a replaced stream cannot
    // change the state of its successor.
    connect(m_quotes.get(), &QuoteWatch::connectedChanged, this, [this, key](bool connected) {
        if (shown() && key == m_streamKey)
            m_connected = connected;
    });
    connect(m_quotes.get(), &QuoteWatch::quote, this,
            [this, key](const TradingQuoteFrame &frame) { quoteFrame(key, TradingFrame(frame)); });
    connect(m_quotes.get(), &QuoteWatch::execution, this,
            [this, key](const TradingExecutionFrame &frame) { quoteFrame(key, TradingFrame(frame)); });
}

void ChartTradeDockState::quoteFrame(const QString &key, const TradingFrame &frame)
{
    if (!shown() || key != m_streamKey)
        return;
    // A frame that yields no merge leaves the data as it was, yet still clears the status below,
    // since its arrival shows that the channel works.
    if (const std::optional<QJsonObject> merged = mergeTradingFrame(m_trading, frame))
        m_trading = *merged;
    m_status.clear();
    Q_EMIT changed();
    report(chartPositions());
}

// --- Inputs ---

QString ChartTradeDockState::text(DockField field) const
{
    switch (field) {
    case DockField::riskValue:
        return m_riskValue;
    case DockField::stopDistance:
        return m_stopDistance;
    case DockField::buyTarget:
        return m_buyTarget;
    case DockField::sellTarget:
        return m_sellTarget;
    }
    return QString();
}

void ChartTradeDockState::setText(DockField field, const QString &text)
{
    switch (field) {
    case DockField::riskValue:
        m_riskValue = text;
        break;
    case DockField::stopDistance:
        m_stopDistance = text;
        break;
    case DockField::buyTarget:
        m_buyTarget = text;
        break;
    case DockField::sellTarget:
        m_sellTarget = text;
        break;
    }
    // The raw text is kept even when it is no number, so typing is not disturbed; save() and the
    // readers judge its value.
    save();
    Q_EMIT changed();
}

void ChartTradeDockState::setRiskMode(const QString &mode)
{
    m_riskMode = mode == u"percent" ? QStringLiteral("percent") : QStringLiteral("lots");
    // The size is replaced along with the mode, because the same number means something else: 2
    // lots would otherwise turn into 2 percent.
    m_riskValue = lots() ? QStringLiteral(".01") : QStringLiteral("1");
    save();
    Q_EMIT changed();
}

void ChartTradeDockState::setDisplay(const QString &key, bool shown)
{
    // This goes out at once, without the save delay. m_args.manual is not changed here, so
    // display() follows when setArgs() delivers the new settings.
    QJsonObject manual = m_args.manual;
    manual.insert(key, shown);
    if (m_args.onManual)
        m_args.onManual(manual);
}

bool ChartTradeDockState::display(const QString &key) const
{
    // Unlike switchOn(), a missing key counts as on: only an explicit false hides an item.
    return m_args.manual.value(key) != QJsonValue(false);
}

void ChartTradeDockState::cancelReview()
{
    // This only forgets the preview held here; no request is sent. A later confirmation then ends
    // with "Review expired".
    m_review = QJsonObject();
    Q_EMIT changed();
}

QJsonObject ChartTradeDockState::targetSettings() const
{
    return QJsonObject{{QStringLiteral("buyTargetPrice"), targetOf(m_buyTarget)},
                       {QStringLiteral("sellTargetPrice"), targetOf(m_sellTarget)}};
}

void ChartTradeDockState::save()
{
    // Stopping before the check also cancels a save pending from an earlier keystroke, so an
    // invalid target holds back all fields until it is corrected.
    m_saveTimer.stop();
    // Nothing is kept while a target is no price: a half-typed value never reaches the settings.
    const QJsonObject targets = targetSettings();
    for (const QJsonValue &value : targets) {
        // Blank gives 0 and passes, as does 100000000 itself. A negative or larger number, or NaN,
        // ends the save.
        const double target = value.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!std::isfinite(target) || target < 0 || target > 100000000)
            return;
    }
    // Each valid edit restarts the delay, so a run of quick keystrokes results in one write of the
    // last values.
    m_saveTimer.start();
}

// --- Derived conditions ---

bool ChartTradeDockState::freshQuote() const
{
    const QJsonObject quote = object(m_trading.value(u"quote"));
    const std::optional<qint64> at = tradingTimeMillis(quote.value(u"time"));
    if (!at)
        return false;
    // The division drops the fraction, so an age of 14999 ms counts as 14 and is fresh while 15000
    // ms is not. The absolute value allows a broker clock that runs ahead by the same margin.
    const qint64 seconds = (DezTime::nowMillis() - *at) / 1000;
    return std::abs(seconds) < 15 && !m_symbol.isEmpty() && textValue(quote.value(u"symbol"), QString()) == m_symbol;
}

bool ChartTradeDockState::pendingResult() const
{
    // One entry in any of these three states is enough to hold new orders back through ready().
    for (const QJsonObject &entry : objects(m_trading.value(u"history"))) {
        const QString status = entry.value(u"status").toString();
        if (status == u"checking" || status == u"submitted" || status == u"unknown")
            return true;
    }
    return false;
}

double ChartTradeDockState::size() const
{
    // Unreadable text becomes 0, which ready() refuses.
    return dockNumber(m_riskValue).value_or(0);
}

double ChartTradeDockState::stopDistance() const
{
    return dockNumber(m_stopDistance).value_or(0);
}

bool ChartTradeDockState::ready() const
{
    const QJsonObject manual = object(m_trading.value(u"manual"));
    if (m_busy || outcomeOpen() || pendingResult() || !switchOn(manual, QStringLiteral("ready")) || !switchOn(manual, QStringLiteral("enabled"))
        || !freshQuote() || size() <= 0)
        return false;
    // Percent sizing needs a stop distance to work from and is capped at 5, so 5 with a distance
    // of 10 passes and 5.1 does not. Lots need neither here.
    return lots() || (size() <= 5 && stopDistance() > 0);
}

QString ChartTradeDockState::targetError(const QString &side) const
{
    // Without a fresh quote no error is given, because the target would be measured against an
    // outdated price.
    if (!lots() || !freshQuote())
        return QString();
    return quickTradeTargetError(targetSettings(), side, object(m_trading.value(u"quote")), object(m_trading.value(u"spec")));
}

int ChartTradeDockState::reviewSecondsLeft() const
{
    const std::optional<double> expiresAt = number(m_review.value(u"expiresAt"));
    if (!expiresAt)
        return 0;
    // Rounding up keeps a started second visible: 2001 ms left shows 3 and 1 ms shows 1. Zero
    // means expired, or that no preview is held.
    const qint64 left = qint64(*expiresAt) - DezTime::nowMillis();
    return left > 0 ? int((left + 999) / 1000) : 0;
}

QString ChartTradeDockState::statusLine() const
{
    const QJsonObject manual = object(m_trading.value(u"manual"));
    if (sample())
        return QStringLiteral("Sample mode · Sign in to trade");
    // The first match wins, so the order is the priority: the result of the user's last action
    // stands above the open outcome, the connection state and then the conditions that keep
    // ready() false.
    if (!m_message.isEmpty())
        return m_message;
    if (outcomeOpen())
        return SendOutcomeLock::kNeedsVerification;
    if (!m_status.isEmpty())
        return m_status;
    if (!freshQuote())
        return QStringLiteral("Waiting for broker quote");
    if (pendingResult())
        return QStringLiteral("Check pending broker result");
    if (!switchOn(manual, QStringLiteral("ready")))
        return QStringLiteral("Install and connect your Trade Engine");
    if (!switchOn(manual, QStringLiteral("enabled")))
        return QStringLiteral("Review account access to enable trading");
    if (!lots() && stopDistance() <= 0)
        return QStringLiteral("Enter stop distance for risk sizing");
    if (size() <= 0)
        return QStringLiteral("Enter a valid trade size");
    if (!lots() && size() > 5)
        return QStringLiteral("Maximum balance risk is 5%");
    return m_symbol + QStringLiteral(" · live · ")
        + (switchOn(manual, QStringLiteral("instantEnabled")) ? QStringLiteral("one-tap on") : QStringLiteral("review on"));
}

QList<QJsonObject> ChartTradeDockState::chartPositions() const
{
    QList<QJsonObject> out;
    const QJsonValue quote = m_trading.value(u"quote");
    // Each position is a copy, so the fields added below reach the chart but not m_trading.
    for (QJsonObject position : objects(m_trading.value(u"positions"))) {
        if (m_symbol.isEmpty() || textValue(position.value(u"symbol"), QString()) != m_symbol
            || !number(position.value(u"openPrice")))
            continue;
        // Account, tick size and observation time are written into every entry so the receiver can
        // work with a position without access to the dock's trading data.
        position.insert(QStringLiteral("login"), m_trading.value(u"login"));
        position.insert(QStringLiteral("server"), m_trading.value(u"server"));
        position.insert(QStringLiteral("currency"), object(m_trading.value(u"account")).value(u"currency"));
        position.insert(QStringLiteral("tickSize"), object(m_trading.value(u"spec")).value(u"tickSize"));
        position.insert(QStringLiteral("chartInstrument"), m_args.instrument);
        position.insert(QStringLiteral("chartBookObservedAt"), number(m_trading.value(u"chartBookObservedAt")).value_or(0));
        if (quote.isObject()) {
            const QJsonObject q = quote.toObject();
            for (const QString &key : {QStringLiteral("lossTickValue"), QStringLiteral("profitTickValue"),
                                       QStringLiteral("tickValueCurrency")})
                position.insert(key, q.value(key));
        }
        out.append(position);
    }
    return out;
}

// --- Requests ---

std::optional<double> ChartTradeDockState::stopPrice(const QString &side) const
{
    const double distance = stopDistance();
    // Zero and none differ: 0 says that no stop was asked for, while nullopt says that one was but
    // cannot be priced, and runTrade() refuses the order.
    if (distance <= 0)
        return 0.0;
    const QJsonObject spec = object(m_trading.value(u"spec"));
    const std::optional<double> stop = quickTradeStop(distance, side, object(m_trading.value(u"quote")), spec);
    if (!stop)
        return std::nullopt;
    // The price is rounded to the contract's digits, 2 if not given and held between 0 and 12
    // otherwise. With 5 digits, 1.084567 becomes 1.08457.
    const int digits = std::clamp(int(std::trunc(number(spec.value(u"digits")).value_or(2))), 0, 12);
    return QString::number(*stop, 'f', digits).toDouble();
}

QCoro::Task<> ChartTradeDockState::trade(QString side)
{
    return runTrade(QPointer<ChartTradeDockState>(this), std::move(side));
}

// The pointer and side are passed by value so that they live in the coroutine's own frame; a
// reference could be gone after the first wait.
QCoro::Task<> ChartTradeDockState::runTrade(QPointer<ChartTradeDockState> self, QString side)
{
    // An earlier send whose outcome is open may have reached the broker: nothing goes out meanwhile.
    if (!self || self->m_busy || self->outcomeOpen() || self->chartOnly() || self->sample() || !self->shown()
        || !self->m_store || !self->m_store->api())
        co_return;
    // An empty side means confirming the held preview; "buy" or "sell" starts a new order.
    const bool forSide = !side.isEmpty();
    if (forSide && self->lots()) {
        const QString error =
            quickTradeTargetError(self->targetSettings(), side, object(self->m_trading.value(u"quote")),
                                  object(self->m_trading.value(u"spec")));
        if (!error.isEmpty()) {
            self->m_message = error;
            Q_EMIT self->changed();
            co_return;
        }
    }
    // The preview and the account details are copied now, because m_review is cleared before the
    // request is built and the members may change during the waits.
    const QJsonObject held = self->m_review;
    const qint64 generation = self->m_generation;
    const QString login = textValue(self->m_trading.value(u"login"), QString());
    const QString server = textValue(self->m_trading.value(u"server"), QString());
    const QString instrument = self->m_args.instrument;
    const QString symbol = self->m_symbol;
    DezApi *api = self->m_store->api();
    // The account's lock, which the send holds whatever becomes of this dock.
    const QPointer<SendOutcomeLock> lock = self->locks()->lock(login, server);
    if (lock->open())
        co_return;
    // Set before the first wait, this turns away a second tap at the guard above.
    self->m_busy = true;
    self->m_review = QJsonObject();
    self->m_message = forSide ? QStringLiteral("Checking broker…") : QStringLiteral("Sending once…");
    Q_EMIT self->changed();
    // True only while the dock is shown and no account change, instrument change or close has
    // raised the generation since the trade began.
    auto current = [self, generation] { return self && self->shown() && self->m_generation == generation; };

    std::exception_ptr failure;
    // A one-tap order or a confirmation may reach the broker; a preview does not.
    bool sends = false;
    bool answered = false;
    QString sendId;
    try {
        QJsonObject body;
        if (!forSide) {
            // The throw lands in the catch below while sends is still false, so the lock stays
            // untouched and only the message appears. The body carries the preview's id and no
            // size or side, so fields edited since cannot alter the order.
            if (held.isEmpty())
                throw StateError(QStringLiteral("Review expired"));
            body = QJsonObject{{QStringLiteral("action"), QStringLiteral("submit")},
                               {QStringLiteral("id"), held.value(u"id")},
                               {QStringLiteral("instrument"), instrument},
                               {QStringLiteral("login"), login},
                               {QStringLiteral("server"), server},
                               {QStringLiteral("confirm"), true}};
        } else {
            // The quote must hold the side's own price: ask for a buy, bid for a sell.
            const QJsonObject quote = object(self->m_trading.value(u"quote"));
            if (!number(quote.value(side == u"buy" ? u"ask" : u"bid")))
                throw StateError(QStringLiteral("Waiting for broker quote"));
            // A distance the contract cannot price is refused rather than sent as the entry.
            const std::optional<double> stop = self->stopPrice(side);
            if (!stop)
                throw StateError(kNoPoint);
            const QJsonObject manual = self->m_args.manual;
            QJsonObject input{{QStringLiteral("instrument"), instrument},
                              {QStringLiteral("symbol"), symbol},
                              {QStringLiteral("side"), side},
                              {QStringLiteral("riskMode"), self->m_riskMode},
                              {QStringLiteral("riskValue"), self->size()},
                              {QStringLiteral("stop"), *stop},
                              {QStringLiteral("rr"), number(manual.value(u"rr")).value_or(2)},
                              {QStringLiteral("commission"), number(manual.value(u"commission")).value_or(0)},
                              {QStringLiteral("slippage"), number(manual.value(u"slippage")).value_or(20)}};
            // The target goes along only in lots mode, which is also the only mode whose target
            // was checked above.
            if (self->lots()) {
                input.insert(QStringLiteral("protection"), QStringLiteral("manual"));
                input.insert(QStringLiteral("target"), quickTradeTarget(self->targetSettings(), side));
            }
            // With instant trading on, the order is sent with confirm set to true; otherwise the
            // same input asks for a preview, which a second call with an empty side confirms.
            const bool quick = switchOn(object(self->m_trading.value(u"manual")), QStringLiteral("instantEnabled"));
            body = QJsonObject{{QStringLiteral("action"), quick ? QStringLiteral("quick") : QStringLiteral("preview")},
                               {QStringLiteral("id"), controlRequestId()},
                               {QStringLiteral("instrument"), instrument},
                               {QStringLiteral("login"), login},
                               {QStringLiteral("server"), server},
                               {QStringLiteral("confirm"), quick},
                               {QStringLiteral("input"), input}};
        }
        std::optional<ExecutionClock> clock;
        clock.emplace();
        // Read from the finished body, so it is true for "submit" and "quick" and false for
        // "preview".
        sends = body.value(u"confirm") == QJsonValue(true);
        sendId = textValue(body.value(u"id"), QString());
        // The lock is told before the request leaves, so the send is on record even if the answer
        // is lost or the dock is destroyed meanwhile.
        if (sends)
            lock->sending(sendId, forSide ? SendOutcomeLock::Send::oneTap : SendOutcomeLock::Send::confirmation);
        auto sending = api->post(kDockTradingPath, body);
        const QJsonObject answer = co_await std::move(sending);
        // The lock learns of the answer before the dock is checked, because the account needs it
        // even when this dock is gone.
        if (lock)
            lock->answered(sendId);
        if (!self)
            co_return;
        answered = true;
        // A stale trade leaves m_busy alone: whatever raised the generation has cleared it or
        // closed the dock, and a newer trade may hold it now.
        if (!current())
            co_return;
        auto onExecution = [self, generation](const QJsonObject &frame) {
            if (!self || !self->shown() || self->m_generation != generation)
                return;
            self->m_trading = mergeTradingExecution(self->m_trading, frame);
            Q_EMIT self->changed();
        };
        auto following = followTradingOrder(current, api, self->m_closedSignal, clock, instrument, login,
                                            object(answer.value(u"order")), server, symbol, onExecution,
                                            self->m_timing.follow);
        const QJsonObject order = co_await std::move(following);
        if (sends && lock)
            lock->followed(sendId, order);
        if (!self)
            co_return;
        if (current()) {
            // A preview is kept for confirmation. Any other order ends with its broker message,
            // unless this was a send whose outcome is unknown and the lock is still open.
            if (order.value(u"status").toString() == u"preview") {
                self->m_review = order;
                self->m_message.clear();
            } else if (sends && lock && lock->open() && SendOutcomeLock::unknownOutcome(order)) {
                self->m_message = SendOutcomeLock::kNeedsVerification; // an answer without an order
            } else {
                self->m_message =
                    textValue(object(order.value(u"result")).value(u"message"), QStringLiteral("Check broker result"));
            }
        }
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    // A failure is passed on before the dock is checked, and only for a request that could place
    // an order; a failed preview leaves nothing to settle.
    if (failure && sends && lock)
        lock->failed(sendId, failure);
    if (!self)
        co_return;
    if (!current())
        co_return;
    // A send that fails before its answer asks for verification while the lock is open; a preview,
    // or an error after the answer, shows its own sentence.
    if (failure) {
        // A send that failed on its way may have been placed all the same.
        self->m_message = sends && !answered && lock && lock->open() ? SendOutcomeLock::kNeedsVerification
                                                              : failureSentence(failure);
    }
    self->m_busy = false;
    Q_EMIT self->changed();
}

SendOutcomeLocks *ChartTradeDockState::locks() const
{
    // m_store must be set before this is called.
    return m_store->outcomeLocks();
}

void ChartTradeDockState::bindLock()
{
    SendOutcomeLock *lock = locks()->lock(textValue(m_trading.value(u"login"), QString()),
                                          textValue(m_trading.value(u"server"), QString()));
    // Loads come here repeatedly, so an unchanged lock returns early; connecting again would emit
    // changed() several times for one event.
    if (lock == m_lock)
        return;
    // The old account's lock must stop driving this dock. The new connection is queued, so
    // changed() runs after the lock's own call has returned, not in the middle of a trade step.
    disconnect(m_lockWatch);
    m_lock = lock;
    // A send from another screen of the account holds this dock's Buy and Sell as well.
    m_lockWatch = connect(lock, &SendOutcomeLock::changed, this, &ChartTradeDockState::changed, Qt::QueuedConnection);
}

QCoro::Task<> ChartTradeDockState::dismissOutcome()
{
    if (!canDismissOutcome())
        co_return;
    QPointer<ChartTradeDockState> self(this);
    // The lock gets a way to read the account again, forced so that the 15 second pause cannot
    // skip it, and a condition under which the dock is idle enough to go on.
    auto dismissing = m_lock->dismiss(
        [self] { return runLoad(self, true); }, m_confirm,
        OutcomeDismissal{QStringLiteral("Unlock Buy and Sell?"), QStringLiteral("Unlock Buy and Sell")},
        [this] { return shown() && !m_busy && !m_loading; });
    const bool ended = co_await std::move(dismissing);
    if (!self || !ended)
        co_return;
    // Only the verification notice is removed; any other message, such as a broker result, stays.
    if (m_message == SendOutcomeLock::kNeedsVerification)
        m_message.clear();
    Q_EMIT changed();
}

} // namespace dez

#include "moc_chart_trade_dock_state.cpp"
