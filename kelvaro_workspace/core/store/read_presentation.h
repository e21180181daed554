#pragma once

#include "kelvaro_workspace/core/store/saved_read_views.h"
#include "kelvaro_workspace/core/store/terminal_view_cache.h"

#include <QString>

namespace dez {

// The recent read views and terminal views of one store, handed to the next store of the same
// member and account so that it shows them at once.
struct ReadPresentationSnapshot {
    QString owner;
    QString account;
    SavedReadViewList views;
    TerminalViewCache terminalViews;
};

} // namespace dez
