/*
 * Builds and shows the help sheet of the order-flow chart. flowHelpSheet() copies the settings,
 * the history line and the theme, and gives showDezPanel() a builder that makes the sheet from
 * them. In the sheet a holder widget owns one FlowHelp and replaces it when the theme turns dark
 * or light. FlowHelp lays out what flowHelpSections() lists, each text beside a small sample that
 * FlowSamplePainter draws. The section's kind string is the only link between a text and its
 * drawing, so the two have to be kept in step.
 */
#include "kelvaro_workspace/ui/order_flow/flow_help.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
constexpr quint32 kAmber = FlowPalette::kGold;
constexpr quint32 kVioletLine = FlowPalette::kViolet;

QColor alpha(QColor colour, double a)
{
    colour.setAlphaF(float(a));
    return colour;
}

// Dashes drawn as separate short segments along y from x = 0.
void dashes(QPainter &p, double y, double width, double length, double every, double until)
{
    for (double x = 0; x < until; x += every)
        p.drawLine(QPointF(x, y), QPointF(std::min(x + length, width), y));
}

// One premultiplied table entry (0xRRGGBBAA) as a straight colour.
std::optional<QColor> heatStripe(quint32 entry)
{
    const int a = int(entry & 0xFF);
    // A fully transparent entry has no colour to recover, and its alpha would be a zero divisor
    // below, so the caller gets none and skips the stripe.
    if (a == 0)
        return std::nullopt;
    // Undoes the premultiplication: a red of 64 at alpha 128 becomes 64 * 255 / 128 = 127.5,
    // rounded to 128. The clamp holds a channel larger than its alpha at 255.
    const auto channel = [a](quint32 c) { return std::clamp(int(std::lround(double(c) * 255.0 / a)), 0, 255); };
    return QColor(channel((entry >> 24) & 0xFF), channel((entry >> 16) & 0xFF), channel((entry >> 8) & 0xFF), a);
}

// The sample beside a section, 64 × 38 px.
class FlowSample : public QWidget {
public:
    explicit FlowSample(FlowSamplePainter painter) : m_painter(std::move(painter)) { setFixedSize(64, 38); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_painter.paint(p, size());
    }

private:
    FlowSamplePainter m_painter;
};
// Holds the help and makes it again when the theme where the sheet opened turns dark or light;
// the sheet then wears that theme too.
class FlowHelpHolder : public QWidget {
public:
    // The settings are a copy, so the help goes on describing the chart as it stood when the sheet
    // opened. Only the theme is followed afterwards.
    FlowHelpHolder(FlowSettings settings, bool dark, QWidget *context)
        : m_settings(std::move(settings))
        , m_dark(dark)
        , m_context(context)
        , m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(0, 0, 0, 0);
        m_help = new FlowHelp(m_settings, flowTouchDevice(), m_dark);
        m_column->addWidget(m_help);
        // The filter lets the holder see theme changes on a widget it does not own. Without a
        // context the help keeps the theme it was made with.
        if (context)
            context->installEventFilter(this);
    }
    ~FlowHelpHolder() override
    {
        // The context may be destroyed before the sheet; the QPointer is then null, and there is
        // no widget left to take the filter from.
        if (m_context)
            m_context->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_context && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
            follow();
        return QWidget::eventFilter(watched, event);
    }

private:
    void follow()
    {
        const DezTheme &theme = dezThemeOf(m_context);
        // follow() runs only for events on m_context, so the pointer is not null here. Palette and
        // style events also come for other reasons, and several may come for one switch; only a
        // real change between dark and light costs a rebuild.
        if (theme.dark == m_dark)
            return;
        // Stored before the overlay is restyled, so a change event that led back here during that
        // step would find nothing to do.
        m_dark = theme.dark;
        // Finds the nearest overlay above the holder, if there is one. The theme goes on the
        // overlay rather than the help, so that the button and the history line beside the help
        // are covered too.
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (qobject_cast<DezPanelOverlay *>(up)) {
                installDezTheme(up, theme);
                break;
            }
        }
        // Deleting the old help at once also takes it out of the column, so the new one does not
        // end up beside it.
        delete m_help;
        m_help = new FlowHelp(m_settings, flowTouchDevice(), m_dark);
        m_column->addWidget(m_help);
    }

    FlowSettings m_settings;
    bool m_dark;
    QPointer<QWidget> m_context;
    QVBoxLayout *m_column;
    QWidget *m_help;
};

} // namespace

