/*
 * Keeps a signed-in member on the registration journey until the account answer says approved,
 * then swaps in the account home. A session change runs through sessionChanged() to open(), which
 * starts openStore(); the store that comes back signals changes to refresh(), and refresh() picks
 * the page from the error, the store, the approval and the member, in that order. m_generation
 * ties an opening to its answer, so a late one is dropped. Approval and home last until the member
 * changes or signs out.
 */
#include "kelvaro_dez_next/home/member_enrollment_gate.h"

#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/home/registration_onboarding.h"
#include "kelvaro_dez_next/raduvide/raduvide_store.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace dez {

namespace {
// Must stay equal to the key in registration_onboarding.cpp, whose forced load fills the resource
// that refresh() reads here.
const QString kAccountKey = QStringLiteral("tools:/api/account");
const QString kCheckFailed = QStringLiteral(
    "Your registration status could not be checked. Retry to load your referral request. Your sign-in has been kept.");
const QString kReopen = QStringLiteral("Reopen your signed-in account.");
} // namespace

OnboardingExempt::OnboardingExempt(bool exempt, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_exempt(exempt)
    , m_child(child)
{
    setObjectName(QStringLiteral("onboarding-exempt"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The marker becomes the child's Qt parent, so deleting the marker takes the whole account
    // home with it.
    child->setParent(this);
    column->addWidget(child);
}

void OnboardingExempt::setExempt(bool exempt)
{
    m_exempt = exempt;
}

// Starts at the widget itself and climbs; the first marker decides, so an inner one set to false
// wins over an outer one set to true.
bool OnboardingExempt::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *marker = qobject_cast<const OnboardingExempt *>(w))
            return marker->exempt();
    }
    return false;
}

