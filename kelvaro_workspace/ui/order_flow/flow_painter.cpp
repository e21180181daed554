/*
 * Draws one frame of the order flow chart from a fixed set of inputs: background, grid, heat
 * image, levels, bars, bubbles, price tags, last price and footer. paint() sets the order, and
 * later layers cover earlier ones; the layout supplies the mapping from time to x and from price
 * in ticks to y. Layers inside the plot are drawn under a clip, while axis captions, tags and
 * footer are drawn outside it. Price tags are gathered in m_tags during the frame and placed
 * together by drawTags(). Loops over time, price or dashes take their length from flowRunLength(),
 * so extreme inputs cannot make them run on.
 */
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"
#include "kelvaro_workspace/core/native_chart/painters/flow_pixels.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace dez::flow {

namespace {
// NaN matches nothing, not even another NaN, so a NaN in the layout makes shouldRepaint() answer
// true.
bool sameReal(double a, double b)
{
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

bool sameOptional(const std::optional<double> &a, const std::optional<double> &b)
{
    // Two empty values count as equal; an empty one and a set one differ.
    if (!a || !b)
        return !a && !b;
    return sameReal(*a, *b);
}

// Bounds of the runs the frame draws: grid lines of a price step of an eighth of the range, time
// lines at least 90 px apart, bar slots and dashes of a few pixels each.
constexpr int kPriceLines = 64;
constexpr int kTimeLines = 4096;
constexpr int kSlots = 16384;
constexpr int kDashLimit = 16384;

// In milliseconds, from one second to seven days. grid() takes the first entry that is large
// enough, so the order has to stay ascending.
constexpr std::array<qint64, 19> kTimeSteps{1000,     5000,     10000,    15000,    30000,    60000,     120000,
                                            300000,   600000,   900000,   1800000,  3600000,  7200000,   14400000,
                                            21600000, 43200000, 86400000, 172800000, 604800000};
} // namespace

// Counts the members first, first + step, ... up to last, capped at limit. With closed, last
// itself may be a member: 0 to 10 by 5 gives 3 (0, 5, 10); without it, 2 (0, 5).
int flowRunLength(double first, double last, double step, int limit, bool closed)
{
    // Written as !(step > 0) so that a NaN step is refused along with zero and negative ones.
    if (!(step > 0) || !std::isfinite(first) || !std::isfinite(last) || last < first || limit <= 0)
        return 0;
    const double span = (last - first) / step;
    const double count = closed ? std::floor(span) + 1 : std::ceil(span);
    // The limit is compared while the count is still a double, because converting a double too
    // large for int is undefined.
    return count >= double(limit) ? limit : int(std::max(count, 0.0));
}

// Gives first + i * step in exact integers, or nothing on overflow, at which callers end their
// loop.
std::optional<qint64> flowRunMember(qint64 first, int i, qint64 step)
{
    qint64 out = 0;
    if (__builtin_mul_overflow(qint64(i), step, &out) || __builtin_add_overflow(first, out, &out))
        return std::nullopt;
    return out;
}

std::shared_ptr<const FlowHeatImage> flowHeatImageOf(const FlowHeatSource &source, qint64 from, qint64 to, double low,
                                                     double high, double minDepth,
                                                     std::shared_ptr<const FlowHeatTable> palette)
try {
    // The palette is dereferenced here, so callers must pass one that is not null.
    const std::optional<FlowHeatPixels> pixels = flowHeatPixels(source, from, to, low, high, minDepth, *palette);
    if (!pixels)
        return {};
    auto image = std::make_shared<FlowHeatImage>();
    // This QImage merely points into the pixel buffer, which dies with `pixels` at the end of the
    // function. The copy() below gives the result memory of its own. Rows are packed at four bytes
    // a pixel, hence the explicit line length.
    const QImage view(reinterpret_cast<const uchar *>(pixels->pixels.constData()), pixels->width, pixels->height,
                      pixels->width * 4, QImage::Format_RGBA8888_Premultiplied);
    image->image = view.copy();
    // copy() yields a null image when memory cannot be had; callers then get no image, as they do
    // after an exception.
    if (image->image.isNull())
        return {};
    image->from = pixels->from;
    image->span = source.span;
    image->heatGroup = source.heatGroup;
    image->width = pixels->width;
    image->height = pixels->height;
    // Rows are counted in heat groups, so the lowest row times the group size is the price in
    // ticks of the image's bottom edge.
    image->lowPrice = pixels->lowRow * source.heatGroup;
    image->lowXau = flowHeatXau(pixels->lowByte);
    image->highXau = flowHeatXau(pixels->highByte);
    return image;
} catch (const std::exception &) {
    // A failed build leaves no image; the chart is drawn without heat until its inputs change.
    return {};
}

FlowPainter::FlowPainter(FlowPainterInputs inputs) : m_in(std::move(inputs)) {}

QColor FlowPainter::buy() const
{
    return QColor::fromRgba(flowSideColor(m_in.settings.buyColor, m_in.dark));
}

QColor FlowPainter::sell() const
{
    return QColor::fromRgba(flowSideColor(m_in.settings.sellColor, m_in.dark));
}

double FlowPainter::step() const
{
    return flowQuantityStep(m_in.snapshot);
}

QColor FlowPainter::bg() const
{
    return QColor::fromRgba(FlowPalette::of(m_in.dark).bg);
}

QColor FlowPainter::muted() const
{
    return QColor::fromRgba(FlowPalette::of(m_in.dark).muted);
}

QColor FlowPainter::ink() const
{
    return QColor::fromRgba(FlowPalette::of(m_in.dark).ink);
}

double FlowPainter::tickSize() const
{
    bool ok = false;
    const double size = flowText(flowObject(m_in.snapshot.value(u"instrument")).value(u"tickSize")).toDouble(&ok);
    // A missing, unreadable, zero, negative or infinite size falls back to 0.01, so price captions
    // are multiplied by a usable number.
    return ok && std::isfinite(size) && size > 0 ? size : 0.01;
}

void FlowPainter::text(QPainter &canvas, const QString &text, QPointF at, QColor colour, double size,
                       std::optional<double> maxWidth, bool right, int weight)
{
    const auto label = FlowLabels::shared().get(text, colour, size, weight);
    // A label that is too wide is left out whole, not shortened.
    if (maxWidth && label->width() > *maxWidth)
        return;
    // With `right`, the given x is the right edge of the text and not the left.
    if (right)
        at.rx() -= label->width();
    draw(canvas, *label, at);
}

void FlowPainter::draw(QPainter &canvas, const FlowLabel &label, QPointF at)
{
    canvas.setFont(label.font);
    canvas.setPen(label.color);
    // drawStaticText() takes the top left corner, unlike drawText() at a point, which takes the
    // baseline. Positions in this painter are worked out for the corner.
    canvas.drawStaticText(at, label.text);
}

void FlowPainter::dashed(QPainter &canvas, QPointF from, QPointF to, const QPen &pen, double dash, double gap)
{
    const QLineF whole(from, to);
    const double length = whole.length();
    // Also stops on a NaN length, and keeps the division below from dividing by zero.
    if (!(length > 0))
        return;
    const QPointF unit = (to - from) / length;
    const FlowPixels pixels(canvas);
    // Far more dashes than any screen is wide are left out.
    const int dashes = flowRunLength(0, length, dash + gap, kDashLimit, false);
    for (int i = 0; i < dashes; ++i) {
        const double s = i * (dash + gap);
        // The last dash is cut at the end of the line. For length 11 with dash 2 and gap 3 there
        // are three dashes, from 0, 5 and 10, and the last is 1 long.
        pixels.line(QLineF(from + unit * s, from + unit * std::min(s + dash, length)), pen);
    }
}

bool FlowPainter::heatDrawn() const
{
    // Besides choosing the mode this guards the image pointer: heatImage() and heatLegend()
    // dereference it unchecked, so call them just when this is true.
    return m_in.mode != u"footprint" && m_in.image;
}

// True as soon as one compared input differs. What a frame draws has to be reflected in one of
// these comparisons, or a change in it alone goes unnoticed.
bool FlowPainter::shouldRepaint(const FlowPainter &previous) const
{
    const FlowPainterInputs &a = m_in;
    const FlowPainterInputs &b = previous.m_in;
    const FlowViewport &va = a.layout.viewport;
    const FlowViewport &vb = b.layout.viewport;
    return a.hunt != b.hunt || a.lasting != b.lasting || a.snapshot != b.snapshot || a.dark != b.dark ||
           a.mode != b.mode || a.revision != b.revision || a.image != b.image || !sameReal(va.left, vb.left) ||
           !sameReal(va.right, vb.right) || va.rightAt != vb.rightAt || va.timeframe != vb.timeframe ||
           !sameReal(va.barWidth, vb.barWidth) || !sameReal(a.layout.low, b.layout.low) ||
           !sameReal(a.layout.high, b.layout.high) || a.layout.size != b.layout.size ||
           !sameReal(a.layout.depthWidth, b.layout.depthWidth) || a.largeTrades != b.largeTrades ||
           a.walls != b.walls || a.column != b.column || !sameOptional(a.refPrice, b.refPrice) ||
           !sameReal(a.largeBubble, b.largeBubble) || a.shownTrade != b.shownTrade || a.look != b.look;
}

void FlowPainter::paint(QPainter &canvas, QSizeF size)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    canvas.fillRect(QRectF(QPointF(0, 0), size), bg());
    // Tags belong to a single frame. Clearing here, before the early return, keeps tags of an
    // earlier call out of this one.
    m_tags.clear();
    QList<FlowBar> visible;
    for (const FlowBar &bar : layout.bars) {
        // Keeps bars that overlap the view, not just those that start in it. With bars of 60000 ms
        // and a left edge at 90000, the bar at 60000 ends at 120000 and stays, while the one at 0
        // ends at 60000 and goes.
        if (v.leftAt() < bar.at + v.timeframe && bar.at < v.rightAt)
            visible.append(bar);
    }
    // The methods called below dereference the series, so this return has to come before them.
    if (!m_in.series || m_in.series->bars().empty()) {
        text(canvas, QStringLiteral("Waiting for recorded trades"), QPointF(24, 40), muted(), 13);
        return;
    }
    // Drawn before the clip is set, because its captions lie to the right of the plot and below
    // it.
    grid(canvas);
    canvas.save();
    canvas.setClipRect(layout.plot);
    missing(canvas);
    if (heatDrawn())
        heatImage(canvas);
    if (m_in.hunt)
        lastingWalls(canvas);
    if (m_in.settings.volumeProfile && !m_in.small)
        volumeProfile(canvas, heatDrawn());
    if (m_in.settings.sessionLevels)
        sessionLevels(canvas);
    if (m_in.settings.profileLines)
        profileLines(canvas);
    strongLevels(canvas);
    if (m_in.hunt) {
        stopZones(canvas);
        if (m_in.settings.setups)
            setupBoxes(canvas);
    }
    // 14 px is also the width under which bar() gives up its rows for a plain candle.
    if (m_in.settings.zones && m_in.mode != u"heatmap" && v.barWidth >= 14)
        zones(canvas);
    if (m_in.settings.nakedPoc && m_in.mode != u"heatmap")
        nakedPocs(canvas);
    if (m_in.settings.vwap)
        vwap(canvas);
    if (m_in.mode == u"heatmap" && v.barWidth >= 24)
        quotes(canvas);
    // At least one tick, since a group of zero would give the bars rows without height.
    const double rowSize = double(std::max<qint64>(m_in.series->group(), 1));
    {
        const FlowPixels pixels(canvas);
        for (const FlowBar &b : std::as_const(visible))
            bar(pixels, b, rowSize, heatDrawn());
    }
    if (layout.depthWidth > 0)
        depthBars(canvas);
    if (!m_in.walls.isEmpty())
        wallLines(canvas);
    // Handed to bubbles() first and then to largeTradeMarks(), so these two calls must keep their
    // order. The list stays empty in footprint mode and with bubbles switched off.
    QList<QPointF> centres;
    if (m_in.settings.bubbles && m_in.mode != u"footprint")
        bubbles(canvas, visible, centres);
    if (!m_in.hunt)
        largeTradeMarks(canvas, centres);
    if (m_in.shownTrade)
        shown(canvas, *m_in.shownTrade);
    if (m_in.hunt) {
        huntLabels(canvas);
        huntLegend(canvas);
    }
    // Lifts the clip; the tags and the last price box start right of the plot and would otherwise
    // be cut away.
    canvas.restore();
    if (heatDrawn() && !m_in.small)
        heatLegend(canvas);

