/*
 * Turns an order-flow controller's series and settings into a picture and turns pointer, wheel and
 * pinch input back into a time position, bar width and price scale. Input handlers change the
 * controller's pin or stored width, or the chart's own price offset and stretch, then call
 * rebuild(), which computes a layout, asks the controller for the data it needs, refreshes the
 * heat image or lasting walls and creates a new painter. paintEvent() draws that painter into a
 * cached image and puts the crosshair on top. Building comes before painting: without a layout and
 * a painter nothing is drawn. Writes to the controller that come out of a build are put off to the
 * event loop, so a build does not set off another from inside itself.
 */
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/ui/order_flow/flow_crosshair_painter.h"
#include "kelvaro_workspace/ui/order_flow/flow_cursor.h"
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include <QGestureEvent>
#include <QHash>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QFutureWatcher>
#include <QPinchGesture>
#include <QtConcurrent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dez::flow {

FlowChart::FlowChart(OrderFlowController *controller, FlowCursor *cursor, bool compact, std::optional<QString> mode,
                     std::optional<std::pair<double, double>> range, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_cursor(cursor), m_compact(compact), m_mode(std::move(mode)),
      m_range(std::move(range)), m_lastingThreshold(std::numeric_limits<double>::infinity())
{
    setObjectName(QStringLiteral("flow-chart"));
    // Without tracking, Qt sends move events only while a button is down, and the crosshair could
    // not follow a hovering pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setMinimumSize(120, 120);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt delivers gesture events only for the types grabbed here; gesture() handles these two.
    grabGesture(Qt::PinchGesture);
    grabGesture(Qt::TapAndHoldGesture);
    if (m_controller) {
        // The current revisions are the starting point, so a viewport reset or a price pick made
        // before this chart existed is not replayed on it.
        m_viewportRevision = m_controller->viewportRevision();
        m_priceRevision = m_controller->priceRevision();
        connect(m_controller, &OrderFlowController::updated, this, [this] { resetViewport(); });
    }
    // The crosshair layer follows the cursor without drawing the chart again.
    if (m_cursor)
        connect(m_cursor, &FlowCursor::changed, this, qOverload<>(&QWidget::update));
}

FlowChart::~FlowChart() = default;

void FlowChart::setView(FlowCursor *cursor, std::optional<QString> mode, std::optional<std::pair<double, double>> range)
{
    // The connection is changed only when the cursor differs. Connecting the same cursor again
    // would add a second connection and ask for an update twice for each change.
    if (cursor != m_cursor) {
        if (m_cursor)
            disconnect(m_cursor, nullptr, this, nullptr);
        m_cursor = cursor;
        if (m_cursor)
            connect(m_cursor, &FlowCursor::changed, this, qOverload<>(&QWidget::update));
    }
    m_mode = std::move(mode);
    m_range = std::move(range);
    rebuild();
}

QString FlowChart::mode() const
{
    return m_mode.value_or(m_controller ? m_controller->settings().mode : QStringLiteral("heatmap"));
}

bool FlowChart::huntView() const
{
    return m_controller && m_controller->settings().hunt && mode() == u"heatmap" && !m_compact && !m_range;
}

int FlowChart::look() const
{
    const FlowSettings &s = m_controller->settings();
    // A setting that changes the picture has to be part of this hash to be noticed through it.
    const size_t hash = qHashMulti(0, s.bubbles, s.bubbleFilter, s.bubbleMinimum, s.vwap, s.sessionLevels, s.zones,
                                   s.nakedPoc, s.profileLines, s.walls, s.volumeProfile, s.split, s.numbers,
                                   s.fontSize, s.rowHeight, s.buyColor, s.sellColor, s.timezone, s.strongLevels,
                                   s.hunt, s.setups, m_controller->largeBubble());
    // The upper half is folded into the lower one before the cut to int, so a difference found
    // only in the high bits still changes the result.
    return int(hash ^ (hash >> 32));
}

double FlowChart::barWidthFor(double plotWidth) const
{
    // The mode of this chart decides which stored width it uses.
    FlowSettings settings = m_controller->settings();
    // The mode is replaced in a local copy, so a linked chart with its own mode leaves the
    // controller's settings as they are.
    settings.mode = mode();
    return flowBarWidthFor(plotWidth, settings, m_range);
}

double FlowChart::depthWidthFor(double plotWidth) const
{
    // Zero means no depth column: buildPainter() then skips reading the column from the series,
    // and liveGapFor() falls back to its gap without depth.
    if (!m_controller->settings().walls || plotWidth < 220)
        return 0;
    if (m_compact)
        return 26;
    return plotWidth >= 460 ? 54 : 34;
}

double FlowChart::liveGapFor(double plotWidth) const
{
    // The gap grows with the depth column. A main chart with walls on and a plot 500 wide gets 54
    // + 104 = 158 pixels, one 300 wide gets 34 + 46 = 80, and one without a column gets 44.
    const double d = depthWidthFor(plotWidth);
    if (m_compact)
        return d + 14;
    if (d != 0)
        return plotWidth >= 460 ? d + 104 : d + 46;
    return 44;
}

qint64 FlowChart::liveRightAt(double barWidth, double plotWidth) const
{
    // The right edge of a chart that follows the market, placed a whole number of bars past the
    // newest one so that the live gap stays free.
    const FlowSeries &series = m_controller->series();
    // The series' own timeframe wins over the one in the settings when it is known. The floor of 1
    // keeps the division below from dividing by zero.
    const qint64 tf = std::max<qint64>(series.timeframe() > 0 ? series.timeframe() : m_controller->settings().timeframe, 1);
    qint64 base = 0;
    if (const auto newest = series.newest()) {
        base = newest->at;
    } else {
        const qint64 at = flowTruncateOrZero(flowNum(m_controller->snapshot().value_or(QJsonObject()).value(u"at")));
        // Without bars the snapshot time is cut down to a multiple of the timeframe: 130000 at a
        // timeframe of 60000 gives 120000.
        base = at / tf * tf;
    }
    // With a gap of 44 and bars 10 wide, ceil(4.4) gives 5 bars of gap. The extra 1 below makes
    // room for the newest bar itself, so the edge lies 6 timeframes after its start. The clamp
    // keeps at least one bar free and stops very thin bars from pushing the edge more than 61
    // timeframes out.
    const qint64 k = std::clamp<qint64>(qint64(std::ceil(liveGapFor(plotWidth) / barWidth)), 1, 60);
    return base + tf * (k + 1);
}

qint64 FlowChart::rightAt(double barWidth, double plotWidth) const
{
    // A fixed range wins over the pin, and the pin over the live edge.
    if (m_range)
        return std::llround(m_range->second);
    if (const auto pinned = m_controller->pinnedTo())
        return *pinned;
    return liveRightAt(barWidth, plotWidth);
}

void FlowChart::panTime(double dx, double barWidth, double plotWidth)
{
    const double tf = double(std::max<qint64>(m_controller->settings().timeframe, 1));
    const qint64 live = liveRightAt(barWidth, plotWidth);
    const double from = double(m_controller->pinnedTo().value_or(live));
    // A positive dx moves the picture right and shows older bars: 30 pixels at 10 per bar take
    // three timeframes off the right edge. An unpinned chart starts from the live edge.
    const double r = from - dx / barWidth * tf;
    // Reaching the live edge clears the pin instead of storing that time, so the chart goes back
    // to following new bars. A pin kept there would stay still while the market moves on.
    if (r >= double(live))
        m_controller->setPinnedTo(std::nullopt);
    else
        m_controller->setPinnedTo(std::llround(r));
}

void FlowChart::zoom(double factor, double width)
{
    m_controller->settings().setWidthFor(mode(), width * factor);
}

QList<double> FlowChart::fitPrices() const
{
    QList<double> fit;
    // These charts add no prices of their own to the layout's fit.
    if (mode() == u"footprint" || m_range)
        return fit;
    const FlowSettings &settings = m_controller->settings();
    if (settings.walls) {
        const qint64 heatGroup = m_controller->series().heatGroup();
        // With a heat group above 2 the price is raised by half a group, so a group of 10 adds 5
        // to the wall's peak.
        for (const FlowWall &wall : m_controller->walls())
            fit.append(double(wall.peak) + (heatGroup > 2 ? double(heatGroup) / 2 : 0));
    }
    if (huntView()) {
        // The far edges of the stop bands of the nearest resting zones stay in view.
        const FlowHuntStudy &hunt = m_controller->hunt();
        if (!hunt.above.isEmpty())
            fit.append(hunt.above.last().price + hunt.farDepth);
        if (!hunt.below.isEmpty())
            fit.append(hunt.below.first().price - hunt.farDepth);
    }
    return fit;
}

FlowChart::Drawn FlowChart::drawn() const
{
    Drawn d;
    d.size = size();
    d.dark = dezThemeOf(this).dark;
    // Without a usable snapshot only size and theme are filled in and the rest keeps its defaults.
    // Two such states compare equal, so follow() does not rebuild an empty chart again and again.
    if (!m_controller || m_controller->isDisposed() || !m_controller->snapshot())
        return d;
    const OrderFlowController &c = *m_controller;
    d.snapshot = true;
    d.revision = c.series().revision();
    d.heatRevision = c.series().heatRevision();
    d.settings = c.settings();
    d.pinnedTo = c.pinnedTo();
    d.priceRevision = c.priceRevision();
    d.viewportRevision = c.viewportRevision();
    d.largeBubble = c.largeBubble();
    d.shownTrade = c.shownTrade();
    return d;
}

void FlowChart::follow()
{
    // A new input to the build that the controller can change must also be added to Drawn, or this
    // comparison will skip the rebuild it calls for.
    if (m_drawn && *m_drawn == drawn())
        return;
    rebuild();
}

void FlowChart::rebuild()
{
    // Recorded before the early return as well, so that follow() also has a state to compare with
    // while the chart is empty.
    m_drawn = drawn();
    if (!m_controller || m_controller->isDisposed() || !m_controller->snapshot()) {
        m_layout.reset();
        update();
        return;
    }
    const FlowSettings &settings = m_controller->settings();
    const QSizeF size(width(), height());
    // The price column is taken off the widget's width. The floor of 40 keeps the plot width
    // positive in a very narrow widget, because the widths below are worked out from it.
    const double w = std::max(size.width() - FlowLayout::kPriceColumn, 40.0);
    const double barWidth = barWidthFor(w);
    const QJsonObject snapshot = m_controller->snapshot().value_or(QJsonObject());

    FlowLayout::Inputs in;
    in.compact = m_compact;
    in.rowsMode = mode() != u"heatmap" && barWidth >= 14;
    in.fit = fitPrices();
    in.right = rightAt(barWidth, w);
    in.barWidth = barWidth;
    in.depthWidth = depthWidthFor(w);
    in.stretch = m_priceStretch;
    in.size = size;
    in.strong = flowSelectedStrongLevels(m_controller->strongContext(), snapshot, settings);
    // A price picked in a panel sits in the vertical middle of the plot.
    if (m_controller->priceRevision() != m_priceRevision) {
        // The revision is taken over even when nothing is centred, so one pick moves the chart at
        // most once and later pans are not pulled back to it.
        m_priceRevision = m_controller->priceRevision();
        if (const auto shown = m_controller->shownPrice(); shown && !m_compact) {
            // A trial layout with no offset gives the natural price span, and the distance from
            // its middle is turned into pixels. With low 100, high 200, a plot 400 high and a
            // picked price of 170, the offset is (170 - 150) * 400 / 100 = 80, which moves the
            // picture down.
            in.offset = 0;
            const FlowLayout centred = FlowLayout::compute(in, m_controller->series(), settings);
            m_priceOffset = (*shown - (centred.low + centred.high) / 2) * centred.plot.height() /
                            (centred.high - centred.low);
        }
    }
    in.offset = m_priceOffset;
    m_layout = FlowLayout::compute(in, m_controller->series(), settings);
    request(*m_layout);
    const bool dark = dezThemeOf(this).dark;
    // Both run before the painter is built. The lasting walls are computed at once and reach this
    // painter, while a new heat image comes later and starts a rebuild of its own.
    if (huntView())
        maybeLasting(*m_layout);
    else
        maybeHeat(*m_layout, dark);
    buildPainter(*m_layout, dark);
    update();
}

void FlowChart::buildPainter(const FlowLayout &layout, bool dark)
{
    const OrderFlowController &c = *m_controller;
    const FlowSeries &series = c.series();
    const FlowSettings &settings = c.settings();
    FlowPainterInputs in;
    // The painter reads the instrument, and the volume profile with its row size.
    in.snapshot = QJsonObject{{QStringLiteral("instrument"), c.snapshot()->value(u"instrument")},
                              {QStringLiteral("group"), c.snapshot()->value(u"group")},
                              {QStringLiteral("profile"), c.snapshot()->value(u"profile")}};
    // The painter gets plain pointers to the hunt study and to the series below, both owned by the
    // controller. That is why paintEvent() checks the controller before it uses the painter.
    in.hunt = huntView() ? &c.hunt() : nullptr;
    in.lasting = huntView() ? m_lasting : QList<FlowLastingWall>();
    in.lastingThreshold = m_lastingThreshold;
    in.walls = settings.walls ? c.walls() : QList<FlowWall>();
    // The depth column and the quote are read at the pinned time when there is one, so an older
    // view shows the book of its own moment.
    const qint64 now = c.pinnedTo().value_or(series.at());
    const std::optional<FlowQuote> quote = series.quoteAt(now);
    if (layout.depthWidth > 0)
        in.column = series.columnAt(now);
    // The reference price is the middle of bid and ask, 101 for 100 and 102. Without a quote it is
    // the close of the newest bar that has a price, and without that it stays unset.
    if (quote)
        in.refPrice = (double(quote->bid) + double(quote->ask)) / 2;
    else if (const auto priced = series.newestPriced(); priced && priced->close)
        in.refPrice = *priced->close;
    in.largeBubble = c.largeBubble();
    in.shownTrade = m_compact ? std::nullopt : c.shownTrade();
    in.look = look();
    in.largeTrades = c.largeTrades();
    in.settings = settings;
    in.dark = dark;
    in.small = m_compact;
    if (m_range)
        in.to = m_range->second;
    in.mode = mode();
    in.layout = layout;
    in.series = &series;
    in.image = mode() == u"footprint" || huntView() ? nullptr : m_heatImage;
    in.strong = flowSelectedStrongLevels(c.strongContext(), *c.snapshot(), settings);
    // Both revisions go into one number, with the heat revision shifted up 20 bits so that small
    // steps of the two do not cancel out: revision 5 and heat revision 1 give 1048581.
    in.revision = series.revision() ^ (series.heatRevision() << 20);
    m_painter = std::make_shared<FlowPainter>(std::move(in));
}

void FlowChart::maybeHeat(const FlowLayout &layout, bool dark)
{
    if (mode() == u"footprint")
        return;
    const FlowSeries &series = m_controller->series();
    const FlowSettings &settings = m_controller->settings();
    const qint64 span = std::max<qint64>(series.heatSpan(), 1);
    // Time enters the key in steps of four heat spans and price in steps of 20 heat groups, so
    // small pans reuse the image. With a span of 1000, a left edge anywhere from 8000 to 11999
    // gives the same step, 2. Whatever else changes the pixels, such as contrast or the theme,
    // must be in the key too, or an old image stays on show.
    const qint64 q = std::max<qint64>(4 * series.heatSpan(), 1);
    const double hg = double(std::max<qint64>(series.heatGroup(), 1));
    const qint64 leftAt = layout.viewport.leftAt();
    const qint64 rightAt = layout.viewport.rightAt;
    const QString key = QStringList{QString::number(series.heatRevision()), QString::number(series.heatSpan()),
                                    QString::number(series.heatGroup()), QString::number(flowFloorDiv(leftAt, q)),
                                    QString::number(flowFloorDiv(rightAt, q)),
                                    QString::number(std::floor(layout.low / hg / 20)),
                                    QString::number(std::ceil(layout.high / hg / 20)), QString::number(settings.contrast),
                                    QString::number(settings.intensity), QString::number(settings.minDepth),
                                    dark ? QStringLiteral("true") : QStringLiteral("false")}
                            .join(u':');
    // Only one image is made at a time. A view that changes meanwhile is not queued: the rebuild
    // at the end compares the key again and starts the next image if it differs.
    if (key == m_heatKey || m_heatBusy)
        return;
    m_heatBusy = true;
    const double d = layout.high - layout.low;
    // The image reaches eight spans past the left edge, and half the visible price height above
    // and below, so that it still covers the view after small moves.
    const qint64 from = leftAt - 8 * span;
    const qint64 to = rightAt + span;
    // The columns are copied here; the pixels and the image are made in a worker.
    const FlowHeatSource source = FlowHeatSource::of(series, from, to);
    auto palette = flowHeatColours(dark, settings.contrast, settings.intensity);
    auto *watcher = new QFutureWatcher<std::shared_ptr<const FlowHeatImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        // The flag and the key must be set before rebuild(), which comes back to this method. With
        // the flag still set no further image could start, and with the old key the same one would
        // be made again.
        m_heatBusy = false;
        m_heatImage = watcher->result();
        m_heatKey = key;
        watcher->deleteLater();
        rebuild();
    });
    watcher->setFuture(QtConcurrent::run(flowHeatImageOf, source, from, to, layout.low - d / 2, layout.high + d / 2,
                                         settings.minDepth, palette));
}

