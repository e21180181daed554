/*
 * Builds a sample workspace page that shows the kit's widgets together, filled with values written
 * in the code. The sections are stacked in a column, the column goes into a scroll area, and that
 * becomes the body of a scaffold inside a themed host of fixed size. Three fixed resources put the
 * resource views into their saved, failed and loading states. They are made without a parent and
 * handed to the host at the very end.
 */
#include "kelvaro_workspace/ui/kit/screens/kit_screen_page.h"

#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"
#include "kelvaro_workspace/ui/kit/floating_dez_navigation.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/liquid_glass.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/trade_tile.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

namespace dez {

namespace {

// A resource with a fixed state, owned by the page that shows it.
class FixedResource : public QObject, public ViewedResource {
public:
    FixedResource(ResourceState state, QObject *parent) : QObject(parent), m_state(std::move(state)) {}
    ResourceState viewState() const override { return m_state; }
    // Retaining and releasing do nothing, because a fixed state has nothing to start or stop
    // loading. The object's lifetime hangs on its QObject parent, not on the views that retain it.
    void retainView() override {}
    void releaseView() override {}

private:
    ResourceState m_state;
};

// The content builder passed to all three resource views. It returns a widget without a parent, so
// the code that calls it has to take it over.
QWidget *balanceContent(const QJsonObject &data)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new Eyebrow(QStringLiteral("Balance")));
    auto *value = new DezText(money(data.value(QStringLiteral("balance")).toDouble()), TextRole::headlineSmall);
    column->addWidget(value);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(new Pill(QStringLiteral("Running"), argb(tone::gainGreen), 0xE13C));
    pills->addWidget(new Pill(QStringLiteral("Preview"), argb(tone::violet)));
    // The stretch takes the spare width, so the pills keep their own size at the left.
    pills->addStretch(1);
    column->addLayout(pills);
    return box;
}

// Sets just these seven fields; any others in Trade keep their defaults. Costs are passed as
// negative numbers, and the text is read as Latin-1.
Trade sampleTrade(const char *symbol, const char *side, double lots, double profit, double commission, double swap, const char *day)
{
    Trade t;
    t.symbol = QString::fromLatin1(symbol);
    t.side = QString::fromLatin1(side);
    t.lots = lots;
    t.profit = profit;
    t.commission = commission;
    t.swap = swap;
    t.day = QString::fromLatin1(day);
    return t;
}

} // namespace