    // Price tags, then the last price over them.
    const QRectF plot = layout.plot;
    // Heights already taken on the price axis. The last price is entered first, so drawTags()
    // leaves out tags that would crowd it.
    QList<double> occupied;
    std::optional<double> lastY;
    const std::optional<FlowBar> last = m_in.series->newestPriced();
    if (last && last->close && !m_in.to) {
        // The box is 18 px high, so 9 px from either edge keeps it whole when the price itself is
        // out of view.
        lastY = std::clamp(layout.y(*last->close), plot.top() + 9, plot.bottom() - 9);
        occupied.append(*lastY);
    }
    const auto inBand = [&](double y) { return y >= plot.top() + 7 && y <= plot.bottom() - 7; };
    if (m_in.settings.sessionLevels)
        sessionTags();
    if (m_in.settings.profileLines)
        profileTags();
    if (m_in.settings.vwap) {
        // Searches from the end, so the tag shows the last visible bar that has a VWAP. Its height
        // is held at the plot's edge, whereas stop zones and walls outside the band get no tag.
        for (auto it = visible.crbegin(); it != visible.crend(); ++it) {
            if (it->vwap) {
                const double y = std::clamp(layout.y(*it->vwap), plot.top() + 7, plot.bottom() - 7);
                m_tags.append({y, QStringLiteral("VWAP"), QColor::fromRgba(FlowPalette::kViolet), 3});
                break;
            }
        }
    }
    if (m_in.hunt) {
        for (const QList<FlowStopZone> *zones : {&m_in.hunt->above, &m_in.hunt->below}) {
            for (const FlowStopZone &zone : *zones) {
                const double y = layout.y(zone.price);
                if (inBand(y))
                    m_tags.append({y, flowPrice(double(std::llround(zone.price)), m_in.snapshot),
                                   QColor::fromRgba(FlowPalette::kGold), 2});
            }
        }
    }
    const qint64 g = m_in.series->heatGroup();
    for (const FlowWall &wall : m_in.walls) {
        // A wall's peak is the lower edge of its group, and the tag sits at the middle. With a
        // group of 10 and a peak at 265000 it sits at 265005 and shows that price; groups of 1 or
        // 2 show the peak itself.
        const double c = double(wall.peak) + double(g) / 2;
        const double y = layout.y(c);
        if (!inBand(y))
            continue;
        const QString label = g > 2 ? flowPrice(std::floor(c), m_in.snapshot) : flowPrice(double(wall.peak), m_in.snapshot);
        m_tags.append({y, label, wall.bid ? buy() : sell(), 1});
    }
    drawTags(canvas, occupied);