void FlowChart::maybeLasting(const FlowLayout &layout)
{
    const FlowSeries &series = m_controller->series();
    const qint64 s = std::max<qint64>(series.heatSpan(), 1);
    const qint64 q = 4 * s;
    const qint64 leftAt = layout.viewport.leftAt();
    const qint64 rightAt = layout.viewport.rightAt;
    const QString key = QStringList{QString::number(series.heatRevision()), QString::number(series.heatGroup()),
                                    QString::number(flowFloorDiv(leftAt, q)), QString::number(flowFloorDiv(rightAt, q))}
                            .join(u':');
    if (key == m_lastingKey)
        return;
    m_lastingKey = key;
    // The search starts one full window width left of the view: edges at 1000 and 5000 make it
    // begin at -3000. It runs on the calling thread, so the key check above is what keeps it from
    // running on each build.
    const auto [threshold, walls] = flowLastingWalls(series, leftAt - (rightAt - leftAt), rightAt + s);
    m_lasting = walls;
    m_lastingThreshold = threshold;
}

void FlowChart::request(const FlowLayout &layout)
{
    const double w = layout.plot.width();
    const double b = layout.viewport.barWidth;
    // More bars are asked for than fit, so a pan has some in reserve: a plot 800 wide with bars 10
    // wide fits 80 and asks for 80 * 1.6 + 10 = 138.
    const int bars = std::clamp(int(std::ceil(std::ceil(w / b) * 1.6 + 10)), 3, 300);
    const int priceRows = b >= 56 ? 400 : b >= 14 ? 200 : 60;
    const FlowSettings &settings = m_controller->settings();
    const bool rows = b >= 14 || (settings.bubbles && mode() != u"footprint");
    const int heatColumns = std::clamp(int(std::lround(w / 3)), 60, 600);
    // The heat column count may drift by up to 30, about 90 pixels of width, before it counts as a
    // change, so a slow resize does not send a request at each step.
    const bool due = m_firstRequest || m_controller->viewBarCount() != bars || m_controller->viewPriceRows() != priceRows ||
                     m_controller->viewRows() != rows || std::abs(m_controller->viewHeatColumns() - heatColumns) > 30 ||
                     m_controller->pinnedTo() != m_lastPin;
    const QPointer<FlowChart> self(this);
    if (due) {
        m_firstRequest = false;
        // Noted now rather than in the timer, so another build before the timer fires does not
        // take the same pin for a new one.
        m_lastPin = m_controller->pinnedTo();
        // Written after this frame: the controller notifies, and a notice inside a build would build again.
        QTimer::singleShot(0, this, [self, bars, priceRows, rows, heatColumns] {
            // The controller can go away or be disposed of between the build and the timer, so it
            // is checked again here.
            if (!self || !self->m_controller || self->m_controller->isDisposed())
                return;
            self->m_controller->setViewBarCount(bars);
            self->m_controller->setViewPriceRows(priceRows);
            self->m_controller->setViewRows(rows);
            self->m_controller->setViewHeatColumns(heatColumns);
            self->m_controller->requestView();
        });
    }
    // Only a main chart publishes its viewport, and only when it differs from the controller's,
    // which ends the round of notice and rebuild.
    if (!m_compact && m_controller->viewport() != std::optional(layout.viewport)) {
        const FlowViewport viewport = layout.viewport;
        QTimer::singleShot(0, this, [self, viewport] {
            if (self && self->m_controller && !self->m_controller->isDisposed())
                self->m_controller->setViewport(viewport);
        });
    }
}

