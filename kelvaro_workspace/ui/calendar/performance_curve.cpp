/*
 * Draws the running result of closed trades as a line and lets a drag pick out single points.
 * setTrades() orders the trades and derives m_curve from them; without a curve, the body gives way
 * to a message. Pointer events on the drawing area go to inspect() and endInspection(), which
 * change m_inspected and call rebuild() for the texts and a repaint. The repaint asks painter()
 * for a new PerformanceCurvePainter filled from that same state. Point 0 of the curve is the
 * starting point, and point i belongs to trade i - 1.
 */
#include "kelvaro_workspace/ui/calendar/performance_curve.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"

#include <QDate>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Width kept free on the right for the value labels. The painter and inspect() both subtract it,
// so they must share this constant.
constexpr double kRightStrip = 54;
constexpr int kChartHeight = 180;

// Where a value lies in the padded range [lo, hi] for a canvas height.
double curveY(double value, double height, double lo, double hi)
{
    // Leaves 8 pixels free at the top and bottom. With height 180 and a range of 0 to 100, the
    // value 100 lies at 8, 50 at 90 and 0 at 172. hi must be above lo, which range() ensures.
    const double bottom = height - 8;
    return bottom - (value - lo) / (hi - lo) * (height - 16);
}

// Holds no curve data of its own: each paint takes the current state from the chart, and each
// pointer event is passed on to it.
class CurveArea : public QWidget {
public:
    explicit CurveArea(EquityChart *chart)
        : QWidget(chart)
        , m_chart(chart)
    {
        setObjectName(QStringLiteral("equity-chart-area"));
        setFixedHeight(kChartHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_chart->painter().paint(p, size());
    }
    void mousePressEvent(QMouseEvent *event) override { m_chart->inspect(event->position()); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Moves count only while the left button is held, so hovering selects nothing.
        if (event->buttons() & Qt::LeftButton)
            m_chart->inspect(event->position());
    }
    // A selection lasts as long as the press; letting go brings back the overall result.
    void mouseReleaseEvent(QMouseEvent *) override { m_chart->endInspection(); }

private:
    EquityChart *m_chart;
};

} // namespace

