/*
 * Shows two views of the controller's latest snapshot: executed volume per price, and the resting
 * book around a price column. In both, refresh rebuilds the rows and the scale from scratch, once
 * at construction and again on each updated signal, then picks the list or a note and tells the
 * list its row count. Painting works from those stored rows, but takes number formats from the
 * snapshot and colours from the settings at that moment. The controller is held by a guarded
 * pointer, so both views check it before they refresh or paint.
 */
#include "kelvaro_workspace/ui/order_flow/flow_book_panels.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
QLabel *bookCentredNote(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size:12px;"));
    return label;
}

// The lists of a value that are lists themselves; anything else counts as no list.
QList<QJsonArray> bookListsOf(const QJsonValue &value)
{
    QList<QJsonArray> lists;
    for (const QJsonValue &element : value.toArray()) {
        if (element.isArray())
            lists.append(element.toArray());
    }
    return lists;
}

// The style hint lets Qt choose another fixed-width font where no family of this name exists, so
// the figures still line up.
QFont bookMonospace(double size)
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    setLogicalPixelSize(font, size);
    return font;
}
} // namespace

// The closing refresh writes to the scope button, the fact labels, the stack and the list, so it
// has to come after all of them are made. A null controller is allowed: nothing is connected,
// refresh returns at once and the fact labels stay blank.
FlowProfilePanel::FlowProfilePanel(OrderFlowController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("flow-profile-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scope = new FlowMenuButton;
    m_scope->setObjectName(QStringLiteral("flow-profile-scope"));
    m_scope->setToolTip(QStringLiteral("Profile scope"));
    m_scope->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    auto *menu = new QMenu(m_scope);
    for (const auto &[text, value] : {std::pair{QStringLiteral("Session"), QStringLiteral("session")},
                                      std::pair{QStringLiteral("Bars on the chart"), QStringLiteral("visible")}}) {
        // Each action keeps its own copy of the value, since the loop's pair is gone when the menu
        // is used.
        menu->addAction(text, this, [this, value = value] {
            if (!m_controller)
                return;
            // The setting is written first because refresh reads the button's label from it. The
            // label therefore changes at once, while the rows stay those of the current snapshot
            // until the controller has a new one.
            m_controller->settings().profile = value;
            refresh();
            m_controller->changed();
        });
    }
    m_scope->setMenu(menu);
    column->addWidget(flowPanelTitle(QStringLiteral("VOLUME PROFILE"), m_scope));

    auto *facts = new QHBoxLayout;
    facts->setContentsMargins(10, 2, 10, 0);
    const QStringList captions{QStringLiteral("VAL"), QStringLiteral("POC"), QStringLiteral("VAH")};
    for (int i = 0; i < 3; ++i) {
        auto *fact = new QVBoxLayout;
        fact->setSpacing(0);
        auto *caption = new QLabel(captions.at(i));
        caption->setStyleSheet(QStringLiteral("font-size:9px;color:%1;").arg(flowSecondaryText(dezThemeOf(this)).name()));
        m_facts[size_t(i)] = new QLabel;
        m_facts[size_t(i)]->setFont(bookMonospace(11));
        fact->addWidget(caption);
        fact->addWidget(m_facts[size_t(i)]);
        facts->addLayout(fact, 1);
    }
    column->addLayout(facts);
    column->addSpacing(8);
    m_body = new QStackedWidget;
    // The list knows only a row height and a count; it calls back with an index for the content of
    // a row.
    m_list = new FlowRowList(kRowHeight, [this](QPainter &painter, const QRectF &rect, int index) { paintRow(painter, rect, index); });
    m_body->addWidget(m_list);
    m_body->addWidget(bookCentredNote(QStringLiteral("No executed volume in this range")));
    column->addWidget(m_body, 1);
    if (controller)
        connect(controller, &OrderFlowController::updated, this, [this] { refresh(); });
    refresh();
}

// Without a snapshot an empty object stands in, which leads to no rows, three dashes and the note.
// Without a controller nothing is touched, so the last rows stay stored.
void FlowProfilePanel::refresh()
{
    if (!m_controller)
        return;
    const QJsonObject snapshot = m_controller->snapshot().value_or(QJsonObject());
    const QJsonObject profile = flowObject(snapshot.value(u"profile"));
    m_rows.clear();
    // Starting at 1 keeps the division in segments away from zero. It also means that a profile
    // with less than one unit in its largest row does not fill the width: 0.7 gives a bar of 70
    // percent.
    m_scale = 1;
    const QList<QJsonArray> rows = bookListsOf(profile.value(u"rows"));
    // Walked backwards, so the last row of the snapshot ends up at index 0, the top of the list.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const Row row{flowNum(it->at(0)), flowNum(it->at(1)), flowNum(it->at(2))};
        m_scale = std::max(m_scale, row.bid + row.ask);
        m_rows.append(row);
    }
    m_poc = flowOptionalNum(profile.value(u"poc"));
    // The member is declared as a plain QToolButton, but the constructor makes it a
    // FlowMenuButton, which the cast relies on. A setting other than "visible" reads as the
    // session.
    static_cast<FlowMenuButton *>(m_scope)->setLabel(m_controller->settings().profile == u"visible" ? QStringLiteral("Chart") : QStringLiteral("Session"), 10);
    const QStringList texts = facts();
    for (int i = 0; i < 3; ++i)
        m_facts[size_t(i)]->setText(texts.at(i));
    m_body->setCurrentIndex(m_rows.isEmpty() ? 1 : 0);
    // Set after the rows are replaced, so that the indexes the list asks for match the new rows.
    m_list->setCount(int(m_rows.size()));
}

