/*
 * Paints one frame of the price chart from a bundle of inputs and answers questions about that
 * frame, such as its legend, grid labels and axis badges. Positions come from one cached view
 * geometry, which turns bar indexes, times and prices into plot coordinates. The paint method
 * works from back to front: background and grid, then a clipped plot with profile, candles,
 * studies, drawings and labels. The legend and the clock-dependent axis parts can be painted as
 * layers of their own or together with the rest. Drawings are first projected into primitives
 * through a viewport, which borrows the geometry, and are then stroked, filled or written one by
 * one.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_scene.h"

#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_overlays.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_edit.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_ink.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_text.h"
#include "kelvaro_workspace/core/native_chart/drawings/forecast.h"
#include "kelvaro_workspace/core/native_chart/model/chart_display.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"
#include "kelvaro_workspace/core/native_chart/model/countdown.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_position_drawing.h"
#include "kelvaro_workspace/core/native_chart/painters/native_live_painters.h"
#include "kelvaro_workspace/core/native_chart/painters/native_price_painters.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextBoundaryFinder>

#include <cmath>
#include <span>

namespace dez {

namespace {

const QString kSceneDot = QStringLiteral(" \u00b7 ");

// Replaces the colour's alpha instead of scaling it, and clamps it first, so a computed opacity
// outside 0 to 1 is harmless to setAlphaF.
QColor sceneAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

// A grid colour with its own alpha scaled by the appearance's grid opacity.
QColor sceneGridColor(const QString &text, double opacity)
{
    QColor colour = nativeChartColor(text);
    // A grid colour of alpha 0.8 with a grid opacity of 0.5 ends up at 0.4.
    colour.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

NativePlotAppearance scenePlotAppearance(const chart::NativeStudyConfiguration &configuration, const QString &plot)
{
    // The first entry with the plot's name wins; a plot without an entry gets the default look, so
    // callers need no check.
    for (const auto &entry : configuration.appearance()) {
        if (entry.first == plot)
            return entry.second;
    }
    return NativePlotAppearance();
}

// Each known tone has a lighter shade for dark charts and a deeper one for light charts. An
// unknown tone falls back to the drawing's ink.
QColor sceneToneColor(const QString &tone, bool dark, const QColor &ink)
{
    if (tone == u"positive")
        return dark ? QColor(0x53, 0xD9, 0xB5) : QColor(0x08, 0x79, 0x63);
    if (tone == u"negative")
        return dark ? QColor(0xFF, 0x89, 0x96) : QColor(0xBB, 0x3B, 0x51);
    if (tone == u"pending")
        return dark ? QColor(0xFF, 0xCF, 0x75) : QColor(0x86, 0x55, 0x00);
    if (tone == u"muted")
        return dark ? QColor(0xA7, 0xB7, 0xC7) : QColor(0x53, 0x65, 0x79);
    return ink;
}

QString sceneFirstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A character seen as one may take several code units, such as a letter with a combining
    // accent; cutting after the first unit would split it. If the finder reports no boundary, one
    // unit is taken.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return text.left(next > 0 ? next : 1);
}

// Projection keys its stroke layouts on one number; equal geometry keys give equal numbers.
quint64 sceneLayoutNumber(const NativeViewLayoutKey &k)
{
    // The first hash seeds the second, so the low half of the result depends on these fields as
    // well.
    const size_t a = qHashMulti(0x5eedu, k.firstIndex, k.visibleCount, k.barInterval, k.plotWidth, k.plotHeight,
                                int(k.mode), k.inverted, k.logBase);
    // The reference price goes in as a flag and a value, so that no reference and a reference of 0
    // are hashed differently.
    const size_t b = qHashMulti(a, k.referencePrice.has_value(), k.referencePrice.value_or(0), k.lowerBound,
                                k.upperBound, k.barCount, k.firstTime, k.lastTime);
    return (quint64(a) << 32) ^ quint64(b);
}

// The view hands on the same profile while it stands: its rows stay shared.
bool sameProfile(const std::optional<chart::NativeVolumeProfile> &a, const std::optional<chart::NativeVolumeProfile> &b)
{
    // When either one is absent they are the same only if both are.
    if (!a || !b)
        return a.has_value() == b.has_value();
    // Rows are compared by shared storage, which costs the same however many there are. Equal rows
    // in separate storage count as different, which leads to a repaint and not to a stale picture.
    return a->rows.isSharedWith(b->rows) && a->pointOfControl == b->pointOfControl
        && a->valueAreaLow == b->valueAreaLow && a->valueAreaHigh == b->valueAreaHigh && a->start == b->start
        && a->end == b->end;
}

bool samePlan(const std::optional<NativePositionPlan> &a, const std::optional<NativePositionPlan> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->side() == b->side() && a->entry() == b->entry() && a->stop() == b->stop() && a->target() == b->target();
}

// Drawing texts are measured on every paint; their sizes do not change between paints.
QSizeF measuredDrawingText(const QString &text, double size)
{
    // Shared by all scenes and keyed by text and font size, so a text measured in one frame is
    // found again in the next.
    static QHash<std::pair<QString, double>, QSizeF> kept;
    const std::pair<QString, double> key(text, size);
    if (const auto found = kept.constFind(key); found != kept.cend())
        return *found;
    // Texts edited over time would let the table grow without end, so it is emptied at 4096
    // entries. Sizes are returned by value, so clearing does not affect earlier results.
    if (kept.size() >= 4096)
        kept.clear();
    const QSizeF measured = measureNativeDrawingText(text, size);
    kept.insert(key, measured);
    return measured;
}

} // namespace

NativeScene::NativeScene(NativeSceneInputs inputs)
    : m_in(std::move(inputs))
{
}

// The other methods get their coordinates through this call, so they agree on one layout within a
// frame. The cache is asked each time with the current camera, size and appearance; without a
// camera a default view stands in.
const NativeViewGeometry &NativeScene::geometry() const
{
    static const NativeView fallback;
    return m_cache.resolve(m_in.bars, m_in.camera ? *m_in.camera : fallback, m_in.size, m_in.appearance,
                           m_in.precision);
}

double NativeScene::plotWidth() const
{
    // Never less than 1, even when the axis is wider than the whole chart, so that dividing by the
    // width stays possible.
    return std::max(m_in.size.width() - geometry().metrics().axisWidth, 1.0);
}

QString NativeScene::priceText(double price) const
{
    return nativeChartFormatPrice(m_in.precision, m_in.appearance.pricePrecision(), price);
}

QColor NativeScene::color(const QString &text) const
{
    return nativeChartColor(text);
}

QColor NativeScene::ink() const
{
    return nativeChartColor(m_in.appearance.ink(m_in.dark));
}

QColor NativeScene::canvasColor() const
{
    return nativeChartColor(m_in.appearance.canvas(m_in.dark));
}

void NativeScene::text(QPainter &canvas, const QString &text, QPointF origin, const QColor &colour, double font,
                       double maxWidth) const
{
    // A width computed from a narrow plot can be zero or negative; the text painter gets at least
    // 1 px.
    paintNativeChartText(canvas, text, origin, nativeChartFont(font), colour, std::max(maxWidth, 1.0));
}

const NativeChartTimeZone &NativeScene::zone() const
{
    // Resolved on first use and then kept, since each time label needs it.
    if (!m_zone)
        m_zone.emplace(nativeChartResolveTimeZone(m_in.appearance.timezone()));
    return *m_zone;
}

double NativeScene::nowSeconds() const
{
    // Seconds since the epoch with milliseconds as the fraction. Without a valid clock the result
    // is 0, so callers must not read 0 as a real time.
    const QDateTime now = m_in.clock ? *m_in.clock : QDateTime();
    return now.isValid() ? double(now.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

QList<NativeSceneGridLine> NativeScene::priceGrid() const
{
    const NativeViewGeometry &g = geometry();
    const double h = g.plotHeight();
    // The metrics suggest the count, with 7 as the upper limit; a count of 0 leaves the list
    // empty.
    const int n = std::min(g.metrics().priceLabelCount, 7);
    QList<NativeSceneGridLine> out;
    for (int i = 0; i < n; ++i) {
        // Lines run from the top edge to the bottom edge: a height of 300 with 4 lines gives 0,
        // 100, 200 and 300. A single line goes to the middle, because n - 1 would be a division by
        // zero. The price is read back from y, so labels also fit scales that are not linear.
        const double y = n == 1 ? h * 0.5 : h * double(i) / double(n - 1);
        out.append({y, g.formatPrice(m_in.precision, g.price(y))});
    }
    return out;
}

QList<NativeSceneGridLine> NativeScene::timeGrid() const
{
    const NativeViewGeometry &g = geometry();
    const double w = g.plotWidth();
    bool dates = false;
    bool showYear = false;
    // The end index is exclusive, so the newest visible bar is at end - 1. With no bar in view
    // both flags stay false and plain times are shown.
    if (g.start() < g.end()) {
        const double oldest = m_in.bars[g.start()].time;
        const double newest = m_in.bars[g.end() - 1].time;
        // Once the visible bars span 86400 seconds, a full day, times of day would repeat, so
        // labels turn to dates.
        dates = newest - oldest >= 86400;
        const int oldYear = QDateTime::fromSecsSinceEpoch(qint64(std::floor(oldest)), Qt::UTC).date().year();
        const int newYear = QDateTime::fromSecsSinceEpoch(qint64(std::floor(newest)), Qt::UTC).date().year();
        // The year is added only when the visible bars cross into another one. This test uses UTC,
        // while the labels themselves use the chart's time zone.
        showYear = oldYear != newYear;
    }
    const NativeChartAppearance &a = m_in.appearance;
    const int n = g.metrics().timeLabelCount;
    QList<NativeSceneGridLine> out;
    for (int i = 0; i < n; ++i) {
        const double x = n == 1 ? w * 0.5 : w * double(i) / double(n - 1);
        // The time is taken from the label's x and not from a bar, so a label can stand where no
        // bar does.
        const QDateTime local = zone().atSeconds(g.time(x));
        out.append({x, dates ? nativeChartFormatDate(local, a.dayOfWeekLabels(), a.dateFormat(), showYear)
                             : nativeChartFormatTime(local, a.timeHours())});
    }
    return out;
}

std::optional<NativeSceneLegend> NativeScene::legend() const
{
    const qsizetype n = m_in.bars.size();
    if (n == 0)
        return std::nullopt;
    const NativeViewGeometry &g = geometry();
    const NativeChartAppearance &a = m_in.appearance;
    // Without a pointer over the chart the legend describes the newest bar.
    qsizetype index = n - 1;
    if (m_in.hover && *m_in.hover) {
        // Turns the pointer's x into a bar index: with first index 100, 50 visible bars and a
        // width of 500, x 125 gives 112.5 and so bar 112. The clamp keeps a pointer in the empty
        // space beside the data on the first or last bar.
        const double at = std::floor(g.firstIndex() + (*m_in.hover)->x() / g.plotWidth() * g.visibleCount());
        index = qsizetype(std::clamp(at, 0.0, double(n - 1)));
    }
    const Bar &bar = m_in.bars[index];
    QStringList parts;
    const QString title = nativeChartTitle(a, m_in.symbolName, m_in.instrument);
    if (!title.isEmpty())
        parts.append(title);
    if (a.showChartValues())
        parts.append(QStringLiteral("O ") + priceText(bar.open) + QStringLiteral("  H ") + priceText(bar.high)
                     + QStringLiteral("  L ") + priceText(bar.low) + QStringLiteral("  C ") + priceText(bar.close));
    if (a.showBarChangeValues()) {
        if (const std::optional<NativeChartBarChange> change = nativeChartBarChange(m_in.bars, index)) {
            // A negative change brings its own minus sign; only zero and gains need a sign put in
            // front. The percentage is left out when there is none.
            QString part = (change->change >= 0 ? QStringLiteral("+") : QString()) + priceText(change->change);
            if (change->percent)
                part += QStringLiteral(" (") + QString::number(*change->percent, 'f', 2) + QStringLiteral("%)");
            parts.append(part);
        }
    }
    if (a.showVolume())
        parts.append(QStringLiteral("Vol ") + QString::number(bar.volume, 'f', 0));
    // The logo stands beside the title, so without a title it is dropped too.
    return NativeSceneLegend{int(index), parts.join(kSceneDot), a.showInstrumentLogo() && !title.isEmpty()};
}

QList<NativeChartAxisBadge> NativeScene::axisBadges() const
{
    const NativeViewGeometry &g = geometry();
    const NativeChartAppearance &a = m_in.appearance;
    const double h = g.plotHeight();
    QList<NativeChartAxisBadge> badges;
    const qsizetype n = m_in.bars.size();
    // The symbol badge describes the last bar of the data, even when the view is scrolled away
    // from it.
    if ((a.showSymbolValue() || a.showSymbolName()) && n > 0) {
        const Bar &last = m_in.bars.last();
        QStringList lines;
        if (a.showSymbolName())
            lines.append(m_in.instrument);
        if (a.showSymbolValue()) {
            // The reference is the close of the first visible bar, so a relative value changes as
            // the chart is scrolled. With no bar in view there is no reference.
            const std::optional<double> reference =
                g.start() < g.end() ? std::optional<double>(m_in.bars[g.start()].close) : std::nullopt;
            lines += nativeChartLastValueText(g.formatPrice(m_in.precision, last.close), a.symbolValueMode(),
                                              m_in.precision, a.pricePrecision(), reference, last.close)
                         .lines();
        }
        // The countdown goes into the symbol badge as a further line and only when realtime
        // analysis is on, the setting is on and a clock is given.
        if (m_in.realtimeAnalysis && a.countdown() && m_in.clock) {
            if (const std::optional<QString> left = nativeCandleCountdown(m_in.timeframe, *m_in.clock, last.time))
                lines.append(*left);
        }
        badges.append({QStringLiteral("symbol"), g.y(last.close), lines,
                       color(nativeChartSymbolLineColor(a, m_in.dark, last.close >= last.open)), 100});
    }
    if (a.showHighLowValues()) {
        if (const std::optional<NativeChartVisiblePrices> range = nativeChartVisiblePrices(m_in.bars, g.start(), g.end())) {
            badges.append({QStringLiteral("high"), g.y(range->high), {priceText(range->high)}, ink(), 10});
            badges.append({QStringLiteral("low"), g.y(range->low), {priceText(range->low)}, ink(), 10});
        }
    }
    if (a.showIndicatorScaleNames() || a.showIndicatorScaleValues()) {
        for (const chart::NativeStudyInstance &study : m_in.studies) {
            if (!study.result)
                continue;
            for (const auto &[plot, series] : study.result->series()) {
                const NativePlotAppearance look = scenePlotAppearance(study.configuration, plot);
                // The order of the tests matters: an empty series must be ruled out before its
                // last value is read. A last value that is not finite has no place on the axis.
                if (!look.visible() || series.empty() || !std::isfinite(series[series.size() - 1]))
                    continue;
                const double last = series[series.size() - 1];
                QStringList lines;
                if (a.showIndicatorScaleNames())
                    lines.append(study.configuration.name() + kSceneDot + plot);
                if (a.showIndicatorScaleValues())
                    lines.append(nativeChartFormatPrice(m_in.precision, a.pricePrecision(), last));
                // The id joins study and plot, so several plots of one study keep separate badges.
                // The projection gives a share of the plot height, hence the factor h.
                badges.append({QStringLiteral("study:") + study.configuration.id() + u':' + plot,
                               g.transform().project(last) * h, lines, nativeChartColor(look.color()), 20});
            }
        }
    }
    return badges;
}

NativeDrawingViewport NativeScene::drawingViewport() const
{
    return nativeDrawingViewport(geometry(), m_in.timeframe, m_in.precision, m_in.appearance.pricePrecision(),
                                 m_in.volumeCache, m_in.dataKey, nowSeconds());
}

NativeDrawingViewport nativeDrawingViewport(const NativeViewGeometry &geometry, const QString &timeframe, int precision,
                                            const QString &pricePrecision,
                                            std::shared_ptr<NativeVolumeDrawingCache> volumeCache,
                                            const QString &dataKey, double nowSeconds)
{
    // The functions in the viewport keep this pointer and no copy of the geometry. The viewport
    // must therefore not be used once the geometry is gone or has been replaced.
    const NativeViewGeometry *g = &geometry;
    NativeDrawingViewport v;
    v.layoutKey = sceneLayoutNumber(g->layoutKey());
    v.width = g->plotWidth();
    v.height = g->plotHeight();
    v.x = [g](double time) { return g->x(time); };
    v.y = [g](double price) { return g->y(price); };
    // The measuring function is the caching one, since projection asks for text sizes on every
    // paint.
    v.measureText = measuredDrawingText;
    // Precision and price format are captured by value, so this function does not depend on the
    // scene.
    v.formatPrice = [precision, pricePrecision](double price) {
        return nativeChartFormatPrice(precision, pricePrecision, price);
    };
    v.bars = g->bars();
    v.volumeCache = std::move(volumeCache);
    v.dataKey = dataKey;
    v.forecastBars = nativeForecastBars(g->bars(), timeframe);
    v.nowSeconds = nowSeconds;
    // A timeframe without a fixed length in seconds leaves the interval at its default.
    if (const std::optional<int> interval = nativeChartIntervalSeconds(timeframe))
        v.intervalSeconds = double(*interval);
    v.barIndexAtTime = [g](double time) { return g->barIndexAtTime(time); };
    v.timeAtBarIndex = [g](double index) { return g->timeAtBarIndex(index); };
    return v;
}

// The size passed in is ignored; the layout follows the size in the inputs. The legend and clock
// layers paint only their part and return, the base leaves both out, and the layer named all
// paints everything in one pass.
void NativeScene::paint(QPainter &canvas, QSizeF, Layer layer) const
{
    const NativeViewGeometry &g = geometry();
    const NativeChartAppearance &a = m_in.appearance;
    const double w = g.plotWidth();
    const double h = g.plotHeight();
    const QRectF plot(0, 0, w, h);
    const QColor inkColour = ink();
    const auto x = [&g](double time) { return g.x(time); };
    const auto xIndex = [&g](double index) { return g.xIndex(index); };
    const auto y = [&g](double price) { return g.y(price); };

    // Sets up the same shift and clip that the base has when it paints the legend itself, so the
    // text lands on the same spot either way.
    if (layer == Layer::legend) {
        canvas.save();
        canvas.translate(g.plotLeft(), 0);
        canvas.setClipRect(plot, Qt::IntersectClip);
        paintLegend(canvas);
        canvas.restore();
        return;
    }
    if (layer == Layer::clock) {
        paintClock(canvas);
        return;
    }

    paintNativeChartBackground(canvas, QRectF(QPointF(0, 0), m_in.size), m_in.dark, a);
    // From here x 0 is the left edge of the plot, which differs from the widget's edge when the
    // price axis is on the left.
    canvas.save();
    canvas.translate(g.plotLeft(), 0);

    // These settings switch only the lines; the labels are drawn with the grid off as well.
    const bool horizontal = a.grid() == u"both" || a.grid() == u"horizontal";
    const QColor horizontalColour = sceneGridColor(a.horizontalGridColor(), a.gridOpacity());
    for (const NativeSceneGridLine &line : priceGrid()) {
        if (horizontal)
            paintNativeChartLine(canvas, QPointF(0, line.at), QPointF(w, line.at), horizontalColour,
                                 a.horizontalGridWidth(), a.horizontalGridStyle());
        // A label hangs down from its line, so the lowest one is moved up to stay beside the plot:
        // with a height of 400 and a text size of 10 it starts at 387 at the latest.
        text(canvas, line.text, QPointF(g.axisX() + 6, std::clamp(line.at, 0.0, std::max(h - 1.3 * a.textSize(), 0.0))),
             inkColour, a.textSize(), g.metrics().priceLabelWidth);
    }
    const bool vertical = a.grid() == u"both" || a.grid() == u"vertical";
    const QColor verticalColour = sceneGridColor(a.verticalGridColor(), a.gridOpacity());
    const double timeWidth = g.metrics().timeLabelWidth;
    for (const NativeSceneGridLine &line : timeGrid()) {
        if (vertical)
            paintNativeChartLine(canvas, QPointF(line.at, 0), QPointF(line.at, h), verticalColour,
                                 a.verticalGridWidth(), a.verticalGridStyle());
        // Labels are centred on their line but kept within the plot. With a width of 500 and
        // labels of 60, the one at x 500 would start at 470 and is moved to 440.
        text(canvas, line.text, QPointF(std::clamp(line.at - timeWidth / 2, 0.0, std::max(w - timeWidth, 0.0)), h + 6),
             inkColour, a.textSize(), std::min(w, timeWidth));
    }

    const QColor scaleColour = color(a.scaleLinesColor());
    // The axis line stands on the side of the plot where the price axis is.
    const double edge = g.axisLeft() ? 0 : w;
    paintNativeChartLine(canvas, QPointF(edge, 0), QPointF(edge, h), scaleColour);
    paintNativeChartLine(canvas, QPointF(0, h), QPointF(w, h), scaleColour);

    // The clip may only start here: price labels lie beside the plot and time labels below it, so
    // it would cut them off. Intersecting keeps a clip the caller has already set.
    canvas.save();
    canvas.setClipRect(plot, Qt::IntersectClip);
    if (a.sessionBreaks()) {
        // Breaks are found once and kept for later paints of this scene. They follow the
        // exchange's time zone, not the zone chosen for the labels.
        if (!m_breaks)
            m_breaks = nativeChartSessionBreakIndices(m_in.bars, nativeChartResolveTimeZone(u"exchange"));
        const QColor breakColour = color(a.sessionBreakColor());
        for (int index : *m_breaks) {
            // The list covers all bars, so breaks outside the visible range are passed over.
            if (index < g.start() || index >= g.end())
                continue;
            const double at = g.xIndex(index);
            paintNativeChartLine(canvas, QPointF(at, 0), QPointF(at, h), breakColour, a.sessionBreakWidth(),
                                 a.sessionBreakStyle());
        }
    }
    paintNativeChartWatermark(canvas, plot, color(a.watermarkColor()),
                              nativeChartWatermarkLines(a.watermarkTicker(), a.watermarkInterval(),
                                                        a.watermarkDescription(), m_in.instrument, m_in.timeframe,
                                                        m_in.symbolName));
    const NativeCompanyChartData *company = m_in.companyData.get();
    if (company)
        paintNativeCompanyBackgrounds(canvas, *company, m_in.dark, x, h, w);
    // A profile without volume is skipped; the profile goes below the candles so that its bars do
    // not hide them.
    if (m_in.profile && m_in.profile->total() > 0)
        paintNativeProfile(m_in.profileAppearance.value_or(NativeProfileAppearance()), canvas, m_in.dark,
                           m_in.showLabels, *m_in.profile, x, g.barSpacing(), h, w, y);
    if (m_in.positionPlan)
        paintPositionPlan(canvas);
    // End comes before start in this call. Both are ints, so an exchange would compile and go
    // unnoticed until the candles are missing.
    paintNativeCandles(canvas, std::span<const Bar>(m_in.bars.constData(), std::size_t(m_in.bars.size())), a,
                       company ? company->barColors() : QHash<int, QColor>(), g.end(), g.start(), g.barSpacing(),
                       xIndex, y);
    if (a.lastPriceLine() && !m_in.bars.isEmpty()) {
        const Bar &last = m_in.bars.last();
        const double at = g.y(last.close);
        paintNativeChartLine(canvas, QPointF(0, at), QPointF(w, at),
                             color(nativeChartSymbolLineColor(a, m_in.dark, last.close >= last.open)),
                             a.symbolLineWidth(), u"dashed");
    }
    if (m_in.replayPosition)
        paintPracticeLines(canvas);
    if (a.showHighLowLines()) {
        // High and low are those of the visible bars, the same range the axis badges use, so lines
        // and badges meet.
        if (const std::optional<NativeChartVisiblePrices> range = nativeChartVisiblePrices(m_in.bars, g.start(), g.end())) {
            for (const double price : {range->high, range->low}) {
                const double at = g.y(price);
                paintNativeChartLine(canvas, QPointF(0, at), QPointF(w, at), inkColour, 1, u"dotted");
            }
        }
    }
    // The base of histogram columns, which may lie above or below the plot when 0 is not on the
    // visible scale.
    const double zeroY = g.transform().project(0) * h;
    // A study without a result has nothing to draw yet. Each series brings its own offset: with an
    // offset of 20 its first value belongs to bar 20.
    for (const chart::NativeStudyInstance &study : m_in.studies) {
        if (!study.result)
            continue;
        for (const auto &[plotName, series] : study.result->series())
            paintNativePlot(canvas, std::span<const double>(series.data(), series.size()), g.end(),
                            study.result->offset(plotName), g.start(), scenePlotAppearance(study.configuration, plotName),
                            g.barSpacing(), zeroY, xIndex, y);
    }
    paintDrawings(canvas);
    // Company labels and order-block labels keep out of each other's way within one frame.
    QList<QRectF> placed;
    if (company && !m_in.bars.isEmpty()) {
        // Without realtime analysis the company labels get no current time, even if the scene has
        // a clock.
        const std::optional<QDateTime> now =
            m_in.realtimeAnalysis && m_in.clock ? std::optional<QDateTime>(*m_in.clock) : std::nullopt;
        paintNativeCompanyData(canvas, *company, nativeCompanyGeometry(g), m_in.dark, now, placed, m_in.showLabels,
                               a.companyVisibility(), m_in.labels, g.layoutKey());
    }
    for (const NativeOrderBlock &block : m_in.orderBlocks)
        paintNativeOrderBlock(canvas, block, plot, m_in.dark, placed, m_in.showLabels, x, y);
    // Small open circles mark the points already set for a drawing that is still being placed.
    if (!m_in.draftAnchors.isEmpty()) {
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(QColor(0x70, 0x57, 0xE8), 1.5));
        for (const NativeAnchor &anchor : m_in.draftAnchors)
            canvas.drawEllipse(QPointF(g.x(anchor.time), g.y(anchor.price)), 4, 4);
        canvas.restore();
    }
    if (layer == Layer::all)
        paintLegend(canvas);
    canvas.restore();

    // This undoes the shift to the plot, the restore before it the clip. The clock part shifts the
    // canvas itself and paints outside the plot, so it has to come after both.
    canvas.restore();
    if (layer == Layer::all)
        paintClock(canvas);
}

// Paints the zone label and the axis badges in its own saved state, so it can run alone as a layer
// or at the end of a full paint. The zone label is held to 12 px text and leaves 5 px free on both
// sides of the axis; an invalid clock drops the label but not the badges.
void NativeScene::paintClock(QPainter &canvas) const
{
    const NativeViewGeometry &g = geometry();
    const NativeChartAppearance &a = m_in.appearance;
    const double h = g.plotHeight();
    canvas.save();
    canvas.translate(g.plotLeft(), 0);
    // The label's corner under the price axis holds nothing of the base.
    if (m_in.clock && m_in.clock->isValid())
        text(canvas, zone().offsetLabel(*m_in.clock), QPointF(g.axisX() + 5, h + 6), ink(),
             std::min(a.textSize(), 12.0), g.metrics().axisWidth - 10);
    paintNativeChartAxisBadges(canvas, axisBadges(), a.noOverlappingLabels(), a.textSize(), h,
                               g.metrics().axisWidth, g.axisX());
    canvas.restore();
}

// Collects, as texts, the parts of the base that change with the clock alone. Two moments with the
// same key show the same countdowns and the same forecast states, although the clock has moved on.
QStringList NativeScene::clockKey() const
{
    QStringList key;
    if (m_in.companyData && m_in.realtimeAnalysis && m_in.clock)
        key = nativeCompanyCountdownTexts(*m_in.companyData, *m_in.clock);
    const auto forecast = [](const NativeDrawing &drawing) { return drawing.tool() == u"forecast"; };
    // Forecast bars are prepared only when a forecast is among the drawings, and once for all of
    // them.
    if (std::any_of(m_in.drawings.cbegin(), m_in.drawings.cend(), forecast)) {
        const QList<NativeForecastBar> bars = nativeForecastBars(m_in.bars, m_in.timeframe);
        const double now = nowSeconds();
        for (const NativeDrawing &drawing : m_in.drawings) {
            if (forecast(drawing))
                key.append(QString::number(int(evaluateNativeForecast(drawing, bars, now))));
        }
    }
    return key;
}

void NativeScene::paintPositionPlan(QPainter &canvas) const
{
    const NativeViewGeometry &g = geometry();
    const NativePositionPlan &plan = *m_in.positionPlan;
    const double w = g.plotWidth();
    // The plan covers a fixed band of the plot, from 34 % to 73 % of its width: 340 to 730 px of
    // 1000. It does not move when the chart is scrolled sideways.
    const double left = 0.34 * w;
    const double right = 0.73 * w;
    const double entryY = g.y(plan.entry());
    struct Level {
        double price;
        QColor colour;
        QString name;
    };
    const Level levels[] = {{plan.stop(), QColor(0xBD, 0x34, 0x53), QStringLiteral("SL")},
                            {plan.target(), QColor(0x00, 0x7F, 0x73), QStringLiteral("TP")}};
    canvas.save();
    for (const Level &level : levels) {
        const double at = g.y(level.price);
        // The stop can lie above or below the entry depending on the side of the trade, and so can
        // the target; taking the smaller y as top keeps the rectangle's height from turning
        // negative.
        canvas.fillRect(QRectF(QPointF(left, std::min(entryY, at)), QPointF(right, std::max(entryY, at))),
                        sceneAlpha(level.colour, 0.11));
        canvas.setPen(QPen(level.colour, 1.2, Qt::SolidLine, Qt::FlatCap));
        canvas.drawLine(QPointF(left, at), QPointF(right, at));
        if (m_in.showLabels)
            text(canvas, level.name + u' ' + QString::number(level.price, 'f', 2), QPointF(left + 5, at + 3),
                 level.colour);
    }
    // Drawn after both fills, so the entry line lies on top where the two zones meet.
    canvas.setPen(QPen(QColor(0x75, 0x88, 0xD7), 1.5, Qt::SolidLine, Qt::FlatCap));
    canvas.drawLine(QPointF(left, entryY), QPointF(right, entryY));
    canvas.restore();
    if (m_in.showLabels)
        text(canvas,
             QStringLiteral("Entry ") + QString::number(plan.entry(), 'f', 2) + QStringLiteral(" \u00b7 R:R ")
                 + QString::number(plan.rewardToRisk(), 'f', 2),
             QPointF(left + 5, entryY + 3), m_in.dark ? QColor(Qt::white) : QColor(0, 0, 0, 221));
}

void NativeScene::paintPracticeLines(QPainter &canvas) const
{
    const NativeViewGeometry &g = geometry();
    const NativeReplayPosition &position = *m_in.replayPosition;
    const double w = g.plotWidth();
    const double h = g.plotHeight();
    struct Line {
        QString name;
        std::optional<double> price;
        QColor colour;
        const char16_t *style;
    };
    const Line lines[] = {{QStringLiteral("Practice entry"), position.entry, QColor(0x54, 0x6C, 0xE3), u"solid"},
                          {QStringLiteral("Practice SL"), position.stop, QColor(0xE1, 0x53, 0x5B), u"dashed"},
                          {QStringLiteral("Practice TP"), position.target, QColor(0x16, 0x8B, 0x78), u"dashed"}};
    for (const Line &line : lines) {
        // Stop and target are optional in a practice position; a missing price leaves out both
        // line and label.
        if (!line.price)
            continue;
        const double at = g.y(*line.price);
        // The finite test is needed as well, because a NaN is neither below 0 nor above h and
        // would pass the other two.
        if (!std::isfinite(at) || at < 0 || at > h)
            continue;
        paintNativeChartLine(canvas, QPointF(0, at), QPointF(w, at), line.colour, 1.4, line.style);
        // The label takes the last 166 px of the plot but does not start left of 48: a width of
        // 800 puts it at 634, a width of 200 at 48 with 152 px left. It sits 15 px above its line,
        // or at the top edge when there is no room.
        const double left = std::max(w - 166, 48.0);
        text(canvas, line.name + u' ' + priceText(*line.price),
             QPointF(left, std::clamp(at - 15, 0.0, std::max(h - 15, 0.0))), line.colour, 10, w - left);
    }
}

void NativeScene::paintDrawings(QPainter &canvas) const
{
    // Returns before the viewport is built, which would prepare forecast bars for nothing.
    if (m_in.drawings.isEmpty())
        return;
    const NativeDrawingViewport viewport = drawingViewport();
    const QRectF plot(0, 0, viewport.width, viewport.height);
    const QColor background = canvasColor();
    const QColor handleFill = m_in.dark ? QColor(0x19, 0x23, 0x2D) : QColor(Qt::white);
    for (const NativeDrawing &drawing : m_in.drawings) {
        if (!drawing.visible())
            continue;
        const bool selected = m_in.selectedDrawingId && drawing.id() == *m_in.selectedDrawingId;
        // Position drawings have a painter of their own. When it returns true the drawing is done,
        // its selected state included, and the general path below is skipped.
        if (paintNativePositionDrawing(canvas, drawing, viewport, background, m_in.dark, m_in.precision, selected,
                                       m_in.showLabels))
            continue;
        // The colour is made opaque before it is matched against the canvas; transparency is added
        // later by each primitive's own opacity.
        QColor own = nativeChartColor(drawing.color());
        own.setAlpha(255);
        const QColor ink = nativeDrawingInk(own, background);
        QList<NativePrimitive> primitives;
        // A drawing that cannot be projected is left out alone; the loop goes on, so one bad
        // record does not take the others off the chart.
        try {
            primitives = projectNativeDrawing(drawing, viewport);
        } catch (const NativeDrawingUnavailable &) {
            continue; // not drawn; the record stays as it was
        } catch (const NativeChartArgumentError &) {
            continue;
        }
        for (const NativePrimitive &primitive : primitives)
            paintNativeScenePrimitive(canvas, primitive, drawing, ink, background, m_in.dark, plot);
        if (!selected)
            continue;
        // Handles are painted after the drawing's own primitives, so its fills cannot cover them.
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setBrush(handleFill);
        canvas.setPen(QPen(ink, 2));
        for (const QPointF &handle : nativeDrawingScreenHandles(drawing, viewport))
            canvas.drawEllipse(handle, 6, 6);
        // A locked drawing keeps its handles but gets no text frame and no resize corner.
        if (!drawing.locked()) {
            if (const std::optional<QRectF> box = nativeDrawingTextBox(drawing, viewport)) {
                canvas.setBrush(Qt::NoBrush);
                // A pen of width 0 is cosmetic in Qt: it stays one pixel wide under any scaling of
                // the canvas.
                canvas.setPen(QPen(sceneAlpha(ink, 0.45), 0));
                canvas.drawRect(box->adjusted(-3, -2, 3, 2));
                const QPointF corner = nativeDrawingTextResizeHandle(*box);
                canvas.setBrush(handleFill);
                canvas.setPen(QPen(ink, 2));
                canvas.drawRect(QRectF(corner - QPointF(5, 5), QSizeF(10, 10)));
            }
        }
        canvas.restore();
    }
}

// Draws one projected piece of a drawing: a text, or a line, path or polygon. Values in the
// primitive's style win, and the drawing's own settings fill in what the style leaves open. A
// primitive of another kind draws nothing.
void paintNativeScenePrimitive(QPainter &canvas, const NativePrimitive &primitive, const NativeDrawing &drawing,
                               const QColor &ink, const QColor &canvasColor, bool dark, const QRectF &visible)
{
    if (primitive.points.isEmpty())
        return;
    const NativePrimitiveStyle &style = primitive.style;
    const bool shape = primitive.kind == u"line" || primitive.kind == u"path" || primitive.kind == u"polygon";
    // Most drawings of a long history lie off the plot: what the clip would hide anyway is not
    // laid out or stroked at all.
    if (visible.isValid()) {
        QRectF reach;
        if (shape) {
            reach = QPolygonF(primitive.points).boundingRect();
            // The margin has to cover the stroke and its pointed corners, which reach beyond the
            // points themselves. A pen of 2 px gives 10 px on each side.
            const double pen = style.lineWidth.value_or(drawing.lineWidth());
            reach.adjust(-4 * pen - 2, -4 * pen - 2, 4 * pen + 2, 4 * pen + 2);
        } else if (primitive.points.size() >= 2) {
            // The first two points are taken as opposite corners. A primitive with a single point,
            // such as a plain text, keeps a null rectangle and is not skipped, since its extent is
            // unknown here.
            reach = QRectF(primitive.points[0], primitive.points[1]).normalized().adjusted(-2, -2, 2, 2);
        }
        if (!reach.isNull() && !reach.intersects(visible))
            return;
    }
    // The style's own colour comes first, then its tone, then the drawing's ink.
    QColor colour = ink;
    if (style.color) {
        colour = nativeChartColor(*style.color);
        colour.setAlpha(255);
        // An explicit stroke colour must still stand out from the canvas; fills may blend in.
        if (shape && style.stroke)
            colour = nativeDrawingInk(colour, canvasColor);
    } else if (style.tone) {
        colour = sceneToneColor(*style.tone, dark, ink);
    }
    const double opacity = style.opacity.value_or(1.0);
    if (primitive.kind == u"text") {
        if (!drawing.showLabels())
            return;
        nativeDrawingText(style.text, sceneAlpha(colour, opacity), style.textSize, style.maxTextWidth)
            .paint(canvas, primitive.points.first());
        return;
    }
    if (!shape)
        return;
    const bool polygon = primitive.kind == u"polygon";
    QPainterPath path(primitive.points.first());
    for (qsizetype i = 1; i < primitive.points.size(); ++i)
        path.lineTo(primitive.points[i]);
    if (polygon)
        path.closeSubpath();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    if (style.fill) {
        // A fill opacity in the style is used as it stands. Otherwise the two opacities are
        // multiplied: a drawing's 0.2 with a primitive's 0.5 gives 0.1.
        const double fillAlpha = style.fillOpacity.value_or(drawing.fillOpacity() * opacity);
        canvas.fillPath(path, sceneAlpha(colour, fillAlpha));
    }
    if (style.stroke) {
        // Freehand strokes consist of many short segments, so round caps and joins keep them
        // smooth; other shapes get flat ends and sharp corners.
        const bool round = primitive.kind == u"path" && (drawing.tool() == u"brush" || drawing.tool() == u"highlighter");
        // The pen stays solid for dashed lines too, because the dashes are added as separate
        // pieces of path below.
        QPen pen(sceneAlpha(colour, opacity), style.lineWidth.value_or(drawing.lineWidth()), Qt::SolidLine,
                 round ? Qt::RoundCap : Qt::FlatCap, round ? Qt::RoundJoin : Qt::MiterJoin);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        // A line style, when set, decides alone: a solid one overrides dashed flags in both the
        // style and the drawing. Without it the primitive's flag comes before the drawing's.
        const bool dashed = style.lineStyle ? (*style.lineStyle == u"dotted" || *style.lineStyle == u"dashed")
                                            : style.dashed.value_or(drawing.dashed());
        if (dashed) {
            QList<QPointF> stretch = primitive.points;
            // The dashes are laid along a list of points, which knows nothing of the closed path;
            // without the first point again at the end the closing side would stay empty.
            if (polygon)
                stretch.append(primitive.points.first());
            QPainterPath dashes;
            // Dotted lines have pieces of 2 px and dashed ones of 6 px, both with gaps of 4 px, so
            // they repeat every 6 and 10 px whatever the line width.
            addNativeDashes(dashes, stretch, style.lineStyle && *style.lineStyle == u"dotted" ? 2 : 6, 4);
            canvas.drawPath(dashes);
        } else {
            canvas.drawPath(path);
        }
    }
    canvas.restore();
}

namespace {
constexpr double kLegendTop = 7;
constexpr double kLegendFont = 12;
} // namespace

// Needs no scene and uses the same top and font as paintLegend, so anything placed below the
// legend follows when either constant changes.
double NativeScene::legendBottom()
{
    return kLegendTop + QFontMetricsF(nativeChartFont(kLegendFont)).height();
}

void NativeScene::paintLegend(QPainter &canvas) const
{
    const std::optional<NativeSceneLegend> line = legend();
    // Without bars there is no legend, and nothing is painted.
    if (!line)
        return;
    const QColor inkColour = ink();
    const double inset = m_in.titleInset;
    // The instrument's first character on a faint disc of 20 px stands in for a logo; the text
    // then moves 26 px to the right to clear it.
    if (line->logo) {
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(sceneAlpha(inkColour, 0.15));
        canvas.drawEllipse(QPointF(inset + 10, 15), 10, 10);
        canvas.restore();
        text(canvas, sceneFirstGrapheme(m_in.instrument), QPointF(inset + 6, 8), inkColour, 12);
    }
    // The width is the same with and without the logo: the text ends 6 px before the plot's right
    // edge with it and 32 px before without. The floor of 1 covers an inset wider than the plot.
    text(canvas, line->text, QPointF(line->logo ? inset + 26 : inset, kLegendTop), inkColour, kLegendFont,
         std::max(geometry().plotWidth() - inset - 32, 1.0));
}

// Compares the inputs field by field with those of the earlier scene. Bars and order blocks are
// compared by shared storage, which is quick for long histories: an equal list in other storage
// counts as a change, and a list edited by its owner has detached and no longer matches.
bool NativeScene::shouldRepaint(const NativeScene &old) const
{
    const NativeSceneInputs &a = m_in;
    const NativeSceneInputs &b = old.m_in;
    return a.timeframe != b.timeframe || a.realtimeAnalysis != b.realtimeAnalysis
        || a.sceneRevision != b.sceneRevision || !a.bars.isSharedWith(b.bars) || a.dark != b.dark
        || !a.orderBlocks.isSharedWith(b.orderBlocks) || a.companyData != b.companyData
        || a.precision != b.precision || !sameProfile(a.profile, b.profile)
        || a.profileAppearance != b.profileAppearance || !samePlan(a.positionPlan, b.positionPlan)
        || a.replayPosition != b.replayPosition || a.showLabels != b.showLabels
        || a.selectedDrawingId != b.selectedDrawingId || a.appearance.settings() != b.appearance.settings()
        || a.size != b.size;
}

} // namespace dez
