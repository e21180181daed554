/*
 * Runs the control card for one bot product: it polls the server's suite JSON, turns it into texts
 * and buttons, and posts the member's actions. The current suite, m_suite, is the shared state:
 * inputs, polls and action answers replace it, derive() condenses it into a snapshot, and
 * refresh() builds the widgets from that. A click goes to send(), which reviews a start or a
 * switch with the member and checks that account, engine and settings are still the reviewed ones
 * before it posts. Because the coroutines suspend, they hold the card by QPointer and compare
 * owner and account again afterwards. A second widget picks the current account's entry out of the
 * bots answer and feeds it to one such card.
 */
#include "kelvaro_workspace/ui/bots/bot_suite_card.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/bot_suite_status.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/bots/renewed_widgets.h"
#include "kelvaro_workspace/ui/bots/suite_reviews.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {
const QString kSuitePath = QStringLiteral("/api/bots/suite");
// Shown when the owner, account, engine or generation differs after the review, or when the state
// a resume was reviewed for has moved on. send() returns before its post in each case, so "Nothing
// was sent" holds.
const QString kAccountChangedDuringReview =
    QStringLiteral("Account changed during review. Nothing was sent. Reopen the selected account.");
const QString kSettingsChangedDuringReview =
    QStringLiteral("Saved settings changed during review. Nothing was sent. Review the latest settings again.");

// A missing key and a value that is not a string both give a null string, so a comparison with a
// status word just fails. A JSON number 5 gives empty text, not "5".
QString cardTextOf(const QJsonObject &map, QStringView key)
{
    const QJsonValue v = map.value(key);
    return v.isString() ? v.toString() : QString();
}

// Whole numbers only: 3.0 gives 3, while 2.5 or an unreadable value gives 0. Zero therefore
// doubles as "no revision", which is why derive() calls a draft saved only above 0.
qint64 cardWholeOf(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    return n && std::floor(*n) == *n ? qint64(*n) : 0;
}

// Only the JSON boolean true counts. A missing flag, the number 1 or the text "true" all read as
// false, so an absent permission stays off.
bool cardIsTrue(const QJsonObject &map, QStringView key)
{
    return map.value(key) == QJsonValue(true);
}

// The key becomes the object name, by which refresh() later finds the outcome text again. An empty
// key leaves the text unnamed.
DezText *cardAddText(QVBoxLayout *column, QWidget *parent, const QString &value, TextRole role, const QString &key = {},
                 bool muted = false)
{
    auto *shown = new DezText(value, role, parent);
    if (!key.isEmpty())
        shown->setObjectName(key);
    shown->setMuted(muted);
    column->addWidget(shown);
    return shown;
}
} // namespace

// A snapshot of what refresh() and send() need from m_suite, m_inputs and m_message. It does not
// follow later changes, so a snapshot taken before a co_await may be outdated after it; send()
// derives a second one for that reason.
struct BotSuiteCard::Derived {
    QString title;
    QString mode;
    QJsonObject command;
    QJsonObject draft;
    QString profileId;
    // 0 means that no draft is saved; send() then returns without doing anything.
    qint64 draftRevision = 0;
    bool selected = false;
    bool saved = false;
    bool confirmed = false;
    // The revision Resume sends in place of the draft's, when there is one.
    std::optional<qint64> appliedResume;
    bool resumeOlder = false;
    // "settings" or "select": the action the first button passes to send().
    QString useAction;
    bool pending = false;
    bool ready = false;
    bool allowed = false;
    bool setupOnly = false;
    bool stopTooLarge = false;
    SuiteDisplay display;
    bool stopAttention = false;
    // Lets the Start button appear although another product is the selected one.
    bool startSelects = false;
    std::optional<QString> stopProgress;
    bool ownTradesOnly = false;
    QString openNow;
    bool waitingForFlat = false;
    QString outcome;
    bool notRunning = false;
    bool tavio = false;
};