void FlowChart::resetViewport()
{
    // The updated signal can come for other reasons too; only a new viewport revision drops the
    // member's price pan and stretch.
    if (!m_controller || m_controller->viewportRevision() == m_viewportRevision)
        return;
    m_viewportRevision = m_controller->viewportRevision();
    m_priceOffset = 0;
    m_priceStretch = 1;
    m_crosshair.reset();
    if (m_cursor)
        m_cursor->set(std::nullopt);
    rebuild();
}

std::optional<double> FlowChart::timeAt(double x) const
{
    if (!m_layout)
        return std::nullopt;
    const FlowViewport &v = m_layout->viewport;
    // Counts back from the right edge in bars. With the edge at time 600000 and x 800, bars 10
    // wide and a timeframe of 60000, x 770 is three bars back, at 420000.
    return double(v.rightAt) - (v.right - x) / v.barWidth * double(v.timeframe);
}

void FlowChart::point(QPointF position)
{
    m_crosshair = position;
    // Right of the plot there is no time to share, so the cursor is emptied while the crosshair
    // itself stays.
    if (m_cursor)
        m_cursor->set(m_layout && position.x() <= m_layout->plot.right() ? timeAt(position.x()) : std::nullopt);
    update();
}

void FlowChart::leave()
{
    m_crosshair.reset();
    if (m_cursor)
        m_cursor->set(std::nullopt);
    update();
}

