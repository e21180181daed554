// The trading side of the server client: guarded sends, the pending broker request of each
// account, reconciliation with the execution history, and the command channel.
#include "kelvaro_workspace/core/server/dez_api.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api_rules.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <cmath>
#include <limits>

namespace dez {

namespace {
const QString kReviewSelected = QStringLiteral("Review the currently selected account before trading.");
const QString kCheckExisting = QStringLiteral("Check the existing broker result before another order. No automatic retry.");
const QString kChangedReview = QStringLiteral("Account changed. Review the selected account before submitting.");
const QString kChangedCheckSaved = QStringLiteral("Account changed. Check the saved broker request before another order.");
const QString kChangedFollow = QStringLiteral("Account changed. Follow the existing result on its original account.");
// tradingSendRefused compares an error's message with this exact text, so the wording also decides
// whether a pending record is dropped and not just what the user reads.
const QString kChangedReopen = QStringLiteral("Account changed. Reopen the selected account to view its result.");
const QString kCannotRead =
    QStringLiteral("Dez cannot read the saved broker request. Restore secure storage access before another order.");
const QString kSignInSelected = QStringLiteral("Sign in to the selected account.");
const QString kTradingPath = QStringLiteral("/api/trading");

// Stands in for a missing time in observeTradingExecution. Tests such as "infinity < now" are
// false, so a record or entry without its time can never count as expired or old enough.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Actions that postTrading takes through prepareSend; any other action is posted as it is. All of
// these except "preview" also count as sending, which brings in the per-account turn and the check
// for a pending record.
bool tradingAction(const QString &action)
{
    return action == u"preview" || action == u"submit" || action == u"quick" || action == u"position-confirm";
}

double numberOr(const QJsonObject &object, const QString &key, double fallback)
{
    return number(object.value(key)).value_or(fallback);
}

// Plain JSON equality of two generations, where a missing one never equals.
bool sameGeneration(const QJsonObject &a, const QJsonObject &b)
{
    const QJsonValue ga = a.value(QStringLiteral("generation"));
    const QJsonValue gb = b.value(QStringLiteral("generation"));
    if (ga.isUndefined() || ga.isNull() || gb.isUndefined() || gb.isNull())
        return false;
    return sameJson(ga, gb);
}

// Writes the map as one compact JSON object keyed by account, the same shape that
// readPendingTrading takes apart again.
QString mapText(const QHash<QString, QJsonObject> &map)
{
    QJsonObject all;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        all.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

// The co_return after the throw is never reached, but it makes this function a coroutine. The
// error is therefore stored in the returned task and raised where the task is awaited, not inside
// the hook that calls it.
QCoro::Task<std::unique_ptr<CommandConnection>> refuseConnection()
{
    throw DezApiError(kSignInSelected, 401);
    co_return std::unique_ptr<CommandConnection>();
}

QCoro::Task<QString> refuseGrant()
{
    throw DezApiError(kSignInSelected, 401);
    co_return QString();
}
} // namespace

// Tells whether an error proves that the order was turned down, so its pending record can go. A
// 409 does; a 503 does not, because the order may still have got through, and the record then
// stays to block a second send.
bool tradingSendRefused(const DezApiError &error)
{
    return error.status() >= 400 && error.status() <= 499 && error.message() != kChangedReopen;
}

QCoro::Task<QJsonObject> DezApi::readTrading(std::optional<DezQuery> query)
{
    QPointer<DezApi> self(this);
    const QString account = query && query->contains(QStringLiteral("accountId")) ? query->value(QStringLiteral("accountId"))
                                                                                   : m_accountId;
    // The key joins session and account, so a denial kept for one sign-in or account is not
    // applied to another.
    const QString key = (m_session ? m_session->header() : QStringLiteral("null")) + u'|' + account;
    if (m_tradingDenial && m_tradingDenial->key == key) {
        const qint64 age = m_tradingDenial->at.msecsTo(deviceNow());
        // A negative age means the device clock was set back, and the denial is then discarded
        // instead of lasting until the clock catches up. With a limit of 60000 ms, an age of 20000
        // rethrows the stored error, while 60000 or -5 lets the request go out.
        if (age >= 0 && age < m_limits.tradingDenialMs)
            throw m_tradingDenial->error;
        m_tradingDenial.reset();
    }
    try {
        auto reading = request(QStringLiteral("GET"), kTradingPath, DezRequestOptions{{}, {}, std::move(query)});
        co_return co_await std::move(reading);
    } catch (const DezApiError &error) {
        // A member without trading rights is not asked again for a minute.
        if (self && (error.status() == 402 || error.status() == 403))
            self->m_tradingDenial = TradingDenial{deviceNow(), error, key};
        throw;
    }
}

// Sends a trading command. prepareSend first settles whether it may go and, for an order over the
// command channel, stores a pending record. The command then travels by channel or HTTPS, and the
// record is dropped once the answer carries an order or the error shows a refusal. After any other
// outcome the record waits for observeTradingExecution.
QCoro::Task<QJsonObject> DezApi::postTrading(QJsonObject body)
{
    QPointer<DezApi> self(this);
    if (!actionsAllowed())
        throw DezApiError(kReviewSelected, 409);
    const QString action = body.value(QStringLiteral("action")).toString();
    if (!tradingAction(action)) {
        auto sending = request(QStringLiteral("POST"), kTradingPath, DezRequestOptions{std::move(body), {}, {}});
        co_return co_await std::move(sending);
    }
    // The confirmation a submit needs holds whichever way it travels.
    api::guardedBody(kTradingPath, body, true);
    const bool sending = action != u"preview";
    const QString account = m_accountId;

    PreparedSend prepared;
    if (sending) {
        // A second send of the account waits until the first is recorded or refused, so that both
        // cannot pass the check of the pending record.
        std::shared_ptr<WriteChain> turns = m_sendTurns.value(account);
        if (!turns) {
            turns = std::make_shared<WriteChain>();
            m_sendTurns.insert(account, turns);
        }
        // The turn covers prepareSend only and ends before the broker answers. A later channel
        // send therefore finds the stored record and has to get past the check on it. prepareSend
        // takes its arguments by value, so they live in its own coroutine frame and do not depend
        // on this lambda.
        std::function<QCoro::Task<PreparedSend>()> step = [self, body, account] { return prepareSend(self, body, account); };
        auto waiting = turns->run<PreparedSend>(std::move(step));
        prepared = co_await std::move(waiting);
    } else {
        auto preparing = prepareSend(self, body, account);
        prepared = co_await std::move(preparing);
    }
    if (!self)
        throw DezApiError(kChangedFollow);

    // Without a channel the body goes out with no deadline added and no pending record written for
    // it.
    if (!prepared.channel) {
        auto posting = request(QStringLiteral("POST"), kTradingPath, DezRequestOptions{std::move(body), {}, {}});
        co_return co_await std::move(posting);
    }

    try {
        // The record was written for the account confirmed; an order never leaves under another.
        if (m_accountId != account || !actionsAllowed())
            throw DezApiError(kChangedCheckSaved);
        // An empty optional means the channel did not take the command, or was reset since
        // prepareSend ran. The same prepared body, with its id and deadline, then goes by HTTPS,
        // so the record describes it on either route.
        std::optional<QCoro::Task<QJsonObject>> overChannel;
        if (m_commandHub)
            overChannel = m_commandHub->send(prepared.sent);
        QString transport;
        QJsonObject answer;
        if (!overChannel) {
            transport = QStringLiteral("https");
            auto posting = request(QStringLiteral("POST"), kTradingPath, DezRequestOptions{prepared.sent, {}, {}});
            answer = co_await std::move(posting);
        } else {
            transport = QStringLiteral("websocket");
            answer = co_await std::move(*overChannel);
        }
        if (!self)
            throw DezApiError(kChangedFollow);
        // The account can change while the answer is on its way. This check comes before anything
        // in the answer is used, so a result is not returned under another account.
        if (m_accountId != account || !actionsAllowed())
            throw DezApiError(kChangedFollow);

        QJsonObject order = object(answer.value(QStringLiteral("order")));
        // An answer without an order proves nothing about the outcome, so the pending record is
        // left in place.
        if (!order.isEmpty()) {
            QJsonObject timing = object(order.value(QStringLiteral("timing")));
            const QJsonValue server = answer.value(QStringLiteral("_timing"));
            // The stopwatch starts in prepareSend before the record is saved, so for an order
            // durationMs includes the write to the secure store as well as the round trip.
            timing.insert(QStringLiteral("request"),
                          QJsonObject{
                              {QStringLiteral("transport"), transport},
                              {QStringLiteral("durationMs"), prepared.stopwatch.elapsed()},
                              {QStringLiteral("server"), server.isUndefined() ? QJsonValue(QJsonValue::Null) : server},
                          });
            // Qt JSON objects are values, so the changed copies must be put back, timing into
            // order and then order into answer, or the additions would be lost.
            order.insert(QStringLiteral("timing"), timing);
            answer.insert(QStringLiteral("order"), order);
            if (sending)
                dropPendingRecord(account);
        }
        if (m_onActivity)
            m_onActivity();
        co_return answer;
    } catch (const CommandFailure &failure) {
        // Here any channel failure below 500 releases the record, while 500 and above keeps it
        // because the outcome is open. The failure is rethrown as DezApiError so that callers
        // handle one error type for both routes.
        if (self && sending && failure.status() < 500)
            self->dropPendingRecord(account);
        throw DezApiError(failure.message(), int(failure.status()));
    } catch (const DezApiError &error) {
        if (self && sending && tradingSendRefused(error))
            self->dropPendingRecord(account);
        throw;
    }
}

// Runs without a this pointer, since the client may be destroyed during any wait; self is tested
// again after each one. The order of steps matters: load the records, clear or refuse an existing
// one, confirm the account, then store the new record.
QCoro::Task<DezApi::PreparedSend> DezApi::prepareSend(QPointer<DezApi> self, QJsonObject body, QString account)
{
    if (!self)
        throw DezApiError(kChangedReview, 409);
    const bool channel = self->m_commandHub && self->m_commandHub->enabled();
    const bool sending = body.value(QStringLiteral("action")).toString() != u"preview";
    // Only a preview without a channel skips the load. For an order, a store that cannot be read
    // raises an error here, so nothing is sent while an earlier request might be unknown.
    if (sending || channel) {
        auto loading = self->loadPendingTrading();
        co_await std::move(loading);
        if (!self)
            throw DezApiError(kChangedReview, 409);
    }
    if (sending && self->m_pendingTrading.contains(account)) {
        // The execution state may show the earlier request settled; its answer reconciles the record.
        auto reading = self->request(QStringLiteral("GET"), kTradingPath,
                                     DezRequestOptions{{}, {}, DezQuery{{QStringLiteral("mode"), QStringLiteral("execution")}}});
        co_await std::move(reading);
        if (!self)
            throw DezApiError(kChangedReview, 409);
        if (self->m_pendingTrading.contains(account))
            throw DezApiError(kCheckExisting);
    }
    // The waits above give the user time to switch accounts. No wait lies between this check and
    // the insertion of the record, so the record belongs to the account that was just confirmed.
    if (self->m_accountId != account || !self->actionsAllowed())
        throw DezApiError(kChangedReview, 409);

    PreparedSend prepared;
    prepared.channel = channel;
    if (!channel) {
        prepared.sent = body;
        co_return prepared;
    }
    // The deadline is in server time. With a device time of 1000000, an offset of 2500 and a
    // window of 15000 it is 1017500, and the startedAt stored below becomes 1002500. Both can then
    // be compared directly with the times in the execution history.
    const qint64 deadline = deviceNowMillis() + self->m_clockOffsetMs + self->m_limits.tradingDeadlineMs;
    prepared.sent = body;
    prepared.sent.insert(QStringLiteral("deadline"), deadline);
    prepared.stopwatch.start();
    if (sending) {
        // Prefers the generation of the live channel and falls back to the last one seen in an
        // execution answer. Reconciliation only trusts answers whose generation equals the one
        // recorded here.
        QString generation = self->m_commandHub ? self->m_commandHub->generation() : QString();
        if (generation.isEmpty())
            generation = self->m_commandGenerations.value(account);
        self->m_pendingTrading.insert(account, QJsonObject{
                                                   {QStringLiteral("id"), body.value(QStringLiteral("id"))},
                                                   {QStringLiteral("deadline"), deadline},
                                                   {QStringLiteral("startedAt"), deadline - self->m_limits.tradingDeadlineMs},
                                                   {QStringLiteral("generation"), generation},
                                               });
        // The record is in the secure store before anything leaves; a failed write sends nothing.
        auto saving = self->savePendingTrading();
        co_await std::move(saving);
        if (!self)
            throw DezApiError(kChangedCheckSaved);
    }
    co_return prepared;
}

void DezApi::dropPendingRecord(const QString &account)
{
    // When there is no record, nothing changed and the store is not written.
    if (!m_pendingTrading.remove(account))
        return;
    // The in-memory map stays authoritative when this write fails.
    startDetached(savePendingTrading());
}

// Loads the stored records once. Callers that arrive during a read wait on the same shared task
// instead of starting a second one.
QCoro::Task<> DezApi::loadPendingTrading()
{
    QPointer<DezApi> self(this);
    if (m_pendingLoaded)
        co_return;
    if (!m_pendingLoad.isValid())
        m_pendingLoad = SharedTask<void>::start(readPendingTrading());
    // This copy keeps the task usable if the member is replaced during the wait. It also lets the
    // code below clear the member only while it still holds this task, not a newer read started by
    // someone else.
    const SharedTask<void> shared = m_pendingLoad;
    try {
        auto waiting = shared.wait();
        co_await std::move(waiting);
    } catch (...) {
        // The next send reads the store again.
        if (self && self->m_pendingLoad == shared)
            self->m_pendingLoad = {};
        throw;
    }
    if (self && self->m_pendingLoad == shared)
        self->m_pendingLoad = {};
}

QCoro::Task<> DezApi::readPendingTrading()
{
    QPointer<DezApi> self(this);
    if (m_pendingLoaded)
        co_return;
    std::optional<QString> text;
    try {
        // A local copy of the shared pointer keeps the vault alive until the read ends, even if
        // the client is destroyed meanwhile.
        auto vault = m_tradingVault;
        auto reading = vault->read();
        text = co_await std::move(reading);
    } catch (const std::exception &) {
        throw DezApiError(kCannotRead);
    }
    if (!self)
        throw DezApiError(kCannotRead);
    // No stored text is a normal first state and yields no records. Text that does not parse is an
    // error, because treating it as empty could hide an order that is still open.
    if (text) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw DezApiError(kCannotRead);
        const QJsonObject stored = doc.object();
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            const QJsonObject record = object(it.value());
            // A record needs an id to be found in the history and a deadline to expire, so an
            // entry lacking either is skipped. The test is on the optional, not its value, so a
            // deadline of 0 still counts as present.
            if (record.value(QStringLiteral("id")).isString() && number(record.value(QStringLiteral("deadline"))))
                m_pendingTrading.insert(it.key(), record);
        }
    }
    // Set only after a complete read, so a failure leaves it false and a later call tries again.
    m_pendingLoaded = true;
}