    if (lastY) {
        // Without an open the comparison is with 0, so a close of zero or more takes the buy
        // colour.
        const QColor colour = *last->close >= last->open.value_or(0) ? buy() : sell();
        const double y = layout.y(*last->close);
        canvas.setRenderHint(QPainter::Antialiasing, true);
        // The line uses the true height, not the held one, so it vanishes when the price leaves
        // the plot while the box stays at the edge.
        if (y >= plot.top() && y <= plot.bottom())
            dashed(canvas, QPointF(plot.left(), y), QPointF(plot.right(), y), QPen(flowAlpha(colour, 0.7), 0.8), 2, 3);
        QPainterPath box;
        box.addRoundedRect(QRectF(QPointF(plot.right() + 1, *lastY - 9), QPointF(plot.right() + 63, *lastY + 9)), 2, 2);
        canvas.fillPath(box, colour);
        const auto label = FlowLabels::shared().get(flowPrice(*last->close, m_in.snapshot), bg(), 10, 700);
        draw(canvas, *label, QPointF(plot.right() + 5, *lastY - label->height() / 2));
    }
    footer(canvas, visible);
}

void FlowPainter::grid(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    const QPen pen(flowAlpha(muted(), m_in.dark ? 0.12 : 0.16), 0.6);
    canvas.setRenderHint(QPainter::Antialiasing, true);

    // The lower bound keeps log10 away from zero when the range has no height.
    const double raw = std::max((layout.high - layout.low) / 8, 1e-9);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double priceStep = 10 * magnitude;
    // Picks the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that covers an eighth of the
    // range. A range of 1000 ticks gives raw 125 and magnitude 100; 1 × 100 is too small, so lines
    // stand 200 apart.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * magnitude >= raw) {
            priceStep = m * magnitude;
            break;
        }
    }
    const double tick = tickSize();
    const int decimals = tick >= 0.1 ? 1 : 2;
    const FlowPixels pixels(canvas);
    // First multiple of the step at or above the low: for 264930 and a step of 200 that is 265000.
    const double firstPrice = std::ceil(layout.low / priceStep) * priceStep;
    const int lines = flowRunLength(firstPrice, layout.high, priceStep, kPriceLines);
    for (int i = 0; i < lines; ++i) {
        // Multiplied from the first line instead of added up, so rounding errors do not build up
        // from line to line.
        const double p = firstPrice + i * priceStep;
        const double y = layout.y(p);
        pixels.line(QLineF(QPointF(plot.left(), y), QPointF(plot.right(), y)), pen);
        text(canvas, QString::number(p * tick, 'f', decimals), QPointF(plot.right() + 6, y - 5), muted(), 9);
    }
    pixels.line(QLineF(QPointF(plot.right(), plot.top()), QPointF(plot.right(), plot.bottom() + FlowLayout::kTimeStrip)), pen);

    // The time that 90 px cover. With 10 px bars of 60000 ms that is 540000, so the step becomes
    // 600000 and lines stand 100 px apart. A span beyond seven days keeps the seven-day step.
    const double target = 90 / v.barWidth * double(v.timeframe);
    qint64 timeStep = kTimeSteps.back();
    for (qint64 s : kTimeSteps) {
        if (double(s) >= target) {
            timeStep = s;
            break;
        }
    }
    const qint64 offset = m_in.settings.timezone == u"local" ? 25200000 : 0;
    const QString &zone = m_in.settings.timezone;
    // The offset is added before rounding and taken off afterwards, so lines fall on round times
    // of the shifted clock. With a step of one day and 25200000 ms, seven hours, they fall at
    // 17:00 UTC.
    const qint64 firstTime = qint64(std::ceil(double(v.leftAt() + offset) / double(timeStep))) * timeStep - offset;
    const int times = flowRunLength(double(firstTime), double(v.rightAt), double(timeStep), kTimeLines);
    for (int i = 0; i < times; ++i) {
        const std::optional<qint64> member = flowRunMember(firstTime, i, timeStep);
        if (!member || *member > v.rightAt)
            break;
        const qint64 t = *member;
        const double x = v.x(t);
        // No clip is active here, so lines outside the plot have to be skipped by hand.
        if (x < plot.left() || x > plot.right())
            continue;
        pixels.line(QLineF(QPointF(x, plot.top()), QPointF(x, plot.bottom())), pen);
        const QPointF at(x + 3, plot.bottom() + 4);
        // Midnight of the shifted clock gets the date in stronger ink; other lines get the time,
        // with seconds when the step is under a minute.
        if ((t + offset) % 86400000 == 0)
            text(canvas, flowDay(double(t), zone), at, ink(), 9, std::nullopt, false, 600);
        else
            text(canvas, flowTime(double(t), zone, timeStep < 60000), at, muted(), 9);
    }
}

