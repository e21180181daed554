/*
 * Shows which Bot an account runs and offers the one control that fits it: a review for Tressane,
 * a power pill for another licensed Bot, or a way to setup. After construction, open() finds a
 * store and read() loads into it; the accessors derive selection, licence and status from the
 * store each time, and present() redraws from them. A single-shot timer, set again by arm(),
 * drives the next read while the app is in the foreground. review() either pauses new entries or
 * opens the control dialog, and a pause stays pending until a later read confirms its revision.
 * The asynchronous steps are static and hold a QPointer to the panel, which must be checked again
 * after every await because the widget may be gone by then.
 */
#include "kelvaro_dez_next/bots/selected_bot_panel.h"

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/tressane/control_panel.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/tressane_view_kit.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/bot_suite_status.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/tressane/tressane_progress.h"
#include "kelvaro_workspace/ui/bots/bot_glyphs.h"
#include "kelvaro_workspace/ui/bots/bot_power_pill.h"
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace dez {

const QString SelectedBotPanel::kStoreFailed = QStringLiteral("Refresh to verify the selected Bot.");
// Used when a load throws; the next sentence is for a load that returns normally while the store's
// Bot resource carries an error.
const QString SelectedBotPanel::kReadFailed = QStringLiteral("The last Bot status needs a refresh.");
const QString SelectedBotPanel::kKeptError =
    QStringLiteral("Showing the last confirmed Bot status. Refresh account data to check again.");
const QString SelectedBotPanel::kPauseWaiting = QStringLiteral("Pause requested · waiting for engine confirmation.");
const QString SelectedBotPanel::kPaused = QStringLiteral("New entries paused. Existing positions remain managed.");
const QString SelectedBotPanel::kReviewFailed =
    QStringLiteral("Could not prepare these controls. Refresh the saved account status before trying again.");
const QString SelectedBotPanel::kEditingNote = QStringLiteral("Finish or cancel your edits before using Bot controls.");

namespace {
const QString kBots = QStringLiteral("bots");
const QString kTressaneId = QStringLiteral("tressane");
constexpr char32_t kRobotGlyph = 0xF06C; // material "smart_toy"

// A missing, null or non-string value becomes an empty string, so callers can compare ids without
// testing the type first.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}
} // namespace

SelectedBotPanel::SelectedBotPanel(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_timer(new QTimer(this))
    , m_outer(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("selected-bot-panel-view"));
    m_outer->setContentsMargins(0, 0, 0, 0);
    // Single shot, because each read decides for itself whether and when another one follows.
    m_timer->setSingleShot(true);
    QPointer self(this);
    connect(m_timer, &QTimer::timeout, this, [self] {
        // A timer read is forced when arm() asked for it or while a pause is unconfirmed, since an
        // older answer could not show the confirmation.
        if (self)
            startDetached(read(self, self->m_forceNext || self->m_pendingRevision.has_value()));
    });
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &SelectedBotPanel::lifecycleChanged);
    // The signal reports only later changes, so the current state has to be fetched once here;
    // read() does nothing while this is false.
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    // build() must come first: present() creates the control and places it into the card that
    // build() makes.
    build();
    present();
    // After the first frame; its failures end inside as the panel's message.
    QTimer::singleShot(0, this, [self] {
        if (self)
            startDetached(open(self));
    });
}

SelectedBotPanel::~SelectedBotPanel()
{
    // The flag and the disconnect come before the store is released, so that no change signal sent
    // during the release can redraw a half-destroyed panel.
    m_disposed = true;
    m_timer->stop();
    disconnect(m_watch);
    releaseOwnStore();
}

void SelectedBotPanel::releaseOwnStore()
{
    // A store of the lease stays with the lease; one the panel made is the panel's to release,
    // also when it was made because `storeFor` gave none.
    if (m_ownsStore && m_held)
        m_held->dispose();
    m_ownsStore = false;
}

// Without an `actionAllowed` callback everything is allowed while the panel lives. The coroutines
// ask again after an await, because permission may have been withdrawn in the meantime.
bool SelectedBotPanel::allowed() const
{
    return !m_disposed && (!m_in.actionAllowed || m_in.actionAllowed());
}

void SelectedBotPanel::setEditing(bool editing)
{
    if (m_in.editing == editing)
        return;
    m_in.editing = editing;
    present();
}