// The order of the list is the order on the sheet. A kind needs its own branch in
// FlowSamplePainter::paint(), whose last branch draws the four-way arrow for whatever it does not
// know. With hunt off there are 6 sections, with hunt on 9, and with setups as well 10.
QList<FlowHelpSection> flowHelpSections(const FlowSettings &settings, bool dark, bool touch)
{
    QList<FlowHelpSection> list;
    if (settings.hunt) {
        list.append({QStringLiteral("stops"), QStringLiteral("Stop zones: where stops likely rest"),
                     QStringLiteral("An amber band sits just beyond a swing high (buy stops) or a swing low (sell "
                                    "stops). Its darker part is where about half of the stops sit, the lighter part "
                                    "where nearly all do. The bar and the figure beside its name are the XAU that "
                                    "traded at that swing: a rough guide to how much stands behind it, not a count. "
                                    "No feed shows the stop orders themselves.")});
        list.append({QStringLiteral("hunt"), QStringLiteral("Hunts: stops taken, price back inside"),
                     QStringLiteral("When price goes through a zone with a burst of market orders, closes back inside "
                                    "and stays there, the chart frames those bars and says Hunt complete. If price "
                                    "stays beyond the zone it says Broke through. The Hunt panel follows each step as "
                                    "it happens and lists what fired at every zone already taken.")});
        // The wording follows the theme's colours, here and in the heatmap section, so a change to
        // the drawn colours needs a change to these words as well.
        list.append({QStringLiteral("lasting"), QStringLiteral("Large resting orders: one line each"),
                     QStringLiteral("A ") + (dark ? QStringLiteral("light") : QStringLiteral("dark")) +
                         QStringLiteral(" blue line is one price that held far more than the rest of the book for a "
                                        "minute or longer, drawn from when it appeared to when it went. A square end "
                                        "means trades filled it; a faded end means it was withdrawn. The ordinary "
                                        "book is left out.")});
        // This check sits inside the hunt branch: with hunt off, setups alone adds no section.
        if (settings.setups) {
            list.append({QStringLiteral("setup"), QStringLiteral("Setup (test)"),
                         QStringLiteral("After stops are taken inside a supply or demand zone of M5 or higher and "
                                        "price closes back inside, the chart draws an entry, a stop beyond the hunt "
                                        "and two targets, and the panel says how each earlier one ended. It is a "
                                        "rule read from the record and still being tested: it says what the rule "
                                        "sees, not what will happen. Overlays switches it off.")});
        }
    }
    list.append({QStringLiteral("heat"), QStringLiteral("Heatmap: orders waiting in the book"),
                 QStringLiteral("Each row is a price. Faint blue means little is waiting there; bright ") +
                     (dark ? QStringLiteral("amber and white") : QStringLiteral("dark blue")) +
                     QStringLiteral(" means a lot. The scale in the corner of the chart gives the sizes.")});
    list.append({QStringLiteral("wall"), QStringLiteral("Liquidity walls: the zones that matter"),
                 QStringLiteral("A line with a label marks a price where far more is waiting than around it: a bid "
                                "wall under the price, an ask wall above it, with its size now and its price on the "
                                "scale. The bars along the price scale are the whole book at this moment.")});
    list.append({QStringLiteral("bubble"), QStringLiteral("Bubbles: trades that went through"),
                 QStringLiteral("A bubble is buying (↑) or selling (↓) at one price; bigger means more. Small ones "
                                "stay faint. A ringed bubble with a number is a large one. The Big trades list holds "
                                "them all and takes the chart to each.")});
    list.append({QStringLiteral("profile"), QStringLiteral("Volume profile: where most traded"),
                 QStringLiteral("The bars on the left show how much traded at each price. The amber row is the POC, "
                                "the price with the most; the stronger rows around it are the value area.")});
    list.append({QStringLiteral("lines"), QStringLiteral("Lines"),
                 QStringLiteral("Violet is the session VWAP with its bands. Amber is the POC and the value area. "
                                "Dashed grey lines are the session and prior-session levels. Boxes are strong zones "
                                "from higher timeframes.")});
    list.append({QStringLiteral("move"), QStringLiteral("Moving around"),
                 touch ? QStringLiteral("Drag to move through time and price. Pinch to zoom. Hold a bar to read it. "
                                        "Drag the price scale to stretch it, and double-tap it to fit.")
                       : QStringLiteral("Drag to move through time and price. Scroll to zoom, Shift and scroll to "
                                        "move in time. Drag the price scale to stretch it, and double-click it to "
                                        "fit.")});
    return list;
}

