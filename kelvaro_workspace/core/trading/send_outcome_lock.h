#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace dez {

class SendOutcomeLocks;

// Asks the member: the title, the text and the label of the confirming button; true only when
// that button was chosen.
using OutcomeConfirm = std::function<QCoro::Task<bool>(QString title, QString text, QString button)>;

// The texts of the question that ends a lock at the member's word.
struct OutcomeDismissal {
    QString title;
    QString button;
};

// The one rule for a send that may reach the broker (a one-tap order, the confirmation of a
// reviewed one, a position change from the chart): from the moment it leaves, nothing else goes
// out for its trading account until its outcome is known. That is when its order is followed or
// read back with a final status, when the server refused a one-tap order outright (nothing
// reached the broker), or when the member ends the lock after a read that started once the send
// came back and still showed no result. There is one per account and login (SendOutcomeLocks);
// every screen that sends for the account reads it.
class SendOutcomeLock : public QObject {
    Q_OBJECT
public:
    static const QString kNeedsVerification; // "Outcome needs verification. Check MT5 before another order."

    enum class Send {
        oneTap,       // "quick": a refusal of the server says nothing was placed
        confirmation, // "submit" or "position-confirm": the member confirmed it; any failure leaves it open
    };

    SendOutcomeLock(SendOutcomeLocks *registry, QString login, QString server);

    // The account the lock holds.
    const QString &login() const { return m_login; }
    const QString &server() const { return m_server; }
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
    // The sender knows the outcome of `id` by its own record (the terminal's request journal).
    void settled(const QString &id);
    // A read's answer for this account, the read numbered by SendOutcomeLocks::readStarted: its
    // history settles the send when it holds the send's final status. True while the outcome is
    // still open.
    bool readBack(qint64 read, const QJsonValue &history);

    // Ends the lock at the member's word: reads once more (through `read`), then asks, naming the
    // account the send went to; false when the lock stays. `mayEnd` tells whether the asking
    // screen can be unlocked now (shown, not busy).
    QCoro::Task<bool> dismiss(std::function<QCoro::Task<>()> read, OutcomeConfirm confirm, OutcomeDismissal texts,
                              std::function<bool()> mayEnd);

    // An order whose state says nothing of what the broker did: neither a final status nor one
    // still being worked on.
    static bool unknownOutcome(const QJsonObject &order);

Q_SIGNALS:
    // Opened, checked or ended: the screens of the account draw their Buy and Sell again.
    void changed();

private:
    void release();

    SendOutcomeLocks *m_registry;
    QString m_login;
    QString m_server;
    std::optional<QString> m_id;
    Send m_kind = Send::oneTap;
    bool m_answered = false;
    qint64 m_answeredRead = std::numeric_limits<qint64>::max(); // reads after it can show the outcome
    bool m_checked = false;
    qint64 m_answers = 0;
};

// The send locks of the trading accounts of one member, one per login and server, made on first
// ask. It belongs to what lives as long as the member's accounts (the account home, which hands it
// to every store it makes, or else the store itself), so that a new ticket, a sheet opened again,
// the dock and the chart of another page all read the same lock.
class SendOutcomeLocks {
public:
    SendOutcomeLocks();
    ~SendOutcomeLocks();
    SendOutcomeLocks(const SendOutcomeLocks &) = delete;
    SendOutcomeLocks &operator=(const SendOutcomeLocks &) = delete;

    SendOutcomeLock *lock(const QString &login, const QString &server);
    // The account's lock when one was made.
    SendOutcomeLock *find(const QString &login, const QString &server) const;
    // Whether a send of the account waits for its outcome.
    bool open(const QString &login, const QString &server) const;

    // Reads of the trading state are numbered across accounts: which account a read is about is
    // known only once its answer is back.
    qint64 readStarted() { return ++m_reads; }
    qint64 reads() const { return m_reads; }

private:
    std::map<std::pair<QString, QString>, std::unique_ptr<SendOutcomeLock>> m_locks;
    qint64 m_reads = 0;
};

} // namespace dez
