/*
 * Shows one account's Tressane status next to its settings, keeps both up to date and sends the
 * user's changes. Timed reads, pushes and the answers to posted actions all feed one merged
 * status, from which refresh() redraws both cards. The typed settings live apart in a form, filled
 * from the first answer and after a save, so polling does not disturb typing. act() posts a pause,
 * a configuration or a confirmation retry, but passes a start on to the workspace's review. A
 * change of account raises a generation number, and work begun under an older one is dropped.
 */
#include "kelvaro_workspace/ui/bots/tressane_workspace.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/tressane/tressane_events.h"
#include "kelvaro_workspace/core/tressane/tressane_progress.h"
#include "kelvaro_workspace/ui/bots/bot_suite_card.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/execution_timing_panel.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {
constexpr int kWorkspaceSlowPollMs = 30000;
// The quick interval applies while a pause is awaited and lasts for kWorkspaceFastPolls waits,
// about 20 seconds; then the page falls back to the slow one.
constexpr int kWorkspaceFastPollMs = 1000;
constexpr int kWorkspaceFastPolls = 20;
constexpr QRgb kWorkspaceGreen = 0xFF087D74;
constexpr QRgb kWorkspaceBlue = 0xFF2864ED;
constexpr QRgb kWorkspaceRed = 0xFFC3465B;
constexpr char32_t kTsBotGlyph = 0xF06C; // material "smart_toy"

const QString kTsMismatch = QStringLiteral("The account result could not be confirmed. Refresh its status.");
const QString kTsRefusedBody = QStringLiteral("Review this account’s Tressane settings first.");
const QString kTsNoReview = QStringLiteral("Open this account’s Tressane review to start it.");

DezText *tsLine(const QString &text, TextRole role, QWidget *parent, const QString &name = {})
{
    auto *t = new DezText(text, role, parent);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

// Auto-default is switched off so that Enter in a settings field does not press one of these
// buttons when the page stands in a dialog.
QPushButton *tsButton(const QString &label, const QString &name, KitButtonLook look, QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    b->setObjectName(name);
    setKitButtonLook(b, look);
    b->setAutoDefault(false);
    return b;
}

// Absent and empty text both hide the line, so it leaves no blank row in the card. The old text
// may remain in a hidden line, which does no harm because showing it again sets new text first.
void tsShow(DezText *t, const std::optional<QString> &text)
{
    t->setVisible(text.has_value() && !text->isEmpty());
    if (text)
        t->setText(*text);
}

// The revision a pause must reach: the status's own, read as a whole number, plus one.
qint64 tsPauseTarget(const QJsonObject &status)
{
    // Revision 12 gives 13, and 12.6 is cut to 12 and gives 13 as well. An unreadable revision
    // counts as 0, which makes the target 1.
    const std::optional<double> n = number(status.value(u"revision"));
    return (n ? static_cast<qint64>(std::trunc(*n)) : 0) + 1;
}
} // namespace

TressaneWorkspace::TressaneWorkspace(DezStore *store, Options options, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_options(options)
{
    setObjectName(QStringLiteral("tressane-workspace"));
    // Each tick runs one poll, and the poll starts the timer again when it is done. Reads
    // therefore do not overlap through the timer, and schedule() can pick a new wait every time.
    m_timer.setSingleShot(true);
    // The callbacks and coroutines may run after the page is gone, so they hold this guarded
    // pointer and test it first.
    QPointer self(this);
    connect(&m_timer, &QTimer::timeout, this, [self] {
        if (self)
            startDetached(self->pollOnce());
    });
    m_events = new TressaneEvents(
        store,
        [self] {
            if (self)
                startDetached(self->load());
        },
        [self](QJsonObject push) {
            if (!self || !self->m_status)
                return;
            // A push is a partial update and needs a status to apply to. Before the first read
            // there is none, so such a push has been dropped above; the read brings the full state
            // anyway.
            self->m_status = applyTressanePush(*self->m_status, push);
            // Must come before refresh(), so that a push confirming the pause is drawn with the
            // confirmed notice and not with the waiting one.
            self->acknowledgePause();
            self->refresh();
            self->publish();
        },
        this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("tressane-workspace-body"));
    body->setMaximumWidth(1600);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    // The page draws its own title just when it stands alone. Embedded, the heading inside the
    // status card takes that place, and refreshStatusCard() tests m_title before it writes to it.
    if (!m_options.embedded) {
        m_title = tsLine(QString(), TextRole::headlineSmall, body, QStringLiteral("tressane-title"));
        column->addWidget(m_title);
    }
    // Left empty here; resetForAccount() puts a new selector into it for each account.
    m_selectorSlot = new QVBoxLayout;
    column->addLayout(m_selectorSlot);

    auto *statusBody = new QWidget;
    // The layout is made on statusBody at once, because buildStatusCard() asks the layout for its
    // parent widget and uses that as parent for the lines and buttons. A layout without a widget
    // would give null there. The settings column below follows the same rule.
    auto *statusColumn = new QVBoxLayout(statusBody);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(10);
    buildStatusCard(statusColumn);
    auto *statusCard = new GlassCard(statusBody);
    statusCard->setObjectName(QStringLiteral("tressane-status-card"));

    auto *settingsBody = new QWidget;
    settingsBody->setObjectName(QStringLiteral("tressane-settings"));
    auto *settingsColumn = new QVBoxLayout(settingsBody);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    settingsColumn->setSpacing(10);
    buildSettingsCard(settingsColumn);
    auto *settingsCard = new GlassCard(settingsBody);
    settingsCard->setObjectName(QStringLiteral("tressane-settings-card"));
    // Kept for scrollToSettings(), which needs the card's position inside the scrolled content.
    m_settingsCard = settingsCard;

    column->addWidget(new DesktopSections({statusCard, settingsCard}, body));
    column->addStretch(1);
    auto *centre = new QWidget;
    auto *across = new QHBoxLayout(centre);
    across->setContentsMargins(0, 0, 0, 0);
    // Stretches rather than an alignment, so the column's height still follows its width.
    across->addStretch(0);
    across->addWidget(body, 1);
    across->addStretch(0);
    m_scroll->setWidget(centre);

    if (m_store) {
        // The store reports all kinds of changes through this one signal; followStore() sorts out
        // whether the account itself has changed.
        connect(m_store, &DezStore::changed, this, [self] {
            if (self)
                self->followStore();
        });
    }
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [self](AppLifecycleState state) {
        if (!self)
            return;
        // Written before reads() is asked, since reads() includes it. A hidden or preview page
        // stays quiet even when the application resumes.
        self->m_resumed = state == AppLifecycleState::resumed;
        if (self->reads()) {
            startDetached(self->load());
            self->schedule();
        } else {
            self->stopFollowing();
        }
    });
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    // Recorded before the reset, so a later store signal for the same account leads to a redraw
    // and not to another reset.
    m_accountId = m_store ? m_store->accountId() : QString();
    // Comes last: the reset writes into the fields, tiles and lines built above, and starts the
    // first read and the timer.
    resetForAccount();
}

