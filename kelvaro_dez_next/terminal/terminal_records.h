#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez::terminal {

// One market the compact terminal trades.
struct TerminalMarket {
    QString instrument;
    QString name;
};

// The four markets, in the order the market selector offers them.
const QList<TerminalMarket> &terminalMarkets();
bool supportedMarket(const QString &instrument);

// An integer server time in epoch milliseconds at most 5 s ahead of the corrected clock and
// younger than the window.
bool recent(const QJsonValue &value, qint64 windowMs = 30000);
// The number when it is finite and within [min, max]; throws FormatError "Incomplete broker values.".
double finite(const QJsonValue &value, double min = 0, double max = 1e12);
// A text of 36 lower-case hexadecimal digits and dashes.
bool uuid(const QJsonValue &value);
// The broker symbol names this market: the instrument without underscores as its start, or a
// GOLD symbol for gold.
bool matchingSymbol(const QString &instrument, const QString &symbol);

// A quote time (ISO 8601 text) at most 5 s ahead of the corrected clock and younger than 15 s.
bool freshQuoteTime(const QJsonValue &time);

// A JSON integer (a whole number written as 2.0 counts); none otherwise.
std::optional<qint64> integerValue(const QJsonValue &value);

// The verified snapshot of one account and market. The maps are copies of the answers that no
// one can change (QJsonObject copies are deep values); every getter reads them again.
class TerminalState {
public:
    // Throws FormatError for an answer that is incomplete, stale or of another account or engine.
    static TerminalState parse(const DezAccount &account, const QString &instrument, const QString &symbol,
                               const QJsonObject &trading, const QJsonObject &automation, const QJsonObject &bots);

    const DezAccount &account() const { return m_account; }
    const QString &instrument() const { return m_instrument; }
    const QString &symbol() const { return m_symbol; }
    const QJsonObject &trading() const { return m_trading; }
    const QJsonObject &automation() const { return m_automation; }
    const QJsonObject &engine() const { return m_engine; }
    const QDateTime &receivedAt() const { return m_receivedAt; }

    // Getters that expect a map throw FormatError (empty message) on any other value.
    QString generation() const;
    QJsonObject manual() const;
    QJsonObject totals() const;
    QJsonObject quote() const;
    QJsonObject spec() const;
    QJsonObject remote() const;
    QJsonObject suite() const;
    bool oneActive() const;
    bool fresh() const;
    bool freshQuote() const;
    // The sentence that keeps a manual order from being prepared now, or none.
    std::optional<QString> blocker() const;

private:
    DezAccount m_account;
    QString m_instrument;
    QString m_symbol;
    QJsonObject m_trading;
    QJsonObject m_automation;
    QJsonObject m_engine;
    QDateTime m_receivedAt;
};

// One broker request as the server reports it.
class TradeIntent {
public:
    static TradeIntent parse(const QJsonObject &record, const TerminalState &state, const QString &id);

    const QJsonObject &order() const { return m_order; }
    QString id() const;
    QString status() const;
    QString generation() const;
    qint64 expiresAt() const;
    bool expired() const;
    bool terminal() const;
    bool reviewed() const;
    QJsonObject input() const;
    QJsonObject plan() const;
    QString message() const;
    QString signature() const;

private:
    QJsonObject m_order;
};

// Statuses of a request that the server will not change any more.
bool terminalStatus(const QString &status);

// The member's ticket values.
struct TradeDraft {
    QString side;
    double lots = 0;
    double stopPoints = 0;
    double rewardRatio = 0;
    double commission = 0;
    qint64 slippagePoints = 0;

    // The request input for this state's market, keys in the order the server reads them; throws
    // FormatError with a sentence.
    OrderedJson input(const TerminalState &state) const;
};

// The chart defaults and the member's saved preferences, read at start.
struct TerminalSeed {
    QJsonObject defaults;
    QJsonObject preferences;
    JsonKeyOrder defaultsOrder; // how the defaults' answer wrote its keys
};

} // namespace dez::terminal
