/*
 * Fills and paints two lists beside the order flow chart, the large trades and the key price
 * levels, and passes a tapped row on through a callback. Each panel refreshes once when built and
 * again at every updated signal of the controller: it stores its rows, picks the list or the empty
 * text, and sets the row count. FlowRowList then calls back by index to paint, describe or tap a
 * row, so those callbacks check the index against the stored rows first. Painted rows and
 * described rows take their texts from the same cells() method. The headings and the rows use the
 * same flex shares, which have to be changed together to keep the columns aligned.
 */
#include "kelvaro_workspace/ui/order_flow/flow_list_panels.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/core/order_flow/flow_layout.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
// In XAU, with 0 standing for the automatic size. The constructor and refresh() fill the box from
// this same list.
const QList<double> kBigTradeSizes{0, 1, 2, 5, 10, 20, 50, 100};

// One cell of a row that shares the width by flex.
struct FlexCell {
    QString text;
    int flex = 1;
    bool right = false;
    QColor colour;
    int weight = 400;
    bool mono = true;
};

// Splits the width by flex: with shares of 9, 7 and 6 in 220 px the cells get 90, 70 and 60 px.
// The painter keeps the last cell's font and pen afterwards.
void listPaintFlexRow(QPainter &painter, const QRectF &rect, const QList<FlexCell> &cells)
{
    int total = 0;
    for (const FlexCell &cell : cells)
        total += cell.flex;
    // Shares that add up to nothing would make the division below fail, so nothing is drawn.
    if (total <= 0)
        return;
    double x = rect.left();
    for (const FlexCell &cell : cells) {
        const double w = rect.width() * cell.flex / total;
        // A cell that is not mono takes the painter's current font, which this loop replaces at
        // each cell. Such a cell therefore belongs first in the row, as the key level label is;
        // after a mono cell it would inherit that font.
        QFont font = cell.mono ? QFont(QStringLiteral("monospace")) : painter.font();
        if (cell.mono)
            font.setStyleHint(QFont::Monospace);
        setLogicalPixelSize(font, 11);
        font.setWeight(QFont::Weight(cell.weight));
        painter.setFont(font);
        painter.setPen(cell.colour);
        const QRectF box(x, rect.top(), w, rect.height());
        // The text keeps 2 px free on both sides, so it is cut to the cell's width less 4, and
        // never to a negative width.
        painter.drawText(box.adjusted(2, 0, -2, 0), Qt::AlignVCenter | (cell.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(cell.text, Qt::ElideRight, std::max(0.0, w - 4)));
        x += w;
    }
}

// Made without a parent; the layout or stacked widget it is added to takes ownership.
QLabel *listSmallBody(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size:12px;"));
    return label;
}

// Whole sizes drop the decimals and others keep one: 2 gives "2 XAU", 2.5 gives "2.5 XAU", and 0
// gives "Auto".
QString listBigTradeSizeText(double value)
{
    if (value == 0)
        return QStringLiteral("Auto");
    return QString::number(value, 'f', value == std::trunc(value) ? 0 : 1) + QStringLiteral(" XAU");
}

// Rounds to whole ticks before choosing the sign, so 0.4 ticks shows as a plain zero and not as
// "+0". A distance of -2.6 becomes the minus sign followed by the price text of 3 ticks.
QString listSignedDistance(double away, const QJsonObject &snapshot)
{
    const double ticks = double(std::llround(std::abs(away)));
    if (ticks == 0)
        return flowPrice(0, snapshot);
    return (away > 0 ? QStringLiteral("+") : QStringLiteral("−")) + flowPrice(ticks, snapshot);
}
} // namespace

QStringList flowKeyLevelCells(const FlowKeyLevel &level, std::optional<double> last, const QJsonObject &snapshot)
{
    // A zone is shown at its edge nearest the last price, or at the price itself inside it.
    const double shown = level.top && last ? std::clamp(*last, level.price, std::max(level.price, *level.top)) : level.price;
    QString away;
    // The row of the last price has no distance to itself, and without a last price there is
    // nothing to measure from; both leave the cell empty.
    if (last && level.kind != u"price") {
        const bool inside = level.top && level.price <= *last && *last <= *level.top;
        // Measured from the last price to the shown edge: positive when the level lies above. With
        // the zone 100 to 110 and a last price of 120 it is -10.
        away = inside ? QStringLiteral("inside") : listSignedDistance(shown - *last, snapshot);
    }
    return {level.context ? level.label + u' ' + *level.context : level.label, flowPrice(double(std::llround(shown)), snapshot),
            level.quantity ? flowXau(*level.quantity) : QString(), away};
}

