#include "kelvaro_workspace/core/terminal/chart_position_confirm_state.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <cmath>

namespace dez {

const QString ChartPositionConfirmState::kAdvice =
    QStringLiteral("Check broker status before another change. No automatic retry.");
const QString ChartPositionConfirmState::kAccountChanged =
    QStringLiteral("Account changed. Follow the original broker result.");

namespace {

const QString kConfirmTradingPath = QStringLiteral("/api/trading");

double levelOf(const QJsonObject &position, const char *key)
{
    return number(position.value(QLatin1String(key))).value_or(0);
}

} // namespace

ChartPositionConfirmState::ChartPositionConfirmState(ChartPositionConfirmArgs args, OrderFollowTiming follow,
                                                     QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_follow(follow)
    , m_closedSignal(new AbortTrigger(this))
{
    startOver();
}

ChartPositionConfirmState::~ChartPositionConfirmState()
{
    close();
}

void ChartPositionConfirmState::setArgs(ChartPositionConfirmArgs args)
{
    const bool restart = args.draft.value(u"id") != m_args.draft.value(u"id") || args.instrument != m_args.instrument;
    m_args = std::move(args);
    if (!restart) {
        Q_EMIT changedState();
        return;
    }
    ++m_generation;
    endBusy();
    startOver();
    Q_EMIT changedState();
}

void ChartPositionConfirmState::startOver()
{
    m_message.clear();
    m_allowance = kDefaultAllowance;
    // A draft that went out once is never offered for sending again.
    m_sent = m_args.sentOrder.has_value();
    m_order = m_args.sentOrder;
    if (m_sent)
        m_message = kAdvice;
    seed();
}

void ChartPositionConfirmState::endBusy()
{
    if (!m_busy)
        return;
    m_busy = false;
    if (m_args.onBusy)
        m_args.onBusy(false);
}

void ChartPositionConfirmState::noteSent()
{
    if (m_args.onSent && m_order)
        m_args.onSent(*m_order);
}

void ChartPositionConfirmState::close()
{
    if (m_closed)
        return;
    m_closed = true;
    ++m_generation;
    // A card that goes while it sends lets its terminal take position actions again.
    endBusy();
    m_closedSignal->trigger();
}

std::optional<double> ChartPositionConfirmState::price(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > 1e12)
        return std::nullopt;
    return value;
}

bool ChartPositionConfirmState::unresolved(const QJsonObject &order)
{
    const QString status = order.value(u"status").toString();
    return status == u"checking" || status == u"submitted" || status == u"unknown";
}

QJsonObject ChartPositionConfirmState::position() const
{
    return object(m_args.draft.value(u"position"));
}

bool ChartPositionConfirmState::isClose() const
{
    return m_args.draft.value(u"action").toString() == u"close";
}

int ChartPositionConfirmState::precision() const
{
    const QJsonObject held = position();
    const std::optional<double> tick = number(held.value(u"tickSize"));
    if (tick && *tick > 0) {
        for (int i = 0; i <= 8; ++i) {
            const double scaled = *tick * std::pow(10.0, i);
            if (std::abs(scaled - std::round(scaled)) <= 1e-7)
                return i;
        }
    }
    return textValue(held.value(u"symbol"), QString()).startsWith(u"XAU") ? 3 : 5;
}

bool ChartPositionConfirmState::changed() const
{
    if (isClose())
        return true;
    const std::optional<double> stop = price(m_stopText);
    const std::optional<double> target = price(m_targetText);
    if (!stop || !target)
        return true;
    const QJsonObject held = position();
    return *stop != levelOf(held, "stopLoss") || *target != levelOf(held, "takeProfit");
}

bool ChartPositionConfirmState::valid() const
{
    return isClose() || (price(m_stopText) && price(m_targetText));
}

bool ChartPositionConfirmState::current() const
{
    return !m_args.contextCurrent || m_args.contextCurrent();
}

bool ChartPositionConfirmState::fresh() const
{
    return current() && (!m_args.canConfirm || m_args.canConfirm());
}

bool ChartPositionConfirmState::accountLocked() const
{
    const QJsonObject held = position();
    return m_args.store
        && m_args.store->outcomeLocks()->open(textValue(held.value(u"login"), QString()),
                                              textValue(held.value(u"server"), QString()));
}

bool ChartPositionConfirmState::canSubmit() const
{
    if (m_busy || !current())
        return false;
    if (m_sent)
        return m_order && unresolved(*m_order);
    return fresh() && valid() && changed() && !accountLocked();
}

void ChartPositionConfirmState::seed()
{
    const QJsonObject held = position();
    const int decimals = precision();
    auto fill = [&](const char *textKey, const char *draftKey, const char *positionKey) {
        const QJsonValue typed = m_args.draft.value(QLatin1String(textKey));
        if (typed.isString())
            return typed.toString();
        const std::optional<double> value = number(m_args.draft.value(QLatin1String(draftKey)));
        return QString::number(value ? *value : levelOf(held, positionKey), 'f', decimals);
    };
    m_stopText = fill("stopText", "stop", "stopLoss");
    m_targetText = fill("targetText", "target", "takeProfit");
}

void ChartPositionConfirmState::setStopText(const QString &text)
{
    if (text == m_stopText || m_busy || m_sent)
        return;
    m_stopText = text;
    edit();
}

void ChartPositionConfirmState::setTargetText(const QString &text)
{
    if (text == m_targetText || m_busy || m_sent)
        return;
    m_targetText = text;
    edit();
}

void ChartPositionConfirmState::edit()
{
    Q_EMIT changedState();
    QJsonObject draft = m_args.draft;
    const std::optional<double> stop = price(m_stopText);
    const std::optional<double> target = price(m_targetText);
    draft.insert(QStringLiteral("stop"), stop ? QJsonValue(*stop) : QJsonValue());
    draft.insert(QStringLiteral("target"), target ? QJsonValue(*target) : QJsonValue());
    draft.insert(QStringLiteral("stopText"), m_stopText);
    draft.insert(QStringLiteral("targetText"), m_targetText);
    m_args.draft = draft;
    if (m_args.onChanged)
        m_args.onChanged(draft);
}

void ChartPositionConfirmState::setAllowance(int points)
{
    if (m_busy || points == m_allowance)
        return;
    m_allowance = points > 0 ? points : kDefaultAllowance;
    Q_EMIT changedState();
}

QCoro::Task<> ChartPositionConfirmState::submit()
{
    return send(m_sent);
}

QCoro::Task<> ChartPositionConfirmState::send(bool recheck)
{
    return runSend(QPointer<ChartPositionConfirmState>(this), recheck);
}

QCoro::Task<> ChartPositionConfirmState::runSend(QPointer<ChartPositionConfirmState> self, bool recheck)
{
    if (!self || self->m_closed || self->m_busy || !self->current() || !self->m_args.store)
        co_return;
    if (!recheck && (self->m_sent || !self->fresh() || !self->valid() || !self->changed()))
        co_return;
    if (!recheck && self->accountLocked()) {
        self->m_message = SendOutcomeLock::kNeedsVerification;
        Q_EMIT self->changedState();
        co_return;
    }
    DezApi *api = self->m_args.store->api();
    if (!api)
        co_return;
    const qint64 generation = self->m_generation;
    const QJsonObject held = self->position();
    const QJsonObject draft = self->m_args.draft;
    const QString instrument = self->m_args.instrument;
    const QString login = textValue(held.value(u"login"), QString());
    const QString server = textValue(held.value(u"server"), QString());
    const QString symbol = textValue(held.value(u"symbol"), QString());
    const bool close = self->isClose();
    const QString id = textValue(draft.value(u"id"), QString());
    // The account's lock, which a first send holds whatever becomes of this card.
    const QPointer<SendOutcomeLock> lock = self->m_args.store->outcomeLocks()->lock(login, server);
    self->m_busy = true;
    if (!recheck) {
        self->m_sent = true;
        self->m_order = QJsonObject{{QStringLiteral("id"), draft.value(u"id")}, {QStringLiteral("status"), QStringLiteral("unknown")}};
        self->noteSent();
        lock->sending(id, SendOutcomeLock::Send::confirmation);
    }
    self->m_message = recheck ? QStringLiteral("Checking broker status\u2026") : QStringLiteral("Sending once\u2026");
    if (self->m_args.onBusy)
        self->m_args.onBusy(true);
    Q_EMIT self->changedState();
    // The same card for the same draft: its answer is kept even while the chart is not shown.
    auto sameCard = [self, generation] { return self && !self->m_closed && self->m_generation == generation; };
    auto stillCurrent = [self, sameCard] { return sameCard() && self->current(); };
    std::optional<ExecutionClock> clock;
    clock.emplace();

    std::exception_ptr failure;
    try {
        QJsonObject order;
        if (!recheck) {
            QJsonObject input{{QStringLiteral("action"), close ? QStringLiteral("close") : QStringLiteral("modify")},
                              {QStringLiteral("symbol"), held.value(u"symbol")},
                              {QStringLiteral("position"), held},
                              {QStringLiteral("stop"), close ? 0.0 : price(self->m_stopText).value_or(0)},
                              {QStringLiteral("target"), close ? 0.0 : price(self->m_targetText).value_or(0)}};
            if (close)
                input.insert(QStringLiteral("slippage"), self->m_allowance);
            const QJsonObject body{{QStringLiteral("action"), QStringLiteral("position-confirm")},
                                   {QStringLiteral("id"), draft.value(u"id")},
                                   {QStringLiteral("instrument"), instrument},
                                   {QStringLiteral("login"), held.value(u"login")},
                                   {QStringLiteral("server"), held.value(u"server")},
                                   {QStringLiteral("confirm"), true},
                                   {QStringLiteral("input"), input}};
            auto sending = api->post(kConfirmTradingPath, body);
            const QJsonObject answer = co_await std::move(sending);
            if (lock)
                lock->answered(id);
            order = object(answer.value(u"order"));
        } else {
            order = self && self->m_order && !self->m_order->isEmpty()
                ? *self->m_order
                : QJsonObject{{QStringLiteral("id"), draft.value(u"id")}, {QStringLiteral("status"), QStringLiteral("unknown")}};
            const DezQuery query{{QStringLiteral("mode"), QStringLiteral("execution")}};
            auto reading = api->get(kConfirmTradingPath, query);
            const QJsonObject answer = co_await std::move(reading);
            if (!sameTradingText(answer.value(u"login"), login) || !sameTradingText(answer.value(u"server"), server))
                throw StateError(kAccountChanged);
            order = checkedPositionOrder(order, answer);
        }
        if (sameCard()) {
            self->m_order = order;
            // Off the chart the order is not followed; back on it, the card offers its status check.
            if (stillCurrent()) {
                auto following = followTradingOrder(stillCurrent, api, self->m_closedSignal, clock, instrument, login,
                                                    order, server, symbol, {}, self->m_follow);
                const QJsonObject result = co_await std::move(following);
                if (lock)
                    lock->followed(id, result);
                if (sameCard())
                    self->m_order = result;
            }
            if (sameCard())
                self->noteSent();
        }
        if (sameCard()) {
            const QJsonObject &result = *self->m_order;
            const QString status = result.value(u"status").toString();
            if (status == u"applied" || status == u"filled") {
                self->m_message = close ? QStringLiteral("Position closed by the broker.")
                                        : QStringLiteral("SL and TP updated by the broker.");
            } else {
                QString said = textValue(result.value(u"message"), QString());
                if (said.isEmpty())
                    said = textValue(object(result.value(u"result")).value(u"message"), QString());
                self->m_message = said.isEmpty() ? kAdvice : said;
            }
            // Its failures are ignored: the dock's next read brings the book all the same.
            if (stillCurrent())
                startDetached(refreshBook(self, held, generation));
        }
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (failure && lock)
        lock->failed(id, failure);
    if (failure && sameCard()) {
        if (!self->m_order)
            self->m_order = QJsonObject{{QStringLiteral("id"), draft.value(u"id")},
                                        {QStringLiteral("status"), QStringLiteral("unknown")}};
        self->m_message = failureSentence(failure) + u'\n' + kAdvice;
    }
    // Busy ends even when the chart moved on, so the terminal takes gestures again.
    if (sameCard()) {
        self->endBusy();
        Q_EMIT self->changedState();
    }
}

QCoro::Task<> ChartPositionConfirmState::refreshBook(QPointer<ChartPositionConfirmState> self, QJsonObject position,
                                                     qint64 generation)
{
    if (!self || !self->m_args.store || !self->m_args.store->api())
        co_return;
    const QString instrument = self->m_args.instrument;
    const QString symbol = textValue(position.value(u"symbol"), QString());
    QJsonObject answer;
    try {
        const DezQuery query{{QStringLiteral("instrument"), instrument}, {QStringLiteral("symbol"), symbol}};
        auto reading = self->m_args.store->api()->get(kConfirmTradingPath, query);
        answer = co_await std::move(reading);
    } catch (const std::exception &) {
        co_return; // the dock's next read refreshes the positions instead
    }
    if (!self || self->m_closed || self->m_generation != generation || !self->current())
        co_return;
    const std::optional<QList<QJsonObject>> positions =
        confirmedChartPositions(answer, position, instrument, deviceNowMillis());
    if (positions && self->m_args.onPositions)
        self->m_args.onPositions(*positions);
}

std::optional<QList<QJsonObject>> confirmedChartPositions(const QJsonObject &answer, const QJsonObject &position,
                                                          const QString &instrument, qint64 nowMs)
{
    if (answer.value(u"login") != position.value(u"login") || answer.value(u"server") != position.value(u"server")
        || answer.value(u"bookReady") != QJsonValue(true)
        || !textValue(answer.value(u"bookError"), QString()).isEmpty())
        return std::nullopt;
    const QString symbol = textValue(position.value(u"symbol"), QString());
    const QJsonValue quote = answer.value(u"quote");
    QList<QJsonObject> positions;
    for (QJsonObject entry : objects(answer.value(u"positions"))) {
        if (textValue(entry.value(u"symbol"), QString()) != symbol)
            continue;
        entry.insert(QStringLiteral("login"), position.value(u"login"));
        entry.insert(QStringLiteral("server"), position.value(u"server"));
        entry.insert(QStringLiteral("chartInstrument"), instrument);
        entry.insert(QStringLiteral("chartBookObservedAt"), double(nowMs));
        entry.insert(QStringLiteral("currency"), object(answer.value(u"account")).value(u"currency"));
        entry.insert(QStringLiteral("tickSize"), object(answer.value(u"spec")).value(u"tickSize"));
        if (quote.isObject()) {
            for (const char *key : {"lossTickValue", "profitTickValue", "tickValueCurrency"})
                entry.insert(QLatin1String(key), quote.toObject().value(QLatin1String(key)));
        }
        positions.append(entry);
    }
    return positions;
}

QJsonObject checkedPositionOrder(const QJsonObject &order, const QJsonObject &answer)
{
    for (const QJsonObject &entry : objects(answer.value(u"history"))) {
        if (entry.value(u"id") == order.value(u"id"))
            return advanceTradingOrder(order, entry);
    }
    return order;
}

} // namespace dez

#include "moc_chart_position_confirm_state.cpp"
