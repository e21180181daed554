/*
 * Decides when the set-up path is shown and which pages it offers, and draws that path from the
 * account setup answer read through the store. The free functions judge billing data alone; the
 * widget holds the last answer or failure and rebuilds its single body from them. Showing the
 * widget, resuming the app, a retry, a closed page and a poll timer lead to the same guarded read,
 * which redraws and arms the timer again. Pages and the server change run as coroutines that mark
 * the widget as covered until they close, then read the status again.
 */
#include "kelvaro_workspace/ui/shell/workspace_onboarding.h"

#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/shell/onboarding_journey.h"
#include "kelvaro_workspace/ui/shell/onboarding_journey_data.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kOnbTerminalGlyph = 0xE30A;  // Material "computer"
constexpr char32_t kOnbFlowGlyph = 0xE6E1;      // Material "show_chart"
constexpr char32_t kOnbCalendarGlyph = 0xE878;  // Material "event"
constexpr char32_t kOnbFeedGlyph = 0xE0E5;      // Material "dynamic_feed"
constexpr char32_t kOnbChatGlyph = 0xE0B7;      // Material "chat"

// Without billing the result is an empty object, so a lookup such as "active" gives an undefined
// value that compares unequal to true.
QJsonObject onbAccessOf(const std::optional<QJsonObject> &billing)
{
    return billing ? object(billing->value(u"access")) : QJsonObject();
}

// Only the path part is compared, so "/app/billing?tab=1" still gives "Plans & Billing". An empty
// result is an answer too: open() takes it as the signal to call onReady.
std::optional<QString> onbTitleOf(const QString &path)
{
    const QString part = QUrl(path).path();
    if (part == u"/app/accounts")
        return QStringLiteral("Trading accounts");
    if (part == u"/app/billing")
        return QStringLiteral("Plans & Billing");
    if (part == u"/app/automation")
        return QStringLiteral("MT5 Connection");
    if (part == u"/app/fund")
        return QStringLiteral("Private fund");
    return std::nullopt;
}

} // namespace

// Hands out a reference to one set shared by the whole process, so a choice added by one caller is
// seen by the others. It starts empty with each run.
QSet<QString> &freeTerminalChoices()
{
    static QSet<QString> members;
    return members;
}

bool anyAccountConnected(const std::optional<QJsonObject> &billing)
{
    if (!billing)
        return false;
    for (const QJsonObject &account : objects(billing->value(u"accounts"))) {
        const QJsonValue connected = account.value(u"connected");
        // Accepts a JSON true or the number 1; a string "1" or any other number does not count as
        // connected.
        if (connected == QJsonValue(true) || (connected.isDouble() && connected.toDouble() == 1))
            return true;
    }
    return false;
}

// The order of the checks is the rule here. With no billing yet, a path already shown stays up,
// while one not yet shown does not appear; with billing, it appears only when no account is
// connected.
bool setupPathStands(const std::optional<QJsonObject> &billing, bool freeTerminalChosen, bool left, bool preview, bool shown,
                     bool exempt)
{
    if (left || preview || exempt)
        return false;
    const QJsonObject access = onbAccessOf(billing);
    // The free terminal choice ends the path only while referral is true and active is not. Once
    // active turns true the choice is ignored and the checks below decide.
    if (freeTerminalChosen && access.value(u"referral") == QJsonValue(true) && access.value(u"active") != QJsonValue(true))
        return false;
    // Keeps a visible path in place after an account connects, so it ends through one of the exits
    // above and not by vanishing between two billing reads.
    if (shown)
        return true;
    if (!billing)
        return false;
    return !anyAccountConnected(billing);
}

