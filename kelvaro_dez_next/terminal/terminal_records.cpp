/*
 * Checks the JSON snapshots of one broker account, decides whether a manual order may go ahead,
 * and reads and builds order records against that state. TerminalState::parse runs first and
 * checks the shape of what it stores, so the getters and blocker() can read the maps again later.
 * TradeIntent::parse then ties a request to the state's generation and symbol, and
 * TradeDraft::input takes its price, tick and volume limits from the same state. Values refused
 * here throw FormatError, while a state that is valid but not ready comes back from blocker() as a
 * message. Much of this depends on time, so an answer that was true can turn false with no new
 * data.
 */
#include "kelvaro_dez_next/terminal/terminal_records.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace dez::terminal {

namespace {
const QString kIncomplete = QStringLiteral("Incomplete broker values.");
const QString kEngineRefresh = QStringLiteral("Refresh this account\u2019s engine identity.");
const QString kEngineChanged = QStringLiteral("Trading engine identity changed.");
const QString kEngineBot = QStringLiteral("dar-udada-ziredo");

const QStringList kStatuses = {QStringLiteral("checking"), QStringLiteral("preview"), QStringLiteral("submitted"),
                               QStringLiteral("filled"),   QStringLiteral("partial"), QStringLiteral("placed"),
                               QStringLiteral("applied"),  QStringLiteral("rejected"), QStringLiteral("unknown")};
// A preview is neither in this list nor among the in-flight statuses: it has no final outcome, yet
// it does not hold up another order.
const QStringList kTerminalStatuses = {QStringLiteral("filled"), QStringLiteral("partial"), QStringLiteral("placed"),
                                       QStringLiteral("applied"), QStringLiteral("rejected")};
// "unknown" counts as in flight because the outcome is not settled, so blocker() holds back a
// second order.
const QStringList kInFlight = {QStringLiteral("checking"), QStringLiteral("submitted"), QStringLiteral("unknown")};
const QStringList kPhases = {QStringLiteral("quote"), QStringLiteral("check"), QStringLiteral("send")};

[[noreturn]] void refuse(const QString &message = QString())
{
    throw FormatError(message);
}

void require(bool condition, const QString &message = QString())
{
    if (!condition)
        refuse(message);
}

// Anchoring makes the whole text match. Without it, a pattern such as "[A-Z]{2,12}" would also
// accept a longer text that merely contains a match.
QRegularExpression anchored(const char *pattern, QRegularExpression::PatternOptions options = {})
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)), options);
}

bool isText(const QJsonValue &value, const QString &text)
{
    return value.isString() && value.toString() == text;
}

// The map under the key; an absent key gives an empty map, any other value throws.
QJsonObject optionalMap(const QJsonObject &map, QLatin1String key)
{
    const QJsonValue value = map.value(key);
    if (value.isUndefined())
        return {};
    return strict::object(value);
}

// A value written as text, as the quote time is read.
QString asText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return textValue(value, QString());
    return {};
}

// Null, boolean and missing values become empty text in asText, and so give no time instead of
// throwing.
std::optional<QDateTime> quoteTime(const QJsonValue &value)
{
    const QString text = asText(value);
    if (text.isEmpty())
        return std::nullopt;
    return parseIsoDateTime(text);
}

// The parsed list is dropped; only the check matters. The 400 equals the one blocker() passes when
// it reads history and baskets again.
void checkList(const QJsonObject &trading, QLatin1String key)
{
    strict::objects(trading.value(key), 400);
}
} // namespace

const QList<TerminalMarket> &terminalMarkets()
{
    static const QList<TerminalMarket> markets = {
        {QStringLiteral("XAU_USD"), QStringLiteral("Gold / US Dollar")},
        {QStringLiteral("EUR_USD"), QStringLiteral("Euro / US Dollar")},
        {QStringLiteral("GBP_USD"), QStringLiteral("Pound / US Dollar")},
        {QStringLiteral("USD_JPY"), QStringLiteral("US Dollar / Yen")},
    };
    return markets;
}

// The comparison is exact, including case and underscore: "EUR_USD" is found, "EURUSD" is not.
bool supportedMarket(const QString &instrument)
{
    for (const TerminalMarket &market : terminalMarkets()) {
        if (market.instrument == instrument)
            return true;
    }
    return false;
}

