/*
 * Shows the Bots of one account, lets the member edit, save and select them, and follows the
 * outcome. load() reads the schema once and the suite state on each run, seed() fills the form's
 * values from them, and rebuild() draws the page again from the members. mutate() checks the form,
 * waits for the member's review, sends one request and starts the timer that reads on while the
 * suite is pending. Reads and sends remember the m_epoch they started with and drop their answer
 * once it has moved. m_busy, m_dirty, m_locked and m_conflict decide which actions are open.
 */
#include "kelvaro_dez_next/bots/bot_suite_page.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"
#include "kelvaro_dez_next/setup/setup_scaffold.h"
#include "kelvaro_dez_next/tressane/tressane_page.h"
#include "kelvaro_dez_next/tressane/tressane_view_kit.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QToolButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace dez {

using namespace tressane_view;

namespace {
// The draft of this product also supplies the symbol and timeframe that the page shows and sends
// for the other Bots.
const QString kEngine = QStringLiteral("dar-udada-ziredo");
const QString kTressane = QStringLiteral("tressane");
// Shown when a read brings a different draft while the form holds unsaved edits.
const QString kConflict = QStringLiteral("Saved settings changed in another session. Your edits are kept; discard them "
                                         "to load the latest settings before saving.");
const QString kFollowing = QStringLiteral("Request sent once. Following the native confirmation; trading stays paused.");
constexpr QRgb kSuccess = 0xFF12A998;

bool tavio(const QString &product)
{
    return product == u"tavio-quick-scalp" || product == u"tavio-semi-auto";
}

// The last return serves both TAVIO Bots, and also an id that is not listed here.
char32_t glyphOf(const QString &product)
{
    if (product == u"tressane")
        return kAutomationGlyph;
    if (product == u"dar-udada-ziredo")
        return kTouchGlyph;
    return kBoltGlyph;
}

QString subtitleOf(const QString &product)
{
    if (product == u"tressane")
        return QStringLiteral("Signal-based strategy");
    if (product == u"dar-udada-ziredo")
        return QStringLiteral("You place each trade");
    if (product == u"tavio-quick-scalp")
        return QStringLiteral("Manage your scalp basket");
    return QStringLiteral("Automatic market entries");
}

// The text a form field starts from.
QString valueText(const QJsonValue &value)
{
    return plain(value);
}

// Compares with a JSON true, so a missing key or a value of another kind counts as not pending.
bool suitePending(const BotSuiteState &state)
{
    return state.suite().value(u"pending") == QJsonValue(true);
}
} // namespace

// Both API objects are held as plain pointers and must outlive the page. An initialBot that is not
// a known id is ignored, and m_product keeps its initial value.
BotSuitePage::BotSuitePage(const DezBotSuiteApi &api, const DezTressaneControlApi &controlApi,
                           std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account,
                           std::function<void()> onBack, QString initialBot, SelectedBotControl selectedBotControl,
                           QWidget *parent)
    : QWidget(parent)
    , m_api(&api)
    , m_controlApi(&controlApi)
    , m_session(std::move(session))
    , m_catalog(std::move(catalog))
    , m_account(std::move(account))
    , m_onBack(std::move(onBack))
    , m_selectedBotControl(std::move(selectedBotControl))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("bot-suite-page"));
    if (BotSuiteState::known(initialBot))
        m_product = initialBot;
    // Single shot, because load() starts the timer again only after its answer is in; a slow read
    // therefore cannot overlap with the next tick.
    m_timer->setSingleShot(true);
    m_timer->setInterval(kFollowMs);
    connect(m_timer, &QTimer::timeout, this, [this] { startDetached(load(true)); });
    // The closures below may be called when the page is already gone, so they hold it weakly and
    // test it first.
    QPointer self(this);
    // The account line is put together when the review opens, not here, so it names the account
    // set by the latest reopen(). Login 1234 on server Demo reads "1234 · Demo"; without an
    // account it is empty.
    m_review = [self](QWidget *page, QString title, QString body, QStringList rows) {
        const QString line = self && self->m_account ? self->m_account->login + QStringLiteral(" · ") + self->m_account->server
                                                     : QString();
        return reviewDialog(page, line, std::move(title), std::move(body), std::move(rows));
    };

    // This column holds the selected-Bot control, if there is one, and below it the content that
    // each rebuild replaces.
    auto *holder = new QWidget;
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SetupScaffold(QStringLiteral("Bot settings & selection"), m_account,
                                   [self] {
                                       // The same rule as the button's enabled state in
                                       // buildBody(), tested again at the moment of the press:
                                       // leaving would lose edits or abandon a change that is not
                                       // settled.
                                       if (self && !self->m_busy && !self->m_dirty && !self->m_locked && self->m_onBack)
                                           self->m_onBack();
                                   },
                                   {holder}, true, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);

    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &BotSuitePage::lifecycleChanged);
    // Has to be set before the first load(), which returns at once while the app is not resumed.
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    // Drawn before the load, so the page has content even when load() returns without reading.
    rebuild();
    // Its failures end inside load(); nothing is left for anyone.
    startDetached(load());
}