// Feed is offered in all cases; the three market pages need active or referral access. For
// example, empty billing with a chat action gives two pages, Feed and Chat.
QList<SetupPathPage> setupPathPages(const std::optional<QJsonObject> &billing, std::function<void()> chatAction,
                                    std::function<void()> freeTerminalAction)
{
    QList<SetupPathPage> pages;
    const QJsonObject access = onbAccessOf(billing);
    if (access.value(u"active") == QJsonValue(true) || access.value(u"referral") == QJsonValue(true)) {
        // The action is filled in only for a chart-only terminal. Otherwise it is empty, and the
        // click handler in render() falls back to opening the path.
        pages << SetupPathPage{QStringLiteral("Terminal"), QStringLiteral("Charts, indicators, drawings and alerts"), kOnbTerminalGlyph,
                               QStringLiteral("/app/terminal"),
                               terminalChartOnly(billing) ? std::move(freeTerminalAction) : std::function<void()>()};
        pages << SetupPathPage{QStringLiteral("Order Flow Studio"), QStringLiteral("Live order flow: stop zones, big trades, walls"),
                               kOnbFlowGlyph, QStringLiteral("/app/order-flow"), {}};
        pages << SetupPathPage{QStringLiteral("Smart Calendar"), QStringLiteral("The news that moves your market"), kOnbCalendarGlyph,
                               QStringLiteral("/app/smart-calendar"), {}};
    }
    pages << SetupPathPage{QStringLiteral("Feed"), QStringLiteral("Traders’ posts and trades"), kOnbFeedGlyph, QStringLiteral("/app/feed"), {}};
    // Chat has an empty path and can open only through its action, so without one the page is left
    // out.
    if (chatAction)
        pages << SetupPathPage{QStringLiteral("Chat"), QStringLiteral("Members and the Kelvaro Team"), kOnbChatGlyph, QString(),
                               std::move(chatAction)};
    return pages;
}

WorkspaceOnboarding::WorkspaceOnboarding(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("workspace-onboarding"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // The key must match the one refreshTask() reads under. A cached answer then lets the first
    // render() draw the journey at once in place of the splash.
    if (m_in.store) {
        const auto &cached = m_in.store->resource(QStringLiteral("account-setup:") + m_in.store->accountId())->data();
        if (cached)
            m_answer = *cached;
    }
    // Single shot, because each finished read sets a new delay from its own answer.
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, [this] { startDetached(refresh()); }); // a failed read shows in the screen
    // The signal reports changes only, so the present state has to be taken once here;
    // refreshTask() stops early while this is false.
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &WorkspaceOnboarding::lifecycleChanged);
    render();
}

WorkspaceOnboarding::~WorkspaceOnboarding()
{
    m_poll.stop();
    QObject::disconnect(m_lifecycle);
}

void WorkspaceOnboarding::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QPointer self(this);
    // The zero timer runs the read from the event loop after the show event has returned, so
    // render() does not swap the body in the middle of it.
    QTimer::singleShot(0, this, [self] {
        if (self)
            startDetached(self->refresh()); // a failed read shows in the screen
    });
}

// Leaving the resumed state cancels the pending poll, and coming back reads at once. A read
// already under way still finishes, but it does not arm the timer while the app is not resumed.
void WorkspaceOnboarding::lifecycleChanged(AppLifecycleState state)
{
    m_resumed = state == AppLifecycleState::resumed;
    m_poll.stop();
    if (m_resumed)
        startDetached(refresh()); // a failed read shows in the screen
}

// Redraws from the answer already held; no new read is started.
void WorkspaceOnboarding::setPages(QList<SetupPathPage> pages)
{
    m_in.pages = std::move(pages);
    render();
}

// The answer may carry the journey under its own key or be the journey itself. A missing or empty
// inner object falls back to the whole answer, and no answer gives an empty object.
QJsonObject WorkspaceOnboarding::journey() const
{
    if (!m_answer)
        return {};
    const QJsonObject inner = object(m_answer->value(u"journey"));
    return inner.isEmpty() ? *m_answer : inner;
}

int WorkspaceOnboarding::pollDelayMs(const QJsonObject &journey, bool covered)
{
    const std::optional<double> after = number(journey.value(u"pollAfter"));
    // The finite check comes before the cast to int, which is undefined for NaN or infinity.
    // Examples: 12.7 gives 12 seconds, 2 gives 5, 90 gives 60, and a missing value gives 30.
    const int seconds = int(std::clamp(after && std::isfinite(*after) ? std::trunc(*after) : 30.0, 5.0, 60.0));
    if (covered)
        return 30000;
    const QJsonValue state = journey.value(u"state");
    // These two states raise short delays to 30 seconds but leave longer ones alone: a pollAfter
    // of 10 gives 30000 ms, 45 gives 45000 ms.
    if ((state == QJsonValue(QStringLiteral("action_required")) || state == QJsonValue(QStringLiteral("needs_attention")))
        && seconds < 30)
        return 30000;
    return seconds * 1000;
}

QCoro::Task<> WorkspaceOnboarding::refresh()
{
    return refreshTask(QPointer(this));
}

