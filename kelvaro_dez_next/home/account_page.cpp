/*
 * Builds the account home: a scaffold whose body shows what the controller knows of the selected
 * account, and the selector that switches accounts. Neither widget keeps account data; both read
 * the controller through the AccountWorkspace. The controller's change signal, or a width change
 * across the wide limit, runs rebuild(), which makes the scaffold anew through buildScaffold() and
 * the cards through detail(). The buttons hand their request to the home, and the outcome comes
 * back through that same signal. Their handlers hold the home by QPointer and do nothing once it
 * is gone.
 */
#include "kelvaro_dez_next/home/account_page.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/home/account_workspace.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

namespace {
// The colours are written as ARGB with a full alpha byte and go through QColor::fromRgba, which
// reads that byte; a value written without the leading FF would come out fully transparent.
constexpr quint32 kTeal = 0xFF12A998;
constexpr quint32 kBlue = 0xFF2864ED;
constexpr quint32 kGreen = 0xFF087A6E;
constexpr quint32 kGrey = 0xFF6A6D78;
constexpr quint32 kLightBlue = 0xFFF5F8FE;
constexpr quint32 kAccountsViolet = 0xFF7856F4;
// Material glyphs.
constexpr char32_t kAccountsInfoGlyph = 0xE88E;       // info
constexpr char32_t kAccountsCloudDoneGlyph = 0xE2BF;  // cloud_done
constexpr char32_t kAccountsRefreshGlyph = 0xE5D5;    // refresh
constexpr char32_t kAccountsGraphGlyph = 0xE97A;      // account_tree
constexpr char32_t kAccountsTapGlyph = 0xE913;        // touch_app
constexpr char32_t kAccountsBoltGlyph = 0xEA0B;       // bolt
constexpr char32_t kAccountsHubGlyph = 0xE9F4;        // hub
constexpr char32_t kAccountsPaidGlyph = 0xEF76;       // verified
constexpr char32_t kAccountsLinkGlyph = 0xE157;       // link
constexpr char32_t kAccountsEngineGlyph = 0xE322;     // memory
constexpr char32_t kAccountsReplayGlyph = 0xE042;     // replay
// The limit is inclusive: a page 1000 pixels wide gets the wide layout, one of 999 the narrow one.
constexpr int kWideWidth = 1000;
constexpr char32_t kAccountsWalletGlyph = 0xE850; // material "account_balance_wallet"
constexpr int kAccountsSelectorIcon = 18;

// Broker "Demo" with login "1001" reads "Demo · 1001". The selector's wide face joins the same two
// parts in the same way, so a change of the separator belongs in both places.
QString accountText(const DezAccount &account)
{
    return account.broker + QStringLiteral(" · ") + account.login;
}

// Without a colour the label keeps what its role gives it. The parent may be null when the label
// goes into a layout afterwards, since adding it there gives it a parent.
DezText *text(const QString &value, TextRole role, QWidget *parent, std::optional<QColor> colour = {})
{
    auto *label = new DezText(value, role, parent);
    if (colour)
        label->setColour(*colour);
    return label;
}

DezIcon *icon(char32_t glyph, QColor tone, const char *name, QWidget *parent)
{
    auto *mark = new DezIcon(glyph, 22, IconFont::material, parent);
    mark->setObjectName(QLatin1String(name));
    mark->setColour(tone);
    return mark;
}

// A card's title with its icon before it.
QWidget *titled(DezIcon *mark, QWidget *title, QWidget *parent)
{
    // The mark and the title may arrive without a parent: the layout sits on the row, so adding
    // them makes them its children and they are deleted with it.
    auto *row = new QWidget(parent);
    auto *across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(10);
    across->addWidget(mark, 0, Qt::AlignTop);
    across->addWidget(title, 1);
    return row;
}

// A line of text in a tone, small and semi-bold, on the tone at 8 %.
class AccountPill : public QWidget {
public:
    AccountPill(const QString &value, QColor tone, QWidget *parent)
        : QWidget(parent)
        , m_text(value)
        , m_tone(tone)
    {
        setObjectName(QStringLiteral("account-pill"));
        // The font has to be set before the size is taken, because fontMetrics() measures with the
        // widget's current font. The text has no setter, so the size fixed here fits for the
        // pill's whole life: 24 pixels wider and 12 higher than the text.
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setFixedSize(fontMetrics().horizontalAdvance(m_text) + 24, fontMetrics().height() + 12);
        setAccessibleName(m_text);
    }
    QString value() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_tone;
        fill.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A radius of half the height turns the short ends into half circles, whatever height the
        // font gave.
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.setPen(m_tone);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_tone;
};

// An icon spot tinted 8 % in teal when good and blue otherwise, the title in bold and the
// text in grey under it.
QWidget *statusRow(char32_t glyph, const QString &title, const QString &line, bool good, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The object name carries the state as well as the colour does, so a style rule or a lookup by
    // name can tell a good row from any other.
    row->setObjectName(good ? QStringLiteral("status-row-good") : QStringLiteral("status-row"));
    auto *across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 10);
    auto *spot = new QWidget(row);
    spot->setFixedSize(36, 36);
    QColor tone = QColor::fromRgba(good ? kTeal : kBlue);
    QColor tint = tone;
    tint.setAlphaF(0.08);
    // The tint needs the ARGB form of the name, since the plain form drops the alpha. Teal at 8 %
    // has an alpha of 20, hex 14, and gives "#1412a998"; without it the spot would be solid and
    // hide the icon of the same tone.
    spot->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
    auto *inSpot = new QHBoxLayout(spot);
    inSpot->setContentsMargins(0, 0, 0, 0);
    auto *mark = new DezIcon(glyph, 20, IconFont::material, spot);
    mark->setObjectName(QStringLiteral("status-row-icon"));
    mark->setColour(tone);
    inSpot->addWidget(mark, 0, Qt::AlignCenter);
    across->addWidget(spot, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text(title, TextRole::titleSmall, row));
    column->addWidget(text(line, TextRole::bodySmall, row, QColor::fromRgba(kGrey)));
    across->addLayout(column, 1);
    return row;
}
} // namespace

