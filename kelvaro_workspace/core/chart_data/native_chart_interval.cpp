/*
 * Splits a timeframe code into a unit letter and a decimal count, and gives their product unless
 * it passes 31 days.
 */
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"

namespace dez {

namespace {
constexpr qint64 kLongest = 2678400; // 31 days
}

std::optional<int> nativeChartIntervalSeconds(const QString &timeframe)
{
    QString code = timeframe;
    if (code == u"D")
        code = QStringLiteral("D1");
    else if (code == u"W")
        code = QStringLiteral("W1");
    // Also turns away the empty text, for which front() would not be valid, and a bare M or H.
    if (code.size() < 2)
        return std::nullopt;

    qint64 unit = 0;
    switch (code.front().unicode()) {
    case u'M': unit = 60; break;
    case u'H': unit = 3600; break;
    case u'D': unit = 86400; break;
    case u'W': unit = 604800; break;
    default: return std::nullopt;
    }

    qint64 count = 0;
    for (qsizetype i = 1; i < code.size(); ++i) {
        const char16_t c = code.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        count = count * 10 + (c - u'0');
        if (count > kLongest) // also keeps a long run of digits from overflowing
            return std::nullopt;
    }
    if (count < 1)
        return std::nullopt;
    // The count can be 2678400 here, and times 604800 that is about 1.6 million million, so the
    // product needs 64 bits.
    const qint64 seconds = count * unit;
    if (seconds > kLongest)
        return std::nullopt;
    return int(seconds);
}

} // namespace dez
