#pragma once

namespace dez {

// Hands the workspace router the screens of the Dez app; a screen whose area is not built yet
// opens as a page that says so. Also hands the workspace shell the pieces of the window it draws.
void installWorkspaceScreens();

} // namespace dez
