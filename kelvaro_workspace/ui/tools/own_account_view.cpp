/*
 * Turns the store's account data into settings fields and shows them with the account tab.
 * OwnAccountPage wraps the view, supplies a function that makes the fields anew, and starts the
 * loads; store changes and typing in the name field lead to refresh(), which calls that function
 * again. Saving a name runs as a detached coroutine that marks the page busy, sends the change,
 * reloads the account view and reports on the notice line. The coroutines hold the page and store
 * by QPointer and check them again after a wait before using them.
 */
#include "kelvaro_workspace/ui/tools/own_account_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/accounts/account_tab.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/social/account_deletion_page.h"
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

namespace {

const QString kAccountView = QStringLiteral("tools:/api/account");
const QString kSlots = QStringLiteral("account-slots");

// Gives an empty object while nothing is loaded, so the readers fall back to their defaults.
QJsonObject accountView(DezStore *store)
{
    const auto &data = store->resource(kAccountView)->data();
    return data ? *data : QJsonObject();
}

} // namespace

// Only a Failure is turned into a sentence for the caller; a store that is already gone ends the
// task silently.
QCoro::Task<> storeSignOut(QPointer<DezStore> store, std::function<void(const QString &)> tell)
{
    if (!store)
        co_return;
    try {
        auto leaving = store->signOut();
        co_await std::move(leaving);
    } catch (const Failure &failure) {
        if (tell)
            tell(failure.sentence());
    }
}

// The store must not be null here, as it is read directly. The callbacks run later and so guard
// the store and the context themselves.
AccountSettingsFields toolsAccountSettings(DezStore *store, QWidget *context, std::function<void()> hostSignOut,
                                           std::function<void(const QString &typed)> saveName,
                                           std::function<void(const QString &)> tell)
{
    AccountSettingsFields fields;
    QPointer<DezStore> held(store);
    QPointer<QWidget> where(context);
    const QJsonObject view = accountView(store);
    const QJsonObject member = object(view.value(u"member"));
    const QJsonObject profile = object(view.value(u"profile"));
    // The name is taken from the store's member first, then the view's member, then its profile.
    // If the first is empty and the second missing, a profile name of "Sam" is shown.
    fields.name = textValue(store->member() ? store->member()->value(u"name") : QJsonValue(), QString());
    if (fields.name.isEmpty())
        fields.name = textValue(member.value(u"name"), textValue(profile.value(u"name"), QString()));
    fields.onSaveName = std::move(saveName);
    fields.email = textValue(member.value(u"email"), textValue(profile.value(u"email"), QString()));
    // Elsewhere these two fields stay as a new AccountSettingsFields has them, while the callbacks
    // below are set in either case.
    if (nativeDesktop()) {
        fields.dark = store->dark();
        fields.sounds = store->sounds();
    }
    fields.onToggleTheme = [held] {
        if (held)
            held->toggleTheme();
    };
    fields.onSounds = [held](bool on) {
        if (held)
            held->setSounds(on);
    };
    fields.voice = store->soundVoice();
    fields.onVoice = [held](const QString &voice) {
        if (held)
            held->setSoundVoice(voice);
    };
    fields.onPrivacy = [where] {
        if (where)
            openWorkspacePage(where, [] { return new PrivacyPolicyPage; });
    };
    // Deletion is offered only to a signed-in member outside the preview; otherwise the callback
    // stays unset.
    if (store->signedIn() && !store->preview()) {
        fields.onDeleteAccount = [where, held] {
            if (where && held)
                openWorkspacePage(where, [held] { return new AccountDeletionPage(held); });
        };
    }
    // The host's way out replaces the store's. In that case tell is not used for signing out.
    if (hostSignOut)
        fields.onSignOut = std::move(hostSignOut);
    else
        fields.onSignOut = [held, tell] { startDetached(storeSignOut(held, tell)); };
    fields.signOutLabel = store->preview() ? QStringLiteral("Leave preview") : QStringLiteral("Sign out");
    return fields;
}

