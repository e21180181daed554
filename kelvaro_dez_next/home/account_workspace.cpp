/*
 * Decides which page a signed-in member sees and owns what those pages work with: the service
 * clients, the account controller and the lease of account stores. Requests to open, close or
 * select something just set a few members, and choose() turns these and the controller's state
 * into a page key; an equal key keeps the page, a new key replaces it. Routes pass openRoute(),
 * which holds back paths the selected account may not use until a refresh has settled them.
 * Callbacks and coroutines can outlive the home, so they hold it by QPointer, and most of them
 * also check that the session they began with is still the one in use.
 */
#include "kelvaro_dez_next/home/account_workspace.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/accounts/account_readiness.h"
#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/app/pending_pages.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/bots/bot_suite_page.h"
#include "kelvaro_dez_next/bots/selected_bot_panel.h"
#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"
#include "kelvaro_dez_next/home/account_page.h"
#include "kelvaro_dez_next/home/member_enrollment_gate.h"
#include "kelvaro_dez_next/setup/change_server_page.h"
#include "kelvaro_dez_next/raduvide/raduvide_store_factory.h"
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"
#include "kelvaro_dez_next/setup/native_setup_page.h"
#include "kelvaro_dez_next/setup/tressane_replay_page.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_dez_next/signin/workspace_auth_page.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_dez_next/terminal/terminal_page.h"
#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_dez_next/tressane/control_panel.h"
#include "kelvaro_dez_next/tressane/tressane_page.h"
#include "kelvaro_dez_next/updates/updates_page.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/stack_page.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shop/payment_return_page.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"

#include <QStackedLayout>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

// Defaulted here, where the headers of the clients are included, rather than in the header. The
// set can be moved, which is how the home's constructor takes it over and becomes its owner.
AccountWorkspaceClients::AccountWorkspaceClients() = default;
AccountWorkspaceClients::AccountWorkspaceClients(AccountWorkspaceClients &&) noexcept = default;
AccountWorkspaceClients &AccountWorkspaceClients::operator=(AccountWorkspaceClients &&) noexcept = default;
AccountWorkspaceClients::~AccountWorkspaceClients() = default;

