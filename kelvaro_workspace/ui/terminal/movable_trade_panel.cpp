/*
 * Keeps a floating panel inside its parent area and sizes it to its content. The place comes from
 * m_offset once it is set, and from the saved layout until then. Changes of the area, content or
 * place run through layoutPass(), which measures, limits and moves the panel; resized() queues a
 * later step that pins the place and reports the rectangle. Drag and reset hand the new layout to
 * the owner through onLayout.
 */
#include "kelvaro_workspace/ui/terminal/movable_trade_panel.h"

#include "kelvaro_workspace/core/terminal/trade_panel_placement.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace dez {

// The area becomes the parent and is watched for resizes, so it must not be null.
MovableTradePanel::MovableTradePanel(QJsonObject layout, Callbacks callbacks, QWidget *area)
    : QWidget(area)
    , m_layout(std::move(layout))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("movable-trade-panel"));
    area->installEventFilter(this);
}

void MovableTradePanel::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    if (content) {
        content->setParent(this);
        content->move(0, 0);
        content->installEventFilter(this);
        content->show();
    }
    layoutPass();
}

QSizeF MovableTradePanel::panel() const
{
    if (!m_content || m_shownSize.isEmpty())
        return kTradePanelDefaultSize;
    return QSizeF(m_shownSize);
}

QPointF MovableTradePanel::visible() const
{
    // The pinned place too is held inside the area as it is now.
    if (m_offset)
        return boundTradePanel(*m_offset, m_area, panel());
    return tradePanelPlace(m_layout, m_area, panel());
}

void MovableTradePanel::layoutPass()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    m_area = QSizeF(host->size());
    const int maxHeight = std::max(44, int(m_area.height()) - 16);
    const int maxWidth = std::max(80, int(m_area.width()) - 16);
    if (m_content) {
        // The limit is told before the height is asked for, so the content can fit itself to it
        // first.
        if (m_callbacks.onMaxHeight)
            m_callbacks.onMaxHeight(maxHeight);
        const int height = m_callbacks.contentHeight ? m_callbacks.contentHeight() : m_content->sizeHint().height();
        const QSize size(std::min(m_content->width(), maxWidth), std::min(height, maxHeight));
        // A resize comes back through eventFilter() as another pass; this test ends that loop.
        if (m_content->size() != size)
            m_content->resize(size);
        if (size != m_shownSize) {
            // A size found before the first show queues nothing, since showEvent() does that
            // itself.
            const bool before = !m_shownSize.isEmpty();
            m_shownSize = size;
            if (before || m_firstShown)
                resized();
        }
    }
    // A new area pulls the panel back inside it; its pixel place changes only with resized().
    setGeometry(QRect(visible().toPoint(), panel().toSize()));
    raise();
}

void MovableTradePanel::resized()
{
    // Several size changes before the timer runs give one report.
    if (m_resizeQueued)
        return;
    m_resizeQueued = true;
    QPointer<MovableTradePanel> self(this);
    // After the next drawn frame.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the visibility test, so a panel hidden now can queue again later.
        self->m_resizeQueued = false;
        if (!self->isVisible())
            return;
        const QPointF shown = self->visible();
        if (!self->m_offset || *self->m_offset != shown) {
            self->m_offset = shown;
            self->layoutPass();
        }
        if (self->m_callbacks.onBounds)
            self->m_callbacks.onBounds(QRectF(self->visible(), self->panel()));
    });
}

void MovableTradePanel::resetPosition()
{
    // Without an offset visible() falls back to the layout, so the place is dropped before the
    // pass runs.
    m_offset.reset();
    const QJsonObject reset = tradePanelLayoutReset(m_layout);
    // The owner hands the saved layout back in; the panel goes to its default place now.
    m_layout = reset;
    layoutPass();
    if (m_callbacks.onLayout)
        m_callbacks.onLayout(reset);
}

void MovableTradePanel::dragStart()
{
    m_offset = visible();
}

void MovableTradePanel::dragMove(QPointF delta)
{
    // Each delta adds to the place already held inside the area, so overshoot is lost: in an area
    // 1000 wide, a panel 232 wide at x 758 moved by 400 twice stays at 760.
    m_offset = boundTradePanel(m_offset.value_or(visible()) + delta, m_area, panel());
    layoutPass();
}

void MovableTradePanel::dragFinish()
{
    // The place is saved as fractions: x 760 in an area 1000 wide becomes 0.76.
    const QJsonObject saved = tradePanelLayoutAt(m_layout, visible(), m_area);
    m_layout = saved;
    if (m_callbacks.onLayout)
        m_callbacks.onLayout(saved);
    if (m_callbacks.onBounds)
        m_callbacks.onBounds(QRectF(visible(), panel()));
}

void MovableTradePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    layoutPass();
    resized();
}

bool MovableTradePanel::eventFilter(QObject *watched, QEvent *event)
{
    const bool areaResized = watched == parentWidget() && event->type() == QEvent::Resize;
    const bool contentChanged = watched == m_content
        && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize);
    if (areaResized || contentChanged)
        layoutPass();
    // The events are watched, not swallowed.
    return QWidget::eventFilter(watched, event);
}

} // namespace dez

#include "moc_movable_trade_panel.cpp"