QCoro::Task<> DezApi::savePendingTrading()
{
    // The text is taken now, so each write stores the map as it was when it was queued.
    const QString text = mapText(m_pendingTrading);
    std::shared_ptr<SessionVault> vault = m_tradingVault;
    // The step holds the vault and the text but not the client, so a queued write does not touch
    // members of an object that may be gone.
    std::function<QCoro::Task<>()> step = [vault, text] { return vault->write(text); };
    auto writing = m_pendingSave.run<void>(std::move(step));
    co_await std::move(writing);
}

// Takes in an execution answer in a fixed order: clock offset, generation, command channel, then
// the pending record. The record is only judged when the answer has both a server time and a
// history array.
void DezApi::observeTradingExecution(const QJsonObject &answer, std::optional<QString> accountId)
{
    const QString account = accountId.value_or(m_accountId);
    if (account != m_accountId)
        return; // an answer that arrives after an account change changes nothing

    std::optional<qint64> serverTime;
    if (const auto n = number(answer.value(QStringLiteral("serverTime"))))
        serverTime = qint64(std::trunc(*n));
    if (serverTime)
        m_clockOffsetMs = *serverTime - deviceNowMillis();

    const QJsonObject manual = object(answer.value(QStringLiteral("manual")));
    const QString generation = textValue(answer.value(QStringLiteral("generation")), QString());
    if (!generation.isEmpty())
        m_commandGenerations.insert(account, generation);
    // Comes before the channel is opened below, so one answer can close the channel of the old
    // generation and start a new one.
    if (m_commandHub && !m_commandHub->generation().isEmpty() && !generation.isEmpty()
        && m_commandHub->generation() != generation)
        resetCommandChannel(); // the server moved to a new grant

    const QJsonValue commandChannel = manual.value(QStringLiteral("commandChannel"));
    if (commandChannel == QJsonValue(true) && !account.isEmpty() && actionsAllowed()) {
        if (!m_commandHub)
            createCommandHub();
        if (m_commandHub)
            m_commandHub->warm(account, textValue(answer.value(QStringLiteral("login"))),
                               textValue(answer.value(QStringLiteral("server"))));
    } else if (!actionsAllowed() || commandChannel == QJsonValue(false)
               || manual.value(QStringLiteral("enabled")) == QJsonValue(false)) {
        resetCommandChannel();
    }

    const auto found = m_pendingTrading.constFind(account);
    const QJsonValue historyValue = answer.value(QStringLiteral("history"));
    if (found == m_pendingTrading.constEnd() || !serverTime || !historyValue.isArray())
        return;
    const QJsonObject record = *found;
    const QList<QJsonObject> entries = objects(historyValue);
    const QJsonValue id = record.value(QStringLiteral("id"));
    std::optional<QJsonObject> match;
    for (const QJsonObject &entry : entries) {
        if (entry.value(QStringLiteral("id")) == id) {
            match = entry;
            break;
        }
    }
    // The fallback of -1 keeps a record without a start time from being covered by entries with
    // ordinary positive times.
    const double startedAt = numberOr(record, QStringLiteral("startedAt"), -1);
    // The history reaches back to before the send began, so a send that is not in it never arrived.
    const bool covered = sameGeneration(answer, record)
        && (entries.isEmpty() || std::any_of(entries.cbegin(), entries.cend(), [&](const QJsonObject &entry) {
               return numberOr(entry, QStringLiteral("createdAt"), kInfinity) <= startedAt;
           }));
    const QString status = match ? match->value(QStringLiteral("status")).toString() : QString();
    // A matching id is not enough: the entry must share the record's generation and have one of
    // these final statuses.
    const bool settled = match && sameGeneration(*match, record)
        && (status == u"filled" || status == u"partial" || status == u"placed" || status == u"applied" || status == u"rejected");
    // An unsettled record is released only after its deadline, and then only if its entry is an
    // expired preview that never reached the send phase, or it is absent from a history that
    // covers it. With a deadline of 1017500, a server time of 1017500 still keeps it and 1017501
    // does not.
    if (!settled) {
        const double now = double(*serverTime);
        const bool pastDeadline = numberOr(record, QStringLiteral("deadline"), kInfinity) < now;
        const bool expiredPreview = match && sameGeneration(*match, record)
            && match->value(QStringLiteral("phase")) != QJsonValue(QStringLiteral("send")) && status == u"preview"
            && numberOr(*match, QStringLiteral("expiresAt"), kInfinity) < now;
        if (!(pastDeadline && (expiredPreview || (!match && covered))))
            return;
    }
    dropPendingRecord(account);
}