void FlowChart::cursorAtFocal(double x)
{
    // Used while panning or pinching, after the rebuild, so the time comes from the new layout.
    // The crosshair is left where it is.
    if (m_cursor)
        m_cursor->set(timeAt(x));
}

void FlowChart::paintEvent(QPaintEvent *)
{
    if (!m_layout || !m_painter || !m_controller || m_controller->isDisposed())
        return;
    // The chart is its own layer: drawn again only when its painter says the picture is out of date.
    const qreal ratio = devicePixelRatioF();
    // The picture is held in device pixels: a 300 by 200 widget at a ratio of 2 needs 600 by 400.
    // A move to a screen with another ratio therefore makes a new image.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!m_painted || m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio ||
        m_painter->shouldRepaint(*m_painted)) {
        // The picture is kept while its size holds: every paint first covers it with the opaque background.
        if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio) {
            m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_picture.setDevicePixelRatio(ratio);
        }
        QPainter layer(&m_picture);
        m_painter->paint(layer, QSizeF(size()));
        ++m_chartPaints;
    }
    // The newest painter becomes the one to compare with even when the picture was reused, since
    // its answer was that the picture still fits.
    m_painted = m_painter;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
    FlowCrosshairPainter::Inputs in;
    in.small = m_compact;
    in.cursor = m_cursor ? m_cursor->value() : std::nullopt;
    in.dark = m_painter->inputs().dark;
    in.snapshot = m_painter->inputs().snapshot;
    in.crosshair = m_crosshair;
    in.layout = *m_layout;
    in.mode = mode();
    in.series = &m_controller->series();
    in.settings = m_controller->settings();
    // Drawn on the widget and not into the picture, so a pointer move costs one image copy and the
    // crosshair, not a whole chart.
    FlowCrosshairPainter(std::move(in)).paint(painter);
}

void FlowChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void FlowChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_layout)
        return;
    m_dragFrom = event->position();
    // Where the press lands decides the whole drag: in the price column it stretches the scale,
    // elsewhere it pans, even if the pointer later crosses over.
    m_dragScale = event->position().x() > m_layout->plot.right() && event->position().y() <= m_layout->plot.bottom();
}

void FlowChart::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_layout || !m_controller)
        return;
    const QPointF at = event->position();
    const bool onStrip = at.x() > m_layout->plot.right() && at.y() <= m_layout->plot.bottom();
    setCursor(onStrip || (m_dragFrom && m_dragScale) ? Qt::SizeVerCursor : Qt::CrossCursor);
    if (!m_dragFrom) {
        point(at);
        return;
    }
    // Checked before any panning, because a long press leaves the drag start set.
    if (m_longPress) {
        point(at);
        return;
    }
    const QPointF delta = at - *m_dragFrom;
    // The start moves along with the pointer, so each delta is only the step since the last event.
    // Otherwise the pan and the stretch would add the same distance again.
    m_dragFrom = at;
    if (m_dragScale) {
        // Dragging the price column down widens the visible span.
        m_priceStretch = std::clamp(m_priceStretch * std::exp(0.006 * delta.y()), 0.05, 20.0);
        rebuild();
        return;
    }
    // A chart with a fixed range keeps its time and moves only in price.
    if (!m_range)
        panTime(delta.x(), m_layout->viewport.barWidth, m_layout->plot.width());
    m_priceOffset += delta.y();
    rebuild();
    cursorAtFocal(at.x());
}

