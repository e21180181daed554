/*
 * Decides whether a feed post can open a chart, and which one. Both texts must match exactly, in
 * upper case, and one bad field is enough to give no target.
 */
#include "kelvaro_workspace/core/feed/research_chart_target.h"

#include "kelvaro_workspace/core/base/json_readers.h"

namespace dez {

namespace {

// Accepts the listed frames as they stand, then "M" with a minute count. "M05" parses as 5 but is
// written back as "M5", so it fails the comparison; "M" alone fails in toInt.
bool validTimeframe(const QString &timeframe)
{
    static const QStringList fixed{QStringLiteral("D"),  QStringLiteral("H1"), QStringLiteral("H2"),
                                   QStringLiteral("H3"), QStringLiteral("H4"), QStringLiteral("H6"),
                                   QStringLiteral("H8"), QStringLiteral("H12")};
    if (fixed.contains(timeframe))
        return true;
    // Stops unlisted names such as "H5" or "D1" before their digits are read.
    if (!timeframe.startsWith(u'M'))
        return false;
    bool ok = false;
    const int minutes = timeframe.mid(1).toInt(&ok);
    // Written back exactly: no sign, no leading zeros, no spaces.
    return ok && minutes >= 1 && minutes <= 1439 && timeframe == u'M' + QString::number(minutes);
}

} // namespace

std::optional<ResearchChartTarget> dezResearchChartTarget(const QJsonObject &post)
{
    static const QStringList instruments{QStringLiteral("XAU_USD"), QStringLiteral("EUR_USD"),
                                         QStringLiteral("GBP_USD"), QStringLiteral("USD_JPY")};
    const QString instrument = textValue(post.value(u"instrument"));
    const QString timeframe = textValue(post.value(u"timeframe"));
    if (!instruments.contains(instrument) || !validTimeframe(timeframe))
        return std::nullopt;
    return ResearchChartTarget{instrument, timeframe};
}

} // namespace dez