std::optional<QString> flowHistoryLine(const OrderFlowController &controller)
{
    const FlowSeries &series = controller.series();
    if (series.protocol() != 2 || series.coverage().isEmpty())
        return std::nullopt;
    const QString &zone = controller.settings().timezone;
    const QJsonObject &coverage = series.coverage();
    QStringList parts;
    // A value that is no number is left out rather than shown.
    if (const QJsonValue at = coverage.value(u"tradesFrom"); at.isDouble())
        parts << QStringLiteral("Footprint from ") + flowDay(at, zone) + u' ' + flowTime(at, zone, false);
    // Candles get a day alone, the other two a day and a time. Coverage that holds only
    // candlesFrom gives "History: candles from" and the day.
    if (const QJsonValue at = coverage.value(u"candlesFrom"); at.isDouble())
        parts << QStringLiteral("candles from ") + flowDay(at, zone);
    if (const QJsonValue at = coverage.value(u"heatFrom"); at.isDouble())
        parts << QStringLiteral("heatmap from ") + flowDay(at, zone) + u' ' + flowTime(at, zone, false);
    if (parts.isEmpty())
        return std::nullopt;
    return QStringLiteral("History: ") + parts.join(QStringLiteral(" · "));
}

bool flowTouchDevice()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    // Decided when the program is built, not by the input device in use, so a desktop with a touch
    // screen gets the mouse wording.
    return true;
#else
    return false;
#endif
}

bool FlowSamplePainter::shouldRepaint(const FlowSamplePainter &old) const
{
    return kind != old.kind || dark != old.dark || buy != old.buy || sell != old.sell;
}