// Shades stretches without data. Neighbouring unavailable slots are joined into one band, which
// `start` opens and finish() closes, so a long gap gets one caption and not one for each slot.
void FlowPainter::missing(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const QRectF plot = layout.plot;
    const QColor shade = flowAlpha(muted(), 0.07);
    const FlowPixels pixels(canvas);
    std::optional<double> start;
    const auto finish = [&](double x) {
        if (!start)
            return;
        pixels.fill(QRectF(QPointF(*start, plot.top()), QPointF(x, plot.bottom())), shade);
        if (x - *start > 120)
            text(canvas, QStringLiteral("No recorded data"), QPointF(*start + 8, plot.top() + 26), muted(), 10);
        // Clearing the start makes further calls do nothing until another unavailable slot opens a
        // band.
        start.reset();
    };
    const auto &bars = m_in.series->bars();
    // Aligned down to a bar start, as the lookup below needs the exact key. Floor division also
    // rounds down for negative times, where plain division would round toward zero.
    const qint64 firstSlot = flowFloorDiv(v.leftAt(), v.timeframe) * v.timeframe;
    const int slots = flowRunLength(double(firstSlot), double(v.rightAt), double(v.timeframe), kSlots, false);
    for (int i = 0; i < slots; ++i) {
        const std::optional<qint64> member = flowRunMember(firstSlot, i, v.timeframe);
        if (!member || *member >= v.rightAt)
            break;
        const qint64 t = *member;
        const double x = v.x(t);
        const auto found = bars.find(t);
        if (found != bars.end() && found->second.kind == u"unavailable") {
            if (!start)
                start = x;
        } else {
            // A slot without an entry ends the band as a recorded bar does; just slots marked
            // unavailable are shaded here.
            finish(x);
        }
    }
    // Closes a band that is still open at the right edge of the view.
    finish(v.right);
    if (bars.empty())
        return;
    const qint64 first = bars.begin()->first;
    const double xf = v.x(first);
    if (v.leftAt() + v.timeframe < first && xf > plot.left() + 40) {
        pixels.fill(QRectF(QPointF(plot.left(), plot.top()), QPointF(xf, plot.bottom())), shade);
        // The last argument limits the width, so in a narrow strip the caption is dropped and the
        // shading stays.
        text(canvas, QStringLiteral("Loading earlier history…"), QPointF(plot.left() + 8, plot.top() + 26), muted(), 10,
             xf - plot.left() - 10);
    }
}

