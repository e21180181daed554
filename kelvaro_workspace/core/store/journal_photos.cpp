#include "kelvaro_workspace/core/store/journal_photos.h"

namespace dez {

namespace {
qint64 g_generation = 0;
}

void JournalPhotos::clear()
{
    ++g_generation;
}

qint64 JournalPhotos::generation()
{
    return g_generation;
}

} // namespace dez
