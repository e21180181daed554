#pragma once

namespace dez {

// Hands the workspace router the screens of the Dez app; a screen whose area is not built yet
// opens as a page that says so.
void installWorkspaceScreens();

} // namespace dez
