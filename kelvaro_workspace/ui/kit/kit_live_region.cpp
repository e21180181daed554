#include "kelvaro_workspace/ui/kit/kit_live_region.h"

#include "kelvaro_workspace/ui/kit/kit_spinner.h"

#include <QTimer>
#include <QWidget>

namespace dez {

KitLiveRegion::KitLiveRegion(QObject *parent)
    : QObject(parent)
{
}

void KitLiveRegion::place(QWidget *shown, const QString &sentence)
{
    if (!shown || sentence.isEmpty())
        return clear();
    // A reader speaks the region's name: a painted text has none of its own.
    if (shown->accessibleName() != sentence)
        shown->setAccessibleName(sentence);
    m_pending = shown;
    m_pendingSentence = sentence;
    if (m_queued)
        return;
    m_queued = true;
    // Read out once the widget has its place in the window; a widget replaced before then
    // says nothing, the one that replaced it does.
    QTimer::singleShot(0, this, &KitLiveRegion::announce);
}

void KitLiveRegion::clear()
{
    m_said.clear();
    m_pending.clear();
    m_pendingSentence.clear();
}

void KitLiveRegion::announce()
{
    m_queued = false;
    QWidget *shown = m_pending;
    m_pending.clear();
    if (!shown || m_pendingSentence == m_said)
        return;
    m_said = m_pendingSentence;
    kitAnnounce(shown);
    Q_EMIT announced(m_said);
}

KitLiveRegion *kitLiveRegion(QObject *owner, const QString &name)
{
    if (auto *found = owner->findChild<KitLiveRegion *>(name, Qt::FindDirectChildrenOnly))
        return found;
    auto *region = new KitLiveRegion(owner);
    region->setObjectName(name);
    return region;
}

} // namespace dez

#include "moc_kit_live_region.cpp"
