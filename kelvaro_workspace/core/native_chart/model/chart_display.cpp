/*
 * Works out what the chart shows around its bars: label positions, texts, price bounds, margins,
 * line colour and control visibility. The functions are independent of each other and keep no
 * state, so a result depends on the arguments alone. Numbers that are not finite are skipped,
 * answered with an empty result or refused with an exception, depending on the function. Settings
 * come from the NativeChartAppearance passed in, whose version selects between older and newer
 * rules for line colour and price padding.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_display.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"

#include <cmath>

namespace dez {

namespace {
constexpr double kLabelGap = 2;
constexpr double kLegacyMargin = 0.0967741935483871;
// nativeChartPriceBounds compares margins with this constant by ==, so the decimal text must be
// the very double that 3.0 / 31 gives.
static_assert(kLegacyMargin == 3.0 / 31);

// Points into the caller's list, so it is valid only during the call. order is the input index,
// which settles ties between equal centres.
struct Candidate {
    const NativeChartAxisLabel *label;
    qsizetype order;
};
} // namespace

// Without noOverlap, each usable label is centred and kept inside the axis, in input order. With
// it, labels are chosen by priority, then laid out by centre in two passes: forward to push them
// apart, backward to pull them inside the end. For axis 50 and 20-long labels centred at 25 and
// 40, the forward pass gives starts 15 and 37, the backward pass 8 and 30.
QList<NativeChartAxisLabelPlacement> nativeChartPlaceAxisLabels(const QList<NativeChartAxisLabel> &labels,
                                                                bool noOverlap, double axisLength)
{
    QList<NativeChartAxisLabelPlacement> placed;
    if (!std::isfinite(axisLength) || !(axisLength > 0))
        return placed;
    QList<Candidate> candidates;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const auto &l = labels[i];
        // A label longer than the axis must go here: centred() would otherwise call std::clamp
        // with an upper bound below the lower one, which is undefined.
        if (std::isfinite(l.center) && std::isfinite(l.extent) && l.extent > 0 && l.extent <= axisLength)
            candidates.append({&l, i});
    }
    auto centred = [&](const NativeChartAxisLabel &l) {
        return std::clamp(l.center - l.extent / 2, 0.0, axisLength - l.extent);
    };
    if (!noOverlap) {
        for (const auto &c : candidates)
            placed.append({c.label->id, centred(*c.label), c.label->extent});
        return placed;
    }
    // The stable sort lets the earlier label win among equal priorities.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.label->priority > b.label->priority; });
    QList<Candidate> taken;
    double used = 0;
    // A label that does not fit is passed over, not a reason to stop, so a shorter one of lower
    // priority can still be taken. On an axis of 100, after 60 is used, 45 plus the gap is refused
    // but 10 plus the gap fits.
    for (const auto &c : candidates) {
        const double need = c.label->extent + (taken.isEmpty() ? 0 : kLabelGap);
        if (used + need <= axisLength) {
            taken.append(c);
            used += need;
        }
    }
    std::sort(taken.begin(), taken.end(), [](const Candidate &a, const Candidate &b) {
        if (a.label->center != b.label->center)
            return a.label->center < b.label->center;
        return a.order < b.order;
    });
    QList<double> starts(taken.size());
    for (qsizetype i = 0; i < taken.size(); ++i) {
        double start = centred(*taken[i].label);
        if (i > 0)
            start = std::max(start, starts[i - 1] + taken[i - 1].label->extent + kLabelGap);
        starts[i] = start;
    }
    // Runs from the last label back, since each limit depends on the already corrected start of
    // its right neighbour. The selection kept the extents plus gaps within the axis, so this does
    // not push the first label below 0, rounding aside.
    for (qsizetype i = taken.size(); i-- > 0;) {
        const double limit = i + 1 < taken.size() ? starts[i + 1] - kLabelGap : axisLength;
        starts[i] = std::min(starts[i], limit - taken[i].label->extent);
    }
    for (qsizetype i = 0; i < taken.size(); ++i)
        placed.append({taken[i].label->id, starts[i], taken[i].label->extent});
    return placed;
}

NativeChartLastValueText nativeChartLastValueText(const QString &scaleText, QStringView symbolValueMode, int digits,
                                                  QStringView pricePrecision, std::optional<double> referenceClose,
                                                  double lastClose)
{
    if (digits < 0 || digits > 16 || (symbolValueMode != u"scale" && symbolValueMode != u"priceAndPercentage"))
        throw FormatError(QStringLiteral("Review the last-value display format."));
    // Formatted before the mode is looked at, so a precision that cannot be written throws in
    // scale mode too.
    const QString price = nativeChartFormatPrice(digits, pricePrecision, lastClose);
    if (symbolValueMode == u"scale")
        return {scaleText, std::nullopt};
    NativeChartLastValueText text{price, std::nullopt};
    if (std::isfinite(lastClose) && referenceClose && std::isfinite(*referenceClose) && *referenceClose != 0) {
        // Dividing by the absolute reference keeps the sign tied to the direction: from -50 to -40
        // gives +20.00%.
        const double p = (lastClose - *referenceClose) / std::fabs(*referenceClose) * 100;
        // A tiny reference can make the quotient overflow; the change is then left out.
        if (std::isfinite(p))
            text.change = (p > 0 ? QStringLiteral("+") : QString()) + QString::number(p, 'f', 2) + u'%';
    }
    return text;
}

QString nativeChartTitle(const NativeChartAppearance &appearance, const std::optional<QString> &description,
                         const QString &symbol)
{
    if (!appearance.showTitle())
        return QString();
    const QString name = description ? description->trimmed() : QString();
    // A missing or blank description falls back to the symbol, whatever the title format.
    if (name.isEmpty())
        return symbol;
    if (appearance.titleFormat() == u"symbol")
        return symbol;
    if (appearance.titleFormat() == u"symbolName")
        return symbol == name ? symbol : symbol + QStringLiteral(" \u00b7 ") + name;
    return name;
}

std::optional<NativeChartBarChange> nativeChartBarChange(const QList<Bar> &bars, qsizetype index)
{
    if (index < 0 || index >= bars.size())
        return std::nullopt;
    const double close = bars[index].close;
    // The first bar has no predecessor, so its own open is the reference: open 10 and close 12
    // give 2, or 20%.
    const double previous = index == 0 ? bars[index].open : bars[index - 1].close;
    if (!std::isfinite(close) || !std::isfinite(previous))
        return std::nullopt;
    NativeChartBarChange change{close - previous, std::nullopt};
    if (previous != 0)
        change.percent = change.change / std::fabs(previous) * 100;
    return change;
}

QStringList nativeChartWatermarkLines(bool watermarkTicker, bool watermarkInterval, bool watermarkDescription,
                                      const QString &ticker, const QString &interval,
                                      const std::optional<QString> &description)
{
    QStringList first;
    if (watermarkTicker && !ticker.trimmed().isEmpty())
        first.append(ticker.trimmed());
    if (watermarkInterval && !interval.trimmed().isEmpty())
        first.append(interval.trimmed());
    QStringList lines;
    auto add = [&](const QString &line) {
        if (line.isEmpty())
            return;
        // Exactly 300 characters stay whole; 301 become 299 plus the ellipsis, so a line never
        // exceeds 300 UTF-16 units.
        lines.append(line.size() > 300 ? line.left(299) + u'\u2026' : line);
    };
    add(first.join(QStringLiteral(", ")));
    if (watermarkDescription)
        add(description ? description->trimmed() : QString());
    return lines;
}

std::optional<NativeChartVisiblePrices> nativeChartVisiblePrices(const QList<Bar> &bars, qsizetype start,
                                                                 qsizetype end)
{
    std::optional<NativeChartVisiblePrices> prices;
    // The range is half-open and clipped to the list, so a start below 0 or an end past the last
    // bar is accepted.
    for (qsizetype i = std::max<qsizetype>(start, 0); i < std::min(end, bars.size()); ++i) {
        const Bar &b = bars[i];
        // A bar with an unusable close is left out as a whole, even if its low and high are
        // finite.
        if (!std::isfinite(b.low) || !std::isfinite(b.high) || !std::isfinite(b.close))
            continue;
        if (!prices)
            prices = NativeChartVisiblePrices{b.low, b.high};
        prices->low = std::min(prices->low, b.low);
        prices->high = std::max(prices->high, b.high);
    }
    return prices;
}

QString nativeChartSymbolLineColor(const NativeChartAppearance &appearance, bool dark, bool rising)
{
    if (appearance.symbolLineColor())
        return *appearance.symbolLineColor();
    if (appearance.appearanceVersion() == 2)
        return rising ? appearance.bullColor() : appearance.bearColor();
    const NativeChartColor ink(appearance.resolvedColor(u"textColor", dark));
    // withOpacity replaces the alpha, so the ink's own opacity has to be multiplied in. An opaque
    // ink gives 0.55 * 255 = 140.25, stored as 8c.
    return ink.withOpacity(ink.opacity() * 0.55);
}

NativeChartPriceBounds nativeChartPriceBounds(const NativeChartAppearance &appearance, double low, double high,
                                              double barSpacing, double plotHeight)
{
    if (!std::isfinite(low) || !std::isfinite(high) || low > high)
        throw FormatError(QStringLiteral("Invalid visible price range."));
    if (appearance.lockPriceToBarRatio() && std::isfinite(plotHeight) && plotHeight > 0 && std::isfinite(barSpacing)
        && barSpacing > 0) {
        const double middle = (low + high) / 2;
        // Ratio 0.5, height 400 and spacing 10 give a price height of 20, laid evenly around the
        // middle. The spread between low and high does not affect it.
        const double height = *appearance.priceToBarRatio() * plotHeight / barSpacing;
        return {middle - height / 2, middle + height / 2};
    }
    if (appearance.appearanceVersion() == 1 && appearance.marginTop() == kLegacyMargin
        && appearance.marginBottom() == kLegacyMargin) {
        // The floor of 0.01 keeps a flat range from collapsing: low and high both 5 give 4.99 to
        // 5.01.
        const double pad = std::max((high - low) * 0.12, 0.01);
        return {low - pad, high + pad};
    }
    // The floor grows with the price, because a fixed tiny span would be lost to rounding when
    // added to a large number.
    const double span = std::max({high - low, std::max(std::fabs(low), std::fabs(high)) * 1e-9, 1e-9});
    // The margins are shares of the padded height, not of the data, and must sum to less than 1.
    // For 100 to 150 with top 0.2 and bottom 0.3, padded is 50 / 0.5 = 100 and the bounds are 70
    // and 170.
    const double padded = span / (1 - appearance.marginTop() - appearance.marginBottom());
    return {low - appearance.marginBottom() * padded, high + appearance.marginTop() * padded};
}

double nativeChartRightMarginBars(const NativeChartAppearance &appearance, double barSpacing, double visibleBars)
{
    const QString &mode = appearance.rightMarginMode();
    if (mode == u"bars")
        return appearance.rightMargin();
    if (mode == u"percentage") {
        if (!std::isfinite(visibleBars) || visibleBars < 0)
            throw NativeChartArgumentError(
                QStringLiteral("Percentage margin requires the visible bar count or plot width."));
        return visibleBars * appearance.rightMargin() / 100;
    }
    // Any other mode is taken as pixels: 40 pixels at spacing 8 are 5 bars. Without a usable
    // spacing the margin is 0.
    return std::isfinite(barSpacing) && barSpacing > 0 ? appearance.rightMargin() / barSpacing : 0;
}

bool nativeChartControlsVisible(QStringView mode, bool hovered)
{
    if (mode == u"always")
        return true;
    if (mode == u"hover")
        return hovered;
    if (mode == u"never")
        return false;
    throw FormatError(QStringLiteral("Unknown chart control visibility."));
}

} // namespace dez
