/*
 * Computes the next trading state from the held state and an arriving frame, leaving its inputs
 * unchanged. mergeTradingFrame picks the quote or the execution merge, and both give nullopt when
 * login or server differ from the state. A quote replaces prices, and positions when it carries
 * them; an execution rebuilds the history list, where advanceTradingOrder decides row by row
 * whether the held or the arriving record stands. Each result starts as a copy of the state, so
 * keys a merge does not write carry over.
 */
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/iso_instant.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace dez {

namespace {
constexpr QLatin1String kLogin("login");
constexpr QLatin1String kServer("server");
constexpr QLatin1String kId("id");
constexpr QLatin1String kGeneration("generation");
constexpr QLatin1String kStatus("status");
constexpr QLatin1String kPhase("phase");
constexpr QLatin1String kTiming("timing");
constexpr QLatin1String kRequest("request");
constexpr QLatin1String kManual("manual");
constexpr QLatin1String kHistory("history");
constexpr QLatin1String kServerTime("serverTime");

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Two identity fields (login, server) of maps: both absent, or the same text or number.
bool sameIdentity(const QJsonValue &a, const QJsonValue &b)
{
    // An absent field matches only another absent one. Past this point the number 123 and the text
    // "123" count as the same login.
    if (absent(a) || absent(b))
        return absent(a) && absent(b);
    const bool scalarA = a.isString() || a.isDouble();
    const bool scalarB = b.isString() || b.isDouble();
    if (scalarA && scalarB)
        return textValue(a, QString()) == textValue(b, QString());
    return sameJson(a, b);
}

// The key under which rows of one order meet; rows without an id meet each other, as in the server's lists.
QString rowKey(const QJsonValue &id)
{
    // Text ids as they are; the few others behind a control character no text id carries.
    if (id.isString())
        return id.toString();
    // The number 5 and the text "5" get different keys, so such rows do not meet.
    if (id.isDouble())
        return u"\u0001n" + textValue(id, QString());
    if (absent(id))
        return QStringLiteral("\u0001-");
    return QStringLiteral("\u0001j"); // maps and lists never name an order
}

QJsonValue presentOr(const QJsonValue &value, const QJsonValue &fallback)
{
    return absent(value) ? fallback : value;
}

// Inserting an undefined value into a QJsonObject removes the key. Passing values through here
// keeps the key in the state with an explicit null.
QJsonValue orNull(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

bool isText(const QJsonValue &value, const QString &text)
{
    return value.isString() && value.toString() == text;
}

} // namespace

QJsonArray tradingPositions(const QJsonArray &incoming)
{
    const QString ticket = QStringLiteral("ticket");
    const QString side = QStringLiteral("side");
    const QString buy = QStringLiteral("POSITION_TYPE_BUY");
    const QString sell = QStringLiteral("POSITION_TYPE_SELL");
    QJsonArray positions;
    for (const QJsonValue &element : incoming) {
        QJsonObject position = object(element);
        // The id is taken from the ticket, replacing any id the element had; without a ticket it
        // is null. The element's other keys stay, as position is a copy.
        position.insert(kId, orNull(position.value(ticket)));
        position.insert(QStringLiteral("type"), isText(position.value(side), QStringLiteral("buy")) ? buy : sell);
        positions.append(position);
    }
    return positions;
}

bool pendingTradingStatus(const QJsonValue &status)
{
    return isText(status, QStringLiteral("checking")) || isText(status, QStringLiteral("submitted"));
}

bool finalTradingStatus(const QJsonValue &status)
{
    if (!status.isString())
        return false;
    const QString s = status.toString();
    return s == u"filled" || s == u"partial" || s == u"placed" || s == u"applied" || s == u"rejected";
}

// Stricter than sameIdentity: an absent value matches nothing, not even an empty text.
bool sameTradingText(const QJsonValue &value, const QString &text)
{
    if (value.isString())
        return value.toString() == text;
    if (value.isDouble())
        return !text.isEmpty() && textValue(value, QString()) == text;
    return false;
}

// Rounds toward the earlier millisecond: 1999 microseconds give 1, and -1 gives -((1 + 999) /
// 1000) = -1, where plain division would give 0.
std::optional<qint64> tradingTimeMillis(const QJsonValue &value)
{
    const QString text = textValue(value, QString());
    if (text.isEmpty())
        return std::nullopt;
    const auto micros = isoInstantMicros(text);
    if (!micros)
        return std::nullopt;
    // Floor division: a time before 1970 stays on the right side of the second.
    return *micros >= 0 ? *micros / 1000 : -((-*micros + 999) / 1000);
}

std::optional<QJsonObject> mergeTradingQuote(const QJsonObject &state, const TradingQuoteFrame &frame)
{
    if (!sameIdentity(frame.login, state.value(kLogin)) || !sameIdentity(frame.server, state.value(kServer)))
        return std::nullopt;
    // The distance counts in both directions, so a quote too far ahead of the clock is refused
    // like one too far behind. A distance of exactly kQuoteFreshnessMs still passes.
    if (!frame.timeMs || std::abs(*frame.timeMs - DezTime::nowMillis()) > kQuoteFreshnessMs)
        return std::nullopt;
    // The reader checked only the symbol of the quote. The spec is stored whole beside it, so it
    // must name the same symbol; a frame without a spec symbol changes nothing.
    if (!sameIdentity(frame.symbol, frame.spec.value(QStringLiteral("symbol"))))
        return std::nullopt;

    // Takes the frame's value if there is one, else the held value, else null. The key is the
    // state's own name, which for the frame's orders is pendingOrders.
    const auto heldOr = [&state](const std::optional<QJsonValue> &value, QLatin1String key) {
        return value ? *value : orNull(state.value(key));
    };
    QJsonObject next = state;
    next.insert(QStringLiteral("account"), heldOr(frame.account, QLatin1String("account")));
    next.insert(QStringLiteral("spec"), frame.spec);
    next.insert(QStringLiteral("quote"), frame.quote);
    next.insert(QStringLiteral("pendingOrders"), heldOr(frame.orders, QLatin1String("pendingOrders")));
    next.insert(QStringLiteral("pendingControls"), heldOr(frame.pendingControls, QLatin1String("pendingControls")));
    next.insert(QStringLiteral("positionControls"), heldOr(frame.positionControls, QLatin1String("positionControls")));

    // An empty list counts as sent: it clears the held positions and still marks the book ready.
    // Without a list, the positions and the book fields stay as held.
    if (frame.positions) {
        next.insert(QStringLiteral("positions"), *frame.positions);
        next.insert(QStringLiteral("bookReady"), true);
        next.insert(QStringLiteral("bookError"), QString());
        next.insert(QStringLiteral("chartBookObservedAt"), deviceNowMillis());
    }
    next.insert(QStringLiteral("priceError"), QString());
    next.insert(kServerTime, orNull(frame.serverTime));
    // Only ready and transport are overwritten, with null when the frame lacks them; other keys
    // under manual, such as those an execution brought, survive.
    QJsonObject manual = object(state.value(kManual));
    manual.insert(QStringLiteral("ready"), orNull(frame.ready));
    manual.insert(QStringLiteral("transport"), orNull(frame.transport));
    next.insert(kManual, manual);
    return next;
}

std::optional<QJsonObject> mergeTradingExecution(const QJsonObject &state, const TradingExecutionFrame &frame)
{
    if (!sameIdentity(frame.login, state.value(kLogin)) || !sameIdentity(frame.server, state.value(kServer)))
        return std::nullopt;
    // The overload called here compares no login or server, so a caller that uses it directly must
    // have matched the account first.
    return mergeTradingExecution(state, frame.execution, frame.serverTime);
}

std::optional<QJsonObject> mergeTradingFrame(const QJsonObject &state, const TradingFrame &frame)
{
    if (const auto *quote = std::get_if<TradingQuoteFrame>(&frame))
        return mergeTradingQuote(state, *quote);
    // With two alternatives, a frame that is no quote must be an execution. A third alternative
    // would need its own branch, since std::get throws on a mismatch.
    return mergeTradingExecution(state, std::get<TradingExecutionFrame>(frame));
}

// Incoming rows come first in their own order, then the held rows they did not repeat, up to
// kTradingHistoryRows. With held A, B, C and incoming B, D the result is B, D, A, C; a limit of 3
// would drop C.
QJsonObject mergeTradingExecution(const QJsonObject &state, const QJsonObject &execution, const QJsonValue &serverTime)
{
    const QList<QJsonObject> incoming = objects(execution.value(kHistory));
    const QList<QJsonObject> held = objects(state.value(kHistory));

    // Walking backwards leaves the first held row of each order in the map.
    QHash<QString, qsizetype> heldAt;
    heldAt.reserve(held.size());
    for (qsizetype i = held.size() - 1; i >= 0; --i)
        heldAt.insert(rowKey(held[i].value(kId)), i);

    QJsonArray history;
    QSet<QString> seen;
    seen.reserve(incoming.size());
    for (const QJsonObject &row : incoming) {
        if (history.size() >= kTradingHistoryRows)
            break;
        const QString key = rowKey(row.value(kId));
        seen.insert(key);
        const auto found = heldAt.constFind(key);
        // The row takes its place from the incoming list, but its content may remain the held
        // record when advanceTradingOrder refuses the update.
        history.append(found == heldAt.constEnd() ? row : advanceTradingOrder(held[*found], row));
    }
    if (history.size() < kTradingHistoryRows) {
        // The ids of incoming rows past the cut still count as repeated.
        for (qsizetype i = history.size(); i < incoming.size(); ++i)
            seen.insert(rowKey(incoming[i].value(kId)));
        for (const QJsonObject &row : held) {
            if (history.size() >= kTradingHistoryRows)
                break;
            if (!seen.contains(rowKey(row.value(kId))))
                history.append(row);
        }
    }

    QJsonObject next = state;
    next.insert(kHistory, history);
    // A null or missing baskets keeps the held one; if neither side has it, null is stored.
    next.insert(QStringLiteral("baskets"),
                orNull(presentOr(execution.value(QStringLiteral("baskets")), state.value(QStringLiteral("baskets")))));
    const QJsonValue risk = execution.value(QStringLiteral("riskManager"));
    // The merge is one level deep: held {a: 1, b: 2} with update {b: 3} gives {a: 1, b: 3}. A
    // nested map is replaced whole, and a null in the update overwrites the held value.
    if (risk.isObject()) {
        QJsonObject merged = object(state.value(QStringLiteral("riskManager")));
        const QJsonObject update = risk.toObject();
        for (auto it = update.begin(); it != update.end(); ++it)
            merged.insert(it.key(), it.value());
        next.insert(QStringLiteral("riskManager"), merged);
    } else {
        next.insert(QStringLiteral("riskManager"), orNull(state.value(QStringLiteral("riskManager"))));
    }
    QJsonObject manual = object(state.value(kManual));
    const QJsonObject manualUpdate = object(execution.value(kManual));
    for (auto it = manualUpdate.begin(); it != manualUpdate.end(); ++it)
        manual.insert(it.key(), it.value());
    next.insert(kManual, manual);
    // Without a server time the device clock in milliseconds stands in, whereas a quote merge
    // stores null.
    next.insert(kServerTime, absent(serverTime) ? QJsonValue(deviceNowMillis()) : serverTime);
    return next;
}

namespace {
// The fields of an order record the rules read, each read once: reading a text out of a JSON
// map makes a new string, and the merge runs this for every row of every frame.
struct OrderFields {
    explicit OrderFields(const QJsonObject &record)
        : status(record.value(kStatus))
        , phase(record.value(kPhase))
        , statusText(status.isString() ? status.toString() : QString())
        , phaseIsSend(phase.isString() && phase.toString() == u"send")
    {
    }
    bool statusIs(QStringView text) const { return status.isString() && statusText == text; }
    bool final() const { return status.isString() && finalText(statusText); }
    // Holds the same five words as finalTradingStatus; a change to one list has to be made in the
    // other, or the two will disagree on which orders are finished.
    static bool finalText(const QString &s)
    {
        return s == u"filled" || s == u"partial" || s == u"placed" || s == u"applied" || s == u"rejected";
    }

    // Members are initialised in declaration order. statusText and phaseIsSend are computed from
    // status and phase, so these two must stay above them.
    QJsonValue status;
    QJsonValue phase;
    QString statusText;
    bool phaseIsSend;
};
} // namespace

// Returns either the held record unchanged or the offered one, never a blend apart from
// timing.request. Each test below can only refuse, so an update must pass them all: a held
// "filled" at updatedAt 100 outlasts a "checking" at 200.
QJsonObject advanceTradingOrder(const QJsonObject &current, const QJsonObject &next)
{
    if (next.isEmpty())
        return current;
    // Two records without an id count as the same order, since both read as null.
    if (!sameJson(orNull(next.value(kId)), orNull(current.value(kId))))
        return current;
    const QJsonValue generation = current.value(kGeneration);
    // Once the held record has a generation, the offered one must carry the same. A held record
    // without one accepts any.
    if (!absent(generation) && !sameJson(next.value(kGeneration), generation))
        return current;
    // A time that cannot be read counts as 0 and so loses to any positive held time. Equal times
    // go on to the status rules.
    const double nextAt = number(next.value(QStringLiteral("updatedAt"))).value_or(0);
    const double currentAt = number(current.value(QStringLiteral("updatedAt"))).value_or(0);
    if (nextAt < currentAt)
        return current;
    const OrderFields held(current);
    const OrderFields offered(next);
    // A final status can be replaced only by a record with that same status, which may still bring
    // other new fields.
    if (held.final() && !offered.statusIs(held.statusText))
        return current;
    // Only a final status settles "unknown"; even another "unknown" is refused.
    if (held.statusIs(u"unknown") && !offered.final())
        return current;
    // Once in the send phase, an order does not leave it: even a final status is refused if its
    // record lacks that phase.
    if (held.phaseIsSend && !offered.phaseIsSend)
        return current;
    if (held.statusIs(u"submitted") && offered.statusIs(u"preview"))
        return current;
    // From "preview" to "checking" the phase has to change; two missing phases count as equal.
    if (held.statusIs(u"preview") && offered.statusIs(u"checking") && sameJson(orNull(offered.phase), orNull(held.phase)))
        return current;

    // The held request timing outlives the update: held {request: 5} with offered {request: 9, x:
    // 12} gives {request: 5, x: 12}. When none is held, the offered record is returned with its
    // own timing.
    const QJsonValue request = object(current.value(kTiming)).value(kRequest);
    if (absent(request))
        return next;
    QJsonObject taken = next;
    QJsonObject timing = object(next.value(kTiming));
    timing.insert(kRequest, request);
    taken.insert(kTiming, timing);
    return taken;
}

} // namespace dez
