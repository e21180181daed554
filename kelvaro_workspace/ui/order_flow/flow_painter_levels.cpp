// The price-level layers of the flow painter: volume profile, profile lines, session levels, VWAP
// and its bands, untested bar POCs, with their price-scale tags.
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace dez::flow {

namespace {
// A missing key, a non-number and a number that is not finite all give an empty result, so callers
// can tell an absent level from a level at 0.
std::optional<double> profileNumber(const QJsonObject &profile, QStringView key)
{
    const QJsonValue value = profile.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}
} // namespace

double FlowPainter::profileGroup() const
{
    return std::max(std::floor(flowNum(m_in.snapshot.value(u"group"))), 1.0);
}

// Each stored edge is the lower side of a row, so half a group is added to put the level in the
// row's middle: with a group of 10, a POC of 1000 becomes 1005. An absent edge is left out, so
// callers go by label, not by position.
QList<QPair<QString, double>> FlowPainter::profileValues() const
{
    const QJsonObject profile = flowObject(m_in.snapshot.value(u"profile"));
    const double half = profileGroup() / 2;
    QList<QPair<QString, double>> values;
    for (const auto &[label, key] : {std::pair{QStringLiteral("POC"), u"poc"}, std::pair{QStringLiteral("VAH"), u"vah"},
                                     std::pair{QStringLiteral("VAL"), u"val"}}) {
        if (const auto edge = profileNumber(profile, key))
            values.append({label, *edge + half});
    }
    return values;
}

// The last session counts as the current one and the one before it as the prior. A single session
// gives only Open, High and Low. m_in.series must be set.
QList<FlowPainter::Level> FlowPainter::sessionValues() const
{
    QList<Level> values;
    const QList<QJsonObject> &sessions = m_in.series->sessions();
    if (sessions.isEmpty())
        return values;
    const auto number = [](const QJsonObject &session, QStringView key) { return flowNum(session.value(key)); };
    if (sessions.size() >= 2) {
        const QJsonObject &prior = sessions.at(sessions.size() - 2);
        values.append({QStringLiteral("PDH"), number(prior, u"high"), muted()});
        values.append({QStringLiteral("PDL"), number(prior, u"low"), muted()});
        values.append({QStringLiteral("PDC"), number(prior, u"close"), muted()});
    }
    const QJsonObject &current = sessions.last();
    values.append({QStringLiteral("Open"), number(current, u"open"), muted()});
    values.append({QStringLiteral("High"), number(current, u"high"), flowAlpha(buy(), 0.8)});
    values.append({QStringLiteral("Low"), number(current, u"low"), flowAlpha(sell(), 0.8)});
    return values;
}

// The first pass gathers the rows in view and their largest total, the second draws bars from the
// plot's left edge against that total. The longest visible row therefore fills the width, and
// lengths change as the view moves.
void FlowPainter::volumeProfile(QPainter &canvas, bool overHeat)
{
    const FlowLayout &layout = m_in.layout;
    const QRectF plot = layout.plot;
    const QJsonObject profile = flowObject(m_in.snapshot.value(u"profile"));
    const QJsonArray rows = profile.value(u"rows").toArray();
    if (rows.isEmpty())
        return;
    const double group = profileGroup();
    const double width = std::min(plot.width() * 0.12, 96.0);
    struct Row {
        double lower = 0;
        double total = 0;
    };
    QList<Row> inView;
    double most = 0;
    for (const QJsonValue &value : rows) {
        const QJsonArray row = value.toArray();
        if (!value.isArray() || row.size() < 3)
            continue;
        const double lower = flowNum(row.at(0));
        // A row that just touches the price range is kept: with a group of 10 and a low of 1000,
        // the row at 990 stays and one at 989 goes.
        if (lower + group < layout.low || lower > layout.high)
            continue;
        const double total = flowNum(row.at(1)) + flowNum(row.at(2));
        inView.append({lower, total});
        most = std::max(most, total);
    }
    if (!(most > 0))
        return;
    // At one pixel per price unit a group of 10 has a pitch of 10: m is 9, leaving a pixel between
    // rows, and thickness stops at 6. Under 4 px that gap is given up, and m stays at 1 or more so
    // that thin rows still show.
    const double pitch = (plot.bottom() - plot.top()) * group / (layout.high - layout.low);
    const double m = std::max(pitch >= 4 ? pitch - 1 : pitch, 1.0);
    const double thickness = std::min(m, 6.0);
    const auto poc = profileNumber(profile, u"poc");
    const auto vah = profileNumber(profile, u"vah");
    const auto val = profileNumber(profile, u"val");
    const QColor grey = QColor::fromRgba(m_in.dark ? 0xFFB9C4D6 : 0xFF44546A);
    std::optional<double> lastTop;
    double lastLength = 0;
    canvas.setRenderHint(QPainter::Antialiasing, false);
    for (const Row &row : std::as_const(inView)) {
        const double length = width * row.total / most;
        if (length < 0.5)
            continue;
        double top = layout.y(row.lower + group);
        if (pitch < 1) {
            // Several rows share a pixel row: the longest of them stands for all.
            top = std::floor(top);
            if (lastTop && *lastTop == top && length <= lastLength)
                continue;
        }
        lastTop = top;
        lastLength = length;
        const QRectF rect(QPointF(plot.left(), top + (m - thickness) / 2),
                          QSizeF(length, thickness));
        if (overHeat)
            canvas.fillRect(rect, flowAlpha(bg(), 0.5));
        QColor fill;
        // The raw edge is compared, without the half group profileValues adds, because row.lower
        // is a lower edge too. The value area needs both of its edges and includes the rows at
        // both.
        if (poc && row.lower == *poc)
            fill = flowAlpha(flowGold(), 0.9);
        else if (vah && val && *val <= row.lower && row.lower <= *vah)
            fill = flowAlpha(grey, 0.42);
        else
            fill = flowAlpha(grey, 0.2);
        canvas.fillRect(rect, fill);
    }
}

void FlowPainter::profileLines(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const QRectF plot = layout.plot;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const auto &[label, price] : profileValues()) {
        const double y = layout.y(price);
        if (y < plot.top() || y > plot.bottom())
            continue;
        if (label == u"POC") {
            canvas.setPen(QPen(flowAlpha(flowGold(), 0.75), 1.1));
            canvas.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        } else {
            dashed(canvas, QPointF(plot.left(), y), QPointF(plot.right(), y), QPen(flowAlpha(flowGold(), 0.4), 0.8), 2,
                   4);
        }
    }
}