// m_fields has to be set before the body runs, since the card is built from its first result.
OwnAccountView::OwnAccountView(DezStore *store, std::function<AccountSettingsFields()> settings,
                               std::function<void(const QString &path)> openPath, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_fields(std::move(settings))
    , m_openPath(std::move(openPath))
{
    setObjectName(QStringLiteral("own-account"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_settings = new AccountSettingsCard(m_fields());
    // Whether a name may be saved depends on the typed text, so each edit asks for the fields
    // again.
    connect(m_settings->nameField(), &QLineEdit::textChanged, this, &OwnAccountView::refresh);
    m_tab = new AccountTab({}, m_settings, this);
    column->addWidget(m_tab);
    connect(store, &DezStore::changed, this, &OwnAccountView::refresh);
    refresh();
}

void OwnAccountView::refresh()
{
    if (!m_store)
        return;
    m_settings->setFields(m_fields());
    AccountTabInputs inputs;
    inputs.slots = m_store->resource(kSlots)->data();
    inputs.member = object(accountView(m_store).value(u"member"));
    inputs.openPath = m_openPath;
    m_tab->setInputs(std::move(inputs));
}

OwnAccountPage::OwnAccountPage(DezStore *store, std::function<void()> hostSignOut, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("own-account-page"));
    QPointer self(this);
    auto tellHere = [self](const QString &text) {
        if (self)
            self->tell(text);
    };
    // The save is started detached because a button's callback cannot wait for it.
    auto save = [self](const QString &typed) {
        if (self)
            startDetached(saveName(self, typed)); // the outcome is told on the page
    };
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    m_notice = new DezText(QString(), TextRole::bodyMedium, content);
    m_notice->setObjectName(QStringLiteral("own-account-notice"));
    m_notice->hide();
    column->addWidget(m_notice);
    QPointer<DezStore> held(store);
    // Only the billing path gets its own title; any other path opens as "Trading Accounts".
    auto open = [self, held](const QString &path) {
        if (self && held)
            startDetached(openWorkspace(self, held, path == u"/app/billing" ? QStringLiteral("Plans & Billing")
                                                                           : QStringLiteral("Trading Accounts"),
                                        path));
    };
    // Called for each refresh, and first from within the OwnAccountView constructor, when m_view
    // is still null. That is why m_view is tested below before its name field is read.
    auto settings = [self, hostSignOut = std::move(hostSignOut), save, tellHere]() {
        if (!self || !self->m_store)
            return AccountSettingsFields();
        AccountSettingsFields fields = toolsAccountSettings(self->m_store, self, hostSignOut, save, tellHere);
        // A name is saved only while nothing else is sent and it has text.
        if (self->m_busy || (self->m_view && self->m_view->settings()->nameField()->text().trimmed().isEmpty()))
            fields.onSaveName = nullptr;
        return fields;
    };
    m_view = new OwnAccountView(store, settings, open, content);
    column->addWidget(m_view);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Now that m_view is set, the fields are made again, this time with the check for an empty
    // name.
    m_view->refresh();
    startDetached(loadViews(self)); // failures live in the store's resources
}

// Reads self without a check at the start, so it must be called while the page lives, as the
// constructor does after setting m_view. A preview store loads nothing.
QCoro::Task<> OwnAccountPage::loadViews(QPointer<OwnAccountPage> self)
{
    QPointer<DezStore> store = self->m_store;
    if (!store || store->preview())
        co_return;
    const QString slotsPath = QStringLiteral("/api/accounts/summary");
    const QString accountPath = QStringLiteral("/api/account");
    // Both loads are started before the first wait, so the slots do not wait for the account.
    auto slots = store->load(kSlots, slotsPath, DezLoadOptions{false, true, std::nullopt, std::nullopt});
    auto account = store->load(kAccountView, accountPath);
    co_await std::move(account);
    if (self && store) {
        QLineEdit *name = self->m_view->settings()->nameField();
        const QJsonObject view = accountView(store);
        // Fills the name only into an empty field, so that text typed during the load is not
        // overwritten.
        if (name->text().isEmpty())
            name->setText(textValue(object(view.value(u"member")).value(u"name"),
                                    textValue(object(view.value(u"profile")).value(u"name"), QString())));
    }
    co_await std::move(slots);
}

QString OwnAccountPage::notice() const
{
    // Asks for visibility relative to the page, so a notice counts even while the page itself is
    // not on screen.
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

void OwnAccountPage::tell(const QString &text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

QCoro::Task<> OwnAccountPage::saveName(QPointer<OwnAccountPage> self, QString typed)
{
    // The busy flag turns away a second save while one is on its way, and a name of only spaces is
    // not sent.
    if (!self || self->m_busy || !self->m_store || typed.trimmed().isEmpty())
        co_return;
    QPointer<DezStore> store = self->m_store;
    // Set before the refresh, which then withdraws the save callback from the card.
    self->m_busy = true;
    self->m_view->refresh();
    QString outcome;
    try {
        // Named before each await: g++ 12 destroys temporaries of an await expression twice.
        const QString path = QStringLiteral("/api/account");
        QJsonObject body;
        // The name is sent without outer spaces: "  Sam " becomes "Sam".
        body.insert(QStringLiteral("name"), typed.trimmed());
        auto sent = store->api()->patch(path, body);
        const QJsonObject answer = co_await std::move(sent);
        const QString saved = QStringLiteral("Name saved.");
        outcome = textValue(answer.value(u"message"), saved);
        // The store may have gone during the request. The reload brings the saved name into the
        // view before the outcome is told.
        if (store) {
            auto reload = store->load(kAccountView, path, DezLoadOptions{false, true, std::nullopt, std::nullopt});
            co_await std::move(reload);
        }
    } catch (const DezApiError &error) {
        // An API error becomes the notice text, so the steps below still run and the page leaves
        // its busy state.
        outcome = error.message();
    }
    if (!self)
        co_return;
    // Cleared before the refresh, or the card would be left without its save callback.
    self->m_busy = false;
    self->tell(outcome);
    self->m_view->refresh();
}

} // namespace dez

#include "moc_own_account_view.cpp"
