/*
 * Draws the lines of a broker position over a chart and manages its header, its labels and the
 * drag of a stop or target. setInputs stores the new state and calls rebuild, which places the
 * widgets on the chart and records the handle rectangles that beginFromGlobal tests. A drag then
 * runs through updateFromGlobal to finishManagedDrag or cancelManagedDrag, and clearDrag ends it.
 * Both rebuild and paintEvent take their geometry from rows, so lines and labels agree. Requests
 * leave through the callbacks in m_in; the layer does not apply a new level itself.
 */
#include "kelvaro_workspace/ui/native_chart/native_live_position_layer.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_live_position.h"
#include "kelvaro_workspace/core/native_chart/painters/native_live_painters.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QToolButton>

#include <cmath>

namespace dez {

namespace {

struct Palette {
    QColor background, text, entry, stop, target;
};

Palette colours(bool dark)
{
    if (dark)
        return {QColor(0x14, 0x20, 0x2B), QColor(0xE2, 0xEA, 0xF2), QColor(0x83, 0xB8, 0xFF), QColor(0xFF, 0x83, 0x98),
                QColor(0x43, 0xD4, 0xB3)};
    return {QColor(Qt::white), QColor(0x23, 0x33, 0x47), QColor(0x28, 0x6B, 0xBB), QColor(0xBA, 0x34, 0x52),
            QColor(0x00, 0x7E, 0x68)};
}

QString levelName(NativeProtectionLevel level)
{
    return level == NativeProtectionLevel::stopLoss ? QStringLiteral("Stop loss") : QStringLiteral("Take profit");
}

// One label of the layer, on the chart beside it: it paints its texts and passes presses, drags
// and taps of a stop or target to the layer.
class PositionLabel : public QWidget {
public:
    // The parent is the chart and not the layer, because the layer's WA_TransparentForMouseEvents
    // would keep mouse events from its children too. Without a level this is the entry label,
    // which takes neither drags nor taps.
    PositionLabel(NativeLivePositionLayer *layer, std::optional<NativeProtectionLevel> level, QWidget *chart)
        : QWidget(chart)
        , m_layer(layer)
        , m_level(level)
    {
        setObjectName(level ? u"position-label:" + nativeProtectionLevelName(*level) : QStringLiteral("position-label:entry"));
    }
    QString title, detail, price;
    QColor colour, titleColour, text, background;
    bool dark = false;
    bool grip = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The bottom inset of 3 leaves room for the shadow, which is the same box moved 2 pixels
        // down.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
        QColor shadow(0, 0, 0);
        shadow.setAlphaF(dark ? 0.18f : 0.05f);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(box.translated(0, 2), 8, 8);
        QColor border = colour;
        border.setAlphaF(0.65f);
        p.setPen(QPen(border, 1));
        p.setBrush(background);
        p.drawRoundedRect(box, 8, 8);
        p.fillRect(QRectF(box.left() + 8, box.center().y() - 11, 3, 22), colour);
        const double left = box.left() + 18;
        // Space kept free at the right: 64 for the entry label's two buttons, 26 for the grip
        // sign, otherwise 8. In a label 272 wide the entry's texts end at 207, and its first
        // button starts at 214.
        const double right = box.right() - (m_level ? (grip ? 26 : 8) : 64);
        const QFont priceFont = nativeChartFont(10, 500);
        const double priceWidth = QFontMetricsF(priceFont).horizontalAdvance(price) + 6;
        // A long price can use up the whole row; the floor of 1 keeps the width handed to the text
        // painter positive.
        const double textWidth = std::max(right - priceWidth - left, 1.0);
        const bool twoLines = !detail.isEmpty();
        const double titleTop = twoLines ? box.top() + 5 : box.center().y() - 7;
        paintNativeChartText(p, title, QPointF(left, titleTop), nativeChartFont(11, 700), titleColour, textWidth);
        if (twoLines) {
            QColor faint = text;
            faint.setAlphaF(0.65f);
            paintNativeChartText(p, detail, QPointF(left, titleTop + 16), nativeChartFont(9), faint, textWidth);
        }
        paintNativeChartText(p, price, QPointF(right - priceWidth + 4, box.center().y() - 7), priceFont, text, priceWidth);
        if (grip)
            paintNativeChartText(p, QString(QChar(0x2261)), QPointF(box.right() - 20, box.center().y() - 9),
                                 nativeChartFont(14, 700), colour, 16);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->globalPosition();
        // A drag starts only if the layer takes the point, which it refuses while it is not
        // editable. The event is accepted either way, so the press does not go on to the chart
        // below.
        m_dragging = m_level && event->button() == Qt::LeftButton && m_layer->beginFromGlobal(event->globalPosition());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragging)
            m_layer->updateFromGlobal(event->globalPosition());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressed)
            return;
        const QPointF moved = event->globalPosition() - *m_pressed;
        m_pressed.reset();
        // Less than 3 pixels between press and release counts as a tap: a move of (2, 2) is about
        // 2.8 and taps, while (0, 3) is a drag. Only the end points count, so a drag brought back
        // close to its start is dropped as well.
        if (m_dragging && std::hypot(moved.x(), moved.y()) >= 3) {
            m_dragging = false;
            m_layer->finishManagedDrag();
            return;
        }
        if (m_dragging)
            m_layer->cancelManagedDrag();
        m_dragging = false;
        if (m_level && m_layer->editable())
            m_layer->tapLevel();
    }

