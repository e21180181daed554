/*
 * Shows one Bot for one trading account and lets the member choose a contract, save settings, and
 * install, start, pause, replace or remove the Bot. The server's bots answer is the shared state:
 * load() and poll() store it, a model built from it decides what is allowed, and refresh() redraws
 * the screen from that model. Work on the network runs in coroutines that note the account and
 * owner first and compare them after each wait, so an answer for a former account is dropped.
 * While a command or save runs, m_busy disables the controls and holds polling back. A one-shot
 * timer, armed again after each round, keeps the answer current while the screen is active and the
 * application is in front.
 */
#include "kelvaro_workspace/ui/bots/bot_workspace.h"

#include "kelvaro_workspace/ui/bots/bot_suite_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/bots/bot_progress.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/selected_trading_account.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/bots/bot_power_pill.h"
#include "kelvaro_workspace/ui/bots/inline_bot_settings.h"
#include "kelvaro_workspace/ui/bots/renewed_widgets.h"
#include "kelvaro_workspace/ui/bots/bot_sheet.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {
const QString kSettingsChanged = QStringLiteral("Settings changed. Review the current account again.");

// A missing key, null or a number reads as an empty string here, which suits ids and states that
// are compared. Values meant for display, such as a login, go through textValue instead.
QString text(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QPushButton *button(const QString &label, const QString &key, KitButtonLook look, QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    b->setObjectName(key);
    setKitButtonLook(b, look);
    // Inside a dialog Qt would otherwise let Enter press such a button even when the focus is in
    // another field, which must not happen with commands that trade or remove.
    b->setAutoDefault(false);
    return b;
}

QCoro::Task<> openPath(QWidget *from, DezStore *into, QString title, QString path)
{
    // The task may wait while the workspace opens. The strings are parameters held in its frame,
    // and the guarded pointers are set before the first wait, so a widget or store already gone is
    // noticed.
    const QPointer<QWidget> context(from);
    const QPointer<DezStore> store(into);
    if (context && store)
        co_await openWorkspace(context, store, title, path);
}

// Opens another Bot's screen through the workspace's Bots page.
void openNativeBot(QWidget *context, DezStore *store, const QString &botId)
{
    if (!store)
        return;
    startDetached(openPath(context, store, botTitle(botId), QStringLiteral("/app/bots?bot=") + botId));
}

// The symbol is one of the account's broker contracts.
bool listedContract(const QList<QJsonObject> &contracts, const QString &symbol)
{
    // The match is exact and case-sensitive, and an empty list matches nothing. A symbol therefore
    // counts as listed only once the contracts have been read.
    return std::any_of(contracts.cbegin(), contracts.cend(),
                       [&symbol](const QJsonObject &c) { return text(c.value(u"name")) == symbol; });
}

// Failures of the screen's own tasks end in their own sentences; nothing else is expected.
void run(QCoro::Task<> task)
{
    startDetached(std::move(task));
}
} // namespace