BotSuitePage::~BotSuitePage()
{
    // A coroutine that is still waiting finds the page gone through its QPointer; its epoch no
    // longer matches either.
    ++m_epoch;
}

// Takes over a new account, catalog or session without making the page again. With the same
// session only the account data is replaced and a read in flight may finish; a new session drops
// it and reads afresh.
void BotSuitePage::reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account)
{
    m_catalog = std::move(catalog);
    m_account = std::move(account);
    m_scaffold->setAccount(m_account);
    // An open Tressane page has its own copies and has to be told as well.
    if (m_tressane)
        m_tressane->reopen(session, m_catalog, m_account);
    if (session == m_session)
        return;
    m_session = std::move(session);
    ++m_epoch;
    // The dropped coroutine returns before it would clear this flag, and load() below does nothing
    // while it is set.
    m_busy = false;
    m_timer->stop();
    startDetached(load());
}

void BotSuitePage::lifecycleChanged(AppLifecycleState state)
{
    m_resumed = state == AppLifecycleState::resumed;
    if (m_resumed) {
        // Whatever changed or was dropped in the background is picked up by a new read.
        startDetached(load());
        return;
    }
    // A read in flight is dropped when it completes.
    m_timer->stop();
    // Moving the epoch makes the waiting coroutine return early, so the busy flag it would have
    // cleared is cleared here.
    ++m_epoch;
    m_busy = false;
    rebuild();
}

// The one gate for edits, saving and selecting. A conflict closes it until the edits are
// discarded, and a lock until a read finds the last change settled.
bool BotSuitePage::canChange() const
{
    if (!m_state || m_busy || m_locked || m_conflict)
        return false;
    // A blocker counts only while the state is fresh. On a stale state the change stays open, and
    // the page says that the evidence is refreshed before it is confirmed.
    return !(m_state->fresh() && m_state->blocker());
}

// Falls back to the id itself, so a product without an entry still shows something.
QString BotSuitePage::title(const QString &product) const
{
    for (const auto &entry : BotSuiteState::titles()) {
        if (entry.first == product)
            return entry.second;
    }
    return product;
}

// Symbol EURUSD and timeframe M5 give "EURUSD · M5". Without a state or draft only the separator
// is left.
QString BotSuitePage::engineChart() const
{
    const QJsonObject draft = m_state ? m_state->draft(kEngine).value_or(QJsonObject()) : QJsonObject();
    return draft.value(u"symbol").toString() + QStringLiteral(" · ") + draft.value(u"timeframe").toString();
}