void FlowChart::mouseReleaseEvent(QMouseEvent *)
{
    // The end of a long press takes the crosshair away and reports no change to the controller, as
    // nothing was panned.
    if (m_longPress) {
        m_longPress = false;
        m_dragFrom.reset();
        leave();
        return;
    }
    // A drag of the price column is left out, since its stretch belongs to this widget alone.
    if (m_dragFrom && !m_dragScale && m_controller)
        m_controller->changed();
    m_dragFrom.reset();
}

void FlowChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_layout && event->position().x() > m_layout->plot.right() && event->position().y() <= m_layout->plot.bottom()) {
        m_priceOffset = 0;
        m_priceStretch = 1;
        rebuild();
    }
}

void FlowChart::wheelEvent(QWheelEvent *event)
{
    if (!m_layout || !m_controller)
        return;
    // Trackpads usually give pixels and plain wheels only angles. One common wheel notch is 120
    // units, which becomes 100 here and zooms by exp(0.15), about 16 percent.
    QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 1.2 : QPointF(event->pixelDelta());
    const double b = m_layout->viewport.barWidth;
    const double w = m_layout->plot.width();
    // Shift or a mostly sideways move pans, anything else zooms. The sign is turned for panTime(),
    // so a shifted wheel turned away moves towards newer bars.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Some platforms turn a shifted wheel into a sideways one.
    if (shift && delta.y() == 0)
        delta = QPointF(0, delta.x());
    // Qt's deltas are positive for a wheel turned away from the member, the reverse of a scroll offset.
    if (shift)
        panTime(-delta.y(), b, w);
    else if (std::abs(delta.x()) > std::abs(delta.y()))
        panTime(-delta.x(), b, w);
    else
        zoom(std::exp(0.0015 * delta.y()), b);
    rebuild();
    m_controller->changed();
    event->accept();
}