// Accepts JSON numbers with no fraction: 5.0 gives 5, while 5.5 and the string "5" give nothing.
// The bound is 2^53, up to which a double holds every whole number exactly, and it also keeps the
// cast to qint64 in range. Negative values pass, so callers that need zero or more test for it.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    if (!std::isfinite(n) || n != std::floor(n) || std::fabs(n) > 9.007199254740992e15)
        return std::nullopt;
    return qint64(n);
}

bool recent(const QJsonValue &value, qint64 windowMs)
{
    const auto time = integerValue(value);
    if (!time)
        return false;
    const qint64 age = DezClock::nowMillis() - *time;
    // A stamp may lie up to 5 seconds ahead, which tolerates small clock differences. The upper
    // end is exclusive: with a window of 20000, an age of 19999 passes and 20000 fails.
    return age >= -5000 && age < windowMs;
}

// Both bounds are inclusive. A value that number() cannot read is refused with the same message as
// one out of range.
double finite(const QJsonValue &value, double min, double max)
{
    const auto n = number(value);
    if (!n || *n < min || *n > max)
        refuse(kIncomplete);
    return *n;
}

bool uuid(const QJsonValue &value)
{
    // Accepts exactly 36 characters, each a hyphen, a digit or a lower-case letter a to f; upper
    // case is refused.
    static const QRegularExpression form = anchored("[a-f0-9-]{36}");
    return value.isString() && form.match(value.toString()).hasMatch();
}

// Brokers may add a suffix to a symbol, so a prefix is enough: EUR_USD becomes EURUSD and matches
// "EURUSD.m". That comparison is case-sensitive. Gold may also be named GOLD in any case, but only
// when the name ends there or a separator follows, so "GOLD.x" matches and "GOLDEN" does not.
bool matchingSymbol(const QString &instrument, const QString &symbol)
{
    static const QRegularExpression form = anchored("[-A-Za-z0-9._#]{2,40}");
    static const QRegularExpression gold(QStringLiteral("^GOLD(?:$|[._#-])"), QRegularExpression::CaseInsensitiveOption);
    if (!form.match(symbol).hasMatch())
        return false;
    QString plain = instrument;
    plain.remove(u'_');
    // Every text starts with the empty string, so without the first test an empty instrument would
    // match any well-formed symbol.
    if (!plain.isEmpty() && symbol.startsWith(plain))
        return true;
    return instrument == u"XAU_USD" && gold.match(symbol).hasMatch();
}

bool terminalStatus(const QString &status)
{
    return kTerminalStatuses.contains(status);
}

// --- TerminalState