MemberEnrollmentGate::MemberEnrollmentGate(AuthController *auth, WorkspaceBuilder workspace,
                                           RaduvideStoreOptions storeOptions, QWidget *parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_workspace(std::move(workspace))
    , m_storeOptions(std::move(storeOptions))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("enrollment-gate"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(m_auth, &AuthController::changed, this, &MemberEnrollmentGate::sessionChanged);
    sessionChanged();
}

MemberEnrollmentGate::~MemberEnrollmentGate()
{
    m_disposed = true;
    ++m_generation;
    disconnect(m_auth, nullptr, this, nullptr);
    disposeStore();
}

QWidget *MemberEnrollmentGate::current() const
{
    return m_stack->currentWidget();
}

// The role must be the exact text admin, or chat_team the number 1 or true. A member with another
// role and chat_team 1 is exempt through the number; chat_team "1" as text matches neither test
// and gives false.
bool MemberEnrollmentGate::exemptMember(const QJsonObject &member)
{
    const QJsonValue team = member.value(QStringLiteral("chat_team"));
    return member.value(QStringLiteral("role")) == QJsonValue(QStringLiteral("admin"))
        || (team.isDouble() && team.toDouble() == 1) || (team.isBool() && team.toBool());
}

void MemberEnrollmentGate::sessionChanged()
{
    if (m_auth->checking())
        return;
    const std::shared_ptr<const AuthSession> session = m_auth->sessionRecord();
    if (session == m_session)
        return;
    const bool sameMember = session && m_session && session->identity.id == m_session->identity.id;
    if (m_approved && sameMember) {
        m_session = session;
        return;
    }
    // For the same member, not yet approved, the store and page stay, so an open form can be
    // handed to the new store. For another member, or none, the store must go before open(), or
    // refresh() would draw the former member's data.
    if (!sameMember) {
        disposeStore();
        m_approved = false;
        m_exempt = false;
        if (m_home) {
            m_stack->removeWidget(m_home);
            m_home->deleteLater();
        }
    }
    m_session = session;
    open();
}

void MemberEnrollmentGate::disposeStore()
{
    disconnect(m_storeConnection);
    if (m_store)
        m_store->dispose();
    m_store.reset();
}

bool MemberEnrollmentGate::stillCurrent(quint64 generation, const std::shared_ptr<const AuthSession> &session) const
{
    return !m_disposed && generation == m_generation && m_auth->sessionRecord() == session && !m_auth->checking();
}

void MemberEnrollmentGate::open()
{
    // Outdates the opening before it: if a first call takes 4 and a retry takes 5, the answer for
    // 4 no longer matches m_generation and its store is disposed.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    // Runs with m_loading already set: without a store it shows the splash, with one kept from
    // before it leaves the onboarding page up but disabled.
    refresh();
    if (!m_session)
        return; // the splash stays
    startDetached(openStore(QPointer(this), generation, m_session));
}

// Static, with its arguments copied into the coroutine, so it can outlive the gate; after the wait
// it must test self before it reads a member.
QCoro::Task<> MemberEnrollmentGate::openStore(QPointer<MemberEnrollmentGate> self, quint64 generation,
                                              std::shared_ptr<const AuthSession> session)
{
    RaduvideStoreOptions options = self->m_storeOptions;
    options.enrollmentOnly = true;
    // The tests hold a weak pointer: the store may outlive the gate by a moment.
    options.isSessionCurrent = [self, generation, session] { return self && self->stillCurrent(generation, session); };
    AuthController *auth = self->m_auth;
    QPointer<AuthController> authGuard(auth);
    options.onEndSession = [authGuard, session](bool expired) {
        return AuthController::signOutIfCurrent(authGuard, session, expired);
    };
    std::shared_ptr<RaduvideStore> store;
    bool failed = false;
    try {
        auto creating = createRaduvideStore(std::nullopt, options.isSessionCurrent, AccountHook(), *session, options);
        store = co_await std::move(creating);
    } catch (const std::exception &) {
        // Any failure of the open is the one sentence below; the sign-in is kept.
        failed = true;
    }
    // Comes before the failure branch, so an outdated opening that failed cannot put its error
    // over a newer one. A store that arrives too late is disposed here, since m_store will not
    // take it.
    if (!self || self->m_disposed || generation != self->m_generation) {
        if (store)
            store->dispose();
        co_return;
    }
    if (failed) {
        self->m_loading = false;
        self->m_error = kCheckFailed;
        self->refresh();
        co_return;
    }
    // The generation can still match when the controller has begun a new check or holds another
    // record: sessionChanged() returns early during a check, without raising the number.
    if (!self->stillCurrent(generation, session)) {
        store->dispose();
        co_return;
    }
    // Held until refresh() has moved the onboarding page and its form to the new store; disposed
    // earlier, it would still be in use by them.
    std::shared_ptr<RaduvideStore> previous = std::move(self->m_store);
    disconnect(self->m_storeConnection);
    self->m_store = store;
    self->m_loading = false;
    self->m_storeConnection = connect(store.get(), &DezStore::changed, self.data(), &MemberEnrollmentGate::refresh);
    self->refresh();
    if (previous) {
        // After the next frame, so nothing drawn from it is left on screen.
        QTimer::singleShot(0, [previous] { previous->dispose(); });
    }
}

void MemberEnrollmentGate::showWidget(QWidget *widget, Shown shown)
{
    m_shown = shown;
    // Takes over the widget. The previous page is deleted from the event loop, because the call
    // may come from a click on that page's own button, as with "Try again".
    if (widget != m_home && m_page != widget) {
        if (m_page) {
            m_stack->removeWidget(m_page);
            m_page->deleteLater();
        }
        m_page = widget;
        m_stack->addWidget(widget);
    }
    m_stack->setCurrentWidget(widget);
    if (widget == m_home && m_page) {
        m_stack->removeWidget(m_page);
        m_page->deleteLater();
    }
}

void MemberEnrollmentGate::refresh()
{
    if (m_disposed)
        return;
    auto showHome = [this] {
        if (!m_home) {
            QWidget *home = m_workspace ? m_workspace() : new QWidget;
            m_home = new OnboardingExempt(m_exempt, home, this);
            m_stack->addWidget(m_home);
        }
        m_home->setExempt(m_exempt);
        showWidget(m_home, Shown::home);
    };

    // Tested before the store: a failed reopening for the same member shows the error even though
    // the earlier store is still held.
    if (m_error) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("registration-failed"));
        auto *column = new QVBoxLayout(page);
        column->addStretch();
        auto *title = new DezText(QStringLiteral("Your Dez registration"), TextRole::headlineSmall, page);
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        auto *line = new DezText(*m_error, TextRole::bodyMedium, page);
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line);
        auto *retry = new QPushButton(QStringLiteral("Try again"), page);
        connect(retry, &QPushButton::clicked, this, &MemberEnrollmentGate::open);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        auto *signOut = new QPushButton(QStringLiteral("Sign out"), page);
        connect(signOut, &QPushButton::clicked, this, [this] { startDetached(m_auth->signOut()); });
        column->addWidget(signOut, 0, Qt::AlignHCenter);
        column->addStretch();
        showWidget(page, Shown::failed);
        return;
    }
    if (!m_store) {
        if (m_shown != Shown::splash || !m_page)
            showWidget(new DezStartupSplash(QStringLiteral("Opening Kelvaro Dez…")), Shown::splash);
        return;
    }
    if (m_approved) {
        showHome();
        return;
    }
    const std::shared_ptr<Resource> resource = m_store->resource(kAccountKey);
    const QJsonObject answer = resource->data().value_or(QJsonObject());
    const QJsonObject member = object(answer.value(QStringLiteral("member")));
    // An empty member, as before the first answer, passes this test and falls to the onboarding
    // page below; a filled one must carry the session's own id.
    if (!member.isEmpty() && m_session && member.value(QStringLiteral("id")) != QJsonValue(m_session->identity.id)) {
        if (m_shown != Shown::otherMember) {
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            auto *line = new DezText(kReopen, TextRole::bodyMedium, page);
            line->setAlignment(Qt::AlignCenter);
            column->addWidget(line);
            showWidget(page, Shown::otherMember);
        }
        return;
    }
    if (textValue(member.value(QStringLiteral("status"))) != QStringLiteral("approved")) {
        const bool busy = m_loading || m_auth->checking();
        auto *onboarding = qobject_cast<RegistrationOnboarding *>(m_page.data());
        if (m_shown == Shown::onboarding && onboarding && onboarding->store() != m_store.get()) {
            // A new store for the same member: the screen follows it, and an open form keeps
            // what was typed.
            onboarding->setStore(m_store);
            onboarding->setBusy(busy);
        } else if (m_shown != Shown::onboarding || !onboarding) {
            QPointer<AuthController> auth(m_auth);
            onboarding = new RegistrationOnboarding(m_store, m_session ? m_session->identity.name : QString(), busy,
                                                    [auth] {
                                                        if (auth)
                                                            startDetached(auth->signOut());
                                                    });
            showWidget(onboarding, Shown::onboarding);
        } else {
            onboarding->setBusy(busy);
        }
        // In the member's own light or dark choice, which the store keeps.
        installDezTheme(onboarding, dezTheme(m_store->dark(), desktopPointer(), runningPlatform()));
        return;
    }
    // Latched: later store changes go straight to the home, even if the status moves away from
    // approved, and the exemption is not worked out again until the member changes.
    m_approved = true;
    m_exempt = exemptMember(member);
    showHome();
}

} // namespace dez

#include "moc_member_enrollment_gate.cpp"