// Takes the guard by value so that it lives in the coroutine frame and can tell, after the wait,
// whether the widget is gone.
QCoro::Task<> WorkspaceOnboarding::refreshTask(QPointer<WorkspaceOnboarding> self)
{
    // One read at a time: a call made during a read is dropped, not queued.
    if (!self || !self->isVisible() || self->m_reading || !self->m_in.store)
        co_return;
    self->m_poll.stop();
    if (!self->m_resumed)
        co_return;
    self->m_reading = true;
    QPointer<DezStore> store = self->m_in.store;
    // Owner and account are copied before the wait so that same() can spot a switch made
    // meanwhile. A late answer for the former account is then discarded.
    const QString owner = store->owner();
    const QString accountId = store->accountId();
    const auto same = [&] { return self && self->isVisible() && store && store->owner() == owner && store->accountId() == accountId; };
    try {
        auto reading = store->readView(QStringLiteral("account-setup:") + accountId, QStringLiteral("/api/accounts/setup"), true,
                                       std::chrono::seconds(5));
        const QJsonObject answer = co_await std::move(reading);
        if (same()) {
            self->m_answer = answer;
            self->m_failure.reset();
            self->m_blocked = false;
        }
    } catch (const std::exception &failure) {
        // m_answer is kept on failure, so a journey already drawn stays on screen; the failure
        // screen appears only when no answer was ever held.
        if (same()) {
            const auto *api = dynamic_cast<const DezApiError *>(&failure);
            const auto *known = dynamic_cast<const Failure *>(&failure);
            self->m_failure = api ? api->message() : known ? known->sentence() : QString::fromUtf8(failure.what());
            // A 403 or 409 adds the "Open Trading accounts" button to the failure screen.
            self->m_blocked = api && (api->status() == 403 || api->status() == 409);
        }
    }
    if (!self)
        co_return;
    // Cleared outside same(), even when the result was discarded. If it stayed set, the guard at
    // the top would turn away all later reads.
    self->m_reading = false;
    self->render();
    // Armed only after the read has ended, so polls cannot overlap. When hidden or not resumed the
    // chain stops here until something else calls refresh().
    if (self->isVisible() && self->m_resumed)
        self->m_poll.start(pollDelayMs(self->journey(), self->m_covered));
}

// A path without a title here leaves the set-up path: "/app/feed" calls onReady, while
// "/app/billing" opens over this widget.
void WorkspaceOnboarding::open(const QString &path)
{
    const std::optional<QString> title = onbTitleOf(path);
    if (!title) {
        if (m_in.onReady)
            m_in.onReady();
        return;
    }
    startDetached(over(QPointer(this), *title, path)); // the router never throws
}

QCoro::Task<> WorkspaceOnboarding::over(QPointer<WorkspaceOnboarding> self, QString title, QString path)
{
    if (!self || self->m_covered)
        co_return;
    // While set, further opens and server changes are ignored and polling slows to 30 seconds.
    self->m_covered = true;
    QPointer<DezStore> store = self->m_in.store;
    auto opening = openWorkspace(self, store, std::move(title), std::move(path));
    co_await std::move(opening);
    if (!self)
        co_return;
    self->m_covered = false;
    // The closed page may have changed the plan or the accounts, so billing and setup status are
    // both read again.
    if (self->isVisible() && store) {
        DezLoadOptions options;
        options.force = true;
        options.background = true;
        startDetached(store->load(QStringLiteral("billing"), QStringLiteral("/api/billing"), options)); // kept in the view
        startDetached(self->refresh()); // a failed read shows in the screen
    }
}

// Shares m_covered with over(), so a server change and an opened page exclude each other.
QCoro::Task<> WorkspaceOnboarding::changeServerTask(QPointer<WorkspaceOnboarding> self, bool refused)
{
    if (!self || self->m_covered || !self->m_in.changeServer)
        co_return;
    self->m_covered = true;
    auto changing = self->m_in.changeServer(self, self->m_in.store, refused);
    const ServerChangeClosed closed = co_await std::move(changing);
    if (!self)
        co_return;
    // Must be cleared before the open() below, since over() returns at once while it is set.
    self->m_covered = false;
    if (!self->isVisible())
        co_return;
    if (closed.serverChanged && self->m_in.store) {
        // Once more after the page: the slots may have moved on while it was open.
        DezLoadOptions options;
        options.force = true;
        startDetached(self->m_in.store->load(QStringLiteral("account-slots"), QStringLiteral("/api/accounts/summary"),
                                             options)); // the slots view shows its own failure
    }
    // Trading accounts opens over the set-up path like its other pages, which reads again once it closes.
    if (closed.openAccounts)
        self->open(QStringLiteral("/app/accounts"));
    else
        startDetached(self->refresh()); // a failed read shows in the screen
}

