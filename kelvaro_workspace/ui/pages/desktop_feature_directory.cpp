/*
 * Builds a page of feature cards, grouped by task and narrowed by a search field. A fixed table
 * feeds availableFeatures, which drops the routes that dezRouteAvailable refuses, and matching
 * then picks one group's rows by their text. Typing stores the query and calls rebuild, which
 * throws the old column of cards away and makes a new one, while the heading, the sign-out button
 * and the search field stay in place. Opening a card and signing out go to the two callbacks given
 * at construction, either of which may be empty.
 */
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"

#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kSearchGlyph = 0xE8B6;   // Material "search"
constexpr char32_t kLogoutGlyph = 0xE9BA;   // Material "logout"

} // namespace

// The table is built at the first call and lives until the program ends, so the returned reference
// stays good. Row order is display order within a group, while the order of the groups comes from
// groups(): Affiliates stands among the Analyze rows here but leads the Account group on the page.
const QList<DesktopFeature> &DesktopFeatureDirectory::features()
{
    static const QList<DesktopFeature> table{
        {QStringLiteral("Analyze"), QStringLiteral("Order Flow Studio"), QStringLiteral("Gold · restricted analysis-only preview."), QStringLiteral("/app/order-flow"), 0xE6E1},
        {QStringLiteral("Analyze"), QStringLiteral("Dashboard"), QStringLiteral("Account overview and realized performance."), QStringLiteral("/app/overview"), 0xE871},
        {QStringLiteral("Analyze"), QStringLiteral("Positions"), QStringLiteral("Open positions, protection and Risk Manager."), QStringLiteral("/app/positions"), 0xE896},
        {QStringLiteral("Analyze"), QStringLiteral("History"), QStringLiteral("Closed trades, costs and cash movements."), QStringLiteral("/app/history"), 0xE889},
        {QStringLiteral("Account"), QStringLiteral("Affiliates"), QStringLiteral("Coupons, commissions and broker links."), QStringLiteral("/app/affiliates"), 0xE7EF},
        {QStringLiteral("Analyze"), QStringLiteral("Scale Up"), QStringLiteral("Plan position sizes and compare trade outcomes."), QStringLiteral("/app/scale-up"), 0xE8E5},
        {QStringLiteral("Analyze"), QStringLiteral("Analytics"), QStringLiteral("Understand performance and drawdown."), QStringLiteral("/app/analytics"), 0xEF3E},
        {QStringLiteral("Analyze"), QStringLiteral("P&L Calendar"), QStringLiteral("Explore each day and its closed trades."), QStringLiteral("/app/calendar"), 0xEBCC},
        {QStringLiteral("Analyze"), QStringLiteral("Journal"), QStringLiteral("Record a session and review your process."), QStringLiteral("/app/journal"), 0xE865},
        {QStringLiteral("Create"), QStringLiteral("Dez Assistant"), QStringLiteral("Trading questions and private account insights."), QStringLiteral("/app/assistant"), 0xF06C},
        {QStringLiteral("Create"), QStringLiteral("Kelvaro Strategy Dez"), QStringLiteral("Company strategy rules and historical results."), QStringLiteral("/app/strategy"), 0xF1C2},
        {QStringLiteral("Trade"), QStringLiteral("Terminal"), QStringLiteral("Chart, indicators, Quick Trade and protection."), QStringLiteral("/app/terminal"), 0xEAD4},
        {QStringLiteral("Trade"), QStringLiteral("Trading Bots"), QStringLiteral("Select a system and review account risk before starting."), QStringLiteral("/app/bots"), 0xF06C},
        {QStringLiteral("Trade"), QStringLiteral("Trading Accounts"), QStringLiteral("Manage paid slots and per-account progress."), QStringLiteral("/app/accounts"), 0xE84F},
        {QStringLiteral("Trade"), QStringLiteral("MT5 Connection"), QStringLiteral("Inspect saved sign-in and native connection status."), QStringLiteral("/app/automation"), 0xE157},
        {QStringLiteral("Account"), QStringLiteral("Plans & Billing"), QStringLiteral("Membership, capacity and verified receipts."), QStringLiteral("/app/billing"), 0xE870},
        {QStringLiteral("Account"), QStringLiteral("AI wallet"), QStringLiteral("Points balance, top-ups and usage activity."), QStringLiteral("/app/custom-dez?tab=AI%20Credits"), 0xE850},
        {QStringLiteral("Account"), QStringLiteral("My Account"), QStringLiteral("Public creator profile and private settings."), QStringLiteral("/app/account"), 0xE7FD},
        {QStringLiteral("Account"), QStringLiteral("App updates"), QStringLiteral("Installed version and verified update progress."), QStringLiteral("/app/updates"), 0xE62A},
        {QStringLiteral("Account"), QStringLiteral("Getting started"), QStringLiteral("Verified setup steps and guides to your next task."), QStringLiteral("/app/setup"), 0xE153},
    };
    return table;
}

QList<DesktopFeature> DesktopFeatureDirectory::availableFeatures()
{
    QList<DesktopFeature> out;
    for (const DesktopFeature &feature : features()) {
        // The path is passed on whole, including the query part that the AI wallet row carries.
        if (dezRouteAvailable(feature.path))
            out.append(feature);
    }
    return out;
}

