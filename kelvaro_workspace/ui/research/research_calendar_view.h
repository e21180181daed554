#pragma once

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>

class QWidget;

namespace dez {

class ResearchPage;

// The P&L Calendar section of the research page: one month of the shown result's days in a
// Sunday-first grid, the month's summary, every month of the run, and for a day with results a
// panel of its figures and the trades that closed on it (UTC+7 days).
QWidget *researchCalendar(ResearchPage *page);
// The day panel; ends when it closes.
QCoro::Task<> researchDayDetail(ResearchPage *page, QDate date, QJsonObject record);

} // namespace dez