private:
    NativeLivePositionLayer *m_layer;
    std::optional<NativeProtectionLevel> m_level;
    std::optional<QPointF> m_pressed;
    bool m_dragging = false;
};

} // namespace

NativeLivePositionLayer::NativeLivePositionLayer(QWidget *chart)
    : QWidget(chart)
{
    setObjectName(QStringLiteral("native-live-position-layer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A position can stop being fresh without new inputs arriving, so its state is polled;
    // checkFreshness rebuilds only when the answer changes.
    m_freshTimer.setInterval(2000);
    connect(&m_freshTimer, &QTimer::timeout, this, &NativeLivePositionLayer::checkFreshness);
    m_freshTimer.start();
}

NativeLivePositionLayer::~NativeLivePositionLayer()
{
    // A press on a label may still be in delivery.
    if (m_header)
        m_header->deleteLater();
    for (const QPointer<QWidget> &label : std::as_const(m_labels)) {
        if (label)
            label->deleteLater();
    }
}

QWidget *NativeLivePositionLayer::header() const
{
    // isHidden reports only an explicit hide, so the header still counts as shown while the chart
    // itself is not on screen.
    return m_header && !m_header->isHidden() ? m_header.data() : nullptr;
}

QList<NativeBrokerPosition> NativeLivePositionLayer::positions() const
{
    return m_in.identity ? nativeLayerPositions(m_in.positions, *m_in.identity) : QList<NativeBrokerPosition>();
}

std::optional<NativeBrokerPosition> NativeLivePositionLayer::position() const
{
    const QList<NativeBrokerPosition> shown = positions();
    if (shown.isEmpty())
        return std::nullopt;
    // The selected ticket wins while it is among the shown positions; otherwise the first one
    // stands in. The selection is not cleared then, so it applies again if that ticket comes back.
    for (const NativeBrokerPosition &p : shown) {
        if (m_selectedTicket && p.ticket() == *m_selectedTicket)
            return p;
    }
    return shown.constFirst();
}

bool NativeLivePositionLayer::editable() const
{
    const std::optional<NativeBrokerPosition> p = position();
    // A tick above zero is required because previewAt rounds dragged prices to it; a missing tick
    // counts as 0 and makes the layer read only.
    return m_in.editable && m_in.onReviewProtection && p && p->fresh() && p->tick().value_or(0) > 0;
}

bool NativeLivePositionLayer::canClose() const
{
    const std::optional<NativeBrokerPosition> p = position();
    // Unlike editable, this asks for no tick, since closing sets no price.
    return m_in.editable && m_in.onReviewClose && p && p->fresh();
}

double NativeLivePositionLayer::levelPrice(const NativeBrokerPosition &position, NativeProtectionLevel level) const
{
    // m_dragPrice is left out on purpose of this value: it is the level as it stands without the
    // drag, which finishManagedDrag needs to tell whether anything changed.
    return nativeLevelPrice(position, level, m_in.draft, m_in.lowestVisible, m_in.highestVisible);
}

void NativeLivePositionLayer::setInputs(Inputs inputs)
{
    // The new inputs are in place before position() is called below, so now is judged by them
    // while old serves only for the comparison.
    const Inputs old = std::exchange(m_in, std::move(inputs));
    const std::optional<NativeBrokerPosition> now = position();
    const bool reset = old.identity != m_in.identity || old.scaleSignature != m_in.scaleSignature || !m_in.editable
        || !now || old.lowestVisible != m_in.lowestVisible || old.highestVisible != m_in.highestVisible;
    // A running drag holds a pixel position and a price that were taken under the old mapping, so
    // it cannot go on once the scale, the visible range or the plot height changes. Changed terms
    // end it too, as the review would otherwise rest on a position the member did not see when
    // pressing.
    if (reset || old.plotHeight != m_in.plotHeight || (m_dragLevel && now && now->terms() != m_dragTerms))
        clearDrag();
    m_fresh = now && now->fresh();
    rebuild();
}

bool NativeLivePositionLayer::beginFromGlobal(QPointF point)
{
    if (!editable())
        return false;
    const QPointF local = mapFromGlobal(point.toPoint());
    const std::optional<NativeBrokerPosition> p = position();
    // The rectangles are those of the last rebuild, in layer coordinates. One being present also
    // means that priceToY is set, since rows returns nothing without it.
    for (auto it = m_handleRects.cbegin(); it != m_handleRects.cend(); ++it) {
        if (!it.value().contains(local) || !p)
            continue;
        m_dragLevel = it.key();
        m_dragPrice = levelPrice(*p, it.key());
        m_dragTerms = p->terms();
        m_dragStartY = point.y();
        // The start is the height of the level's line and not of the pointer: a label may be
        // pushed away from its line, and the level must not jump to the pointer on the first move.
        m_dragLevelY = m_in.priceToY(*m_dragPrice);
        rebuild();
        return true;
    }
    return false;
}

void NativeLivePositionLayer::updateFromGlobal(QPointF point)
{
    const std::optional<NativeBrokerPosition> p = position();
    // Terms that differ from those at the press stop the preview, even before setInputs has
    // cleared the drag.
    if (!editable() || !p || !m_dragLevel || p->terms() != m_dragTerms)
        return;
    previewAt(*p, point.y());
    rebuild();
}

void NativeLivePositionLayer::previewAt(const NativeBrokerPosition &position, double y)
{
    // Back where it started: the level stays as it was, so a release there asks for nothing
    // (rounding a suggested level to the tick would otherwise make it a change).
    if (y == m_dragStartY) {
        m_dragPrice = levelPrice(position, *m_dragLevel);
        return;
    }
    // The level moves by the pointer's travel. With the line at 200 and a press at screen height
    // 500, a pointer at 530 gives 230; in a plot 220 high that is held at 220.
    const double target = std::clamp(m_dragLevelY + y - m_dragStartY, 0.0, m_in.plotHeight);
    // If no tick price can be formed, the last preview stays.
    if (const std::optional<double> price = nativeTickPrice(m_in.yToPrice(target), position.tick()))
        m_dragPrice = *price;
}

void NativeLivePositionLayer::finishManagedDrag()
{
    const std::optional<NativeBrokerPosition> p = position();
    // Level and price are copied first because clearDrag empties the members, and qualifies is
    // worked out before it for the same reason.
    const std::optional<NativeProtectionLevel> level = m_dragLevel;
    const std::optional<double> price = m_dragPrice;
    const bool qualifies = editable() && p && level && price && p->terms() == m_dragTerms
        && *price != levelPrice(*p, *level);
    // The preview is taken down before the review goes out, so the label falls back to the level
    // given by the inputs until the host sends others.
    clearDrag();
    rebuild();
    if (!qualifies)
        return;
    // The host shows the review; what it does with it is its own.
    NativeProtectionReview review{*p, *level, *price};
    startDetached(m_in.onReviewProtection(review));
}

void NativeLivePositionLayer::cancelManagedDrag()
{
    if (!m_dragLevel)
        return;
    clearDrag();
    rebuild();
}

// The position is handed over as a whole without naming the level, so a tap on the stop and one on
// the target ask for the same review.
void NativeLivePositionLayer::tapLevel()
{
    const std::optional<NativeBrokerPosition> p = position();
    if (p && editable() && m_in.onReviewEdit)
        startDetached(m_in.onReviewEdit(*p)); // the host's review shows its own failures
}

void NativeLivePositionLayer::selectTicket(const QString &ticket)
{
    m_selectedTicket = ticket;
    clearDrag();
    rebuild();
    // The callback comes last, when the layer already shows the choice. It reports what position()
    // finds, so if the ticket has gone in the meantime the host hears of the first position
    // instead.
    if (const std::optional<NativeBrokerPosition> p = position(); p && m_in.onPositionSelected)
        m_in.onPositionSelected(*p);
}

void NativeLivePositionLayer::clearDrag()
{
    m_dragLevel.reset();
    m_dragPrice.reset();
    m_dragTerms.reset();
}

void NativeLivePositionLayer::checkFreshness()
{
    const std::optional<NativeBrokerPosition> p = position();
    const bool fresh = p && p->fresh();
    // Nothing is rebuilt while the state is unchanged; setInputs keeps m_fresh up to date as well,
    // so a change it has already shown is not handled twice here.
    if (fresh == m_fresh)
        return;
    m_fresh = fresh;
    if (!fresh)
        clearDrag();
    rebuild();
}

double NativeLivePositionLayer::labelWidth() const
{
    // The label keeps 8 pixels free on both sides: a plot 150 wide gives 134, and from 288 upwards
    // the width stays at 272.
    return std::min(m_in.plotWidth - 16, 272.0);
}

double NativeLivePositionLayer::labelHeight() const
{
    // rebuild compares this height with 40 exactly when it decides whether to write the detail
    // line, so the two places must change together.
    return m_in.plotHeight >= 210 ? 40 : 34;
}

QList<NativeLivePositionLayer::Row> NativeLivePositionLayer::rows() const
{
    QList<Row> out;
    const std::optional<NativeBrokerPosition> p = position();
    if (!p || !m_in.priceToY)
        return out;
    const Palette c = colours(m_in.dark);
    out.append({QStringLiteral("entry"), std::nullopt, c.entry, p->entry(), m_in.priceToY(p->entry()), 0});
    for (const NativeProtectionLevel level : {NativeProtectionLevel::stopLoss, NativeProtectionLevel::takeProfit}) {
        // The dragged price replaces the level only in the row under drag; the other row keeps its
        // own.
        const double price = m_dragLevel == level && m_dragPrice ? *m_dragPrice : levelPrice(*p, level);
        out.append({nativeProtectionLevelName(level), level, level == NativeProtectionLevel::stopLoss ? c.stop : c.target,
                    price, m_in.priceToY(price), 0});
    }
    // The rows must be in height order before the label tops are asked for, as the tops are
    // matched to them by index. A stable sort keeps entry, stop, target in that order where
    // heights are equal, so labels do not swap places between builds.
    std::stable_sort(out.begin(), out.end(), [](const Row &a, const Row &b) { return a.y < b.y; });
    QList<double> ys;
    for (const Row &row : out)
        ys.append(row.y);
    const QList<double> tops = nativePositionLabelTops(ys, labelHeight(), m_in.plotHeight);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].top = tops.at(i);
    return out;
}

void NativeLivePositionLayer::rebuild()
{
    // Cleared before the early return below, so a layer that shows nothing leaves no rectangle
    // behind for a drag to start on.
    m_handleRects.clear();
    update();
    const std::optional<NativeBrokerPosition> p = position();
    QWidget *chart = parentWidget();
    // Labels in use stay shown: hiding the one under a drag would take the pointer from it.
    QSet<QString> used;
    const auto hideUnused = [this, &used] {
        for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) {
            if (it.value() && !used.contains(it.key()))
                it.value()->hide();
        }
    };
    // paintEvent uses the same limits of 150 and 170, so lines and labels disappear together. With
    // used still empty, hideUnused hides every label.
    if (!p || !chart || m_in.plotWidth < 150 || m_in.plotHeight < 170) {
        hideUnused();
        if (m_header)
            m_header->hide();
        return;
    }
    const Palette c = colours(m_in.dark);
    const bool stale = !p->fresh();
    const double w = labelWidth();
    const double h = labelHeight();
    const bool canEdit = editable();
    // Header and labels are children of the chart, so positions worked out in the layer are
    // shifted by the layer's own place in it.
    const QPoint origin = geometry().topLeft();
    const QString ticket = p->ticket();
    const QString terms = p->terms();

    // The header with the menu of positions.
    const QList<NativeBrokerPosition> all = positions();
    QString header = QStringLiteral("Position #") + ticket;
    // The count and arrow appear only when there is a choice: with two positions the text ends in
    // "· 2 ▾".
    if (all.size() >= 2)
        header += QStringLiteral(" \u00b7 ") + QString::number(all.size()) + QStringLiteral(" \u25be");
    if (!m_header) {
        m_header = new QToolButton(chart);
        m_header->setObjectName(QStringLiteral("position-header"));
        m_header->setToolTip(QStringLiteral("Select broker position"));
        m_header->setPopupMode(QToolButton::InstantPopup);
        m_header->setFont(nativeChartFont(11, 600));
        auto *list = new QMenu(m_header);
        kitTallMenu(list);
        m_header->setMenu(list);
    }
    QToolButton *pick = m_header;
    pick->setText(header);
    pick->setEnabled(m_in.editable);
    pick->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 6px; padding: 2px 6px; }"
                                       " QToolButton::menu-indicator { image: none; }")
                            .arg(c.text.name(), c.background.name()));
    QMenu *menu = pick->menu();
    // The buttons sit on labels that are deleted later than the layer, so their callbacks check
    // this pointer before using it.
    QPointer<NativeLivePositionLayer> self(this);
    // An open list keeps its entries until it closes.
    if (!menu->isVisible())
        menu->clear();
    for (const NativeBrokerPosition &each : menu->isVisible() ? QList<NativeBrokerPosition>() : all) {
        QAction *item = menu->addAction(each.side().toUpper() + u' ' + QString::number(each.volume())
                                        + QStringLiteral(" \u00b7 #") + each.ticket());
        item->setCheckable(true);
        item->setChecked(each.ticket() == ticket);
        const QString chosen = each.ticket();
        // selectTicket leads to rebuild, which clears a closed menu and with it the action whose
        // signal is being handled. It is therefore passed to nativeChartAfterClick and not called
        // directly.
        connect(item, &QAction::triggered, this, [this, chosen] { nativeChartAfterClick(this, [this, chosen] { selectTicket(chosen); }); });
    }
    pick->adjustSize();
    pick->move(origin + m_in.headerAt.toPoint());
    pick->show();

    for (const Row &row : rows()) {
        const QRectF box(m_in.plotWidth - 8 - w, row.top, w, h);
        used.insert(row.id);
        QPointer<QWidget> &kept = m_labels[row.id];
        // A label is made once for each row id and then reused, so a drag keeps the widget that
        // received the press. Only PositionLabel objects go into m_labels, which the cast below
        // relies on.
        if (!kept)
            kept = new PositionLabel(this, row.level, chart);
        auto *label = static_cast<PositionLabel *>(kept.data());
        // The buttons, unlike the label, are made anew on every build because their callbacks hold
        // the position and terms shown at that moment.
        for (QToolButton *old : label->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater(); // its click may still be in delivery
        }
        label->colour = row.colour;
        label->text = c.text;
        label->background = c.background;
        label->dark = m_in.dark;
        QString price = QString::number(row.price, 'f', m_in.precision);
        // A level outside the plot gets an arrow that points to where it lies, since heights grow
        // downwards: below 0 is above the plot.
        if (row.y < 0)
            price = QStringLiteral("\u2191 ") + price;
        else if (row.y > m_in.plotHeight)
            price = QStringLiteral("\u2193 ") + price;
        label->price = price;
        if (!row.level) {
            const QString money = nativePositionMoney(*p);
            const QJsonValue profit = p->values().value(u"profit");
            label->title = p->side().toUpper() + u' ' + QString::number(p->volume()) + QStringLiteral(" \u00b7 ") + money;
            // A profit that is missing or not a number is coloured like a gain or zero; only a
            // negative number takes the stop colour.
            label->titleColour = !profit.isDouble() || profit.toDouble() >= 0 ? c.target : c.stop;
            if (h == 40)
                label->detail = stale ? QStringLiteral("Last broker P/L \u00b7 reconnecting") : QStringLiteral("Entry \u00b7 floating P/L");
            label->setAccessibleName(QStringLiteral("Broker entry and floating P/L"));
            if (m_in.onReviewEdit) {
                const auto edit = m_in.onReviewEdit;
                const NativeBrokerPosition shown = *p;
                QToolButton *button = nativeDrawingIconButton(
                    chart_glyph::edit,
                    [self, edit, shown, terms] {
                        // The click acts only if the position still has the terms that were on
                        // screen when the button was made; otherwise nothing is asked for.
                        if (self && self->position() && self->position()->terms() == terms)
                            startDetached(edit(shown));
                    },
                    QStringLiteral("Edit stop loss and take profit #") + ticket, row.colour, 16, label);
                button->setObjectName(QStringLiteral("position-edit"));
                button->setEnabled(canEdit);
                // The two buttons are 26 wide with 2 pixels between them: in a label 272 wide they
                // cover 214 to 240 and 242 to 268. paintEvent of the label keeps its texts clear
                // of this area.
                button->setGeometry(int(w) - 58, int(h / 2) - 13, 26, 26);
            }
            if (m_in.onReviewClose) {
                const auto close = m_in.onReviewClose;
                const NativeBrokerPosition shown = *p;
                QToolButton *button = nativeDrawingIconButton(
                    chart_glyph::close,
                    [self, close, shown, terms] {
                        // canClose is asked again at the click, as the position may have stopped
                        // being fresh since the button was enabled.
                        if (self && self->canClose() && self->position() && self->position()->terms() == terms)
                            startDetached(close(shown));
                    },
                    QStringLiteral("Review close position #") + ticket, row.colour, 16, label);
                button->setObjectName(QStringLiteral("position-close"));
                button->setEnabled(canClose());
                button->setGeometry(int(w) - 30, int(h / 2) - 13, 26, 26);
            }
        } else {
            const NativeProtectionLevel level = *row.level;
            // A broker level of 0 means that none is set, so the title becomes "Add Stop loss" and
            // the label stands at the price from levelPrice.
            const bool broker0 = nativeBrokerLevel(*p, level) == 0;
            const bool preview = m_dragLevel == level || nativeDraftValue(m_in.draft, *p, level).has_value();
            label->title = (broker0 ? QStringLiteral("Add ") : QString()) + levelName(level)
                + (preview ? QStringLiteral(" \u00b7 Preview") : QString());
            label->titleColour = row.colour;
            if (h == 40)
                label->detail = stale ? QStringLiteral("Broker snapshot \u00b7 reconnecting")
                    : canEdit ? QStringLiteral("Drag or tap to edit SL / TP")
                              : QStringLiteral("Read only");
            label->grip = canEdit;
            label->setAccessibleName(QStringLiteral("Drag ") + levelName(level).toLower() + QStringLiteral(" to review"));
            // The rectangle is recorded even when the layer is read only; beginFromGlobal checks
            // editable itself.
            m_handleRects.insert(level, box);
        }
        label->setGeometry(box.translated(origin).toRect());
        label->update();
        label->show();
        label->raise();
    }
    hideUnused();
    // Raised after the labels, so the header stays on top where they overlap.
    pick->raise();
}

void NativeLivePositionLayer::paintEvent(QPaintEvent *)
{
    const std::optional<NativeBrokerPosition> p = position();
    if (!p || m_in.plotWidth < 150 || m_in.plotHeight < 170)
        return;
    QList<NativePositionLine> lines;
    const double h = labelHeight();
    for (const Row &row : rows()) {
        // The live drag does not count: a line is faint while the shown level is not the broker's.
        const bool faint = row.level && levelPrice(*p, *row.level) != nativeBrokerLevel(*p, *row.level);
        // The second value is the middle of the label, which may differ from the line's own height
        // once labels have been moved apart.
        lines.append({row.y, row.top + h / 2, row.colour, faint});
    }
    QPainter canvas(this);
    NativePositionLines(lines, m_in.plotWidth, m_in.plotHeight, m_in.plotWidth - 8)
        .paint(canvas, QSizeF(m_in.plotWidth, m_in.plotHeight));
}

} // namespace dez

#include "moc_native_live_position_layer.cpp"
