/*
 * Works out the texts, colours, numbers and rectangles of a profile's head and of a trader card;
 * nothing is painted here. The functions keep no state between calls, so equal arguments give
 * equal results, and the one shared object is a constant English locale. The painted cover takes
 * two steps: a text is hashed to a seed, and the seed drives a small generator that lays out the
 * candles. The chart helpers map plain values into a box whose y grows downwards.
 */
#include "kelvaro_workspace/core/social/profile_head_rules.h"

#include "kelvaro_workspace/core/base/creators_media.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/social/trader_card.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Fixed to US English so that digit grouping and month names do not follow the system's language.
// Built once, on the first call.
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// One digit before the point keeps one decimal (1.2K), more keep none (12K).
QString shortForm(double scaled, const QString &suffix)
{
    // 1.234 gives "1.2" and 2.04 gives "2", as a zero decimal is dropped. 9.96 rounds to 10 and
    // takes the whole-number form below.
    if (scaled < 10) {
        const double tenths = std::round(scaled * 10) / 10;
        if (tenths < 10)
            return QString::number(tenths, 'f', std::fmod(tenths, 1.0) == 0 ? 0 : 1) + suffix;
    }
    return QString::number(std::round(scaled), 'f', 0) + suffix;
}

} // namespace

QString profileCount(qint64 n)
{
    // Negative numbers also end here, so they are grouped in full and never shortened.
    if (n < 10000)
        return english().toString(n);
    static const std::pair<double, const char16_t *> steps[] = {{1e12, u"T"}, {1e9, u"B"}, {1e6, u"M"}, {1e3, u"K"}};
    // Units run from large to small, so the first one not above n is the right one and steps[i -
    // 1] is the next larger. Trillions have no larger unit and stay in T.
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto &[unit, suffix] = steps[i];
        if (double(n) < unit)
            continue;
        const double scaled = double(n) / unit;
        // 999,999 rounds up to a whole million rather than "1000K".
        if (std::round(scaled) >= 1000 && i > 0)
            return shortForm(std::round(scaled) / 1000, QString::fromUtf16(steps[i - 1].second));
        return shortForm(scaled, QString::fromUtf16(suffix));
    }
    return english().toString(n);
}

QString profilePercent(std::optional<double> value)
{
    // NaN and infinity have no integer value, so they must be caught before the cast below.
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    return QString::number(qint64(std::round(*value))) + u'%';
}

quint32 profileAvatarColour(const QJsonObject &profile)
{
    // A missing or non-text avatar reads as an empty string and gets the last colour, like an
    // unknown word.
    const QString word = profile.value(QStringLiteral("avatar")).toString();
    if (word == u"violet")
        return 0xFF8154D2;
    if (word == u"teal")
        return 0xFF1495A0;
    if (word == u"amber")
        return 0xFFBF8A39;
    return 0xFF2864ED;
}

QString profileMediaPath(const QJsonObject &profile, const QString &key)
{
    const QJsonValue value = profile.value(key);
    if (!value.isString() || !creatorsMediaPath(value.toString()))
        return QString();
    return value.toString();
}

QString profileInitials(const QString &name)
{
    const QString initials = feedOwnerInitials(name);
    return initials.isEmpty() ? QStringLiteral("K") : initials;
}

double ProfileTopGeometry::collapsed(double offset) const
{
    // std::clamp needs its upper bound not to be below the lower one, hence a negative range
    // counts as 0.
    return std::clamp(offset, 0.0, std::max(0.0, range()));
}

double ProfileTopGeometry::titleOpacity(double offset) const
{
    return std::clamp((collapsed(offset) - (range() - 26)) / 26, 0.0, 1.0);
}

double ProfileTopGeometry::coverVisible(double offset) const
{
    // The cover's bottom edge moves up with the collapse but stops at minExtent, which leaves a
    // bar of that height.
    return std::clamp(coverBottom() - collapsed(offset), minExtent(), coverBottom());
}

int traderCoverNumber(const QString &text)
{
    // The product may wrap in 32 bits without harm, since only the low 30 bits are kept. The mask
    // also keeps the returned int from being negative.
    quint32 seed = 7;
    for (const QChar unit : text)
        seed = (seed * 31 + unit.unicode()) & 0x3FFFFFFF;
    return int(seed);
}

QList<CoverCandle> traderCoverCandles(int seed, QSizeF box)
{
    const double w = box.width();
    const double h = box.height();
    QList<CoverCandle> candles;
    if (w <= 0 || h <= 0)
        return candles;
    // One candle more than the width needs, so the row runs past the right edge: at width 400 the
    // last of 23 starts at x 423.
    const int n = int(std::ceil(w / 19)) + 1;
    quint32 s = seed == 0 ? 1u : quint32(seed);
    // Advances s and returns it as a fraction from 0 to 1. Each candle draws three times, for
    // close, upper wick and lower wick; another order or number of draws changes the whole cover
    // of a given seed.
    const auto draw = [&s] {
        s = (s * 1103515245u + 12345u) & 0x7FFFFFFFu;
        return double(s) / 2147483647.0;
    };
    double previous = 0.8 * h;
    // Negative because smaller y is higher: over all n candles the drift lifts the row by 0.52 of
    // the height, before chance and the clamp.
    const double drift = -0.52 * h / n;
    for (int i = 0; i < n; ++i) {
        const double r1 = draw();
        const double close = std::clamp(previous + (r1 - 0.5) * 0.3 * h + drift, 0.14 * h, 0.88 * h);
        const double top = std::min(previous, close);
        const double bottom = std::max(previous, close);
        const double wickTop = top - draw() * 0.1 * h;
        const double wickBottom = bottom + draw() * 0.1 * h;
        const double x = 19.0 * i + 5;
        // The extra 1.5 keeps a body visible when it opens and closes at the same y.
        candles.append({QRectF(x, top, 11, bottom + 1.5 - top), QLineF(x + 5.5, wickTop, x + 5.5, wickBottom), close < previous});
        previous = close;
    }
    return candles;
}