BotSuiteCard::Derived BotSuiteCard::derive() const
{
    Derived d;
    const QString &product = m_inputs.product;
    const QJsonObject &profile = m_inputs.profile;
    d.title = suiteModuleTitle(product);
    d.tavio = isTavioBot(product);
    d.mode = cardTextOf(m_suite, u"mode");
    d.selected = cardTextOf(m_suite, u"selected") == product;
    d.command = object(m_suite.value(u"command"));
    d.draft = object(profile.value(u"draft"));
    d.profileId = textValue(profile.value(u"id"), QString());
    d.draftRevision = cardWholeOf(d.draft.value(u"revision"));
    d.saved = d.draftRevision > 0;
    d.confirmed = suiteSettingsConfirmed(m_suite, product, d.profileId, d.draftRevision);
    d.appliedResume = suiteAppliedResume(m_suite, product, d.profileId);
    // With revision 4 applied and draft 6 this is true; with both at 6 it is false, and Resume
    // then runs the saved settings.
    d.resumeOlder = d.appliedResume && *d.appliedResume < d.draftRevision;
    // "settings" updates the product already in use and skips the switch review in send(). It
    // needs the ready flag and an applied last command; in other cases the action is the full
    // "select".
    d.useAction = d.selected && cardIsTrue(m_suite, u"settingsUpdateReady") && cardTextOf(d.command, u"status") == u"applied"
        ? QStringLiteral("settings")
        : QStringLiteral("select");
    d.pending = cardIsTrue(m_suite, u"pending");
    d.ready = cardIsTrue(m_suite, u"ready");
    const QJsonObject access = object(profile.value(u"access"));
    d.allowed = cardIsTrue(access, u"allowed");
    d.setupOnly = cardIsTrue(access, u"setupOnly");
    const QJsonObject settings = object(d.draft.value(u"settings"));
    // Concerns one product, and only its SL_Mode 3. The limit comes from the suite, or is 5 when
    // the suite names none: SL_Value 8 is too large without a limit given, but passes with a limit
    // of 10. A missing SL_Value counts as 0.
    d.stopTooLarge = product == QLatin1String(kQuickScalp) && number(settings.value(u"SL_Mode")) == 3.0
        && number(settings.value(u"SL_Value")).value_or(0) > number(m_suite.value(u"maxBasketStopPercent")).value_or(5);
    d.display = suiteDisplay(m_suite);
    d.stopAttention = cardTextOf(object(m_suite.value(u"stop")), u"status") == u"needs_attention";
    d.startSelects = cardIsTrue(m_suite, u"startSelects");
    d.stopProgress = suiteStopProgressText(m_suite);
    d.ownTradesOnly = suiteOwnTradesOnly(m_suite, product);
    const std::optional<qint64> own = suiteOwnBook(m_suite);
    // Stays empty without an open trade, so the sentence refresh() splices it into also reads
    // correctly without it.
    if (d.selected && own && *own >= 1)
        d.openNow = QStringLiteral(" (") + openTradesText(*own) + QStringLiteral(" open now)");
    const QJsonObject update = object(m_suite.value(u"settingsUpdate"));
    // A pending command without a settingsUpdate is not a wait for flat. With one, either a
    // missing liveSettingsReady or the explicit reason is enough.
    d.waitingForFlat = d.pending && !update.isEmpty()
        && (!cardIsTrue(m_suite, u"liveSettingsReady") || cardTextOf(update, u"reason") == u"WAITING_FOR_FLAT");
    const QString selectedModule = cardTextOf(m_suite, u"selected");
    // The answer's "Selection sent…" message is out of date once MT5 has applied the command, so
    // it is replaced by the confirmed state. The match is on the message's opening words; other
    // messages are shown as they came.
    if (cardTextOf(d.command, u"status") == u"applied" && m_message.value_or(QString()).startsWith(u"Selection sent"))
        d.outcome = QStringLiteral("MT5 confirmed this. ") + suiteModuleName(selectedModule) + QStringLiteral(" is ")
            + suiteModeWord(d.mode).toLower() + u'.';
    else
        d.outcome = m_message.value_or(QString());
    // True when the applied command belongs to this profile but carries an earlier revision, for
    // example command 3 against draft 5. The resumeApplied key must be present, so that a suite
    // which does not report it is not read as "nothing applied".
    d.notRunning = m_suite.contains(u"resumeApplied") && !d.appliedResume && d.selected && d.saved && !d.confirmed
        && !d.pending && d.mode != u"paused" && d.tavio && cardTextOf(d.command, u"status") == u"applied"
        && textValue(d.command.value(u"profileId"), QString()) == d.profileId
        && cardWholeOf(d.command.value(u"revision")) < d.draftRevision;
    return d;
}

BotSuiteCard::BotSuiteCard(DezStore *store, Inputs inputs, Reload onChanged, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_inputs(std::move(inputs))
    , m_onChanged(std::move(onChanged))
    , m_suite(m_inputs.suite)
    , m_column(new QVBoxLayout)
{
    setObjectName(QStringLiteral("bot-suite-card"));
    auto *inner = new QWidget;
    inner->setLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GlassCard(inner, this));
    // Single shot: schedule() arms it anew after each read, so the interval can follow the pending
    // state and a slow read is not overtaken by the next tick.
    m_timer.setSingleShot(true);
    QPointer self(this);
    connect(&m_timer, &QTimer::timeout, this, [self] {
        // A failed read keeps the shown suite; the next poll asks again.
        if (self)
            startDetached(self->poll());
    });
    // The signal below reports later changes only, so the state at construction has to be read
    // here.
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [self](AppLifecycleState state) {
        if (!self)
            return;
        // Coming back to the foreground polls at once instead of waiting out an interval; leaving
        // it just stops the timer. If a read is still running, poll() returns early and that read
        // arms the timer when it ends.
        self->m_resumed = state == AppLifecycleState::resumed;
        self->m_timer.stop();
        if (self->m_resumed)
            startDetached(self->poll());
    });
    refresh();
    schedule();
}

BotSuiteCard::~BotSuiteCard() = default;

