/*
 * Shows one static task list in one of two forms: a grid of cards on the desktop, collapsible rows
 * in a card on the phone. The constructor picks the form once, so a later change of platform needs
 * a new widget. In both forms a click calls m_onOpen with the task's path, and the host decides
 * what opens. Without a callback the guide can still be read, but its buttons do nothing.
 */
#include "kelvaro_dez_next/setup/dez_onboarding_tour.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr char32_t kTaskGlyph = 0xE8DC;  // Material "tips_and_updates"-like mark, the same on every card
constexpr char32_t kOpenPhoneGlyph = 0xE5C8; // arrow_forward
} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order on screen in both forms, and the tests compare the opened
// paths in that order.
const QList<DezOnboardingTour::Task> &DezOnboardingTour::tasks()
{
    // The fields are filled by position: title, desktop place, phone place, instruction, path. All
    // are strings, so two swapped places would still compile. They differ where the menus differ,
    // as in the third task: "Terminal or Positions" on the desktop, "Terminal or Trade" on the
    // phone.
    static const QList<Task> list{
        {QStringLiteral("Trade manually"), QStringLiteral("Terminal → Quick Trade"), QStringLiteral("Terminal → Quick Trade"),
         QStringLiteral("Choose your account and broker symbol. Enter lots, or choose risk % and a stop-loss distance. Review the account, size and protection before confirming. Wait for the broker result before repeating an action."),
         QStringLiteral("/app/terminal")},
        {QStringLiteral("Place a pending order"), QStringLiteral("Quick Trade → Pending orders"), QStringLiteral("Quick Trade → Pending orders"),
         QStringLiteral("Choose Buy Limit below Ask, Sell Limit above Bid, Buy Stop above Ask or Sell Stop below Bid. Review entry, size and protection. Orders stay at the broker until cancelled or triggered. Acceptance is separate from a fill."),
         QStringLiteral("/app/terminal")},
        {QStringLiteral("Manage open positions"), QStringLiteral("Terminal or Positions"), QStringLiteral("Terminal or Trade"),
         QStringLiteral("See entry, P&L, SL and TP on the chart. Drag protection lines and confirm the draft on the chart. Close and Close all also require review."),
         QStringLiteral("/app/positions")},
        {QStringLiteral("Use automatic protection"), QStringLiteral("Positions → Risk Manager"), QStringLiteral("Trade Manager → Risk Manager"),
         QStringLiteral("Review break-even, trailing stop, partial closes and basket limits. Rules begin off. Activate only the rules you want. The default scope is Dez trades."),
         QStringLiteral("/app/positions")},
        {QStringLiteral("Run a strategy Bot"), QStringLiteral("Kelvaro Strategy Dez → Trading Bots"), QStringLiteral("Kelvaro Strategy Dez → Trading Bots"),
         QStringLiteral("Save your rules, select the account, review risk and daily limits, then install paused. Wait for MT5 to confirm the saved revision. Start is a separate action; Stop prevents new Bot entries."),
         QStringLiteral("/app/bots?bot=tressane")},
        {QStringLiteral("Review performance"), QStringLiteral("History, Analytics and Journal"), QStringLiteral("History, Stats and Journal"),
         QStringLiteral("Check closed trades, net P&L and your notes. A historical signal or chart replay never places a live order."),
         QStringLiteral("/app/history")},
        {QStringLiteral("Add another account"), QStringLiteral("Trading Accounts → Add account"), QStringLiteral("Trading Accounts → Add account"),
         QStringLiteral("Submit the exact account and full server, wait for approval, then assign a paid slot. Connect with that account’s MT5 password. Switch accounts in the header; setup, orders, Bot settings and access stay separate."),
         QStringLiteral("/app/accounts")},
        {QStringLiteral("Check access and renewal"), QStringLiteral("Plans & Billing"), QStringLiteral("Plans & Billing"),
         QStringLiteral("See membership expiry, assigned slots and verified receipts. Payment does not connect MT5 or start a Bot. Continue the current setup step above."),
         QStringLiteral("/app/billing")},
    };
    return list;
}

// The callback may be empty; both forms test it at each click.
DezOnboardingTour::DezOnboardingTour(std::function<void(const QString &path)> onOpen, QWidget *parent)
    : QWidget(parent)
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("dez-onboarding-tour"));
    auto *layout = new QVBoxLayout(this);
    // The host page already sets margins and spacing, so the guide adds none of its own.
    layout->setContentsMargins(0, 0, 0, 0);
    // The only place where the platform is asked. Both builders return a widget without a parent,
    // and addWidget() makes it a child of the tour, which then owns it.
    layout->addWidget(nativeDesktop() ? buildDesktop() : buildPhone());
}