// Builds the channel if a factory is set; otherwise m_commandHub stays null and commands go by
// HTTPS. The hooks hold a guarded pointer, so once the client is gone they refuse with 401 or
// report an empty account.
void DezApi::createCommandHub()
{
    if (!m_commandChannelFactory)
        return;
    QPointer<DezApi> self(this);
    CommandChannelHooks hooks;
    hooks.openConnection = [self](QString accountId) {
        return self ? self->openCommands(std::move(accountId)) : refuseConnection();
    };
    hooks.currentAccount = [self] { return self ? self->m_accountId : QString(); };
    hooks.renewGrant = [self](QString accountId) {
        return self ? self->renewCommandGrant(std::move(accountId)) : refuseGrant();
    };
    std::unique_ptr<TradingCommandChannel> hub = m_commandChannelFactory(std::move(hooks));
    if (!hub)
        return;
    // The parent is set before the unique pointer lets go, so ownership passes to the Qt object
    // tree without a gap.
    hub->setParent(this);
    m_commandHub = hub.release();
}

void DezApi::resetCommandChannel()
{
    if (!m_commandHub)
        return;
    TradingCommandChannel *hub = m_commandHub;
    // Cleared before dispose, so anything that dispose calls back into already sees that there is
    // no channel.
    m_commandHub = nullptr;
    hub->dispose();
    // Later: the reset may come from inside one of the channel's own frames.
    hub->deleteLater();
}