namespace {

constexpr int kNoticeMs = 4000;

bool among(DezSection section, std::initializer_list<DezSection> sections)
{
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

// Compares whole paths, so the caller has to take off the query first: "/app/bots" is gated,
// "/app/bots?bot=x" as one string would not be.
bool gated(const QString &path)
{
    return path == QStringLiteral("/app/setup") || path == QStringLiteral("/app/automation")
        || path == QStringLiteral("/app/bots") || path == QStringLiteral("/app/terminal");
}

// A referral member whose access is not active may still open the terminal. openRoute() and
// refreshAndOpen() both ask this, so that the one does not send away what the other lets through.
bool referralTerminal(const QString &path, const std::optional<AccountCatalog> &catalog)
{
    return path == QStringLiteral("/app/terminal") && catalog && catalog->referral && !catalog->active;
}

QCoro::Task<std::shared_ptr<DezStore>> reviewStore(DezAccount account, std::function<bool()> current,
                                                   AuthSession session, RaduvideStoreOptions options)
{
    // The review ends nothing of the member's: its store has no end hook of its own.
    options.onEndSession = {};
    // The options are a copy, so the changed hooks stay with this store and the home's own options
    // keep theirs. One check serves both as the account check and as the session check. The empty
    // function in the next call is the account selection hook: this store cannot change the home's
    // selection.
    options.isSessionCurrent = current;
    auto creating = createRaduvideStore(std::move(account), current, [](const QString &) {}, std::move(session), options);
    std::shared_ptr<DezStore> store = co_await std::move(creating);
    co_return store;
}

// The shared pointer ends with this coroutine, so the plain pointer it gives is good just as long
// as the source keeps a hold of its own on the store.
QCoro::Task<DezStore *> storeOf(StoreSource source)
{
    std::shared_ptr<DezStore> store = co_await source();
    co_return store.get();
}

// The receipt check of a payment link, over the workspace that received it.
QWidget *paymentReturnPage(const PaymentReturn &receipt, PaymentReturnPageHooks hooks)
{
    StoreSource source = hooks.storeFor;
    auto *page = new PaymentReturnPage([source] { return storeOf(source); }, hooks.memberCurrent, receipt, hooks.open);
    // The close hook is copied out of the hooks, which are gone when the page closes, and it may
    // be empty.
    QObject::connect(page, &PaymentReturnPage::closed, page, [close = hooks.close] {
        if (close)
            close();
    });
    return page;
}

// The settings the hosted review last read, for the panel its dialog shows.
using ReadTressaneSettings = std::shared_ptr<std::optional<TressaneSettings>>;

// The account's Tressane control state for the hosted workspace's review, as one map; its
// settings are kept in `read` for the review's panel.
QCoro::Task<QJsonObject> tressaneControlsOf(QPointer<const DezTressaneControlApi> api,
                                            std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                            DezAccountRef account, ReadTressaneSettings read)
{
    if (!api)
        throw AuthFailure(AccountWorkspace::kReopenWorkspace); // the home that owned the client is gone
    // Cleared before the read, so that a read that fails leaves nothing behind: the panel would
    // otherwise be built over settings from an earlier opening.
    read->reset();
    const TressaneControlState state = co_await api->controls(session, catalog, account);
    *read = state.settings();
    // A missing blocker becomes a JSON null and not an empty text, so the reader can tell "nothing
    // blocks" from a blocker without words.
    const auto text = [](const std::optional<QString> &blocker) { return blocker ? QJsonValue(*blocker) : QJsonValue(); };
    co_return QJsonObject{{QStringLiteral("settings"), state.settings().answer()},
                          {QStringLiteral("license"), state.license()},
                          {QStringLiteral("suite"), state.suite()},
                          {QStringLiteral("book"), state.book()},
                          {QStringLiteral("pendingStart"), state.pendingStart()},
                          {QStringLiteral("selected"), state.selected()},
                          {QStringLiteral("startBlocker"), text(state.startBlocker())},
                          {QStringLiteral("selectionBlocker"), text(state.selectionBlocker())}};
}

// The selected-Bot panel of an account under the home's session, over a ready store or the
// lease's; a store the panel has to make itself is its own and released with it.
SelectedBotPanel *selectedBotPanel(AccountWorkspace *home, DezAccountRef account, QPointer<DezStore> store,
                                   std::function<bool()> allowed, bool editing, bool compact, bool stoppingOnly)
{
    // The panel may live on a window overlay and outlast the home, so its callbacks hold the home
    // weakly and check it at each call.
    QPointer<AccountWorkspace> self(home);
    const std::shared_ptr<const AuthSession> session = home->accounts()->session();
    const QString id = account->id;
    SelectedBotPanel::Inputs in;
    in.session = session;
    in.account = account;
    in.accounts = home->accounts()->catalog().value_or(AccountCatalog());
    // Without a rule from the caller, an action is allowed while this account is still the
    // selected one under the very session the panel was made with.
    in.actionAllowed = allowed ? std::move(allowed) : std::function<bool()>([self, id, session] {
        return self && self->accountCurrent(id, session);
    });
    // Inside the replacement review a route first ends the review it would otherwise open under.
    auto shown = std::make_shared<QPointer<QWidget>>();
    in.onOpenRoute = [self, shown, stoppingOnly](const QString &path) {
        if (!self)
            return;
        // The route callback is built before the panel exists, so it reaches the panel through the
        // shared pointer that is filled in at the end of this function.
        if (stoppingOnly && *shown)
            closeDezPanel(*shown, QVariant());
        self->openRoute(path);
    };
    in.tressaneControl = home->clients().tressaneControl.get();
    in.store = store;
    // A panel that is given a store gets no means of making one. Without a store it gets two: the
    // home's leased store, and one of its own that follows the session but not the lease.
    if (!store) {
        in.storeFor = [self, account] { return AccountWorkspace::storeFor(self, account); };
        const RaduvideStoreOptions options = home->clients().storeOptions;
        in.createStore = [self, account, session, options] {
            std::function<bool()> current = [self, id = account->id, session] {
                return self && self->accountCurrent(id, session);
            };
            return reviewStore(*account, std::move(current), *session, options);
        };
    }
    in.editing = editing;
    in.compact = compact;
    in.stoppingOnly = stoppingOnly;
    auto *panel = new SelectedBotPanel(std::move(in));
    *shown = panel;
    return panel;
}

// The card "Bot settings & selection" shows at its top: one panel for the account and session,
// kept across the page's rebuilds and told the page's editing state.
BotSuitePage::SelectedBotControl selectedBotControl(AccountWorkspace *home, DezAccountRef account)
{
    QPointer<AccountWorkspace> self(home);
    struct Kept {
        QPointer<SelectedBotPanel> panel;
        std::shared_ptr<const AuthSession> session;
    };
    auto kept = std::make_shared<Kept>();
    // The page asks again at each of its rebuilds. The same panel comes back, with what the member
    // has entered in it, as long as it still exists and the session object is the same; otherwise
    // a new one is made. Without a home or a session there is no panel.
    return [self, account, kept](bool locked) -> QWidget * {
        if (!self || !self->accounts()->session())
            return nullptr;
        const auto session = self->accounts()->session();
        if (kept->panel && kept->session == session) {
            kept->panel->setEditing(locked);
            return kept->panel;
        }
        DezAccountRef shown = account;
        // The record in the current list is preferred, as it may be newer than the one the page
        // was opened with. An account that has left the list keeps its old record.
        if (const auto &catalog = self->accounts()->catalog()) {
            if (const DezAccountRef own = catalog->account(account->id))
                shown = own;
        }
        kept->session = session;
        kept->panel = selectedBotPanel(self, shown, nullptr, {}, locked, false, false);
        return kept->panel;
    };
}

HostedAccount hosted(const DezAccount &account)
{
    return HostedAccount{account.id, account.login, account.server};
}

// The hosted workspace of the selected account, or of none, keyed by the session, the account id,
// the login and the server: a change of any of them gives a new host.
RaduvideWorkspaceInputs hostInputs(AccountWorkspace *home, const DezAccountRef &account)
{
    // The caller must have made sure of both a session and a catalog, since they are read here
    // without a test; choose() does so in its workspace branch. The account may be null, and then
    // the id, the hosted account and the store text stay empty.
    QPointer<AccountWorkspace> self(home);
    const std::shared_ptr<const AuthSession> session = home->accounts()->session();
    const auto &catalog = home->accounts()->catalog();
    const std::optional<QString> id = account ? std::optional<QString>(account->id) : std::nullopt;
    RaduvideWorkspaceInputs in;
    in.memberId = session->identity.id;
    if (account)
        in.account = hosted(*account);
    for (const DezAccountRef &one : catalog->accounts)
        in.accounts.append(hosted(*one));
    in.section = accountWorkspaceDestination(*catalog, account, home->workspaceSection());
    // The number rises with each route openRoute() accepts and stays as it is in observePath(), so
    // a path the host reports itself does not look like a new request.
    in.pathRequest = home->routeGeneration();
    in.actionAllowed = [self, session, id] { return self && self->accountCurrent(id, session); };
    // Deliberately wider than actionAllowed above: this one asks just for the same member with no
    // check under way, so it holds across a change of account, where actionAllowed turns false.
    in.memberCurrent = [self] { return self && self->workspaceSessionCurrent(); };
    in.onOpenRoute = [self](const QString &path) {
        if (self)
            self->openRoute(path);
    };
    in.onPathChanged = [self](const QString &path) {
        if (self)
            self->observePath(path);
    };
    in.refreshAndOpen = [self](const QString &path) { startDetached(AccountWorkspace::refreshAndOpen(self, path)); };
    in.signOut = [self] {
        if (self)
            self->signOut();
    };
    const std::optional<QString> text =
        account ? std::optional<QString>(account->login + u'|' + account->server) : std::nullopt;
    // The id, the "login|server" text and the session are the lease's key and have to be formed
    // exactly as in storeFor(). If the two drifted apart, a ready store would not be found here.
    // For login 1001 on server Demo the text is "1001|Demo".
    in.store = home->storeLease().cached(id, text, session);
    const RaduvideStoreOptions storeOptions = home->clients().storeOptions;
    in.storeFor = [self, account] { return AccountWorkspace::storeFor(self, account); };
    in.createReviewStore = [self, session, storeOptions](HostedAccount reviewed, std::function<bool()> current) {
        // A stand-alone record made of the three hosted fields, used just when the catalog no
        // longer lists the account; a listed account replaces it with the full record.
        DezAccount account{reviewed.id, reviewed.login, reviewed.server, {}, true, true};
        if (self && self->accounts()->catalog()) {
            if (const DezAccountRef known = self->accounts()->catalog()->account(reviewed.id))
                account = *known;
        }
        return reviewStore(std::move(account), std::move(current), *session, storeOptions);
    };
    if (home->clients().tressaneControl) {
        // The review may sit in an overlay on the window, which outlives the home at a sign-out.
        const QPointer<const DezTressaneControlApi> control = home->clients().tressaneControl.get();
        // The client belongs to the session the home serves; a home of another session makes its own inputs.
        const ReadTressaneSettings read = std::make_shared<std::optional<TressaneSettings>>();
        // The catalog is copied into the function, so the read works on the list these inputs were
        // made from, even if the controller has replaced its own since.
        in.tressaneControls = [control, session, catalog = *catalog, account, read] {
            return tressaneControlsOf(control, session, catalog, account, read);
        };
        // Built over the settings the review has just read; a panel that cannot be built fails the
        // review, which the host says in its snack bar.
        in.tressanePanel = [control, session, catalog = *catalog, read](
                               const QJsonObject &, std::function<void(const QJsonObject &)> onChange, bool stopped) {
            // The panel needs the settings that the preceding read has stored. If the client is
            // gone or that read did not succeed, the builder throws and shows no panel with
            // guessed values.
            if (!control || !*read)
                throw AuthFailure(AccountWorkspace::kReopenWorkspace);
            auto changed = [onChange = std::move(onChange)](const TressaneSettings &latest) {
                if (onChange)
                    onChange(latest.answer());
            };
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("hosted-tressane-review"));
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new TressaneControlPanel(*control, session, catalog, **read, std::move(changed), stopped, box));
            return box;
        };
    }
    in.botPanel = [self](DezStore *store, const HostedAccount &shown, bool compact, bool stoppingOnly,
                         std::function<bool()> allowed) -> QWidget * {
        if (!self || !self->accounts()->session())
            return nullptr;
        DezAccountRef account;
        if (const auto &known = self->accounts()->catalog())
            account = known->account(shown.id);
        // The host may show an account that the list has dropped in the meantime. The panel then
        // works from the fields the host knows, instead of failing.
        if (!account)
            account = std::make_shared<const DezAccount>(DezAccount{shown.id, shown.login, shown.server, {}, true, true});
        return selectedBotPanel(self, account, store, std::move(allowed), false, compact, stoppingOnly);
    };
    in.paymentReturnPage = paymentReturnPage;
    in.installFlowActions = [](QWidget *scope, HostFlowActions actions) {
        OriginalFlowActions::install(scope, {std::move(actions.openSetup), std::move(actions.reviewTressane),
                                             std::move(actions.reviewReplacementBot)});
    };
    in.hostPages = [](QWidget *, const QString &path) -> QWidget * {
        // Just the path part is compared, so a query behind "/app/updates" does no harm. A null
        // answer means that the home has no page of its own for this path.
        if (QUrl(path).path() == QStringLiteral("/app/updates"))
            return new AppUpdatesPage(true);
        return nullptr;
    };
    in.onboardingExempt = [self] { return self && OnboardingExempt::of(self); };
    in.changeServerPage = [](const QWidget *context, DezStore *store, bool refused) {
        return showChangeServerPage(context, store, refused);
    };
    in.toolsPage = [self](DezStore *store, const QString &title, const QString &path,
                          std::function<void()> signOut) -> QWidget * {
        NativeTools::Options options;
        options.embedded = true;
        options.onSignOut = std::move(signOut);
        // Trading Accounts leads to the home's own account checks, where the set-up card and the
        // historical replay of the selected account live.
        if (QUrl(path).path() == QStringLiteral("/app/accounts"))
            options.openAccountChecks = [self] {
                if (self)
                    self->setShowAccounts(true);
            };
        return new NativeTools(store, title, path, std::move(options));
    };
    return in;
}

} // namespace