void FlowPainter::heatImage(QPainter &canvas)
{
    const FlowHeatImage &image = *m_in.image;
    const FlowLayout &layout = m_in.layout;
    // y grows downward, so the rectangle's top is the highest price. With a low price of 265000,
    // 20 rows and a group of 10, it runs from 265200 down to 265000.
    const QRectF target(QPointF(layout.viewport.x(image.from), layout.y(double(image.lowPrice + image.height * image.heatGroup))),
                        QPointF(layout.viewport.x(image.from + image.width * image.span), layout.y(double(image.lowPrice))));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    // Scaling without smoothing keeps the cells sharp, so neighbouring prices do not blend. The
    // save and restore around it give the hints and the opacity back to later layers.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.setOpacity(m_in.mode == u"combined" ? 0.45 : 1.0);
    canvas.drawImage(target, image.image, QRectF(0, 0, image.width, image.height));
    canvas.restore();
}

void FlowPainter::heatLegend(QPainter &canvas)
{
    const QRectF plot = m_in.layout.plot;
    const FlowHeatImage &image = *m_in.image;
    if (plot.width() < 330 || plot.height() < 200 || !(image.highXau > 0))
        return;
    const auto table = flowHeatColours(m_in.dark, m_in.settings.contrast, m_in.settings.intensity);
    const QString lowText = flowXau(image.lowXau);
    const QString highText = flowXau(image.highXau) + u'+';
    const QString title = QStringLiteral("RESTING SIZE  ·  XAU");
    auto &labels = FlowLabels::shared();
    // Measured with the sizes and weights that are drawn below; if the two drift apart, the box no
    // longer fits its text.
    const double lowWidth = labels.get(lowText, muted(), 9, 400)->width();
    const double highWidth = labels.get(highText, ink(), 9, 600)->width();
    const double titleWidth = labels.get(title, muted(), 8, 400)->width();
    // 78 is the colour strip, 26 swatches of 3 px, and 12 the two gaps of 6 px beside it.
    const double inner = std::max(titleWidth, lowWidth + 78 + highWidth + 12);
    const double top = plot.bottom() - 38;
    QPainterPath box;
    box.addRoundedRect(QRectF(QPointF(plot.left() + 6, top), QPointF(plot.left() + 6 + inner + 14, plot.bottom() - 6)), 3, 3);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.fillPath(box, flowAlpha(bg(), 0.9));
    text(canvas, title, QPointF(plot.left() + 13, top + 5), muted(), 8);
    text(canvas, lowText, QPointF(plot.left() + 13, top + 18), muted(), 9);
    const double stripLeft = plot.left() + 13 + lowWidth + 6;
    canvas.setRenderHint(QPainter::Antialiasing, false);
    for (int k = 0; k < 26; ++k) {
        // Takes the middle of each of 26 equal parts of entries 1 to 255, from entry 6 at k = 0 to
        // entry 250 at k = 25. Entry 0 is not sampled.
        const quint32 entry = (*table)[size_t(std::lround((k + 0.5) / 26 * 254 + 1))];
        const int alpha = int(entry & 0xFF);
        if (alpha == 0)
            continue;
        // Table colours are already multiplied by their alpha, while QColor wants them plain, so
        // this divides it out: 20 at alpha 51 becomes 100. The alpha of zero skipped above would
        // divide by zero.
        const auto channel = [alpha](quint32 c) { return std::clamp(int(std::lround(double(c & 0xFF) * 255 / alpha)), 0, 255); };
        QColor colour(channel(entry >> 24), channel(entry >> 16), channel(entry >> 8));
        colour.setAlphaF(alpha / 255.0);
        // Swatches are 3.5 px wide but 3 px apart; the overlap hides seams.
        canvas.fillRect(QRectF(QPointF(stripLeft + k * 3, top + 19), QPointF(stripLeft + k * 3 + 3.5, top + 26)), colour);
    }
    text(canvas, highText, QPointF(stripLeft + 78 + 6, top + 18), ink(), 9, std::nullopt, false, 600);
}

