/*
 * Shows a bot's power state as a switch, or gives the place to a TressanePowerPill when the suite
 * or the user's choice calls for it. The state is not kept in the switch: changed() derives it
 * from the store's bots resource, and poll() and press() bring new answers into that resource.
 * schedule() alone arms the poll timer and picks its pace. Both coroutines can outlive the pill,
 * so after a wait they go through a QPointer and compare the store's owner with the one noted
 * before the request.
 */
#include "kelvaro_workspace/ui/bots/bot_power_pill.h"

#include "kelvaro_workspace/ui/bots/tressane_power_pill.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/bot_workspace_model.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include <QHBoxLayout>

#include <utility>

namespace dez {

namespace {
// Limits the one-second pace: a command still unconfirmed after this many polls is followed every
// 15 seconds.
constexpr int kMostFastPolls = 30;

QString text(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// Both states mean the command has not finished. A record without a command reads as an empty
// status and so is not pending.
bool pendingStatus(const QJsonObject &remote)
{
    const QString status = text(object(remote.value(u"command")).value(u"status"));
    return status == u"requested" || status == u"delivered";
}
} // namespace

BotPowerPill::BotPowerPill(DezStore *store, QJsonObject license, bool stoppingOnly, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_license(std::move(license))
    , m_stoppingOnly(stoppingOnly)
    , m_switch(new BotPowerSwitch(this))
{
    setObjectName(QStringLiteral("bot-power-pill"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_switch);
    // Single shot, so each wait is armed anew by schedule(), which chooses its length every time.
    m_pollTimer.setSingleShot(true);
    QPointer self(this);
    connect(&m_pollTimer, &QTimer::timeout, this, [self] {
        if (self)
            startDetached(self->poll());
    });
    if (m_store) {
        connect(m_store, &DezStore::changed, this, [self] {
            if (self)
                self->changed();
        });
    }
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [self](AppLifecycleState state) {
        if (!self)
            return;
        // Has to be set before schedule(), which reads it. On return to the foreground the pill
        // polls at once instead of waiting up to 15 seconds for the timer.
        self->m_resumed = state == AppLifecycleState::resumed;
        self->m_pollTimer.stop();
        if (self->m_resumed) {
            self->schedule();
            startDetached(self->poll());
        }
    });
    // The signal only reports later changes, so the present state is read here, before schedule()
    // needs it.
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    changed();
    schedule();
}

BotPowerPill::~BotPowerPill()
{
    m_pollTimer.stop();
}

QJsonObject BotPowerPill::bots() const
{
    if (!m_store)
        return {};
    return m_store->resource(QStringLiteral("bots"))->data().value_or(QJsonObject());
}

// A license given to the pill is looked up by id in the store, so the newest copy wins, and the
// given copy serves while the store has none. Without a given license, both the store's account
// and its shown bot have to match.
QJsonObject BotPowerPill::license() const
{
    const QList<QJsonObject> licenses = objects(bots().value(u"licenses"));
    if (!m_license.isEmpty()) {
        for (const QJsonObject &l : licenses) {
            if (text(l.value(u"id")) == text(m_license.value(u"id")))
                return l;
        }
        return m_license;
    }
    if (!m_store)
        return {};
    for (const QJsonObject &l : licenses) {
        if (text(l.value(u"accountId")) == m_store->accountId() && text(l.value(u"botId")) == m_store->shownBot())
            return l;
    }
    return {};
}

// A given license fixes the account, even after the store has moved to another one.
QJsonObject BotPowerPill::suite() const
{
    const QString account = m_license.isEmpty() ? (m_store ? m_store->accountId() : QString())
                                                : text(m_license.value(u"accountId"));
    for (const QJsonObject &s : objects(bots().value(u"suites"))) {
        if (text(s.value(u"accountId")) == account)
            return s;
    }
    return {};
}

void BotPowerPill::setLicense(QJsonObject license)
{
    // The same license with newer contents keeps the command being followed and its poll count.
    // The emptiness test tells an empty object from a license without an id, as both read as an
    // empty id.
    if (text(license.value(u"id")) == text(m_license.value(u"id")) && !license.isEmpty() == !m_license.isEmpty()) {
        m_license = std::move(license);
        changed();
        return;
    }
    m_license = std::move(license);
    // The followed command and the count belong to the previous license and would otherwise set
    // the pace for the new one.
    m_followedId.clear();
    m_pollCount = 0;
    changed();
    schedule();
}

void BotPowerPill::setActive(bool active)
{
    // A request already under way still finishes, but the schedule() at its end sees this flag and
    // leaves the timer stopped.
    m_active = active;
    if (!active)
        m_pollTimer.stop();
    else
        schedule();
}

// Gives the chosen wait in milliseconds, not the time left, and nothing while the timer is
// stopped.
std::optional<int> BotPowerPill::pollInterval() const
{
    if (!m_pollTimer.isActive())
        return std::nullopt;
    return m_pollTimer.interval();
}

// Each call starts the wait from the beginning. Without a store, in preview, in the background or
// while inactive, the timer stays stopped.
void BotPowerPill::schedule()
{
    m_pollTimer.stop();
    if (!m_store || !m_resumed || !m_active || m_store->preview())
        return;
    // A followed command and a pending suite share one count: at 29 the next wait is 1000 ms, at
    // 30 it is 15000 ms. The count starts over with a newly sent command or another license.
    const bool following = !m_followedId.isEmpty() && m_pollCount < kMostFastPolls;
    const bool suitePending = suite().value(u"pending") == QJsonValue(true) && m_pollCount < kMostFastPolls;
    m_pollTimer.start(following || suitePending ? 1000 : 15000);
}

QCoro::Task<> BotPowerPill::poll()
{
    QPointer self(this);
    const QJsonObject shown = license();
    const QJsonObject shownSuite = suite();
    // Skips the request when one is already under way or there is nothing to ask about, but still
    // arms the next wait where schedule() allows it.
    if (!m_store || m_polling || m_store->preview() || (shown.isEmpty() && shownSuite.isEmpty())) {
        schedule();
        co_return;
    }
    m_polling = true;
    // Counted before the request, so failed reads also use up the fast polls.
    ++m_pollCount;
    // Noted before the wait, so an answer fetched for one owner is not written into the data of
    // the next.
    const QString owner = m_store->owner();
    // When the account has a suite, its state is read by engine id; otherwise the license's remote
    // state is read by license id.
    const bool bySuite = !shownSuite.isEmpty();
    const QString id = bySuite ? text(shownSuite.value(u"engineId")) : text(shown.value(u"id"));
    QString path = QStringLiteral("/api/bots/remote");
    if (bySuite)
        path = QStringLiteral("/api/bots/suite");
    DezQuery query;
    query.insert(QStringLiteral("id"), id);
    try {
        const QJsonObject answer = co_await m_store->api()->get(path, query);
        if (self && self->m_store && self->m_store->owner() == owner && !bySuite) {
            // Once the command is neither requested nor delivered, there is nothing left to follow
            // and the pace can drop.
            if (!pendingStatus(answer))
                self->m_followedId.clear();
            self->m_store->updateResource(QStringLiteral("bots"), withLicenseRemote(self->bots(), id, answer));
        } else if (self && self->m_store && self->m_store->owner() == owner) {
            // Starts from the store's present data, not from what was there before the wait, so
            // other changes made meanwhile are kept. Only suites with this engine id are replaced.
            QJsonObject all = self->bots();
            QJsonArray suites = all.value(u"suites").toArray();
            for (qsizetype i = 0; i < suites.size(); ++i) {
                // Takes the answer either way: with the suite inside a "suite" field, or as the
                // suite itself.
                if (text(suites.at(i).toObject().value(u"engineId")) == id)
                    suites.replace(i, object(answer.value(u"suite")).isEmpty() ? answer : object(answer.value(u"suite")));
            }
            all.insert(QStringLiteral("suites"), suites);
            self->m_store->updateResource(QStringLiteral("bots"), all);
        }
    } catch (const DezApiError &) {
        // A failed read keeps the last state on the switch; the next poll asks again.
    }
    if (!self)
        co_return;
    // Must be released here, or every later poll would turn back at the check above.
    self->m_polling = false;
    self->schedule();
}

// The last reported mode decides the action: "active" sends a stop at once, and anything else asks
// for a reviewed start.
QCoro::Task<> BotPowerPill::press()
{
    QPointer self(this);
    const QJsonObject shown = license();
    if (!m_store || m_busy || m_store->preview())
        co_return;
    // With no license there is nothing to switch, so the press leads to choosing a bot, through
    // the owner's callback if one is set.
    if (shown.isEmpty()) {
        if (m_onOpen)
            m_onOpen();
        else
            m_store->showBotCatalog();
        co_return;
    }
    const QJsonObject remote = object(shown.value(u"remote"));
    const bool on = text(remote.value(u"mode")) == u"active";
    const QString action = on ? QStringLiteral("stop") : QStringLiteral("start");
    // Both limits hold back only a start; a running bot can still be stopped.
    if (!on && (m_stoppingOnly || object(shown.value(u"access")).value(u"setupOnly") == QJsonValue(true)))
        co_return;
    const QString owner = m_store->owner();
    const QString accountId = m_store->accountId();
    const QString botId = text(shown.value(u"botId"));
    // This revision is shown in the review, compared again after it and sent with the command, so
    // all three speak of the same settings.
    const qint64 revision = licenseDraftRevision(shown);
    if (!on) {
        QJsonObject account;
        for (const QJsonObject &a : objects(bots().value(u"accounts"))) {
            if (text(a.value(u"id")) == text(shown.value(u"accountId")))
                account = a;
        }
        const bool confirmed =
            co_await confirmAction(this, QStringLiteral("Start ") + hostedBotTitle(botId) + u'?',
                                   botStartReviewText(account, object(shown.value(u"draft")), botId, revision),
                                   QStringLiteral("Start bot"));
        // The dialog may stay open for a long time. If the pill or store has gone, or the owner or
        // account is another, the consent no longer applies and the press ends without a message.
        if (!confirmed || !self || !self->m_store || self->m_store->owner() != owner
            || self->m_store->accountId() != accountId)
            co_return;
        // The consent covers one revision: if it was 4 when the review opened and is 5 now,
        // nothing is sent and a new review is asked for.
        if (licenseDraftRevision(self->license()) != revision) {
            if (self->m_onMessage)
                self->m_onMessage(QStringLiteral("Settings changed. Review the current account again."));
            co_return;
        }
    }
    // From here until the answer, a second press turns back at the check above and the switch
    // shows as busy.
    m_busy = true;
    changed();
    QString said;
    try {
        const QJsonObject answer =
            co_await m_store->api()->post(QStringLiteral("/api/bots/remote"), remoteCommandBody(shown, revision, action));
        said = text(answer.value(u"message"));
        if (said.isEmpty())
            said = QStringLiteral("Request sent. Waiting for Bot confirmation.");
        if (self) {
            // Following begins only once the post has returned without a failure, and the reset
            // count allows up to 30 fast polls.
            self->m_followedId = text(shown.value(u"id"));
            self->m_pollCount = 0;
        }
    } catch (const Failure &failure) {
        said = failure.sentence();
    }
    if (!self)
        co_return;
    self->m_busy = false;
    // The outcome is neither shown nor followed by a reload when the store now belongs to another
    // owner.
    if (self->m_store && self->m_store->owner() == owner) {
        if (self->m_onMessage)
            self->m_onMessage(said);
        // The switch is not flipped by hand: the list is reloaded, and changed() below reads the
        // mode from it.
        DezLoadOptions forced;
        forced.force = true;
        co_await self->m_store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), forced);
    }
    // The reload is another wait in which the pill may have been destroyed, so the check is
    // repeated.
    if (!self)
        co_return;
    self->changed();
    self->schedule();
    if (self->m_onChanged)
        self->m_onChanged();
}

void BotPowerPill::changed()
{
    // A Tressane pill may publish an answer at hand while it is being made; that change is taken
    // up once the pill stands, so it cannot make another pill under the first.
    if (m_makingTressane) {
        m_changedMeanwhile = true;
        return;
    }
    const QJsonObject shown = license();
    const QJsonObject shownSuite = suite();
    QPointer self(this);
    const auto pressIt = [self] {
        if (self)
            startDetached(self->press());
    };
    // While the Tressane pill has the place, the switch is hidden and its state is left alone.
    if (showTressane(shown, shownSuite))
        return;
    if (shown.isEmpty()) {
        // Without a store or in preview the switch gets an empty function, so there is no press
        // action.
        m_switch->setState(false, false, QStringLiteral("Select Bot"),
                           QStringLiteral("Choose a Bot for this account."), m_store && !m_store->preview() ? std::function<void()>(pressIt) : std::function<void()>());
        return;
    }
    const QJsonObject remote = object(shown.value(u"remote"));
    // The suite's mode counts only when this bot is the one selected in it; otherwise the
    // license's own remote mode decides.
    const bool suiteRuns = !shownSuite.isEmpty() && text(shownSuite.value(u"selected")) == text(shown.value(u"botId"));
    const bool on = suiteRuns ? text(shownSuite.value(u"mode")) == u"active" : text(remote.value(u"mode")) == u"active";
    // Three things keep the switch busy: this pill's own request, an unfinished remote command, or
    // a pending change to the suite.
    const bool busy = m_busy || pendingStatus(remote) || shownSuite.value(u"pending") == QJsonValue(true);
    const bool paired = remote.value(u"paired") == QJsonValue(true) && remote.value(u"disabled") != QJsonValue(true);
    // A direct press needs a paired, enabled bot outside a suite with nothing pending. Stopping
    // asks for no more, while starting is also held to the limits that press() checks again.
    const bool canPress = paired && shownSuite.isEmpty() && !busy && m_store && !m_store->preview()
        && (on || (!m_stoppingOnly && object(shown.value(u"access")).value(u"setupOnly") != QJsonValue(true)));
    const QString title = hostedBotTitle(text(shown.value(u"botId")));
    const QString mode = text(shownSuite.value(u"mode"));
    // A mode not listed here is shown as it came.
    const QString modeWord = mode == u"active" ? QStringLiteral("Running")
        : mode == u"paused"                    ? QStringLiteral("Stopped")
        : mode == u"protect"                   ? QStringLiteral("New trades paused")
        : mode == u"stopping"                  ? QStringLiteral("Stopping")
                                               : mode;
    // A suite is started and stopped through its own reviews, on the Bot's screen: a press leads there.
    const QString tip = suiteRuns ? title + QStringLiteral(" · ") + modeWord
        : !paired                 ? QStringLiteral("Install the saved settings with trading paused.")
        : on                    ? title + QStringLiteral(" is running. Press to stop new entries.")
                                : title + QStringLiteral(" is paused. Press to review and start it.");
    std::function<void()> press;
    if (canPress) {
        press = pressIt;
    } else if (suiteRuns && m_store && !m_store->preview()) {
        // The Bot's own screen, not the owner's way to choose a Bot: its suite card is there.
        press = [self, botId = text(shown.value(u"botId"))] {
            if (self)
                self->openBotScreen(botId);
        };
    }
    m_switch->setState(on, busy, on ? QStringLiteral("Pause") : QStringLiteral("Start"), tip, std::move(press));
}

TressanePowerPill *BotPowerPill::tressanePill() const
{
    return m_tressane;
}

// Decides which pill has the place and returns true when it is the Tressane one. That is so when
// the suite has it selected, or when it is the store's chosen bot and the account has no license.
bool BotPowerPill::showTressane(const QJsonObject &shown, const QJsonObject &shownSuite)
{
    const QString account = m_store ? m_store->accountId() : QString();
    bool hasLicence = false;
    // A license for any bot counts here, not only one for Tressane.
    for (const QJsonObject &l : objects(bots().value(u"licenses")))
        hasLicence = hasLicence || text(l.value(u"accountId")) == account;
    const bool suiteRunsIt = text(shownSuite.value(u"selected")) == u"tressane";
    const bool chosenAlone = !suiteRunsIt && !hasLicence && m_store && m_store->selectedBot() == u"tressane";
    if (!suiteRunsIt && !chosenAlone) {
        if (m_tressane) {
            // Hidden at once, because deleteLater() leaves the widget standing until the event
            // loop comes round.
            m_tressane->hide();
            m_tressane->deleteLater();
            m_tressane = nullptr;
        }
        m_switch->show();
        return false;
    }
    const QString displayed = shown.isEmpty() ? (m_store ? m_store->shownBot() : QString()) : text(shown.value(u"botId"));
    // If the suite runs tressane while the shown license is for tavio-semi-auto, this is false and
    // the open action leads to tavio-semi-auto.
    const bool selected = chosenAlone || displayed == u"tressane";
    QPointer self(this);
    std::function<void()> open;
    if (suiteRunsIt)
        open = [self, displayed] {
            if (self)
                self->openDisplayedBot(displayed);
        };
    // One pill per account: another account starts afresh, while another Bot on display keeps the
    // pill, and with it a pause it waits for.
    if (m_tressane && m_tressaneKey == account) {
        m_tressane->setSelected(selected, std::move(open));
    } else {
        if (m_tressane) {
            m_tressane->hide();
            m_tressane->deleteLater();
        }
        m_makingTressane = true;
        auto *made = new TressanePowerPill(m_store, selected, std::move(open), this);
        m_makingTressane = false;
        m_tressane = made;
        m_tressaneKey = account;
        layout()->addWidget(m_tressane);
    }
    m_switch->hide();
    m_tressane->show();
    // The mark is cleared before the call, so a held-back change is taken up once and the nested
    // call does not find it again.
    if (std::exchange(m_changedMeanwhile, false))
        changed();
    return true;
}

// The owner's way of opening comes first here, while openBotScreen() goes straight to the bot's
// page.
void BotPowerPill::openDisplayedBot(const QString &botId)
{
    if (m_onOpen) {
        m_onOpen();
        return;
    }
    openBotScreen(botId);
}

void BotPowerPill::openBotScreen(const QString &botId)
{
    if (!m_store || botId.isEmpty())
        return;
    QPointer<QWidget> context(this);
    QPointer<DezStore> store = m_store;
    // The values are passed as parameters because a coroutine copies those into its own frame.
    // Captures would live in the lambda, a temporary that is gone while openWorkspace() is still
    // being awaited.
    startDetached([](QPointer<QWidget> from, QPointer<DezStore> into, QString id) -> QCoro::Task<> {
        if (from && into)
            co_await openWorkspace(from, into, botTitle(id), QStringLiteral("/app/bots?bot=") + id);
    }(context, store, botId));
}

} // namespace dez

#include "moc_bot_power_pill.cpp"
