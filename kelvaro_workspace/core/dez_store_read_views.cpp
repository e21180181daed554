// The store's points for the disk copies of its read views. No copies are kept yet: a changed
// view schedules no write and disposal has no pending write to drop.
#include "kelvaro_workspace/core/dez_store.h"

namespace dez {

void DezStore::loadChangedView(const QString &)
{
}

void DezStore::stopReadViewSaves()
{
}

} // namespace dez
