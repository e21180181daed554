#pragma once

#include <functional>

class QWidget;

namespace dez {

class DezStore;

// Opens the workspace sign-in page for a store over the page stack of the context. The Dez app
// installs it: its sign-in page lives above the workspace screens.
using WorkspaceSignIn = std::function<void(QWidget *context, DezStore *store)>;
void setWorkspaceSignIn(WorkspaceSignIn signIn);
// False when none is installed.
bool openWorkspaceSignIn(QWidget *context, DezStore *store);

} // namespace dez