void FlowPainter::quotes(QPainter &canvas)
{
    const FlowLayout &layout = m_in.layout;
    const FlowViewport &v = layout.viewport;
    const qint64 span = std::max<qint64>(m_in.series->heatSpan(), 1);
    QPainterPath bids;
    QPainterPath asks;
    std::optional<qint64> previous;
    for (const auto &[q, quote] : m_in.series->quotes()) {
        // Reaches one span past the left edge, because a quote from just before it still holds
        // inside the view.
        if (q < v.leftAt() - span || q > v.rightAt)
            continue;
        const double x0 = v.x(q);
        const double x1 = v.x(q + span);
        // Half a tick is added so that the line runs through the middle of its price.
        const double yb = layout.y(double(quote.bid) + 0.5);
        const double ya = layout.y(double(quote.ask) + 0.5);
        // Draws steps: each quote holds for one span, and the next joins on. After more than three
        // spans without a quote the line is broken, so with a span of 1000 a quote 3000 later is
        // joined and one 3001 later starts anew.
        if (!previous || q - *previous > 3 * span) {
            bids.moveTo(x0, yb);
            asks.moveTo(x0, ya);
        } else {
            bids.lineTo(x0, yb);
            asks.lineTo(x0, ya);
        }
        bids.lineTo(x1, yb);
        asks.lineTo(x1, ya);
        previous = q;
    }
    if (!previous)
        return;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.strokePath(bids, QPen(flowAlpha(buy(), 0.8), 1.0));
    canvas.strokePath(asks, QPen(flowAlpha(sell(), 0.8), 1.0));
}

// Dereferences open, high, low and close unchecked. bar() tests for them before calling.
void FlowPainter::candle(const FlowPixels &pixels, const FlowBar &bar, QColor colour, double x, double width, double alpha)
{
    const FlowLayout &layout = m_in.layout;
    const double yTop = layout.y(std::max(*bar.open, *bar.close));
    const double yBottom = layout.y(std::min(*bar.open, *bar.close));
    pixels.line(QLineF(QPointF(x, layout.y(*bar.high)), QPointF(x, layout.y(*bar.low))),
                QPen(flowAlpha(colour, 0.9 * alpha), std::clamp(width / 6, 1.0, 1.4)));
    // The body is at least 1 px high, so a bar that closes where it opened still shows.
    pixels.fill(QRectF(QPointF(x - width / 2, yTop), QPointF(x + width / 2, std::max(yTop + 1, yBottom))),
                flowAlpha(colour, alpha * (bar.kind == u"summary" ? 0.75 : 0.9)));
}