// Login, profile and the other inputs are always taken over, but the suite only when it is newer
// than the shown one. Otherwise a slower answer from the parent could put the card back behind its
// own polls.
void BotSuiteCard::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    if (suiteNewer(m_inputs.suite, m_suite))
        adopt(m_inputs.suite);
    // The new suite may have a different pending state, which decides the interval, so the timer
    // starts again.
    schedule();
    refresh();
}

// Swaps in a suite that came from a poll or the parent. If the control state changed, the last
// message describes a state that is gone, so it is dropped together with its note.
void BotSuiteCard::adopt(const QJsonObject &suite)
{
    const bool changed = suiteControlChanged(m_suite, suite);
    m_suite = suite;
    if (changed) {
        m_message.reset();
        QPointer<BriefNotice> note = m_note;
        // Hiding waits for the next turn of the event loop. The note is captured by QPointer as it
        // belongs to the window and may be gone by then; with the card as context, the call lapses
        // if the card goes first.
        QTimer::singleShot(0, this, [note] {
            if (note)
                note->hideNotice();
        });
    }
}

// Called after a co_await with the owner and account captured before it. A mismatch means the
// member switched meanwhile and the result belongs elsewhere.
bool BotSuiteCard::sameScope(const QString &owner, const QString &accountId) const
{
    return m_store && m_store->owner() == owner && m_store->accountId() == accountId;
}

// None while the timer is stopped, which includes the time a read is under way.
std::optional<int> BotSuiteCard::pollInterval() const
{
    return m_timer.isActive() ? std::optional<int>(m_timer.interval()) : std::nullopt;
}

// Restarts the wait from zero. It arms nothing in preview, in the background, without an engine id
// to ask for, or during a read, since poll() calls it again at its end.
void BotSuiteCard::schedule()
{
    m_timer.stop();
    if (!m_store || m_store->preview() || !m_resumed || m_polling || cardTextOf(m_suite, u"engineId").isEmpty())
        return;
    m_timer.start(cardIsTrue(m_suite, u"pending") ? kPendingPollMs : kPollMs);
}

// Reads the suite once and adopts it only if it is newer and still about the same owner, account
// and engine.
QCoro::Task<> BotSuiteCard::poll()
{
    if (!m_store || m_polling || m_store->preview() || !m_resumed)
        co_return;
    const QString engineId = cardTextOf(m_suite, u"engineId");
    if (engineId.isEmpty())
        co_return;
    QPointer self(this);
    const QString owner = m_store->owner();
    const QString accountId = m_store->accountId();
    // Set before the co_await, so that a second call made during the request returns at the top.
    m_polling = true;
    m_timer.stop();
    DezQuery query;
    query.insert(QStringLiteral("id"), engineId);
    try {
        const QJsonObject answer = co_await m_store->api()->get(kSuitePath, query);
        // m_suite can be replaced while the request runs, so the engine is compared again and not
        // only the account.
        if (self && self->sameScope(owner, accountId) && cardTextOf(self->m_suite, u"engineId") == engineId) {
            const QJsonObject suite = suiteOfAnswer(answer);
            if (suiteNewer(suite, self->m_suite)) {
                // Must be worked out before adopt(), which overwrites the old suite this compares
                // against.
                const bool reload = suiteNeedsReload(self->m_suite, suite);
                self->adopt(suite);
                if (reload && self->m_onChanged)
                    startDetached(self->m_onChanged()); // a failed reload is ignored: the polls keep the card current
                self->refresh();
            }
        }
    } catch (const DezApiError &) {
        // A failed read keeps the shown suite; the next poll asks again.
    }
    if (!self)
        co_return;
    // Cleared before schedule(), which arms nothing while m_polling is set.
    self->m_polling = false;
    self->schedule();
}

// Shows one note at a time: the previous text is hidden first and the BriefNotice is reused while
// it exists. Empty text leaves the current note alone.
void BotSuiteCard::feedback(const QString &text)
{
    if (text.isEmpty())
        return;
    if (m_note)
        m_note->hideNotice();
    // The note belongs to the window, so it runs out by itself when the card goes first.
    if (!m_note)
        m_note = new BriefNotice(window());
    m_note->showNotice(QStringLiteral("bot-suite-feedback"), text, kFeedbackMs);
}

QString BotSuiteCard::feedbackText() const
{
    return m_note && m_note->showing() ? m_note->text() : QString();
}

