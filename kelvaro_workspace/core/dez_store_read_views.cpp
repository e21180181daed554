// The store's points for the disk copies of its read views. No copies are kept yet: a changed
// view schedules no write and disposal has no pending write to drop.
#include "kelvaro_workspace/core/dez_store.h"

#include "kelvaro_workspace/core/saved_read_views.h"

namespace dez {

void DezStore::loadChangedView(const QString &)
{
}

void DezStore::stopReadViewSaves()
{
}

std::optional<ReadPresentationSnapshot> DezStore::captureReadPresentation() const
{
    return std::nullopt;
}

void DezStore::restoreReadPresentation(const ReadPresentationSnapshot &)
{
}

void DezStore::restoreSavedReadViews(const SavedReadViewSet &)
{
}

QCoro::Task<> DezStore::saveReadViews()
{
    co_return;
}

} // namespace dez