void FlowPainter::bar(const FlowPixels &pixels, const FlowBar &bar, double rowSize, bool heat)
{
    QPainter &canvas = pixels.canvas();
    if (!bar.hasPrice() || !bar.close || bar.kind == u"unavailable" || bar.kind == u"empty")
        return;
    const FlowLayout &layout = m_in.layout;
    const QRectF plot = layout.plot;
    const QColor direction = *bar.close >= *bar.open ? buy() : sell();
    const double x0 = layout.viewport.x(bar.at);
    const double w = layout.viewport.barWidth;
    canvas.setRenderHint(QPainter::Antialiasing, true);
    if (bar.rows.isEmpty() || w < 14 || m_in.mode == u"heatmap") {
        // On the heatmap the candle is kept slim, between 1.5 and 11 px, so the heat beside it
        // stays visible: a 24 px slot gives 11, not 14.88.
        const double width = m_in.mode == u"heatmap" ? std::clamp(w * 0.62, 1.5, 11.0) : w * 0.7;
        candle(pixels, bar, direction, x0 + w / 2, width, 1);
        return;
    }
    // With rows, the candle shrinks to 3 px at the left of the slot; the rows start 6 px in and do
    // not touch it.
    candle(pixels, bar, direction, x0 + 3, 3, 0.9);
    // The largest traded total of a row in this bar. Row lengths and tints are shares of it, so
    // they compare within a bar and not between bars.
    double m = 0;
    for (const FlowRow &row : bar.rows)
        m = std::max(m, row.bid + row.ask);
    const double fontSize = m_in.settings.fontSize;
    const double rowHeight = (plot.bottom() - plot.top()) * rowSize / (layout.high - layout.low);
    // Numbers need a slot of 56 px and a row 1 px taller than the font. With a 600 px plot over
    // 1000 ticks, rows of 10 ticks are 6 px high, too low for an 8 px font, so plain volume bars
    // are drawn.
    const bool cells = w >= 56 && rowHeight >= fontSize + 1;
    const double left = x0 + 6;
    const double right = x0 + w - 2;
    const double centre = (left + right) / 2;
    const double step = this->step();
    for (const FlowRow &row : bar.rows) {
        const double yb = layout.y(double(row.price));
        const double yt = layout.y(double(row.price) + rowSize);
        if (yb < plot.top() || yt > plot.bottom())
            continue;
        // Leaves half a pixel to the row below, but keeps at least 1 px however small the row.
        const double bottom = std::max(yt + 1, yb - 0.5);
        if (!cells) {
            const double length = m > 0 ? (row.bid + row.ask) * (right - left) / m : 0;
            const bool poc = bar.poc && row.price == *bar.poc;
            canvas.fillRect(QRectF(QPointF(left, yt + 0.5), QPointF(left + length, bottom)),
                            flowAlpha(row.ask >= row.bid ? buy() : sell(), poc ? 0.9 : 0.5));
            continue;
        }
        const QRectF rect(QPointF(left, yt + 0.5), QPointF(right, bottom));
        const double s = m > 0 ? std::abs(row.ask - row.bid) / m : 0;
        // Covers the heat behind the cell with background first, so that the numbers stay
        // readable.
        if (heat)
            canvas.fillRect(rect, flowAlpha(bg(), 0.78));
        // The tint grows with the lead of one side. Bid 10 and ask 30 with a largest total of 40
        // give s = 0.5 and an opacity of 0.21.
        canvas.fillRect(rect, flowAlpha(row.ask - row.bid >= 0 ? buy() : sell(), 0.06 + 0.3 * s));
        if (row.flags & (FlowRow::BuyStack | FlowRow::SellStack))
            canvas.fillRect(rect, flowAlpha(row.flags & FlowRow::BuyStack ? buy() : sell(), 0.18));
        const double ty = (yt + yb) / 2 - fontSize / 2;
        auto &labels = FlowLabels::shared();
        if (m_in.settings.numbers == u"bidAsk") {
            const bool sellImbalance = row.flags & FlowRow::SellImbalance;
            const QColor bidColour = sellImbalance ? sell() : m_in.dark ? flowAlpha(ink(), 0.78) : muted();
            const int bidWeight = sellImbalance ? 700 : 400;
            const auto bid = labels.get(flowCell(row.bid, step), bidColour, fontSize, bidWeight);
            // Bid and ask stand on either side of the centre line. A number too wide for its half
            // is left out, so it cannot run into the other.
            if (bid->width() <= centre - left - 2)
                draw(canvas, *bid, QPointF(centre - 3 - bid->width(), ty));
            const bool buyImbalance = row.flags & FlowRow::BuyImbalance;
            const QColor askColour = buyImbalance ? buy() : ink();
            const int askWeight = buyImbalance ? 700 : 400;
            const auto ask = labels.get(flowCell(row.ask, step), askColour, fontSize, askWeight);
            if (ask->width() <= right - centre - 3)
                draw(canvas, *ask, QPointF(centre + 3, ty));
        } else {
            const bool delta = m_in.settings.numbers == u"delta";
            // A setting other than "bidAsk" or "delta" shows the row's total.
            const double value = delta ? row.ask - row.bid : row.bid + row.ask;
            const QColor colour = delta && value < 0 ? sell() : ink();
            const auto label = labels.get(flowCell(value, step), colour, fontSize, 400);
            if (label->width() < right - left)
                draw(canvas, *label, QPointF(centre - label->width() / 2, ty));
        }
        if (bar.poc && row.price == *bar.poc) {
            canvas.setPen(QPen(QColor::fromRgba(FlowPalette::kGold), 1.1));
            canvas.setBrush(Qt::NoBrush);
            canvas.drawRect(rect);
        }
    }
    if (cells) {
        canvas.setPen(QPen(flowAlpha(direction, 0.55), 0.8));
        canvas.setBrush(Qt::NoBrush);
        // A row reaches one row size above its own price, so the frame's top is the high plus that
        // size.
        canvas.drawRect(QRectF(QPointF(left, layout.y(*bar.high + rowSize)), QPointF(right, layout.y(*bar.low))));
    }
}

