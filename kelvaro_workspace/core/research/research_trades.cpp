/*
 * Prepares the trades of a back-test report for use: filtered lists, page bounds, CSV text, the
 * JSON for reviewing one trade, and the trades that closed on a given day. Trades stay JSON
 * objects throughout, and fields are looked up by name at the moment of use. The count of a
 * filtered list is what the paging takes, and the CSV writes whatever list it is handed, in that
 * order.
 */
#include "kelvaro_workspace/core/research/research_trades.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_report.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// These are both the keys looked up in a trade and the header names, so their order fixes the
// order of cells in a row. The header is written unquoted, so a name must not contain a comma,
// quote or line break.
const QStringList kResearchCsvColumns{
    QStringLiteral("time"),      QStringLiteral("bull"),       QStringLiteral("signal"),       QStringLiteral("entry"),
    QStringLiteral("entryFill"), QStringLiteral("stop"),       QStringLiteral("target"),       QStringLiteral("riskCash"),
    QStringLiteral("units"),     QStringLiteral("outcome"),    QStringLiteral("exitTime"),     QStringLiteral("exitFill"),
    QStringLiteral("pnl"),       QStringLiteral("gross"),      QStringLiteral("costs"),        QStringLiteral("r"),
    QStringLiteral("bars"),      QStringLiteral("buyers"),     QStringLiteral("sellers"),      QStringLiteral("delta"),
    QStringLiteral("stopSource"), QStringLiteral("ambiguous"), QStringLiteral("realized"),     QStringLiteral("remainingUnits"),
    QStringLiteral("activeStop"), QStringLiteral("breakevenTime"),
};

// Only the exact text "Open" counts; a trade whose outcome is missing or of another type is
// treated as closed.
bool researchOpenTrade(const QJsonObject &trade)
{
    return trade.value(QStringLiteral("outcome")) == QJsonValue(QStringLiteral("Open"));
}

// Gives a quoted cell, empty for null or a missing key. The text =A1 comes out as "'=A1", while
// the number -5 stays "-5" because only JSON strings get the apostrophe. Inner quotes must be
// doubled before the outer ones are added, or those would be doubled too.
QString researchCsvCell(const QJsonValue &value)
{
    QString text = value.isUndefined() || value.isNull() ? QString() : plainJsonText(value);
    // A text from the server could be a formula to a spreadsheet; numbers and flags cannot.
    if (value.isString() && !text.isEmpty()) {
        const QChar lead = text.front();
        if (lead == u'=' || lead == u'+' || lead == u'-' || lead == u'@' || lead == u'\t' || lead == u'\r')
            text.prepend(u'\'');
    }
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QDate researchServiceDate(double seconds)
{
    // A time beyond the calendar falls on no day.
    if (!(std::abs(seconds) <= 8.64e12))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000) + 25200LL * 1000, QTimeZone::utc()).date();
}

} // namespace

// researchListedTrades compares against these exact texts and treats an unknown one as All, so a
// new filter needs its own branch there.
const QStringList &researchTradeFilters()
{
    static const QStringList filters{QStringLiteral("All"), QStringLiteral("Long"), QStringLiteral("Short"),
                                     QStringLiteral("Closed"), QStringLiteral("Open")};
    return filters;
}

QList<QJsonObject> researchListedTrades(const QJsonObject &report, const QString &filter)
{
    const QList<QJsonObject> trades = objects(report.value(QStringLiteral("trades")));
    QList<QJsonObject> listed;
    listed.reserve(trades.size());
    // Walks backwards, so the report's last trade is listed first. Short means not Long: a trade
    // whose bull is anything but true falls under it.
    for (auto it = trades.crbegin(); it != trades.crend(); ++it) {
        const bool bull = it->value(QStringLiteral("bull")) == QJsonValue(true);
        const bool open = researchOpenTrade(*it);
        const bool keep = filter == u"Long" ? bull : filter == u"Short" ? !bull : filter == u"Open" ? open
                        : filter == u"Closed" ? !open : true;
        if (keep)
            listed.append(*it);
    }
    return listed;
}

ResearchTradePage researchTradePage(int listed, int tradePage)
{
    ResearchTradePage page;
    // Rounds up, so one trade more than a full page opens a second page. An empty list still has
    // one page, which keeps the upper bound of the next clamp from falling below 0. A tradePage
    // past the end lands on the last page.
    page.pageCount = std::max(1, (listed + ResearchTradePage::kPerPage - 1) / ResearchTradePage::kPerPage);
    page.shown = std::clamp(tradePage, 0, page.pageCount - 1);
    page.first = page.shown * ResearchTradePage::kPerPage;
    page.count = std::clamp(listed - page.first, 0, int(ResearchTradePage::kPerPage));
    return page;
}

QString researchCsv(const QList<QJsonObject> &trades)
{
    QString out = kResearchCsvColumns.join(u',');
    // The 400 characters per trade are only an estimate to save reallocations; longer rows still
    // fit.
    out.reserve(out.size() + trades.size() * 400);
    for (const QJsonObject &trade : trades) {
        out += u'\n';
        for (qsizetype i = 0; i < kResearchCsvColumns.size(); ++i) {
            if (i)
                out += u',';
            out += researchCsvCell(trade.value(kResearchCsvColumns.at(i)));
        }
    }
    return out;
}

// A key that is missing from the result is left out of the request, since QJsonObject does not
// store Undefined values.
QJsonObject researchReviewRequest(const QJsonObject &result, const QJsonObject &trade, bool dark)
{
    return QJsonObject{
        {QStringLiteral("action"), QStringLiteral("review")},
        {QStringLiteral("instrument"), result.value(QStringLiteral("instrument"))},
        {QStringLiteral("timeframe"), result.value(QStringLiteral("timeframe"))},
        {QStringLiteral("theme"), dark ? QStringLiteral("dark") : QStringLiteral("light")},
        {QStringLiteral("trade"), trade},
    };
}

// Works on its own copy of the answer and replaces any instrument or name it came with.
QJsonObject researchReviewSetup(QJsonObject answer, const QJsonObject &result, const QString &strategyName)
{
    answer.insert(QStringLiteral("instrument"), result.value(QStringLiteral("instrument")));
    answer.insert(QStringLiteral("name"), strategyName);
    return answer;
}

// A trade matches by its exit or by any one of its partials, so it can belong to several days, yet
// it is added once per call because the search stops at the first match. Report order is kept,
// unlike in researchListedTrades.
QList<QJsonObject> researchTradesClosedOn(const QJsonObject &report, const QDate &day)
{
    QList<QJsonObject> closed;
    for (const QJsonObject &trade : objects(report.value(QStringLiteral("trades")))) {
        bool on = false;
        if (const std::optional<double> exit = number(trade.value(QStringLiteral("exitTime"))))
            on = researchServiceDate(*exit) == day;
        for (const QJsonObject &partial : objects(trade.value(QStringLiteral("partials")))) {
            if (on)
                break;
            if (const std::optional<double> time = number(partial.value(QStringLiteral("time"))))
                on = researchServiceDate(*time) == day;
        }
        if (on)
            closed.append(trade);
    }
    return closed;
}

} // namespace dez