// Carries out one button action in a fixed order: review, check that nothing moved during the
// review, mark busy, post, then take over the answer. It does nothing without a saved draft, in
// preview or while another action runs.
QCoro::Task<> BotSuiteCard::send(QString action)
{
    const Derived d = derive();
    if (!m_store || m_busy || d.draftRevision < 1 || m_store->preview())
        co_return;
    // When an earlier stop needs attention, stop() gets true and goes straight to closing, without
    // asking whether to keep the trades.
    if (action == u"stop" || action == u"stop-only") {
        co_await stop(d.stopAttention);
        co_return;
    }
    QPointer self(this);
    const QString owner = m_store->owner();
    const QString accountId = m_store->accountId();
    const QString engineId = textValue(m_suite.value(u"engineId"), QString());
    const QString generation = textValue(m_suite.value(u"generation"), QString());
    const QString product = m_inputs.product;
    // Start on the product in use in "protect" mode is a resume. It is reviewed as one and sent
    // under the action "resume".
    const bool resume = action == u"start" && cardTextOf(m_suite, u"selected") == product && d.mode == u"protect";
    // Set only for a resume. Further down it decides both which revision is sent and which change
    // during the review cancels the request.
    const std::optional<qint64> applied = resume ? d.appliedResume : std::nullopt;

    if (action == u"start") {
        const bool confirmed = co_await confirmSuiteStart(this, d.resumeOlder, d.draft, m_inputs.login, product, resume,
                                                          m_inputs.server, m_suite);
        if (!confirmed)
            co_return;
    } else if (action == u"select") {
        QList<BotSheetAction> actions;
        // The value "use" is what the sheet gives back for this button; cancelling or closing
        // gives none, and both are tested below.
        actions << BotSheetAction{QStringLiteral("Use ") + d.title, QVariant(QStringLiteral("use"))};
        const QList<BotSheetFact> facts = botStartFacts(product, d.draft);
        const QString message = QStringLiteral("Switches this account to ") + d.title
            + QStringLiteral(". It stays stopped until you start it, and no trade is placed. The account must have "
                             "no open trades or orders; MT5 checks this.");
        const QString subtitle = u'#' + m_inputs.login + QStringLiteral(" · ") + m_inputs.server + QStringLiteral(" · ")
            + textValue(d.draft.value(u"symbol")) + QStringLiteral(" · ") + textValue(d.draft.value(u"timeframe"));
        const QString title = QStringLiteral("Use ") + d.title + u'?';
        const std::optional<QVariant> chosen = co_await showBotSheet(this, actions, facts, message, subtitle, title);
        if (!chosen || chosen->toString() != u"use")
            co_return;
    }
    // The card may have been destroyed while the sheet was open, so members are reached only after
    // this test.
    if (!self)
        co_return;
    // Engine and generation are compared as well as the account, since either can change while the
    // account stays the same.
    if (!self->sameScope(owner, accountId) || textValue(self->m_suite.value(u"engineId"), QString()) != engineId
        || textValue(self->m_suite.value(u"generation"), QString()) != generation) {
        self->feedback(kAccountChangedDuringReview);
        co_return;
    }
    // Polls go on while the sheet is open, so the state is derived afresh and compared with the
    // reviewed snapshot d.
    const Derived now = self->derive();
    if (resume) {
        // A resume holds only if the mode is still "protect" and it would run the same thing: the
        // same applied revision (reviewed 4, now 5 is refused), or, without one, the reviewed
        // draft still confirmed.
        const bool still = now.mode == u"protect"
            && (applied ? now.appliedResume == applied
                        : suiteSettingsConfirmed(self->m_suite, product, d.profileId, d.draftRevision));
        if (!still) {
            self->feedback(kAccountChangedDuringReview);
            co_return;
        }
    }
    // Skipped when an applied revision is resumed: that request does not send the draft, so a
    // newer save during the review makes no difference to it.
    if (!applied && now.draftRevision != d.draftRevision) {
        self->feedback(kSettingsChangedDuringReview);
        co_return;
    }
    // From here until the end of the request refresh() disables all three buttons and shows the
    // progress bar.
    self->m_busy = true;
    self->m_message.reset();
    if (action == u"start")
        self->feedback(QStringLiteral("Sending your reviewed request. Waiting for MT5 confirmation."));
    self->refresh();

    const QString sentAction = resume ? QStringLiteral("resume") : action;
    // A resume of applied revision 4 with draft 6 sends 4; without an applied revision the
    // reviewed draft's number goes out.
    const qint64 sentRevision = applied.value_or(d.draftRevision);
    // Names the command by its content, for example "resume|p1|6|4". The same key after a failure
    // keeps the request id, so a retry counts as the same command; another action, profile or
    // revision gets a new id.
    const QString key = QStringList{sentAction, d.profileId, QString::number(d.draftRevision),
                                    QString::number(sentRevision)}
                            .join(u'|');
    if (key != self->m_requestKey) {
        self->m_requestId.reset();
        self->m_requestKey = key;
    }
    // Empty on the first send, after a changed key and after a success. Pressing the same button
    // again after a success is thus a new command.
    if (!self->m_requestId)
        self->m_requestId = controlRequestId();
    QJsonObject body{
        {QStringLiteral("id"), engineId},
        {QStringLiteral("product"), product},
        {QStringLiteral("profileId"), m_inputs.profile.value(u"id")},
        {QStringLiteral("revision"), sentRevision},
        {QStringLiteral("requestId"), *self->m_requestId},
        {QStringLiteral("action"), sentAction},
        {QStringLiteral("confirm"), true},
        // Only a reviewed switch or start has told the member the account must be flat; applying
        // saved settings has no such review, so it never claims the member confirmed it.
        {QStringLiteral("flatConfirmed"), !resume && action != u"settings"},
    };
    // The other actions name the settings by revision only; this one also carries the draft
    // itself, whose revision was checked above to be the reviewed one.
    if (action == u"settings")
        body.insert(QStringLiteral("configuration"), d.draft);
    DezApi *api = m_store->api();
    try {
        const QJsonObject answer = co_await api->post(kSuitePath, body);
        // An answer that arrives after a switch of owner, account or engine is dropped and leaves
        // the shown state alone.
        if (self && self->sameScope(owner, accountId)
            && textValue(self->m_inputs.suite.value(u"engineId"), QString()) == engineId) {
            // Assigned directly instead of through adopt(), whose delayed hide would close the
            // notice shown just below.
            self->m_suite = suiteOfAnswer(answer);
            self->m_message = textValue(answer.value(u"message"));
            self->m_requestId.reset();
            self->feedback(*self->m_message);
            if (self->m_onChanged)
                startDetached(self->m_onChanged()); // a failed reload is ignored: the polls keep the card current
        }
    } catch (const DezApiError &failure) {
        if (self && self->sameScope(owner, accountId)
            && textValue(self->m_inputs.suite.value(u"engineId"), QString()) == engineId) {
            // The request id stays: the member's identical retry is the same command.
            self->m_message = failure.sentence();
            self->feedback(failure.sentence());
        }
    }
    if (!self)
        co_return;
    // Cleared before refresh(), which reads it for the buttons and the bar. schedule() comes along
    // because the answer may have made the command pending, which uses its own interval.
    self->m_busy = false;
    self->schedule();
    self->refresh();
}