void FlowPainter::drawTags(QPainter &canvas, QList<double> occupied)
{
    const QRectF plot = m_in.layout.plot;
    // Lower ranks claim their place first: walls at 1, then stop zones at 2, then VWAP at 3. The
    // stable sort keeps the order of adding among equals.
    std::stable_sort(m_tags.begin(), m_tags.end(), [](const Tag &a, const Tag &b) { return a.rank < b.rank; });
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (const Tag &tag : std::as_const(m_tags)) {
        // With the last price at 200, a tag at 210 is left out and one at 213 is drawn. Drawn tags
        // are added to the list, so they hold off later ones in the same way.
        if (std::any_of(occupied.cbegin(), occupied.cend(), [&](double y) { return std::abs(y - tag.y) < 13; }))
            continue;
        occupied.append(tag.y);
        const auto label = FlowLabels::shared().get(tag.text, bg(), 9, 600);
        const double width = std::min(label->width() + 8, 60.0);
        QPainterPath box;
        box.addRoundedRect(QRectF(QPointF(plot.right() + 2, tag.y - 7), QPointF(plot.right() + 2 + width, tag.y + 7)), 2, 2);
        canvas.fillPath(box, tag.colour);
        draw(canvas, *label, QPointF(plot.right() + 6, tag.y - label->height() / 2));
    }
    m_tags.clear();
}

void FlowPainter::footer(QPainter &canvas, const QList<FlowBar> &visible)
{
    const QRectF f = m_in.layout.footer;
    const double h = f.height();
    if (h <= 0)
        return;
    const FlowViewport &v = m_in.layout.viewport;
    const double step = this->step();
    const auto side = [this](double value) { return value >= 0 ? buy() : sell(); };
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(QPen(flowAlpha(muted(), 0.18), 1));
    canvas.drawLine(QPointF(f.left(), f.top()), QPointF(f.right() + 64, f.top()));
    // From 50 px up there is room for four rows of figures, starting 4, 17, 30 and 43 px below the
    // top. A lower footer gets a single delta histogram.
    if (h >= 50) {
        const QStringList captions{QStringLiteral("VOL"), QStringLiteral("Δ"), QStringLiteral("Δ%"), QStringLiteral("CVD")};
        for (int i = 0; i < 4; ++i)
            text(canvas, captions.at(i), QPointF(f.right() + 6, f.top() + 4 + 13 * i), muted(), 8);
        for (const FlowBar &bar : visible) {
            if (bar.kind == u"unavailable" || bar.kind == u"empty")
                continue;
            const double xc = v.x(bar.at) + v.barWidth / 2;
            if (xc < f.left() || xc > f.right())
                continue;
            const double volume = bar.buy + bar.sell;
            const double delta = bar.buy - bar.sell;
            // Delta as a share of volume: buy 30 and sell 10 give 20 of 40, so 50%. A bar without
            // volume counts as 0 instead of dividing by zero.
            const double share = volume == 0 ? 0 : std::round(delta / volume * 100) + 0.0; // no "-0"
            const std::array<std::pair<QString, QColor>, 4> values{{{flowCell(volume, step), muted()},
                                                                    {flowCell(delta, step), side(delta)},
                                                                    {QString::number(share, 'f', 0) + u'%', side(delta)},
                                                                    {flowCell(bar.cvd, step), side(bar.cvd)}}};
            for (int i = 0; i < 4; ++i) {
                const auto label = FlowLabels::shared().get(values[size_t(i)].first, values[size_t(i)].second, 8, 400);
                // Figures wider than the bar are dropped one by one, so a narrow bar may show some
                // rows and not others.
                if (label->width() <= v.barWidth - 2)
                    draw(canvas, *label, QPointF(xc - label->width() / 2, f.top() + 4 + 13 * i));
            }
        }
        return;
    }
    double m = 0;
    for (const FlowBar &bar : visible)
        m = std::max(m, std::abs(bar.buy - bar.sell));
    // With no delta in view there is nothing to scale by, and the division by m below would fail.
    if (m <= 0)
        return;
    const double mid = f.top() + h / 2;
    canvas.setRenderHint(QPainter::Antialiasing, false);
    for (const FlowBar &bar : visible) {
        if (bar.kind == u"unavailable")
            continue;
        const double d = bar.buy - bar.sell;
        // Positive deltas rise from the middle, negative ones fall. In a 40 px footer the largest
        // reaches 17 px and one half its size 8.5 px.
        const double e = mid - d / m * (h / 2 - 3);
        const double x = v.x(bar.at);
        canvas.fillRect(QRectF(QPointF(x + 0.5, std::min(mid, e)), QPointF(x + v.barWidth - 0.5, std::max(mid, e))),
                        flowAlpha(side(d), 0.75));
    }
    text(canvas, QStringLiteral("Δ"), QPointF(f.right() + 6, mid - 5), muted(), 9);
}

} // namespace dez::flow