TressaneWorkspace::~TressaneWorkspace()
{
    m_timer.stop();
    m_events->dispose();
}

// The single condition for talking to the server on the page's behalf: shown, in the foreground,
// and with a store that is not a preview. Reading, scheduling and the handling of a read's answer
// all ask it.
bool TressaneWorkspace::reads() const
{
    return m_options.active && m_resumed && m_store && !m_store->preview();
}

std::optional<int> TressaneWorkspace::pollInterval() const
{
    return m_timer.isActive() ? std::optional<int>(m_timer.interval()) : std::nullopt;
}

// Ends the timer, the event stream and any queued second read together. Leaving the queue flag set
// would make a read that is still under way start another one after the page has gone quiet.
void TressaneWorkspace::stopFollowing()
{
    m_timer.stop();
    m_events->dispose();
    m_reloadQueued = false;
}

// Reading begins on the change from inactive to active. A repeated true does nothing, so a parent
// may call this on every layout pass without causing extra requests.
void TressaneWorkspace::setActive(bool active)
{
    const bool was = m_options.active;
    m_options.active = active;
    if (!active) {
        stopFollowing();
    } else if (!was) {
        startDetached(load());
        schedule();
    }
}

void TressaneWorkspace::followStore()
{
    if (!m_store)
        return;
    // Another account gets a page state of its own.
    if (m_store->accountId() != m_accountId) {
        // The new id is stored before the reset, as the reset names the new selector after it and
        // a further signal must not find the old id again.
        m_accountId = m_store->accountId();
        resetForAccount();
        return;
    }
    refresh();
}

void TressaneWorkspace::resetForAccount()
{
    // Makes every read or action still under way stale: load() and act() keep the number they
    // started with and give up when it differs. Without it, switching from one account to another
    // and back could let an old answer through, since the account id alone would match again.
    ++m_generation;
    stopFollowing();
    m_status.reset();
    // Cleared here because a stale task returns before it clears these flags itself. Left set, the
    // new account could neither read nor act.
    m_loading = false;
    m_filled = false;
    m_busy = false;
    m_pendingPauseRevision.reset();
    m_fastPolls = 0;
    m_error.reset();
    m_pauseNotice.reset();
    m_retryNotice.reset();
    m_savedNotice.reset();
    // A new form, so that nothing typed for the previous account can be saved to this one. Passing
    // an empty answer to fillFields() then writes the form's own defaults into the fields.
    m_form = TressaneSettingsForm();
    fillFields(QJsonObject());
    m_advanced->setExpanded(false);
    m_technical->setExpanded(false);
    if (m_selector) {
        // deleteLater() waits for the event loop, so the old selector is hidden first; otherwise
        // both would be visible for a moment. The delay also keeps it alive if one of its own
        // handlers led to this reset.
        m_selector->hide();
        m_selector->deleteLater();
    }
    if (m_store) {
        m_selector = new TressaneSuiteSelector(m_store);
        m_selector->setObjectName(QStringLiteral("tressane-suite-") + m_accountId);
        m_selectorSlot->addWidget(m_selector);
    }
    refresh();
    // refresh() has already drawn the empty state, so the previous account's values are gone from
    // the screen before the new answer arrives.
    startDetached(load());
    schedule();
}

// Shares the merged status with the rest of the application under the account's key. Nothing is
// written without an account id, as the key would then belong to no account.
void TressaneWorkspace::publish()
{
    if (m_store && m_status && !m_store->accountId().isEmpty())
        m_store->updateResource(QStringLiteral("tressane:") + m_store->accountId(), *m_status);
}

void TressaneWorkspace::acknowledgePause()
{
    // Confirmation is judged from the status against the awaited revision, not from the fact that
    // a request succeeded. Clearing the target also ends the quick polling and frees the main
    // button.
    if (m_pendingPauseRevision && m_status && tressanePauseConfirmed(*m_status, *m_pendingPauseRevision)) {
        m_pendingPauseRevision.reset();
        m_pauseNotice = QStringLiteral("New entries paused. Existing positions remain managed.");
    }
}

void TressaneWorkspace::schedule()
{
    // Stopped first, so a page that may no longer read is left without a running timer, and a
    // second call replaces the wait instead of adding to it.
    m_timer.stop();
    if (!reads())
        return;
    int wait = kWorkspaceSlowPollMs;
    if (m_pendingPauseRevision && m_fastPolls < kWorkspaceFastPolls) {
        // Counts started waits, whether or not a read follows. After a pause sets the count to 0,
        // calls 1 to 20 wait 1000 ms each and call 21 waits 30000 ms.
        ++m_fastPolls;
        wait = kWorkspaceFastPollMs;
    }
    m_timer.start(wait);
}

QCoro::Task<> TressaneWorkspace::pollOnce()
{
    QPointer self(this);
    // A page under another route keeps its timer without reading.
    if (!DezPageStack::covered(this))
        co_await load();
    // Started again even when the read was skipped, so a covered page picks up its reading at the
    // next tick after it is uncovered.
    if (self)
        self->schedule();
}

