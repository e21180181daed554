#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <limits>
#include <optional>

namespace dez {

// Asks the member: the title, the text and the label of the confirming button; true only when
// that button was chosen.
using OutcomeConfirm = std::function<QCoro::Task<bool>(QString title, QString text, QString button)>;

// The texts of the question that ends a lock at the member's word.
struct OutcomeDismissal {
    QString title;
    QString button;
    QString login; // the account the send went to
};

// The one rule for a send that may reach the broker (a one-tap order, or the confirmation of a
// reviewed one): from the moment it leaves, nothing else goes out until its outcome is known.
// That is when its order is followed or read back with a final status, when the server refused a
// one-tap order outright (nothing reached the broker), or when the member ends the lock after a
// read that started once the send came back and still showed no result. The trade ticket and the
// quick-trade dock both hold one.
class SendOutcomeLock : public QObject {
    Q_OBJECT
public:
    static const QString kNeedsVerification; // "Outcome needs verification. Check MT5 before another order."

    enum class Send {
        oneTap,       // "quick": a refusal of the server says nothing was placed
        confirmation, // "submit": the member confirmed it; any failure leaves it open
    };

    bool open() const { return m_id.has_value(); }
    const std::optional<QString> &id() const { return m_id; }
    // A read since the send came back showed no result of it: the member may end the lock.
    bool checked() const { return m_id && m_checked; }
    // Trading answers seen so far.
    qint64 answers() const { return m_answers; }

    // The send of `id` leaves now.
    void sending(const QString &id, Send kind);
    // Its answer is back: reads started from now on can show its outcome.
    void answered(const QString &id);
    // The following of the send ended in `order` (empty when the answer held none).
    void followed(const QString &id, const QJsonObject &order);
    // The send failed, on its way or while it was followed.
    void failed(const QString &id, std::exception_ptr failure);
    // A read of the trading state starts; its number goes back with its answer.
    qint64 readStarted() { return ++m_reads; }
    // A read's answer: its history settles the send when it holds the send's final status.
    // True while the outcome is still open.
    bool readBack(qint64 read, const QJsonValue &history);

    // Ends the lock at the member's word: reads once more (through `read`), then asks; false when
    // the lock stays. `mayEnd` tells whether its owner can be unlocked now (shown, not busy).
    QCoro::Task<bool> dismiss(std::function<QCoro::Task<>()> read, OutcomeConfirm confirm, OutcomeDismissal texts,
                              std::function<bool()> mayEnd);

    // An order whose state says nothing of what the broker did: neither a final status nor one
    // still being worked on.
    static bool unknownOutcome(const QJsonObject &order);

private:
    void release();

    std::optional<QString> m_id;
    Send m_kind = Send::oneTap;
    bool m_answered = false;
    qint64 m_answeredRead = std::numeric_limits<qint64>::max(); // reads after it can show the outcome
    bool m_checked = false;
    qint64 m_reads = 0;
    qint64 m_answers = 0;
};

} // namespace dez
