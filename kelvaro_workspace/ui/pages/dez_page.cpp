/*
 * Translates the native pages to their names and, for five of them, to workspace paths and back,
 * with both path lookups sharing one table.
 */
#include "kelvaro_workspace/ui/pages/dez_page.h"

#include <array>
#include <utility>

namespace dez {

namespace {
const std::array<std::pair<DezPage, const char *>, 5> kPaths{{
    {DezPage::positions, "/app/positions"},
    {DezPage::history, "/app/history"},
    {DezPage::analytics, "/app/analytics"},
    {DezPage::journal, "/app/journal"},
    {DezPage::calendar, "/app/calendar"},
}};
} // namespace

QString dezPageName(DezPage page)
{
    // Indexed by the enumeration's value, so the order must follow DezPage: calendar is 8 and
    // gives "calendar".
    static const char *const names[] = {"dashboard", "positions", "history", "analytics", "bots", "terminal",
                                        "strategy",  "more",      "calendar", "journal",  "accounts"};
    return QString::fromLatin1(names[int(page)]);
}

std::optional<QString> dezPagePath(DezPage page)
{
    for (const auto &[mapped, path] : kPaths) {
        if (mapped == page)
            return QString::fromLatin1(path);
    }
    return std::nullopt;
}

// The match is exact and case-sensitive: "/app/history/" gives none.
std::optional<DezPage> dezPageOfPath(const QString &path)
{
    for (const auto &[page, mapped] : kPaths) {
        if (path == QLatin1String(mapped))
            return page;
    }
    return std::nullopt;
}

} // namespace dez
