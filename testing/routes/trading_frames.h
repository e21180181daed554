#pragma once

#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/trading/trading_command_hub.h"
#include "testing/routes/api_routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace dez::testing {

// The account the trading stream and command channel tests speak for.
inline const QString kTradingAccount = QStringLiteral("acc-1");
inline const QString kTradingLogin = QStringLiteral("5001234");
inline const QString kTradingServer = QStringLiteral("Kelvaro-Demo");
inline const QString kTradingInstrument = QStringLiteral("XAU_USD");
inline const QString kTradingSymbol = QStringLiteral("XAUUSD");
inline const QString kTradingStreamPath = QStringLiteral("/api/trading/stream");
inline const QString kTradingCommandsPath = QStringLiteral("/api/trading/commands");

QString frameText(const QJsonObject &frame);
// An ISO 8601 time text in UTC with milliseconds.
QString isoTime(qint64 epochMs);

// A "quote" frame of the trading stream.
QJsonObject quoteFrame(qint64 sequence, qint64 quoteTimeMs, const QString &symbol = kTradingSymbol,
                       const QString &login = kTradingLogin, const QString &server = kTradingServer);
// An "execution" frame of the trading stream.
QJsonObject streamExecutionFrame(qint64 sequence, const QJsonArray &history, const QString &login = kTradingLogin,
                                 const QString &server = kTradingServer);
// The command channel's readiness frame with that lifetime.
QJsonObject commandReadyFrame(const QString &generation, qint64 lifetimeMs, const QString &login = kTradingLogin,
                              const QString &server = kTradingServer);
QJsonObject commandExecutionFrame(qint64 sequence, const QString &generation, const QJsonArray &history,
                                  const QString &login = kTradingLogin, const QString &server = kTradingServer);
// One order record of the execution history.
QJsonObject orderRecord(const QString &id, const QString &status, const QString &phase = QStringLiteral("send"),
                        qint64 updatedAt = 0);

// The trading read's answer for one account: a ready book, a quote of the symbol at `bid` and
// `bid + spread` stamped `now`, the manual object and history given, no positions.
QJsonObject tradingStateAnswer(const QString &accountId, const QJsonValue &login, const QJsonValue &server, qint64 now,
                               const QString &generation, const QJsonObject &manual, const QString &symbol, double bid,
                               double spread, const QJsonArray &history);
// One preview record as the server keeps it, priced from the same quote.
QJsonObject previewOrderRecord(const QString &id, const QString &generation, const QJsonObject &input, qint64 now, double bid,
                               double spread, qint64 lifetimeMs = 30000);

// A server client on the server double, signed in, with the account selected and the command
// hub of this system behind it.
class TradingFixture {
public:
    explicit TradingFixture(CommandHubTiming timing = {});
    ~TradingFixture();

    // The trading read that turns the command channel on, answered and observed.
    bool enableCommandChannel(const QString &generation = QStringLiteral("g1"));
    TradingCommandHub *hub() const;

    bool started = false;
    ApiServerDouble server;
    std::shared_ptr<MemoryVault> tradingVault = std::make_shared<MemoryVault>();
    std::unique_ptr<DezApi> api;
};

} // namespace dez::testing