// Stops the Bot, either closing its trades or keeping them. With closeAll false the member chooses
// first, and leaving that choice ends the call with nothing changed.
QCoro::Task<> BotSuiteCard::stop(bool closeAll)
{
    QPointer self(this);
    const QString owner = m_store->owner();
    const QString accountId = m_store->accountId();
    const QJsonObject draft = object(m_inputs.profile.value(u"draft"));
    if (!closeAll) {
        const std::optional<SuiteStopChoice> choice = co_await chooseSuiteStop(
            this, m_inputs.login, m_inputs.product, m_inputs.server, object(draft.value(u"settings")));
        if (!choice || !self || !self->sameScope(owner, accountId))
            co_return;
        closeAll = *choice == SuiteStopChoice::closeAll;
    }
    // self is valid on both ways here: it was tested after the choice, and without a choice
    // nothing has suspended yet.
    self->m_busy = true;
    self->m_message.reset();
    self->refresh();
    try {
        std::optional<QJsonObject> result;
        if (closeAll) {
            // Lets confirmSuiteStop() put interim suites on the card while the stop runs. m_busy
            // is still set, so the buttons stay disabled through these refreshes.
            auto progress = [self](const QJsonObject &suite) {
                if (self) {
                    self->m_suite = suite;
                    self->refresh();
                }
            };
            result = co_await confirmSuiteStop(this, m_store, m_inputs.login, m_inputs.server, m_suite, m_inputs.profile, progress);
        } else {
            result = co_await sendSuiteStopKeepingTrades(m_store, m_suite, m_inputs.profile);
        }
        // No result leaves the suite as it was; the busy state is still cleared below.
        if (result && self && self->sameScope(owner, accountId)) {
            self->m_suite = *result;
            if (self->m_onChanged)
                startDetached(self->m_onChanged()); // a failed reload is ignored: the polls keep the card current
        }
    } catch (const DezApiError &failure) {
        if (self)
            self->m_message = failure.sentence(); // shown in the card, not as a note
    }
    if (!self)
        co_return;
    self->m_busy = false;
    self->schedule();
    self->refresh();
}

// Reads the texts from the live widgets, nested ones included. Button labels are not among them,
// as those are QPushButtons. Empty until the first refresh().
QStringList BotSuiteCard::shownTexts() const
{
    QStringList texts;
    if (!m_body)
        return texts;
    for (const DezText *text : m_body->findChildren<DezText *>())
        texts << text->text();
    return texts;
}