// Builds the fixed frame once; later changes go through refresh(), which fills these widgets and
// swaps what sits in the two slots. A copy of the answer in the store gives a first picture, and
// the real read starts from the event loop.
BotWorkspace::BotWorkspace(DezStore *store, QString botId, Options options, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_botId(std::move(botId))
    , m_options(std::move(options))
    , m_active(m_options.active)
{
    setObjectName(QStringLiteral("bot-workspace"));
    // One shot per arming: the next poll is scheduled when the last one has ended, so a slow
    // server cannot make polls pile up.
    m_pollTimer.setSingleShot(true);
    QPointer self(this);
    connect(&m_pollTimer, &QTimer::timeout, this, [self] {
        if (self)
            run(self->poll());
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // Made in its place: a body moved into the styled scroll area once made is styled all over again.
    auto *body = new QWidget(scroll->viewport());
    body->setObjectName(QStringLiteral("bot-workspace-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(m_options.embedded ? 24 : 28, 20, 24, 24);
    column->setSpacing(14);
    // Set while empty: setWidget measures the body's size hint, which for the filled body, not
    // styled yet, would lay it all out once more before it is shown.
    scroll->setWidget(body);

    auto *head = new QHBoxLayout;
    m_title = new DezText(title(), m_options.embedded ? TextRole::titleLarge : TextRole::headlineSmall, body);
    m_title->setObjectName(QStringLiteral("bot-title"));
    head->addWidget(m_title, 1);
    if (m_options.onChangeBot) {
        auto *change = button(QStringLiteral("Change Bot"), QStringLiteral("bot-change"), KitButtonLook::outlined, body);
        connect(change, &QPushButton::clicked, this, [self] {
            if (self && self->m_options.onChangeBot)
                self->m_options.onChangeBot();
        });
        head->addWidget(change);
    }
    m_pill = new BotPowerPill(store, {}, false, body);
    m_pill->setOnMessage([self](const QString &said) {
        if (!self)
            return;
        // What the pill reports is shown in the same line as the screen's own messages and
        // replaces whatever stood there.
        self->m_message = said;
        self->refresh();
    });
    head->addWidget(m_pill);
    column->addLayout(head);

    m_messageLine = new DezText(QString(), TextRole::bodyMedium, body);
    m_messageLine->setObjectName(QStringLiteral("bot-message"));
    column->addWidget(m_messageLine);

    m_accountList = new QComboBox(body);
    m_accountList->setObjectName(QStringLiteral("bot-account-list"));
    m_accountList->setAccessibleName(QStringLiteral("Trading account"));
    // `activated` reports a choice made by the member, not a change of index by code. The
    // m_refreshing test is a second guard for the time when refresh() refills the list.
    connect(m_accountList, &QComboBox::activated, this, [self](int index) {
        if (self && !self->m_refreshing)
            self->selectAccount(self->m_accountList->itemData(index).toString());
    });
    column->addWidget(m_accountList);

    // Both slots are empty layouts that hold the place of parts built later, so a suite card or a
    // new status appears here and not at the end of the column.
    m_suiteSlot = new QVBoxLayout;
    column->addLayout(m_suiteSlot);
    m_statusSlot = new QVBoxLayout;
    m_statusSlot->setSpacing(12);
    column->addLayout(m_statusSlot);

    // Made apart: the form places it once in its body, where it is styled once.
    auto *contractRow = new QWidget;
    auto *across = new QHBoxLayout(contractRow);
    across->setContentsMargins(0, 0, 0, 0);
    m_contractList = new QComboBox(contractRow);
    m_contractList->setObjectName(QStringLiteral("bot-contract-list"));
    m_contractList->setAccessibleName(QStringLiteral("Broker contract"));
    m_contractList->setMinimumWidth(200);
    connect(m_contractList, &QComboBox::activated, this, [self](int index) {
        if (self && !self->m_refreshing)
            self->chooseSymbol(self->m_contractList->itemText(index));
    });
    m_timeframeList = new QComboBox(contractRow);
    m_timeframeList->setObjectName(QStringLiteral("bot-timeframe-list"));
    m_timeframeList->setAccessibleName(QStringLiteral("Timeframe"));
    m_timeframeList->addItems(botTimeframes());
    connect(m_timeframeList, &QComboBox::activated, this, [self](int index) {
        if (self && !self->m_refreshing)
            self->chooseTimeframe(self->m_timeframeList->itemText(index));
    });
    for (const QString &caption : {QStringLiteral("Broker contract"), QStringLiteral("Timeframe")}) {
        auto *label = new DezText(caption, TextRole::labelLarge, contractRow);
        label->setFit(DezText::Fit::elide);
        // The font it has once placed, as the body's.
        label->setMinimumWidth(QFontMetrics(body->font()).horizontalAdvance(caption) + 12);
        across->addWidget(label);
        across->addWidget(caption == u"Timeframe" ? static_cast<QWidget *>(m_timeframeList) : m_contractList,
                          caption == u"Timeframe" ? 0 : 1);
    }

    // The callback is a plain function that returns a task, so nothing waits on its captures. With
    // the screen gone it hands back a task that has already finished with false, and the form
    // learns that nothing was saved.
    m_form = new InlineBotSettings(
        store,
        [self](QJsonObject settings, qint64 baseRevision) -> QCoro::Task<bool> {
            if (!self)
                return []() -> QCoro::Task<bool> { co_return false; }();
            return self->apply(std::move(settings), baseRevision);
        },
        contractRow, InlineBotSettings::Inputs{}, body);
    // Its folded Advanced sections, hidden at opening, come after the screen's first paint.
    m_form->setFoldedAfterPaint(true);
    column->addWidget(m_form);
    column->addStretch(1);

    // Start from the store's copy of the answer when it looks like one.
    if (m_store) {
        const std::optional<QJsonObject> cached = m_store->resource(QStringLiteral("bots"))->data();
        // Both lists must be arrays before the copy is used. Anything else is left alone, and the
        // screen waits for its own read.
        if (cached && cached->value(u"accounts").isArray() && cached->value(u"licenses").isArray()) {
            m_bots = *cached;
            // The store's account wins when it is in the answer; otherwise the first one listed is
            // taken. With acc-1 and acc-2 listed and acc-2 in the store, acc-2 is shown; with an
            // unlisted one in the store, acc-1 is. An empty list leaves no account.
            QString chosen;
            for (const QJsonObject &a : objects(m_bots.value(u"accounts"))) {
                if (text(a.value(u"id")) == m_store->accountId())
                    chosen = m_store->accountId();
            }
            if (chosen.isEmpty() && !objects(m_bots.value(u"accounts")).isEmpty())
                chosen = text(objects(m_bots.value(u"accounts")).first().value(u"id"));
            m_accountId = chosen;
            // Comes after the account is set, because the model looks up the saved contract and
            // timeframe for that account.
            syncConfiguration();
        }
        connect(m_store, &DezStore::changed, this, [self] {
            if (self)
                self->refresh();
        });
    }
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [self](AppLifecycleState state) {
        if (self)
            self->setResumed(state == AppLifecycleState::resumed);
    });
    // Read straight into the field. Going through setResumed() would start a poll before the first
    // load.
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    refresh();
    // Waits for the event loop, so the constructor has returned and the owner can place the screen
    // before the first request goes out.
    QTimer::singleShot(0, this, [self] {
        if (self)
            run(self->load());
    });
}

BotWorkspace::~BotWorkspace()
{
    m_pollTimer.stop();
}

// Built anew at each call from the current answer and account. Code that has waited calls it again
// and compares the revision with the one it noted before; a model made before the wait says
// nothing about what changed since.
BotWorkspaceModel BotWorkspace::model() const
{
    BotWorkspaceModel m{m_bots, m_accountId, m_botId, m_store ? m_store->presentationConfig() : QJsonObject(),
                        m_store ? m_store->presentationOrder() : JsonKeyOrder()};
    m.preview = m_store && m_store->preview();
    return m;
}

QString BotWorkspace::title() const
{
    return hostedBotTitle(m_botId);
}

std::optional<QString> BotWorkspace::displayedMessage() const
{
    // A message from a command hides a load error. As adopt() clears only the load error, the
    // outcome of a command stays readable through the reload that follows it.
    return m_message ? m_message : m_loadError;
}

std::optional<int> BotWorkspace::pollInterval() const
{
    // The value is the full wait the timer was armed with, not the time left.
    if (!m_pollTimer.isActive())
        return std::nullopt;
    return m_pollTimer.interval();
}

bool BotWorkspace::shownFor(const QString &accountId, const QString &owner) const
{
    // The check made after a wait: both the account on show and the signed-in owner must still be
    // those noted before. The same account under another owner does not pass.
    return m_store && m_accountId == accountId && m_store->owner() == owner;
}

bool BotWorkspace::underFlowActions() const
{
    // When such actions exist for this widget, installing, removing and replacing open their setup
    // and no command is posted from here.
    return OriginalFlowActions::of(this) != nullptr;
}

QString BotWorkspace::accountLine(const QJsonObject &account) const
{
    return QStringLiteral("#") + textValue(account.value(u"login")) + QStringLiteral(" · ")
        + textValue(account.value(u"server"));
}

// A poll is started just on the change from inactive to active, so calling this again with true
// costs no request. Going inactive also stops the timer and the pill at once.
void BotWorkspace::setActive(bool active)
{
    const bool was = m_active;
    m_active = active;
    if (!active) {
        m_pollTimer.stop();
        m_pill->setActive(false);
        return;
    }
    m_pill->setActive(true);
    if (!was)
        run(poll());
}

void BotWorkspace::setResumed(bool resumed)
{
    m_resumed = resumed;
    // Stopped in both directions. Coming back polls at once and does not sit out an old wait, and
    // in the background nothing stays armed, as schedule() also refuses then.
    m_pollTimer.stop();
    if (resumed)
        run(poll());
}

// Replaces the shown contract and timeframe with the saved ones. Callers either check m_touched or
// have just cleared it, since an unsaved choice would be lost here.
void BotWorkspace::syncConfiguration()
{
    const BotWorkspaceModel m = model();
    m_symbol = m.syncedSymbol(m_symbol);
    m_timeframe = m.syncedTimeframe();
}

void BotWorkspace::schedule()
{
    // The old wait is cancelled before the conditions are looked at, so a screen that may no
    // longer poll is left with no timer running.
    m_pollTimer.stop();
    if (!m_store || !m_resumed || !m_active || m_store->preview() || m_botId == u"tressane")
        return;
    const BotWorkspaceModel m = model();
    const bool fast = m.commandPending() || m.suite().value(u"pending") == QJsonValue(true);
    // A pending command is followed every second, an installation every five, anything else every
    // fifteen. The pending case is tested first, so a command sent during an installation still
    // gets the one-second pace.
    m_pollTimer.start(fast ? 1000 : m.installationInProgress() ? 5000 : 15000);
}

// Takes a full answer as the new state. The account is settled before the configuration is synced,
// because the saved contract is looked up by account.
void BotWorkspace::adopt(const QJsonObject &answer)
{
    m_bots = answer;
    m_loadError.reset();
    m_loading = false;
    m_loadedAt = QDateTime::currentDateTimeUtc();
    QStringList listed;
    for (const QJsonObject &a : objects(answer.value(u"accounts")))
        listed << text(a.value(u"id"));
    QString shown = m_accountId;
    // The shown account is kept while it is listed. If it has gone, the store's account is tried,
    // then the first in the list: with acc-2 and acc-3 listed, acc-3 is shown when the store is on
    // it, and acc-2 when the store names neither. An empty list leaves no account.
    if (!listed.contains(shown)) {
        const QString storeAccount = m_store->accountId().isEmpty()
            ? text(selectedTradingAccount(m_store).value(u"id"))
            : m_store->accountId();
        shown = listed.contains(storeAccount) ? storeAccount : listed.isEmpty() ? QString() : listed.first();
    }
    if (shown != m_accountId) {
        m_accountId = shown;
        // Contracts belong to the account, so those of the previous one go. Clearing the loaded
        // flag lets load() fetch the new list right after this.
        m_contracts.clear();
        m_contractsLoaded = false;
    }
    // A contract or timeframe the member has picked but not saved must survive the polls, which
    // come through here too.
    if (!m_touched)
        syncConfiguration();
}

QCoro::Task<> BotWorkspace::load()
{
    QPointer self(this);
    if (!m_store)
        co_return;
    // Both are noted before the request. The owner shows a change of sign-in, the generation a
    // change of account on this screen, even one that went away and back.
    const QString owner = m_store->owner();
    const qint64 generation = m_accountGeneration;
    // A preview is drawn from the store's copy, without a request; schedule() then leaves the
    // timer unarmed.
    if (m_store->preview()) {
        adopt(m_store->resource(QStringLiteral("bots"))->data().value_or(QJsonObject()));
        refresh();
        schedule();
        co_return;
    }
    try {
        const QJsonObject answer = co_await m_store->api()->get(QStringLiteral("/api/bots"));
        // A late answer is dropped whole. After a change of account there is nothing to catch up
        // on, since selectAccount() has already refreshed and scheduled.
        if (!self || !self->m_store || self->m_store->owner() != owner || self->m_accountGeneration != generation)
            co_return;
        self->adopt(answer);
        // The store's copy is renewed as well, so a screen opened later starts from this answer.
        self->m_store->updateResource(QStringLiteral("bots"), answer);
        if (!self->m_contractsLoaded && !self->m_contractsLoading && !self->m_accountId.isEmpty())
            run(self->loadContracts());
    } catch (const DezApiError &failure) {
        if (!self)
            co_return;
        // The last answer stays on show beneath the error, because m_bots is not touched when a
        // read fails.
        self->m_loadError = failure.sentence();
        self->m_loading = false;
        // The owner is compared again: a late 401 meant for the previous session must not sign out
        // the one who has signed in since.
        if (failure.status() == 401 && self->m_store && self->m_store->owner() == owner)
            run(self->m_store->clearSession());
    }
    if (!self)
        co_return;
    self->refresh();
    self->schedule();
}

QCoro::Task<> BotWorkspace::loadContracts()
{
    QPointer self(this);
    if (!m_store || m_accountId.isEmpty() || m_store->preview())
        co_return;
    const QString accountId = m_accountId;
    const QString owner = m_store->owner();
    const qint64 generation = m_accountGeneration;
    m_contractsLoading = true;
    try {
        const QJsonObject answer = co_await m_store->api()->get(QStringLiteral("/api/broker-symbols"));
        if (!self || !self->shownFor(accountId, owner) || self->m_accountGeneration != generation)
            co_return;
        // Entries without a name are dropped, as contracts are shown, chosen and compared by name
        // alone.
        QList<QJsonObject> named;
        for (const QJsonObject &s : objects(answer.value(u"symbols"))) {
            if (!text(s.value(u"name")).isEmpty())
                named << s;
        }
        self->m_contracts = named;
        self->m_contractsLoaded = true;
        self->m_contractError.reset();
    } catch (const DezApiError &failure) {
        if (!self || !self->shownFor(accountId, owner))
            co_return;
        // The stored error also brings up the "Check MT5 connection" button of the engine status.
        // It goes away with the next successful read or a change of account.
        self->m_contractError = failure.sentence();
    }
    if (!self)
        co_return;
    self->m_contractsLoading = false;
    self->refresh();
}

// Keeps the answer current at the lowest cost: often just the licence's remote state is read, and
// a full load is made when more could have changed.
QCoro::Task<> BotWorkspace::poll()
{
    QPointer self(this);
    // A poll that may not run now still asks for the next one, so a screen hidden for a moment or
    // busy with a command picks up again by itself.
    if (!m_store || !isVisible() || !m_resumed || !m_active || m_busy || m_polling || m_store->preview()) {
        schedule();
        co_return;
    }
    const BotWorkspaceModel m = model();
    const QJsonObject licence = m.license();
    // The short read does not move m_loadedAt, so a full one is due a minute after the last. At
    // fifteen seconds a round, the polls around 15, 30 and 45 seconds are short and the one at 60
    // reads everything.
    const bool fresh = m_loadedAt && m_loadedAt->msecsTo(QDateTime::currentDateTimeUtc()) < 60000;
    m_polling = true;
    // The short read covers one licence's remote state, so a suite, an installation under way or a
    // missing licence calls for the full answer.
    if (m.suite().isEmpty() && fresh && !licence.isEmpty() && !m.accountInstalling()) {
        const QString licenceId = text(licence.value(u"id"));
        const QString owner = m_store->owner();
        DezQuery query;
        query.insert(QStringLiteral("id"), licenceId);
        try {
            const QJsonObject remote = co_await m_store->api()->get(QStringLiteral("/api/bots/remote"), query);
            // The account may have changed during the wait, so the result is merged only if its
            // licence is still the one on show. Otherwise it would land in an answer nobody is
            // looking at.
            if (self && self->m_store && self->m_store->owner() == owner
                && text(self->model().license().value(u"id")) == licenceId) {
                self->m_bots = withLicenseRemote(self->m_bots, licenceId, remote);
                self->m_loadError.reset();
                self->m_store->updateResource(QStringLiteral("bots"), self->m_bots);
            }
        } catch (const DezApiError &failure) {
            if (self)
                self->m_loadError = QStringLiteral("Bot confirmation could not be refreshed: ") + failure.sentence();
        }
    } else {
        co_await load();
    }
    if (!self)
        co_return;
    // Cleared before the next round is armed; while it is set, poll() turns away a second call,
    // for example one from setActive() during a slow read.
    self->m_polling = false;
    self->refresh();
    self->schedule();
}

void BotWorkspace::selectAccount(const QString &id, bool updateStore)
{
    if (!m_store || id == m_accountId)
        return;
    m_accountId = id;
    // Raising the generation makes reads still under way for the former account discard their
    // answers when they arrive.
    ++m_accountGeneration;
    m_contracts.clear();
    m_symbol.clear();
    m_contractError.reset();
    m_contractsLoaded = false;
    // Choices belong to the account they were made on. With the symbol emptied and this flag
    // cleared, the sync below starts from what is saved for the new account.
    m_touched = false;
    m_message.reset();
    m_loadError.reset();
    syncConfiguration();
    if (updateStore) {
        m_store->setAccount(id);
        m_store->selectBot(m_botId);
    }
    // Started whether or not another contract read is running, as that one was for the former
    // account and its result will be dropped.
    run(loadContracts());
    refresh();
    schedule();
}

void BotWorkspace::chooseSymbol(const QString &symbol)
{
    // This product works on M1 alone, so choosing a contract sets the timeframe too. The mark
    // below keeps later answers from undoing the choice until it is saved or the account changes.
    m_symbol = symbol;
    if (m_botId == u"dar-udada-ziredo")
        m_timeframe = QStringLiteral("M1");
    m_touched = true;
    refresh();
}

void BotWorkspace::chooseTimeframe(const QString &timeframe)
{
    // A timeframe that is not in the known list becomes M1, so no unknown text reaches the save
    // request.
    m_timeframe = botTimeframes().contains(timeframe) ? timeframe : QStringLiteral("M1");
    m_touched = true;
    refresh();
}

// Sends one command for the licence: a review where one is needed, a check that nothing changed
// during it, the post, then a reload to show what the server made of it. Without a licence, in a
// preview or while busy it does nothing.
QCoro::Task<> BotWorkspace::send(QString action)
{
    QPointer self(this);
    if ((action == u"install" || action == u"revoke") && underFlowActions()) {
        OriginalFlowActions::of(this)->openSetup();
        co_return;
    }
    const BotWorkspaceModel m = model();
    if (!m_store || m_busy || m_store->preview() || m.license().isEmpty())
        co_return;
    // A product that can only be set up must not trade, and this holds even if a start button were
    // on show.
    if (m.setupOnly() && (action == u"start" || action == u"resume"))
        co_return;
    const QString accountId = m_accountId;
    const QString owner = m_store->owner();
    const QJsonObject licence = m.license();
    const qint64 revision = m.revision();
    const QJsonObject account = m.account();
    const QString where = accountLine(account);

    // Stopping and pausing go out at once, since a question would only delay them. Whatever is not
    // start, resume or revoke gets the installation text.
    if (action != u"stop" && action != u"pause") {
        QString heading;
        QString body;
        QString confirm;
        if (action == u"start" || action == u"resume") {
            heading = QStringLiteral("Start ") + title() + u'?';
            body = botStartReviewText(account, m.configuration(), m_botId, revision);
            confirm = QStringLiteral("Start bot");
        } else if (action == u"revoke") {
            heading = QStringLiteral("Remove this bot?");
            body = QStringLiteral("Remove this bot’s hosted installation and control access. Broker positions and "
                                  "orders stay unchanged.");
            confirm = QStringLiteral("Remove bot");
        } else {
            heading = QStringLiteral("Install with trading paused?");
            body = QStringLiteral("Install your confirmed setup on ") + where
                + QStringLiteral(". The account must be flat. The Bot begins paused; Start is separate.");
            confirm = QStringLiteral("Install paused");
        }
        const bool confirmed = co_await confirmAction(this, heading, body, confirm);
        if (!confirmed || !self)
            co_return;
        if (!self->shownFor(accountId, owner))
            co_return;
        const BotWorkspaceModel now = self->model();
        // The member agreed to one revision. If the settings went from 2 to 3 while the dialog was
        // open, nothing is sent and the message asks for a new review. A change of account ends
        // above without a word, as the screen already shows something else.
        if (now.revision() != revision || text(now.license().value(u"id")) != text(licence.value(u"id"))) {
            self->m_message = kSettingsChanged;
            self->refresh();
            co_return;
        }
    }

    // From here the controls are disabled and polls sit out, so a poll's answer cannot cross the
    // command.
    m_busy = true;
    m_message.reset();
    refresh();
    // A fault that is not a Failure still gives the controls back on its way out.
    const auto release = qScopeGuard([self] {
        if (self && self->m_busy) {
            self->m_busy = false;
            self->refresh();
        }
    });
    // Made from the licence and revision that were checked above, so the command matches what was
    // confirmed.
    const QJsonObject body = remoteCommandBody(licence, revision, action);
    // The reload is asked for by a flag because C++ does not allow co_await inside a catch
    // handler.
    bool reload = false;
    try {
        const QJsonObject answer = co_await m_store->api()->post(QStringLiteral("/api/bots/remote"), body);
        if (self && self->shownFor(accountId, owner)) {
            const QString said = text(answer.value(u"message"));
            self->m_message = said.isEmpty() ? QStringLiteral("Request sent. Waiting for Bot confirmation.") : said;
            reload = true;
        }
    } catch (const Failure &failure) {
        if (self && self->shownFor(accountId, owner)) {
            self->m_message = failure.sentence();
            // A failure is reloaded too: a request may have taken effect although its answer was
            // lost, and the server's state settles it.
            reload = true;
        }
    }
    // m_busy stays set through the reload, so the buttons come back together with the new state
    // and not before it.
    if (self && reload)
        co_await self->load();
    if (!self)
        co_return;
    self->m_busy = false;
    self->refresh();
    self->schedule();
}

// Asks the server to remove the Bot now on the account in favour of this one. It installs nothing
// itself; the new Bot is set up and installed afterwards, in separate steps.
QCoro::Task<> BotWorkspace::replaceInstalledBot(QJsonObject installation)
{
    QPointer self(this);
    if (underFlowActions()) {
        OriginalFlowActions::of(this)->openSetup();
        co_return;
    }
    if (!m_store || m_busy || m_loading || m_store->preview())
        co_return;
    const QString accountId = m_accountId;
    const QString owner = m_store->owner();
    const QString installedId = text(installation.value(u"botId"));
    // This is the installed Bot's saved revision, not that of the Bot on this screen, because the
    // command is addressed to the one being removed. A missing licence or draft leaves 0, and the
    // method ends before asking.
    qint64 revision = 0;
    for (const QJsonObject &l : objects(m_bots.value(u"licenses"))) {
        if (text(l.value(u"id")) == installedId) {
            const std::optional<double> n = number(object(l.value(u"draft")).value(u"revision"));
            revision = n ? qint64(*n) : 0;
            break;
        }
    }
    if (revision < 1)
        co_return;
    const QString where = accountLine(model().account());
    const bool confirmed = co_await confirmAction(
        this, QStringLiteral("Switch to ") + title() + u'?',
        where + QStringLiteral("\n\nRemove ") + text(installation.value(u"name")) + QStringLiteral(" first, then review ")
            + title()
            + QStringLiteral(" settings and install it paused. Confirm this account is paused with no open positions or "
                             "pending orders. MT5 verifies the account before removal. Manual trading is briefly "
                             "unavailable; saved settings and broker history stay available."),
        QStringLiteral("Remove current Bot & continue"));
    if (!confirmed || !self || !self->shownFor(accountId, owner))
        co_return;
    self->m_busy = true;
    self->m_message.reset();
    self->refresh();
    // A fault that is not a Failure still gives the controls back on its way out.
    const auto release = qScopeGuard([self] {
        if (self && self->m_busy) {
            self->m_busy = false;
            self->refresh();
        }
    });
    // "id" and "revision" name the Bot to go and "targetProduct" the one to come. Both
    // confirmations are true because the dialog had the member confirm a paused account without
    // positions or orders.
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("changeover")},
                           {QStringLiteral("id"), installedId},
                           {QStringLiteral("revision"), revision},
                           {QStringLiteral("targetProduct"), m_botId},
                           {QStringLiteral("requestId"), controlRequestId()},
                           {QStringLiteral("confirm"), true},
                           {QStringLiteral("flatConfirmed"), true}};
    bool reload = false;
    try {
        const QJsonObject answer = co_await self->m_store->api()->post(QStringLiteral("/api/bots/remote"), body);
        if (self && self->shownFor(accountId, owner)) {
            self->m_message = textValue(answer.value(u"message"));
            reload = true;
        }
    } catch (const Failure &failure) {
        if (self && self->shownFor(accountId, owner))
            self->m_message = failure.sentence(); // a failed changeover is not reloaded
    }
    if (self && reload)
        co_await self->load();
    if (!self)
        co_return;
    self->m_busy = false;
    self->refresh();
    self->schedule();
}

QCoro::Task<> BotWorkspace::reviewRisk()
{
    const BotWorkspaceModel m = model();
    // The text comes from the model's configuration, not from edits still in the form, which is
    // why its button is disabled while the contract choice is unsaved.
    const QString review = botSetupReviewText(m.account(), m.configuration(), m_botId, m.revision())
        + QStringLiteral("\n\nThis is a read-only setup review. Entries remain off.");
    co_await showBotSheet(this, {}, {}, review, QString(), QStringLiteral("Review saved risk settings"),
                          QStringLiteral("Close"));
}

namespace {
// One exit review of one save: the values and the suite the save started from.
QCoro::Task<bool> reviewSavedExits(QPointer<BotWorkspace> screen, QJsonObject next, QJsonObject saved,
                                   std::optional<qint64> ownBook, QString accountId, QString owner, qint64 baseRevision,
                                   QString sentence)
{
    if (!screen)
        co_return false;
    const QJsonObject account = screen->model().account();
    const bool approved = co_await confirmLiveExitChanges(screen, next, saved, textValue(account.value(u"login")),
                                                          sentence, ownBook, screen->botId(),
                                                          textValue(account.value(u"server")));
    // Approval alone is not enough. The account, owner and revision must still be those of the
    // save, or the review would cover values that are no longer current.
    co_return approved && screen && screen->shownFor(accountId, owner) && screen->model().revision() == baseRevision;
}
} // namespace

// Saves the form's settings with the contract and timeframe, and returns true only when the
// reloaded answer shows the saved revision. The checks come first and the confirmations next;
// m_busy is set after the wait for the flat-account question.
QCoro::Task<bool> BotWorkspace::apply(QJsonObject settings, qint64 baseRevision)
{
    QPointer self(this);
    if (!m_store || m_busy || m_store->preview())
        co_return false;
    const BotWorkspaceModel m = model();
    // The edits were made on baseRevision. If something newer has been saved since, sending them
    // would overwrite it unseen, so the save stops and the form keeps the edits.
    if (m.revision() != baseRevision) {
        m_message = QStringLiteral("Saved settings changed. Your edits are kept; review the latest settings before applying.");
        refresh();
        co_return false;
    }
    // The contract must be in the broker's list as read for this account. A saved name shown
    // before the list arrives is not enough.
    if (!m_contractsLoaded || !listedContract(m_contracts, m_symbol)) {
        m_message = QStringLiteral("Choose an exact broker contract before saving.");
        refresh();
        co_return false;
    }
    const QString accountId = m_accountId;
    const QString owner = m_store->owner();
    // Without a suite, a paired Bot receives the new settings as part of the save, so the member
    // must first confirm that the account is flat. With a suite this question is skipped.
    const bool liveApply = m.suite().isEmpty() && m.paired();
    if (liveApply) {
        const QJsonObject account = m.account();
        const bool flat = co_await confirmFlatBotSettings(this, textValue(account.value(u"login")),
                                                          textValue(account.value(u"server")));
        if (!flat)
            co_return false;
        if (!self)
            co_return false;
        if (!self->shownFor(accountId, owner) || self->model().revision() != baseRevision) {
            self->m_message = QStringLiteral("Account or settings changed. Review again.");
            self->refresh();
            co_return false;
        }
    }
    // Taken again because the question above may have been open for a while and polls went on
    // meanwhile. The suite and the saved values used below must be the present ones.
    const BotWorkspaceModel before = self->model();
    const QJsonObject suite = before.suite();
    // The running suite is updated along with the save only if it reports that it can take
    // settings and this Bot is the one selected in it.
    const bool suiteUpdate = suite.value(u"settingsUpdateReady") == QJsonValue(true) && text(suite.value(u"selected")) == m_botId;
    const QJsonObject savedValues = before.settingsValues();
    m_busy = true;
    m_message.reset();
    refresh();
    // A fault that is not a Failure still gives the controls back on its way out.
    const auto release = qScopeGuard([self] {
        if (self && self->m_busy) {
            self->m_busy = false;
            self->refresh();
        }
    });

    QJsonObject body{{QStringLiteral("accountId"), accountId},
                     {QStringLiteral("botId"), m_botId},
                     {QStringLiteral("revision"), baseRevision},
                     {QStringLiteral("symbol"), m_symbol},
                     {QStringLiteral("timeframe"), m_timeframe},
                     {QStringLiteral("settings"), settings}};
    if (m_botId != u"tavio-quick-scalp")
        body.insert(QStringLiteral("product"), m_botId);
    // Left empty unless the suite takes live settings and the product is one of these two. When
    // set, it compares the new values with those saved before this request, so both are captured
    // now.
    ExitReview review;
    if (suiteUpdate && suite.value(u"liveSettingsReady") == QJsonValue(true)
        && (m_botId == u"tavio-quick-scalp" || m_botId == u"tavio-semi-auto")) {
        const std::optional<qint64> ownBook = suiteOwnBook(suite);
        review = [self, settings, savedValues, ownBook, accountId, owner, baseRevision](QString sentence) {
            return reviewSavedExits(self, settings, savedValues, ownBook, accountId, owner, baseRevision,
                                    std::move(sentence));
        };
    }
    bool result = false;
    // Remembers the failure so that the reload can follow the handler, where waiting is allowed.
    bool failed = false;
    try {
        const QJsonObject saved =
            co_await submitBotSettings(m_store->api(), body, liveApply, suiteUpdate, liveApply, std::move(review));
        if (self && self->shownFor(accountId, owner)) {
            // Cleared before the reload, so adopt() takes over the contract and timeframe as the
            // server now has them.
            self->m_touched = false;
            const QJsonObject shownSuite = self->model().suite();
            // In a suite that has another Bot selected, saving changes nothing that trades, and
            // the message says so instead of repeating the server's.
            self->m_message = !shownSuite.isEmpty() && text(shownSuite.value(u"selected")) != self->m_botId
                ? QStringLiteral("Settings saved for this Bot. Select it when you want to use it.")
                : saved.value(u"message").toString();
        }
        if (self)
            co_await self->load();
        // If the save returned revision 3, the answer must show 3 as well. When the reload fails,
        // the old answer with revision 2 is still in place and the result is false, although the
        // values were stored.
        result = self && self->shownFor(accountId, owner) && self->model().revision() == saved.value(u"revision").toInteger();
    } catch (const Failure &failure) {
        failed = true;
        if (self && self->shownFor(accountId, owner))
            self->m_message = failure.sentence();
    }
    if (failed && self && self->shownFor(accountId, owner))
        co_await self->load();
    if (!self)
        co_return false;
    self->m_busy = false;
    self->refresh();
    self->schedule();
    co_return result;
}

QWidget *BotWorkspace::progressCard(const QJsonObject &progress)
{
    // The screen's own builder comes first, then the one registered for the program. With neither,
    // a plain title and detail are drawn below.
    if (const BotProgressCardBuilder &builder = m_options.progressCard ? m_options.progressCard : botProgressCardBuilder()) {
        QWidget *card = builder(progress);
        // All it draws comes from the progress, so the same progress is the same card.
        card->setProperty("dezProgress", progress);
        return card;
    }
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DezText(textValue(progress.value(u"title")), TextRole::titleMedium, card));
    column->addWidget(new DezText(textValue(progress.value(u"detail")), TextRole::bodySmall, card));
    return card;
}

QPushButton *BotWorkspace::pathButton(const QString &label, const QString &key, const QString &title,
                                      const QString &path, QWidget *box)
{
    auto *open = button(label, key, KitButtonLook::outlined, box);
    // The destination is kept on the button as well. Two buttons can have the same label and lead
    // to different places, and the handler's captures cannot be read from outside.
    open->setProperty("dezPath", QString(title + u'\n' + path));
    QPointer self(this);
    connect(open, &QPushButton::clicked, this, [self, title, path] {
        if (self)
            run(openPath(self, self->m_store, title, path));
    });
    return open;
}

QPushButton *BotWorkspace::viewInstalledButton(const QJsonObject &installation, QWidget *box)
{
    const QString product = text(installation.value(u"product"));
    auto *view = button(QStringLiteral("View ") + textValue(installation.value(u"name"), QStringLiteral("Existing Bot"))
                            + QStringLiteral(" & progress"),
                        QStringLiteral("bot-view-installed"), KitButtonLook::outlined, box);
    // Holds the product the click will open, since the label shows only the installation's name,
    // or "Existing Bot" when it has none.
    view->setProperty("dezProduct", product);
    QPointer self(this);
    connect(view, &QPushButton::clicked, this, [self, product] {
        if (self)
            openNativeBot(self, self->m_store, product);
    });
    return view;
}

QPushButton *BotWorkspace::commandButton(const QString &label, const QString &key, KitButtonLook look,
                                         const QString &action, QWidget *box)
{
    auto *b = button(label, key, look, box);
    // The action is readable on the button for the same reason as a path: the label does not say
    // which command the handler sends.
    b->setProperty("dezAction", action);
    QPointer self(this);
    connect(b, &QPushButton::clicked, this, [self, action] {
        if (self)
            run(self->send(action));
    });
    return b;
}

// Builds the status of a strategy Bot as a new, unparented widget; rebuildStatus() decides whether
// it is shown. Which parts appear depends on the licence, on the suite and on whether another Bot
// holds the account.
QWidget *BotWorkspace::strategyStatus(const BotWorkspaceModel &m, bool preview)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QPointer self(this);
    const QJsonObject licence = m.license();
    const QJsonObject remote = object(licence.value(u"remote"));
    const QJsonObject other = m.otherInstallation();
    // The contract or timeframe on screen differs from the saved one. Installing and resuming act
    // on what is saved, so both are disabled until the choice has been stored.
    const bool unsaved = m.unsavedContract(m_symbol, m_timeframe);
    const bool noSuite = m.suite().isEmpty();

    if (objects(m_bots.value(u"accounts")).isEmpty() && !m_loading) {
        column->addWidget(pathButton(QStringLiteral("Trading accounts"), QStringLiteral("bot-trading-accounts"),
                                     QStringLiteral("Trading Accounts"), QStringLiteral("/app/accounts"), box),
                          0, Qt::AlignLeft);
    }

    // Outside a suite another installation stands in the way, so its progress is shown in place of
    // this Bot's.
    if (!other.isEmpty() && noSuite) {
        column->addWidget(progressCard(accountEngineProgress(other)));
        column->addWidget(viewInstalledButton(other, box), 0, Qt::AlignLeft);
        // Replacing is offered once the other installation is ready; while it is still being set
        // up, just its progress can be opened.
        if (text(other.value(u"phase")) == u"ready") {
            auto *replace = button(QStringLiteral("Set up ") + title(), QStringLiteral("bot-replace"),
                                   KitButtonLook::filled, box);
            replace->setEnabled(!m_busy && !m_loading && m.allowed());
            replace->setProperty("dezInstallation", other);
            connect(replace, &QPushButton::clicked, this, [self, other] {
                if (self)
                    run(self->replaceInstalledBot(other));
            });
            column->addWidget(replace, 0, Qt::AlignLeft);
        }
    } else {
        const QJsonObject progress = botSetupProgress(licence, false);
        column->addWidget(progressCard(progress));
        if (other.isEmpty() && progress.value(u"canInstall").toBool()) {
            auto *install = commandButton(QStringLiteral("Install bot paused"), QStringLiteral("bot-install"),
                                          KitButtonLook::filled, QStringLiteral("install"), box);
            install->setEnabled(!m_busy && m.allowed() && !m.installationInProgress() && !preview && !unsaved);
            column->addWidget(install, 0, Qt::AlignLeft);
        }
    }

    if (!licence.isEmpty()) {
        auto *heading = new DezText(QStringLiteral("MT5 confirmation"), TextRole::labelLarge, box);
        heading->setMuted(true);
        column->addWidget(heading);
        auto *confirmation = new DezText(botSettingsConfirmation(remote, m.revision()), TextRole::bodyMedium, box);
        confirmation->setObjectName(QStringLiteral("bot-confirmation"));
        column->addWidget(confirmation);
    }

    if (noSuite && m.paired() && other.isEmpty()) {
        auto *row = new QHBoxLayout;
        const bool blocked = m_busy || m.commandPending() || m.installationInProgress() || preview;
        auto *pause = commandButton(QStringLiteral("Pause new entries"), QStringLiteral("bot-pause"),
                                    KitButtonLook::outlined, QStringLiteral("pause"), box);
        // Pausing asks for less than resuming: it stays possible when the account is no longer
        // allowed, the Bot is not connected or a choice is unsaved. None of those should keep a
        // member from halting new entries.
        pause->setEnabled(!blocked);
        auto *resume = commandButton(QStringLiteral("Resume"), QStringLiteral("bot-resume"), KitButtonLook::filled,
                                     QStringLiteral("resume"), box);
        resume->setEnabled(!blocked && m.allowed() && !m.setupOnly() && remote.value(u"connected") == QJsonValue(true)
                           && !unsaved);
        row->addWidget(pause);
        row->addWidget(resume);
        row->addStretch(1);
        column->addLayout(row);
    }

    if (m.setupOnly()) {
        auto *risk = button(QStringLiteral("Review risk settings"), QStringLiteral("bot-review-risk"),
                            KitButtonLook::outlined, box);
        risk->setEnabled(!m_busy && !unsaved);
        connect(risk, &QPushButton::clicked, this, [self] {
            if (self)
                run(self->reviewRisk());
        });
        column->addWidget(risk, 0, Qt::AlignLeft);
    }

    if (noSuite && m.paired()) {
        // Made without a parent because it is handed to the folding tile below, which keeps
        // removal out of the way of the everyday buttons.
        auto *remove = commandButton(QStringLiteral("Remove hosted bot"), QStringLiteral("bot-remove"),
                                     KitButtonLook::outlined, QStringLiteral("revoke"), nullptr);
        remove->setEnabled(!m_busy && !preview);
        auto *note = new DezText(QStringLiteral("Removal affects this account’s hosted Bot and control access. Review the "
                                                "separate confirmation before continuing."),
                                 TextRole::bodySmall);
        note->setMuted(true);
        auto *tile = new DezExpansionTile(new DezText(QStringLiteral("Advanced maintenance"), TextRole::titleSmall), nullptr,
                                          {note, remove}, DezExpansionTile::Options{}, box);
        tile->setObjectName(QStringLiteral("bot-maintenance"));
        column->addWidget(tile);
    }
    return box;
}

