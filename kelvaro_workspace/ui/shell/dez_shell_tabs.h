#pragma once

#include "kelvaro_workspace/ui/pages/dez_page.h"

#include <QString>

#include <optional>

namespace dez {

// The eight tabs of the Dez shell, in their fixed order.
constexpr int kDezShellTabs = 8;

// The workspace path of tab 0 to 7 ("/app/overview" for any other number).
QString dezShellTabPath(int tab);
// The tab whose path is exactly this text; none for any other path (a query included).
std::optional<int> dezShellTabOfPath(const QString &path);
DezPage dezShellTabPage(int tab);
// The tab of a tab page; none for the review pages.
std::optional<int> dezShellTabOfPage(DezPage page);
// The header title of a tab ("Dashboard" for tab 0).
QString dezShellTabTitle(int tab);
// The title of an extra page that arrives as a path, by its path part ("Kelvaro Dez" when unknown).
QString dezShellExtraTitle(const QString &pathPart);

} // namespace dez