// rebuild walks this list to make the cards, so a feature whose group is not spelled exactly as
// one of these entries gets no card.
const QStringList &DesktopFeatureDirectory::groups()
{
    static const QStringList order{QStringLiteral("Analyze"), QStringLiteral("Create"), QStringLiteral("Trade"),
                                   QStringLiteral("Account")};
    return order;
}

QList<DesktopFeature> DesktopFeatureDirectory::matching(const QString &group, const QString &query)
{
    // The query is normalised here as well, so a caller may pass raw text: "  CHART " becomes
    // "chart" and finds Terminal through its description.
    const QString wanted = query.trimmed().toLower();
    QList<DesktopFeature> out;
    for (const DesktopFeature &feature : availableFeatures()) {
        // Title and text are joined by a space, so a query may match in either or run across both:
        // "terminal chart" finds Terminal. An empty query is contained in any string and lets the
        // whole group through.
        if (feature.group == group && (feature.title + u' ' + feature.text).toLower().contains(wanted))
            out.append(feature);
    }
    return out;
}

// preview changes the wording of the sign-out button and nothing else here; both modes call
// onSignOut.
DesktopFeatureDirectory::DesktopFeatureDirectory(Open onOpen, std::function<void()> onSignOut, bool preview, QWidget *parent)
    : QWidget(parent)
    , m_onOpen(std::move(onOpen))
    , m_onSignOut(std::move(onSignOut))
{
    setObjectName(QStringLiteral("desktop-feature-directory"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_signOut = desktopTextButton(preview ? QStringLiteral("Leave preview") : QStringLiteral("Sign out"), kLogoutGlyph);
    m_signOut->setObjectName(QStringLiteral("feature-directory-sign-out"));
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (m_onSignOut)
            m_onSignOut();
    });
    layout->addWidget(new DesktopPageIntro(QStringLiteral("Everything in your Dez."),
                                           QStringLiteral("Find a workspace by task. Your selected trading account stays in the header."),
                                           m_signOut));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("feature-directory-search"));
    m_search->setPlaceholderText(QStringLiteral("Find a feature"));
    m_search->setAccessibleName(QStringLiteral("Find a feature"));
    m_search->addAction(glyphIcon(kSearchGlyph, 18, dezThemeOf(this).textColour(), IconFont::material),
                        QLineEdit::LeadingPosition);
    m_search->setMaximumWidth(520);
    // textChanged also fires when code sets the text, so the cards follow the field either way.
    // The query is stored first because rebuild reads m_query.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text.trimmed().toLower();
        rebuild();
    });
    layout->addWidget(m_search, 0, Qt::AlignLeft);
    layout->addSpacing(18);
    // A nested layout holds the place of the cards between the search and the closing stretch, so
    // rebuild can swap them without disturbing the rest of the page.
    m_groupsLayout = new QVBoxLayout;
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_groupsLayout);
    layout->addStretch(1);
    // Fills the page before anything is typed. It adds to m_groupsLayout, so it has to come after
    // that layout is made.
    rebuild();
}

void DesktopFeatureDirectory::rebuild()
{
    // Deleting the column also deletes its labels and cards and takes it out of m_groupsLayout, so
    // pointers got from cards() are good only until the next rebuild. On the first call m_groups
    // is null and the delete does nothing.
    delete m_groups;
    m_groups = new QWidget;
    auto *column = new QVBoxLayout(m_groups);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    bool any = false;
    for (const QString &group : groups()) {
        const QList<DesktopFeature> shown = matching(group, m_query);
        // A group without a match gets no label either.
        if (shown.isEmpty())
            continue;
        any = true;
        auto *label = new DezText(group, TextRole::labelSmall);
        label->setObjectName(QStringLiteral("feature-directory-group"));
        column->addWidget(label);
        QList<QWidget *> cards;
        for (const DesktopFeature &feature : shown) {
            // The card outlives both this loop and the shown list, so its callback keeps copies of
            // the title and path instead of a reference to feature.
            const QString title = feature.title;
            const QString path = feature.path;
            cards.append(new DesktopTaskCard(title, feature.text, QStringLiteral("Open workspace"), feature.icon, [this, title, path] {
                if (m_onOpen)
                    m_onOpen(title, path);
            }));
        }
        column->addWidget(new StudioCardGrid(cards, 260, 3));
        column->addSpacing(8);
    }
    // Still false when no group had a match, in which case the hint is the column's whole content.
    if (!any) {
        auto *none = new DezText(QStringLiteral("No matching feature. Try chart, account, strategy or billing."),
                                 TextRole::bodyMedium);
        none->setObjectName(QStringLiteral("feature-directory-none"));
        column->addWidget(none);
    }
    m_groupsLayout->addWidget(m_groups);
}

// The search goes through the whole tree below m_groups, as the cards are handed to grids and are
// not direct children of the column. The QPointer turns null once the column is destroyed, which
// gives an empty list.
QList<DesktopTaskCard *> DesktopFeatureDirectory::cards() const
{
    return m_groups ? m_groups->findChildren<DesktopTaskCard *>() : QList<DesktopTaskCard *>();
}

} // namespace dez

#include "moc_desktop_feature_directory.cpp"