AccountWorkspace::AccountWorkspace(AuthController *auth, AccountWorkspaceClients clients,
                                   SecureAccountSelectionStore selections, QWidget *parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_clients(std::move(clients))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("account-workspace"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The home outlives the stores of its lease: the send lock of an account stays while the
    // member moves between accounts and a dropped store is made again.
    if (!m_clients.storeOptions.outcomeLocks)
        m_clients.storeOptions.outcomeLocks = std::make_shared<SendOutcomeLocks>();
    // The control client and the stores must share one set of locks, or a send with an unknown
    // outcome through one of them would not hold back a send through the other. So the locks are
    // settled first and handed on here.
    if (m_clients.tressaneControl)
        m_clients.tressaneControl->setOutcomeLocks(m_clients.storeOptions.outcomeLocks);
    // Made after the clients have been moved into the member, because the controller takes a
    // reference to the one stored there and not to the argument.
    m_accounts = new AccountController(*m_clients.accounts, auth->sessionRecord(), selections, this);
    QPointer self(this);
    DezWorkspaceNavigation::install(this, [self](DezSection section) {
        if (self)
            self->openSection(section);
    });
    installTicketSignIn();
    // Both signals come down to choose(): a change of the accounts directly, a change of the
    // sign-in through followSession(). They are connected before the first read below, whose start
    // has to be seen to bring up the splash.
    connect(m_accounts, &AccountController::changed, this, &AccountWorkspace::choose);
    connect(m_auth, &AuthController::changed, this, &AccountWorkspace::followSession);
    // Said once over whatever page shows, and gone again by itself.
    connect(this, &AccountWorkspace::message, this, [this](const QString &text) {
        // One notice widget serves all messages and is made at the first of them.
        if (!m_notice) {
            m_notice = new BriefNotice(this);
            m_notice->setObjectName(QStringLiteral("account-home-notice"));
        }
        m_notice->showNotice(QStringLiteral("account-home"), text, kNoticeMs);
    });
    // The first read shows the splash at once; the account page is only for a read that did not start.
    startRefresh();
    // If starting the read has already brought a change signal, a page is there by now and nothing
    // is done; this is for the case where no signal came.
    if (!m_page)
        choose();
}

AccountWorkspace::~AccountWorkspace()
{
    // The pages shown close through the clients this home owns (the terminal stops its streams):
    // they go first, while those clients still stand.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // The lease goes after the pages, which may still use its stores while they close, and before
    // the controller is shut down.
    m_storeLease.dispose();
    m_accounts->dispose();
}

QWidget *AccountWorkspace::current() const
{
    return m_stack->currentWidget();
}

const QString AccountWorkspace::kReopenWorkspace = QStringLiteral("Reopen your signed-in workspace.");
const QString AccountWorkspace::kReopenReceipt =
    QStringLiteral("Reopen your signed-in workspace before checking this receipt.");
const QString AccountWorkspace::kDamagedJournalSentence
    = QStringLiteral("A Tressane record on this device is damaged, so new Starts and signal tests stay blocked here. "
                     "Check each account’s Tressane status, and have the file repaired or removed.");

// Gives the section a member may really see when asking for one; a request that is not allowed is
// turned to a section that tells what is missing. The tests go from the member to the account:
// fund is open to all, then the referral case, then missing access, then the account's approval
// and slot.
DezSection accountWorkspaceDestination(const AccountCatalog &catalog, const DezAccountRef &account, DezSection section)
{
    using S = DezSection;
    if (section == S::fund)
        return S::fund;
    if (catalog.referral && !catalog.active) {
        if (among(section, {S::terminal, S::strategy, S::smartCalendar, S::features, S::accounts, S::billing, S::profile,
                            S::notifications, S::updates, S::fund}))
            return section;
        // A referral member asking for home lands in the terminal. Other sections outside the
        // list, such as trade, lead to billing.
        return section == S::home ? S::terminal : S::billing;
    }
    if (!catalog.active)
        return S::billing;
    // An approved account with an active slot opens everything, so the section passes through
    // unchanged.
    if (account && account->approved && account->slotActive)
        return section;
    // Approval alone is enough for the connection section, which is the one exception for an
    // account still without a slot. The same account asking for the terminal ends in the accounts
    // section further down.
    if (account && account->approved && section == S::connection)
        return S::connection;
    if (among(section, {S::accounts, S::billing, S::profile, S::smartCalendar, S::notifications, S::updates}))
        return section;
    return S::accounts;
}

// Compares the member ids and not the session objects, so it stays true when the same member's
// session is renewed and the controller has not taken the new one over yet.
bool AccountWorkspace::memberCurrent() const
{
    const auto &session = m_auth->session();
    return session && m_accounts->session() && session->identity.id == m_accounts->session()->identity.id;
}

// Compares the session by object: a renewed session of the same member already makes this false,
// and work started under the old one stops. An empty id matches the state with no account
// selected, which gives a member without accounts a valid answer too.
bool AccountWorkspace::accountCurrent(const std::optional<QString> &accountId,
                                      const std::shared_ptr<const AuthSession> &session) const
{
    const DezAccountRef selected = m_accounts->selectedAccount();
    const std::optional<QString> selectedId = selected ? std::optional<QString>(selected->id) : std::nullopt;
    return session && m_auth->sessionRecord() == session && !m_auth->checking() && selectedId == accountId;
}

// Looser than accountCurrent(): the account must still be listed with the same login and server,
// but need not be selected. A leased store therefore stays valid while the member looks at another
// account, and loses its validity when the account's login or server changes.
bool AccountWorkspace::storeSessionCurrent(const std::optional<DezAccount> &account,
                                           const std::shared_ptr<const AuthSession> &session) const
{
    if (!session || m_auth->sessionRecord() != session || m_auth->checking())
        return false;
    if (!account)
        return true;
    const auto &catalog = m_accounts->catalog();
    const DezAccountRef listed = catalog ? catalog->account(account->id) : nullptr;
    return listed && listed->login == account->login && listed->server == account->server;
}

bool AccountWorkspace::workspaceSessionCurrent() const
{
    return memberCurrent() && !m_auth->checking();
}

// Static, with the home as a QPointer, because the wait can outlast the home: a member coroutine
// would go on with a dangling this. All uses of the home come before the wait, and after it just
// the local result is touched.
QCoro::Task<std::shared_ptr<DezStore>> AccountWorkspace::storeFor(QPointer<AccountWorkspace> self, DezAccountRef account)
{
    if (!self)
        throw AuthFailure(kReopenWorkspace);
    // memberCurrent() guarantees that the controller has a session, so the session can be read and
    // copied further down without another test.
    if (!self->m_auth->session() || self->m_auth->checking() || !self->memberCurrent())
        throw AuthFailure(kReopenReceipt);
    const std::shared_ptr<const AuthSession> session = self->m_accounts->session();
    const std::optional<DezAccount> chosen = account ? std::optional<DezAccount>(*account) : std::nullopt;
    const std::optional<QString> id = chosen ? std::optional<QString>(chosen->id) : std::nullopt;
    const std::optional<QString> text =
        chosen ? std::optional<QString>(chosen->login + u'|' + chosen->server) : std::nullopt;
    RaduvideStoreOptions options = self->m_clients.storeOptions;
    // Two checks go into the store. This one asks whether the account is still listed unchanged,
    // the one inside create whether it is the selected one; mixing them up would end a store at
    // each change of account.
    options.isSessionCurrent = [self, chosen, session] { return self && self->storeSessionCurrent(chosen, session); };
    // The session goes along with the sign-out request, so that a late end reported by an old
    // store concerns its own session and not one the member has opened since.
    options.onEndSession = [auth = QPointer<AuthController>(self->m_auth), session](bool expired) {
        return AuthController::signOutIfCurrent(auth, session, expired);
    };
    // Handed to the lease as a function, so that building a store is left to it. All that the
    // function needs is captured by value, since the call may come after this frame has moved on.
    auto create = [self, chosen, id, session, options] {
        std::function<bool()> current = [self, id, session] { return self && self->accountCurrent(id, session); };
        AccountHook select = [self](const QString &other) {
            if (self)
                self->selectRaduvideAccount(other);
        };
        return RaduvideStoreFuture::start(createRaduvideStore(chosen, std::move(current), std::move(select), *session, options));
    };
    const RaduvideStoreFuture future = self->m_storeLease.acquire(id, text, create, session);
    auto waiting = future.wait(); // named: g++ 12 may destroy a co_await temporary twice
    std::shared_ptr<DezStore> store = co_await std::move(waiting);
    co_return store;
}

// Takes over a renewed session of the same member. Nothing happens without a record, with the
// record already in use, or during a check, whose end brings another signal.
void AccountWorkspace::followSession()
{
    const auto record = m_auth->sessionRecord();
    if (!record || record == m_accounts->session() || m_auth->checking())
        return;
    if (record->identity.id != m_accounts->session()->identity.id)
        return; // another member gets another home
    // Has to come before choose(): the key of the hosted workspace contains the address of the
    // controller's session, and with the old one still in place the key would match and the page
    // would stay bound to it.
    m_accounts->updateSession(record);
    // A new session object gives a new hosted workspace, bound to it.
    choose();
}

void AccountWorkspace::startRefresh(std::optional<int> index)
{
    startDetached(m_accounts->refresh(index));
}

void AccountWorkspace::signOut()
{
    startDetached(m_auth->signOut());
}

// Keeps at most one page account set: the functions that open such a page call this first. m_botId
// stays, so the suite reopens on the last bot, and m_showAccounts stays, so closing a page returns
// to the view it was opened from. It does not redraw; the caller has to call choose().
void AccountWorkspace::closePages()
{
    m_terminalAccount.reset();
    m_botSuiteAccount.reset();
    m_setupAccount.reset();
    m_setupReplay = false;
    m_tressaneAccount.reset();
}

// Has an effect on the screen just when no page account is set, because choose() looks at those
// first.
void AccountWorkspace::setShowAccounts(bool show)
{
    m_showAccounts = show;
    choose();
}

void AccountWorkspace::openTerminal(DezAccountRef account)
{
    closePages();
    m_terminalAccount = std::move(account);
    choose();
}

void AccountWorkspace::openBotSuite(DezAccountRef account, QString botId)
{
    closePages();
    m_botSuiteAccount = std::move(account);
    m_botId = std::move(botId);
    choose();
}

void AccountWorkspace::openBotSuite(DezAccountRef account)
{
    openBotSuite(std::move(account), m_botId);
}

void AccountWorkspace::openSetup(DezAccountRef account, bool replay)
{
    closePages();
    m_setupAccount = std::move(account);
    m_setupReplay = replay;
    choose();
}

void AccountWorkspace::openTressane(DezAccountRef account)
{
    closePages();
    m_tressaneAccount = std::move(account);
    choose();
}

// Turns a path into state and lets choose() show it. A path is dropped without a word when the
// member is no longer current, when a read is under way, or when it names no known section. Gated
// paths the account does not meet yet go to refreshAndOpen(), which comes back here with a route
// that passes.
void AccountWorkspace::openRoute(const QString &route)
{
    if (!memberCurrent())
        return;
    const QUrl url(route);
    const QString path = url.path();
    const DezAccountRef account = m_accounts->selectedAccount();
    const auto &catalog = m_accounts->catalog();
    const bool active = catalog && catalog->active;
    // During a read the selected account may be about to change, so routes wait for the member to
    // ask again. Automation is let through for an approved account of an active member, since the
    // set-up page leads there.
    if (m_accounts->loading()
        && !(path == QStringLiteral("/app/automation") && active && account && account->approved))
        return;
    // Setup, bots and terminal need an approved account, its slot and active access; automation
    // needs no slot, as the connection can be made before one is active.
    if (!referralTerminal(path, catalog) && gated(path)) {
        const bool slotNeeded = path != QStringLiteral("/app/automation");
        if (!account || !account->approved || (slotNeeded && !account->slotActive) || !active) {
            startDetached(refreshAndOpen(QPointer(this), route));
            return;
        }
    }
    const std::optional<DezSection> section = raduvideSection(path);
    if (!section && path != QStringLiteral("/app/setup"))
        return;
    // Counted up from here on, after the last return, so a refused route does not look like a new
    // request to the host.
    ++m_routeGeneration;
    closePages();
    m_showAccounts = false;
    if (path == QStringLiteral("/app/accounts")) {
        m_workspaceSection = DezSection::accounts;
    } else if (path == QStringLiteral("/app/bots")) {
        const QString bot = QUrlQuery(url).queryItemValue(QStringLiteral("bot"));
        // The bot from the query counts just when a module carries that id. "/app/bots" without a
        // query and "/app/bots?bot=unknown" both open on this default.
        m_botId = QStringLiteral("dar-udada-ziredo");
        for (const AccountModule &module : accountModules()) {
            if (module.id == bot)
                m_botId = bot;
        }
        m_botSuiteAccount = account;
    } else if (path == QStringLiteral("/app/setup")) {
        m_setupAccount = account;
    } else {
        m_workspaceSection = *section;
    }
    choose();
}

// Reads the accounts again and then opens the route or the place that explains why it is closed.
// Unlike openRoute() it applies these tests to whatever path it is given, gated or not.
QCoro::Task<> AccountWorkspace::refreshAndOpen(QPointer<AccountWorkspace> self, QString route)
{
    if (!self || !self->memberCurrent())
        co_return;
    co_await self->m_accounts->refresh();
    // The home may have gone during the wait. If another read has begun, this one gives up,
    // because openRoute() would turn most routes away while loading anyway.
    if (!self || self->m_accounts->loading())
        co_return;
    const QString path = QUrl(route).path();
    const auto &catalog = self->m_accounts->catalog();
    // These tests mirror the gate in openRoute(), and that is what prevents an endless round: a
    // route that fails becomes accounts or billing, neither of them gated, and one that passes
    // goes through. A condition added there needs its counterpart here. For example, a terminal
    // request with no active slot after the read opens the accounts.
    if (!referralTerminal(path, catalog)) {
        const DezAccountRef account = self->m_accounts->selectedAccount();
        if (!account || !account->approved)
            route = QStringLiteral("/app/accounts");
        else if (!catalog || !catalog->active)
            route = QStringLiteral("/app/billing");
        else if (!account->slotActive && path != QStringLiteral("/app/automation"))
            route = QStringLiteral("/app/accounts");
    }
    self->openRoute(route);
}

// Accounts and trade go by fixed paths, so that trade opens the bot suite page. The others take
// the path of their section, and so even a click in the navigation passes the checks of
// openRoute().
void AccountWorkspace::openSection(DezSection section)
{
    if (section == DezSection::accounts) {
        openRoute(QStringLiteral("/app/accounts"));
        return;
    }
    if (section == DezSection::trade) {
        openRoute(QStringLiteral("/app/bots"));
        return;
    }
    openRoute(raduvidePath(section));
}

// Keeps m_workspaceSection in step with moves made inside the host. Without it the next choose()
// would send the old section with the inputs. A path without a section changes nothing.
void AccountWorkspace::observePath(const QString &path)
{
    // No new screen: the workspace is on that path already.
    if (const std::optional<DezSection> section = raduvideSection(path))
        m_workspaceSection = *section;
}

// A listed account is opened at once. An unknown id gets one refresh first, in case the account is
// new, and is ignored if a read is already running.
void AccountWorkspace::selectRaduvideAccount(const QString &id)
{
    const auto &catalog = m_accounts->catalog();
    if (catalog && catalog->account(id)) {
        // Done before the switch starts, so that the stores of the other accounts are already put
        // aside while the selection is still being made.
        m_storeLease.deactivateOtherAccounts(id);
        startDetached(selectAccount(QPointer(this), id, false));
    } else if (!m_accounts->loading()) {
        startDetached(selectAccount(QPointer(this), id, true));
    }
}

// Static for the same reason as storeFor(). The home is tested after each wait, and after the
// refresh the id is looked up again, for the new list may still not have it; in that case the
// selection stays as it was.
QCoro::Task<> AccountWorkspace::selectAccount(QPointer<AccountWorkspace> self, QString id, bool refreshFirst)
{
    if (refreshFirst) {
        co_await self->m_accounts->refresh();
        if (!self || !self->m_accounts->catalog() || !self->m_accounts->catalog()->account(id))
            co_return;
    }
    co_await self->m_accounts->openAccount(id);
    if (self && self->m_accounts->notice())
        Q_EMIT self->message(*self->m_accounts->notice());
}

// Puts a new page on the stack. leftKey is the key of the page that was showing and is used just
// when that page is kept; the kept workspace and its key have to be set and cleared together.
void AccountWorkspace::showWidget(QWidget *widget, Shown shown, const QString &leftKey)
{
    // The set-up page opens over the hosted workspace, which waits under it: made anew for the way
    // back, the whole workspace would be built and styled again, and the old one torn down first.
    if (shown == Shown::setup && qobject_cast<RaduvideWorkspace *>(m_page.data())) {
        dropKept();
        m_kept = m_page;
        m_keptKey = leftKey;
        m_page = widget;
        m_stack->addWidget(widget);
        m_stack->setCurrentWidget(widget);
        m_shown = shown;
        return;
    }
    // Any other change of page gives up the kept workspace, so at most one waits under the stack
    // and it waits just for the way back from set-up.
    dropKept();
    m_shown = shown;
    replaceStackPage(m_stack, m_page, widget);
}

// The way back from set-up. The caller has already matched the key and given the workspace fresh
// inputs, so what appears is up to date from its first frame.
void AccountWorkspace::showKept()
{
    QPointer<QWidget> kept = std::exchange(m_kept, nullptr);
    m_keptKey.clear();
    m_shown = Shown::accountPage;
    QPointer<QWidget> left = std::exchange(m_page, kept);
    // The kept page is made current before the other is removed, so the stack has no moment in
    // which it picks a page by itself.
    m_stack->setCurrentWidget(kept);
    if (left) {
        m_stack->removeWidget(left);
        left->hide();
        // Deletion waits because the call often comes from the leaving page itself: its back
        // handler runs choose(), and the page must outlive that handler.
        deleteAfterNextFrame(left);
    }
}

void AccountWorkspace::dropKept()
{
    // The member is emptied first, so nothing that runs during the removal can still find the
    // workspace here.
    QPointer<QWidget> kept = std::exchange(m_kept, nullptr);
    m_keptKey.clear();
    if (!kept)
        return;
    m_stack->removeWidget(kept);
    kept->hide();
    deleteAfterNextFrame(kept);
}

namespace {
// Reads the journal through its chain; only a failure to read it matters.
QCoro::Task<> lookAtJournal(FileTressaneJournal *journal, QString member, QString account)
{
    // A damaged file shows itself as an exception, which passes through to the handler given to
    // startDetached(); the entry that was read is not used.
    co_await journal->pending(std::move(member), std::move(account));
}
} // namespace

void AccountWorkspace::checkJournals(const AccountCatalog &catalog)
{
    // Entries are never dropped here: an account that leaves the list and comes back keeps its
    // pending Start. A look at the selected account's entry reads the whole file, so a damaged
    // journal is said once per member.
    if (!m_clients.tressaneControl || catalog.ownerId.isEmpty() || catalog.ownerId == m_checkedJournals)
        return;
    // Noted before the reads begin, not after them: choose() comes here at each change of the
    // accounts and would otherwise start the same reads again. Another member's id starts a new
    // check.
    m_checkedJournals = catalog.ownerId;
    const DezAccountRef selected = m_accounts->selectedAccount();
    const QString account = selected ? selected->id : QString();
    QPointer self(this);
    // The two reads run apart from each other and from this call, and each reports its own
    // failure. A format error means a damaged file and gets the sentence about blocked Starts;
    // anything else is worded from the failure itself.
    const auto report = [self](std::exception_ptr failure) {
        if (!self)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const FormatError &) {
            Q_EMIT self->message(kDamagedJournalSentence);
        } catch (...) {
            Q_EMIT self->message(failureSentence(failure));
        }
    };
    for (FileTressaneJournal *journal : {&m_clients.tressaneControl->activationJournal(),
                                         &m_clients.tressaneControl->signalTestJournal()})
        startDetached(lookAtJournal(journal, catalog.ownerId, account), report);
}

