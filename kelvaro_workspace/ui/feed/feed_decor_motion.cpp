/*
 * Shares one clock among the decorations below a scope widget and withdraws it while motion is not
 * allowed. Show and hide events lead to refresh(), which runs or stops the clock and emits
 * clockChanged when the answer flips. A binding then looks the clock up again and forwards the
 * clock's changes as tick.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

namespace dez {

bool feedMoves(const QWidget *context)
{
    return !platformAccessibility().reducedMotion && context && context->isVisible();
}

FeedDecorMotion::FeedDecorMotion(QWidget *parent)
    : QWidget(parent)
    , m_clock(new FeedClock(true, {}, this))
{
}

FeedDecorMotion::~FeedDecorMotion()
{
    m_clock->dispose();
}

FeedClock *FeedDecorMotion::clockOf(const QWidget *context)
{
    for (const QWidget *at = context; at; at = at->parentWidget()) {
        // The nearest scope decides alone: if it is at rest the result is null, even when a scope
        // further up is moving.
        if (const auto *scope = qobject_cast<const FeedDecorMotion *>(at))
            return scope->m_moves ? scope->m_clock : nullptr;
    }
    return nullptr;
}

void FeedDecorMotion::refresh()
{
    const bool moves = feedMoves(this);
    m_clock->run(moves);
    if (moves != m_moves) {
        // Set before the signal, since bindings answer it at once through clockOf(), which reads
        // m_moves.
        m_moves = moves;
        Q_EMIT clockChanged();
    }
}

void FeedDecorMotion::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void FeedDecorMotion::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    refresh();
}

FeedDecorClockBinding::FeedDecorClockBinding(QWidget *decoration, bool wants)
    : QObject(decoration)
    , m_decoration(decoration)
    , m_wants(wants)
{
}

void FeedDecorClockBinding::bind()
{
    FeedDecorMotion *scope = nullptr;
    if (m_wants) {
        for (QWidget *at = m_decoration->parentWidget(); at && !scope; at = at->parentWidget())
            scope = qobject_cast<FeedDecorMotion *>(at);
    }
    if (scope != m_scope) {
        if (m_scope)
            disconnect(m_scope, nullptr, this, nullptr);
        m_scope = scope;
        // A decoration may be shown before its scope's showEvent has set m_moves; it gets null at
        // first and takes the clock when this signal calls bind() again.
        if (scope)
            connect(scope, &FeedDecorMotion::clockChanged, this, &FeedDecorClockBinding::bind);
    }
    FeedClock *clock = scope ? FeedDecorMotion::clockOf(m_decoration) : nullptr;
    if (clock == m_clock)
        return;
    disconnect(m_tick);
    m_clock = clock;
    if (clock)
        m_tick = connect(clock, &FeedClock::changed, this, &FeedDecorClockBinding::tick);
    // Sent also when the clock is gone, so the decoration repaints and leaves its last moving
    // pose.
    Q_EMIT tick();
}

} // namespace dez

#include "moc_feed_decor_motion.cpp"