// The account id is part of the key, so the statuses of two accounts sit side by side in one
// store.
QString SelectedBotPanel::tressaneKey() const
{
    return QStringLiteral("tressane:") + (m_in.account ? m_in.account->id : QString());
}

// Looks the suite up anew on every call, so it always reflects the store. It is empty without a
// store, without an account, or when the loaded data has no entry for this account.
std::optional<QJsonObject> SelectedBotPanel::suite() const
{
    if (!m_store || !m_in.account)
        return std::nullopt;
    const QJsonObject bots = m_store->resource(kBots)->data().value_or(QJsonObject());
    for (const QJsonObject &one : objects(bots.value(u"suites"))) {
        if (textOf(one.value(u"accountId")) == m_in.account->id)
            return one;
    }
    return std::nullopt;
}

// An empty id counts as no selection. The result alone therefore does not tell "no suite yet" from
// "nothing selected"; callers that need the difference ask suite() as well.
std::optional<QString> SelectedBotPanel::selected() const
{
    const std::optional<QJsonObject> shown = suite();
    if (!shown)
        return std::nullopt;
    const QString id = textOf(shown->value(u"selected"));
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QJsonObject SelectedBotPanel::tressaneStatus() const
{
    if (!m_store)
        return {};
    return m_store->resource(tressaneKey())->data().value_or(QJsonObject());
}

// Both the account and the Bot must match, because the list can hold the same Bot for other
// accounts.
std::optional<QJsonObject> SelectedBotPanel::license() const
{
    const std::optional<QString> id = selected();
    if (!m_store || !m_in.account || !id)
        return std::nullopt;
    const QJsonObject bots = m_store->resource(kBots)->data().value_or(QJsonObject());
    for (const QJsonObject &one : objects(bots.value(u"licenses"))) {
        if (textOf(one.value(u"accountId")) == m_in.account->id && textOf(one.value(u"botId")) == *id)
            return one;
    }
    return std::nullopt;
}

QString SelectedBotPanel::statusLine() const
{
    const std::optional<QJsonObject> shown = suite();
    const std::optional<QString> id = selected();
    // Comparing an empty optional with a string gives false, so this needs no separate check.
    // Tressane comes first because its status has a resource of its own; the other Bots are
    // described from the suite.
    if (id == kTressaneId)
        return tressaneEntryLabel(tressaneStatus());
    if (!shown)
        return QStringLiteral("Checking selected Bot…");
    return suiteModuleStatus(*shown, id.value_or(QString()));
}

// Tries three sources in order: the store passed in, the one from `storeFor`, and last one made by
// `createStore`. Only the last belongs to the panel, which `own` records. A failure in either
// request ends as a message and leaves the panel without a store.
QCoro::Task<> SelectedBotPanel::open(QPointer<SelectedBotPanel> self)
{
    if (!self || self->m_disposed)
        co_return;
    QPointer<DezStore> store = self->m_in.store;
    std::shared_ptr<DezStore> held;
    bool own = false;
    try {
        if (!store && self->m_in.storeFor) {
            auto asking = self->m_in.storeFor();
            held = co_await std::move(asking);
            store = held.get();
        }
        // The panel can vanish during the first await, so `self` is tested again before its inputs
        // are used.
        if (!store && self && self->m_in.createStore) {
            auto creating = self->m_in.createStore();
            held = co_await std::move(creating);
            own = held != nullptr;
            store = held.get();
        }
    } catch (const std::exception &) {
        if (self && !self->m_disposed) {
            self->m_message = kStoreFailed;
            self->present();
        }
        co_return;
    }
    if (!self || self->m_disposed || !self->allowed() || !store) {
        // Nobody will ever use a store the panel made for itself now.
        if (own)
            held->dispose();
        co_return;
    }
    self->m_store = store;
    // Keeps the shared store alive for the panel's lifetime. For a store passed in through the
    // inputs this stays null, and only the weak pointer refers to it.
    self->m_held = std::move(held);
    self->m_ownsStore = own;
    self->m_watch = connect(store.data(), &DezStore::changed, self.data(), &SelectedBotPanel::present);
    self->present();
    co_await read(self, false);
}

QCoro::Task<> SelectedBotPanel::refresh(bool force)
{
    return read(QPointer(this), force);
}

// Loads the Bot list, then Tressane's status if that Bot is selected, and settles the message and
// the next timer from the result. `m_reading` keeps reads from overlapping: a call during a
// running read returns at once and is not queued.
QCoro::Task<> SelectedBotPanel::read(QPointer<SelectedBotPanel> self, bool force)
{
    if (!self || self->m_disposed || !self->m_store || self->m_reading || !self->m_resumed)
        co_return;
    self->m_reading = true;
    const QPointer<DezStore> store = self->m_store;
    const QString key = self->tressaneKey();
    DezLoadOptions options;
    options.background = true;
    options.force = force;
    options.maxAge = std::chrono::milliseconds(kReadMs);
    bool failed = false;
    try {
        // Must come before the status request, because selected() is worked out from this answer.
        co_await store->load(kBots, QStringLiteral("/api/bots"), options);
        if (self && self->allowed() && store) {
            if (self->selected() == kTressaneId)
                co_await store->load(key, QStringLiteral("/api/tressane"), options);
            if (self && self->allowed() && store) {
                const std::optional<QJsonObject> status = store->resource(key)->data();
                // A waiting pause is settled first, so the message below already reflects the
                // outcome. If nothing is pending and the Bot list has no error, the message is
                // cleared; "New entries paused" therefore lasts only until the next successful
                // read.
                if (self->m_pendingRevision && status && tressanePauseConfirmed(*status, *self->m_pendingRevision))
                    self->m_pendingRevision.reset();
                if (self->m_pendingRevision)
                    self->m_message = kPauseWaiting;
                else if (store->resource(kBots)->error())
                    self->m_message = kKeptError;
                else
                    self->m_message.reset();
            }
        }
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed && !self->m_disposed)
        self->m_message = kReadFailed;
    // Reached after success, failure and a withdrawn permission alike; if it were skipped once,
    // every later read would return at the top.
    self->m_reading = false;
    self->m_timer->stop();
    // While no suite has arrived the timer keeps running, so the panel goes on looking for one.
    // Once a suite is there, only a Tressane selection keeps it going.
    const std::optional<QJsonObject> shown = self->suite();
    // A Bot other than Tressane is followed by its own power control.
    if (!self->m_disposed && self->m_resumed && !(shown && self->selected() != kTressaneId))
        self->arm();
    self->present();
}

// Replaces any waiting timer. With no explicit delay, an unconfirmed pause gets short intervals
// until `m_quickReads` reaches kQuickReads, then the normal one. An explicit delay does not touch
// that count, so review() counts its own. `force` applies to the next read only, as the following
// call overwrites it.
void SelectedBotPanel::arm(std::optional<int> delayMs, bool force)
{
    m_timer->stop();
    m_forceNext = force;
    int delay = kReadMs;
    if (delayMs) {
        delay = *delayMs;
    } else if (m_pendingRevision && m_quickReads < kQuickReads) {
        ++m_quickReads;
        delay = kQuickReadMs;
    }
    m_timer->start(delay);
}

// In the background the timer stops, and a read already under way will not set it again. Coming
// back forces a fresh read; if one is still running, this call does nothing and the running one
// sets the timer.
void SelectedBotPanel::lifecycleChanged(AppLifecycleState state)
{
    m_resumed = state == AppLifecycleState::resumed;
    m_timer->stop();
    if (m_resumed)
        startDetached(read(QPointer(this), true));
}

QCoro::Task<> SelectedBotPanel::tressaneReview()
{
    return review(QPointer(this));
}

// Pauses at once when entries are on, or when the panel may only stop; otherwise it loads the
// controls and shows the dialog. `m_reviewLoading` stays set until the dialog closes, which keeps
// the button disabled and a second review out.
QCoro::Task<> SelectedBotPanel::review(QPointer<SelectedBotPanel> self)
{
    if (!self || self->m_disposed || self->m_reviewLoading || self->m_in.editing || !self->m_in.tressaneControl
        || !self->m_store || !self->m_in.account)
        co_return;
    self->m_reviewLoading = true;
    self->present();
    // Everything needed after an await is copied here, since the panel may be gone or changed by
    // then. The control API is a bare pointer and has to outlive the whole review.
    const DezTressaneControlApi *control = self->m_in.tressaneControl;
    const std::shared_ptr<const AuthSession> session = self->m_in.session;
    const AccountCatalog accounts = self->m_in.accounts;
    const DezAccountRef account = self->m_in.account;
    const QPointer<DezStore> store = self->m_store;
    const QString key = self->tressaneKey();
    bool failed = false;
    try {
        // With `stoppingOnly` this branch is taken whatever the status says, so such a panel can
        // never reach the dialog that starts trading.
        if (self->tressaneStatus().value(u"enabled") == QJsonValue(true) || self->m_in.stoppingOnly) {
            const QJsonObject answer = co_await control->pauseAccount(session, accounts, account);
            if (self && self->allowed()) {
                const qint64 revision = answer.value(u"revision").toInteger();
                // Set before the confirmation is tested and removed again if the answer already
                // proves the pause. Otherwise read() compares later statuses with this revision.
                self->m_pendingRevision = revision;
                self->m_quickReads = 0;
                if (store)
                    store->updateResource(key, answer);
                if (tressanePauseConfirmed(answer, revision)) {
                    self->m_message = kPaused;
                    self->m_pendingRevision.reset();
                } else {
                    self->m_message = kPauseWaiting;
                }
                // The next read only watches for the confirmation; nothing is sent again. It is the
                // first of the quick reads.
                if (self->m_pendingRevision)
                    ++self->m_quickReads;
                self->arm(kQuickReadMs, true);
            }
        } else {
            const TressaneControlState state = co_await control->controls(session, accounts, account);
            if (self && self->allowed()) {
                // Taken from the answer just loaded, not from the store, which may be older.
                // Entries may have been switched on elsewhere, and then the dialog opens as
                // controls instead of as a start.
                const bool enabled = state.settings().answer().value(u"enabled") == QJsonValue(true);
                // Captures the store and the key but not the panel, so a change made in the dialog
                // still lands under the right account after the panel is gone.
                auto changed = [store, key](const TressaneSettings &latest) {
                    if (store)
                        store->updateResource(key, latest.answer());
                };
                auto *body = new TressaneControlPanel(*control, session, accounts, state.settings(), std::move(changed),
                                                      !enabled);
                const QString title = enabled ? QStringLiteral("Tressane controls") : QStringLiteral("Start Tressane For Life");
                auto showing = showDezPanel([title, body] { return hostReviewDialog(title, 640, body, QStringLiteral("Close")); },
                                            self);
                co_await std::move(showing);
                if (self && !self->m_disposed)
                    co_await read(self, true);
            }
        }
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        self->m_message = kReviewFailed;
    self->m_reviewLoading = false;
    self->present();
}

void SelectedBotPanel::build()
{
    // The compact form has only a holder for the control. Title, status, message and row stay
    // unset, so code that uses them must leave early in this mode.
    if (m_in.compact) {
        auto *holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("selected-bot-compact"));
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        m_card = holder;
        m_outer->addWidget(holder);
        return;
    }

    using namespace tressane_view;
    auto *inside = new QWidget;
    m_column = new QVBoxLayout(inside);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    auto *rowBox = new QWidget(inside);
    m_row = new QHBoxLayout(rowBox);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    m_row->addWidget(new DezIcon(kRobotGlyph, 24, IconFont::material, rowBox), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new Eyebrow(QStringLiteral("SELECTED BOT"), rowBox));
    m_title = text(QString(), TextRole::titleMedium, rowBox, QStringLiteral("selected-bot-title"));
    texts->addWidget(m_title);
    m_status = text(QString(), TextRole::bodySmall, rowBox, QStringLiteral("selected-bot-status"));
    texts->addWidget(m_status);
    m_row->addLayout(texts, 1);
    m_column->addWidget(rowBox);
    m_messageLine = text(QString(), TextRole::bodyMedium, inside, QStringLiteral("selected-bot-message"));
    m_messageLine->hide();
    m_column->addWidget(m_messageLine);
    m_editingLine = text(kEditingNote, TextRole::bodySmall, inside, QStringLiteral("selected-bot-editing"));
    m_editingLine->hide();
    m_column->addWidget(m_editingLine);
    m_settings = button(QStringLiteral("Bot settings & selection"), 0, QStringLiteral("selected-bot-settings"), inside);
    m_settings->setFlat(true);
    connect(m_settings, &QPushButton::clicked, this, [self = QPointer(this)] {
        if (self && self->m_in.onOpenRoute)
            self->m_in.onOpenRoute(QStringLiteral("/app/bots?bot=")
                                   + self->selected().value_or(QStringLiteral("dar-udada-ziredo")));
    });
    m_column->addWidget(m_settings, 0, Qt::AlignLeft);

    auto *card = new GlassCard(inside, this);
    card->setObjectName(QStringLiteral("selected-bot-panel"));
    m_card = card;
    m_outer->addWidget(card);
}

namespace {
// Leaves an unchanged line alone, because present() runs on every store change and would otherwise
// set the same text and accessible name again and again.
void showText(DezText *line, const QString &value)
{
    if (line->text() == value)
        return;
    line->setText(value);
    line->setAccessibleName(value);
}
} // namespace

void SelectedBotPanel::present()
{
    if (m_disposed)
        return;
    // Runs in both forms; the return after it guards the labels that the compact form does not
    // have.
    presentControl();
    if (m_in.compact)
        return;
    const std::optional<QString> id = selected();
    showText(m_title, id ? botTitle(*id) : QStringLiteral("Checking selection…"));
    showText(m_status, statusLine());
    // Heard once when it comes, not again with every notice that leaves it standing.
    KitLiveRegion *messageSaid = kitLiveRegion(this, QStringLiteral("live:selected-bot-message"));
    if (m_message) {
        showText(m_messageLine, *m_message);
        m_messageLine->setAccessibleDescription(QStringLiteral("live"));
        messageSaid->place(m_messageLine, *m_message);
    } else {
        messageSaid->clear();
    }
    m_messageLine->setVisible(m_message.has_value());
    m_editingLine->setVisible(m_in.editing);
}

// Picks the kind of control for the current state, rebuilds the widget only if the kind or the
// pill's licence changed, and then refreshes it in place. Without a store, suite or matching
// licence the choice falls to the setup button.
void SelectedBotPanel::presentControl()
{
    const std::optional<QString> id = selected();
    const std::optional<QJsonObject> licence = id == kTressaneId ? std::nullopt : license();
    Control kind = Control::setUp;
    if (id == kTressaneId)
        kind = m_in.compact ? Control::tressaneSwitch : Control::tressaneButton;
    else if (m_store && suite() && licence)
        kind = Control::powerPill;
    // Empty for every kind but the pill, so the comparison below can force a rebuild only when a
    // pill moves to another licence.
    const QString licenceId = kind == Control::powerPill ? textOf(licence->value(u"id")) : QString();
    // The power pill follows its own commands for its licence: it stays while the licence does.
    const bool made = !m_control || kind != m_controlKind || licenceId != m_pillLicense;
    if (made) {
        if (m_control) {
            m_control->hide();
            // Deferred deletion keeps the old widget valid until the event loop runs, in case this
            // call came from one of its own signals. It is hidden at once so that it does not show
            // beside its successor.
            m_control->deleteLater();
        }
        m_control = makeControl(kind, licence);
        m_controlKind = kind;
        m_pillLicense = licenceId;
        placeControl();
    }

    using namespace tressane_view;
    switch (kind) {
    case Control::tressaneSwitch: {
        const QJsonObject status = tressaneStatus();
        const bool on = tressaneEntryLabel(status) == u"AUTO ON";
        const bool usable = !m_in.editing && !m_reviewLoading && m_in.tressaneControl;
        QPointer self(this);
        const auto runReview = [self] {
            if (self)
                startDetached(self->tressaneReview());
        };
        // The cast relies on `m_controlKind` matching the widget, which the rebuild above ensures.
        // An empty function is handed over when a review may not start.
        static_cast<BotPowerSwitch *>(m_control.data())
            ->setState(on, m_reviewLoading || status.value(u"pending") == QJsonValue(true),
                       on ? QStringLiteral("Pause") : QStringLiteral("Start"),
                       QStringLiteral("Review Tressane For Life on ") + (m_in.account ? m_in.account->login : QString()),
                       usable ? std::function<void()>(runReview) : std::function<void()>());
        break;
    }
    case Control::tressaneButton: {
        const bool enabled = tressaneStatus().value(u"enabled") == QJsonValue(true);
        auto *pressed = static_cast<QPushButton *>(m_control.data());
        // The order decides: with `stoppingOnly` and entries on, the label is "Pause new entries"
        // and the button works. With entries off it becomes "Entries paused", and the condition
        // below disables it, as there is nothing left to stop.
        const QString label = m_reviewLoading ? QStringLiteral("Loading review…")
            : enabled                         ? QStringLiteral("Pause new entries")
            : m_in.stoppingOnly               ? QStringLiteral("Entries paused")
                                              : QStringLiteral("Start");
        if (pressed->text() != label)
            pressed->setText(label);
        setButtonGlyph(pressed, enabled ? kPauseGlyph : kPlayGlyph);
        pressed->setEnabled(!(m_in.editing || m_reviewLoading || m_pendingRevision || !m_in.tressaneControl
                              || (m_in.stoppingOnly && !enabled)));
        break;
    }
    case Control::powerPill: {
        auto *pill = static_cast<BotPowerPill *>(m_control.data());
        // A pill made in this call already got this licence in its constructor; only a kept one
        // needs the newer data.
        if (!made)
            pill->setLicense(*licence);
        pill->setEnabled(!m_in.editing);
        break;
    }
    case Control::setUp:
    case Control::none:
        m_control->setEnabled(!m_in.editing);
        break;
    }
}

// Returns a widget without a parent, which placeControl() takes as the sign that it still has to
// be placed. For the power pill `licence` must hold a value; presentControl() chooses that kind
// only when it does.
QWidget *SelectedBotPanel::makeControl(Control kind, const std::optional<QJsonObject> &licence)
{
    using namespace tressane_view;
    QPointer self(this);
    // Makes a click handler for one fixed path. It checks the panel and the callback at the time
    // of the click, not when it is made.
    const auto openRoute = [self](QString path) {
        return [self, path] {
            if (self && self->m_in.onOpenRoute)
                self->m_in.onOpenRoute(path);
        };
    };
    switch (kind) {
    case Control::tressaneSwitch: {
        auto *power = new BotPowerSwitch;
        power->setObjectName(QStringLiteral("selected-bot-switch"));
        return power;
    }
    case Control::tressaneButton: {
        auto *pressed = button(QString(), 0, QStringLiteral("selected-bot-tressane"), nullptr);
        setKitButtonLook(pressed, KitButtonLook::filled);
        connect(pressed, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(self->tressaneReview());
        });
        return pressed;
    }
    case Control::powerPill: {
        auto *pill = new BotPowerPill(m_store, *licence, m_in.stoppingOnly);
        pill->setOnOpen(openRoute(QStringLiteral("/app/bots?bot=") + selected().value_or(QString())));
        return pill;
    }
    case Control::setUp:
    case Control::none:
        break;
    }
    auto *setup = button(QStringLiteral("Set up all Bots"), 0, QStringLiteral("selected-bot-setup"), nullptr);
    connect(setup, &QPushButton::clicked, this, openRoute(QStringLiteral("/app/setup")));
    return setup;
}

// Puts the control beside the texts or, when space is short, on a line below them. It runs for
// each new control and on each resize, so it returns early if nothing has to move.
void SelectedBotPanel::placeControl()
{
    if (!m_control || !m_card)
        return;
    if (m_in.compact) {
        if (m_control->parentWidget() != m_card)
            m_card->layout()->addWidget(m_control);
        m_control->show();
        return;
    }
    if (!m_row || !m_column)
        return;
    // A width of 519 puts the control below and 520 leaves it beside the texts, unless the text
    // scale is at least 1.4: at 1.5 even a panel 800 wide uses the lower place.
    const bool below = width() < 520 || platformAccessibility().textScale >= 1.4;
    if (below == m_controlBelow && m_control->parentWidget())
        return;
    m_controlBelow = below;
    if (below) {
        m_control->setParent(m_column->parentWidget());
        // Index 1 is directly after the title row, ahead of the message and editing lines.
        m_column->insertWidget(1, m_control, 0, Qt::AlignLeft);
    } else {
        m_control->setParent(m_row->parentWidget());
        m_row->addWidget(m_control, 0, Qt::AlignVCenter);
    }
    m_control->show();
}

void SelectedBotPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControl();
}

} // namespace dez

#include "moc_selected_bot_panel.cpp"