// Gives three texts in the order of the captions, VAL, POC, VAH, and refresh relies on that count.
// A mark that is absent or null becomes a dash, as do all three without a controller or snapshot.
QStringList FlowProfilePanel::facts() const
{
    QStringList texts;
    const QJsonObject snapshot = m_controller ? m_controller->snapshot().value_or(QJsonObject()) : QJsonObject();
    const QJsonObject profile = flowObject(snapshot.value(u"profile"));
    for (const char16_t *key : {u"val", u"poc", u"vah"}) {
        const QJsonValue value = profile.value(QStringView(key));
        texts << (value.isUndefined() || value.isNull() ? QStringLiteral("—") : flowPrice(value, snapshot));
    }
    return texts;
}

// The bar's length comes from the exact volumes, but its division from the whole-unit weights.
// With bid 1.9, ask 3.2, a scale of 10 and a width of 100, the bar is 51 long; the weights are 1
// and 3, so the ask gets 38.25 and the bid 12.75. The index must lie within the rows.
QList<FlowProfilePanel::Segment> FlowProfilePanel::segments(int index, double width) const
{
    const Row &row = m_rows.at(index);
    const double length = width * std::clamp((row.bid + row.ask) / m_scale, 0.0, 1.0);
    // Each side weighs its whole units, at least one, so a thin side still shows.
    const double askWeight = row.ask > 0 ? std::max(1.0, std::trunc(row.ask)) : 0;
    const double bidWeight = row.bid > 0 ? std::max(1.0, std::trunc(row.bid)) : 0;
    const double total = askWeight + bidWeight;
    QList<Segment> parts;
    // A row without volume has no bar, and the divisions below would have a total of zero.
    if (!(total > 0))
        return parts;
    const bool split = m_controller && m_controller->settings().split;
    if (askWeight > 0)
        parts.append({length * askWeight / total, true});
    // With the split off, the bid part is marked as buy too, so both parts get one colour and look
    // like a single bar.
    if (bidWeight > 0)
        parts.append({length * bidWeight / total, !split});
    return parts;
}

