/*
 * Keeps an account closed to further sends until the outcome of the last one is known, with one
 * lock per login and server. sending() arms the lock with a request id, and followed(), failed(),
 * settled(), readBack() and dismiss() can clear it through release(). The registry's read counter,
 * noted when the send's answer comes back, separates reads that began too early from those that
 * can show the outcome. A report on an id other than the armed one changes nothing, so a late
 * callback can't end a newer send's lock.
 */
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QPointer>

namespace dez {

const QString SendOutcomeLock::kNeedsVerification =
    QStringLiteral("Outcome needs verification. Check MT5 before another order.");

namespace {

bool stillWorkedOn(const QJsonValue &status)
{
    return pendingTradingStatus(status) || status == QJsonValue(QStringLiteral("unknown"));
}

// Whether the server refused the send itself, so that nothing reached the broker.
bool refusedBeforeTheBroker(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DezApiError &error) {
        return tradingSendRefused(error);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

SendOutcomeLock::SendOutcomeLock(SendOutcomeLocks *registry, QString login, QString server)
    : m_registry(registry)
    , m_login(std::move(login))
    , m_server(std::move(server))
{
}

void SendOutcomeLock::sending(const QString &id, Send kind)
{
    m_id = id;
    m_kind = kind;
    m_answered = false;
    // No read number can exceed this maximum, so readBack() can't mark the send as checked before
    // answered() stores a real number.
    m_answeredRead = std::numeric_limits<qint64>::max();
    m_checked = false;
    Q_EMIT changed();
}

void SendOutcomeLock::answered(const QString &id)
{
    if (m_id != id || m_answered)
        return;
    m_answered = true;
    // With reads() at 7 here, read 7 began before the answer and proves nothing, while read 8 can
    // set m_checked. The early return above keeps a second call from moving this mark forward.
    m_answeredRead = m_registry->reads();
}

void SendOutcomeLock::followed(const QString &id, const QJsonObject &order)
{
    answered(id);
    if (m_id != id || !finalTradingStatus(order.value(u"status")))
        return;
    const QString orderId = textValue(order.value(u"id"), QString());
    // An order under a different id is no proof for this send, so the lock stays; an order without
    // an id is taken as this one.
    if (orderId.isEmpty() || orderId == id)
        release();
}

void SendOutcomeLock::failed(const QString &id, std::exception_ptr failure)
{
    if (m_id != id)
        return;
    // Only a one-tap order refused before any answer came back is known not to have been placed;
    // a failure of the following says nothing of the broker.
    const bool refused = !m_answered && m_kind == Send::oneTap && failure && refusedBeforeTheBroker(failure);
    // Must follow the test above, which needs m_answered as it was before this call sets it.
    answered(id);
    if (refused)
        release();
}

void SendOutcomeLock::settled(const QString &id)
{
    if (m_id == id)
        release();
}

bool SendOutcomeLock::readBack(qint64 read, const QJsonValue &history)
{
    ++m_answers;
    if (!m_id)
        return false;
    bool settled = false;
    for (const QJsonObject &entry : objects(history)) {
        // Assigned rather than accumulated, so among several entries with the same id the last one
        // decides.
        if (textValue(entry.value(u"id"), QString()) == *m_id)
            settled = finalTradingStatus(entry.value(u"status"));
    }
    if (settled) {
        release();
        return false;
    }
    if (read > m_answeredRead && !m_checked) {
        m_checked = true;
        Q_EMIT changed();
    }
    return true;
}

QCoro::Task<bool> SendOutcomeLock::dismiss(std::function<QCoro::Task<>()> read, OutcomeConfirm confirm,
                                           OutcomeDismissal texts, std::function<bool()> mayEnd)
{
    if (!checked() || !mayEnd())
        co_return false;
    // Both awaits can outlast this object or the send, so the pointer, the id and mayEnd() are
    // tested again after each one. A newer send under another id is then not released by this
    // answer.
    QPointer<SendOutcomeLock> self(this);
    const QString id = *m_id;
    const qint64 before = m_answers;
    co_await read();
    // Read back meanwhile, or the read failed and its sentence is shown.
    if (!self || m_id != id || m_answers == before || !mayEnd())
        co_return false;
    const bool confirmed = co_await confirm(
        texts.title,
        QStringLiteral("Dez has not read back the result of your last order on account #") + m_login
            + QStringLiteral(". Check MT5 for that order or position first: sending again may open a second one."),
        texts.button);
    if (!self || !confirmed || m_id != id || !mayEnd())
        co_return false;
    release();
    co_return true;
}

bool SendOutcomeLock::unknownOutcome(const QJsonObject &order)
{
    const QJsonValue status = order.value(u"status");
    return !finalTradingStatus(status) && !stillWorkedOn(status);
}

// m_answers is left alone, since dismiss() compares it across a read and a reset could hide an
// answer.
void SendOutcomeLock::release()
{
    m_id.reset();
    m_answered = false;
    m_answeredRead = std::numeric_limits<qint64>::max();
    m_checked = false;
    Q_EMIT changed();
}

SendOutcomeLocks::SendOutcomeLocks() = default;
SendOutcomeLocks::~SendOutcomeLocks() = default;

SendOutcomeLock *SendOutcomeLocks::lock(const QString &login, const QString &server)
{
    // operator[] adds an empty slot on first ask, filled just below. The registry owns the lock,
    // whose address stays valid as the map grows.
    std::unique_ptr<SendOutcomeLock> &held = m_locks[{login, server}];
    if (!held)
        held = std::make_unique<SendOutcomeLock>(this, login, server);
    return held.get();
}

SendOutcomeLock *SendOutcomeLocks::find(const QString &login, const QString &server) const
{
    const auto found = m_locks.find({login, server});
    return found == m_locks.end() ? nullptr : found->second.get();
}

bool SendOutcomeLocks::open(const QString &login, const QString &server) const
{
    const SendOutcomeLock *held = find(login, server);
    return held && held->open();
}

} // namespace dez

#include "moc_send_outcome_lock.cpp"