// Builds a complete new body from one snapshot on each call, then either renews the shown body
// with it or puts it in that one's place. Nothing is patched piece by piece, so a text that no
// longer applies is simply not built.
void BotSuiteCard::refresh()
{
    const Derived d = derive();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString &product = m_inputs.product;
    const bool manual = product == QLatin1String(kManualEngine);
    const bool tressane = product == QLatin1String(kTressane);
    const QJsonObject update = object(m_suite.value(u"settingsUpdate"));

    cardAddText(column, body, d.display.headline, TextRole::titleMedium);
    cardAddText(column, body, u'#' + m_inputs.login + QStringLiteral(" · ") + m_inputs.server, TextRole::bodySmall, {},
            true);

    QString status;
    // The first match wins: a stop needing attention, a stop in progress, other attention, the
    // connected states, and last no connection. An open stop problem is therefore not hidden
    // behind a routine status.
    if (d.stopAttention) {
        status = textValue(object(m_suite.value(u"stop")).value(u"reason"));
    } else if (d.stopProgress) {
        status = *d.stopProgress;
    } else if (d.display.attention) {
        if (d.resumeOlder)
            status = suiteRefusedDraft(m_suite, d.draftRevision)
                ? QStringLiteral("New entries are paused. MT5 refused your saved change (") + suiteRefusalText(m_suite)
                    + QStringLiteral(") and runs the settings before it. Resume runs those; your change stays saved and "
                                     "is not sent.")
                : QStringLiteral("New entries are paused. The Bot runs settings from before your saved changes. Resume "
                                 "runs those; your saved changes are not applied and stay saved.");
        else
            status = d.display.attentionSentence;
    } else if (d.display.connected) {
        // Tested before pending, so that a running close is not reported as a plain wait for MT5.
        if (d.mode == u"stopping")
            status = QStringLiteral("Closing your trades, then stopping the Bot");
        else if (d.pending)
            status = update.isEmpty() ? QStringLiteral("Waiting for MT5 to confirm")
                : cardTextOf(update, u"reason") == u"WAITING_FOR_FLAT"
                ? (d.ownTradesOnly ? QStringLiteral("Settings saved · they apply when this Bot’s own trades are closed")
                                   : QStringLiteral("Settings saved · they apply when no trades are open"))
                : QStringLiteral("Applying saved settings");
        else if (d.selected)
            status = tressane ? d.title + QStringLiteral(" · selected")
                : manual      ? suiteModuleStatus(m_suite, product)
                              : d.title + QStringLiteral(" · ") + suiteModeWord(d.mode);
        else
            status = QStringLiteral("In use on this account: ") + suiteModuleName(cardTextOf(m_suite, u"selected"));
    } else {
        status = QStringLiteral("Waiting for MT5 to connect");
    }
    cardAddText(column, body, status, TextRole::bodyMedium, QStringLiteral("bot-suite-status"));

    if (manual && d.selected && !d.pending && d.display.connected && !d.display.attention)
        cardAddText(column, body,
                QStringLiteral("Terminal orders use this connector. Risk Manager has separate controls for automatic "
                               "protection."),
                TextRole::bodySmall, {}, true);
    if (tressane && d.selected && !d.pending)
        cardAddText(column, body, QStringLiteral("Check Tressane’s automatic entry status and controls below."),
                TextRole::bodySmall, {}, true);
    if (d.waitingForFlat)
        cardAddText(column, body,
                d.ownTradesOnly
                    ? QStringLiteral("The Bot keeps its current settings until then") + d.openNow
                        + QStringLiteral(". Your other trades do not count. You can still stop it from the Bot button.")
                    : QStringLiteral("The Bot keeps its current settings until this account has no open trades or orders")
                        + d.openNow + QStringLiteral(". You can still stop it from the Bot button."),
                TextRole::bodySmall, QStringLiteral("bot-suite-settings-wait"));
    if (d.notRunning)
        cardAddText(column, body,
                QStringLiteral("Your latest saved settings are not running yet: the Bot runs earlier ones. Apply saved "
                               "settings sends them."),
                TextRole::bodySmall, QStringLiteral("bot-suite-change-not-running"));
    if (cardTextOf(update, u"status") == u"applied") {
        const QString selected = cardTextOf(m_suite, u"selected");
        cardAddText(column, body,
                QStringLiteral("MT5 confirmed your saved settings. ")
                    + (selected == QLatin1String(kManualEngine)
                           ? QStringLiteral("Automatic Bot entries remain off.")
                           : suiteModuleName(selected) + QStringLiteral(" is ") + suiteModeWord(d.mode).toLower() + u'.'),
                TextRole::bodySmall);
    }
    if (d.pending || m_busy) {
        auto *bar = new QProgressBar(body);
        // An equal minimum and maximum makes Qt show a moving busy bar without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(4);
        column->addWidget(bar);
    }
    if (!d.saved)
        cardAddText(column, body,
                QStringLiteral("Review and save ") + d.title
                    + QStringLiteral(" settings below, then select it here. Saving does not start trading."),
                TextRole::bodySmall);
    if (d.stopTooLarge)
        cardAddText(column, body,
                QStringLiteral("Connector update needed for this basket stop. Your saved settings are kept; select or "
                               "start this Bot after its update is confirmed."),
                TextRole::bodySmall);

    // The buttons.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QPointer self(this);
    // The click is connected with body as context, so it ends when that body is deleted. The card
    // itself is reached through the QPointer.
    auto button = [&](const QString &label, const QString &key, const QString &action, bool enabled) {
        auto *b = new QPushButton(label, body);
        b->setObjectName(key);
        b->setEnabled(enabled);
        b->setProperty("dezAction", action);
        connect(b, &QPushButton::clicked, body, [self, action] {
            // Failures end inside send(); nothing is left to report here.
            if (self)
                startDetached(self->send(action));
        });
        row->addWidget(b);
        return b;
    };
    // A button that is not built this time must read as null, not keep pointing at the one of an
    // earlier body.
    m_use = m_start = m_stop = nullptr;
    // Hidden once the draft is confirmed or a command is pending. If an applied revision can be
    // resumed, it shows only for the "settings" action, not as a switch.
    if (d.saved && !d.confirmed && !d.pending && (!d.appliedResume || d.useAction == u"settings"))
        m_use = button(d.selected ? QStringLiteral("Apply saved settings") : QStringLiteral("Use ") + d.title,
                       QStringLiteral("bot-suite-use"), d.useAction,
                       !(m_busy || !d.ready || !d.allowed || m_inputs.dirty || d.stopTooLarge));
    if (d.tavio && (d.selected || d.startSelects) && !d.setupOnly) {
        const bool resumeLabel = d.selected && d.mode == u"protect";
        // Start normally needs confirmed settings or an applied revision; with startSelects a
        // plain Start goes without, but a Resume does not. An oversized basket stop in the draft
        // does not block when an applied revision exists. For a product not in use, the mode must
        // be "paused": in "protect" the button stays disabled.
        const bool disabled = (!d.confirmed && !d.appliedResume && (!d.startSelects || resumeLabel)) || !d.saved
            || !d.ready || m_busy || d.pending || m_inputs.dirty || !d.allowed || d.stopAttention
            || (d.stopTooLarge && !d.appliedResume) || d.mode == u"active" || (!d.selected && d.mode != u"paused");
        m_start = button(resumeLabel ? QStringLiteral("Resume") : QStringLiteral("Start"), QStringLiteral("bot-suite-start"),
                         QStringLiteral("start"), !disabled);
    }
    if (d.tavio && d.selected) {
        // A pending settings update leaves Stop enabled, as the waiting text promises; a pending
        // command without an update disables it. A paused Bot has nothing to stop unless an
        // earlier stop left something to review.
        const bool disabled = m_busy || (d.pending && update.isEmpty()) || (d.mode == u"paused" && !d.stopAttention);
        m_stop = button(d.stopAttention ? QStringLiteral("Review remaining trades") : QStringLiteral("Stop"),
                        QStringLiteral("bot-suite-stop"), QStringLiteral("stop"), !disabled);
    }
    row->addStretch(1);
    column->addLayout(row);

    const QJsonObject result = object(object(m_suite.value(u"stop")).value(u"result"));
    // Shown only once the stop reports a result. Missing counts read as 0, but a missing remainder
    // reads "checking", since 0 would claim that no position is left.
    if (!result.isEmpty()) {
        auto *title = new DezText(textValue(result.value(u"closed"), QStringLiteral("0")) + QStringLiteral(" closed · ")
                                      + textValue(result.value(u"rejected"), QStringLiteral("0"))
                                      + QStringLiteral(" rejected · ") + textValue(result.value(u"unknown"), QStringLiteral("0"))
                                      + QStringLiteral(" uncertain"),
                                  TextRole::titleSmall);
        auto *subtitle = new DezText(QStringLiteral("Remaining positions: ")
                                         + textValue(result.value(u"remaining"), QStringLiteral("checking"))
                                         + QStringLiteral(" · ") + textValue(result.value(u"pendingOrdersKept"), QStringLiteral("0"))
                                         + QStringLiteral(" pending orders kept"),
                                     TextRole::bodySmall);
        subtitle->setMuted(true);
        QList<QWidget *> rows;
        for (const QJsonObject &position : objects(result.value(u"positions")))
            rows << new DezText(u'#' + textValue(position.value(u"ticket")) + QStringLiteral(" · ")
                                    + textValue(position.value(u"symbol")) + QStringLiteral(" · ")
                                    + textValue(position.value(u"status")) + u'\n' + textValue(position.value(u"message")),
                                TextRole::bodySmall);
        DezExpansionTile::Options options;
        options.maintainState = true;
        auto *block = new DezExpansionTile(title, subtitle, rows, options, body);
        block->setObjectName(QStringLiteral("bot-suite-stop-result"));
        column->addWidget(block);
    }
    if (d.setupOnly)
        cardAddText(column, body, QStringLiteral("Exness pilot · switching enabled; Start and Resume stay off."),
                TextRole::bodySmall, {}, true);
    QString outcome;
    // Left out while the status line above already explains a problem or a stop. The stored
    // outcome goes before the rejected or expired sentence, where a reason such as NOT_READY is
    // shown as "not ready".
    if (!d.display.attention && !d.stopProgress) {
        const QString status = cardTextOf(d.command, u"status");
        if (!d.outcome.isEmpty())
            outcome = d.outcome;
        else if (status == u"rejected" || status == u"expired")
            outcome = QStringLiteral("MT5 did not confirm the last change (")
                + textValue(d.command.value(u"reason"), QString()).replace(u'_', u' ').toLower() + QStringLiteral(").");
    }
    if (!outcome.isEmpty()) {
        DezText *said = cardAddText(column, body, outcome, TextRole::bodyMedium, QStringLiteral("bot-suite-outcome"));
        said->setAccessibleName(outcome);
    }
    if (renewInPlace(m_body, body)) {
        // The same structure: the card keeps its widgets, and the keyboard and pointer on them.
        delete body;
        // Until now the pointers named buttons inside the deleted new body, so they are looked up
        // again in the kept one. A button that is not there gives null.
        m_use = m_body->findChild<QPushButton *>(QStringLiteral("bot-suite-use"));
        m_start = m_body->findChild<QPushButton *>(QStringLiteral("bot-suite-start"));
        m_stop = m_body->findChild<QPushButton *>(QStringLiteral("bot-suite-stop"));
    } else {
        if (m_body) {
            // refresh() can run inside the click of a button in this very body, as "settings"
            // reaches it without suspending. Deleting at once would destroy the sender during its
            // signal, so the body is hidden now and deleted later.
            m_body->hide();
            m_body->deleteLater();
        }
        m_body = body;
        m_column->addWidget(m_body);
    }
    // Raises the alert only when the sentence changes, so polls that rebuild the same card do not
    // repeat it to a screen reader. An empty outcome resets m_announced, and the same sentence is
    // announced again if it returns later.
    if (!outcome.isEmpty() && outcome != m_announced) {
        QAccessibleEvent event(m_body->findChild<DezText *>(QStringLiteral("bot-suite-outcome")), QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
    m_announced = outcome;
    Q_EMIT stateChanged();
}

namespace {
// A free coroutine that takes the pointer by value, so its frame holds it. A lambda that was
// itself the coroutine would lose its captures once the callback object was gone.
QCoro::Task<> cardReadAgain(QPointer<TressaneSuiteSelector> self)
{
    if (self)
        co_await self->read();
}
} // namespace

TressaneSuiteSelector::TressaneSuiteSelector(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("tressane-suite-selector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer self(this);
    if (m_store) {
        // A store change reads nothing from the server: refresh() picks the new account's entry
        // out of the answer already held.
        connect(m_store, &DezStore::changed, this, [self] {
            if (self)
                self->refresh();
        });
    }
    // A failed read is ignored; the card's polls keep it current once it shows.
    startDetached(read(), [](std::exception_ptr) {});
}

// Replaces the whole held answer and refreshes. It runs at construction and again each time the
// card asks for a reload.
QCoro::Task<> TressaneSuiteSelector::read()
{
    if (!m_store)
        co_return;
    QPointer self(this);
    try {
        const QJsonObject answer = co_await m_store->api()->get(QStringLiteral("/api/bots"));
        if (!self)
            co_return;
        self->m_bots = answer;
        self->refresh();
    } catch (const DezApiError &) {
        // Ignored: the last answer stays.
    }
}

// Shows a card only if the held answer has a suite for the current account; otherwise the widget
// stays empty. Safe to repeat: the same account keeps its card.
void TressaneSuiteSelector::refresh()
{
    if (!m_store)
        return;
    const QString accountId = m_store->accountId();
    std::optional<QJsonObject> suite;
    for (const QJsonObject &entry : objects(m_bots.value(u"suites"))) {
        if (cardTextOf(entry, u"accountId") == accountId) {
            suite = entry;
            break;
        }
    }
    // A card belongs to one account, because its message, request id and polled suite do. It is
    // deleted on a switch and when the account has no suite, and m_accountId is updated only after
    // this comparison.
    if (!suite || accountId != m_accountId) {
        delete m_card;
        m_card = nullptr;
    }
    m_accountId = accountId;
    if (!suite)
        return;
    BotSuiteCard::Inputs inputs;
    inputs.suite = *suite;
    // The product is kTressane, but the profile below is the account's kManualEngine license, so
    // the draft and access flags come from that one. Without such a license the profile is empty,
    // the draft revision is 0 and send() does nothing.
    inputs.product = QLatin1String(kTressane);
    for (const QJsonObject &license : objects(m_bots.value(u"licenses"))) {
        if (cardTextOf(license, u"accountId") == accountId && cardTextOf(license, u"botId") == QLatin1String(kManualEngine)) {
            inputs.profile = license;
            break;
        }
    }
    for (const QJsonObject &account : objects(m_bots.value(u"accounts"))) {
        if (cardTextOf(account, u"id") == accountId) {
            inputs.login = textValue(account.value(u"login"));
            inputs.server = textValue(account.value(u"server"));
            break;
        }
    }
    // Login and server are replaced as a pair, so the card's "#login · server" line is not left
    // half empty.
    if (inputs.login.isEmpty())
        inputs.login = inputs.server = QStringLiteral("—");
    // Updating the existing card keeps its message and its poll state, and setInputs() ignores a
    // suite older than the one it shows.
    if (m_card) {
        m_card->setInputs(std::move(inputs));
        return;
    }
    QPointer self(this);
    // The callback closes the loop: after an action or a poll that calls for it, the card has
    // /api/bots read again, and the answer returns to it through refresh() and setInputs().
    m_card = new BotSuiteCard(m_store, std::move(inputs), [self] { return cardReadAgain(self); }, this);
    layout()->addWidget(m_card);
}

} // namespace dez

#include "moc_bot_suite_card.cpp"