// Reads the suite and puts it on the page, one read at a time. With follow set it may start the
// timer for another read, which is how a pending change is watched until it settles.
QCoro::Task<> BotSuitePage::load(bool follow)
{
    if (m_busy || !m_resumed)
        co_return;
    // Taken before the first wait; current(epoch) later tells whether this read still speaks for
    // the page.
    const quint64 epoch = ++m_epoch;
    m_busy = true;
    m_error.reset();
    rebuild();
    QPointer self(this);
    // Copied into the coroutine, because the page may be destroyed or reopened with another
    // session during the waits below.
    const DezBotSuiteApi *api = m_api;
    const auto session = m_session;
    const AccountCatalog catalog = m_catalog;
    const DezAccountRef account = m_account;
    try {
        // The schema is kept after the first successful read, so later loads go straight to the
        // suite. The page is tested again after this wait, before it is touched.
        if (!m_schema) {
            BotSettingsSchema schema = co_await BotSettingsSchema::load();
            if (!self || !self->current(epoch))
                co_return;
            self->m_schema = std::move(schema);
        }
        BotSuiteState state = co_await api->load(session, catalog, account);
        if (self && self->current(epoch)) {
            const QString product = self->m_product;
            // Without edits the form simply takes the new draft. With edits the old and new drafts
            // are compared, and a difference keeps the edits but raises the conflict. The flag is
            // not lowered by a later equal read, since m_state already holds the new draft by
            // then; only seed() lowers it.
            if (self->m_dirty && self->m_state
                && stableJson(self->m_state->draft(product).value_or(QJsonObject()))
                    != stableJson(state.draft(product).value_or(QJsonObject()))) {
                self->m_conflict = true;
                self->m_error = kConflict;
            }
            self->m_state = state;
            if (!self->m_dirty)
                self->seed();
            const auto command = state.command();
            // The lock set by a failed send opens only when nothing is pending and the last
            // command is either absent or applied. A command in another status keeps changes off.
            if (!suitePending(state) && (!command || command->value(u"status").toString() == u"applied"))
                self->m_locked = false;
        }
    } catch (const AuthFailure &failure) {
        if (self && self->current(epoch))
            self->m_error = failure.sentence();
    } catch (const std::exception &) {
        // Only refusals of Dez have a sentence for the member; the page stays as it was.
    }
    // Reached after success and failure alike, so the busy flag is cleared on both paths, but only
    // by the run that is still current.
    if (!self || !self->current(epoch))
        co_return;
    self->m_busy = false;
    if (follow && self->m_state && suitePending(*self->m_state)) {
        // Bounds the reads that follow one change. If the limit were 3, the counts 0, 1 and 2
        // would start the timer again and 3 would not; the member can still refresh by hand.
        if (self->m_followCount++ < kMaxFollows)
            self->m_timer->start();
    }
    self->rebuild();
}

// Replaces the form's values with the defaults and the saved draft over them, which discards
// edits. Tressane has no form here and is skipped.
void BotSuitePage::seed()
{
    if (!m_state || !m_schema || m_product == kTressane)
        return;
    // Throws AuthFailure for a saved setting the schema does not know. Nothing below has run then,
    // so the old values, the edits and the conflict flag stay as they were.
    m_values = m_schema->values(m_product, m_state->draft(m_product));
    // The number is part of each input's object name, so the inputs of a new set of values are not
    // taken for the earlier ones.
    ++m_formGeneration;
    m_fieldErrors.clear();
    m_dirty = false;
    m_conflict = false;
}

// Only changes what is being looked at; nothing is sent. Refused while there are unsaved edits,
// because seed() would overwrite them.
void BotSuitePage::showProduct(const QString &product)
{
    if (m_busy || m_dirty || !BotSuiteState::known(product))
        return;
    // The picker starts collapsed again whenever the product changes, also on the way back.
    if (product != m_product)
        kitSectionStore(this)->forget(QStringLiteral("bot-picker-") + m_product);
    m_product = product;
    m_error.reset();
    m_notice.reset();
    try {
        // Caught here because this runs from a button's signal, and an exception must not leave a
        // Qt slot.
        seed();
    } catch (const AuthFailure &failure) {
        m_error = failure.sentence();
    }
    rebuild();
}

// Keeps what was typed as it is; conversion waits until the review. A refused edit leaves m_dirty
// alone, which the text inputs rely on to notice the first accepted one.
void BotSuitePage::setValue(const QString &name, const QJsonValue &value)
{
    if (!canChange())
        return;
    m_values.insert(name, value);
    m_dirty = true;
}

void BotSuitePage::openTressane()
{
    if (m_busy || !m_session)
        return;
    QPointer self(this);
    // The page is added to the same layout and this page's own content is hidden, so only one of
    // the two is seen.
    m_tressane = new TressanePage(*m_controlApi, m_session, m_catalog, m_account, [self] {
        if (!self || !self->m_tressane)
            return;
        // Closed from inside its own back action: it goes later.
        self->m_tressane->hide();
        self->m_tressane->deleteLater();
        self->m_tressane = nullptr;
        self->m_scaffold->show();
        // The suite may have changed meanwhile, so it is read again on the way back.
        startDetached(self->load());
    });
    layout()->addWidget(m_tressane);
    m_scaffold->hide();
}

