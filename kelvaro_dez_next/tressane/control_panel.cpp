/*
 * Shows one account's automatic-entry controls and takes a member through selecting, starting and
 * pausing. refresh() reads the engine, while action() wraps runControl() for each button; both are
 * detached coroutines that raise m_generation, so an older refresh or action can tell it has been
 * overtaken. Their answers land in m_settings, m_controlState and m_review, and rebuild() then
 * makes the body again from those fields. Selecting and starting take two steps: a prepare control
 * opens a timed review, and the confirming control needs consent given before that review expires.
 * Status polling stands still while a review is open and is armed again by schedule().
 */
#include "kelvaro_dez_next/tressane/control_panel.h"

#include "kelvaro_dez_next/accounts/tressane_readiness.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/tressane_view_kit.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"
#include "kelvaro_workspace/ui/research/strategy_rules_review.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace dez {

using namespace tressane_view;

namespace {
// Used when a read fails with something other than an AuthFailure, which brings its own sentence.
const QString kReadFailed = QStringLiteral("The engine result could not be verified. Refresh before continuing.");
const QString kControlFailed
    = QStringLiteral("This result is not confirmed. Refresh before another action. No automatic retry was sent.");
// These two titles belong to Start alone: one for a result that cannot be known, the other for a
// failure that says Start did not go out.
const QString kUnknownTitle = QStringLiteral("Start result not confirmed");
const QString kNotSentTitle = QStringLiteral("Start was not sent");

// An answer that cannot be parsed gives nothing instead of throwing, so a body can still be built.
// Callers then treat entries as not enabled and leave the label and detail blank.
std::optional<TressaneReadiness> readinessOf(const QJsonObject &answer)
{
    try {
        return TressaneReadiness::parse(answer);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

// A derived value of a state whose answers hold a value of the wrong type shows as nothing.
template<typename F>
auto orNothing(F &&read) -> std::optional<decltype(read())>
{
    // Only FormatError is absorbed; other exceptions still reach the caller. When read() itself
    // returns an optional the result is nested, and callers flatten it with
    // value_or(std::nullopt).
    try {
        return read();
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

// startReview() and tick() share this wording, so the label built first and the one updated each
// second read alike.
QString countdownText(int seconds)
{
    return QStringLiteral("Review valid for ") + QString::number(seconds)
        + QStringLiteral(" seconds. Account and limits are checked again before Start.");
}

// Gives an empty string when the reference holds no account, so callers need no check of their
// own.
QString accountLine(const DezAccountRef &account)
{
    return account ? account->login + QStringLiteral(" · ") + account->server : QString();
}
} // namespace

// The API is kept by address and not owned, so it must outlive the panel. Both timers are children
// of the panel and end with it.
TressaneControlPanel::TressaneControlPanel(const DezTressaneControlApi &controlApi,
                                           std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                           TressaneSettings settings, OnChanged onChanged, bool reviewStartOnOpen,
                                           QWidget *parent)
    : QWidget(parent)
    , m_controlApi(&controlApi)
    , m_session(std::move(session))
    , m_catalog(std::move(catalog))
    , m_onChanged(std::move(onChanged))
    , m_reviewStartOnOpen(reviewStartOnOpen)
    , m_settings(std::move(settings))
    , m_pollTimer(new QTimer(this))
    , m_expiryTimer(new QTimer(this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("tressane-control-panel"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Single shot, because schedule() arms the next poll only once the previous read has ended. A
    // slow answer therefore cannot pile up further polls behind it.
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, [this] { startDetached(refresh(true)); });
    m_expiryTimer->setInterval(1000);
    connect(m_expiryTimer, &QTimer::timeout, this, &TressaneControlPanel::tick);
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &TressaneControlPanel::lifecycleChanged);
    // This must be set before the first refresh(), which returns at once while m_active is false.
    // A panel created in the background thus reads nothing until the resumed state arrives.
    m_active = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    rebuild();
    // Its failures end inside refresh(); nothing is left for anyone.
    startDetached(refresh());
}

TressaneControlPanel::~TressaneControlPanel()
{
    // The QPointers held by waiting coroutines go null only when the base classes are destroyed.
    // Raising the generation here already makes their results stale.
    ++m_generation;
}

void TressaneControlPanel::setInputs(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                     TressaneSettings settings)
{
    // Sessions are compared by pointer, settings by answer and read time. An owner that hands back
    // the settings it got from changed() stops here; otherwise refresh, changed() and setInputs()
    // would chase each other, and an open review would be lost each time.
    const bool same = session == m_session && settings.answer() == m_settings.answer()
        && settings.readAt() == m_settings.readAt();
    // The catalog is taken even when the rest is the same, so later calls use the newest one
    // without disturbing an open review.
    m_catalog = std::move(catalog);
    if (same)
        return;
    // Work started for the old inputs becomes stale here, so its ending no longer clears the busy
    // flags. They are cleared below instead, and must be before refresh(), which does nothing
    // while either one is set.
    ++m_generation;
    m_session = std::move(session);
    m_busy = false;
    m_statusBusy = false;
    // A review and its consent were given for the earlier session and settings, so neither may
    // carry over to the new ones.
    m_review.reset();
    m_consent = false;
    m_selecting = false;
    m_pendingMessage.reset();
    m_expiryTimer->stop();
    m_settings = std::move(settings);
    rebuild();
    startDetached(refresh());
}

void TressaneControlPanel::lifecycleChanged(AppLifecycleState state)
{
    // Coming back does a new read, because suspend() stopped the poll timer and nothing else would
    // arm it. If an action is still running, refresh() returns early and the action's own ending
    // calls schedule().
    if (state == AppLifecycleState::resumed) {
        m_active = true;
        startDetached(refresh());
    } else if (state == AppLifecycleState::hidden || state == AppLifecycleState::inactive
               || state == AppLifecycleState::paused) {
        suspend();
    }
}

void TressaneControlPanel::suspend()
{
    // An open review's countdown keeps running.
    m_active = false;
    // A read already under way may still finish and apply its answer, but schedule() arms nothing
    // while m_active is false.
    m_pollTimer->stop();
}

void TressaneControlPanel::changed()
{
    // The callback is optional and runs synchronously. It may lead straight back into setInputs(),
    // which is why refresh() checks the generation again after calling this.
    if (m_onChanged)
        m_onChanged(m_settings);
}

QCoro::Task<> TressaneControlPanel::refresh(bool statusOnly)
{
    // Reads never overlap each other or an action. An early return arms no timer, so polling goes
    // on only if whatever is already running calls schedule(), or a later refresh does.
    if (m_busy || m_statusBusy || !m_active || !m_session || !m_session->valid() || !m_controlApi)
        co_return;
    const quint64 generation = ++m_generation;
    // A status poll sets only m_statusBusy, so the buttons, which look at m_busy, stay usable and
    // the message stays in place. A full read sets m_busy and clears the message.
    if (statusOnly) {
        m_statusBusy = true;
    } else {
        m_busy = true;
        m_message.reset();
    }
    rebuild();
    // The panel may be destroyed or given new inputs while the request is waiting. The QPointer
    // covers the first, the generation the second, and the local copies below keep the request's
    // arguments as they were when it began.
    QPointer self(this);
    const DezTressaneControlApi *api = m_controlApi;
    const auto session = m_session;
    const AccountCatalog catalog = m_catalog;
    const TressaneSettings settings = m_settings;
    try {
        if (statusOnly) {
            TressaneSettings latest = co_await api->refreshStatus(session, catalog, settings);
            if (self && self->current(generation)) {
                self->m_settings = std::move(latest);
                self->acknowledgeControlMessage();
                // Counts consecutive polls that still report pending, and any other value resets
                // it to 0. The comparison is strict: only a JSON true counts, not a string or a
                // number. A failed poll leaves the count unchanged.
                self->m_statusPolls = self->m_settings.answer().value(u"pending") == QJsonValue(true)
                    ? self->m_statusPolls + 1
                    : 0;
                self->changed();
            }
        } else {
            TressaneControlState state = co_await api->controls(session, catalog, settings.account());
            if (self && self->current(generation)) {
                self->m_controlState = state;
                self->m_settings = state.settings();
                self->acknowledgeControlMessage();
                self->changed();
            }
        }
    } catch (const AuthFailure &failure) {
        if (self && self->current(generation))
            self->m_message = failure.sentence();
    } catch (const std::exception &) {
        if (self && self->current(generation))
            self->m_message = kReadFailed;
    }
    // An overtaken read stops here without touching the busy flags or the timer, since those now
    // belong to whatever raised the generation.
    if (!self || !self->current(generation))
        co_return;
    self->m_busy = false;
    self->m_statusBusy = false;
    self->schedule();
    // The automatic Start review is tried once, after the first read that leaves a control state.
    // A failed first read does not use up the chance, because the flag is set only inside this
    // branch.
    if (self->m_reviewStartOnOpen && !self->m_autoReviewed && self->m_controlState) {
        self->m_autoReviewed = true;
        // A blocker that cannot be read counts as blocked, so a malformed answer never opens the
        // review by itself. In the same way, "enabled" must be exactly false; a missing value is
        // not enough.
        const bool blocked = orNothing([&] { return self->m_controlState->startBlocker().has_value(); }).value_or(true);
        if (self->m_settings.answer().value(u"enabled") == QJsonValue(false) && !blocked) {
            self->rebuild();
            // This works only because m_busy was cleared above; action() returns at once while it
            // is set. action() also does the final rebuild, so nothing is left to do here.
            co_await self->action(Control::prepareStart);
            co_return;
        }
    }
    self->rebuild();
}

void TressaneControlPanel::schedule()
{
    m_pollTimer->stop();
    // An open review is not polled, since a poll would replace m_settings while the member is
    // deciding. Closing the review has to be followed by schedule(), as cancel() and action() do.
    if (!m_active || m_review || m_selecting)
        return;
    const bool pending = m_settings.answer().value(u"pending") == QJsonValue(true);
    // Polls run at the fast interval while a change is pending, up to kFastPolls pending answers
    // in a row. After that, or when nothing is pending, the slow interval applies. action() sets
    // the count back to 0, so a new command starts fast again.
    m_pollTimer->start(pending && m_statusPolls < kFastPolls ? kFastPollMs : kSlowPollMs);
}

void TressaneControlPanel::acknowledgeControlMessage()
{
    // Clears the "sent" or "requested" message only once the engine has settled on what was asked:
    // pending exactly false, ready, and enabled matching the command. After Start, an answer with
    // pending false, ready true and enabled false keeps the message; the same answer with enabled
    // true removes it.
    const auto readiness = readinessOf(m_settings.answer());
    if (!readiness || m_settings.answer().value(u"pending") != QJsonValue(false) || !readiness->ready
        || !m_pendingMessage)
        return;
    if ((*m_pendingMessage == PendingMessage::start && readiness->enabled)
        || (*m_pendingMessage == PendingMessage::pause && !readiness->enabled)) {
        m_message.reset();
        // Forgetting the command as well keeps later answers from wiping a message that has
        // nothing to do with it.
        m_pendingMessage.reset();
    }
}

QCoro::Task<> TressaneControlPanel::action(Control control)
{
    // Only m_busy blocks a control. A running status poll does not: raising the generation below
    // makes its answer stale, and m_statusBusy is cleared here because that poll will no longer do
    // it.
    if (m_busy)
        co_return;
    m_pollTimer->stop();
    m_statusBusy = false;
    m_statusPolls = 0;
    const quint64 generation = ++m_generation;
    m_busy = true;
    m_message.reset();
    m_pendingMessage.reset();
    rebuild();
    QPointer self(this);
    // Start reports a failure through outcome() as well as in the message line, while the other
    // controls use the message line alone.
    const bool activation = control == Control::start;
    try {
        co_await runControl(control);
    } catch (const AuthFailure &failure) {
        if (self && self->current(generation)) {
            self->m_message = failure.sentence();
            // Only the code START_RESULT_UNKNOWN leaves the result open; other AuthFailures are
            // reported as not sent. An exception of another type tells nothing about what the
            // engine received, so the handler below uses the unknown title.
            if (activation)
                self->outcome(failure.code() == u"START_RESULT_UNKNOWN" ? kUnknownTitle : kNotSentTitle,
                              failure.sentence());
        }
    } catch (const std::exception &) {
        if (self && self->current(generation)) {
            self->m_message = kControlFailed;
            if (activation)
                self->outcome(kUnknownTitle, kControlFailed);
        }
    }
    if (!self)
        co_return;
    // If the inputs changed meanwhile, setInputs() has already reset the flags and a newer read
    // may own them, so they are left alone. The rebuild still runs, because runControl() may have
    // applied its result regardless.
    if (self->current(generation)) {
        self->m_busy = false;
        self->m_statusBusy = false;
        self->schedule();
    }
    self->rebuild();
}

// The body of each control; a result applies while the panel is shown, even after its inputs changed.
QCoro::Task<> TressaneControlPanel::runControl(Control control)
{
    // Failures are not handled here: they pass up to action(), which turns them into messages. A
    // plain co_return before a request sends nothing and shows nothing.
    QPointer self(this);
    const DezTressaneControlApi *api = m_controlApi;
    if (!api)
        co_return; // signed out: the panel closes with its overlay, nothing is sent
    const auto session = m_session;
    const AccountCatalog catalog = m_catalog;
    const TressaneSettings settings = m_settings;
    switch (control) {
    case Control::prepareSelection: {
        TressaneControlState state = co_await api->controls(session, catalog, settings.account());
        if (!self)
            co_return;
        // Thrown before any field is changed, so a blocked selection opens no review and the
        // member sees the blocker's sentence as the message.
        if (const auto blocker = state.selectionBlocker())
            throw AuthFailure(*blocker);
        self->m_controlState = state;
        self->m_settings = state.settings();
        self->m_selecting = true;
        self->m_consent = false;
        self->m_review.reset();
        self->changed();
        // armExpiry() picks its window by whether m_review is set, so the review has to be
        // cleared, or in prepareStart stored, before this call.
        self->armExpiry();
        co_return;
    }
    case Control::select: {
        // The button is disabled in these cases too. Checking again keeps a click that arrives
        // after expiry or a change of inputs from sending anything.
        if (!m_selecting || !m_consent || m_expired || !m_controlState)
            co_return;
        const TressaneControlState reviewed = *m_controlState;
        // Passes on the state the member reviewed, copied before the wait. If this throws, the
        // lines below are skipped, so the selection review stays open with its countdown still
        // running.
        TressaneControlState state = co_await api->selectPaused(session, catalog, reviewed);
        if (!self)
            co_return;
        // An unreadable result counts as not yet selected, so the message asks for a refresh
        // instead of claiming success.
        const bool selected = orNothing([&] { return state.selected(); }).value_or(false);
        self->m_controlState = state;
        self->m_settings = state.settings();
        self->m_selecting = false;
        self->m_consent = false;
        self->m_expiryTimer->stop();
        self->m_message = selected ? QStringLiteral("Tressane selected · entries paused.")
                                   : QStringLiteral("Selection sent · waiting for the engine. Refresh to check its result.");
        self->changed();
        co_return;
    }
    case Control::prepareStart: {
        std::shared_ptr<TressaneStartReview> review = co_await api->prepareStart(session, catalog, settings.account());
        if (!self)
            co_return;
        // The review object is kept whole, because confirmStart() later receives this same object.
        // Consent starts empty with each new review, including one fetched to replace an expired
        // review.
        self->m_review = review;
        self->m_controlState = review->state();
        self->m_settings = review->state().settings();
        self->m_consent = false;
        self->m_selecting = false;
        self->changed();
        self->armExpiry();
        co_return;
    }
    case Control::start: {
        if (!m_review || !m_consent || m_expired)
            co_return;
        // The countdown stops first; otherwise a tick during the request could mark an already
        // closed review as expired.
        m_expiryTimer->stop();
        // The review closes before anything leaves, so it cannot be confirmed twice.
        const std::shared_ptr<TressaneStartReview> review = std::move(m_review);
        m_review.reset();
        m_consent = false;
        rebuild();
        TressaneSettings latest = co_await api->confirmStart(session, catalog, review);
        if (!self)
            co_return;
        self->m_settings = std::move(latest);
        // The control state dates from before the command, so it is dropped. Polls renew only
        // m_settings, so controlsBody() sees no matching selection until a full read or a new
        // review fills it again.
        self->m_controlState.reset();
        // The pending command and its message are set before the acknowledgement check, so an
        // answer that already confirms the change clears both at once.
        self->m_pendingMessage = PendingMessage::start;
        self->m_message = QStringLiteral("Start sent · waiting for exact engine confirmation.");
        self->acknowledgeControlMessage();
        self->changed();
        co_return;
    }
    case Control::pause: {
        // Pause needs no review or consent, and closes an open review before the request goes out.
        // A Start that was being considered therefore cannot be confirmed afterwards.
        m_review.reset();
        m_selecting = false;
        m_consent = false;
        m_expiryTimer->stop();
        rebuild();
        TressaneSettings latest = co_await api->pauseEntries(session, catalog, settings);
        if (!self)
            co_return;
        self->m_settings = std::move(latest);
        self->m_controlState.reset();
        self->m_pendingMessage = PendingMessage::pause;
        self->m_message
            = QStringLiteral("Pause requested. Existing trades are not closed. Follow the engine confirmation.");
        self->acknowledgeControlMessage();
        self->changed();
        co_return;
    }
    }
}

void TressaneControlPanel::run(Control control)
{
    // Its failures end inside action(); nothing is left for anyone.
    startDetached(action(control));
}

void TressaneControlPanel::cancel()
{
    // Purely local: nothing is sent. The review fields have to be cleared before schedule(), which
    // arms no poll while a review is open. m_expired may stay set, since armExpiry() resets it for
    // the next review.
    m_review.reset();
    m_selecting = false;
    m_consent = false;
    m_expiryTimer->stop();
    schedule();
    rebuild();
}

void TressaneControlPanel::setConsent(bool consent)
{
    // Consent counts only for an open, unexpired review with no request running. The rebuild that
    // follows is what enables or disables the confirm button.
    if (m_busy || m_expired || (!m_review && !m_selecting))
        return;
    m_consent = consent;
    rebuild();
}

void TressaneControlPanel::armExpiry()
{
    m_expiryTimer->stop();
    m_expired = false;
    // The two kinds of review have their own windows. The ticks are counted from zero against the
    // chosen one, so a new review never inherits time used up by the last.
    m_window = m_review ? kStartReviewSeconds : kSelectionReviewSeconds;
    m_secondsLeft = m_window;
    m_ticks = 0;
    m_expiryTimer->start();
}

void TressaneControlPanel::tick()
{
    ++m_ticks;
    // For a window of 60, the 12th tick would leave 48 and the 60th would leave 0; the clamp keeps
    // late ticks from going negative. A Start review can also end sooner, when its own inTime()
    // says so, whatever the count shows.
    m_secondsLeft = std::clamp(m_window - m_ticks, 0, m_window);
    if (m_secondsLeft == 0 || (m_review && !m_review->inTime()))
        m_expired = true;
    if (m_expired) {
        // Expiry withdraws consent and needs a full rebuild, because the notice appears and, in a
        // Start review, the confirm button becomes a refresh button.
        m_consent = false;
        m_expiryTimer->stop();
        rebuild();
        return;
    }
    // Only the count moves: the review stays as it is, with the keyboard where the member left it.
    if (auto *countdown = m_body ? m_body->findChild<DezText *>(QStringLiteral("control-countdown")) : nullptr)
        countdown->setText(countdownText(m_secondsLeft));
}

void TressaneControlPanel::outcome(const QString &title, const QString &text)
{
    closeDialog(this, QStringLiteral("tressane-start-outcome"), title, text);
}

void TressaneControlPanel::rebuild()
{
    // Made again on the member's own choices too: what they opened, focused and scrolled comes back.
    kitRebuild(this, [this] { buildBody(); });
}

void TressaneControlPanel::buildBody()
{
    if (m_body) {
        // Built again from inside one of its own buttons' signals: the old one goes later.
        m_body->hide();
        m_body->deleteLater();
    }
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("tressane-control-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // m_body points at the new body from here on. tick() searches inside it, so it cannot find the
    // countdown of the old body still waiting to be deleted.
    m_body = body;
    m_layout->addWidget(body);

    // Both an unreadable configuration and an absent one end up as nothing, and the normal
    // controls are then shown.
    const auto configuration = orNothing([&] { return m_settings.configuration(); }).value_or(std::nullopt);
    if (configuration) {
        const QJsonValue custom = configuration->value(u"customDez");
        // A non-null customDez ends the body here with only this notice, so no Start, Select or
        // Pause button is offered for such an account.
        if (!custom.isUndefined() && !custom.isNull()) {
            column->addWidget(text(QStringLiteral("This account uses a different saved strategy. Review its existing "
                                                  "controls before changing it."),
                                   TextRole::bodyMedium, body, QStringLiteral("control-custom")));
            return;
        }
    }
    const auto readiness = readinessOf(m_settings.answer());
    const bool enabled = readiness && readiness->enabled;
    const QString label = m_review ? QStringLiteral("Review") : readiness ? readiness->label : QString();
    auto *title = text(QStringLiteral("Automatic entries · ") + label, TextRole::titleMedium, body,
                       QStringLiteral("control-title"));
    auto *header = new QWidget(body);
    auto *across = new QHBoxLayout(header);
    across->setContentsMargins(0, 0, 0, 0);
    auto *power = new DezIcon(kPowerGlyph, 22, IconFont::material, header);
    across->addWidget(power);
    across->addWidget(title, 1);
    column->addWidget(header);
    const QString detail = m_review ? QStringLiteral("This review does not enable trading. Confirming checks this "
                                                     "account and engine again.")
                                    : readiness ? readiness->detail : QString();
    if (!detail.isEmpty()) {
        auto *below = text(detail, TextRole::bodySmall, body, QStringLiteral("control-detail"));
        below->setMuted(true);
        column->addWidget(below);
    }
    if (enabled)
        column->addWidget(text(QStringLiteral("The Bot waits for qualifying new setups. Enabling does not force a trade."),
                               TextRole::bodySmall, body));
    if (m_busy) {
        column->addWidget(progressLine(body));
    }
    // The region is tied to the panel and not to the body, since the body is replaced on each
    // rebuild. It is cleared when there is no message, so it keeps no link to an old line.
    KitLiveRegion *messageSaid = kitLiveRegion(this, QStringLiteral("live:control-message"));
    if (m_message) {
        auto *line = text(*m_message, TextRole::bodyMedium, body, QStringLiteral("control-message"));
        line->setAccessibleDescription(QStringLiteral("live"));
        messageSaid->place(line, *m_message);
        column->addWidget(line);
    } else {
        messageSaid->clear();
    }
    // startReview() reads m_review without checking it, so this order matters: it is reached only
    // when m_review is set.
    if (m_selecting && m_controlState)
        column->addWidget(selectionReview(body));
    else if (!m_review)
        column->addWidget(controlsBody(body));
    else
        column->addWidget(startReview(body));
}

QWidget *TressaneControlPanel::controlsBody(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("control-buttons"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    const auto readiness = readinessOf(m_settings.answer());
    const bool enabled = readiness && readiness->enabled;
    // A missing or unreadable control state counts as no match, so the member is offered the
    // selection step again instead of being told it is confirmed.
    const bool matches = m_controlState && orNothing([&] { return m_controlState->selectionMatches(); }).value_or(false);
    if (!enabled) {
        if (!matches) {
            column->addWidget(text(QStringLiteral("Use Tressane on this account before reviewing Start. The existing "
                                                  "connector and all Bots stay installed."),
                                   TextRole::bodySmall, box));
            auto *select = button(QStringLiteral("Select Tressane · keep paused"), kCheckGlyph,
                                  QStringLiteral("control-select"), box);
            select->setEnabled(!m_busy);
            connect(select, &QPushButton::clicked, this, [this] { run(Control::prepareSelection); });
            column->addWidget(select, 0, Qt::AlignLeft);
        } else {
            column->addWidget(text(QStringLiteral("Last confirmed selection: Tressane. Start checks the engine again."),
                                   TextRole::bodySmall, box));
        }
        auto *start = button(QStringLiteral("Review & Start"), kPlayGlyph, QStringLiteral("control-review-start"), box);
        start->setDefault(true);
        // Blocked only while a change is known to be pending; a missing value leaves it enabled. A
        // selection mismatch does not disable it either, as prepareStart asks the engine afresh.
        start->setEnabled(!m_busy && m_settings.answer().value(u"pending") != QJsonValue(true));
        connect(start, &QPushButton::clicked, this, [this] { run(Control::prepareStart); });
        column->addWidget(start, 0, Qt::AlignLeft);
    }
    auto *pause = button(QStringLiteral("Pause new entries"), kPauseGlyph, QStringLiteral("control-pause"), box);
    // Pause is offered whether or not entries are enabled, so it stays within reach when the
    // engine's answer cannot be read.
    pause->setEnabled(!m_busy);
    connect(pause, &QPushButton::clicked, this, [this] { run(Control::pause); });
    column->addWidget(pause, 0, Qt::AlignLeft);
    auto *note = text(QStringLiteral("Pause does not close positions. Existing strategy trades keep their broker "
                                     "protection and management."),
                      TextRole::bodySmall, box);
    note->setMuted(true);
    column->addWidget(note);
    auto *again = button(QStringLiteral("Refresh engine confirmation"), kRefreshGlyph, QStringLiteral("control-refresh"), box);
    again->setFlat(true);
    again->setEnabled(!m_busy);
    connect(again, &QPushButton::clicked, this, [this] { startDetached(refresh()); });
    column->addWidget(again, 0, Qt::AlignLeft);
    return box;
}

QWidget *TressaneControlPanel::consentBox(const QString &label, bool enabled, QWidget *parent)
{
    auto *box = checkBox(label, QStringLiteral("control-consent"), parent);
    // The stored consent is restored before the signal is connected. The other way round,
    // restoring a tick would call setConsent() and start another rebuild from inside this one.
    box->setChecked(m_consent);
    box->setEnabled(enabled);
    connect(box, &QCheckBox::toggled, this, [this](bool on) { setConsent(on); });
    return box;
}

QWidget *TressaneControlPanel::cancelButton(QWidget *parent)
{
    auto *cancelled = button(QStringLiteral("Cancel"), 0, QStringLiteral("control-cancel"), parent);
    cancelled->setFlat(true);
    // Disabled during a request, because closing the review would not recall what was sent, and
    // its result would still be applied.
    cancelled->setEnabled(!m_busy);
    connect(cancelled, &QPushButton::clicked, this, &TressaneControlPanel::cancel);
    return cancelled;
}

QWidget *TressaneControlPanel::selectionReview(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("control-selection-review"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text(QStringLiteral("Select with trading paused"), TextRole::titleSmall, box));
    // The flat-account sentence is fixed text, not worked out here. It may be shown because
    // prepareSelection opens this review only when the state just read names no
    // selectionBlocker().
    column->addWidget(text(accountLine(m_settings.account())
                               + QStringLiteral("\nNo open positions or pending orders were found in the fresh account review."),
                           TextRole::bodyMedium, box));
    column->addWidget(consentBox(QStringLiteral("I reviewed this account and confirm it is flat. Selection keeps "
                                                "entries paused."),
                                 !m_busy && !m_expired, box));
    if (m_expired)
        column->addWidget(text(QStringLiteral("This selection review expired. Cancel and refresh it."), TextRole::bodySmall,
                               box, QStringLiteral("control-expired")));
    auto *confirm = button(QStringLiteral("Confirm selection · keep paused"), 0, QStringLiteral("control-confirm-select"), box);
    // Mirrors the check in runControl(), so the button is enabled only when a click would actually
    // send something.
    confirm->setEnabled(!m_busy && m_consent && !m_expired);
    connect(confirm, &QPushButton::clicked, this, [this] { run(Control::select); });
    column->addWidget(confirm, 0, Qt::AlignLeft);
    column->addWidget(cancelButton(box), 0, Qt::AlignLeft);
    return box;
}

QWidget *TressaneControlPanel::startReview(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("control-start-review"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // The figures come from the review's own state and not from m_settings, so the member sees
    // what confirmStart() will be given even if a refresh has replaced the panel's settings. The
    // caller guarantees that m_review is set.
    const TressaneControlState &state = m_review->state();
    const QJsonObject answer = state.settings().answer();
    // Two layers are unwrapped: an unreadable configuration, then an absent one. Both become an
    // empty object, so the lookups below find undefined values instead of failing.
    const QJsonObject configuration = orNothing([&] { return state.settings().configuration(); })
                                          .value_or(std::nullopt)
                                          .value_or(QJsonObject());
    const QJsonObject live = orNothing([&] { return state.liveRules(); }).value_or(QJsonObject());
    const QString currency = answer.value(u"currency").toString().left(4);
    const QString login = state.settings().account() ? state.settings().account()->login : QString();
    // An amount that cannot be read stays blank, so it is not mistaken for a real zero.
    const auto money = [&](std::optional<double> value) {
        return value ? fixed(*value, 2) + u' ' + currency : QString();
    };

    column->addWidget(text(QStringLiteral("Review live automatic trading"), TextRole::titleSmall, box));
    column->addWidget(text(countdownText(m_secondsLeft), TextRole::bodySmall, box, QStringLiteral("control-countdown")));
    const QJsonObject preferences = configuration.value(u"preferences").toObject();
    column->addWidget(fact(QStringLiteral("Account"), accountLine(state.settings().account()), box));
    column->addWidget(fact(QStringLiteral("Strategy"),
                           QStringLiteral("Kelvaro Tressane For Life · ") + plain(preferences.value(u"instrument"))
                               + u' ' + plain(preferences.value(u"timeframe")),
                           box));
    column->addWidget(fact(QStringLiteral("Current balance"), money(orNothing([&] { return state.balance(); })), box));
    // Any mode other than "percent", a missing one included, is shown as a fixed amount in the
    // account currency. Wrapping both branches in QString gives the conditional one type even
    // where + yields a string builder.
    const QString risk = live.value(u"riskMode").toString() == u"percent"
        ? QString(plain(live.value(u"riskPercent")) + QStringLiteral("% of live balance"))
        : QString(plain(live.value(u"riskAmount")) + u' ' + currency);
    // The rule and its present value stand side by side: the saved percentage or amount first,
    // then the figure the review's state works out from it.
    column->addWidget(fact(QStringLiteral("Risk per setup"),
                           risk + QStringLiteral(" · currently ") + money(orNothing([&] { return state.riskAmount(); })),
                           box));
    column->addWidget(fact(QStringLiteral("Final target"), plain(live.value(u"rr")) + u'R', box));
    const QJsonValue advanced = live.value(u"advancedRules");
    if (!advanced.isUndefined() && !advanced.isNull())
        column->addWidget(new StrategyRulesReview(advanced, box));
    column->addWidget(fact(QStringLiteral("Daily loss limit"),
                           plain(configuration.value(u"dailyLoss"))
                               + (configuration.value(u"dailyLossMode").toString() == u"percent"
                                      ? QStringLiteral("% of UTC+7 day-start balance")
                                      : QString(u' ' + currency)),
                           box));
    column->addWidget(fact(QStringLiteral("Broker symbol & execution limits"),
                           plain(configuration.value(u"symbol")) + QStringLiteral(" · spread ≤ ")
                               + plain(configuration.value(u"maxSpreadPoints")) + QStringLiteral(" broker points · deviation ")
                               + plain(configuration.value(u"deviationPoints")) + QStringLiteral(" points · drift ")
                               + plain(configuration.value(u"maxDriftR")) + QStringLiteral("R · commission ")
                               + plain(configuration.value(u"commissionPerLot")) + u' ' + currency + QStringLiteral("/lot"),
                           box));
    QString partials = QStringLiteral("Off");
    // Levels with percent 50 at rr 1 and percent 25 at rr 2 read as "50% at 1R, 25% at 2R". Only a
    // JSON true turns this on; if it is on but the list is empty or not an array, the text is
    // blank and not "Off".
    if (live.value(u"partialEnabled") == QJsonValue(true)) {
        QStringList levels;
        for (const QJsonValue &level : live.value(u"partialLevels").toArray())
            levels << plain(level.toObject().value(u"percent")) + QStringLiteral("% at ")
                    + plain(level.toObject().value(u"rr")) + u'R';
        partials = levels.join(QStringLiteral(", "));
    }
    column->addWidget(fact(QStringLiteral("Partial closes"), partials, box));
    column->addWidget(fact(QStringLiteral("Break-even"),
                           live.value(u"breakevenEnabled") == QJsonValue(true)
                               ? plain(live.value(u"breakevenRR")) + u'R'
                               : QStringLiteral("Off"),
                           box));
    auto *warning = text(QStringLiteral("Enabling this Bot allows real Buy or Sell orders whenever your saved strategy "
                                        "qualifies, without another order confirmation. Percentage risk follows the "
                                        "live balance. Gaps and execution costs can exceed planned risk."),
                         TextRole::bodySmall, box, QStringLiteral("control-warning"));
    warning->setColour(QColor::fromRgba(kErrorColour), true);
    column->addWidget(warning);
    column->addWidget(consentBox(QStringLiteral("I reviewed this exact account, strategy, live risk and daily limit and "
                                                "want automatic trading enabled."),
                                 !m_busy && !m_expired, box));
    if (m_expired)
        column->addWidget(text(QStringLiteral("This Start review expired. No Start was sent. Refresh it to check the "
                                              "account again."),
                               TextRole::bodySmall, box, QStringLiteral("control-expired")));
    // After expiry the same place holds a button under another object name that fetches a new
    // review, so an expired review offers no way to enable trading.
    QPushButton *confirm = m_expired
        ? button(QStringLiteral("Refresh Start review"), kRefreshGlyph, QStringLiteral("control-refresh-review"), box)
        : button(QStringLiteral("Enable on ") + login, kPlayGlyph, QStringLiteral("control-enable"), box);
    // Refreshing needs no consent, since it only prepares another review; enabling does.
    confirm->setEnabled(!m_busy && (m_expired || m_consent));
    // The expired flag is captured by value when the button is made, so a click does what its
    // label says. If the review runs out before the rebuild, the Start branch in runControl()
    // still refuses it.
    connect(confirm, &QPushButton::clicked, this, [this, expired = m_expired] {
        run(expired ? Control::prepareStart : Control::start);
    });
    column->addWidget(confirm, 0, Qt::AlignLeft);
    column->addWidget(cancelButton(box), 0, Qt::AlignLeft);
    return box;
}

} // namespace dez

#include "moc_control_panel.cpp"
