/*
 * Keeps a small power switch in step with one account's Tressane status and turns a press into a
 * pause, a review, a page or a callback. Status comes in by timed reads, live pushes and the
 * answer to a pause; each is worked into m_status, checked against an awaited pause, drawn by
 * refresh() and published to the store's resource. An awaited pause is held as a target revision,
 * which also speeds up the timer for a while. The coroutines compare account, owner and session
 * after a wait, so an answer for an earlier sign-in is dropped.
 */
#include "kelvaro_workspace/ui/bots/tressane_power_pill.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/tressane/tressane_events.h"
#include "kelvaro_workspace/core/tressane/tressane_progress.h"
#include "kelvaro_workspace/core/tressane/tressane_workspace_model.h"
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"

#include <QHBoxLayout>

#include <cmath>

namespace dez {

namespace {
constexpr int kSlowPollMs = 30000;
constexpr int kFastPollMs = 1000;
// At one second each, the quick reads cover roughly the first 20 seconds after a pause; after that
// the slow interval applies even if the pause is still awaited.
constexpr int kFastPolls = 20;
constexpr int kNoticeMs = 8000;

// A static inside the function is built on first use, so a builder can be registered from any
// file's start-up code without depending on initialisation order. It is empty until then, and
// openPage() tests for that.
TressanePageBuilder &pageBuilder()
{
    static TressanePageBuilder builder;
    return builder;
}

QString resourceKey(const DezStore *store)
{
    return QStringLiteral("tressane:") + store->accountId();
}

// The revision a pause must reach: the status's own, read as a whole number, plus one.
qint64 nextPauseRevision(const QJsonObject &status)
{
    // Revision 7 gives 8, and 7.9 is cut to 7 and also gives 8. A revision that cannot be read as
    // a number counts as 0, so the target is 1.
    const std::optional<double> n = number(status.value(u"revision"));
    return (n ? static_cast<qint64>(std::trunc(*n)) : 0) + 1;
}
} // namespace

void setTressanePageBuilder(TressanePageBuilder builder)
{
    pageBuilder() = std::move(builder);
}

TressanePowerPill::TressanePowerPill(DezStore *store, bool selected, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_selected(selected)
    , m_onOpen(std::move(onOpen))
    , m_switch(new BotPowerSwitch(this))
{
    setObjectName(QStringLiteral("tressane-power-pill"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_switch);
    // One shot at a time: pollOnce() starts the timer again after its read, so a slow read cannot
    // be overtaken by further ticks and the wait is chosen anew each time.
    m_timer.setSingleShot(true);
    QPointer self(this);
    connect(&m_timer, &QTimer::timeout, this, [self] {
        if (self)
            startDetached(self->pollOnce());
    });
    // The first callback asks for a whole new read; the second carries a partial update that is
    // applied to the status already held.
    m_events = new TressaneEvents(
        store,
        [self] {
            if (self)
                startDetached(self->load());
        },
        [self](QJsonObject push) {
            if (!self)
                return;
            self->m_status = applyTressanePush(self->m_status, push);
            // Acknowledge before refresh: otherwise the label would still say "Confirming" for a
            // pause this very push has confirmed.
            self->acknowledgePause();
            self->refresh();
            self->publish(self->m_status);
        },
        this);
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [self](AppLifecycleState state) {
        if (!self)
            return;
        // Set before anything else, because schedule() reads it. A task that ends while the
        // application is in the background therefore cannot start the timer again.
        self->m_resumed = state == AppLifecycleState::resumed;
        if (self->m_resumed) {
            startDetached(self->load());
            self->schedule();
        } else {
            self->m_timer.stop();
        }
    });
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    refresh();
    startDetached(load());
    schedule();
}

TressanePowerPill::~TressanePowerPill()
{
    m_timer.stop();
    m_events->dispose();
}

void TressanePowerPill::setSelected(bool selected, std::function<void()> onOpen)
{
    // Replaced even when the selection is unchanged, since an unselected pill may be handed a
    // different Bot to open. The early return below merely saves the redraw.
    m_onOpen = std::move(onOpen);
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh();
}

std::optional<int> TressanePowerPill::pollInterval() const
{
    return m_timer.isActive() ? std::optional<int>(m_timer.interval()) : std::nullopt;
}

bool TressanePowerPill::enabled() const
{
    // Compared with a JSON true, so a missing value, null, 1 or the text "true" all count as off.
    return m_status.value(u"enabled") == QJsonValue(true);
}

bool TressanePowerPill::confirming() const
{
    return m_status.value(u"pending") == QJsonValue(true) || m_pendingPauseRevision.has_value();
}

void TressanePowerPill::publish(const QJsonObject &answer)
{
    if (m_store && !m_store->accountId().isEmpty())
        m_store->updateResource(resourceKey(m_store), answer);
}

void TressanePowerPill::acknowledgePause()
{
    // The revision is dropped once the status proves the pause, and that ends both the quick
    // polling and the "Confirming" label.
    if (m_pendingPauseRevision && tressanePauseConfirmed(m_status, *m_pendingPauseRevision))
        m_pendingPauseRevision.reset();
}

void TressanePowerPill::schedule()
{
    m_timer.stop();
    if (!m_resumed || !m_store || m_store->preview())
        return;
    int wait = kSlowPollMs;
    if (m_pendingPauseRevision && m_fastPolls < kFastPolls) {
        // Counted when the timer is started, not when a read succeeds. With the count at 0, twenty
        // calls in a row wait 1000 ms and the next one waits 30000 ms; a call from a lifecycle
        // change uses up one as well.
        ++m_fastPolls;
        wait = kFastPollMs;
    }
    m_timer.start(wait);
}

QCoro::Task<> TressanePowerPill::pollOnce()
{
    QPointer self(this);
    // A pill under another page, or outside any, keeps its timer without reading.
    if (DezPageStack::of(this) && !DezPageStack::covered(this))
        co_await load();
    // The pill may have been destroyed during the read, so members are reached through the guarded
    // pointer from here on.
    if (self)
        self->schedule();
}

QCoro::Task<> TressanePowerPill::load()
{
    if (!m_store || m_store->preview())
        co_return;
    // However many requests arrive during a read, they fold into one further read after it. That
    // read starts later than the requests did, so it cannot miss the change that caused them.
    if (m_loading) {
        m_reloadQueued = true;
        co_return;
    }
    QPointer self(this);
    QPointer<DezStore> store = m_store;
    m_loading = true;
    // Taken before the wait and compared after it. If the user switches account while the read is
    // under way, the answer belongs to the old one and must reach neither the pill nor the store.
    const QString account = store->accountId();
    const QString owner = store->owner();
    const auto session = store->api()->session();
    try {
        const QJsonObject answer = co_await store->api()->get(QStringLiteral("/api/tressane"));
        if (self && store && store->accountId() == account && store->owner() == owner
            && store->api()->session() == session) {
            self->m_status = mergeTressaneProgress(self->m_status, answer);
            self->acknowledgePause();
            self->refresh();
            self->m_events->update(answer);
            self->publish(answer);
        }
    } catch (const Failure &) {
        // A failed read leaves the pill as it was; the next poll reads again.
    }
    if (!self)
        co_return;
    // Reached after success and failure alike; left set, it would turn every later load() into a
    // queued request that nobody runs.
    self->m_loading = false;
    if (self->m_reloadQueued) {
        self->m_reloadQueued = false;
        co_await self->load();
    }
}

QCoro::Task<> TressanePowerPill::press()
{
    QPointer self(this);
    // A paused pill under a host with review actions hands the press over and is done. The choices
    // further down for a paused pill apply where there is no such host.
    if (!enabled()) {
        if (OriginalFlowActions *flow = OriginalFlowActions::of(this)) {
            co_await flow->reviewTressane();
            co_return;
        }
    }
    // A start that is still pending blocks the press, but a running Bot with something pending can
    // still be paused, which is why enabled() is part of the test.
    if (m_busy || m_pendingPauseRevision || (m_status.value(u"pending") == QJsonValue(true) && !enabled()))
        co_return;
    if (enabled()) {
        co_await pause();
        co_return;
    }
    if (m_selected) {
        co_await openPage();
        co_return;
    }
    if (m_onOpen)
        m_onOpen();
}

QCoro::Task<> TressanePowerPill::pause()
{
    QPointer self(this);
    QPointer<DezStore> store = m_store;
    if (!store)
        co_return;
    const QString account = store->accountId();
    const QString owner = store->owner();
    const auto session = store->api()->session();
    // One snapshot supplies the target revision, the request body and the identity the answer is
    // checked against, even if a push changes m_status in between.
    const QJsonObject remembered = m_status;
    // Busy and the target are set before the first wait, so a second press returns at the check in
    // press() instead of posting another pause.
    m_busy = true;
    m_pendingPauseRevision = nextPauseRevision(remembered);
    m_fastPolls = 0;
    refresh();
    // The server reads the pause body's keys in order.
    DezRequestOptions sent;
    sent.body = tressaneActionBody(QStringLiteral("pause"), remembered);
    // Captured by value because it is called after waits, when the pill and the store may both be
    // gone.
    const auto current = [self, store, account, owner, session] {
        return self && store && store->accountId() == account && store->owner() == owner
            && store->api()->session() == session;
    };
    try {
        auto sending = store->api()->request(QStringLiteral("POST"), QStringLiteral("/api/tressane"), std::move(sent));
        const QJsonObject answer = co_await std::move(sending);
        if (current()) {
            // An answer for a different login or server must not be merged, or this pill would
            // show another account's state.
            if (answer.value(u"login") != remembered.value(u"login") || answer.value(u"server") != remembered.value(u"server"))
                throw StateError(QStringLiteral("The Pause result could not be confirmed. Refresh status."));
            self->m_status = mergeTressaneProgress(self->m_status, answer);
            self->acknowledgePause();
            self->refresh();
            self->publish(answer);
        }
    } catch (const Failure &failure) {
        if (current()) {
            // The cast gives null for other kinds of failure, which then count as unknown. A 409
            // clears the target and brings "Stop" back; a 503 keeps it, and the quick reads go on
            // looking for the pause.
            const auto *refused = dynamic_cast<const DezApiError *>(&failure);
            // A refusal means nothing was changed; any other failure may still have paused, so
            // "Confirming" stays until a status shows it.
            if (refused && refused->status() >= 400 && refused->status() <= 499)
                self->m_pendingPauseRevision.reset();
            self->m_message = QStringLiteral("Pause is not confirmed. Refresh status; no automatic retry was sent. ")
                + failure.sentence();
            // The pill has no message line of its own: the window's message bar says it, and goes by itself.
            if (!self->m_note)
                self->m_note = new BriefNotice(self->window());
            self->m_note->showNotice(QStringLiteral("tressane-pause"), self->m_message, kNoticeMs);
        }
    }
    if (!self)
        co_return;
    self->m_busy = false;
    self->refresh();
    self->schedule();
}

QCoro::Task<> TressanePowerPill::openPage()
{
    QPointer self(this);
    DezPageStack *stack = DezPageStack::of(this);
    if (!stack || !pageBuilder() || !m_store)
        co_return;
    QPointer<DezStore> store = m_store;
    // The builder is copied and the store guarded, because the route calls this function on its
    // own schedule. A store that is gone by then yields no page.
    const TressanePageBuilder build = pageBuilder();
    co_await stack->push(workspacePageRoute(this, [store, build]() -> QWidget * { return store ? build(store) : nullptr; }));
    // The page may have changed the setup while it was open, so the pill reads again once it
    // closes.
    if (self)
        co_await self->load();
}

void TressanePowerPill::refresh()
{
    const bool on = enabled();
    const bool pendingOff = m_status.value(u"pending") == QJsonValue(true) && !on;
    const bool hasConfiguration = !object(m_status.value(u"configuration")).isEmpty();
    // Ready and approved must be exactly true, while a missing strategyChanged is accepted; just
    // an explicit true there holds a start back.
    const bool startable = hasConfiguration && m_status.value(u"ready") == QJsonValue(true)
        && m_status.value(u"releaseApproved") == QJsonValue(true) && m_status.value(u"strategyChanged") != QJsonValue(true);
    // The awaited pause is tested before "Stop", because the status keeps saying enabled until the
    // pause is confirmed. With revision 8 awaited and enabled still true, the label is
    // "Confirming".
    QString label;
    if (m_busy || m_pendingPauseRevision || (confirming() && !on))
        label = QStringLiteral("Confirming");
    else if (on)
        label = QStringLiteral("Stop");
    else if (m_selected)
        label = startable ? QStringLiteral("Review") : QStringLiteral("Set up");
    else
        label = QStringLiteral("Select Bot");
    QString tip;
    if (confirming() && !on)
        tip = QStringLiteral("Waiting for this account’s Bot confirmation");
    else if (on)
        tip = QStringLiteral("Pause new ") + textValue(object(m_status.value(u"strategy")).value(u"name"), QStringLiteral("strategy"))
            + QStringLiteral(" entries");
    else if (!m_selected)
        tip = QStringLiteral("Open the displayed Bot to confirm its selection");
    else if (startable)
        tip = QStringLiteral("Review Tressane For Life before starting");
    else if (hasConfiguration)
        tip = QStringLiteral("Open Tressane For Life account setup and connection checks");
    else
        tip = QStringLiteral("Save a paused Tressane For Life setup for this account");
    // When a press is not allowed the switch is given an empty callback, and that is how it learns
    // that it cannot be pressed.
    const bool pressable = !m_busy && !m_pendingPauseRevision && !pendingOff && m_store && !m_store->preview();
    QPointer self(this);
    m_switch->setState(on, m_busy || confirming(), label, tip,
                       pressable ? std::function<void()>([self] {
                           if (self)
                               startDetached(self->press());
                       })
                                 : std::function<void()>());
    Q_EMIT stateChanged();
}

} // namespace dez

#include "moc_tressane_power_pill.cpp"
