/*
 * Keeps a set of callbacks in a QObject child of a host widget, where widgets below find it by
 * walking up their parents. Installing again reuses the same carrier, so pointers and connections
 * to it stay valid.
 */
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"

#include <QWidget>

namespace dez {

OriginalFlowActions::OriginalFlowActions(QWidget *host) : QObject(host) {}

OriginalFlowActions *OriginalFlowActions::install(QWidget *host, Actions actions)
{
    auto *carrier = host->findChild<OriginalFlowActions *>(QString(), Qt::FindDirectChildrenOnly);
    if (!carrier)
        carrier = new OriginalFlowActions(host);
    carrier->m_actions = std::move(actions);
    Q_EMIT carrier->changed();
    return carrier;
}

void OriginalFlowActions::remove(QWidget *host)
{
    // Deleting null is harmless, so a host without a carrier needs no check.
    delete host->findChild<OriginalFlowActions *>(QString(), Qt::FindDirectChildrenOnly);
}

OriginalFlowActions *OriginalFlowActions::of(const QWidget *context)
{
    // The search starts at the context itself, and the nearest carrier wins over one further up.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *carrier = w->findChild<OriginalFlowActions *>(QString(), Qt::FindDirectChildrenOnly))
            return carrier;
    }
    return nullptr;
}

void OriginalFlowActions::openSetup() const
{
    if (m_actions.openSetup)
        m_actions.openSetup();
}

QCoro::Task<> OriginalFlowActions::reviewTressane() const
{
    // Without an action the task completes at once.
    if (m_actions.reviewTressane)
        co_await m_actions.reviewTressane();
}

QCoro::Task<> OriginalFlowActions::reviewReplacementBot(QString accountId) const
{
    if (m_actions.reviewReplacementBot)
        co_await m_actions.reviewReplacementBot(std::move(accountId));
}

} // namespace dez

#include "moc_original_flow_actions.cpp"
