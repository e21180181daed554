/*
 * Charts one historical trade setup that can be panned, zoomed and inspected, between a header and
 * a footer with the trade's prices. Qt events reach the inner plot widget, which hands them to the
 * canvas in plot coordinates; the canvas holds the view (bar count, offset, price band, crosshair)
 * and asks the plot to repaint. Framing needs the plot's size, so it is only marked as pending,
 * and the next paint, wheel step or drag start carries it out. A drag or pinch works from a
 * snapshot of the view, so dragStart must come before dragUpdate.
 */
#include "kelvaro_workspace/ui/bots/historical_setup_canvas.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_chart_painter.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace dez {

namespace {
constexpr quint32 kAccent = 0xFF2864ED;
} // namespace

// Holds only what tells a tap from a drag and the running pinch scale; the view itself lives in
// the canvas, which is also its parent and deletes it.
class HistoricalSetupCanvas::Plot : public QWidget {
public:
    explicit Plot(HistoricalSetupCanvas *canvas)
        : QWidget(canvas)
        , m_canvas(canvas)
    {
        setObjectName(QStringLiteral("historical-setup-plot"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(120);
    }

protected:
    // QWidget has no handler of its own for native gestures, so they are picked out here and the
    // rest goes on to the base class.
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::NativeGesture)
            return QWidget::event(event);
        // A touchpad pinch: its steps add up to the gesture's scale.
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            m_scale = 1;
            m_canvas->dragStart(gesture->position());
            break;
        case Qt::ZoomNativeGesture:
            // Steps multiply: 0.5 and then -0.25 give 1.5 * 0.75 = 1.125. The floor of 0.01 keeps
            // the scale above zero, because dragUpdate divides by it.
            m_scale = std::max(m_scale * (1 + gesture->value()), 0.01);
            m_canvas->dragUpdate(gesture->position(), m_scale);
            break;
        default:
            break;
        }
        event->accept();
        return true;
    }
    void paintEvent(QPaintEvent *) override
    {
        // Must run before geometry() is read below, or a pending focus would be painted with the
        // old count, offset and prices.
        m_canvas->layoutFrame();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QJsonObject studies{{QStringLiteral("kelvaroEnabled"), false}, {QStringLiteral("velmoraEnabled"), false}};
        NativeChartPainterOptions options;
        options.precision = precisionFor(textValue(m_canvas->m_setup.value(u"instrument"), QString()));
        const NativeChartPainter chart(m_canvas->geometry(), m_canvas->m_setup, studies, {}, m_canvas->m_crosshair,
                                       m_canvas->m_dark, font().family(), options);
        chart.paint(painter, QSizeF(size()));
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // Devices that report no pixel distance leave pixelDelta null, so the angle is used
        // instead; a common wheel notch is 120.
        const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
        // Qt reports a wheel turned down as a negative delta; the zoom counts it positive (more bars).
        m_canvas->wheel(-delta.y());
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->position();
        m_moved = false;
        m_canvas->dragStart(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // A press becomes a drag once the pointer is 3 pixels away, horizontal and vertical added.
        // The flag then stays set until the next press, so moving back near the start still drags
        // and the release sets no crosshair.
        if ((event->position() - m_pressed).manhattanLength() >= 3)
            m_moved = true;
        if (m_moved)
            m_canvas->dragUpdate(event->position());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_moved)
            m_canvas->tap(event->position());
    }
    void mouseDoubleClickEvent(QMouseEvent *) override { m_canvas->refocus(); }

private:
    HistoricalSetupCanvas *m_canvas;
    QPointF m_pressed;
    bool m_moved = false;
    double m_scale = 1;
};