void FlowSamplePainter::paint(QPainter &p, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    // save() and restore() keep the clip, pens, brushes and font set below from reaching the
    // caller's painter. Positions are largely fractions of the size, but several lengths are fixed
    // pixels, so a sample of another size would not simply scale.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(0, 0, w, h), 4, 4);
    p.fillPath(ground, QColor::fromRgba(dark ? 0xFF0F1622 : 0xFFF3F5F9));
    // Set after the ground is filled, so that shapes running to the edges are cut at its rounded
    // corners; restore() lifts it.
    p.setClipPath(ground);
    const QColor amber = QColor::fromRgba(kAmber);
    p.setBrush(Qt::NoBrush);
    if (kind == u"heat") {
        const auto table = flowHeatColours(dark, 1, 1);
        for (int i = 0; i < 16; ++i) {
            // Takes the table at the middle of each sixteenth: i = 0 gives 7.94 + 1, rounded to 9,
            // and i = 15 gives 247. Entry 0 is not reached.
            const int index = int(std::lround((i + 0.5) / 16 * 254 + 1));
            if (const auto colour = heatStripe((*table)[size_t(index)]))
                p.fillRect(QRectF(i * w / 16, 0, w / 16 + 0.5, h), *colour);
        }
    } else if (kind == u"stops") {
        p.fillRect(QRectF(0, 0.12 * h, w, 0.46 * h), alpha(amber, 0.14));
        // The darker part is painted over the lighter one, so the tints build up there: 0.14 and
        // 0.30 together cover about 0.40.
        p.fillRect(QRectF(0, 0.36 * h, w, 0.22 * h), alpha(amber, 0.30));
        p.setPen(QPen(amber, 1.2));
        dashes(p, 0.58 * h, w, 5, 8, w);
        p.fillRect(QRectF(w - 26, 0.76 * h, 20, 5), amber);
    } else if (kind == u"hunt") {
        p.setPen(QPen(amber, 1.2));
        dashes(p, h / 2, w, 5, 8, w / 2);
        const double x = 0.62 * w;
        p.setPen(QPen(sell, 1.4));
        p.drawLine(QPointF(x, 0.14 * h), QPointF(x, 0.84 * h));
        // The body starts at 0.56 h, below the dashed level at half height, and only the wick
        // reaches over that level, which is the close back inside that the section describes.
        p.fillRect(QRectF(x - 3, 0.56 * h, 6, 0.22 * h), sell);
        p.setPen(QPen(ink, 1.2));
        p.drawRect(QRectF(x - 8, 0.08 * h, 16, 0.46 * h));
    } else if (kind == u"lasting") {
        const QColor held = QColor::fromRgba(dark ? 0xFFDAEEFF : 0xFF1C4A8C);
        const QColor gone = QColor::fromRgba(dark ? 0xFF4E92E4 : 0xFF8FB2DE);
        p.fillRect(QRectF(0, 0.3 * h - 2, 0.7 * w, 4), held);
        // The square end marks the order filled by trades. The second line, for the one withdrawn,
        // is solid up to 0.4 w, where the gradient starts at the same colour, so no step shows,
        // and is clear at 0.8 w.
        p.fillRect(QRectF(0.7 * w - 2, 0.3 * h - 5, 2.5, 10), held);
        p.fillRect(QRectF(0, 0.7 * h - 1, 0.4 * w, 2), gone);
        QLinearGradient fade(QPointF(0.4 * w, 0), QPointF(0.8 * w, 0));
        fade.setColorAt(0, gone);
        fade.setColorAt(1, alpha(gone, 0));
        p.fillRect(QRectF(0.4 * w, 0.7 * h - 1, 0.4 * w, 2), fade);
    } else if (kind == u"setup") {
        p.fillRect(QRectF(0.2 * w, 0.12 * h, 0.8 * w, 0.34 * h), alpha(sell, 0.22));
        p.fillRect(QRectF(0.2 * w, 0.46 * h, 0.8 * w, 0.42 * h), alpha(buy, 0.2));
        // The lines lie on the edges of the tints above: 0.12 h, the shared edge at 0.12 + 0.34 =
        // 0.46 h, and 0.46 + 0.42 = 0.88 h. Moving a tint means moving its line, and drawing them
        // last keeps them uncovered.
        for (const auto &[y, colour] : {std::pair{0.12 * h, sell}, std::pair{0.46 * h, ink}, std::pair{0.88 * h, buy}}) {
            p.setPen(QPen(colour, 1.2));
            p.drawLine(QPointF(0.2 * w, y), QPointF(w, y));
        }
    } else if (kind == u"wall") {
        p.fillRect(QRectF(0, 0.42 * h, w, 6), alpha(sell, 0.18));
        p.setPen(QPen(sell, 1.6));
        p.drawLine(QPointF(6, h / 2), QPointF(w, h / 2));
        p.setPen(Qt::NoPen);
        p.setBrush(sell);
        p.drawEllipse(QPointF(6, h / 2), 2.6, 2.6);
        p.fillRect(QRectF(w - 10, 0.2 * h - 2, 10, 4), alpha(sell, 0.9));
        p.fillRect(QRectF(w - 30, 0.5 * h - 2, 30, 4), alpha(sell, 0.9));
        p.fillRect(QRectF(w - 16, 0.8 * h - 2, 16, 4), alpha(buy, 0.9));
    } else if (kind == u"bubble") {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(buy, 0.32));
        p.drawEllipse(QPointF(0.18 * w, 0.6 * h), 3, 3);
        p.setBrush(alpha(sell, 0.32));
        p.drawEllipse(QPointF(0.36 * w, 0.32 * h), 4.5, 4.5);
        p.drawEllipse(QPointF(0.5 * w, 0.7 * h), 2.5, 2.5);
        const QPointF centre(0.76 * w, h / 2);
        p.setBrush(alpha(buy, 1));
        p.setPen(QPen(ink, 1.5));
        p.drawEllipse(centre, 11, 11);
        QFont font(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(10);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(dark ? QColor::fromRgba(0xFF0F1622) : QColor(Qt::white));
        p.drawText(QRectF(centre.x() - 11, centre.y() - 11, 22, 22), Qt::AlignCenter, QStringLiteral("25"));
    } else if (kind == u"profile") {
        // Row 3 is the longest and gets the amber of the POC; rows 2 and 4 beside it get 0.7 as
        // the value area, and the rest 0.3. The last row ends at 3 + 4.8 * 6 + 3.6 = 35.4, inside
        // the 38 px.
        const double lengths[] = {10, 18, 30, 44, 36, 22, 12};
        for (int i = 0; i < 7; ++i) {
            const QColor colour = i == 3 ? amber
                                         : alpha(i % 2 == 0 ? buy : sell, (i == 2 || i == 4) ? 0.7 : 0.3);
            p.fillRect(QRectF(0, 3 + 4.8 * i, lengths[i], 3.6), colour);
        }
    } else if (kind == u"lines") {
        p.setPen(QPen(QColor::fromRgba(kVioletLine), 1.5));
        p.drawLine(QPointF(0, 0.25 * h), QPointF(w, 0.32 * h));
        p.setPen(QPen(amber, 1.2));
        p.drawLine(QPointF(0, 0.55 * h), QPointF(w, 0.55 * h));
        p.setPen(QPen(alpha(ink, 0.5), 0));
        dashes(p, 0.8 * h, w, 5, 9, w);
    } else {
        const QPointF c(w / 2, h / 2);
        p.setPen(QPen(alpha(ink, 0.7), 1.4));
        const auto line = [&](QPointF a, QPointF b) { p.drawLine(c + a, c + b); };
        line({-18, 0}, {18, 0});
        line({0, -11}, {0, 11});
        // Two-stroke arrowheads at the four ends.
        line({18, 0}, {13, -4});
        line({18, 0}, {13, 4});
        line({-18, 0}, {-13, -4});
        line({-18, 0}, {-13, 4});
        line({0, 11}, {-4, 6});
        line({0, 11}, {4, 6});
        line({0, -11}, {-4, -6});
        line({0, -11}, {4, -6});
    }
    p.restore();
}