// Asks for a fresh grant for the account. Nothing after the wait touches the client, so no guarded
// pointer is needed here.
QCoro::Task<QString> DezApi::renewCommandGrant(QString accountId)
{
    auto reading = get(QStringLiteral("/api/trading/commands"),
                       DezQuery{{QStringLiteral("accountId"), accountId}, {QStringLiteral("renew"), QStringLiteral("1")}});
    const QJsonObject answer = co_await std::move(reading);
    co_return textValue(answer.value(QStringLiteral("grant")));
}

QCoro::Task<std::unique_ptr<CommandConnection>> DezApi::openCommands(QString accountId)
{
    // The channel may ask for an account that is no longer selected. Such a request is refused
    // before a socket is opened, as is one without a valid session.
    if (!m_session || !m_session->valid() || accountId != m_accountId)
        throw DezApiError(kSignInSelected, 401);
    const QUrl url = socketAddress(QStringLiteral("/api/trading/commands"), {{QStringLiteral("accountId"), accountId}});
    auto opening = openSocket(url, m_limits.socketOpenMs, false);
    WebSocketHandle socket = co_await std::move(opening);
    std::unique_ptr<CommandConnection> connection = std::make_unique<NativeCommandConnection>(std::move(socket));
    co_return connection;
}

} // namespace dez