AccountSelector::AccountSelector(AccountWorkspace *home, QWidget *parent)
    : QToolButton(parent)
    , m_home(home)
{
    setObjectName(QStringLiteral("account-selector"));
    setToolTip(QStringLiteral("Choose trading account"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(kAccountsSelectorIcon, kAccountsSelectorIcon));
    setIcon(glyphIcon(kAccountsWalletGlyph, kAccountsSelectorIcon, QColor::fromRgba(kBlue), IconFont::material));
    // Room for the wallet alone: the face narrows to the login and then to the icon, so the
    // header's narrow boxes take the selector without clipping it.
    setMinimumWidth(kAccountsSelectorIcon + 18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMenu(new QMenu(this));
    refresh();
}

// The widths are steps and not measurements of the text: at 200 pixels the face is broker and
// login, at 100 the login alone, at 60 nothing but the icon. With no account selected the two
// placeholder texts pass through the same steps.
QString AccountSelector::face() const
{
    const DezAccountRef account = m_home->accounts()->selectedAccount();
    const QString broker = account ? account->broker : QStringLiteral("Trading account");
    const QString login = account ? account->login : QStringLiteral("Select account");
    if (width() >= 160)
        return broker + QStringLiteral(" · ") + login;
    if (width() >= 80)
        return login;
    return QString();
}

void AccountSelector::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    // The 32 pixels beside the icon are held back for the button's own spacing, so 160 pixels
    // leave 110 for the text. The lower bound of 0 matters under 50 pixels, where the subtraction
    // would go negative.
    setText(fontMetrics().elidedText(face(), Qt::ElideRight, qMax(0, width() - kAccountsSelectorIcon - 32)));
}

// Runs once, from the constructor, and follows no signal. The selector is kept up to date by being
// replaced: the page makes a new one at each rebuild, so a selector placed elsewhere would keep
// the menu it was built with.
void AccountSelector::refresh()
{
    AccountController *accounts = m_home->accounts();
    // Disabled just while the first list is being read. With a list at hand it stays usable during
    // a refresh, and after a failed read it is enabled again although its menu is empty.
    setEnabled(accounts->catalog() || !accounts->loading());
    setText(face());
    QMenu *list = menu();
    list->clear();
    if (!accounts->catalog())
        return;
    const auto &all = accounts->catalog()->accounts;
    // An entry remembers its position and looks up the id when it is chosen, so it follows the
    // list as it stands then. If the list has gone or become shorter, the position is handed to
    // startRefresh() and settled after the new read.
    for (int i = 0; i < all.size(); ++i) {
        QAction *entry = list->addAction(accountText(*all[i]));
        QPointer<AccountWorkspace> home(m_home);
        connect(entry, &QAction::triggered, this, [home, i] {
            if (!home)
                return;
            const auto &catalog = home->accounts()->catalog();
            if (catalog && i < catalog->accounts.size())
                home->selectRaduvideAccount(catalog->accounts[i]->id);
            else
                home->startRefresh(i);
        });
    }
}

AccountSurface::AccountSurface(QColor colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    // Callers add their widgets through layout() and cast it to QVBoxLayout to align a button, so
    // the card has to keep a vertical box layout.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
}

void AccountSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is drawn inside the widget so that the shadow below it is not cut off: its lower
    // edge lies 2.5 pixels above the widget's, and the shadow, moved down by 1.5, still ends 1
    // pixel inside.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 10));
    painter.drawRoundedRect(box.translated(0, 1.5), 16, 16);
    painter.setPen(QPen(QColor::fromRgba(0xFFE4E8EE), 1));
    painter.setBrush(m_colour);
    painter.drawRoundedRect(box, 16, 16);
}