namespace trader_card_texts {

QString readByDez(const TraderCard *card)
{
    if (!card)
        return QStringLiteral("Read by Dez from their broker account.");
    QStringList parts{QStringLiteral("Read by Dez from their ") + (card->real() ? u"real" : u"demo") + QStringLiteral(" account"),
                      QStringLiteral("Closed trades in ") + english().toString(card->month(), QStringLiteral("MMMM yyyy"))};
    if (const auto checked = card->checkedAt())
        parts.append(QStringLiteral("as of ") + english().toString(*checked, QStringLiteral("d MMM, HH:mm")));
    return parts.join(QStringLiteral(" · "));
}

QString winRateHeadline(std::optional<double> winRate)
{
    if (!winRate)
        return QStringLiteral("Not known yet");
    return *winRate >= 50 ? QStringLiteral("More wins than losses") : QStringLiteral("More losses than wins");
}

QString busiestHours(std::optional<int> hour)
{
    if (!hour)
        return QStringLiteral("No times yet");
    const auto twoDigits = [](int h) { return QStringLiteral("%1:00").arg(h, 2, 10, QChar(u'0')); };
    // The modulo turns the end of hour 23 into 00:00.
    return QStringLiteral("Busiest ") + twoDigits(*hour) + QStringLiteral(" to ") + twoDigits((*hour + 1) % 24);
}

QString tradesPerDay(int trades, int tradingDays)
{
    if (tradingDays <= 0)
        return QStringLiteral("No trading day yet");
    const double each = double(trades) / tradingDays;
    const QString figure = each < 10 ? QString::number(std::round(each * 10) / 10, 'f', 1)
                                     : QString::number(std::round(each), 'f', 0);
    return QStringLiteral("About ") + figure + QStringLiteral(" trades on a trading day");
}

int splitPercent(double share)
{
    // Derive the other side as 100 minus this one: 0.625 and 0.375 rounded apart give 63 and 38,
    // which add up to 101.
    return int(std::round(share * 100));
}

QString tradeCount(int trades)
{
    return QString::number(trades) + (trades == 1 ? QStringLiteral(" trade") : QStringLiteral(" trades"));
}

} // namespace trader_card_texts

BadgeGrid BadgeGrid::forWidth(double width)
{
    BadgeGrid grid;
    // n tiles with n - 1 gaps of 12 fill the width, so width + 12 is n times a tile plus its gap.
    // A step of 188 thus leaves tiles of at least 176, unless the minimum of two columns forces
    // narrower ones.
    grid.columns = std::max(2, int(std::floor((width + 12) / 188)));
    grid.tileWidth = (width - 12.0 * (grid.columns - 1)) / grid.columns;
    return grid;
}

int calendarLeadingCells(int firstDayOfWeek)
{
    return std::clamp(firstDayOfWeek, 1, 7) - 1;
}

double calendarCellOpacity(int trades, int busiest)
{
    // With a busiest day of 0 or 1 there is nothing to grade, and a division by zero is avoided.
    if (busiest > 1)
        return 0.45 + 0.55 * double(trades) / busiest;
    return 1.0;
}

SparkShape SparkShape::of(const QList<double> &values, QSizeF box)
{
    SparkShape shape;
    if (values.isEmpty())
        return shape;
    const double h = box.height();
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const double low = *lo;
    double range = *hi - low;
    // Equal values would divide by zero; a range of 1 puts them all on the lower inset.
    if (range < 1e-9)
        range = 1;
    const auto y = [&](double v) { return (h - 4) - (v - low) / range * (h - 8); };
    // Values 5 and 6 in a box 96 high would put zero at y 532, so it is held at the bottom edge,
    // 96.
    shape.zeroY = std::clamp(y(0), 0.0, h);
    const qsizetype n = values.size();
    for (qsizetype i = 0; i < n; ++i)
        shape.points.append({n > 1 ? double(i) / double(n - 1) * box.width() : 0.0, y(values[i])});
    return shape;
}

QList<HourBar> traderHourBars(const QList<int> &counts, QSizeF box)
{
    QList<HourBar> bars;
    const int most = counts.isEmpty() ? 0 : *std::max_element(counts.begin(), counts.end());
    const double slot = box.width() / 24;
    const double barWidth = std::max(slot - 3, 2.0);
    for (int i = 0; i < 24; ++i) {
        // Hours beyond the end of a short list count as 0, and entries after the 24th get no bar,
        // though they still count towards the peak.
        const int count = i < counts.size() ? counts[i] : 0;
        const double f = most > 0 ? double(count) / most : 0;
        // An hour without trades keeps a stub 3 pixels high, and its unset opacity tells it from a
        // real bar.
        const double height = std::max(f * box.height(), 3.0);
        HourBar bar{QRectF(slot * i + (slot - barWidth) / 2, box.height() - height, barWidth, height), std::nullopt};
        if (count > 0)
            bar.opacity = 0.4 + 0.6 * f;
        bars.append(bar);
    }
    return bars;
}

} // namespace dez