void FlowProfilePanel::paintRow(QPainter &painter, const QRectF &rect, int index)
{
    // The controller may be gone, or the rows fewer, by the time a row is painted.
    if (!m_controller || index >= m_rows.size())
        return;
    const DezTheme &theme = dezThemeOf(this);
    const Row &row = m_rows.at(index);
    const QJsonObject snapshot = m_controller->snapshot().value_or(QJsonObject());
    QFont small = this->font();
    setLogicalPixelSize(small, 9);
    painter.setFont(small);
    // Exact comparison is enough where the mark repeats a row's price from the same snapshot. A
    // mark that falls between two rows highlights neither.
    const bool poc = m_poc && row.price == *m_poc;
    painter.setPen(poc ? QColor::fromRgba(FlowPalette::kGold) : theme.textColour());
    painter.drawText(QRectF(rect.left() + 6, rect.top(), 52, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     flowPrice(row.price, snapshot));
    const double left = rect.left() + 58;
    double x = left;
    // The price takes the first 58 pixels and 6 stay free at the right, so a row 300 wide leaves
    // 236 for the bar. In a narrower row than that margin the width stops at zero.
    const double width = std::max(0.0, rect.right() - 6 - left);
    for (const Segment &segment : segments(index, width)) {
        QColor colour = flowPanelSide(segment.buy, m_controller->settings(), theme.dark);
        colour.setAlphaF(0.75);
        painter.fillRect(QRectF(x, rect.center().y() - 4, segment.length, 8), colour);
        x += segment.length;
    }
}

// As in the profile, the child widgets come before the refresh that fills them, and a null
// controller leaves the ladder without data.
FlowDepthLadder::FlowDepthLadder(OrderFlowController *controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("flow-depth-ladder"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_spread = new QLabel;
    m_spread->setObjectName(QStringLiteral("flow-ladder-spread"));
    m_spread->setStyleSheet(QStringLiteral("font-size:12px;"));
    column->addWidget(flowPanelTitle(QStringLiteral("DEPTH LADDER"), m_spread));
    column->addWidget(new FlowTableHeader({QStringLiteral("BID"), QStringLiteral("PRICE"), QStringLiteral("ASK")}));
    m_body = new QStackedWidget;
    m_list = new FlowRowList(kRowHeight, [this](QPainter &painter, const QRectF &rect, int index) { paintRow(painter, rect, index); });
    m_body->addWidget(m_list);
    m_body->addWidget(bookCentredNote(QStringLiteral("Depth is synchronizing")));
    column->addWidget(m_body, 1);
    if (controller)
        connect(controller, &OrderFlowController::updated, this, [this] { refresh(); });
    refresh();
}

void FlowDepthLadder::refresh()
{
    if (!m_controller)
        return;
    const QJsonObject snapshot = m_controller->snapshot().value_or(QJsonObject());
    const QJsonObject book = flowObject(snapshot.value(u"book"));
    // At least 1, because the group is a divisor below.
    const qint64 group = std::max<qint64>(1, m_controller->settings().depthGroup);
    // The map keeps the buckets sorted by price and starts a new one with zero on both sides. Bids
    // and asks that fall into the same bucket share a row: in groups of 10, a bid at 567 and an
    // ask at 569 both land on 560.
    std::map<qint64, std::array<double, 2>> buckets;
    for (const auto &[side, key] : {std::pair{0, u"bids"}, std::pair{1, u"asks"}}) {
        for (const QJsonArray &level : bookListsOf(book.value(QStringView(key)))) {
            const qint64 price = flowTruncateOrZero(flowNum(level.at(0)));
            // Truncation toward zero, as the bucket keys are read.
            buckets[group * (price / group)][size_t(side)] += flowNum(level.at(1));
        }
    }
    m_buckets.clear();
    m_scale = 1;
    for (auto it = buckets.crbegin(); it != buckets.crend(); ++it) {
        m_buckets.append({it->first, it->second[0], it->second[1]});
        // The scale is the largest single side, not the sum of both, because each side has its own
        // half of the row to fill.
        m_scale = std::max({m_scale, it->second[0], it->second[1]});
    }
    m_spread->setText(spread());
    // Readiness decides here, not the number of buckets: levels of an unfinished book are grouped
    // but stay behind the note.
    m_body->setCurrentIndex(synchronizing() ? 1 : 0);
    m_list->setCount(int(m_buckets.size()));
}

// Takes the first level of each list as the best one, so the snapshot has to put it there. It
// reads the ungrouped prices, which keeps the spread the same for every bucket size. With one side
// empty there is a dash.
QString FlowDepthLadder::spread() const
{
    const QJsonObject snapshot = m_controller ? m_controller->snapshot().value_or(QJsonObject()) : QJsonObject();
    const QJsonObject book = flowObject(snapshot.value(u"book"));
    const QList<QJsonArray> bids = bookListsOf(book.value(u"bids"));
    const QList<QJsonArray> asks = bookListsOf(book.value(u"asks"));
    if (bids.isEmpty() || asks.isEmpty())
        return QStringLiteral("Spread —");
    return QStringLiteral("Spread ") + flowPrice(flowNum(asks.first().at(0)) - flowNum(bids.first().at(0)), snapshot);
}

// Only a JSON true counts as ready; a missing value, null or a number does not.
bool FlowDepthLadder::synchronizing() const
{
    return !m_controller || !m_controller->snapshot() || m_controller->snapshot()->value(u"bookReady") != QJsonValue(true);
}

// Needs a live controller and a valid index, which paintRow checks before it calls. A side without
// volume gives an empty cell rather than a zero.
QStringList FlowDepthLadder::cells(int index) const
{
    const Bucket &b = m_buckets.at(index);
    const std::optional<QJsonObject> &snapshot = m_controller->snapshot();
    return {b.bid > 0 ? flowQuantity(b.bid, snapshot) : QString(), flowPrice(double(b.price), snapshot),
            b.ask > 0 ? flowQuantity(b.ask, snapshot) : QString()};
}

void FlowDepthLadder::paintRow(QPainter &painter, const QRectF &rect, int index)
{
    if (!m_controller || index >= m_buckets.size())
        return;
    const DezTheme &theme = dezThemeOf(this);
    const Bucket &b = m_buckets.at(index);
    // The price column takes 68 pixels in the middle and the sides share the rest: a row 300 wide
    // leaves 116 for each. The bid bar grows from that column to the left, the ask bar to the
    // right.
    const double area = std::max(0.0, (rect.width() - 68) / 2);
    const double top = rect.center().y() - 12;
    QColor bid = flowPanelSide(true, m_controller->settings(), theme.dark);
    bid.setAlphaF(0.18);
    QColor ask = flowPanelSide(false, m_controller->settings(), theme.dark);
    ask.setAlphaF(0.18);
    const double bidLength = area * std::clamp(b.bid / m_scale, 0.0, 1.0);
    const double askLength = area * std::clamp(b.ask / m_scale, 0.0, 1.0);
    if (bidLength > 0)
        painter.fillRect(QRectF(rect.left() + area - bidLength, top, bidLength, 24), bid);
    if (askLength > 0)
        painter.fillRect(QRectF(rect.left() + area + 68, top, askLength, 24), ask);
    // The texts come last, so that they lie on top of the bars.
    flowPaintTableRow(painter, rect, cells(index), false, theme);
}

} // namespace dez::flow