// Builds the status of the engine product, whose settings form is hidden. This part therefore
// brings its own contract list and save button, and saves an empty set of settings.
QWidget *BotWorkspace::engineStatus(const BotWorkspaceModel &m, bool preview)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QPointer self(this);
    const QJsonObject licence = m.license();
    const QJsonObject other = m.otherInstallation();
    const bool compatible = m.compatibleEngine();
    // A compatible engine already on the account serves this product too, so its own progress is
    // shown. An installation that is not compatible shows its own state instead.
    const QJsonObject progress = other.isEmpty() || compatible ? botSetupProgress(licence, compatible)
                                                               : accountEngineProgress(other);
    column->addWidget(progressCard(progress));
    // Offered before the first save, and only while no engine is on the account. The list used for
    // other products sits in the form, which is hidden here.
    if (m.revision() == 0 && !compatible && other.isEmpty()) {
        auto *contracts = new QComboBox(box);
        contracts->setObjectName(QStringLiteral("bot-engine-contract-list"));
        contracts->setAccessibleName(QStringLiteral("Broker contract"));
        contracts->setPlaceholderText(QStringLiteral("Choose the exact account contract"));
        for (const QJsonObject &c : m_contracts)
            contracts->addItem(text(c.value(u"name")));
        // A symbol that is not in the list gives -1, and the combo box then shows its placeholder
        // text.
        contracts->setCurrentIndex(contracts->findText(m_symbol));
        contracts->setEnabled(!m_busy && m.allowed());
        connect(contracts, &QComboBox::activated, this, [self, contracts](int index) {
            if (self && !self->m_refreshing)
                self->chooseSymbol(contracts->itemText(index));
        });
        column->addWidget(contracts);
    }
    const auto terminalButton = [this, box](const QString &label, const QString &key) {
        return pathButton(label, key, QStringLiteral("Terminal"), QStringLiteral("/app/terminal"), box);
    };
    if (!m.suite().isEmpty())
        column->addWidget(terminalButton(QStringLiteral("Open Terminal"), QStringLiteral("bot-open-terminal")), 0, Qt::AlignLeft);
    if (progress.value(u"complete").toBool())
        column->addWidget(terminalButton(QStringLiteral("Open Terminal & Trade Manager"), QStringLiteral("bot-open-manager")),
                          0, Qt::AlignLeft);
    if (m_contractError)
        column->addWidget(pathButton(QStringLiteral("Check MT5 connection"), QStringLiteral("bot-check-mt5"),
                                     QStringLiteral("MT5 Connection"), QStringLiteral("/app/automation"), box),
                          0, Qt::AlignLeft);
    auto *save = button(m_busy ? QStringLiteral("Saving setup…") : QStringLiteral("Save engine setup"),
                        QStringLiteral("bot-save-engine"), KitButtonLook::filled, box);
    // The contract must be in the list that was read, the same condition apply() checks, so the
    // button is not enabled for a save that would be turned down.
    save->setEnabled(!m_loading && !m_busy && m.allowed() && !preview && m_contractsLoaded
                     && listedContract(m_contracts, m_symbol));
    connect(save, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // Set before apply(), which sends the screen's current timeframe.
        self->m_timeframe = QStringLiteral("M1");
        // The screen and the revision are passed as parameters, so they live in the coroutine's
        // frame; the lambda itself is gone once the call returns. The revision is the one at the
        // moment of the click.
        run([](QPointer<BotWorkspace> screen, qint64 revision) -> QCoro::Task<> {
            if (screen)
                co_await screen->apply(QJsonObject(), revision);
        }(self, self->model().revision()));
    });
    column->addWidget(save, 0, Qt::AlignLeft);
    if (progress.value(u"canInstall").toBool()) {
        auto *install = commandButton(m_busy ? QStringLiteral("Sending installation…") : QStringLiteral("Install engine paused"),
                                      QStringLiteral("bot-install"), KitButtonLook::filled, QStringLiteral("install"), box);
        install->setEnabled(!m_busy && !m.installationInProgress() && m.allowed() && !preview);
        column->addWidget(install, 0, Qt::AlignLeft);
    }
    if (!other.isEmpty()) {
        column->addWidget(viewInstalledButton(other, box), 0, Qt::AlignLeft);
    } else if (text(object(licence.value(u"installation")).value(u"phase")) == u"ready" && m.paired()) {
        auto *remove = commandButton(QStringLiteral("Remove hosted engine"), QStringLiteral("bot-remove"),
                                     KitButtonLook::outlined, QStringLiteral("revoke"), nullptr);
        remove->setEnabled(!m_busy && !m.commandPending() && !preview);
        auto *tile = new DezExpansionTile(new DezText(QStringLiteral("Advanced maintenance"), TextRole::titleSmall),
                                          new DezText(QStringLiteral("Change or remove this engine"), TextRole::bodySmall),
                                          {remove}, DezExpansionTile::Options{}, box);
        tile->setObjectName(QStringLiteral("bot-engine-maintenance"));
        column->addWidget(tile);
    }
    if (!m.allowed())
        column->addWidget(pathButton(QStringLiteral("Review account access"), QStringLiteral("bot-review-access"),
                                     QStringLiteral("Trading Accounts"), QStringLiteral("/app/accounts"), box),
                          0, Qt::AlignLeft);
    return box;
}