TerminalState TerminalState::parse(const DezAccount &account, const QString &instrument, const QString &symbol,
                                   const QJsonObject &trading, const QJsonObject &automation, const QJsonObject &bots)
{
    // Bots is not tested as a whole here; its licences are matched by accountId further down.
    strict::exactAccount(trading, account);
    strict::exactAccount(automation, account);
    require(recent(trading.value(u"serverTime")) && recent(automation.value(u"serverTime"))
                && recent(bots.value(u"serverTime")) && uuid(trading.value(u"generation")),
            kEngineRefresh);
    require(automation.value(u"enabled").isBool() && automation.value(u"pending").isBool()
            && automation.value(u"blocked").isBool() && trading.value(u"bookReady").isBool()
            && trading.value(u"manual").isObject());

    // The account, quote and spec sections may be absent, and the state is still built; blocker()
    // then gives a reason to wait. A section that is present must be complete, or the whole
    // snapshot is refused.
    if (trading.contains(u"account")) {
        const QJsonObject totals = strict::object(trading.value(u"account"));
        for (const char *key : {"balance", "equity", "freeMargin"})
            finite(totals.value(QLatin1String(key)), -1e12, 1e12);
        static const QRegularExpression currency = anchored("[A-Z]{2,12}");
        require(currency.match(strict::textValue(totals.value(u"currency"), 12)).hasMatch());
    }
    if (trading.contains(u"quote")) {
        const QJsonObject quote = strict::object(trading.value(u"quote"));
        require(isText(quote.value(u"symbol"), symbol), QStringLiteral("Broker quote belongs to another symbol."));
        const double ask = finite(quote.value(u"ask"), 1e-10);
        const double bid = finite(quote.value(u"bid"), 1e-10);
        // Equal ask and bid are allowed. The time only has to be readable here; its age is left to
        // freshQuote(), so an old quote does not reject the snapshot.
        require(ask >= bid && quoteTime(quote.value(u"time")).has_value());
    }
    if (trading.contains(u"spec")) {
        const QJsonObject spec = strict::object(trading.value(u"spec"));
        require(isText(spec.value(u"symbol"), symbol));
        // The lower bound keeps zero out, which matters because TradeDraft::input divides by
        // tickSize and volumeStep.
        for (const char *key : {"tickSize", "point", "minVolume", "maxVolume", "volumeStep"})
            finite(spec.value(QLatin1String(key)), 1e-10, 1e12);
        const auto digits = integerValue(spec.value(u"digits"));
        require(digits && *digits >= 0);
        finite(spec.value(u"stopsLevel"), 0, 1e12);
    }
    for (const char *key : {"positions", "pendingOrders", "history", "baskets"})
        checkList(trading, QLatin1String(key));
    // Read by the blocker: checked here so that a snapshot never fails later on its own.
    if (trading.contains(u"riskManager"))
        strict::object(trading.value(u"riskManager"));

    const QString generation = trading.value(u"generation").toString();
    std::optional<QJsonObject> engine;
    // Exactly one licence must match both the account and the engine's bot id. A second match
    // throws inside the loop, and no match throws after it.
    for (const QJsonObject &license : strict::objects(bots.value(u"licenses"), 400)) {
        if (isText(license.value(u"accountId"), account.id) && isText(license.value(u"botId"), kEngineBot)) {
            require(!engine, kEngineChanged);
            engine = license;
        }
    }
    require(engine.has_value(), kEngineChanged);
    const QJsonObject remote = strict::object(engine->value(u"remote"));
    // The trading map, the remote map and its suite must all carry the same generation; otherwise
    // the parts could describe different engine runs.
    require(isText(remote.value(u"generation"), generation), kEngineChanged);
    const QJsonObject suite = strict::object(remote.value(u"suite"));
    require(isText(suite.value(u"generation"), generation), kEngineChanged);
    // Called for its check alone, since blocker() reads this map later.
    strict::object(remote.value(u"command"));

    TerminalState state;
    state.m_account = account;
    state.m_instrument = instrument;
    state.m_symbol = symbol;
    state.m_trading = trading;
    state.m_automation = automation;
    state.m_engine = *engine;
    // Taken from the device clock, which fresh() also uses to measure how long the state has been
    // held.
    state.m_receivedAt = deviceNow();
    return state;
}

QString TerminalState::generation() const
{
    return strict::textValue(m_trading.value(u"generation"), 200);
}

QJsonObject TerminalState::manual() const
{
    return strict::object(m_trading.value(u"manual"));
}

// Gives an empty map when the snapshot had no account section; quote() and spec() behave the same
// way for theirs.
QJsonObject TerminalState::totals() const
{
    return optionalMap(m_trading, QLatin1String("account"));
}

QJsonObject TerminalState::quote() const
{
    return optionalMap(m_trading, QLatin1String("quote"));
}

QJsonObject TerminalState::spec() const
{
    return optionalMap(m_trading, QLatin1String("spec"));
}

QJsonObject TerminalState::remote() const
{
    return strict::object(m_engine.value(u"remote"));
}

QJsonObject TerminalState::suite() const
{
    return strict::object(remote().value(u"suite"));
}

bool TerminalState::oneActive() const
{
    return strict::isTrue(m_automation.value(u"enabled"));
}

// Both limits must hold: under 15 seconds since receipt and under 20 since the server stamp. With
// clocks in step, a snapshot that was 8 seconds old on arrival expires after 12 more seconds,
// before the receipt limit is reached.
bool TerminalState::fresh() const
{
    if (deviceNowMillis() - m_receivedAt.toMSecsSinceEpoch() >= 15000)
        return false;
    return recent(m_trading.value(u"serverTime"), 20000);
}