// Nothing is painted here; tags are queued in m_tags. The 7 px margin is stricter than the check
// in profileLines, so a level 3 px below the plot's top has a line but no tag.
void FlowPainter::profileTags()
{
    const FlowLayout &layout = m_in.layout;
    const QRectF plot = layout.plot;
    for (const auto &[label, price] : profileValues()) {
        const double y = layout.y(price);
        if (y >= plot.top() + 7 && y <= plot.bottom() - 7)
            m_tags.append({y, label, flowAlpha(flowGold(), 0.9), label == u"POC" ? 2 : 4});
    }
}

void FlowPainter::sessionLevels(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const QRectF plot = layout.plot;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const Level &level : sessionValues()) {
        const double y = layout.y(level.price);
        if (y < plot.top() || y > plot.bottom())
            continue;
        dashed(canvas, QPointF(plot.left(), y), QPointF(plot.right(), y), QPen(flowAlpha(level.colour, 0.55), 0.8), 6, 4);
    }
}

void FlowPainter::sessionTags()
{
    const FlowLayout &layout = m_in.layout;
    const QRectF plot = layout.plot;
    for (const Level &level : sessionValues()) {
        const double y = layout.y(level.price);
        if (y >= plot.top() + 7 && y <= plot.bottom() - 7)
            m_tags.append({y, level.label, flowAlpha(level.colour, 0.85), 6});
    }
}