// Builds a complete new status each time and then tries to pass its values to the widgets on show.
// That way the builders describe one state and need no code for going from one to the next.
void BotWorkspace::rebuildStatus()
{
    const BotWorkspaceModel m = model();
    const bool preview = m.preview;
    QWidget *status = m_botId == u"dar-udada-ziredo" ? engineStatus(m, preview) : strategyStatus(m, preview);
    status->setObjectName(QStringLiteral("bot-status"));
    // The same structure keeps the widgets on show, and the keyboard on them, with the new values.
    if (renewInPlace(m_status, status)) {
        // The new widget was never shown and none of its handlers can be running, so it can be
        // deleted on the spot.
        delete status;
        return;
    }
    if (m_status) {
        // The old status may hold the very button whose click led here, so it is deleted later,
        // from the event loop. It is hidden now so that the two are not seen together.
        m_status->hide();
        m_status->deleteLater();
    }
    m_status = status;
    m_statusSlot->addWidget(m_status);
}

// Draws the whole screen from the current state. It is called after changes of any kind and sends
// nothing itself.
void BotWorkspace::refresh()
{
    // Filling the widgets can lead back here. The inner call is dropped, and the selection
    // handlers look at the same flag so that a refill is not taken for the member's choice.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const BotWorkspaceModel m = model();
    const bool engine = m_botId == u"dar-udada-ziredo";
    m_title->setText(title());
    const std::optional<QString> shown = displayedMessage();
    m_messageLine->setText(shown.value_or(QString()));
    m_messageLine->setVisible(shown.has_value());
    // A live region: a new sentence is read out once, not at every refresh (each poll's answer).
    KitLiveRegion *said = kitLiveRegion(this, QStringLiteral("live:bot-message"));
    if (shown)
        said->place(m_messageLine, *shown);
    else
        said->clear();
    m_pill->setLicense(m.license());

    m_accountList->clear();
    for (const QJsonObject &a : objects(m_bots.value(u"accounts"))) {
        // The engine's list leaves out accounts that are not approved, so the one on show may be
        // missing from it; findData() then gives -1 and nothing is selected.
        if (engine && text(a.value(u"status")) != u"approved")
            continue;
        const QString label = engine ? accountLine(a)
                                     : textValue(a.value(u"broker")) + QStringLiteral(" · #") + textValue(a.value(u"login"));
        m_accountList->addItem(label, text(a.value(u"id")));
    }
    m_accountList->setCurrentIndex(m_accountList->findData(m_accountId));
    m_accountList->setEnabled(!m_busy);
    // An embedded screen leaves the choice of account to its surroundings. The engine keeps its
    // list even there.
    m_accountList->setVisible(!m_options.embedded || engine);

    m_contractList->clear();
    for (const QJsonObject &c : m_contracts)
        m_contractList->addItem(text(c.value(u"name")));
    if (!m_symbol.isEmpty() && m_contractList->findText(m_symbol) < 0)
        m_contractList->addItem(m_symbol); // the saved contract stays visible until the list is read
    m_contractList->setCurrentIndex(m_contractList->findText(m_symbol));
    m_contractList->setEnabled(!m_busy && m.allowed());
    m_timeframeList->setCurrentIndex(m_timeframeList->findText(m_timeframe));
    m_timeframeList->setEnabled(!m_busy && m.allowed());
    m_timeframeList->setVisible(!engine);

    m_form->setVisible(!engine);
    showSettings(m);
    rebuildStatus();
    showSuiteCard(m);
    // Lifted before the signal, so a listener that calls back into refresh() is served and not
    // ignored.
    m_refreshing = false;
    Q_EMIT stateChanged();
}