void WorkspaceOnboarding::render()
{
    if (m_body) {
        m_body->hide();
        // Deferred deletion keeps the old body alive until control is back in the event loop, so a
        // button whose click led here is not destroyed inside its own handler. Hiding it first
        // takes it out of the layout right away.
        m_body->deleteLater();
    }
    QPointer self(this);
    QWidget *body = nullptr;
    if (!m_answer && !m_failure) {
        body = new DezStartupSplash(QStringLiteral("Checking your account setup…"));
    } else if (!m_answer) {
        body = new QWidget;
        body->setObjectName(QStringLiteral("setup-path-failure"));
        auto *v = new QVBoxLayout(body);
        v->setSpacing(12);
        v->addStretch(1);
        auto *text = new DezText(QStringLiteral("Your setup status could not be read. ") + *m_failure, TextRole::bodyLarge);
        text->setObjectName(QStringLiteral("setup-path-failure-text"));
        text->setAlignment(Qt::AlignHCenter);
        v->addWidget(text);
        auto *again = new QPushButton(QStringLiteral("Try again"));
        again->setObjectName(QStringLiteral("setup-path-retry"));
        setKitButtonLook(again, KitButtonLook::filled);
        connect(again, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(self->refresh()); // a failed read shows in the screen
        });
        v->addWidget(again, 0, Qt::AlignHCenter);
        if (m_blocked) {
            auto *accounts = new QPushButton(QStringLiteral("Open Trading accounts"));
            accounts->setObjectName(QStringLiteral("setup-path-accounts"));
            setKitButtonLook(accounts, KitButtonLook::outlined);
            connect(accounts, &QPushButton::clicked, this, [self] {
                if (self)
                    self->open(QStringLiteral("/app/accounts"));
            });
            v->addWidget(accounts, 0, Qt::AlignHCenter);
        }
        auto *out = new QPushButton(QStringLiteral("Sign out"));
        out->setObjectName(QStringLiteral("setup-path-sign-out"));
        setKitButtonLook(out, KitButtonLook::text);
        // The handler calls its own copy and so does not reach into this widget.
        const auto signOut = m_in.onSignOut;
        connect(out, &QPushButton::clicked, this, [signOut] {
            if (signOut)
                signOut();
        });
        v->addWidget(out, 0, Qt::AlignHCenter);
        v->addStretch(1);
    } else {
        const QJsonObject j = journey();
        const bool refused = signInRefused(j);
        // A key present in the journey wins even when its value is null; the input value serves
        // only when the key is absent.
        const QJsonValue login = j.contains(u"login") ? j.value(u"login") : QJsonValue(m_in.login);
        const QJsonValue server = j.contains(u"server") ? j.value(u"server") : QJsonValue(m_in.server);
        OnboardingJourneyData data = setupJourney(
            j, login, m_in.name,
            [self, refused] {
                if (self)
                    startDetached(changeServerTask(self, refused)); // the page shows its own failures
            },
            m_in.onReady,
            [self](const QString &path) {
                if (self)
                    self->open(path);
            },
            server);
        QList<JourneyOpenPage> pages;
        for (const SetupPathPage &page : m_in.pages) {
            // Copied because setPages() can replace the list while a button of the old body still
            // exists.
            const SetupPathPage held = page;
            pages << JourneyOpenPage{page.label, page.detail, page.icon, [self, held] {
                                         if (!self)
                                             return;
                                         // The action goes before the path, and a page with
                                         // neither does nothing. The path goes straight to over(),
                                         // because open() would answer "/app/terminal" with
                                         // onReady.
                                         if (held.onOpen)
                                             held.onOpen();
                                         else if (!held.path.isEmpty())
                                             startDetached(over(self, held.label, held.path)); // the router never throws
                                     }};
        }
        body = new OnboardingJourney(std::move(data), std::move(pages),
                                     [self] {
                                         if (self)
                                             self->open(QStringLiteral("/app/fund"));
                                     },
                                     m_in.onHelp, m_in.onSignOut);
    }
    // The body was created without a parent; adding it to the layout makes this widget its owner.
    m_column->addWidget(body);
    m_body = body;
}

} // namespace dez
