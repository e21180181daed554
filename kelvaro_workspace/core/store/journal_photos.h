#pragma once

#include <QtGlobal>

namespace dez {

// The journal pictures waiting to be taken into the next journal entry. Dropped whenever the
// session changes, so one member's pictures never reach another's entry.
class JournalPhotos {
public:
    static void clear();
    // Counted up by every clear(); a picture prepared under an older generation is not kept.
    static qint64 generation();
};

} // namespace dez