AccountPage::AccountPage(AccountWorkspace *home, QWidget *parent)
    : QWidget(parent)
    , m_home(home)
{
    setObjectName(QStringLiteral("account-page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The signal is what keeps a shown page up to date: the home leaves an account page in place
    // while its page key stays the same and counts on the page to rebuild itself.
    connect(home->accounts(), &AccountController::changed, this, &AccountPage::rebuild);
    rebuild();
}

// Gives the first account other than the selected one whose broker name contains the word, in any
// letter case. With matches at 1 and 2 and the selection on 1 the answer is 2; with a match at the
// selection alone, or with no list, it is -1.
int AccountPage::lirunexIndex(const AccountController &accounts)
{
    if (!accounts.catalog())
        return -1;
    const auto &all = accounts.catalog()->accounts;
    for (int i = 0; i < all.size(); ++i) {
        if (i != accounts.selectedIndex() && all[i]->broker.contains(QStringLiteral("Lirunex"), Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void AccountPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Just the crossing of the limit costs a rebuild: from 1200 to 1100 nothing happens, from 1100
    // to 999 the page is made again. m_wide is stored before rebuild() because buildScaffold()
    // reads it for the margins, the heading and the second selector.
    const bool wide = width() >= kWideWidth;
    if (wide != m_wide) {
        m_wide = wide;
        rebuild();
    }
}

void AccountPage::rebuild()
{
    // Made again at every change of the accounts: what the member opened and scrolled comes back.
    kitRebuild(this, [this] { buildScaffold(); });
}

// Builds the new scaffold completely before the old one is taken out. It is meant to run inside
// kitRebuild(), which brings back the opened tiles and the scroll position; called directly, those
// would be lost at each change of the accounts.
void AccountPage::buildScaffold()
{
    AccountController *accounts = m_home->accounts();
    const bool showAccounts = m_home->showAccounts();
    QPointer<AccountWorkspace> home(m_home);

    auto *refreshButton = new QToolButton;
    refreshButton->setObjectName(QStringLiteral("account-refresh"));
    refreshButton->setText(QStringLiteral("⟳"));
    refreshButton->setToolTip(QStringLiteral("Refresh account status"));
    // Disabled while a read is running; the signal at its end rebuilds the page and makes an
    // enabled button in its place.
    refreshButton->setEnabled(!accounts->loading());
    connect(refreshButton, &QToolButton::clicked, this, [home] {
        if (home)
            home->startRefresh();
    });
    auto *accountMenu = new QToolButton;
    accountMenu->setObjectName(QStringLiteral("account-menu"));
    accountMenu->setText(QStringLiteral("☰"));
    accountMenu->setToolTip(QStringLiteral("Your Dez account"));
    accountMenu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(accountMenu);
    const auto &session = m_home->auth()->session();
    // The address is a disabled entry, there to be read and not chosen. It is empty when there is
    // no session, for the page may be rebuilt while a sign-out is under way.
    menu->addAction(session ? session->identity.email : QString())->setEnabled(false);
    connect(menu->addAction(QStringLiteral("Sign out")), &QAction::triggered, this, [home] {
        if (home)
            home->signOut();
    });
    accountMenu->setMenu(menu);

    auto *body = new QScrollArea;
    body->setObjectName(QStringLiteral("account-body"));
    body->setWidgetResizable(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setAutoFillBackground(false);
    body->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setMaximumWidth(1320);
    auto *column = new QVBoxLayout(content);
    const int margin = m_wide ? 28 : 18;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(16);
    if (showAccounts) {
        TextStyle heading;
        heading.size = m_wide ? 24 : 18;
        heading.weight = 500;
        column->addWidget(new DezText(QStringLiteral("Connected accounts"), heading, content));
        column->addWidget(text(QStringLiteral("Manage your connection and account setup."), TextRole::bodyMedium,
                               content, QColor::fromRgba(kGrey)));
    }
    // The narrow layout repeats the selector in the body, where it can take the full width of the
    // column. The one in the header is made in both layouts.
    if (!m_wide)
        column->addWidget(new AccountSelector(m_home, content));
    column->addWidget(detail());
    column->addStretch();
    auto *centre = new QWidget;
    // The content's stretch of 100 against two plain stretches gives it all the width up to its
    // maximum of 1320, and what is left goes to the sides. A view 1500 pixels wide leaves 90 on
    // each side.
    auto *across = new QHBoxLayout(centre);
    across->setContentsMargins(0, 0, 0, 0);
    across->addStretch();
    across->addWidget(content, 100);
    across->addStretch();
    body->setWidget(centre);
    // setWidget turns the content's background on, which marks it opaque: a see-through content
    // (translucent, so it never paints) then left the previous page's pixels between the cards and
    // in every scrolled copy. Off, the ground beneath paints through.
    centre->setAutoFillBackground(false);

    const DezAccountRef selected = accounts->selectedAccount();
    DezWorkspaceScaffold::Fields fields;
    fields.title = showAccounts ? QStringLiteral("Your accounts") : QStringLiteral("Kelvaro Dez");
    fields.section = showAccounts ? DezSection::accounts : DezSection::home;
    fields.body = body;
    fields.accountPicker = new AccountSelector(m_home);
    fields.actions = {refreshButton, accountMenu};
    fields.onHome = [home] {
        if (!home)
            return;
        // Inside the hosted workspace this page is its accounts section: home is its overview.
        if (home->showAccounts())
            home->setShowAccounts(false);
        else
            home->openSection(DezSection::home);
    };
    // Without a selected account the two hooks stay empty, so there is no path from here to a
    // terminal or a bot page that lacks one. The handlers keep the record selected at this build;
    // a new selection brings new handlers.
    if (selected) {
        fields.onTrade = [home, selected] {
            if (home)
                home->openBotSuite(selected);
        };
        fields.onTerminal = [home, selected] {
            if (home)
                home->openTerminal(selected);
        };
    }
    fields.onAccounts = [home] {
        if (home)
            home->setShowAccounts(true);
    };
    fields.useWorkspaceNavigation = true;

    auto *scaffold = new DezWorkspaceScaffold(std::move(fields), this);
    scaffold->setObjectName(QStringLiteral("account-scaffold"));
    // The old scaffold is hidden at once but deleted later, since the rebuild may have been
    // started by a click on one of its own buttons, whose handler is still running.
    if (m_scaffold) {
        layout()->removeWidget(m_scaffold);
        m_scaffold->hide();
        m_scaffold->deleteLater();
    }
    m_scaffold = scaffold;
    layout()->addWidget(scaffold);
}

// Answers with one of three bodies, tried in this order: the skeleton while a read is running, the
// verify card when there is an error or no readiness, and otherwise the full column of cards.
// Loading comes first, so an error of the previous read is not shown during the next. The caller
// takes the widget into its layout and so becomes its owner.
QWidget *AccountPage::detail()
{
    AccountController *accounts = m_home->accounts();
    QPointer<AccountWorkspace> home(m_home);
    const std::optional<Readiness> &readiness = accounts->readiness();
    // The region is asked for on the page and not on the card, because the card is new at each
    // rebuild while the page stays.
    KitLiveRegion *verifySaid = kitLiveRegion(this, QStringLiteral("live:verify-line"));
    // A sentence shown again after the card went is read out again.
    if (accounts->loading() || !(accounts->error() || !readiness))
        verifySaid->clear();
    if (accounts->loading())
        return new ReadViewSkeleton();
    // An error hides a readiness that may still be there from an earlier read, so old results are
    // not shown beside a failed check.
    if (accounts->error() || !readiness) {
        auto *card = new AccountSurface;
        card->setObjectName(QStringLiteral("verify-card"));
        card->layout()->addWidget(titled(icon(kAccountsInfoGlyph, QColor::fromRgba(kGrey), "verify-icon", nullptr),
                                         text(QStringLiteral("Let’s verify this account"), TextRole::titleMedium, nullptr),
                                         card));
        auto *line = text(accounts->error().value_or(QStringLiteral("Refresh to check your account.")),
                          TextRole::bodyMedium, card);
        line->setObjectName(QStringLiteral("verify-line"));
        line->setAccessibleDescription(QStringLiteral("live"));
        card->layout()->addWidget(line);
        // A live region: a new sentence is heard without moving to it.
        verifySaid->place(line, line->text());
        auto *again = new QPushButton(QStringLiteral("Check again"), card);
        again->setObjectName(QStringLiteral("check-again"));
        setKitButtonLook(again, KitButtonLook::filled);
        again->setIcon(glyphIcon(kAccountsRefreshGlyph, 18, Qt::white, IconFont::material));
        // The card is the context of the connection, so the connection ends with the card when a
        // rebuild replaces it.
        connect(again, &QPushButton::clicked, card, [home] {
            if (home)
                home->startRefresh();
        });
        card->layout()->addWidget(again);
        qobject_cast<QVBoxLayout *>(card->layout())->setAlignment(again, Qt::AlignLeft);
        return card;
    }

    // The readiness can outlast its freshness. When it is stale its texts may still be shown, but
    // nothing below may be marked good: that is why the flag is joined to the conditions for the
    // green and teal marks.
    const bool fresh = accounts->fresh();
    const Readiness &r = *readiness;
    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("account-details"));
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The status card.
    auto *status = new AccountSurface(Qt::white, details);
    status->setObjectName(QStringLiteral("status-card"));
    // Freshness is asked first: a stale result reads "Refresh account status" even if the engine
    // was ready at the last check. A fresh one reads "Engine online" or "Complete your setup".
    const QString title = !fresh ? QStringLiteral("Refresh account status")
        : r.engineReady          ? QStringLiteral("Engine online")
                                 : QStringLiteral("Complete your setup");
    const QString line = fresh ? r.automationStatus : QStringLiteral("Live status needs a fresh check.");
    const bool online = fresh && r.engineReady;
    const QColor statusTone = QColor::fromRgba(online ? kGreen : kGrey);
    auto *statusTexts = new QWidget;
    auto *statusColumn = new QVBoxLayout(statusTexts);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->addWidget(text(title, TextRole::titleLarge, statusTexts, statusTone));
    statusColumn->addWidget(text(line, TextRole::bodyMedium, statusTexts));
    status->layout()->addWidget(
        titled(icon(online ? kAccountsCloudDoneGlyph : kAccountsInfoGlyph, statusTone, "status-icon", nullptr), statusTexts, status));
    column->addWidget(status);

    // The bot suite.
    auto *suite = new AccountSurface(Qt::white, details);
    suite->setObjectName(QStringLiteral("bot-suite"));
    QList<QWidget *> botRows;
    // The handlers take this copy of the shared record. The reference r points into the
    // controller, whose next read may replace what it holds while the buttons are still there.
    const DezAccountRef account = r.account;
    for (const AccountModule &module : accountModules()) {
        const bool tressane = module.id == QStringLiteral("tressane");
        // The order decides the text: a stale result gives the same line to all the rows, then
        // Tressane shows its own label, and the others depend on their entry in the module map.
        const QString second = !fresh ? QStringLiteral("Refresh to check")
            : tressane                 ? r.tressane.label
            : r.modules.value(module.id) ? QStringLiteral("Available")
                                         : QStringLiteral("Needs setup");
        auto *row = new QPushButton(module.name + QStringLiteral("\n") + second + QStringLiteral("  ›"));
        row->setObjectName(QStringLiteral("bot-row-") + module.id);
        const char32_t glyph = tressane                               ? kAccountsGraphGlyph
            : module.id == QStringLiteral("dar-udada-ziredo")         ? kAccountsTapGlyph
                                                                      : kAccountsBoltGlyph;
        row->setIcon(glyphIcon(glyph, 22, QColor::fromRgba(tressane ? kAccountsViolet : kBlue), IconFont::material));
        row->setIconSize(QSize(22, 22));
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        const QString id = module.id;
        connect(row, &QPushButton::clicked, suite, [home, account, id, tressane] {
            if (!home)
                return;
            // Tressane has a page of its own. The other rows open the shared suite page and pass
            // their id, so that it starts on the chosen bot.
            if (tressane)
                home->openTressane(account);
            else
                home->openBotSuite(account, id);
        });
        botRows.append(row);
    }
    auto *suiteList = new DezExpansionTile(text(QStringLiteral("Your Bot suite"), TextRole::titleMedium, nullptr),
                                           text(QStringLiteral("All Bots installed once · choose what to use"),
                                                TextRole::bodySmall, nullptr, QColor::fromRgba(kGrey)),
                                           botRows, DezExpansionTile::keyed(this, QStringLiteral("bot-suite-list"), true),
                                           suite);
    suiteList->setObjectName(QStringLiteral("bot-suite-list"));
    suite->layout()->addWidget(suiteList);
    column->addWidget(suite);

    // The set-up card.
    auto *setup = new AccountSurface(QColor::fromRgba(kLightBlue), details);
    setup->setObjectName(QStringLiteral("setup-card"));
    setup->layout()->addWidget(titled(icon(kAccountsHubGlyph, QColor::fromRgba(kBlue), "setup-icon", nullptr),
                                      text(r.engineReady ? QStringLiteral("Account setup")
                                                         : QStringLiteral("Let’s connect your account"),
                                           TextRole::titleMedium, nullptr),
                                      setup));
    setup->layout()->addWidget(text(
        r.engineReady ? QStringLiteral("Your engine is installed. Open setup to check progress or refresh the saved connection.")
                      : QStringLiteral("Follow four short steps to connect MT5 and prepare all Bots together."),
        TextRole::bodyMedium, setup));
    auto *setupButton = new QPushButton(QStringLiteral("Set up all Bots"), setup);
    setupButton->setObjectName(QStringLiteral("setup-all"));
    setKitButtonLook(setupButton, KitButtonLook::outlined);
    // Set-up and replay both depend on paid access as last read, fresh or not. Both end in
    // openSetup(), and its flag alone tells which of the two pages opens.
    setupButton->setEnabled(r.paidAccess);
    connect(setupButton, &QPushButton::clicked, setup, [home, account] {
        if (home)
            home->openSetup(account, false);
    });
    setup->layout()->addWidget(setupButton);
    qobject_cast<QVBoxLayout *>(setup->layout())->setAlignment(setupButton, Qt::AlignLeft);
    column->addWidget(setup);

    // Details and checks.
    auto *checks = new AccountSurface(Qt::white, details);
    checks->setObjectName(QStringLiteral("account-checks"));
    QList<QWidget *> checkRows;
    // The text tells the last known answer, the tone whether it still counts. With paid access
    // confirmed by a stale check the row says so on a blue spot, and turns teal after a fresh
    // check.
    checkRows.append(statusRow(kAccountsPaidGlyph, QStringLiteral("Paid access"),
                               r.paidAccess ? QStringLiteral("Membership & account slot confirmed")
                                            : QStringLiteral("Access needs verification"),
                               r.paidAccess && fresh, nullptr));
    // The readiness may come without an account record; the row then has an empty second line, and
    // nothing is read through the null pointer.
    const QString connection = account ? QStringList{account->broker, account->login, account->server}.join(
                                             QStringLiteral(" · "))
                                       : QString();
    checkRows.append(statusRow(kAccountsLinkGlyph, QStringLiteral("MT5 connection"), connection, r.mt5Connected && fresh, nullptr));
    // While the engine is not ready the row gives the set-up detail from the readiness, so the
    // member sees the reason here and not just a missing mark.
    checkRows.append(statusRow(kAccountsEngineGlyph, QStringLiteral("Trading engine"),
                               r.engineReady ? QStringLiteral("One existing connector · online") : r.setupDetail,
                               r.engineReady && fresh, nullptr));
    auto *replayRow = new QWidget;
    auto *replayAcross = new QHBoxLayout(replayRow);
    replayAcross->setContentsMargins(0, 0, 0, 0);
    auto *replay = new QPushButton(QStringLiteral("Tressane · historical replay"), replayRow);
    replay->setObjectName(QStringLiteral("replay"));
    replay->setFlat(true);
    replay->setIcon(glyphIcon(kAccountsReplayGlyph, 18, QColor::fromRgba(kBlue), IconFont::material));
    replay->setEnabled(r.paidAccess);
    connect(replay, &QPushButton::clicked, checks, [home, account] {
        if (home)
            home->openSetup(account, true);
    });
    replayAcross->addWidget(replay);
    replayAcross->addStretch(1);
    checkRows.append(replayRow);
    auto *checkList = new DezExpansionTile(text(QStringLiteral("Account details & checks"), TextRole::titleMedium, nullptr),
                                           text(fresh ? QStringLiteral("Status checked") : QStringLiteral("Status needs refresh"),
                                                TextRole::bodySmall, nullptr, QColor::fromRgba(kGrey)),
                                           checkRows,
                                           DezExpansionTile::keyed(this, QStringLiteral("account-checks-list"), true), checks);
    checkList->setObjectName(QStringLiteral("account-checks-list"));
    checks->layout()->addWidget(checkList);
    column->addWidget(checks);

    // passed() is asked before pilotVerified(), so an account for which both hold reads as paused.
    // The colour follows pilotVerified() alone: a passed account without it is paused on blue.
    const QString pill = r.passed()      ? QStringLiteral("Existing setup verified · paused")
        : r.pilotVerified()              ? QStringLiteral("Existing setup verified · active")
                                         : QStringLiteral("Refresh before continuing");
    column->addWidget(new AccountPill(pill, QColor::fromRgba(r.pilotVerified() ? kTeal : kBlue), details));

    // The first account's check leads on to the Lirunex account, wherever the list has it.
    const int lirunex = lirunexIndex(*accounts);
    // The button needs all three: the first account of the list is selected, its check is
    // verified, and another account matches. The index is that of the current list, and a changed
    // list rebuilds the page and with it the handler.
    if (accounts->selectedIndex() == 0 && r.pilotVerified() && lirunex >= 0) {
        auto *next = new QPushButton(QStringLiteral("Continue to Lirunex check  →"), details);
        next->setObjectName(QStringLiteral("continue-lirunex"));
        next->setFlat(true);
        connect(next, &QPushButton::clicked, details, [home, lirunex] {
            if (home)
                home->startRefresh(lirunex);
        });
        column->addWidget(next, 0, Qt::AlignLeft);
    }
    return details;
}

} // namespace dez

#include "moc_account_page.cpp"