FlowHelp::FlowHelp(const FlowSettings &settings, bool touch, bool dark, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("flow-help"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DezText(QStringLiteral("How to read this chart"), TextRole::titleLarge));
    column->addSpacing(4);
    auto *intro = new DezText(QStringLiteral("Gold order flow: where orders are waiting, and where trades went "
                                             "through. Sizes are in XAU, prices in USD."),
                              TextRole::bodyMedium);
    // m_wrapped pairs a text with the pixels taken up beside it, for resizeEvent(). A wrapping
    // text added without an entry would not get its height set there.
    m_wrapped.append({intro, 0});
    column->addWidget(intro);
    column->addSpacing(16);
    // kind stays empty in this base; each section copies it and fills in its own kind, so the
    // colours are worked out once.
    const FlowSamplePainter base{QString(), dark, QColor::fromRgba(flowSideColor(settings.buyColor, dark)),
                                 QColor::fromRgba(flowSideColor(settings.sellColor, dark)),
                                 dezTheme(dark).textColour()};
    for (const FlowHelpSection &section : flowHelpSections(settings, dark, touch)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        FlowSamplePainter painter = base;
        painter.kind = section.kind;
        row->addWidget(new FlowSample(painter), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new DezText(section.title, TextRole::titleSmall);
        title->setObjectName(QStringLiteral("flow-help-title"));
        texts->addWidget(title);
        auto *text = new DezText(section.text, TextRole::bodyMedium);
        // 64 is the fixed width of FlowSample and 14 the spacing of the row, so a change to either
        // has to be made here too.
        m_wrapped.append({text, 64 + 14});
        texts->addWidget(text);
        row->addLayout(texts, 1);
        column->addLayout(row);
        column->addSpacing(14);
    }
    auto *views = new DezText(QStringLiteral("Four views set the chart up in one step: Hunt (stop zones, hunts, big "
                                             "trades and large resting orders), Simple (heatmap, walls and large "
                                             "trades only), Scalper (adds levels, depth and the tape) and Full "
                                             "(footprint numbers over the heatmap). Everything here is analysis "
                                             "only; nothing places an order."),
                              TextRole::bodySmall);
    m_wrapped.append({views, 0});
    column->addWidget(views);
}

void FlowHelp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const auto &[text, beside] : std::as_const(m_wrapped)) {
        // At a width of 600 a section's text gets 522 px. The floor of 40 keeps a very narrow help
        // from asking for the height at a zero or negative width.
        const int height = text->heightForWidth(std::max(width() - beside, 40));
        // A widget without a height for its width answers -1 and is left alone. Setting only a
        // changed minimum keeps the layout from being run again for nothing.
        if (height > 0 && text->minimumHeight() != height)
            text->setMinimumHeight(height);
    }
}