// Gives each task a card with its instruction always in view, so unlike the phone form nothing has
// to be opened first.
QWidget *DezOnboardingTour::buildDesktop()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopPageIntro(QStringLiteral("What would you like to do next?"),
                                           QStringLiteral("Choose a task. Each account, payment and trading action keeps its own checks and review.")));
    QList<QWidget *> cards;
    for (const Task &task : tasks()) {
        // The path is captured by value, so each card keeps its own copy and does not depend on
        // the loop variable.
        const QString path = task.path;
        // The desktop place becomes the label of the card's button, so the member reads where the
        // click leads.
        cards.append(new DesktopTaskCard(task.title, task.instruction, task.desktopPlace, kTaskGlyph, [this, path] {
            if (m_onOpen)
                m_onOpen(path);
        }));
    }
    // With these numbers the grid has three columns at a width of 872 and fewer at 871. The tests
    // hold this limit, so a change of either number has to be carried over there.
    auto *grid = new StudioCardGrid(cards, 280, 3);
    grid->setObjectName(QStringLiteral("dez-tour-grid"));
    layout->addWidget(grid);
    layout->addSpacing(16);
    layout->addWidget(new DezText(QStringLiteral("Need help? Open Trading Accounts for the exact account status. Keep passwords in the secure sign-in form."),
                                  TextRole::bodySmall));
    return column;
}

// Keeps the guide short on a narrow screen: only title and place show at first, and a tap on a row
// opens its instruction and button below it.
QWidget *DezOnboardingTour::buildPhone()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new DezText(QStringLiteral("Your guide to Dez"), TextRole::titleMedium));
    layout->addWidget(new DezText(QStringLiteral("Complete the verified setup above first. You can explore these tools; account, payment and native checks still apply when you use them."),
                                  TextRole::bodySmall));
    for (const Task &task : tasks()) {
        // A collapsible row: the title and place, opened to the instruction and its button.
        auto *header = new QPushButton(task.title + u'\n' + task.phonePlace);
        // Each row has the same object name. The tests fetch them all by it and tell them apart by
        // their position, which matches tasks().
        header->setObjectName(QStringLiteral("dez-tour-row"));
        setKitButtonLook(header, KitButtonLook::text);
        // A checkable button keeps the open or closed state itself, so no separate flag is needed.
        // The rows are not grouped, so several can be open at once.
        header->setCheckable(true);
        auto *body = new QWidget;
        auto *bodyLayout = new QVBoxLayout(body);
        // The left margin of 12 sets the instruction in from its header, so that it reads as part
        // of that row.
        bodyLayout->setContentsMargins(12, 0, 0, 8);
        bodyLayout->addWidget(new DezText(task.instruction, TextRole::bodySmall));
        // The arrow has a fixed colour and does not follow the palette.
        auto *open = new QPushButton(glyphIcon(kOpenPhoneGlyph, 16, QColor::fromRgba(0xFF2864ED), IconFont::material),
                                     QStringLiteral("Open feature"));
        open->setObjectName(QStringLiteral("dez-tour-open"));
        setKitButtonLook(open, KitButtonLook::text);
        const QString path = task.path;
        // The tour is the context of the connection, so Qt drops it when the tour is destroyed and
        // the lambda cannot run on a dead object.
        connect(open, &QPushButton::clicked, this, [this, path] {
            if (m_onOpen)
                m_onOpen(path);
        });
        bodyLayout->addWidget(open, 0, Qt::AlignLeft);
        // The header starts unchecked and toggled comes only on a change, so the closed state has
        // to be set by hand. A child hidden explicitly also stays hidden when its parent is shown.
        body->setVisible(false);
        // Passes the checked state straight on as visibility, so header and body cannot disagree
        // after a tap.
        connect(header, &QPushButton::toggled, body, &QWidget::setVisible);
        // The body goes in directly after its header, so an opened row pushes the later rows down.
        layout->addWidget(header);
        layout->addWidget(body);
    }
    layout->addWidget(new DezText(QStringLiteral("Need help? Check MT5 Connection or Trading Accounts for the exact account’s status. Keep passwords in the secure form; share only the account number and full server with support."),
                                  TextRole::bodySmall));
    // The column is handed to the card, and the card is what the constructor puts into its layout.
    auto *card = new GlassCard(column);
    return card;
}

} // namespace dez

#include "moc_dez_onboarding_tour.cpp"