// Saves the form when save is true, otherwise selects the shown Bot. Either way the member
// confirms in a dialog first, and one request is sent for the state they reviewed.
QCoro::Task<> BotSuitePage::mutate(bool save)
{
    if (!canChange() || !m_schema)
        co_return;
    const QString product = m_product;
    const QString shownTitle = title(product);
    // A copy, because m_state may be replaced while the dialog is open. It is compared after the
    // wait and passed on with the request.
    const BotSuiteState reviewed = *m_state;
    QJsonObject request;
    QStringList rows;
    if (save) {
        bool valid = true;
        m_fieldErrors.clear();
        // Each field is checked, so all the problems show at once beside their inputs; parse()
        // would stop at the first.
        for (const QJsonObject &field : m_schema->fields(product)) {
            const QString name = field.value(u"name").toString();
            if (const auto problem = BotSettingsSchema::validate(field, m_values.value(name))) {
                m_fieldErrors.insert(name, *problem);
                valid = false;
            }
        }
        if (!valid) {
            rebuild();
            co_return;
        }
        // Chart symbol and timeframe come from the engine's draft, whichever Bot is being saved.
        const QJsonObject draft = reviewed.draft(kEngine).value_or(QJsonObject());
        try {
            // Also applies the rules that span several fields, such as Quick Scalp's two magic
            // numbers having to differ, which the check of single fields above cannot see.
            const QJsonObject settings = m_schema->parse(product, m_values);
            request = QJsonObject{{QStringLiteral("symbol"), draft.value(u"symbol")},
                                  {QStringLiteral("timeframe"), draft.value(u"timeframe")},
                                  {QStringLiteral("settings"), settings}};
            for (const QJsonObject &field : m_schema->fields(product)) {
                const QString name = field.value(u"name").toString();
                // Label and value travel as one string; reviewDialog() splits it at the line
                // break. The converted value is shown, so a typed "7.0" in a whole-number field is
                // reviewed as the number that is sent.
                rows << field.value(u"label").toString() + u'\n' + valueText(settings.value(name));
            }
        } catch (const Failure &failure) {
            m_error = failure.sentence();
            rebuild();
            co_return;
        }
    }
    // Decides the wording only: saving the selected Bot also reaches the connector, while another
    // Bot's settings wait until it is selected.
    const bool selectedModule = reviewed.selected() == product;
    const QString first = save
        ? QString(QStringLiteral("Save the exact settings below for ") + shownTitle + QStringLiteral(". ")
                  + (selectedModule ? QStringLiteral("Send them to the existing connector with automatic entries paused.")
                                    : QStringLiteral("They will be applied when this Bot is selected."))
                  + QStringLiteral(" No order is sent."))
        : QString(QStringLiteral("Switch the existing connector to ") + shownTitle
                  + QStringLiteral(". Every Bot stays installed. This does not start trading or place an order."));
    const QString body = first + QStringLiteral("\n\nSettings revision ") + QString::number(reviewed.revision(product))
        + QStringLiteral(" · ") + engineChart();
    QPointer self(this);
    const QString dialogTitle = save ? QStringLiteral("Save ") + shownTitle + QStringLiteral(" settings?")
                                     : QStringLiteral("Use ") + shownTitle + QStringLiteral("?");
    // The page is not busy during this wait, so a timer tick or a return to the app can load a
    // newer state behind the dialog.
    const bool confirmed = co_await m_review(this, dialogTitle, body, rows);
    // The consent covers the state that was shown. If a newer capture came in, the Bot was
    // changed, or the app left the foreground, nothing is sent.
    if (!confirmed || !self || !self->m_resumed || !self->m_state
        || self->m_state->capturedAt() != reviewed.capturedAt() || self->m_product != product)
        co_return;
    // Also drops a load that began while the dialog was open, so its older answer cannot replace
    // the one to this request.
    const quint64 epoch = ++self->m_epoch;
    self->m_timer->stop();
    self->m_busy = true;
    self->m_error.reset();
    self->m_notice.reset();
    self->rebuild();
    const DezBotSuiteApi *api = self->m_api;
    const auto session = self->m_session;
    const AccountCatalog catalog = self->m_catalog;
    try {
        std::optional<BotSuiteState> answered;
        if (save)
            answered = co_await api->savePaused(session, catalog, reviewed, product, request);
        else
            answered = co_await api->selectPaused(session, catalog, reviewed, product);
        if (self && self->current(epoch)) {
            const BotSuiteState &state = *answered;
            self->m_state = state;
            // Cleared before seed(), as the answer now holds the saved settings and the edits are
            // no longer needed.
            self->m_dirty = false;
            self->seed();
            const QString revision = QString::number(state.revision(product));
            // Three outcomes: the connector already runs these settings, the settings are stored
            // for a Bot that is not selected, or the request is out and its confirmation is still
            // to come.
            if (state.matches(product))
                self->m_notice = QStringLiteral("MT5 confirmed ") + shownTitle + QStringLiteral(" · settings ") + revision
                    + QStringLiteral(" · paused.");
            else if (save && state.selected() != product)
                self->m_notice = QStringLiteral("Settings ") + revision
                    + QStringLiteral(" saved. Select this Bot to send them to MT5.");
            else
                self->m_notice = kFollowing;
        }
    } catch (const AuthFailure &failure) {
        // A refusal does not prove that nothing changed, so further changes wait for a read that
        // shows the suite settled.
        if (self && self->current(epoch)) {
            self->m_error = failure.sentence();
            self->m_locked = true;
        }
    } catch (const std::exception &) {
        // Not a refusal of Dez: the change may have left, so changes stay off until a read settles it.
        if (self && self->current(epoch))
            self->m_locked = true;
    }
    if (!self || !self->current(epoch))
        co_return;
    self->m_busy = false;
    // Following starts from zero for each new request, so an earlier one that used up its reads
    // does not shorten this one.
    if (self->m_state && suitePending(*self->m_state)) {
        self->m_followCount = 0;
        self->m_timer->start();
    }
    self->rebuild();
}

