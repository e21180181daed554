#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace dez::testing {

class DocumentRoutes;
class TerminalRoutes;

// The hosted workspace terminal's chart on a server double: POST "/api/mobile/chart" answers the
// snapshot of the body's "instrument" and "timeframe" with the latest "quote", the "alerts"
// report of the body's "rules" and "cursors", "alertWatch" and "drawingsRevision"; GET
// "/api/mobile/chart" answers the access probe. A body with "historical" true answers a history
// page: at most `historyPage` candles of the timeframe before the body's "before" (epoch seconds),
// none before `historyStart`. A price rule ({"id", "kind": "price", "enabled",
// "price"}) fires once per candle that reaches its price; tests add report entries of their own.
class WorkspaceChartRoutes {
public:
    explicit WorkspaceChartRoutes(ServerDouble &server);
    WorkspaceChartRoutes(const WorkspaceChartRoutes &) = delete;
    WorkspaceChartRoutes &operator=(const WorkspaceChartRoutes &) = delete;

    // The candles of a request; by default 60 candles of the timeframe up to now at `price`.
    std::function<QJsonObject(const QJsonObject &request)> candles;
    QHash<QString, double> price{{QStringLiteral("XAU_USD"), 2000},
                                 {QStringLiteral("EUR_USD"), 1.08421},
                                 {QStringLiteral("GBP_USD"), 1.26547},
                                 {QStringLiteral("USD_JPY"), 151.326}};
    // Report entries added to every answer after those of the price rules.
    QJsonArray alerts;
    QString alertWatch = QStringLiteral("server");
    std::optional<qint64> drawingsRevision = 1;
    bool tradeable = true;
    // The GET answer: the study defaults, which the compact terminal reads and the probe ignores.
    QJsonObject studyDefaults{{QStringLiteral("kelvaro"), QJsonObject{{QStringLiteral("length"), 20}}},
                              {QStringLiteral("velmora"), QJsonObject{{QStringLiteral("length"), 14}}},
                              {QStringLiteral("strategy"), QJsonObject()}};

    // History pages: the size of one page and the oldest candle time the server has (by default
    // 2000 candles of the timeframe back from now).
    int historyPage = 500;
    std::optional<double> historyStart;

    QJsonObject chartAnswer(const QJsonObject &request) const;
    // The close of the last snapshot answered for an instrument, else its `price`.
    double lastClose(const QString &instrument) const { return m_lastClose.value(instrument, price.value(instrument, 0)); }
    QJsonObject historyAnswer(const QJsonObject &request) const;

private:
    mutable QHash<QString, double> m_lastClose;
    QJsonArray priceAlerts(const QJsonObject &request, const QJsonObject &chart) const;
};

// Why the demo's server holds its momentum alert back.
inline const QString kDemoHoldReason = QStringLiteral("The momentum study is not on this chart.");

// The chart-price stream of the demo: each open socket of "/api/market/stream" gets a "price"
// frame of its "instrument" every second, a few spreads around the instrument's price of the
// moment (`priceOf` gives 0 for an instrument the demo does not quote).
void addChartPriceDemo(ServerDouble &server, std::function<double(const QString &instrument)> priceOf);

// The demo's terminal chart: the compact terminal's candles with the quote and alert parts, and
// the workspace documents with a gold price alert at the live price, which fires on the first
// chart answer and with each new candle, and a momentum alert the server holds back.
// The demo's workspace documents, which later demo routes add to.
DocumentRoutes &addWorkspaceChartDemo(ServerDouble &server, TerminalRoutes &terminal);

} // namespace dez::testing