QCoro::Task<> flowHelpSheet(QWidget *context, OrderFlowController *controller)
{
    if (!controller)
        co_return;
    // Settings, history and theme are read now and captured by value, so the builder does not need
    // the controller when it runs.
    const FlowSettings settings = controller->settings();
    const std::optional<QString> history = flowHistoryLine(*controller);
    const bool dark = dezThemeOf(context).dark;
    QPointer<QWidget> where(context);
    PanelBuilder builder = [settings, history, dark, where]() -> QWidget * {
        auto *sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("flow-help-sheet"));
        auto *outer = new QVBoxLayout(sheet);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(20, 4, 20, 16);
        column->setSpacing(0);
        // The content stands centred, at most 640 px wide; the texts wrap within it.
        inner->setMaximumWidth(640);
        column->addWidget(new FlowHelpHolder(settings, dark, where));
        if (history) {
            column->addSpacing(12);
            auto *line = new DezText(*history, TextRole::bodySmall);
            line->setObjectName(QStringLiteral("flow-history-line"));
            column->addWidget(line);
        }
        column->addSpacing(8);
        auto *back = new QPushButton(QStringLiteral("Back to the chart"));
        back->setObjectName(QStringLiteral("flow-help-back"));
        back->setDefault(true);
        QObject::connect(back, &QPushButton::clicked, back, [back] { closeDezPanel(back, true); });
        column->addWidget(back);
        column->addStretch(1);
        auto *host = new QWidget;
        auto *centre = new QHBoxLayout(host);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(inner, 1, Qt::AlignHCenter);
        outer->addWidget(transparentScrollArea(host));
        // The sheet takes at most 88% of the window's height, for example 704 of 800 px; longer
        // content scrolls in the area above.
        if (where)
            sheet->setMaximumHeight(int(where->window()->height() * 0.88));
        return sheet;
    };
    const DezPanelOptions options{true, true, true};
    co_await showDezPanel(std::move(builder), context, options);
}

} // namespace dez::flow

#include "moc_flow_help.cpp"
