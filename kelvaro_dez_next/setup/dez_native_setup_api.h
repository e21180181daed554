#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/setup/native_setup_progress.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

struct AuthSession;
class DezTransport;

// The automation module's checked replay of historical signals on one account.
struct TressaneReplayReport {
    QString instrument;
    QString timeframe;
    qint64 revision = 0;
    qint64 closes = 0;
    qint64 bars = 0;
    qint64 warmup = 0;
    qint64 from = 0;
    qint64 to = 0;
    QList<QJsonObject> signals; // the server's objects, in its order

    // Throws FormatError for any broken rule.
    static TressaneReplayReport read(const DezAccount &account, const QJsonObject &answer);
};

// The Dez app's client for the one-time MT5 connection set-up of one account and for the replay
// report of its automation. Every call checks the session and the catalog before it sends and
// again when the answer has arrived, so an answer that outlived its session is never used. Every
// failure is an AuthFailure with a sentence for the member; nothing is retried here.
// A QObject only so that its coroutines can see, after every await, whether it is still there.
class DezNativeSetupApi : public QObject {
public:
    // True while the session is the very one the sign-in controller holds and is not being
    // checked again.
    using CurrentTest = std::function<bool(const AuthSession &)>;

    // The gate must outlive the client and every call it started.
    DezNativeSetupApi(const DezTransport &transport, CurrentTest isCurrent);

    QCoro::Task<NativeSetupProgress> status(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                            DezAccountRef account) const;
    // Sent once per member action; the password travels in this one request only.
    QCoro::Task<NativeSetupProgress> setup(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                           DezAccountRef account, QString requestId,
                                           std::optional<QString> password) const;
    QCoro::Task<TressaneReplayReport> replay(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                             DezAccountRef account) const;

    void check(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
               const DezAccountRef &account) const;
    static NativeSetupProgress parse(const DezAccountRef &account, const QJsonObject &answer);

private:
    const DezTransport *m_transport;
    CurrentTest m_isCurrent;
};

} // namespace dez