bool freshQuoteTime(const QJsonValue &time)
{
    const auto parsed = quoteTime(time);
    if (!parsed)
        return false;
    const qint64 age = parsed->msecsTo(DezClock::now());
    // In whole milliseconds this upper limit means under 15 seconds, with the same 5 second
    // allowance for stamps ahead of the clock.
    return age >= -5000 && age <= 14999;
}

// Both tests are needed, because a snapshot that has just arrived can still carry an old quote.
bool TerminalState::freshQuote() const
{
    return fresh() && freshQuoteTime(quote().value(u"time"));
}

// Returns the first reason that applies, so the order of the tests decides which message appears;
// enabled automation is reported even when the data is stale. No value comes back only when every
// test passes, and the result holds just for the moment of the call.
std::optional<QString> TerminalState::blocker() const
{
    using strict::isTrue;
    // Needs a real boolean false. A missing or null flag therefore blocks the order instead of
    // counting as off.
    const auto isFalse = [](const QJsonValue &value) { return value.isBool() && !value.toBool(); };
    const QJsonObject remoteMap = remote();
    const QJsonObject suiteMap = suite();
    const QJsonObject command = strict::object(remoteMap.value(u"command"));
    const QJsonObject risk = optionalMap(m_trading, QLatin1String("riskManager"));
    const QJsonObject manualMap = manual();
    const QJsonObject totalsMap = totals();

    if (oneActive())
        return QStringLiteral("Tressane is running. Manual orders stay unavailable while its automation is enabled.");
    if (!fresh())
        return QStringLiteral("Refresh the selected account and broker quote.");
    if (!isFalse(m_automation.value(u"pending")) || !isFalse(m_automation.value(u"blocked")))
        return QStringLiteral("Resolve the account\u2019s outstanding automation request first.");
    // This field may be absent, but when present it must say "paused". JSON null is not the same
    // as absent, so it blocks.
    const QJsonValue actualMode = suiteMap.value(u"actualMode");
    if (!isTrue(remoteMap.value(u"connected")) || !isTrue(suiteMap.value(u"connected"))
        || !isFalse(suiteMap.value(u"pending")) || !isText(suiteMap.value(u"mode"), QStringLiteral("paused"))
        || !isTrue(suiteMap.value(u"healthy")) || !isTrue(suiteMap.value(u"ready"))
        || !(actualMode.isUndefined() || isText(actualMode, QStringLiteral("paused")))
        || !isText(command.value(u"status"), QStringLiteral("applied")))
        return QStringLiteral("Wait for MT5 to confirm that automation is paused.");
    const auto protocol = integerValue(manualMap.value(u"protocol"));
    if (!isTrue(manualMap.value(u"released")) || !isTrue(manualMap.value(u"ready"))
        || !isTrue(manualMap.value(u"enabled")) || !protocol || *protocol < 2)
        return QStringLiteral("Manual trading is not ready on this account.");
    // The symbols are compared again because parse accepts a snapshot without a spec: its empty
    // map has no symbol, and this test is what stops the order.
    if (!freshQuote() || !isText(quote().value(u"symbol"), m_symbol) || !isText(spec().value(u"symbol"), m_symbol))
        return QStringLiteral("Waiting for a fresh quote from this broker.");
    // These two entries must read as the number 1, unlike the boolean flags around them.
    const auto controls = [this](const char *key) {
        const auto n = number(m_trading.value(QLatin1String(key)));
        return n && *n == 1;
    };
    if (!isTrue(m_trading.value(u"bookReady")) || !controls("positionControls") || !controls("pendingControls"))
        return QStringLiteral("Waiting for a complete native position and pending-order book.");
    if (!isTrue(totalsMap.value(u"tradeAllowed")) || !isFalse(totalsMap.value(u"investorMode")))
        return QStringLiteral("Verify the account\u2019s trading permission.");
    const QString follow = QStringLiteral("Follow the existing broker request before another order.");
    // One unsettled entry is enough to block. Entries whose status is not text are passed over.
    for (const QJsonObject &entry : strict::objects(m_trading.value(u"history"), 400)) {
        const QJsonValue status = entry.value(u"status");
        if (status.isString() && kInFlight.contains(status.toString()))
            return follow;
    }
    for (const QJsonObject &basket : strict::objects(m_trading.value(u"baskets"), 400)) {
        if (isText(basket.value(u"status"), QStringLiteral("running")))
            return follow;
    }
    // Here absence does not block: without a riskManager section the map is empty and the order
    // may proceed.
    if (isTrue(risk.value(u"enabled")))
        return QStringLiteral("Review the account in its active Risk Manager before manual trading.");
    return std::nullopt;
}