void FlowChart::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    leave();
}

void FlowChart::scaleStart()
{
    if (m_layout)
        m_scaleStartWidth = m_layout->viewport.barWidth;
}

void FlowChart::scaleTo(double scale)
{
    if (!m_controller)
        return;
    // The scale is the total since the pinch began and is applied to the width stored at its
    // start, not to the current one. From 96, a scale of 1.5 asks for 144 however many steps led
    // there.
    m_controller->settings().setWidthFor(mode(), m_scaleStartWidth * scale);
    rebuild();
}

void FlowChart::scaleEnd()
{
    if (m_controller)
        m_controller->changed();
}

bool FlowChart::event(QEvent *event)
{
    // Gestures have no handler of their own in QWidget, so they are picked out here before the
    // base class sees the event.
    if (event->type() == QEvent::Gesture) {
        gesture(static_cast<QGestureEvent *>(event));
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        nativeGesture(static_cast<QNativeGestureEvent *>(event));
        return true;
    }
    return QWidget::event(event);
}

void FlowChart::gesture(QGestureEvent *event)
{
    if (QGesture *hold = event->gesture(Qt::TapAndHoldGesture)) {
        event->accept(hold);
        // Nothing at the press itself: the moves that follow place the crosshair.
        if (hold->state() == Qt::GestureFinished && m_dragFrom && !m_dragScale)
            m_longPress = true;
    }
    auto *pinch = static_cast<QPinchGesture *>(event->gesture(Qt::PinchGesture));
    if (!pinch || !m_layout)
        return;
    event->accept(pinch);
    // The start width has to be stored before the first scaleTo(), or the pinch would scale from
    // the width of an earlier one.
    if (pinch->state() == Qt::GestureStarted)
        scaleStart();
    scaleTo(pinch->totalScaleFactor());
    // The pinch centre comes in screen coordinates, while the layout works in those of the widget.
    cursorAtFocal(mapFromGlobal(pinch->centerPoint()).x());
    if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
        scaleEnd();
}

void FlowChart::nativeGesture(QNativeGestureEvent *event)
{
    // A trackpad pinch arrives as small scale steps between a begin and an end.
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        m_nativeScale = 1;
        scaleStart();
        break;
    case Qt::ZoomNativeGesture:
        // Each event carries only its own step, so the steps are multiplied into a total: two of
        // 0.1 give 1.21, which is the form scaleTo() expects.
        m_nativeScale *= 1 + event->value();
        scaleTo(m_nativeScale);
        cursorAtFocal(event->position().x());
        break;
    case Qt::EndNativeGesture:
        scaleEnd();
        break;
    default:
        break;
    }
    event->accept();
}

} // namespace dez::flow
