#pragma once

#include "kelvaro_dez_next/tressane/tressane_api.h"
#include "kelvaro_dez_next/tressane/tressane_controls.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace dez {

class FileTressaneJournal;
class SendOutcomeLocks;
struct DezRequest;

// The POST "/api/bots/suite" that switches the shared engine of an account to a module with
// trading paused. Each one the member sends is a new command with a new request id.
DezRequest pausedSelection(const AuthSession &session, const QString &engineId, const QString &product,
                           const QJsonValue &profileId, qint64 revision);

// The automation control client of one session, with the run's two automation journals: it reads
// the control state, selects the module with entries paused, starts entries once after a timed
// review (journaled before it leaves) and pauses them. Every control is sent once and judged only
// by the answers read after it; nothing is ever resent on its own.
class DezTressaneControlApi : public DezTressaneApi {
public:
    static constexpr qint64 kBookWaitMs = 800;
    static constexpr int kBookRereads = 3;
    static constexpr qint64 kSymbolListWindowMs = 25200000; // seven hours

    // The transport and the journals must outlive the client.
    DezTressaneControlApi(const DezTransport &transport, SessionCurrency isCurrent, FileTressaneJournal &activation,
                          FileTressaneJournal &signalTest);

    FileTressaneJournal &activationJournal() const { return *m_activation; }
    FileTressaneJournal &signalTestJournal() const { return *m_signalTest; }
    // The send locks of the member's accounts, which the signal test's real order reads and takes
    // as the terminal's screens do. Its own until the account home hands over the ones it keeps.
    const std::shared_ptr<SendOutcomeLocks> &outcomeLocks() const { return m_outcomeLocks; }
    void setOutcomeLocks(std::shared_ptr<SendOutcomeLocks> locks);

    // Throws AuthFailure with the evidence sentence, or FormatError.
    QCoro::Task<TressaneControlState> controls(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                               DezAccountRef account) const;
    // Throws AuthFailure with the Start blocker when there is one.
    QCoro::Task<std::shared_ptr<TressaneStartReview>> prepareStart(std::shared_ptr<const AuthSession> session,
                                                                   AccountCatalog catalog, DezAccountRef account) const;
    // Consumes the review, whatever happens next.
    QCoro::Task<TressaneSettings> confirmStart(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                               std::shared_ptr<TressaneStartReview> review) const;
    // Gives the state read after the selection; its `selected` tells whether the engine took it.
    QCoro::Task<TressaneControlState> selectPaused(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                   TressaneControlState reviewed) const;
    QCoro::Task<TressaneSettings> pauseEntries(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                               TressaneSettings settings) const;
    QCoro::Task<TressaneSettings> refreshStatus(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                TressaneSettings settings) const;
    // The "/api/tressane" answer with entries paused, proven by a raised revision when a pause was sent.
    QCoro::Task<QJsonObject> pauseAccount(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                          DezAccountRef account) const;
    // The account's broker symbol list, only when it is fresh.
    QCoro::Task<QJsonObject> brokerSymbols(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                           DezAccountRef account, QString instrument) const;

private:
    QCoro::Task<QJsonObject> readTrading(std::shared_ptr<const AuthSession> session, DezAccountRef account,
                                         QString instrument, QString symbol) const;
    // Clears the account's Start entry once the engine shows entries on, or paused past its revision.
    QCoro::Task<bool> settleStart(QString memberId, QString accountId, QJsonObject answer) const;
    QCoro::Task<TressaneSettings> sendStart(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                            std::shared_ptr<TressaneStartReview> review, TressaneControlState current) const;
    QCoro::Task<QJsonObject> postPause(std::shared_ptr<const AuthSession> session, DezAccountRef account,
                                       qint64 revision) const;

    FileTressaneJournal *m_activation;
    FileTressaneJournal *m_signalTest;
    std::shared_ptr<SendOutcomeLocks> m_outcomeLocks;
};

} // namespace dez
