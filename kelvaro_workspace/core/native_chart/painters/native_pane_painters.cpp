/*
 * Paints an indicator pane with its scale, levels, plots and badges, a pane of company data, and
 * the crosshair with its price and time boxes. Each painter holds its bars and appearance plus a
 * borrowed pointer to the camera, and works out the geometry for the given size when it paints. In
 * an indicator pane, range comes first, since scale labels, levels, plots and badges all depend on
 * it. The shouldRepaint methods compare shared storage and settings but not what is read through
 * the borrowed pointers, so a moved camera or crosshair does not make them return true.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_pane_painters.h"

#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_pane_painter.h"
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"
#include "kelvaro_workspace/core/native_chart/painters/native_price_painters.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_catalogue.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <span>

namespace dez {

namespace {

// A null view means a default camera. It is static so that the returned reference stays valid
// after the call.
const NativeView &paneCamera(const NativeView *view)
{
    static const NativeView fallback;
    return view ? *view : fallback;
}

// The first entry for the plot wins; a plot without one gets the default look.
NativePlotAppearance paneAppearance(const chart::NativeStudyConfiguration &configuration, const QString &plot)
{
    for (const auto &entry : configuration.appearance()) {
        if (entry.first == plot)
            return entry.second;
    }
    return NativePlotAppearance();
}

// One decimal, as the scale shows values of any size; the largest magnitudes in shortest form.
QString paneScaleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // Fixed notation would write out all 22 or more digits before the point. Infinities take this
    // branch too.
    if (std::abs(value) >= 1e21)
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    return QString::number(value, 'f', 1);
}

// Scales the alpha the colour already has: 0.5 faded by 0.25 becomes 0.125.
QColor paneFaded(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

} // namespace

// The view is neither copied nor owned. It must outlive the pane, and each paint reads its current
// state.
NativePane::NativePane(chart::NativeStudyInstance study, QList<Bar> bars, const NativeView *view, bool dark,
                       NativeChartAppearance appearance, int precision)
    : m_study(std::move(study))
    , m_bars(std::move(bars))
    , m_view(view)
    , m_dark(dark)
    , m_appearance(std::move(appearance))
    , m_precision(precision)
{
}

chart::NativeStudyResult NativePane::study() const
{
    // Without a result, an empty one under the study's name stands in, so the callers need no
    // special case: the title still paints and there are no series to walk.
    if (m_study.result)
        return *m_study.result;
    return chart::NativeStudyResult(m_study.configuration.name(), {}, m_study.overlay());
}

// Finds the lowest and highest finite value of the visible plots within the bars on screen, then
// lets a fixed range or a histogram's zero line adjust them. Returns nothing when there is no
// scale to draw.
std::optional<NativePaneRange> NativePane::range(const NativeViewGeometry &geometry) const
{
    const chart::NativeStudyResult result = study();
    // The bounds start the wrong way round, so the first finite value sets both. If none is found
    // they stay infinite, which the last check turns into no range.
    double lower = std::numeric_limits<double>::infinity();
    double upper = -std::numeric_limits<double>::infinity();
    bool histogram = false;
    for (const auto &[plot, series] : result.series()) {
        const NativePlotAppearance look = paneAppearance(m_study.configuration, plot);
        if (!look.visible())
            continue;
        histogram = histogram || look.type() == NativePlotType::histogram;
        // A value at index i belongs to bar i + offset, so the window moves back by the offset:
        // bars 100 … 150 with an offset of 26 read values from 74 up to, but not including, 124.
        // The limits at 0 and the series' size keep every index valid, and a window wholly outside
        // runs the loop zero times.
        const int offset = result.offset(plot);
        const qsizetype from = std::max<qsizetype>(geometry.start() - offset, 0);
        const qsizetype to = std::min<qsizetype>(geometry.end() - offset, qsizetype(series.size()));
        for (qsizetype i = from; i < to; ++i) {
            const double v = series[std::size_t(i)];
            if (!std::isfinite(v))
                continue;
            lower = std::min(lower, v);
            upper = std::max(upper, v);
        }
    }
    const chart::NativeStudyDefinition *definition = m_study.configuration.definition();
    // A fixed range replaces the measured one, so such a study has a scale even before it has
    // values.
    if (definition && definition->fixedRange) {
        lower = definition->fixedRange->first;
        upper = definition->fixedRange->second;
    } else if (histogram && std::isfinite(lower)) {
        // The scale must include zero for a histogram: values of 2 … 5 give 0 … 5. The finite
        // check above matters, because without values these two lines would turn the infinities
        // into a range of 0 … 0.
        lower = std::min(lower, 0.0);
        upper = std::max(upper, 0.0);
    }
    if (!std::isfinite(lower) || !std::isfinite(upper))
        return std::nullopt;
    return NativePaneRange{lower, upper};
}

QList<std::pair<double, QString>> NativePane::scaleValues(const NativePaneRange &range, int priceLabelCount)
{
    // At most three labels, spaced evenly from the top: 0 … 100 gives 100.0, 50.0 and 0.0. A
    // single label takes the middle, which also avoids dividing by n - 1 = 0. A count of zero or
    // less gives none.
    const int n = std::min(priceLabelCount, 3);
    QList<std::pair<double, QString>> out;
    for (int i = 0; i < n; ++i) {
        const double f = n == 1 ? 0.5 : double(i) / double(n - 1);
        const double value = range.upper - (range.upper - range.lower) * f;
        out.append({value, paneScaleText(value)});
    }
    return out;
}

QList<NativeChartAxisBadge> NativePane::badges(const NativeViewGeometry &, const NativePaneRange &range,
                                               double paneHeight) const
{
    QList<NativeChartAxisBadge> out;
    const bool names = m_appearance.showIndicatorScaleNames();
    const bool values = m_appearance.showIndicatorScaleValues();
    if (!names && !values)
        return out;
    // The span, the height and the 20 px below repeat the value mapping in paint. Change both
    // together, or the badges drift away from their plots. The lower limits avoid dividing by zero
    // on a flat range and a negative height in a tiny pane.
    const double span = std::max(range.upper - range.lower, 0.01);
    const double drawHeight = std::max(paneHeight - 32, 1.0);
    const chart::NativeStudyResult result = study();
    for (const auto &[plot, series] : result.series()) {
        const NativePlotAppearance look = paneAppearance(m_study.configuration, plot);
        // A badge shows the last value of the whole series, even when the view is scrolled
        // elsewhere. A last value that is not finite gives no badge.
        if (!look.visible() || series.empty() || !std::isfinite(series[series.size() - 1]))
            continue;
        const double last = series[series.size() - 1];
        QStringList lines;
        if (names)
            lines.append(m_study.configuration.name() + QStringLiteral(" \u00b7 ") + plot);
        if (values)
            lines.append(QString::number(last, 'f', 2));
        // With a range of 0 … 100 and a 132 px pane the drawing height is 100, so a last value of
        // 25 sits at 75 / 100 * 100 + 20 = 95.
        out.append({plot, (range.upper - last) / span * drawHeight + 20, lines, nativeChartColor(look.color()), 0});
    }
    return out;
}

void NativePane::paint(QPainter &canvas, QSizeF size) const
{
    canvas.fillRect(QRectF(QPointF(0, 0), size), nativeChartColor(m_appearance.canvas(m_dark)));
    const NativeViewGeometry g(m_bars, paneCamera(m_view), size, m_appearance, m_precision);
    const std::optional<NativePaneRange> scale = range(g);
    canvas.save();
    // Width 0 is a cosmetic pen: one device pixel whatever the painter's scale.
    canvas.setPen(QPen(paneFaded(QColor(0x9E, 0x9E, 0x9E), 0.25), 0));
    canvas.drawLine(QPointF(0, 0), QPointF(size.width(), 0));
    canvas.restore();

    const QColor ink = nativeChartColor(m_appearance.ink(m_dark));
    const double labelWidth = std::max(g.metrics().priceLabelWidth, 1.0);
    const auto label = [&](const QString &text, QPointF at, std::optional<double> font, std::optional<double> width) {
        paintNativeChartText(canvas, text, at, nativeChartFont(font.value_or(m_appearance.textSize())), ink,
                             std::max(width.value_or(labelWidth), 1.0));
    };
    canvas.save();
    // From here on, x counts from the plot's left edge.
    canvas.translate(g.plotLeft(), 0);
    const chart::NativeStudyResult result = study();
    // Drawn before the check for a scale, so a study without values still shows its name.
    if (m_study.configuration.showLabel() && m_appearance.showIndicatorTitles())
        label(result.name(), QPointF(8, 4), 12.0, std::max(g.plotWidth() - 90, 1.0));
    // This early way out has to undo the save above, or the translation would leak to the caller.
    if (!scale) {
        canvas.restore();
        return;
    }
    const double span = std::max(scale->upper - scale->lower, 0.01);
    const double drawHeight = std::max(size.height() - 32, 1.0);
    const double upper = scale->upper;
    // 32 px stay free, 20 above and 12 below: in a 132 px pane with a range of 0 … 100, the value
    // 100 is at y 20 and 0 at y 120.
    const auto y = [upper, span, drawHeight](double v) { return (upper - v) / span * drawHeight + 20; };
    // Each text is lifted by 0.6 of its size to sit beside its value, then clamped so that it
    // stays in the pane. The inner max keeps the clamp's upper bound from dropping below 0 when
    // the pane is lower than a label.
    for (const auto &[value, text] : scaleValues(*scale, g.metrics().priceLabelCount))
        label(text,
              QPointF(g.axisX() + 6, std::clamp(y(value) - 0.6 * m_appearance.textSize(), 0.0,
                                                std::max(size.height() - g.metrics().labelHeight, 0.0))),
              std::nullopt, std::nullopt);

    canvas.save();
    // The clip starts at y 18 to keep the plots out of the title strip. Intersecting respects a
    // clip the caller has already set.
    canvas.setClipRect(QRectF(QPointF(0, 18), QPointF(g.plotWidth(), size.height())), Qt::IntersectClip);
    if (const chart::NativeStudyDefinition *definition = m_study.configuration.definition()) {
        canvas.save();
        canvas.setPen(QPen(paneFaded(ink, 0.25), 0.6, Qt::SolidLine, Qt::FlatCap));
        // Levels off the scale are skipped; the others are dashed by hand, 4 px on and 4 px off,
        // with the last dash cut at the plot's width.
        for (const double level : definition->levels) {
            if (level < scale->lower || level > scale->upper)
                continue;
            const double at = y(level);
            for (double x = 0; x < g.plotWidth(); x += 8)
                canvas.drawLine(QPointF(x, at), QPointF(std::min(x + 4, g.plotWidth()), at));
        }
        canvas.restore();
    }
    const auto xIndex = [&g](double index) { return g.xIndex(index); };
    // y(0) passes on where zero lies on this scale, which may be outside the pane when the range
    // does not include it.
    for (const auto &[plot, series] : result.series())
        paintNativePlot(canvas, std::span<const double>(series.data(), series.size()), g.end(), result.offset(plot),
                        g.start(), paneAppearance(m_study.configuration, plot), g.barSpacing(), y(0), xIndex, y);
    canvas.restore();

    // Comes after the plot clip is lifted, because the badges belong to the axis beside the plot.
    paintNativeChartAxisBadges(canvas, badges(g, *scale, size.height()), m_appearance.noOverlappingLabels(),
                               m_appearance.textSize(), size.height(), g.metrics().axisWidth, g.axisX());
    canvas.restore();
}

// Compares the configuration, the result, the loading state, the bars and the look. The camera and
// the precision are not part of it.
bool NativePane::shouldRepaint(const NativePane &old) const
{
    const auto sameResult = [](const std::optional<chart::NativeStudyResult> &a,
                               const std::optional<chart::NativeStudyResult> &b) {
        // When a result is missing, the two are the same only if both are missing.
        if (!a || !b)
            return a.has_value() == b.has_value();
        // Results share their series; a recalculation makes new ones.
        if (a->name() != b->name() || a->series().size() != b->series().size())
            return false;
        // Both series maps are walked in step. Their sizes were compared first, so j cannot run
        // past the end. Comparing data addresses avoids reading every value.
        auto j = b->series().begin();
        for (const auto &entry : a->series()) {
            if (entry.first != j->first || entry.second.data() != j->second.data())
                return false;
            ++j;
        }
        return true;
    };
    return m_study.configuration.toJson() != old.m_study.configuration.toJson() || !sameResult(m_study.result, old.m_study.result)
        || m_study.loading != old.m_study.loading || !m_bars.isSharedWith(old.m_bars) || m_dark != old.m_dark
        || m_appearance.settings() != old.m_appearance.settings();
}

// Shares ownership of the data, which therefore lives as long as the painter; the view is only
// borrowed and must outlive it.
NativeCompanyPanePainter::NativeCompanyPanePainter(std::shared_ptr<const NativeCompanyChartData> data, int paneIndex,
                                                   QList<Bar> bars, const NativeView *view, bool dark,
                                                   NativeChartAppearance appearance, int precision)
    : m_data(std::move(data))
    , m_paneIndex(paneIndex)
    , m_bars(std::move(bars))
    , m_view(view)
    , m_dark(dark)
    , m_appearance(std::move(appearance))
    , m_precision(precision)
{
}

void NativeCompanyPanePainter::paint(QPainter &canvas, QSizeF size) const
{
    // No data or an index outside the panes paints nothing, not even a background. The at() below
    // relies on this check.
    if (!m_data || m_paneIndex < 0 || m_paneIndex >= m_data->panes().size())
        return;
    const NativeViewGeometry g(m_bars, paneCamera(m_view), size, m_appearance, m_precision);
    paintNativeCompanyPane(canvas, size, m_data->panes().at(m_paneIndex),
                           NativeCompanyPaneFrame::of(g, m_appearance, m_dark));
}

bool NativeCompanyPanePainter::shouldRepaint(const NativeCompanyPanePainter &old) const
{
    // The data is compared by address: a new object asks for a repaint even if its contents are
    // equal.
    return m_data != old.m_data || m_paneIndex != old.m_paneIndex || !m_bars.isSharedWith(old.m_bars)
        || m_dark != old.m_dark || m_appearance.settings() != old.m_appearance.settings();
}

// Takes the address of the caller's optional position, so the pointer can move or vanish without a
// new painter. That optional and the view must outlive the crosshair.
NativeCrosshair::NativeCrosshair(const std::optional<QPointF> *point, bool appDark, NativeChartAppearance appearance,
                                 QList<Bar> bars, const NativeView *view, int precision)
    : m_point(point)
    , m_appDark(appDark)
    , m_appearance(std::move(appearance))
    , m_bars(std::move(bars))
    , m_view(view)
    , m_precision(precision)
{
}

// Builds both boxes, or neither, in coordinates that start at the plot's left edge. It can be
// called without painting; paint uses it to decide whether to draw at all.
std::optional<std::pair<NativeCrosshairLabel, NativeCrosshairLabel>> NativeCrosshair::labels(QSizeF size) const
{
    if (!m_point || !*m_point || !m_appearance.crosshair() || m_bars.isEmpty())
        return std::nullopt;
    const NativeViewGeometry &g = m_cache.resolve(m_bars, paneCamera(m_view), size, m_appearance, m_precision);
    const QPointF p = **m_point;
    const double w = g.plotWidth();
    const double h = g.plotHeight();
    // The plot's edges still count as inside; beyond them, as over the price axis, there is no
    // crosshair.
    if (p.x() < 0 || p.y() < 0 || p.x() > w || p.y() > h)
        return std::nullopt;
    const double ts = m_appearance.textSize();
    const double boxHeight = 1.3 * ts + 6;
    NativeCrosshairLabel price;
    price.text = g.formatPrice(m_precision, g.price(p.y()));
    // Starts half a text line (0.65 of the size) above the pointer. With size 10 the box is 19 px
    // tall and its top is kept within 0 … h - 19, so it never hangs below the plot; the inner max
    // covers a plot lower than the box.
    price.box = QRectF(g.axisX() + 2, std::clamp(p.y() - 0.65 * ts, 0.0, std::max(h - 1.3 * ts - 6, 0.0)),
                       g.metrics().axisWidth - 4, boxHeight);
    // Resolved at the first label and then kept, so later pointer moves skip the lookup.
    if (!m_zone)
        m_zone.emplace(nativeChartResolveTimeZone(m_appearance.timezone()));
    const QDateTime local = m_zone->atSeconds(g.time(p.x()));
    NativeCrosshairLabel time;
    time.text = nativeChartFormatDate(local, m_appearance.dayOfWeekLabels(), m_appearance.dateFormat()) + u' '
        + nativeChartFormatTime(local, m_appearance.timeHours());
    // Twenty text sizes wide and centred on the pointer, then pushed back into the plot. With size
    // 10 and the pointer at x 30, the left edge would be -70 and becomes 0. A plot narrower than
    // 200 px gets a box of its own width.
    time.box = QRectF(std::clamp(p.x() - 10 * ts, 0.0, std::max(w - 20 * ts, 0.0)), h + 3, std::min(w, 20 * ts),
                      boxHeight);
    return std::make_pair(price, time);
}

void NativeCrosshair::paint(QPainter &canvas, QSizeF size) const
{
    const std::optional<std::pair<NativeCrosshairLabel, NativeCrosshairLabel>> both = labels(size);
    if (!both)
        return;
    // Uses the same arguments as labels, so the lines and the boxes share one geometry. Reading
    // the point twice through its pointers is valid here, since labels returned a value only after
    // checking both.
    const NativeViewGeometry &g = m_cache.resolve(m_bars, paneCamera(m_view), size, m_appearance, m_precision);
    const QPointF p = **m_point;
    canvas.save();
    canvas.translate(g.plotLeft(), 0);
    const QColor line = nativeChartColor(m_appearance.crosshairColor());
    paintNativeChartLine(canvas, QPointF(p.x(), 0), QPointF(p.x(), g.plotHeight()), line,
                         m_appearance.crosshairWidth(), m_appearance.crosshairStyle());
    paintNativeChartLine(canvas, QPointF(0, p.y()), QPointF(g.plotWidth(), p.y()), line,
                         m_appearance.crosshairWidth(), m_appearance.crosshairStyle());
    const bool dark = m_appearance.dark(m_appDark);
    const QColor fill = dark ? QColor(0xD8, 0xE0, 0xEF) : QColor(0x26, 0x34, 0x49);
    const QColor ink = dark ? QColor(0x13, 0x17, 0x22) : QColor(Qt::white);
    const QFont font = nativeChartFont(m_appearance.textSize());
    canvas.setRenderHint(QPainter::Antialiasing);
    // The boxes come after the lines and so cover them where they meet. The text is inset by 4 px
    // on each side, hence the width less 8.
    for (const NativeCrosshairLabel *label : {&both->first, &both->second}) {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(fill);
        canvas.drawRoundedRect(label->box, 3, 3);
        paintNativeChartText(canvas, label->text, label->box.topLeft() + QPointF(4, 3), font, ink,
                             std::max(label->box.width() - 8, 1.0));
    }
    canvas.restore();
}

bool NativeCrosshair::shouldRepaint(const NativeCrosshair &old) const
{
    // The position is left out: two painters reading the same optional would see the same point,
    // so comparing it could not reveal a move.
    return m_appDark != old.m_appDark || m_appearance.settings() != old.m_appearance.settings()
        || !m_bars.isSharedWith(old.m_bars);
}

} // namespace dez