// The bars are read from m_setup, not from the moved parameter, so m_setup must stay declared
// before m_bars in the class.
HistoricalSetupCanvas::HistoricalSetupCanvas(QJsonObject setup, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_dark(dark)
    , m_bars(chartBars(m_setup))
{
    setObjectName(QStringLiteral("historical-setup-canvas"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_bars.isEmpty()) {
        auto *empty = new DezText(QStringLiteral("This historical setup has no candles. Return to its report."),
                                  TextRole::bodyMedium, this);
        empty->setObjectName(QStringLiteral("historical-setup-empty"));
        empty->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(empty);
        column->addStretch(1);
        // m_plot and m_focus stay null on this path, so code that uses the plot has to check it
        // first.
        return;
    }
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("historical-setup-header"));
    QColor tint = QColor::fromRgba(kAccent);
    tint.setAlphaF(0.08);
    // The id selector keeps the tint off the header's children, and HexArgb is needed to carry the
    // alpha into the style sheet.
    header->setStyleSheet(QStringLiteral("#historical-setup-header { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 8, 14, 8);
    auto *lines = new QVBoxLayout;
    // Only the label gets the slash; precisionFor compares the underscore form.
    const QString instrument = textValue(m_setup.value(u"instrument"), QString()).replace(u'_', u'/');
    auto *title = new DezText(textValue(m_setup.value(u"name"), QStringLiteral("Kelvaro Tressane For Life"))
                                  + QStringLiteral(" · ") + instrument + QStringLiteral(" · ")
                                  + textValue(m_setup.value(u"timeframe"), QString()),
                              TextRole::titleSmall, header);
    title->setObjectName(QStringLiteral("historical-setup-title"));
    title->setWeight(QFont::Bold);
    lines->addWidget(title);
    auto *sub = new DezText(QStringLiteral("Historical simulation · Pan, zoom and inspect · Trading is off"),
                            TextRole::bodySmall, header);
    sub->setMuted(true);
    lines->addWidget(sub);
    row->addLayout(lines, 1);
    m_focus = new QPushButton(QStringLiteral("Focus setup"), header);
    m_focus->setObjectName(QStringLiteral("historical-setup-focus"));
    connect(m_focus, &QPushButton::clicked, this, &HistoricalSetupCanvas::refocus);
    row->addWidget(m_focus);
    column->addWidget(header);

    m_plot = new Plot(this);
    column->addWidget(m_plot, 1);

    const QJsonObject trade = object(m_setup.value(u"trade"));
    // The fill price is used only when the key "entry" is absent; an "entry" that is present wins
    // whatever it holds.
    const QJsonValue entry = trade.contains(u"entry") ? trade.value(u"entry") : trade.value(u"entryFill");
    auto *footer = new DezText(QStringLiteral("Entry ") + textValue(entry) + QStringLiteral(" · SL ")
                                   + textValue(trade.value(u"stop")) + QStringLiteral(" · TP ")
                                   + textValue(trade.value(u"target"))
                                   + QStringLiteral(" · Historical prices, no live orders"),
                               TextRole::bodySmall, this);
    footer->setObjectName(QStringLiteral("historical-setup-footer"));
    footer->setMaxLines(2);
    footer->setContentsMargins(14, 6, 14, 6);
    column->addWidget(footer);
}

// Daily times go to the nearest UTC midnight: half a day is added before rounding down, so noon
// moves to the next day. A value that is no number counts as 0.
double HistoricalSetupCanvas::setupTime(const QJsonValue &value, const QString &timeframe)
{
    const double t = number(value).value_or(0);
    if (timeframe == u"D")
        return std::floor((t + 43200) / 86400) * 86400;
    return t;
}

int HistoricalSetupCanvas::precisionFor(const QString &instrument)
{
    return instrument == u"XAU_USD" || instrument == u"USD_JPY" ? 3 : 5;
}

HistoricalSetupCanvas::Frame HistoricalSetupCanvas::frameFor(const QList<Bar> &bars, const QJsonObject &setup,
                                                             QSizeF plotSize)
{
    const QString timeframe = textValue(setup.value(u"timeframe"), QString());
    const QJsonObject focus = object(setup.value(u"focus"));
    const double from = setupTime(focus.value(u"from"), timeframe);
    const double to = setupTime(focus.value(u"to"), timeframe);
    qsizetype last = -1;
    int inside = 0;
    // Both ends of the focus count as inside. `last` ends as the final bar in list order that is
    // not later than `to`, so the bars are expected in time order.
    for (qsizetype i = 0; i < bars.size(); ++i) {
        if (bars.at(i).time <= to)
            last = i;
        if (bars.at(i).time >= from && bars.at(i).time <= to)
            ++inside;
    }
    Frame frame;
    // Ten bars of context are added and at least 20 are shown: 3 bars in focus give max(13, 20) =
    // 20, and 40 give 50.
    frame.count = std::max(inside + 10, 20);
    frame.offset = std::max(0.0, double(bars.size() - 1 - last + ChartGeometry::futureSlots(plotSize, frame.count)));
    // A band needs both ends with low below high; otherwise prices stays empty and the geometry
    // gets no fixed band.
    const std::optional<double> low = number(focus.value(u"low"));
    const std::optional<double> high = number(focus.value(u"high"));
    if (low && high && *low < *high)
        frame.prices = PriceRange{*low, *high};
    return frame;
}

QSizeF HistoricalSetupCanvas::plotSize() const
{
    return m_plot ? QSizeF(m_plot->size()) : QSizeF();
}

// Clears the flag once the frame is applied, so later paints keep the user's pan and zoom. The
// wheel and dragStart call it too; otherwise input that came before the first paint would be
// overwritten by that paint.
void HistoricalSetupCanvas::layoutFrame()
{
    if (!m_focusPending || m_bars.isEmpty())
        return;
    const Frame frame = frameFor(m_bars, m_setup, plotSize());
    m_count = frame.count;
    m_offset = frame.offset;
    m_prices = frame.prices;
    m_focusPending = false;
    m_crosshair.reset();
}

ChartGeometry HistoricalSetupCanvas::geometry() const
{
    return ChartGeometry(m_bars, plotSize(), m_count, m_offset, m_prices);
}

double HistoricalSetupCanvas::clampCount(double count) const
{
    // The upper bound is at least 20 and so never below 15, which std::clamp requires. With 12
    // bars the range is 15 to 20.
    return std::clamp(count, 15.0, std::max(double(m_bars.size()), 20.0));
}

double HistoricalSetupCanvas::clampOffset(double offset) const
{
    // The limit depends on m_count, so a new count must be stored before the offset is clamped.
    return std::clamp(offset, 0.0, ChartGeometry::maximumOffset(m_bars.size(), plotSize(), m_count));
}

void HistoricalSetupCanvas::wheel(double verticalDelta)
{
    layoutFrame();
    // Equal turns scale the count by equal factors, and turning back undoes them while no bound is
    // hit. A delta of 120 multiplies it by exp(0.18), about 1.2.
    m_count = clampCount(m_count * std::exp(0.0015 * verticalDelta));
    m_offset = clampOffset(m_offset);
    m_crosshair.reset();
    if (m_plot)
        m_plot->update();
}

void HistoricalSetupCanvas::tap(QPointF at)
{
    m_crosshair = at;
    if (m_plot)
        m_plot->update();
}

// The old view stays in place until the next paint, where layoutFrame replaces it.
void HistoricalSetupCanvas::refocus()
{
    m_focusPending = true;
    m_crosshair.reset();
    if (m_plot)
        m_plot->update();
}

// Each later update is computed from the values stored here and not from the update before it, so
// rounding and clamping do not build up during a gesture.
void HistoricalSetupCanvas::dragStart(QPointF at)
{
    layoutFrame();
    const ChartGeometry g = geometry();
    // The floor of 1 covers a plot no wider than the axis, where the bar width that dragUpdate
    // divides by would be zero or negative.
    const double width = std::max(plotSize().width() - kAxis, 1.0);
    m_startCount = m_count;
    m_startOffset = m_offset;
    m_start = at;
    m_pixelsPerBar = width / g.visibleCount();
    // Taken from the geometry because m_prices may be empty; the first step then continues from
    // the prices on screen.
    m_startPrices = g.prices();
    m_axisDrag = at.x() >= width;
}

void HistoricalSetupCanvas::dragUpdate(QPointF at, double scale)
{
    const double dy = at.y() - m_start.y();
    const double h = std::max(plotSize().height() - kTimeStrip, 1.0);
    m_crosshair.reset();
    // A drag that began on the price axis leaves count and offset alone. Moving up 50 pixels with
    // h = 500 gives a factor of exp(0.3), about 1.35.
    if (m_axisDrag) {
        // Dragging up narrows the band, so the candles grow taller.
        m_prices = m_startPrices.zoom(std::exp(3 * -dy / h));
    } else {
        m_count = clampCount(m_startCount / scale);
        // Pixels become bars here: 100 pixels to the right at 10 per bar add 10 to the offset.
        m_offset = clampOffset(m_startOffset + (at.x() - m_start.x()) / m_pixelsPerBar);
        // 1 - y / h is the start point's height above the bottom of the price area, 0.6 for y =
        // 200 and h = 500. From here on the band is fixed, even if the frame left it open, until
        // the next focus.
        m_prices = m_startPrices.zoom(scale, 1 - m_start.y() / h).pan(dy, h);
    }
    if (m_plot)
        m_plot->update();
}

} // namespace dez

#include "moc_historical_setup_canvas.cpp"