QString compactNumber(double value)
{
    const double size = std::fabs(value);
    static const struct {
        double scale;
        const char *suffix;
    } steps[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
    for (const auto &step : steps) {
        // The limit lies just under the full step, so a value that would round up to it takes the
        // larger suffix: 999.6 becomes "1K" and not "1000", and 999600 becomes "1M" and not
        // "1000K".
        if (size >= step.scale * 0.9995) {
            const double scaled = value / step.scale;
            // Below 9.95 one decimal is kept, above it none: 1234 gives "1.2K" and 12345 gives
            // "12K". The cut is at 9.95 because from there one decimal would round to "10.0".
            const int decimals = std::fabs(scaled) < 9.95 ? 1 : 0;
            QString text = QString::number(scaled, 'f', decimals);
            if (text.endsWith(QStringLiteral(".0")))
                text.chop(2);
            return text + QLatin1String(step.suffix);
        }
    }
    const int decimals = size < 9.95 && size != std::floor(size) ? 1 : 0;
    QString text = QString::number(value, 'f', decimals);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    // A small negative such as -0.04 is printed as "-0.0" and cut to "-0", so the sign is dropped
    // here.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

std::pair<double, double> PerformanceCurvePainter::range() const
{
    if (points.isEmpty())
        return {0, 1};
    const auto [lo, hi] = std::minmax_element(points.cbegin(), points.cend());
    // The padding is a tenth of the spread but at least 0.5, so a flat curve still has a range to
    // divide by. Points from 0 to 100 give -10 to 110; points that are all 0 give -0.5 to 0.5.
    const double pad = std::max((*hi - *lo) * 0.1, 0.5);
    return {*lo - pad, *hi + pad};
}

// Walks all the points for the range on each call, which is why paint() calls curveY() with a
// range it has already found.
double PerformanceCurvePainter::y(double value, double height) const
{
    const auto [lo, hi] = range();
    return curveY(value, height, lo, hi);
}

void PerformanceCurvePainter::paint(QPainter &p, const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    // With a single point, the spacing below would divide by n - 1 = 0; a width within the label
    // strip leaves no room for a plot.
    if (points.size() < 2 || w <= kRightStrip)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double right = w - kRightStrip;
    const double bottom = h - 8;
    // The range is found once: every point of the curve is placed in it.
    const std::pair<double, double> padded = range();
    const double lo = padded.first;
    const double hi = padded.second;

    QFont font(fontFamily);
    setLogicalPixelSize(font, 10);
    const QFontMetricsF metrics(font);
    for (double value : {hi, (hi + lo) / 2, lo}) {
        const double at = curveY(value, h, lo, hi);
        p.setPen(QPen(withOpacity(gridColor, 0.45), 0.7));
        p.drawLine(QPointF(2, at), QPointF(right, at));
        const QString label = compactNumber(value);
        const double textHeight = metrics.height();
        // Centres the label on its line but keeps it inside the canvas: at height 180 with text 20
        // high, a line at 172 would put the top at 162, and it is held at 160. The inner max keeps
        // the upper bound from falling below 0, which std::clamp requires.
        const double top = std::clamp(at - textHeight / 2, 0.0, std::max(0.0, h - textHeight));
        p.setFont(font);
        p.setPen(labelColor);
        p.drawText(QRectF(right + 8, top, 48, textHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(label, Qt::ElideRight, 48));
    }
    // A dashed zero line, 3 pixels drawn in every 7, appears only when zero lies within the padded
    // range; the last dash is cut at the plot's edge.
    if (lo <= 0 && 0 <= hi) {
        const double zero = curveY(0, h, lo, hi);
        p.setPen(QPen(withOpacity(labelColor, 0.35), 0.8));
        for (double x = 2; x < right; x += 7)
            p.drawLine(QPointF(x, zero), QPointF(std::min(x + 3, right), zero));
    }

    const int n = int(points.size());
    // Spreads the points evenly from x = 2 to the right edge, whatever time lay between the
    // trades. With right at 300 and 5 points, point 2 lies at 2/4 * 298 + 2 = 151.
    auto at = [&](int i) { return QPointF(double(i) / (n - 1) * (right - 2) + 2, curveY(points.at(i), h, lo, hi)); };
    QPainterPath curve;
    curve.moveTo(at(0));
    for (int i = 1; i < n; ++i)
        curve.lineTo(at(i));
    // The fill works on a closed copy. The curve itself stays open, or the stroke would also run
    // down the sides and along the bottom.
    QPainterPath area = curve;
    area.lineTo(right, bottom);
    area.lineTo(2, bottom);
    area.closeSubpath();
    // The inner save and restore limit the clip to the fill. Left in force, it would cut the end
    // marker, whose ring reaches 7 pixels past the plot's edge while the clip allows 3.
    p.save();
    p.setClipRect(QRectF(QPointF(2, 8), QPointF(right, bottom)).adjusted(-3, -3, 3, 3));
    QLinearGradient shade(QPointF(0, 8), QPointF(0, bottom));
    shade.setColorAt(0, withOpacity(lineColor, 0.2));
    shade.setColorAt(1, withOpacity(lineColor, 0.015));
    p.fillPath(area, shade);
    p.restore();
    QPen stroke(lineColor, 2.5);
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    p.setPen(stroke);
    // drawPath() also fills with the current brush, so a brush the caller had set must be cleared
    // first.
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);

    // Without a selection, the newest point is marked. A selection is held within the points, as
    // at() may not be called beyond them.
    const int marked = selected ? std::clamp(*selected, 0, n - 1) : n - 1;
    const QPointF mark = at(marked);
    if (selected) {
        p.setPen(QPen(withOpacity(labelColor, 0.35), 1));
        p.drawLine(QPointF(mark.x(), 8), QPointF(mark.x(), bottom));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(lineColor, 0.16));
    p.drawEllipse(mark, 7, 7);
    p.setBrush(lineColor);
    p.drawEllipse(mark, 3.5, 3.5);
    p.restore();
}

const QString EquityChart::kNoCurve = QStringLiteral("Completed trade results will appear here.");

EquityChart::EquityChart(QList<Trade> trades, QString currency, QString periodLabel, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_currency(std::move(currency))
    , m_periodLabel(std::move(periodLabel))
    , m_compact(compact)
{
    setObjectName(QStringLiteral("equity-chart"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_empty = new DezText(kNoCurve, TextRole::bodyMedium, this);
    m_empty->setObjectName(QStringLiteral("equity-chart-empty"));
    column->addWidget(m_empty);

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_value = new DezText(QString(), TextStyle{25, 700, -0.8});
    m_value->setObjectName(QStringLiteral("equity-chart-value"));
    m_value->setFit(DezText::Fit::shrink);
    body->addWidget(m_value);
    body->addSpacing(4);
    m_caption = new DezText(QString(), TextRole::bodySmall);
    m_caption->setObjectName(QStringLiteral("equity-chart-caption"));
    body->addWidget(m_caption);
    body->addSpacing(compact ? 6 : 16);
    // Adding the area to the body's layout makes m_body its parent, so it keeps its own pointer to
    // the chart.
    m_chart = new CurveArea(this);
    body->addWidget(m_chart);
    body->addSpacing(10);
    auto *dates = new QHBoxLayout;
    m_first = new DezText(QString(), TextRole::bodySmall);
    m_count = new DezText(QString(), TextRole::bodySmall);
    m_count->setAlignment(Qt::AlignHCenter);
    m_last = new DezText(QString(), TextRole::bodySmall);
    m_last->setAlignment(Qt::AlignRight);
    // Equal stretch gives the three texts the same width, which keeps the count centred however
    // long the dates are.
    dates->addWidget(m_first, 1);
    dates->addWidget(m_count, 1);
    dates->addWidget(m_last, 1);
    body->addLayout(dates);
    body->addSpacing(8);
    body->addWidget(new DezText(QStringLiteral("Trading only · fees included · drag to inspect"), TextRole::bodySmall));
    column->addWidget(m_body);
    // Comes last because it runs rebuild(), which writes to the labels and the area created above.
    setTrades(std::move(trades));
}

void EquityChart::setTrades(QList<Trade> trades)
{
    // The trades are ordered before the curve is derived, and the ordered list is kept, since
    // caption() finds a trade by its place on the curve.
    m_trades = chronologicalTrades(trades);
    m_curve = m_trades.isEmpty() ? std::nullopt : realizedCurve(m_trades);
    rebuild();
}

std::optional<int> EquityChart::inspected() const
{
    if (!m_inspected || !m_curve)
        return std::nullopt;
    // m_inspected may date from a longer list, as setTrades() does not reset it: a stored 9 on a
    // curve of 5 points reads as 4.
    return std::clamp(*m_inspected, 0, int(m_curve->size()) - 1);
}

void EquityChart::inspect(QPointF position)
{
    if (!m_curve)
        return;
    // The floor of 1 keeps the division below valid when the area is no wider than the label
    // strip.
    const double plot = std::max(1.0, m_chart->width() - kRightStrip);
    const double f = (position.x() - 2) / plot;
    const int n = int(m_curve->size()) - 1;
    // Picks the nearest point, and a drag past either end stays on the first or last one. With an
    // area 354 wide and 5 points, x = 152 gives 150 / 300 * 4 = 2.
    const int index = std::clamp(int(std::lround(f * n)), 0, n);
    // Moves within the same point end here, so the texts are rebuilt only when the point changes.
    if (m_inspected == index)
        return;
    m_inspected = index;
    rebuild();
}

void EquityChart::endInspection()
{
    if (!m_inspected)
        return;
    m_inspected.reset();
    rebuild();
}

QString EquityChart::cash(double amount) const
{
    // Amounts under half a cent become plain 0, so a rounding rest such as -0.004 is not passed on
    // as a loss.
    return money(std::fabs(amount) < 0.005 ? 0.0 : amount, m_currency);
}

QString EquityChart::tradeDate(const Trade &trade)
{
    const QDate date = QDate::fromString(trade.day, QStringLiteral("yyyy-MM-dd"));
    // A day that does not parse is shown as it came. The fixed locale keeps month names English on
    // every system, as in "5 Mar".
    if (!date.isValid())
        return trade.day;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("d MMM"));
}

QString EquityChart::headline() const
{
    if (!m_curve)
        return QString();
    const std::optional<int> shown = inspected();
    return cash(shown ? m_curve->at(*shown) : m_curve->constLast());
}

QString EquityChart::caption() const
{
    const std::optional<int> shown = inspected();
    if (!shown)
        return QStringLiteral("Cumulative net P&L · ") + m_periodLabel;
    if (*shown == 0)
        return QStringLiteral("Period starting point");
    const Trade &trade = m_trades.at(*shown - 1);
    // Takes hours and minutes by position: 10 characters of date and 1 separator come first, then
    // 5 of time. A text shorter than those 16 characters gives no time.
    const QString time = trade.closedAt.size() >= 16 ? trade.closedAt.mid(11, 5) : QString();
    return tradeDate(trade) + QStringLiteral(" · ") + time + QStringLiteral(" · #") + trade.ticket;
}

bool EquityChart::headlineShown() const
{
    // A compact chart shows its figure and caption only during an inspection.
    return m_curve && (!m_compact || inspected());
}

PerformanceCurvePainter EquityChart::painter() const
{
    const DezTheme &theme = dezThemeOf(this);
    PerformanceCurvePainter painter;
    if (m_curve)
        painter.points = *m_curve;
    // The line takes its colour from the final result, with zero counted as a gain, so it does not
    // change during a drag. The figure in rebuild() follows the inspected value instead.
    const bool up = m_curve && m_curve->constLast() >= 0;
    painter.lineColor = dezTone(this, argb(up ? tone::accentBlue : tone::lossRed));
    painter.gridColor = theme.outlineColour();
    painter.labelColor = theme.mutedColour();
    painter.fontFamily = theme.text(TextRole::bodySmall).font().family();
    painter.selected = inspected();
    return painter;
}

void EquityChart::rebuild()
{
    m_empty->setVisible(!m_curve);
    m_body->setVisible(bool(m_curve));
    // Everything below reads the ends of the curve and of the trades. setTrades() makes a curve
    // only from a non-empty list, so one check covers both.
    if (!m_curve)
        return;
    const std::optional<int> shown = inspected();
    const double value = shown ? m_curve->at(*shown) : m_curve->constLast();
    m_value->setText(headline());
    m_value->setColour(argb(value >= 0 ? tone::gainGreen : tone::lossRed), true);
    const QString said = caption();
    // Compared before the new text is set, because afterwards the two would always be equal.
    const bool sayAgain = shown && said != m_caption->text();
    m_caption->setText(said);
    m_caption->setAccessibleDescription(shown ? QStringLiteral("live") : QString());
    // A live region: the member hears each point inspected without moving to the caption.
    if (sayAgain)
        kitAnnounce(m_caption);
    m_value->setVisible(headlineShown());
    m_caption->setVisible(headlineShown());
    m_first->setText(tradeDate(m_trades.constFirst()));
    m_count->setText(QString::number(m_trades.size()) + QStringLiteral(" closed trades"));
    m_last->setText(tradeDate(m_trades.constLast()));
    m_chart->setAccessibleName(QStringLiteral("Realized P&L ") + cash(m_curve->constLast()) + QStringLiteral(" from ")
                               + QString::number(m_trades.size())
                               + QStringLiteral(" closed trades. Drag to inspect individual results."));
    // The area keeps no copy of the curve, so it has to be repainted to show the new state.
    m_chart->update();
}

} // namespace dez

#include "moc_performance_curve.cpp"