// A zone from 100 to 110 sends 105, wherever the last price is, so this can differ from the price
// shown in the row.
double flowKeyLevelTap(const FlowKeyLevel &level)
{
    return level.top ? (level.price + *level.top) / 2 : level.price;
}

FlowHeadings::FlowHeadings(QList<Column> columns, QWidget *parent) : QWidget(parent), m_columns(std::move(columns))
{
    setFixedHeight(18);
}

void FlowHeadings::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font = this->font();
    setLogicalPixelSize(font, 9);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    painter.setFont(font);
    painter.setPen(flowSecondaryText(dezThemeOf(this)));
    int total = 0;
    for (const Column &c : m_columns)
        total += c.flex;
    // The 8 px margin on each side, taken off the width below, is the inset that the trade rows
    // use too.
    double x = 8;
    // A widget narrower than 16 px gives a width of 0, not a negative one.
    const double width = std::max(0, this->width() - 16);
    for (const Column &c : std::as_const(m_columns)) {
        const double w = total > 0 ? width * c.flex / total : 0;
        painter.drawText(QRectF(x + 2, 0, w - 4, height()), Qt::AlignVCenter | (c.right ? Qt::AlignRight : Qt::AlignLeft), c.text);
        x += w;
    }
}

// A null controller is accepted: the box then starts at Auto, no signal is connected and refresh()
// returns at once.
FlowBigTradesPanel::FlowBigTradesPanel(OrderFlowController *controller, std::function<void(const FlowBigTrade &)> onTrade,
                                       QWidget *parent)
    : QWidget(parent), m_controller(controller), m_onTrade(std::move(onTrade))
{
    setObjectName(QStringLiteral("flow-big-trades"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 0, 10, 0);
    header->setSpacing(0);
    // The text gives way first when the panel is narrow, cut with an ellipsis.
    TextStyle fromStyle;
    fromStyle.size = 11;
    auto *from = new DezText(QStringLiteral("Large from "), fromStyle);
    from->setObjectName(QStringLiteral("flow-big-trade-from"));
    from->setFit(DezText::Fit::elide);
    from->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(from, 1);
    m_size = flowValueBox(QStringLiteral("flow-big-trade-size"), kBigTradeSizes, controller ? controller->settings().bubbleLarge : 0,
                          listBigTradeSizeText,
                          [this](double value) {
                              // The controller is held by a QPointer and can be gone by the time a
                              // size is chosen.
                              if (m_controller)
                                  m_controller->setBubbleLarge(value);
                          },
                          11);
    header->addWidget(m_size);
    header->addSpacing(6);
    m_auto = listSmallBody();
    m_auto->setObjectName(QStringLiteral("flow-big-trade-auto"));
    // Ignoring the size hint lets this label shrink below its text, so a long threshold cannot
    // force the panel wider.
    m_auto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_auto, 1);
    column->addLayout(header);
    column->addWidget(new FlowHeadings({{QStringLiteral("TIME"), 9, false}, {QStringLiteral("PRICE"), 7, true},
                                        {QStringLiteral("XAU"), 6, true}}));
    m_body = new QStackedWidget;
    m_list = new FlowRowList(
        kRowHeight, [this](QPainter &painter, const QRectF &rect, int index) { paintRow(painter, rect, index); },
        [this](int index) {
            // m_trades can become shorter with a refresh, so the index is checked before the trade
            // is read.
            if (m_onTrade && index < m_trades.size())
                m_onTrade(m_trades.at(index));
        });
    m_list->setObjectName(QStringLiteral("flow-big-trade-list"));
    m_list->setDescribeRow([this](int index) {
        if (!m_controller || index >= m_trades.size())
            return FlowRowList::RowText();
        return FlowRowList::RowText{QStringLiteral("flow-big-trade-") + QString::number(index), cells(index)};
    });
    // The list has to be added first: refresh() selects page 0 for the rows and page 1 for the
    // empty text.
    m_body->addWidget(m_list);
    m_empty = listSmallBody();
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);
    if (controller)
        connect(controller, &OrderFlowController::updated, this, [this] { refresh(); });
    // Shows what the controller already holds, without waiting for its next signal.
    refresh();
}