// Brings the screen in line with the state and can be called at any time. The first branch that
// fits wins: the page accounts in the order terminal, bots, set-up, Tressane, then the splash, the
// hosted workspace and last the account page. The page branches also need a catalog; without one
// the member sees the splash or the account page, and the page account stays set for later. Each
// branch either updates the shown page and returns, or leaves a key and a way to make the page.
void AccountWorkspace::choose()
{
    const auto &catalog = m_accounts->catalog();
    if (catalog) {
        // Done at each pass and before any page is chosen, so that stores of accounts no longer in
        // the list are let go before a page could ask for one.
        m_storeLease.retainAccounts(catalog->accounts);
        checkJournals(*catalog);
    }
    QPointer self(this);
    // Gives the back action of a page: it empties that page's account, shows at once what lies
    // behind and then starts a refresh, since the page may have changed something on the account.
    // Showing first means the member does not wait for the read.
    auto back = [self](DezAccountRef AccountWorkspace::*field) {
        return [self, field] {
            if (!self)
                return;
            (self->*field).reset();
            self->m_setupReplay = false;
            self->choose();
            self->startRefresh();
        };
    };
    // Joins the kind and the account id, as in "terminal|17". The kind keeps two pages of the same
    // account apart.
    auto key = [](const char *kind, const DezAccountRef &account) -> QString {
        return QString::fromLatin1(kind) + u'|' + (account ? account->id : QString());
    };
    QString pageKey;
    std::function<std::pair<QWidget *, Shown>()> make;
    if (m_terminalAccount && catalog) {
        pageKey = key("terminal", m_terminalAccount);
        auto *shownTerminal = qobject_cast<terminal::TerminalPage *>(m_page.data());
        // The type is tested along with the key because a placeholder can stand under the same
        // key. A real page takes the new session and catalog without losing what it shows; a
        // placeholder stays through the equal-key test at the end.
        if (pageKey == m_pageKey && shownTerminal) {
            shownTerminal->reopen(m_accounts->session(), *catalog, m_terminalAccount);
            return;
        }
        make = [=, this]() -> std::pair<QWidget *, Shown> {
            if (!m_clients.terminal)
                return {pending::terminalPage(m_terminalAccount, back(&AccountWorkspace::m_terminalAccount)),
                        Shown::terminal};
            const DezAccountRef traded = m_terminalAccount;
            auto onTrade = [self, traded] {
                if (self)
                    self->openBotSuite(traded);
            };
            return {new terminal::TerminalPage(*m_clients.terminal, m_accounts->session(), *catalog, traded,
                                               back(&AccountWorkspace::m_terminalAccount), onTrade,
                                               m_clients.storeOptions.outcomeLocks),
                    Shown::terminal};
        };
    } else if (m_botSuiteAccount && catalog) {
        // Moves on to the record of the current list, so that the page sees a changed login,
        // server or slot. An account missing from the list keeps its last known record and the
        // page stays open.
        if (const DezAccountRef own = catalog->account(m_botSuiteAccount->id))
            m_botSuiteAccount = own;
        // The bot is part of this key: choosing another one gives a new page, while a refresh with
        // the same bot reuses the shown one.
        pageKey = key("bots", m_botSuiteAccount) + m_botId;
        if (auto *shownSuite = qobject_cast<BotSuitePage *>(m_page.data()); pageKey == m_pageKey && shownSuite) {
            shownSuite->reopen(m_accounts->session(), *catalog, m_botSuiteAccount);
            return;
        }
        make = [=, this]() -> std::pair<QWidget *, Shown> {
            if (!m_clients.botSuite || !m_clients.tressaneControl)
                return {pending::botSuitePage(m_botSuiteAccount, m_botId, back(&AccountWorkspace::m_botSuiteAccount)),
                        Shown::bots};
            return {new BotSuitePage(*m_clients.botSuite, *m_clients.tressaneControl, m_accounts->session(), *catalog,
                                     m_botSuiteAccount, back(&AccountWorkspace::m_botSuiteAccount), m_botId,
                                     selectedBotControl(this, m_botSuiteAccount)),
                    Shown::bots};
        };
    } else if (m_setupAccount && catalog) {
        // A refreshed list brings new records; the page reads only the catalog's own.
        if (const DezAccountRef own = catalog->account(m_setupAccount->id))
            m_setupAccount = own;
        // The connection action only for the account the home has selected.
        auto connection = [this, self]() -> std::function<void()> {
            // Id, login and server must all agree with the selection, as the automation route
            // works on the selected account. For any other account the empty function tells the
            // page that it has no such action.
            const DezAccountRef selected = m_accounts->selectedAccount();
            if (!selected || selected->id != m_setupAccount->id || selected->login != m_setupAccount->login
                || selected->server != m_setupAccount->server)
                return {};
            return [self] {
                if (self)
                    self->openRoute(QStringLiteral("/app/automation"));
            };
        };
        // One set-up page whatever the account: opened again, it takes the new arguments.
        pageKey = m_setupReplay ? key("replay", m_setupAccount) : QStringLiteral("setup");
        auto *shownSetup = qobject_cast<NativeSetupPage *>(m_page.data());
        if (!m_setupReplay && pageKey == m_pageKey && shownSetup) {
            shownSetup->reopen(m_accounts->session(), *catalog, m_setupAccount, connection());
            return;
        }
        if (auto *shownReplay = qobject_cast<TressaneReplayPage *>(m_page.data());
            m_setupReplay && pageKey == m_pageKey && shownReplay) {
            shownReplay->reopen(m_accounts->session(), *catalog, m_setupAccount);
            return;
        }
        make = [=, this]() -> std::pair<QWidget *, Shown> {
            if (m_setupReplay)
                return {new TressaneReplayPage(*m_clients.setup, m_accounts->session(), *catalog, m_setupAccount,
                                               back(&AccountWorkspace::m_setupAccount)),
                        Shown::replay};
            return {new NativeSetupPage(*m_clients.setup, m_accounts->session(), *catalog, m_setupAccount,
                                        back(&AccountWorkspace::m_setupAccount), connection(), {},
                                        this), // made in place: moved in, the whole page would be styled again
                    Shown::setup};
        };
    } else if (m_tressaneAccount && catalog) {
        if (const DezAccountRef own = catalog->account(m_tressaneAccount->id))
            m_tressaneAccount = own;
        pageKey = key("tressane", m_tressaneAccount);
        if (auto *shownTressane = qobject_cast<TressanePage *>(m_page.data()); pageKey == m_pageKey && shownTressane) {
            shownTressane->reopen(m_accounts->session(), *catalog, m_tressaneAccount);
            return;
        }
        make = [=, this]() -> std::pair<QWidget *, Shown> {
            if (!m_clients.tressaneControl)
                return {pending::tressanePage(m_tressaneAccount, back(&AccountWorkspace::m_tressaneAccount)),
                        Shown::tressane};
            return {new TressanePage(*m_clients.tressaneControl, m_accounts->session(), *catalog, m_tressaneAccount,
                                     back(&AccountWorkspace::m_tressaneAccount)),
                    Shown::tressane};
        };
    } else if (!catalog && m_accounts->loading() && !m_accounts->error()) {
        // Just for the very first read: once a catalog is there, a refresh keeps the page that
        // shows. An error leads past this branch to the account page, which tells the reason and
        // offers another check.
        pageKey = QStringLiteral("splash");
        make = [] { return std::pair<QWidget *, Shown>{new DezStartupSplash(QStringLiteral("Opening Kelvaro Dez…")),
                                                       Shown::splash}; };
    } else if (catalog && !m_showAccounts && m_accounts->session()) {
        // The selected account, or none: a member without a trading account still reaches billing,
        // the profile and the other sections that need no account.
        const DezAccountRef selected = m_accounts->selectedAccount();
        const auto session = m_accounts->session();
        // Whatever the host is bound to for life belongs in this key: session, id, login and
        // server. What may change under a living host, such as the section or the list of
        // accounts, stays out of it and goes in through setInputs().
        pageKey = QStringLiteral("workspace|%1").arg(quintptr(session.get()));
        if (selected)
            pageKey += u'|' + selected->id + u'|' + selected->login + u'|' + selected->server;
        // The common case after a refresh or a route: the workspace stays and just gets new
        // inputs, which carry the section and the route number.
        if (pageKey == m_pageKey && m_page) {
            if (auto *host = qobject_cast<RaduvideWorkspace *>(m_page.data()))
                host->setInputs(hostInputs(this, selected));
            return;
        }
        // Back from set-up with nothing changed in the key: the waiting workspace is brought up
        // again. If the account or session changed meanwhile, the keys differ, a new workspace is
        // made and showWidget() drops the waiting one.
        if (auto *host = qobject_cast<RaduvideWorkspace *>(m_kept.data()); host && pageKey == m_keptKey) {
            m_pageKey = pageKey;
            host->setInputs(hostInputs(this, selected));
            showKept();
            return;
        }
        make = [this, selected] {
            // Made in place: a whole workspace moved in afterwards is restyled under the window's sheet.
            return std::pair<QWidget *, Shown>{new RaduvideWorkspace(hostInputs(this, selected), this), Shown::accountPage};
        };
    } else {
        // The flag is part of the key because the page sets its title and heading from it while it
        // builds; a change of the flag alone sends the page no signal.
        pageKey = QStringLiteral("accounts|") + (m_showAccounts ? u'1' : u'0');
        make = [this] { return std::pair<QWidget *, Shown>{new AccountPage(this), Shown::accountPage}; };
    }
    if (pageKey == m_pageKey && m_page)
        return; // the page follows the controller itself
    // The new key is stored before the page is made, and the old one is passed on to showWidget(),
    // which keeps it beside a workspace left under set-up. That stored key is what the test for
    // the way back compares.
    const QString left = std::exchange(m_pageKey, pageKey);
    auto [widget, shown] = make();
    showWidget(widget, shown, left);
}

} // namespace dez

#include "moc_account_workspace.cpp"