QCoro::Task<> TressaneWorkspace::load()
{
    if (!reads())
        co_return;
    // Calls that arrive during a read are folded into one more read after it. The answer under way
    // may have been formed before the change that caused the call, so it cannot simply be relied
    // on.
    if (m_loading) {
        m_reloadQueued = true;
        co_return;
    }
    QPointer self(this);
    QPointer<DezStore> store = m_store;
    m_loading = true;
    // Both are remembered before the wait, as m_generation and the store's account may have moved
    // on by the time the answer is here.
    const quint64 generation = m_generation;
    const QString account = store->accountId();
    try {
        const QJsonObject answer = co_await store->api()->get(QStringLiteral("/api/tressane"));
        // reads() is asked again because the page may have been hidden or the application
        // suspended meanwhile; such an answer is ignored.
        if (self && store && self->m_generation == generation && store->accountId() == account && self->reads()) {
            self->m_events->update(answer);
            if (!self->m_filled) {
                // The fields are filled from the first answer for the account and not from later
                // polls, which would otherwise overwrite a value while it is being typed.
                self->m_filled = true;
                self->fillFields(answer);
            }
            // The new answer is merged with the status held so far, and an empty object stands in
            // on the first read. Acknowledging and drawing must follow this line, as both work
            // from the merged result.
            self->m_status = mergeTressaneProgress(self->m_status.value_or(QJsonObject()), answer);
            self->acknowledgePause();
            self->m_error.reset();
            self->refresh();
            self->publish();
        }
    } catch (const Failure &failure) {
        if (self && self->m_generation == generation) {
            // The last good status stays on screen beside the error, and the next successful read
            // removes the message.
            self->m_error = failure.sentence();
            self->refresh();
        }
    }
    // A stale run must leave m_loading alone: resetForAccount() has cleared it, and a read for the
    // new account may have set it again. Clearing it here would let two reads run side by side.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loading = false;
    if (self->m_reloadQueued) {
        // Cleared before the call, so a request that arrives during the second read can be queued
        // in its turn.
        self->m_reloadQueued = false;
        co_await self->load();
    }
}

QCoro::Task<> TressaneWorkspace::reviewStart()
{
    QPointer self(this);
    OriginalFlowActions *flow = OriginalFlowActions::of(this);
    if (!flow)
        co_return;
    // The review ends here whether the user started the Bot or backed out; the read that follows
    // shows which of the two it was.
    co_await flow->reviewTressane();
    if (self)
        co_await self->load();
}

QCoro::Task<> TressaneWorkspace::act(QString action, std::optional<OrderedJson> config)
{
    QPointer self(this);
    // A start is reviewed against a fresh read of the account and sent once, with its own request
    // id and journal entry, by the workspace's Tressane review; the page never sends one itself.
    if (action == u"start") {
        // Without a review host there is nobody to confirm the start, so the page shows a message
        // and posts nothing.
        if (OriginalFlowActions::of(this)) {
            co_await reviewStart();
        } else if (!m_busy) {
            m_error = kTsNoReview;
            refresh();
        }
        co_return;
    }
    // The body is built from the current status, so nothing can be sent before the first read.
    // Busy keeps a double click from posting the same action twice.
    if (m_busy || !m_status || !m_store || m_store->preview())
        co_return;
    QPointer<DezStore> store = m_store;
    const quint64 generation = m_generation;
    const QString account = store->accountId();
    const QString owner = store->owner();
    const auto session = store->api()->session();
    // A copy, because polls and pushes may replace m_status during the wait. The target revision,
    // the body and the identity check must all come from the same state.
    const QJsonObject remembered = *m_status;
    // Everything that has to be unchanged for the outcome to be shown. The session is included as
    // well as the account, so a sign-out and new sign-in to the same account also drops the
    // outcome.
    const auto current = [self, store, generation, account, owner, session] {
        return self && store && self->m_generation == generation && store->accountId() == account
            && store->owner() == owner && store->api()->session() == session;
    };
    // Set before the first wait, so that other clicks meet the busy check. Notices from the
    // previous action go too, or an old success could stand beside a new error.
    m_busy = true;
    m_error.reset();
    m_retryNotice.reset();
    m_savedNotice.reset();
    if (action == u"pause") {
        // Awaited from the moment of the click, which disables the main button until the pause is
        // confirmed or refused. Resetting the count gives this pause its full set of quick reads.
        m_pendingPauseRevision = tsPauseTarget(remembered);
        m_fastPolls = 0;
        m_pauseNotice = QStringLiteral("Requesting pause… Existing positions remain managed.");
    }
    refresh();
    bool left = false; // whether the request went out: a pause that never left is not awaited
    try {
        // Sent as an ordered body: the server reads its keys, and the configuration's, in order.
        DezRequestOptions sent;
        sent.body = tressaneActionBody(action, remembered, config);
        // The body is checked before anything is sent. A refusal at this point throws while left
        // is still false, so a pause is not awaited afterwards.
        if (!tressaneActionBodyAllowed(sent.body->object()))
            throw DezApiError(kTsRefusedBody);
        // Set just before the request is made. From here on a failure can no longer prove that the
        // server did not receive it.
        left = true;
        auto sending = store->api()->request(QStringLiteral("POST"), QStringLiteral("/api/tressane"), std::move(sent));
        const QJsonObject answer = co_await std::move(sending);
        if (current()) {
            // An answer for another login or server is turned into a failure before it can be
            // merged. A pause stays awaited in that case, unless the error is one the handler
            // below counts as a refusal.
            if (answer.value(u"login") != remembered.value(u"login") || answer.value(u"server") != remembered.value(u"server"))
                throw StateError(kTsMismatch);
            self->m_status = mergeTressaneProgress(self->m_status.value_or(QJsonObject()), answer);
            if (action == u"pause") {
                // Written before acknowledgePause(), which replaces it when the answer already
                // proves the pause. In the other order the waiting text would cover the confirmed
                // one.
                self->m_pauseNotice = QStringLiteral("Pause requested · waiting for engine confirmation.");
                self->acknowledgePause();
            } else if (action == u"configure") {
                // After a save the fields take the values from the answer, so they show what the
                // account now has and not merely what was typed.
                self->fillFields(answer);
                self->m_savedNotice = QStringLiteral("Settings saved. Start Tressane when you are ready.");
            } else if (action == u"retry-confirmation") {
                self->m_retryNotice
                    = QStringLiteral("Confirmation retry requested. Waiting for this account’s Bot acknowledgement.");
            }
            self->refresh();
            self->publish();
        }
    } catch (const Failure &failure) {
        if (current()) {
            self->m_error = failure.sentence();
            if (action == u"pause") {
                // Null for a failure that is not a DezApiError. A 422 clears the target and the
                // button can be used again; a 500 or a lost connection keeps it, and the quick
                // reads carry on.
                const auto *refused = dynamic_cast<const DezApiError *>(&failure);
                // A refusal, or a pause that never left, changed nothing; any other failure may
                // still have paused, so the page waits for a status that shows it.
                if (!left || (refused && refused->status() >= 400 && refused->status() <= 499))
                    self->m_pendingPauseRevision.reset();
                self->m_pauseNotice = QStringLiteral("Pause is not confirmed. Refresh status; no automatic retry was sent.");
            }
        }
    }
    if (!self || self->m_generation != generation)
        co_return;
    // Cleared before the redraw, which takes the button states from it. schedule() then replaces a
    // slow wait that may still be running with a quick one if a pause is awaited.
    self->m_busy = false;
    self->refresh();
    self->schedule();
}