// --- TradeIntent

TradeIntent TradeIntent::parse(const QJsonObject &record, const TerminalState &state, const QString &id)
{
    // The id must equal the one the caller asked for, and the generation must be the state's own,
    // so a request made under an earlier generation is refused even if its other fields are sound.
    const QJsonValue status = record.value(u"status");
    const QJsonValue phase = record.value(u"phase");
    require(uuid(record.value(u"id")) && isText(record.value(u"id"), id)
                && isText(record.value(u"generation"), state.generation()) && status.isString()
                && kStatuses.contains(status.toString()) && phase.isString() && kPhases.contains(phase.toString()),
            QStringLiteral("The broker request identity changed."));
    for (const char *key : {"createdAt", "updatedAt", "expiresAt"}) {
        const auto n = integerValue(record.value(QLatin1String(key)));
        require(n && *n >= 0);
    }
    require(record.value(u"input").isObject() && record.value(u"plan").isObject());
    const QJsonObject input = record.value(u"input").toObject();
    const QJsonValue instrument = input.value(u"instrument");
    // The symbol is required, while the instrument may be left out and is compared only when
    // present.
    require(isText(input.value(u"symbol"), state.symbol())
                && (instrument.isUndefined() || isText(instrument, state.instrument())),
            QStringLiteral("The request belongs to another market."));
    const QJsonObject plan = record.value(u"plan").toObject();
    for (auto it = plan.begin(); it != plan.end(); ++it)
        require(!it.value().isDouble() || std::isfinite(it.value().toDouble()), QStringLiteral("Invalid broker review."));
    // Only a preview must carry the full set of figures; a record with another status, such as
    // rejected, may have an empty plan. Entry and volume must also be above zero.
    if (status.toString() == u"preview") {
        for (const char *key : {"entry", "volume", "stop", "target", "risk", "reward", "spread", "slippage",
                                "commission", "margin"})
            finite(plan.value(QLatin1String(key)));
        require(plan.value(u"entry").toDouble() > 0 && plan.value(u"volume").toDouble() > 0);
    }
    // message() reads this map, so it must exist even when it holds nothing.
    require(record.value(u"result").isObject());
    TradeIntent intent;
    intent.m_order = record;
    return intent;
}

QString TradeIntent::id() const
{
    return strict::textValue(m_order.value(u"id"), 200);
}

QString TradeIntent::status() const
{
    return strict::textValue(m_order.value(u"status"), 200);
}

QString TradeIntent::generation() const
{
    return strict::textValue(m_order.value(u"generation"), 200);
}

qint64 TradeIntent::expiresAt() const
{
    return strict::count(m_order.value(u"expiresAt"));
}

// The request already counts as expired in the exact millisecond of expiresAt.
bool TradeIntent::expired() const
{
    return DezClock::nowMillis() >= expiresAt();
}

bool TradeIntent::terminal() const
{
    return terminalStatus(status());
}

// Turns false through the passing of time alone, so a result kept from an earlier call may no
// longer hold.
bool TradeIntent::reviewed() const
{
    return status() == u"preview" && isText(m_order.value(u"phase"), QStringLiteral("check")) && !expired();
}

QJsonObject TradeIntent::input() const
{
    return strict::object(m_order.value(u"input"));
}

QJsonObject TradeIntent::plan() const
{
    return strict::object(m_order.value(u"plan"));
}

QString TradeIntent::message() const
{
    const QJsonValue message = strict::object(m_order.value(u"result")).value(u"message");
    if (message.isString())
        return strict::textValue(message, 600);
    return QStringLiteral("Follow this existing request before another order.");
}

