/*
 * Keeps one sign-in callback for the whole process: each set replaces the last, and opening calls
 * it or returns false while it is empty.
 */
#include "kelvaro_workspace/ui/kit/workspace_sign_in.h"

#include <utility>

namespace dez {

namespace {
WorkspaceSignIn &installed()
{
    static WorkspaceSignIn signIn;
    return signIn;
}
} // namespace

void setWorkspaceSignIn(WorkspaceSignIn signIn)
{
    installed() = std::move(signIn);
}

bool openWorkspaceSignIn(QWidget *context, DezStore *store)
{
    if (!installed())
        return false;
    installed()(context, store);
    return true;
}

} // namespace dez