void BotWorkspace::showSettings(const BotWorkspaceModel &m)
{
    InlineBotSettings::Inputs in;
    in.settings = m.settingsValues();
    // The default values come from the presentation settings, under one key for this product and
    // another for the rest.
    in.defaults = object(m.presentation.value(m_botId == u"tavio-semi-auto" ? u"semi" : u"tavio"));
    in.schema = objects(m.settingsSchema());
    in.revision = m.revision();
    in.allowed = m.allowed() && !m.preview;
    in.applying = m_busy;
    // True when nothing has been saved yet or the contract or timeframe differs from the saved
    // one. The form is told because it cannot see those two choices as changes to its own fields.
    in.configurationPending = m.revision() < 1 || m.unsavedContract(m_symbol, m_timeframe);
    in.disasterStopReady = m.suite().value(u"disasterStopReady") == QJsonValue(true);
    in.botId = m_botId;
    in.timeframe = m_timeframe;
    in.symbol = m_symbol;
    QPointer self(this);
    in.onTimeframe = [self](const QString &timeframe) {
        if (self)
            self->chooseTimeframe(timeframe);
    };
    m_form->setInputs(std::move(in));
}

namespace {
// The screen comes in as a guarded pointer held in the coroutine's frame, so a card that asks for
// a reload after the screen has gone gets a task that ends at once.
QCoro::Task<> reloadBotWorkspace(QPointer<BotWorkspace> screen)
{
    if (screen)
        co_await screen->load();
}
} // namespace