QWidget *buildKitScreenPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("kit-page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);

    column->addWidget(new PageHeading(QStringLiteral("Overview"), QStringLiteral("Account data is read only")));
    auto *hero = new StudioHero(QStringLiteral("Your strategy. Put to the test."),
                                QStringLiteral("Back-tests run on the server and stream their results line by line."),
                                QStringLiteral("KELVARO STUDIO"), new FeedLiveMark(true));
    column->addWidget(hero);

    // The order matters to the page test, which looks for the gain green in the first card and the
    // loss red in the second. It also expects four cards on one row. Trades passes no colour, so
    // the uncoloured form is on the page too.
    column->addWidget(new MetricGrid({
        {argb(tone::gainGreen), 0xE191, QStringLiteral("Net result"), money(1234.5)},
        {argb(tone::lossRed), 0xE190, QStringLiteral("Drawdown"), percent(-3)},
        {std::nullopt, 0xE038, QStringLiteral("Trades"), QStringLiteral("128")},
        {argb(tone::violet), 0xE180, QStringLiteral("Win rate"), percent(62.5)},
    }));

    // A literal time at a zero offset from UTC, not the clock, so the sample data is the same on
    // every run.
    const QDateTime loaded = QDateTime(QDate(2026, 12, 15), QTime(7, 5), QTimeZone(0));
    // ResourceState is filled by position: data, error, two flags, then the load time. The first
    // flag is set for the loading resource and the second for this one, so swapping them would
    // change which state the page shows.
    auto *saved = new FixedResource(ResourceState{QJsonObject{{QStringLiteral("balance"), 10250.75}, {QStringLiteral("stale"), true}},
                                                  std::nullopt, false, true, loaded},
                                    nullptr);
    // An error without data. The page test looks for the text "Membership required" and ties it to
    // this 402, so another status could make it fail.
    auto *failed = new FixedResource(ResourceState{std::nullopt, ResourceError{QStringLiteral("Your membership has ended."), 402},
                                                   false, false, std::nullopt},
                                     nullptr);
    // Neither data nor an error, with the first flag set: the page test expects a placeholder more
    // than 150 px high for the loading view.
    auto *loading = new FixedResource(ResourceState{std::nullopt, std::nullopt, true, false, std::nullopt}, nullptr);
    // The empty callback means that whatever the view calls it for has no effect on this page.
    auto *savedCard = new GlassCard(new ResourceView(saved, [] {}, balanceContent));
    savedCard->setObjectName(QStringLiteral("saved-card"));

    auto *trades = new QWidget;
    auto *tradeColumn = new QVBoxLayout(trades);
    tradeColumn->setContentsMargins(0, 0, 0, 0);
    tradeColumn->addWidget(new MarketLabel(QStringLiteral("XAUUSDm")));
    // Profit 10 with commission -1 and swap -9 adds up to exactly 0, the edge between a gain and a
    // loss. The next trade is a plain loss: -42.1 and -0.5 make -42.6.
    tradeColumn->addWidget(new TradeTile(sampleTrade("EURUSD.raw", "buy", 0.05, 10, -1, -9, "2026-12-14"), QStringLiteral("USD")));
    tradeColumn->addWidget(new TradeTile(sampleTrade("GBPUSD", "sell", 1, -42.1, -0.5, 0, "2026-12-13"), QStringLiteral("USD")));
    // viewState returns by value, so the stamp is given a copy of the saved state and no link to
    // the resource.
    tradeColumn->addWidget(new DataStamp(saved->viewState(), true));
    auto *tradeCard = new GlassCard(trades);

    column->addWidget(new DesktopSections({
        savedCard, new DezGap(16), tradeCard, new DezGap(16),
        new ResourceView(failed, [] {}, balanceContent), new DezGap(16),
        new ResourceView(loading, [] {}, balanceContent),
    }));

    auto *icons = new QWidget;
    auto *iconRow = new QHBoxLayout(icons);
    iconRow->setContentsMargins(0, 0, 0, 0);
    iconRow->setSpacing(14);
    for (const char *title : {"Order Flow", "Trade Manager", "Terminal", "Strategy research", "Journal", "P&L Calendar",
                              "Positions", "Trading Accounts", "Scale Up", "Dez Assistant", "Feed", "Chat"}) {
        // Each title goes with the same code and size, so a difference between these icons comes
        // from the title alone.
        iconRow->addWidget(new FeatureIcon(QString::fromLatin1(title), 0xE0FF, 44));
    }
    iconRow->addWidget(new LockedFeatureIcon(QStringLiteral("Private fund"), 0xE58F, 44, true));
    iconRow->addStretch(1);
    auto *iconCard = new GlassCard(icons);
    iconCard->setObjectName(QStringLiteral("icon-card"));

    auto *glass = new GlassModePreview;
    auto *summaries = new DesktopFormGrid({
        new DesktopSummary(QStringLiteral("Winning days"), QStringLiteral("14"), QStringLiteral("This month"), argb(tone::gainGreen)),
        new DesktopSummary(QStringLiteral("Losing days"), QStringLiteral("5"), QString(), argb(tone::lossRed)),
    });
    column->addWidget(new DesktopFullWidth(iconCard));
    column->addWidget(new DesktopSplitPane(summaries, glass, 340));
    // Takes up height left over when the page is taller than its content, so the sections stay
    // packed at the top.
    column->addStretch(1);
    auto *scroll = transparentScrollArea(page);
    // With no horizontal bar, content wider than the view is cut off with no bar to reach it, so
    // the sections have to fit the host's width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    DezWorkspaceScaffold::Fields fields;
    fields.title = QStringLiteral("Kelvaro Dez");
    fields.section = DezSection::home;
    fields.body = scroll;
    fields.accountLabel = QStringLiteral("Exness-MT5Real · 81234567 · USD");
    fields.useWorkspaceNavigation = true;
    // An empty handler, like the one given to the navigation below: choosing an entry on the
    // sample page leads nowhere.
    fields.onHome = [] {};
    fields.actions = {new BrokerMark(QStringLiteral("Exness-MT5Real"))};

    auto *host = new QWidget;
    installDezTheme(host, dezTheme(false, true));
    DezWorkspaceNavigation::install(host, [](DezSection) {});
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // The scaffold is added once the host has its theme and navigation, and the layout makes it
    // the host's child.
    hostLayout->addWidget(new DezWorkspaceScaffold(fields));
    // The page test compares the grabbed picture with these same two constants, so the size is set
    // here and not left to the layout.
    host->resize(kKitScreenWidth, kKitScreenHeight);
    // The resources go last among the host's children, so the views that retain them go first.
    for (QObject *resource : {static_cast<QObject *>(saved), static_cast<QObject *>(failed), static_cast<QObject *>(loading)})
        resource->setParent(host);
    // The host has no parent, so the caller owns it; deleting it takes down the scaffold, the page
    // and the three resources.
    return host;
}

} // namespace dez