// Two records give the same text when their id, generation, expiry, input and plan are equal.
// QJsonObject keeps its keys sorted, so the order in which they arrived makes no difference.
// Status, phase, result and updatedAt are left out, so progress on a request does not change its
// signature.
QString TradeIntent::signature() const
{
    const QJsonArray terms{id(), generation(), expiresAt(), input(), plan()};
    return QString::fromUtf8(QJsonDocument(terms).toJson(QJsonDocument::Compact));
}

// --- TradeDraft

OrderedJson TradeDraft::input(const TerminalState &state) const
{
    if (side != u"buy" && side != u"sell")
        refuse(QStringLiteral("Choose Buy or Sell."));
    const bool buy = side == u"buy";
    // The draft's own numbers convert to QJsonValue, so they pass through the same range check as
    // broker values and fail with the same message.
    finite(lots, 1e-8, 1e6);
    finite(stopPoints, 1, 1e8);
    finite(rewardRatio, 0.1, 20);
    finite(double(slippagePoints), 0, 1000);
    finite(commission, 0, 1000);

    // If the state has no spec or quote these maps are empty, and the reads below throw instead of
    // working with zeros.
    const QJsonObject spec = state.spec();
    const QJsonObject quote = state.quote();
    const double point = finite(spec.value(u"point"), 1e-10);
    const double tick = finite(spec.value(u"tickSize"), 1e-10);
    // A buy is priced at the ask and a sell at the bid, and the stop distance is measured from
    // that price.
    const double price = finite(quote.value(buy ? u"ask" : u"bid"), 1e-10);
    const double minimum = finite(spec.value(u"minVolume"), 1e-10);
    const double step = finite(spec.value(u"volumeStep"), 1e-10);
    // Using the minimum as lower bound refuses a spec whose maximum is smaller than its minimum.
    const double maximum = finite(spec.value(u"maxVolume"), minimum);
    const auto digits = integerValue(spec.value(u"digits"));
    require(digits && *digits >= 0);

    // Volume steps count from the minimum, not from zero. With minimum 0.01 and step 0.01, 0.07
    // lots is 6 steps and passes, while 0.075 is 6.5 and is refused. The small tolerances absorb
    // binary rounding, since such decimals are not exact in a double.
    const double steps = (lots - minimum) / step;
    if (*digits > 10 || lots < minimum - 1e-9 || lots > maximum + 1e-9 || std::fabs(steps - std::round(steps)) > 1e-7)
        refuse(QStringLiteral("Use ") + realText(minimum) + u'\u2013' + realText(maximum)
               + QStringLiteral(" lots in steps of ") + realText(step) + u'.');

    // The stop lies below the price for a buy and above it for a sell, then moves to the nearest
    // tick. A buy at 2400.10 with 250 points of 0.01 gives 2397.60; with a tick of 0.25 that is
    // 9590.4 ticks, rounded to 9590, so the stop is 2397.50.
    const double raw = buy ? price - stopPoints * point : price + stopPoints * point;
    const double onTick = std::round(raw / tick) * tick;
    // Going through text with the market's digits removes the residue that multiplying by the tick
    // can leave in a double.
    const double stop = QString::number(onTick, 'f', int(*digits)).toDouble();
    // A buy stop can fall to zero or below when the distance exceeds the price: 1.10 less 20000
    // points of 0.0001 is -0.90. Written this way, the test also refuses NaN.
    if (!(stop > 0))
        refuse(QStringLiteral("Stop distance is outside this market."));

    // The volume travels as riskValue, which is in lots because riskMode is fixed to "lots". No
    // target price is included, only the stop and the reward ratio.
    return OrderedJson{{QStringLiteral("instrument"), state.instrument()},
                       {QStringLiteral("symbol"), state.symbol()},
                       {QStringLiteral("side"), side},
                       {QStringLiteral("riskMode"), QStringLiteral("lots")},
                       {QStringLiteral("riskValue"), lots},
                       {QStringLiteral("stop"), stop},
                       {QStringLiteral("rr"), rewardRatio},
                       {QStringLiteral("commission"), commission},
                       {QStringLiteral("slippage"), slippagePoints}};
}

} // namespace dez::terminal