// --- The status card ---

void TressaneWorkspace::buildStatusCard(QVBoxLayout *column)
{
    // The layout already sits on a widget, and that widget becomes the parent of what is built
    // here. The lines start empty; refreshStatusCard() fills them and decides which are visible.
    QWidget *card = column->parentWidget();
    QPointer self(this);
    m_heading = new QWidget(card);
    auto *headingRow = new QHBoxLayout(m_heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    auto *icon = new DezIcon(kTsBotGlyph, 22, IconFont::material, m_heading);
    headingRow->addWidget(icon);
    m_headingText = tsLine(QString(), TextRole::titleLarge, m_heading);
    headingRow->addWidget(m_headingText, 1);
    column->addWidget(m_heading);
    m_heading->setVisible(m_options.embedded);

    m_account = tsLine(QString(), TextRole::bodyMedium, card, QStringLiteral("tressane-account"));
    m_account->setMuted(true);
    column->addWidget(m_account);
    m_state = tsLine(QString(), TextRole::titleMedium, card, QStringLiteral("tressane-state"));
    m_state->setWeight(700);
    column->addWidget(m_state);
    column->addWidget(tsLine(QStringLiteral("Confirmed strategy signals go straight to this account’s Bot."), TextRole::bodyMedium, card));
    m_runtime = tsLine(QStringLiteral("This account’s Bot needs an update before it can start. You can still save settings."),
                     TextRole::bodyMedium, card);
    column->addWidget(m_runtime);

    auto *details = new QWidget;
    auto *detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    m_timing = tsLine(QString(), TextRole::bodySmall, details);
    m_engine = tsLine(QString(), TextRole::bodySmall, details);
    detailColumn->addWidget(m_timing);
    detailColumn->addWidget(m_engine);
    // A slot for the timing panel, which is made later, once a login and server are known, and
    // made again when they change.
    m_timingSlot = new QVBoxLayout;
    detailColumn->addLayout(m_timingSlot);
    m_technical = new DezExpansionTile(tsLine(QStringLiteral("Technical details"), TextRole::titleSmall, nullptr), nullptr,
                                       {details}, DezExpansionTile::Options{}, card);
    m_technical->setObjectName(QStringLiteral("tressane-technical-details"));
    column->addWidget(m_technical);

    m_rulesHeading = tsLine(QString(), TextRole::titleSmall, card, QStringLiteral("tressane-rules-heading"));
    column->addWidget(m_rulesHeading);
    auto *rules = new QWidget(card);
    auto *grid = new QGridLayout(rules);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // The eight pairs are made once and get new text at each refresh, so a poll does not rebuild
    // the grid. The index in the object name gives each value a fixed name to be found by.
    for (int i = 0; i < 8; ++i) {
        auto *label = tsLine(QString(), TextRole::bodySmall, rules);
        label->setMuted(true);
        auto *value = tsLine(QString(), TextRole::bodyMedium, rules, QStringLiteral("tressane-rule-%1").arg(i));
        value->setAlignment(Qt::AlignRight);
        grid->addWidget(label, i, 0);
        grid->addWidget(value, i, 1);
        m_ruleRows.append(qMakePair(label, value));
    }
    grid->setColumnStretch(1, 1);
    column->addWidget(rules);

    m_changes = new QWidget(card);
    m_changes->setObjectName(QStringLiteral("tressane-strategy-changes"));
    auto *changes = new QVBoxLayout(m_changes);
    changes->setContentsMargins(0, 4, 0, 4);
    changes->addWidget(tsLine(QStringLiteral("Kelvaro Strategy Dez has newer rules"), TextRole::titleSmall, m_changes));
    changes->addWidget(tsLine(QStringLiteral("Your workspace edits are saved. This account keeps its approved rules until you "
                                           "review and apply the changes while paused."),
                            TextRole::bodySmall, m_changes));
    m_changeLines = new QVBoxLayout;
    changes->addLayout(m_changeLines);
    m_apply = tsButton(QString(), QStringLiteral("tressane-apply-rules"), KitButtonLook::outlined, m_changes);
    connect(m_apply, &QPushButton::clicked, this, [self] {
        if (!self || !self->m_status)
            return;
        // The form is only as fresh as the last readFields(), so the typed values are collected
        // before the configuration is built from it.
        self->readFields();
        const TressaneWorkspaceView v = self->view();
        // Combines the account's configuration, the saved strategy and the form. When no
        // configuration comes out of it, nothing is sent.
        const std::optional<OrderedJson> config = latestTressaneConfiguration(
            v.configuration(), object(v.status().value(u"savedStrategy")), v.currency(), self->m_form);
        if (config)
            startDetached(self->act(QStringLiteral("configure"), config));
    });
    changes->addWidget(m_apply, 0, Qt::AlignLeft);
    column->addWidget(m_changes);

    m_signal = tsLine(QString(), TextRole::bodyMedium, card, QStringLiteral("tressane-signal"));
    column->addWidget(m_signal);
    m_checked = tsLine(QString(), TextRole::bodySmall, card, QStringLiteral("tressane-signal-checked"));
    m_checked->setMuted(true);
    column->addWidget(m_checked);
    m_retryLine = tsLine(QString(), TextRole::bodyMedium, card, QStringLiteral("tressane-retry-status"));
    column->addWidget(m_retryLine);
    m_help = tsLine(QString(), TextRole::bodyMedium, card, QStringLiteral("tressane-connection-help"));
    column->addWidget(m_help);
    m_mt5 = tsButton(QStringLiteral("Open MT5 Connection"), QStringLiteral("tressane-open-mt5"), KitButtonLook::outlined, card);
    connect(m_mt5, &QPushButton::clicked, this, [self] {
        if (self && self->m_store)
            startDetached(openWorkspace(self, self->m_store, QStringLiteral("MT5 Connection"), QStringLiteral("/app/automation")));
    });
    column->addWidget(m_mt5, 0, Qt::AlignLeft);
    m_retry = tsButton(QStringLiteral("Retry confirmation"), QStringLiteral("tressane-retry"), KitButtonLook::outlined, card);
    connect(m_retry, &QPushButton::clicked, this, [self] {
        if (self)
            startDetached(self->act(QStringLiteral("retry-confirmation")));
    });
    column->addWidget(m_retry, 0, Qt::AlignLeft);
    m_release = tsLine(QStringLiteral("The account update is awaiting its final release checks. Live orders stay off."),
                     TextRole::bodyMedium, card);
    column->addWidget(m_release);
    m_pauseLine = tsLine(QString(), TextRole::bodyMedium, card, QStringLiteral("tressane-pause-status"));
    column->addWidget(m_pauseLine);
    m_errorLine = tsLine(QString(), TextRole::bodyMedium, card, QStringLiteral("tressane-error"));
    m_errorLine->setColour(QColor::fromRgba(kWorkspaceRed), true);
    column->addWidget(m_errorLine);

    m_main = tsButton(QString(), QStringLiteral("tressane-main"), KitButtonLook::filled, card);
    // The action is chosen when the button is pressed, from the status of that moment. A push that
    // turned the Bot off since the page was built therefore leads to a start review and not to a
    // second pause.
    connect(m_main, &QPushButton::clicked, this, [self] {
        if (self)
            startDetached(self->act(self->view().enabled() ? QStringLiteral("pause") : QStringLiteral("start")));
    });
    column->addWidget(m_main, 0, Qt::AlignLeft);
    m_edit = tsButton(QStringLiteral("Edit settings"), QStringLiteral("tressane-edit-settings"), KitButtonLook::text, card);
    connect(m_edit, &QPushButton::clicked, this, [self] {
        if (self)
            self->scrollToSettings();
    });
    column->addWidget(m_edit, 0, Qt::AlignLeft);
    auto *rulesButton = tsButton(QStringLiteral("Review strategy rules"), QStringLiteral("tressane-review-rules"),
                                        KitButtonLook::text, card);
    connect(rulesButton, &QPushButton::clicked, this, [self] {
        if (self && self->m_store)
            startDetached(openWorkspace(self, self->m_store, QStringLiteral("Kelvaro Strategy Dez"), QStringLiteral("/app/strategy")));
    });
    column->addWidget(rulesButton, 0, Qt::AlignLeft);
    m_setup = tsButton(QStringLiteral("Set up Dar Udada Ziredo"), QStringLiteral("tressane-set-up"), KitButtonLook::text, card);
    connect(m_setup, &QPushButton::clicked, this, [self] {
        if (self && self->m_store)
            startDetached(openWorkspace(self, self->m_store, QStringLiteral("Trading Bots"), QStringLiteral("/app/bots")));
    });
    column->addWidget(m_setup, 0, Qt::AlignLeft);
    m_offLine = tsLine(QStringLiteral("Live orders stay off until this account’s Bot update passes its checks."),
                     TextRole::bodySmall, card);
    m_offLine->setMuted(true);
    column->addWidget(m_offLine);
}

void TressaneWorkspace::scrollToSettings()
{
    // Leaves five percent of the visible height above the card. With the card at 620 and a
    // viewport 800 high the target is 620 - 40 = 580; a card at 20 would give -20, which is raised
    // to 0.
    const int target = std::max(0, m_settingsCard->mapTo(m_scroll->widget(), QPoint(0, 0)).y()
                                        - int(m_scroll->viewport()->height() * 0.05));
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // With reduced motion the bar jumps to the same place without an animation. Both ways cap the
    // target at the bar's maximum, as a short page cannot scroll the card all the way up.
    if (platformAccessibility().reducedMotion) {
        bar->setValue(std::min(target, bar->maximum()));
        return;
    }
    auto *motion = new QPropertyAnimation(bar, "value", this);
    motion->setDuration(250);
    motion->setEndValue(std::min(target, bar->maximum()));
    // The animation deletes itself when it stops, so repeated clicks do not pile up objects under
    // the page.
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

// Redraws the whole card from one view of the current state. It sends nothing and keeps no
// history, so it may be called after any change, and a line without content is hidden instead of
// left blank.
void TressaneWorkspace::refreshStatusCard()
{
    const TressaneWorkspaceView v = view();
    const QJsonObject st = v.status();
    const QString name = v.strategyName();
    m_headingText->setText(name);
    if (m_title)
        m_title->setText(name);
    m_account->setText(v.accountLine());
    m_state->setText(v.stateLine());
    m_state->setColour(QColor::fromRgba(v.enabled() ? kWorkspaceGreen : kWorkspaceBlue), true);
    m_runtime->setVisible(v.is(u"runtimeUpdateRequired"));

    const QJsonValue timing = object(st.value(u"status")).value(u"executionTiming");
    tsShow(m_timing, timing.isObject() ? std::optional<QString>(QStringLiteral("Last execution · connector → native result ")
                                                                  + tressaneValueText(timing.toObject().value(u"connectorMs"))
                                                                  + QStringLiteral(" ms."))
                                         : std::nullopt);
    const QJsonObject custom = v.customDez();
    QStringList sources;
    const QJsonValue timeframes = custom.value(u"sourceTimeframes");
    if (timeframes.isArray()) {
        for (const QJsonValue &tf : timeframes.toArray())
            sources << plainJsonText(tf);
    }
    // An absent version does not compare equal to 2.0, so the line is hidden for it just as for
    // any version other than 2.
    tsShow(m_engine, number(custom.value(u"engineVersion")) == 2.0
                           ? std::optional<QString>(QStringLiteral("Engine 2 · completed source inputs: ")
                                                    + sources.join(QStringLiteral(", "))
                                                    + QStringLiteral(". Native spread and risk checks apply before every entry."))
                           : std::nullopt);
    const QString login = textValue(st.value(u"login"), QString());
    const QString server = textValue(st.value(u"server"), QString());
    // The separator keeps pairs apart that would otherwise join to the same text, such as "12"
    // with "3" and "1" with "23".
    const QString timingFor = login + u'|' + server;
    // The panel is replaced when the login or server changes, not at every refresh; otherwise each
    // poll would throw away what it has loaded and start it again.
    if (!m_timingPanel || m_timingFor != timingFor) {
        if (m_timingPanel) {
            m_timingPanel->hide();
            m_timingPanel->deleteLater();
        }
        m_timingFor = timingFor;
        m_timingPanel = m_store ? new ExecutionTimingPanel(m_store->api(), login, server) : nullptr;
        if (m_timingPanel)
            m_timingSlot->addWidget(m_timingPanel);
    }

    m_rulesHeading->setText(v.rulesHeading());
    const QList<QPair<QString, QString>> rows = v.ruleRows();
    // Stops at the shorter of the two lists, so neither the view nor the prepared rows are read
    // past their end.
    for (qsizetype i = 0; i < rows.size() && i < m_ruleRows.size(); ++i) {
        m_ruleRows[i].first->setText(rows.at(i).first);
        m_ruleRows[i].second->setText(rows.at(i).second);
    }

    const bool changed = v.is(u"strategyChanged");
    m_changes->setVisible(changed);
    if (changed) {
        // takeAt() removes an item from the layout but deletes neither the item nor its widget, so
        // both are deleted here. Otherwise old lines would stay on the card at each refresh.
        while (QLayoutItem *item = m_changeLines->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &change : v.strategyChanges())
            m_changeLines->addWidget(tsLine(change, TextRole::bodySmall, m_changes));
        m_apply->setText(v.enabled() ? QStringLiteral("Pause before updating") : QStringLiteral("Apply latest rules to this account"));
        // New rules can be applied to a paused account only; while it runs, the label tells the
        // user to pause first and the button stays disabled.
        m_apply->setEnabled(!m_busy && !v.enabled());
    }

    m_signal->setText(v.signalLine());
    const std::optional<double> checked = number(st.value(u"signalCheckedAt"));
    // The time is formatted with a fixed US English locale, so it reads the same whatever the
    // computer's own settings are.
    tsShow(m_checked, checked ? std::optional<QString>(QStringLiteral("Latest signal check · ")
                                                         + QLocale(QLocale::English, QLocale::UnitedStates)
                                                               .toString(cambodiaFromMillis(*checked).time(), QLocale::ShortFormat))
                                : std::nullopt);
    tsShow(m_retryLine, m_retryNotice);
    const QString help = v.connectionHelp();
    tsShow(m_help, help);
    m_mt5->setVisible(v.offersMt5Connection());
    m_retry->setVisible(v.offersRetry());
    m_retry->setEnabled(!m_busy);
    m_release->setVisible(v.ready() && !v.is(u"releaseApproved"));
    tsShow(m_pauseLine, m_pauseNotice);
    tsShow(m_errorLine, m_error);

    const bool enabled = v.enabled();
    QString label;
    if (m_busy)
        label = m_pendingPauseRevision ? QStringLiteral("Pausing new entries…") : QStringLiteral("Updating…");
    else
        label = enabled ? QStringLiteral("Pause new entries") : QStringLiteral("Review & start");
    // Qt takes a single "&" in a button's text as a shortcut mark, so "Review & start" has to be
    // passed as "Review && start" to show the sign.
    m_main->setText(QString(label).replace(u'&', QStringLiteral("&&"))); // a plain "&", not a shortcut
    // Pending with enabled false is a start under way and blocks the button. Pending with enabled
    // true does not, so a running Bot can still be paused.
    bool usable = !m_busy && !m_pendingPauseRevision && !(v.pending() && !enabled);
    // The start conditions apply to a start alone. A pause stays possible even when the setup
    // would no longer be allowed to start.
    if (!enabled)
        usable = usable && v.startable();
    m_main->setEnabled(usable);
    m_edit->setVisible(!enabled);
    m_setup->setVisible(!v.is(u"engineInstalled"));
    m_offLine->setVisible(!v.ready());
}

// --- The settings card ---

QWidget *TressaneWorkspace::essentialSetting(const QString &name, SettingField *field, QToolButton **percent,
                                             QToolButton **amount, DezText **suffix)
{
    // Builds one field with its suffix and its pair of unit buttons, and hands the created parts
    // back through the pointer arguments. name must be "risk" for the risk setting; anything else
    // makes the buttons change the daily loss mode.
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(field, 1);
    *suffix = tsLine(QString(), TextRole::labelLarge, box);
    row->addWidget(*suffix, 0, Qt::AlignVCenter);
    auto *unit = new QWidget(box);
    unit->setObjectName(QStringLiteral("tressane-") + name + QStringLiteral("-unit"));
    auto *segments = new QHBoxLayout(unit);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto *group = new QButtonGroup(unit);
    // Exclusive, so checking one unit unchecks the other and the pair cannot show both.
    group->setExclusive(true);
    QPointer self(this);
    const bool risk = name == u"risk";
    for (const auto &[segment, slot] : {std::pair{QStringLiteral("percent"), percent}, std::pair{QStringLiteral("amount"), amount}}) {
        auto *b = new QToolButton(unit);
        b->setObjectName(QStringLiteral("tressane-") + name + QStringLiteral("-unit-") + segment);
        b->setCheckable(true);
        // The amount button gets its text in refreshSettingsCard(), because the currency is not
        // known until the status has been read.
        b->setText(segment == u"percent" ? QStringLiteral("%") : QString());
        group->addButton(b);
        segments->addWidget(b);
        const QString mode = segment;
        // clicked comes from a press by the user and not from setChecked(), so the refresh that
        // sets the buttons does not call setMode() again.
        connect(b, &QToolButton::clicked, this, [self, risk, mode] {
            if (self)
                self->setMode(risk, mode);
        });
        *slot = b;
    }
    row->addWidget(unit, 0, Qt::AlignVCenter);
    // This hint merely suggests a number keyboard and does not filter what is typed; the form's
    // own checks at saving decide what is accepted.
    field->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(field->input(), &QLineEdit::textEdited, this, [self] {
        if (self)
            self->editedSettings();
    });
    return box;
}

void TressaneWorkspace::buildSettingsCard(QVBoxLayout *column)
{
    QWidget *card = column->parentWidget();
    QPointer self(this);
    column->addWidget(tsLine(QStringLiteral("Settings"), TextRole::titleMedium, card));

    // The card holds a read-only block and an editor, and refreshSettingsCard() shows one of them
    // at a time. Both are built once, so text typed into the editor survives being hidden.
    m_locked = new QWidget(card);
    auto *lockedColumn = new QVBoxLayout(m_locked);
    lockedColumn->setContentsMargins(0, 0, 0, 0);
    // Hands the created hint and value lines back through the pointers, so that both rows can be
    // refilled later without being built again.
    const auto lockedRow = [this](const QString &label, DezText **hint, DezText **value) {
        auto *row = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->addWidget(tsLine(label, TextRole::labelLarge, m_locked));
        *hint = tsLine(QString(), TextRole::bodySmall, m_locked);
        (*hint)->setMuted(true);
        left->addWidget(*hint);
        row->addLayout(left, 1);
        *value = tsLine(QString(), TextRole::titleMedium, m_locked);
        row->addWidget(*value, 0, Qt::AlignVCenter);
        return row;
    };
    lockedColumn->addLayout(lockedRow(QStringLiteral("Risk per trade"), &m_lockedRiskHint, &m_lockedRisk));
    lockedColumn->addLayout(lockedRow(QStringLiteral("Daily loss limit"), &m_lockedDailyHint, &m_lockedDaily));
    lockedColumn->addWidget(tsLine(QStringLiteral("Pause Tressane to change its settings."), TextRole::bodySmall, m_locked,
                                 QStringLiteral("tressane-settings-locked")));
    column->addWidget(m_locked);

    m_editor = new QWidget(card);
    auto *form = new QVBoxLayout(m_editor);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    m_unitsNote = tsLine(QString(), TextRole::bodySmall, m_editor);
    form->addWidget(m_unitsNote);
    m_risk = new SettingField(QStringLiteral("Risk per trade"), QString(), QStringLiteral("tressane-risk"));
    form->addWidget(essentialSetting(QStringLiteral("risk"), m_risk, &m_riskPercent, &m_riskAmount, &m_riskSuffix));
    m_daily = new SettingField(QStringLiteral("Daily loss limit"), QString(), QStringLiteral("tressane-daily"));
    form->addWidget(essentialSetting(QStringLiteral("daily"), m_daily, &m_dailyPercent, &m_dailyAmount, &m_dailySuffix));

    auto *advanced = new QWidget;
    auto *advancedColumn = new QVBoxLayout(advanced);
    advancedColumn->setContentsMargins(0, 0, 0, 0);
    using A = TressaneSettingsForm::Advanced;
    const QList<std::pair<A, QString>> fields{{A::symbol, QStringLiteral("symbol")},
                                              {A::maxSpread, QStringLiteral("max-spread")},
                                              {A::deviation, QStringLiteral("deviation")},
                                              {A::maxDrift, QStringLiteral("max-drift")},
                                              {A::commission, QStringLiteral("commission")}};
    // The kind is stored beside the field, so filling, reading, checking and labelling can all
    // walk the same list. A new advanced setting needs an entry above, a case in readFields() and
    // a caption in refreshSettingsCard().
    for (const auto &[kind, key] : fields) {
        auto *f = new SettingField(QString(), QString(), QStringLiteral("tressane-") + key, advanced);
        if (kind != A::symbol)
            f->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(f->input(), &QLineEdit::textEdited, this, [self] {
            if (self)
                self->editedSettings();
        });
        advancedColumn->addWidget(f);
        m_advancedFields.append(qMakePair(kind, f));
    }
    DezExpansionTile::Options tile;
    // Keeps the fields alive while the section is closed. They are read and checked at every save,
    // whether or not the section is open.
    tile.maintainState = true;
    m_advanced = new DezExpansionTile(tsLine(QStringLiteral("Advanced"), TextRole::titleSmall, nullptr),
                                      tsLine(QStringLiteral("Broker symbol, spread, slippage and more"), TextRole::bodySmall, nullptr),
                                      {advanced}, tile, m_editor);
    m_advanced->setObjectName(QStringLiteral("tressane-advanced"));
    form->addWidget(m_advanced);

    m_save = tsButton(QStringLiteral("Save settings"), QStringLiteral("tressane-save-settings"), KitButtonLook::filled, m_editor);
    connect(m_save, &QPushButton::clicked, this, [self] {
        if (self)
            self->saveSettings();
    });
    form->addWidget(m_save, 0, Qt::AlignLeft);
    m_saved = tsLine(QString(), TextRole::bodyMedium, m_editor, QStringLiteral("tressane-settings-saved"));
    m_saved->setColour(QColor::fromRgba(kWorkspaceGreen), true);
    form->addWidget(m_saved);
    column->addWidget(m_editor);
}

// Copies the form into the fields, after loading the answer into the form if there is one. An
// empty answer leaves the form as it is, which is how a reset puts plain defaults on screen.
void TressaneWorkspace::fillFields(const QJsonObject &answer)
{
    if (!answer.isEmpty())
        m_form.fill(answer);
    // While this is set, editedSettings() returns at once, so filling the fields after a save does
    // not count as an edit that removes the "saved" notice.
    m_filling = true;
    m_risk->input()->setText(m_form.risk);
    m_daily->input()->setText(m_form.dailyLoss);
    for (const auto &[kind, field] : m_advancedFields)
        field->input()->setText(m_form.advancedText(kind));
    m_filling = false;
}

// The way back from the fields into the form. Text is copied as typed, without a check, so it has
// to run before the form is validated or turned into a request body.
void TressaneWorkspace::readFields()
{
    using A = TressaneSettingsForm::Advanced;
    m_form.risk = m_risk->text();
    m_form.dailyLoss = m_daily->text();
    for (const auto &[kind, field] : m_advancedFields) {
        const QString typed = field->text();
        switch (kind) {
        case A::symbol:
            m_form.symbol = typed;
            break;
        case A::maxSpread:
            m_form.maxSpread = typed;
            break;
        case A::deviation:
            m_form.deviation = typed;
            break;
        case A::maxDrift:
            m_form.maxDrift = typed;
            break;
        case A::commission:
            m_form.commission = typed;
            break;
        }
    }
}

// Changes the unit, not the number. With 1.5 typed, going from percent to amount leaves 1.5 in the
// field and changes its hint and suffix, so it now stands for 1.5 of the account currency.
void TressaneWorkspace::setMode(bool risk, const QString &mode)
{
    readFields();
    (risk ? m_form.riskMode : m_form.dailyLossMode) = mode;
    refresh();
    editedSettings();
}

void TressaneWorkspace::editedSettings()
{
    // Without a notice to remove there is nothing to redraw, which spares a full refresh for each
    // key pressed.
    if (m_filling || !m_savedNotice)
        return;
    m_savedNotice.reset();
    refresh();
}

void TressaneWorkspace::saveSettings()
{
    if (!m_status)
        return;
    // First the fields go into the form; the checks and the payload below read the form alone.
    readFields();
    const QString money = currency();
    // Every field gets its result, including an empty one, so a message from an earlier attempt
    // disappears once the value is right.
    m_risk->setMessage(m_form.riskError(money));
    m_daily->setMessage(m_form.dailyError());
    bool advancedWrong = false;
    for (const auto &[kind, field] : m_advancedFields) {
        const std::optional<QString> wrong = m_form.advancedError(kind);
        field->setMessage(wrong);
        // Collected over all fields without stopping at the first wrong one, so the user sees all
        // the messages at once.
        advancedWrong = advancedWrong || wrong.has_value();
    }
    if (m_form.valid(money)) {
        // Its outcome is shown on the page itself.
        startDetached(act(QStringLiteral("configure"), m_form.payload(*m_status, money)));
    } else if (advancedWrong) {
        // A message inside a closed section would not be seen, and the save would seem to do
        // nothing, so the section is opened.
        m_advanced->setExpanded(true);
    }
}

void TressaneWorkspace::refreshSettingsCard()
{
    const TressaneWorkspaceView v = view();
    const QString money = v.currency();
    const QString basis = v.riskBasis();
    // Follows the reported status and not the click. While a pause is awaited the account still
    // counts as running, and the editor comes back once a status shows it off.
    const bool locked = v.enabled();
    m_locked->setVisible(locked);
    m_editor->setVisible(!locked);
    const QJsonObject config = v.configuration();
    if (locked) {
        const QJsonObject s = object(object(config.value(u"preferences")).value(u"strategy"));
        // Any mode other than "amount", a missing one included, is shown as a percentage.
        const bool amount = s.value(u"riskMode") == QJsonValue(QStringLiteral("amount"));
        m_lockedRiskHint->setText(amount ? QStringLiteral("Fixed amount") : QString(QStringLiteral("Of your live ") + basis));
        // A dash stands for an account without a configuration, since there is no number to show.
        // With one, an amount reads like "25 USD" and a percentage like "1%".
        m_lockedRisk->setText(config.isEmpty() ? QStringLiteral("\u2014")
                                  : amount     ? QString(tressaneValueText(s.value(u"riskAmount")) + u' ' + money)
                                               : QString(tressaneValueText(s.value(u"riskPercent")) + u'%'));
        const bool percent = config.value(u"dailyLossMode") == QJsonValue(QStringLiteral("percent"));
        m_lockedDailyHint->setText(percent ? QStringLiteral("Of the day-start balance · stops new trades for the day")
                                           : QStringLiteral("Stops new trades for the day"));
        m_lockedDaily->setText(config.isEmpty() ? QStringLiteral("\u2014")
                                                : tressaneValueText(config.value(u"dailyLoss"))
                                       + (percent ? QStringLiteral("%") : QString(u' ' + money)));
        // The editor is hidden while locked, so its hints, units and button states are left until
        // it is shown again.
        return;
    }
    QString note = QStringLiteral("Real orders use your live account, never the backtest balance. Amounts are in ") + money + u'.';
    if (money == u"USC")
        note += QStringLiteral(" 100 USC equals 1 USD.");
    else if (money == u"USDC")
        note += QStringLiteral(" USDC is not converted to USD.");
    m_unitsNote->setText(note);
    // The units come from the form, not from the saved configuration, so a choice that has not
    // been saved yet is not undone by the next poll.
    const bool riskPercent = m_form.riskMode == u"percent";
    const bool dailyPercent = m_form.dailyLossMode == u"percent";
    m_risk->setHint(riskPercent ? QString(QStringLiteral("Of your live ") + basis + QStringLiteral(", up to 10%"))
                                : QStringLiteral("Fixed amount"));
    m_daily->setHint((dailyPercent ? QStringLiteral("Of the day-start balance · stops new trades for the day")
                                   : QStringLiteral("Stops new trades for the day"))
                     + u'\n' + QStringLiteral("Resets at midnight Cambodia time; closed and floating losses both count."));
    m_riskSuffix->setText(riskPercent ? QStringLiteral("%") : money);
    m_dailySuffix->setText(dailyPercent ? QStringLiteral("%") : money);
    m_riskPercent->setChecked(riskPercent);
    m_riskAmount->setChecked(!riskPercent);
    m_dailyPercent->setChecked(dailyPercent);
    m_dailyAmount->setChecked(!dailyPercent);
    m_riskAmount->setText(money);
    m_dailyAmount->setText(money);
    using A = TressaneSettingsForm::Advanced;
    for (const auto &[kind, field] : m_advancedFields) {
        // Built once and shared by later refreshes. Commission is left out because its caption
        // contains the currency, which can differ from one account to the next.
        static const QHash<int, QString> labels{{int(A::symbol), QStringLiteral("Broker symbol")},
                                                {int(A::maxSpread), QStringLiteral("Maximum spread · points")},
                                                {int(A::deviation), QStringLiteral("Slippage allowance · points")},
                                                {int(A::maxDrift), QStringLiteral("Maximum entry drift · × stop distance")}};
        const QString label = kind == A::commission ? QString(QStringLiteral("Commission per lot (round trip) · ") + money)
                                                    : labels.value(int(kind));
        // The caption is found by the field's object name followed by ":label", so these names
        // have to stay in step with the ones SettingField gives.
        if (auto *caption = field->findChild<DezText *>(field->objectName() + QStringLiteral(":label")))
            caption->setText(label);
        field->setEnabled(!m_busy);
    }
    // The inputs are disabled while an action runs. A change made during a save would be lost
    // anyway, because the answer fills the fields again.
    for (QWidget *w : {static_cast<QWidget *>(m_risk), static_cast<QWidget *>(m_daily), static_cast<QWidget *>(m_riskPercent),
                       static_cast<QWidget *>(m_riskAmount), static_cast<QWidget *>(m_dailyPercent),
                       static_cast<QWidget *>(m_dailyAmount)})
        w->setEnabled(!m_busy);
    const QJsonObject st = v.status();
    // An engine must be reported as installed, whereas the currency blocks saving just when it is
    // explicitly false; a status that does not mention it is accepted.
    m_save->setEnabled(!m_busy && v.is(u"engineInstalled") && st.value(u"supportedCurrency") != QJsonValue(false));
    tsShow(m_saved, m_savedNotice);
}

void TressaneWorkspace::refresh()
{
    // Both cards are drawn from the same status in one go, so the main button and the locked
    // settings cannot disagree about whether the Bot is running.
    refreshStatusCard();
    refreshSettingsCard();
}

} // namespace dez

#include "moc_tressane_workspace.cpp"