// One pass over the bars builds the five paths and the band, and painting follows. All of them
// restart with each new day, so no line joins one day's VWAP to the next.
void FlowPainter::vwap(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    std::array<QPainterPath, 5> lines; // VWAP, +1, -1, +2, -2 deviations
    QPainterPath band;
    QPolygonF upper;
    QPolygonF lower;
    // The ring follows the upper edge left to right and the lower edge back; without the reversal
    // the outline would cross itself. A day with a single point encloses no area and adds none.
    const auto closeBand = [&] {
        if (upper.size() >= 2) {
            QPolygonF polygon = upper;
            for (auto it = lower.crbegin(); it != lower.crend(); ++it)
                polygon.append(*it);
            band.addPolygon(polygon);
            band.closeSubpath();
        }
        upper.clear();
        lower.clear();
    };
    std::optional<qint64> previousDay;
    for (const FlowBar &bar : layout.bars) {
        if (!bar.vwap || bar.kind == u"unavailable")
            continue;
        const double x = v.x(bar.at + v.timeframe / 2);
        const double s = bar.vwapSd.value_or(0);
        const double w = *bar.vwap;
        // Whole days of milliseconds since the epoch, so the break falls at midnight UTC: 86399999
        // gives day 0 and 86400000 gives day 1.
        const qint64 day = bar.at / 86400000;
        const std::array<double, 5> ys{layout.y(w), layout.y(w + s), layout.y(w - s), layout.y(w + 2 * s),
                                       layout.y(w - 2 * s)};
        // An empty previousDay differs from any day, so the first bar opens the paths. closeBand
        // must run before this bar's points are appended, or they would join the old day's ring.
        if (day != previousDay) {
            closeBand();
            for (size_t i = 0; i < lines.size(); ++i)
                lines[i].moveTo(x, ys[i]);
        } else {
            for (size_t i = 0; i < lines.size(); ++i)
                lines[i].lineTo(x, ys[i]);
        }
        upper.append(QPointF(x, ys[1]));
        lower.append(QPointF(x, ys[2]));
        previousDay = day;
    }
    // The loop closes a band only when another day begins, so the last one is closed here.
    closeBand();
    const QColor violet = QColor::fromRgba(FlowPalette::kViolet);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.fillPath(band, flowAlpha(violet, 0.035));
    canvas.strokePath(lines[1], QPen(flowAlpha(violet, 0.45), 0.8));
    canvas.strokePath(lines[2], QPen(flowAlpha(violet, 0.45), 0.8));
    canvas.strokePath(lines[3], QPen(flowAlpha(violet, 0.28), 0.8));
    canvas.strokePath(lines[4], QPen(flowAlpha(violet, 0.28), 0.8));
    canvas.strokePath(lines[0], QPen(violet, 1.5));
}

void FlowPainter::nakedPocs(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    // Bars up to 300 timeframes left of the view are fetched so that their levels can run into it.
    const QList<FlowBar> bars = m_in.series->range(v.leftAt() - 300 * v.timeframe, v.rightAt + v.timeframe);
    const double half = double(std::max<qint64>(m_in.series->group(), 1)) / 2;
    const QPen pen(flowAlpha(flowGold(), 0.7), 0.9);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    int drawn = 0;
    // The newest bar has no later bar to test it, so the walk starts one before it, and going
    // backwards lets the limit of 30 keep the most recent levels. The signed index makes an empty
    // or one-bar list end at once.
    for (qsizetype i = bars.size() - 2; i >= 0 && drawn < 30; --i) {
        const FlowBar &bar = bars.at(i);
        if (!bar.poc || bar.kind != u"footprint")
            continue;
        const double level = double(*bar.poc) + half;
        bool tested = false;
        for (qsizetype j = i + 1; j < bars.size() && !tested; ++j) {
            const FlowBar &later = bars.at(j);
            // Touching the high or low exactly counts as a test. Later bars of any kind take part
            // if they have a price.
            tested = later.hasPrice() && *later.low <= level && level <= *later.high;
        }
        if (tested)
            continue;
        const double y = layout.y(level);
        dashed(canvas, QPointF(v.x(bar.at + v.timeframe), y), QPointF(plot.right(), y), pen, 3, 3);
        ++drawn;
    }
}

} // namespace dez::flow
