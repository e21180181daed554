/*
 * Ties the numbers of the shell's tabs to their paths, pages and header titles through one fixed
 * table in which a row's position is its tab number. Lookups by number answer out-of-range input
 * with a default, while searches by path or page answer nullopt when no row matches. Titles of
 * pages that have no tab come from a separate hash keyed by path.
 */
#include "kelvaro_workspace/ui/shell/dez_shell_tabs.h"

#include <QHash>
#include <QStringList>

namespace dez {

namespace {

struct Tab {
    QString path;
    DezPage page;
    QString title;
};

// Built on the first call and shared from then on. The rows must stay in tab order and number
// exactly kDezShellTabs, because the callers bound their index by that constant and not by the
// list's own size.
const QList<Tab> &tabs()
{
    static const QList<Tab> table{
        {QStringLiteral("/app/overview"), DezPage::dashboard, QStringLiteral("Dashboard")},
        {QStringLiteral("/app/positions"), DezPage::positions, QStringLiteral("Positions")},
        {QStringLiteral("/app/history"), DezPage::history, QStringLiteral("History")},
        {QStringLiteral("/app/analytics"), DezPage::analytics, QStringLiteral("Analytics")},
        {QStringLiteral("/app/bots"), DezPage::bots, QStringLiteral("Trading Bots")},
        {QStringLiteral("/app/terminal"), DezPage::terminal, QStringLiteral("Terminal")},
        {QStringLiteral("/app/strategy"), DezPage::strategy, QStringLiteral("Kelvaro Strategy Dez")},
        {QStringLiteral("/app/features"), DezPage::more, QStringLiteral("All features")},
    };
    return table;
}

} // namespace

QString dezShellTabPath(int tab)
{
    return tab >= 0 && tab < kDezShellTabs ? tabs().at(tab).path : tabs().first().path;
}

std::optional<int> dezShellTabOfPath(const QString &path)
{
    for (int i = 0; i < kDezShellTabs; ++i) {
        if (tabs().at(i).path == path)
            return i;
    }
    return std::nullopt;
}

DezPage dezShellTabPage(int tab)
{
    return tab >= 0 && tab < kDezShellTabs ? tabs().at(tab).page : DezPage::dashboard;
}

std::optional<int> dezShellTabOfPage(DezPage page)
{
    // A page without a row, such as DezPage::journal, ends in nullopt; DezPage::more is found at
    // 7.
    for (int i = 0; i < kDezShellTabs; ++i) {
        if (tabs().at(i).page == page)
            return i;
    }
    return std::nullopt;
}

QString dezShellTabTitle(int tab)
{
    // Out of range gives an empty title, not the first tab's.
    return tab >= 0 && tab < kDezShellTabs ? tabs().at(tab).title : QString();
}

QString dezShellExtraTitle(const QString &pathPart)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("/app/feed"), QStringLiteral("Kelvaro Feed")},
        {QStringLiteral("/app/fund"), QStringLiteral("Private fund")},
        {QStringLiteral("/app/academy"), QStringLiteral("Academy")},
        {QStringLiteral("/app/affiliates"), QStringLiteral("Affiliates")},
        {QStringLiteral("/app/scale-up"), QStringLiteral("Scale Up")},
        {QStringLiteral("/app/calendar"), QStringLiteral("P&L Calendar")},
        {QStringLiteral("/app/smart-calendar"), QStringLiteral("Smart Calendar")},
        {QStringLiteral("/app/journal"), QStringLiteral("Journal")},
        {QStringLiteral("/app/accounts"), QStringLiteral("Trading Accounts")},
        {QStringLiteral("/app/automation"), QStringLiteral("MT5 Connection")},
        {QStringLiteral("/app/billing"), QStringLiteral("Plans & Billing")},
        {QStringLiteral("/app/account"), QStringLiteral("My Account")},
        {QStringLiteral("/app/notifications"), QStringLiteral("Notifications")},
        {QStringLiteral("/app/updates"), QStringLiteral("App updates")},
    };
    // The key must come without its query: "/app/journal?x=1" would miss its row and get the
    // fallback.
    return titles.value(pathPart, QStringLiteral("Kelvaro Dez"));
}

} // namespace dez
