#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace dez {

// The filters of the research trades list, in the order the drop-down offers them.
const QStringList &researchTradeFilters();

// The report's trades, last first, that pass the filter ("All", "Long", "Short", "Closed", "Open").
QList<QJsonObject> researchListedTrades(const QJsonObject &report, const QString &filter);

// One page of a list of trades, twenty to a page.
struct ResearchTradePage {
    static constexpr int kPerPage = 20;
    int pageCount = 1;
    int shown = 0; // the page on screen, the asked page kept within the pages there are
    int first = 0; // index of its first trade
    int count = 0; // trades on it
};
ResearchTradePage researchTradePage(int listed, int tradePage);

// The trades as CSV: a header of the 26 columns, then one line per trade, every cell quoted.
// A text cell that a spreadsheet would read as a formula starts with a quote mark instead.
QString researchCsv(const QList<QJsonObject> &trades);

// The body that asks the server to prepare the historical setup of one trade.
QJsonObject researchReviewRequest(const QJsonObject &result, const QJsonObject &trade, bool dark);
// What the setup terminal shows of the server's answer: the answer with the market of the result
// shown and the strategy's name.
QJsonObject researchReviewSetup(QJsonObject answer, const QJsonObject &result, const QString &strategyName);

// The trades that closed wholly or partly on the UTC+7 day, in the report's order.
QList<QJsonObject> researchTradesClosedOn(const QJsonObject &report, const QDate &day);

} // namespace dez