// Keeps at most one card, bound to the account it was made for. It goes when the account has no
// suite or another account is shown.
void BotWorkspace::showSuiteCard(const BotWorkspaceModel &m)
{
    const QJsonObject suite = m.suite();
    // Another account gets a card of its own.
    if (m_suiteCard && (suite.isEmpty() || m_suiteCardAccount != m_accountId)) {
        m_suiteCard->hide();
        m_suiteCard->deleteLater();
        m_suiteCard = nullptr;
    }
    if (suite.isEmpty() || !m_store)
        return;
    const QJsonObject account = m.account();
    // Filled by position, so the order must follow the fields of Inputs: suite, product, licence,
    // login, server and, last, whether a contract choice is unsaved.
    BotSuiteCard::Inputs inputs{suite, m_botId, m.license(), textValue(account.value(u"login")),
                                textValue(account.value(u"server")), m.unsavedContract(m_symbol, m_timeframe)};
    if (m_suiteCard) {
        // The same card is fed again at each refresh. Making a new one would lose what it holds
        // between answers, such as its message and the request id of a command that failed.
        m_suiteCard->setInputs(std::move(inputs));
        return;
    }
    QPointer self(this);
    m_suiteCardAccount = m_accountId;
    m_suiteCard = new BotSuiteCard(m_store, std::move(inputs), [self] { return reloadBotWorkspace(self); });
    m_suiteSlot->addWidget(m_suiteCard);
}

// --- The progress card of the area that owns it ---

namespace {
BotProgressCardBuilder &cardBuilder()
{
    // A static inside the function exists from its first use, so a builder can be registered from
    // another source file's start-up code without depending on the order of initialisation.
    static BotProgressCardBuilder builder;
    return builder;
}
} // namespace

void setBotProgressCardBuilder(BotProgressCardBuilder builder)
{
    // Replaces the builder for cards made from now on; screens already open use it at their next
    // refresh. An empty builder brings back the plain card.
    cardBuilder() = std::move(builder);
}

const BotProgressCardBuilder &botProgressCardBuilder()
{
    // May be empty when nothing was registered, so callers test it before they call it.
    return cardBuilder();
}

} // namespace dez

#include "moc_bot_workspace.cpp"