// The standard review. It yields true only when the dialog was accepted, the page still exists and
// the app is in the foreground.
QCoro::Task<bool> BotSuitePage::reviewDialog(QWidget *page, QString accountLine, QString title, QString body,
                                            QStringList rows)
{
    QPointer<QWidget> shown(page);
    // The dialog is a child of the page and is destroyed with it, so both are held weakly across
    // the wait.
    QPointer<QDialog> dialog = new QDialog(page);
    dialog->setObjectName(QStringLiteral("bot-suite-review"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto *outer = new QVBoxLayout(dialog);
    outer->addWidget(text(title, TextRole::titleMedium, dialog));
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(500);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(text(accountLine, TextRole::bodyMedium, content));
    column->addSpacing(8);
    column->addWidget(text(body, TextRole::bodyMedium, content));
    if (!rows.isEmpty()) {
        QList<QWidget *> lines;
        for (const QString &row : rows) {
            // value() gives an empty string for a missing part, so a row without a line break
            // cannot read past the list.
            const auto parts = row.split(u'\n');
            lines << fact(parts.value(0), parts.value(1), nullptr);
        }
        column->addWidget(new DezExpansionTile(text(QStringLiteral("Review every setting"), TextRole::titleSmall, nullptr),
                                               nullptr, lines, {}, content));
    }
    auto *flat = checkBox(QStringLiteral("The account is flat. Keep automatic trading paused."),
                          QStringLiteral("bot-suite-flat"), content);
    column->addWidget(flat);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *confirm = buttons->addButton(QStringLiteral("Confirm · keep paused"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("bot-suite-confirm"));
    // Confirming needs the box ticked. The toggled signal carries the new state straight into
    // setEnabled, so unticking closes the button again.
    confirm->setEnabled(false);
    QObject::connect(flat, &QCheckBox::toggled, confirm, &QPushButton::setEnabled);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // open() returns at once, unlike exec(); the event loop goes on and the coroutine does the
    // waiting.
    dialog->open();
    // It goes with the page, which ends the wait.
    const std::optional<int> result = co_await dialogResult(dialog, page);
    if (dialog)
        dialog->deleteLater();
    // When the wait ended without a result, the empty optional does not equal Accepted, and the
    // answer is no.
    co_return result == QDialog::Accepted && shown && AppLifecycle::instance().state() == AppLifecycleState::resumed;
}

void BotSuitePage::rebuild()
{
    // Made again on the member's own edits too: what they opened, focused and scrolled comes back.
    kitRebuild(this, [this] { buildBody(); });
}

// Draws everything from the members, so a change to them shows only after rebuild(). The scaffold
// and the selected-Bot control stay; the rest is made new.
void BotSuitePage::buildBody()
{
    m_scaffold->backButton()->setEnabled(!m_busy && !m_dirty && !m_locked);
    // Deleted later and not at once, because the rebuild may have been started by a signal of a
    // widget inside this body, such as a form switch.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // The selected-Bot control keeps its own state: the builder may hand back the same one, which
    // then stays above the page's content.
    if (m_selectedBotControl) {
        // The flag tells the control that the page is busy, has edits or is locked, so that it can
        // hold back its own actions.
        QWidget *control = m_selectedBotControl(m_busy || m_dirty || m_locked);
        if (control != m_control.data()) {
            // A different control, or none, takes the place of the old one, which this page then
            // deletes.
            if (m_control)
                m_control->deleteLater();
            m_control = control;
            if (control)
                m_column->insertWidget(0, control);
        }
    }
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("bot-suite-content"));
    m_body = body;
    m_column->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(text(QStringLiteral("Trading Bots"), TextRole::titleLarge, body));
    column->addWidget(text(QStringLiteral("Your saved settings and current selection, in one place."), TextRole::bodySmall, body));
    if (m_state)
        column->addWidget(text(QStringLiteral("Selected: ") + title(m_state->selected()) + QStringLiteral(" · ")
                                   + m_state->suite().value(u"mode").toString(),
                               TextRole::bodyMedium, body, QStringLiteral("bot-suite-selected")));
    if (m_busy) {
        column->addWidget(progressLine(body));
    }
    column->addWidget(picker(body));
    if (m_error) {
        auto *line = text(*m_error, TextRole::bodyMedium, body, QStringLiteral("bot-suite-error"));
        line->setColour(QColor::fromRgba(kErrorColour), true);
        column->addWidget(line);
    }
    // Looked up under the page and not under the body, so the region outlasts the line it speaks
    // for.
    KitLiveRegion *noticeSaid = kitLiveRegion(this, QStringLiteral("live:bot-suite-notice"));
    if (m_notice) {
        auto *line = text(*m_notice, TextRole::bodyMedium, body, QStringLiteral("bot-suite-notice"));
        line->setAccessibleDescription(QStringLiteral("live"));
        noticeSaid->place(line, *m_notice);
        column->addWidget(line);
    } else {
        noticeSaid->clear();
    }
    if (m_state) {
        // On a stale state the blocker's own text may no longer hold, so a general sentence takes
        // its place.
        if (const auto blocker = m_state->blocker())
            column->addWidget(text(m_state->fresh() ? *blocker
                                                    : QStringLiteral("Dez will refresh account and connector evidence "
                                                                     "before confirming a change."),
                                   TextRole::bodyMedium, body, QStringLiteral("bot-suite-blocker")));
        if (const auto command = m_state->command(); command && command->value(u"status").toString() == u"applied") {
            auto *confirmed = text(QStringLiteral("Native confirmation · ") + title(command->value(u"product").toString())
                                       + QStringLiteral(" · settings ") + plain(command->value(u"revision")),
                                   TextRole::bodyMedium, body, QStringLiteral("bot-suite-confirmed"));
            confirmed->setColour(QColor::fromRgba(kSuccess), true);
            column->addWidget(confirmed);
        }
    }
    auto *again = button(QStringLiteral("Refresh Bot result"), kRefreshGlyph, QStringLiteral("bot-suite-refresh"), body);
    // Open even while changes are locked or edits are unsaved, since a read is what lifts the
    // lock. It asks to follow, so a pending change is watched again if reads are left.
    again->setEnabled(!m_busy);
    connect(again, &QPushButton::clicked, this, [this] { startDetached(load(true)); });
    column->addWidget(again, 0, Qt::AlignLeft);

    if (m_state && m_schema) {
        // Revision 0 stands for settings that were never saved; the select button below uses the
        // same boundary.
        const qint64 revision = m_state->revision(m_product);
        column->addWidget(text(title(m_product) + QStringLiteral(" · ")
                                   + (revision == 0 ? QStringLiteral("settings not saved")
                                                    : QStringLiteral("settings ") + QString::number(revision)),
                               TextRole::titleMedium, body, QStringLiteral("bot-suite-product")));
        column->addWidget(text(QStringLiteral("Connector chart: ") + engineChart(), TextRole::bodySmall, body));
        // Tressane has its own page, the engine has nothing to edit here, and the other products
        // get the form.
        if (m_product == kTressane) {
            column->addWidget(text(QStringLiteral("Tressane keeps its own signal timeframe, risk and daily limit. "
                                                  "Selecting the module does not enable its automatic entries."),
                                   TextRole::bodyMedium, body));
            auto *open = button(QStringLiteral("Open Tressane settings"), 0, QStringLiteral("bot-suite-open-tressane"), body);
            open->setEnabled(!m_busy);
            connect(open, &QPushButton::clicked, this, &BotSuitePage::openTressane);
            column->addWidget(open, 0, Qt::AlignLeft);
        } else if (m_product == kEngine) {
            column->addWidget(text(QStringLiteral("Manual Trading uses the installed Trade Engine. Grid and manual-position "
                                                  "automation remain off. Manual order tickets and Risk Manager have "
                                                  "separate controls."),
                                   TextRole::bodyMedium, body));
        } else {
            if (!m_state->saved(m_product))
                column->addWidget(text(QStringLiteral("This Bot has no saved settings on this account yet. Save them "
                                                      "below to add it, then select it. Saving keeps trading paused "
                                                      "and sends no order."),
                                       TextRole::bodyMedium, body, QStringLiteral("bot-profile-missing")));
            column->addWidget(form(body));
            auto *reviewSave = button(QStringLiteral("Review settings · keep paused"), 0,
                                      QStringLiteral("bot-suite-review-save"), body);
            reviewSave->setEnabled(canChange());
            connect(reviewSave, &QPushButton::clicked, this, [this] { startDetached(mutate(true)); });
            column->addWidget(reviewSave, 0, Qt::AlignLeft);
            if (m_dirty) {
                auto *discard = button(QStringLiteral("Discard unsaved edits"), 0, QStringLiteral("bot-suite-discard"), body);
                discard->setEnabled(!m_busy);
                // load() has already put the latest state in m_state, so after a conflict this
                // brings in the other session's settings and reopens saving.
                connect(discard, &QPushButton::clicked, this, [this] {
                    try {
                        seed();
                    } catch (const AuthFailure &failure) {
                        m_error = failure.sentence();
                    }
                    rebuild();
                });
                column->addWidget(discard, 0, Qt::AlignLeft);
            }
        }
        const bool matches = m_state->matches(m_product);
        auto *select = button(matches ? QStringLiteral("Selected · settings confirmed")
                                      : QStringLiteral("Select ") + title(m_product) + QStringLiteral(" · keep paused"),
                              kCheckGlyph, QStringLiteral("bot-suite-select"), body);
        // Needs saved settings (revision 1 or more) and no unsaved edits, because selecting sends
        // what is stored and not what the form shows. A Bot that is already confirmed needs no
        // second request.
        select->setEnabled(canChange() && !m_dirty && revision >= 1 && !matches);
        connect(select, &QPushButton::clicked, this, [this] { startDetached(mutate(false)); });
        column->addWidget(select, 0, Qt::AlignLeft);
        auto *note = text(QStringLiteral("Settings and selection are separate from Start. Use the confirmed selected Bot "
                                         "controls above; switching keeps all Bots installed."),
                          TextRole::bodySmall, body);
        note->setMuted(true);
        column->addWidget(note);
    }
    if (m_state) {
        auto *details = new QLabel(QStringLiteral("Connector ") + m_state->engineId() + QStringLiteral("\nGeneration ")
                                   + m_state->generation());
        details->setObjectName(QStringLiteral("bot-suite-connection"));
        details->setTextFormat(Qt::PlainText); // the server's identifiers
        details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        details->setFont(dezThemeOf(this).text(TextRole::bodySmall).font());
        auto *connection = new DezExpansionTile(text(QStringLiteral("Connection details"), TextRole::titleSmall, nullptr),
                                                nullptr, {details},
                                                DezExpansionTile::keyed(this, QStringLiteral("bot-suite-connection-details")),
                                                body);
        connection->setObjectName(QStringLiteral("bot-suite-connection-details"));
        column->addWidget(connection);
    }
    column->addStretch();
}

// Lists the Bots as radio buttons inside a section that can be folded. Choosing one only changes
// the page; the separate button does the selecting.
QWidget *BotSuitePage::picker(QWidget *parent)
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setSpacing(12);
    // Measured at each rebuild. At a width of 600 there are two columns, so index 3 lands in row
    // 1, column 1; at 599 there is one, and it lands in row 3.
    const int perRow = width() >= 600 ? 2 : 1;
    int index = 0;
    for (const auto &entry : BotSuiteState::titles()) {
        const QString id = entry.first;
        auto *tile = new QRadioButton(entry.second + u'\n' + subtitleOf(id), grid);
        tile->setObjectName(QStringLiteral("bot-tile-") + id);
        tile->setIcon(glyphIcon(glyphOf(id), 22, palette().color(QPalette::WindowText), IconFont::material));
        tile->setIconSize(QSize(22, 22));
        tile->setChecked(id == m_product);
        tile->setAccessibleDescription(id == m_product ? QStringLiteral("selected") : QString());
        // Closed under the same conditions that make showProduct() return, so a tile cannot be
        // ticked without the page following.
        tile->setEnabled(!m_busy && !m_dirty);
        connect(tile, &QRadioButton::clicked, this, [this, id] { showProduct(id); });
        layout->addWidget(tile, index / perRow, index % perRow);
        ++index;
    }
    auto *section = new DezExpansionTile(text(QStringLiteral("Choose another Bot"), TextRole::titleSmall, nullptr),
                                         text(QStringLiteral("View settings without changing what is running"),
                                              TextRole::bodySmall, nullptr),
                                         {grid}, DezExpansionTile::keyed(this, QStringLiteral("bot-picker-") + m_product),
                                         parent);
    section->setObjectName(QStringLiteral("bot-picker-") + m_product);
    return section;
}

// Makes one input per field, gathered into a folding section per group. The values come from
// m_values, so edits survive a rebuild.
QWidget *BotSuitePage::form(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("bot-suite-form"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // Keeps the groups in the order in which the fields first name them; the hash beside it has no
    // order of its own.
    QStringList groups;
    QHash<QString, QList<QWidget *>> members;
    const bool enabled = canChange();
    for (const QJsonObject &field : m_schema->fields(m_product)) {
        const QString name = field.value(u"name").toString();
        const QString group = field.value(u"group").toString();
        if (!groups.contains(group))
            groups << group;
        const QString key = m_product + u':' + name + u':' + QString::number(m_formGeneration);
        const QJsonValue value = m_values.value(name);
        if (field.value(u"type").toString() == u"bool") {
            auto *toggle = new QCheckBox(field.value(u"label").toString());
            toggle->setObjectName(key);
            // Set before the signal is connected, otherwise drawing a switch that is on would
            // count as an edit.
            toggle->setChecked(value.toBool());
            toggle->setEnabled(enabled);
            connect(toggle, &QCheckBox::toggled, this, [this, name](bool on) {
                // A switch redraws the page on each change, unlike a text input, which would be
                // made anew at every keystroke.
                setValue(name, on);
                rebuild();
            });
            members[group] << toggle;
            continue;
        }
        auto *row = new QWidget;
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(text(field.value(u"label").toString(), TextRole::labelLarge, row));
        auto *input = new QLineEdit(row);
        input->setObjectName(key);
        // Typed text goes back exactly as entered, even when it is no valid number; a stored
        // number is turned into text first.
        input->setText(value.isString() ? value.toString() : valueText(value));
        input->setEnabled(enabled);
        if (field.value(u"type").toString() != u"string")
            input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // A typed text is kept as it stands; the review reads it.
        connect(input, &QLineEdit::textEdited, this, [this, name](const QString &typed) {
            // Remembered before setValue(), so that only the edit that makes the form dirty
            // redraws the page. That redraw brings the discard button and closes the back button,
            // the picker and the select button.
            const bool wasDirty = m_dirty;
            setValue(name, typed);
            // The first edit changes what the page allows.
            if (!wasDirty && m_dirty)
                rebuild();
        });
        lines->addWidget(input);
        if (m_fieldErrors.contains(name)) {
            auto *problem = text(m_fieldErrors.value(name), TextRole::bodySmall, row, QStringLiteral("bot-suite-field-error"));
            problem->setColour(QColor::fromRgba(kErrorColour), true);
            lines->addWidget(problem);
        }
        members[group] << row;
    }
    for (const QString &group : groups) {
        const QString key = m_product + u':' + group;
        // The section is keyed by product and group without the form generation, so the key stays
        // the same when the values are seeded again.
        auto *section = new DezExpansionTile(text(group, TextRole::titleSmall, nullptr), nullptr, members.value(group),
                                             DezExpansionTile::keyed(this, key), box);
        section->setObjectName(key);
        column->addWidget(section);
    }
    return box;
}

} // namespace dez

#include "moc_bot_suite_page.cpp"