void FlowBigTradesPanel::refresh()
{
    if (!m_controller)
        return;
    const OrderFlowController &c = *m_controller;
    if (!c.snapshot()) {
        m_trades.clear();
        m_list->setCount(0);
        return;
    }
    // Trade quantities are raw units of the snapshot; dividing by this gives XAU.
    const double units = flowQuantityUnits(c.snapshot());
    const std::pair<int, double> key{c.series().revision(), c.largeBubble()};
    // The bars are scanned again only when they or the size changed.
    if (m_key != key) {
        m_trades = flowBigTrades(c.series(), c.largeBubble());
        m_key = key;
    }
    // The scale for barLength(): the largest listed trade fills the whole width.
    m_largest = 0;
    for (const FlowBigTrade &t : std::as_const(m_trades))
        m_largest = std::max(m_largest, t.quantity);
    // The day of the first row, against which cells() decides whether a row needs its date. Worked
    // out at each refresh because the timezone can change while the trades stay the same.
    m_firstDay = m_trades.isEmpty() ? QString() : flowDay(double(m_trades.first().at), c.settings().timezone);
    // Keeps the box in step when the size was changed somewhere else than in this panel.
    flowFillValueBox(m_size, kBigTradeSizes, c.settings().bubbleLarge, listBigTradeSizeText);
    // The threshold is shown only while the size is automatic and a finite one is known. Writing
    // it as not greater than 0 also counts NaN as automatic.
    const bool automatic = !(c.settings().bubbleLarge > 0) && std::isfinite(c.largeBubble());
    m_auto->setVisible(automatic);
    // The threshold is in raw units too: 500 with 100 units to one XAU is written as 5.
    if (automatic)
        m_auto->setText(QStringLiteral("≥ ") + flowXau(c.largeBubble() / units) + QStringLiteral(" XAU"));
    m_empty->setText(emptyText());
    m_body->setCurrentIndex(m_trades.isEmpty() ? 1 : 0);
    // Comes after the trades, the largest size and the first day are set, since painting the rows
    // reads all three.
    m_list->setCount(int(m_trades.size()));
}

// Without a controller this gives the hint to switch on the bubbles.
QString FlowBigTradesPanel::emptyText() const
{
    return m_controller && m_controller->settings().bubbles
               ? QStringLiteral("No large trades in the bars on the chart yet.")
               : QStringLiteral("Switch on trade bubbles under Overlays to list large trades.");
}

// Reads the controller and the trade unchecked, so the caller must have tested both, as paintRow()
// and the row description do.
QStringList FlowBigTradesPanel::cells(int index) const
{
    const FlowBigTrade &t = m_trades.at(index);
    const OrderFlowController &c = *m_controller;
    const QString &zone = c.settings().timezone;
    const QString day = flowDay(double(t.at), zone);
    // A trade on the first row's day shows its time alone; one from another day gets the day in
    // front and the other time format.
    const QString time = day == m_firstDay ? flowTime(double(t.at), zone, true) : day + u' ' + flowTime(double(t.at), zone, false);
    return {time, flowPrice(double(t.price), c.snapshot()),
            (t.buy ? QStringLiteral("↑") : QStringLiteral("↓")) + flowXau(t.quantity / flowQuantityUnits(c.snapshot()))};
}

// Compares time, price and side and not the row number, because new trades push the rows down. The
// quantity is not compared. Needs a live controller.
bool FlowBigTradesPanel::chosen(int index) const
{
    const std::optional<FlowBigTrade> &shown = m_controller->shownTrade();
    const FlowBigTrade &t = m_trades.at(index);
    return shown && shown->at == t.at && shown->price == t.price && shown->buy == t.buy;
}

