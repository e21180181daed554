#pragma once

#include <QCoroTask>
#include <QJsonObject>

class QWidget;

namespace dez {

class ResearchPage;

// The Trades section of the research page: the shown report's trades, last first, with the
// filter, twenty a page and "Copy CSV"; a table on the desktop, rows that open a detail panel on
// phones. Both can open a trade's historical setup once the server has prepared its review.
QWidget *researchTrades(ResearchPage *page);
// One trade as a three-line row; a tap opens its detail panel.
QWidget *researchTradeTile(ResearchPage *page, const QJsonObject &trade);
// The detail panel of one trade; ends when it closes.
QCoro::Task<> researchTradeDetail(ResearchPage *page, QJsonObject trade);
// The desktop table's "View setup": one review at a time, until the setup page it opened closes.
QCoro::Task<> researchOpenDesktopSetup(ResearchPage *page, QJsonObject trade);
// Copies every trade of the report as CSV, whatever the filter and page.
QCoro::Task<> researchCopyTrades(ResearchPage *page);

} // namespace dez