// In proportion to the largest trade, but at least 2 percent so that small trades stay visible.
// With a largest of 50 and a width of 200, a trade of 25 gets 100 px and one of 0.1 gets 4 px.
double FlowBigTradesPanel::barLength(int index, double width) const
{
    // Also avoids dividing by zero when the list is empty.
    if (!(m_largest > 0))
        return 0;
    return width * std::clamp(m_trades.at(index).quantity / m_largest, 0.02, 1.0);
}

void FlowBigTradesPanel::paintRow(QPainter &painter, const QRectF &rect, int index)
{
    if (!m_controller || index >= m_trades.size())
        return;
    const DezTheme &theme = dezThemeOf(this);
    const FlowBigTrade &t = m_trades.at(index);
    const QColor colour = flowPanelSide(t.buy, m_controller->settings(), theme.dark);
    QColor bar = colour;
    bar.setAlphaF(0.16);
    // The bar grows leftwards from the right edge, and is 23 px high to leave 1 px free above and
    // below in a 25 px row.
    const double length = barLength(index, rect.width());
    if (length > 0)
        painter.fillRect(QRectF(rect.right() - length, rect.top() + 1, length, 23), bar);
    if (chosen(index)) {
        painter.setPen(QPen(theme.textColour(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half pixel puts the 1 px outline on pixel centres, inside the row.
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QStringList texts = cells(index);
    // Drawn last so that the bar does not cover the text. The shares 9, 7 and 6 are those of the
    // headings.
    listPaintFlexRow(painter, rect.adjusted(8, 0, -8, 0),
                 {{texts.at(0), 9, false, theme.textColour()},
                  {texts.at(1), 7, true, theme.textColour()},
                  {texts.at(2), 6, true, colour, 700}});
}

FlowKeyLevelsPanel::FlowKeyLevelsPanel(OrderFlowController *controller, std::function<void(double)> onPrice, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_onPrice(std::move(onPrice))
{
    setObjectName(QStringLiteral("flow-key-levels"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    column->addWidget(new FlowHeadings({{QStringLiteral("LEVEL"), 11, false}, {QStringLiteral("PRICE"), 7, true},
                                        {QStringLiteral("XAU"), 5, true}, {QStringLiteral("AWAY"), 6, true}}));
    m_body = new QStackedWidget;
    m_list = new FlowRowList(
        kRowHeight, [this](QPainter &painter, const QRectF &rect, int index) { paintRow(painter, rect, index); },
        [this](int index) {
            if (m_onPrice && index < m_levels.size())
                m_onPrice(tapPrice(index));
        });
    m_list->setObjectName(QStringLiteral("flow-level-list"));
    m_list->setDescribeRow([this](int index) {
        if (!m_controller || index >= m_levels.size())
            return FlowRowList::RowText();
        return FlowRowList::RowText{QStringLiteral("flow-level-") + m_levels.at(index).kind + u'-' + QString::number(index),
                                    cells(index)};
    });
    m_body->addWidget(m_list);
    auto *empty = listSmallBody(QStringLiteral("Key levels appear when the chart has data."));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);
    if (controller)
        connect(controller, &OrderFlowController::updated, this, [this] { refresh(); });
    refresh();
}

void FlowKeyLevelsPanel::refresh()
{
    if (!m_controller)
        return;
    const OrderFlowController &c = *m_controller;
    // Rebuilt from scratch at each refresh. Without a snapshot both stay cleared and the empty
    // text shows.
    m_levels.clear();
    m_last.reset();
    if (c.snapshot()) {
        m_levels = flowKeyLevels(*c.snapshot(), c.series(), flowSelectedStrongLevels(c.strongContext(), *c.snapshot(), c.settings()), c.walls());
        // The newest bar with a price may still lack a close; then there is no last price and the
        // distance cells stay blank.
        if (const auto newest = c.series().newestPriced(); newest && newest->close)
            m_last = *newest->close;
    }
    // A single level counts as empty: the list needs at least two rows, and openAtTheLastPrice()
    // uses the same limit.
    m_body->setCurrentIndex(m_levels.size() < 2 ? 1 : 0);
    m_list->setCount(int(m_levels.size()));
    // After setCount(), because scrolling to a row needs the new number of rows.
    openAtTheLastPrice();
}

void FlowKeyLevelsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The list has its height once the layout has run.
    QTimer::singleShot(0, this, [this] { openAtTheLastPrice(); });
}

void FlowKeyLevelsPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Put away for another tab (not merely with its window): it opens at the last price again.
    if (isHidden())
        m_opened = false;
}

// Scrolls once per opening, so later updates leave the reader's position alone. When the list is
// hidden, has no height or holds under two rows, m_opened stays false and the next refresh or show
// tries again.
void FlowKeyLevelsPanel::openAtTheLastPrice()
{
    if (m_opened || m_levels.size() < 2 || !m_list->isVisible() || m_list->viewport()->height() <= 0)
        return;
    m_opened = true;
    const double h = m_list->viewport()->height();
    const double n = double(m_levels.size());
    // Stays -1 when there is no price row; the offset then comes out negative and the list opens
    // at its top.
    qsizetype p = -1;
    for (qsizetype i = 0; i < m_levels.size(); ++i) {
        if (m_levels.at(i).kind == u"price") {
            p = i;
            break;
        }
    }
    // Puts the middle of the row at the middle of the view. Row 10 in a view of 200 px gives 250 -
    // 100 + 12.5 = 162.5; row 1 gives -62.5, which becomes 0. With 20 rows the limit is 500 - 200
    // = 300, and a list shorter than the view has a limit of 0.
    const double offset = double(p) * kRowHeight - h / 2 + kRowHeight / 2.0;
    m_list->scrollTo(std::clamp(offset, 0.0, std::max(0.0, n * kRowHeight - h)));
}

QStringList FlowKeyLevelsPanel::cells(int index) const
{
    // An empty object stands in when the snapshot is gone, but the controller itself must still
    // exist.
    return flowKeyLevelCells(m_levels.at(index), m_last, m_controller->snapshot().value_or(QJsonObject()));
}

double FlowKeyLevelsPanel::tapPrice(int index) const
{
    return flowKeyLevelTap(m_levels.at(index));
}

// Levels above as supply or asks take the sell colour, demand and bids the buy colour, both from
// the user's settings. Kinds not named here fall back to the secondary text colour. Needs a live
// controller.
QColor FlowKeyLevelsPanel::colourOf(const FlowKeyLevel &level) const
{
    const DezTheme &theme = dezThemeOf(this);
    const FlowSettings &settings = m_controller->settings();
    const QString &kind = level.kind;
    if (kind == u"ask-wall" || kind == u"supply")
        return flowPanelSide(false, settings, theme.dark);
    if (kind == u"bid-wall" || kind == u"demand")
        return flowPanelSide(true, settings, theme.dark);
    if (kind == u"poc" || kind == u"value")
        return QColor::fromRgba(FlowPalette::kGold);
    if (kind == u"vwap")
        return QColor::fromRgba(FlowPalette::kViolet);
    if (kind == u"price")
        return theme.textColour();
    return flowSecondaryText(theme);
}

void FlowKeyLevelsPanel::paintRow(QPainter &painter, const QRectF &rect, int index)
{
    if (!m_controller || index >= m_levels.size())
        return;
    const DezTheme &theme = dezThemeOf(this);
    const FlowKeyLevel &level = m_levels.at(index);
    const bool price = level.kind == u"price";
    const QColor colour = colourOf(level);
    if (price) {
        QColor back = theme.primary();
        back.setAlphaF(0.1);
        painter.fillRect(rect, back);
    }
    // Painted over the tint of the price row; the texts start at 9 px to stay clear of this 3 px
    // stripe.
    painter.fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), colour);
    const QStringList texts = cells(index);
    // The label reads heavier for the last price and for the walls.
    const FlexCell label{texts.at(0), 11, false, level.quantity ? colour : theme.textColour(), price || level.quantity ? 600 : 400,
                         false};
    // The shares 11, 7, 5 and 6 repeat those of this panel's headings.
    listPaintFlexRow(painter, rect.adjusted(9, 0, -8, 0),
                 {label,
                  {texts.at(1), 7, true, theme.textColour(), price ? 700 : 400},
                  {texts.at(2), 5, true, colour, 700},
                  {texts.at(3), 6, true, flowSecondaryText(theme)}});
}

} // namespace dez::flow
