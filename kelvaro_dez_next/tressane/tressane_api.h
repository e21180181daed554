#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_dez_next/auth/session_currency.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace dez {

class DezTransport;
struct AuthSession;

// The verified Tressane settings snapshot of one account: the "/api/tressane" answer with the
// member's shared research preferences document. Trusted for 30 s of the device clock.
class TressaneSettings {
public:
    static constexpr qint64 kTrustMs = 30000;
    static constexpr qint64 kServerWindowMs = 30000;

    // Throws FormatError (a message, or an empty one) for any broken rule.
    static TressaneSettings parse(DezAccountRef account, const QJsonObject &answer, const QJsonObject &preferences);

    const DezAccountRef &account() const { return m_account; }
    const QJsonObject &answer() const { return m_answer; }
    const QJsonObject &preferences() const { return m_preferences; }
    const QDateTime &readAt() const { return m_readAt; }

    // The getters throw FormatError (empty message) for a value of the wrong type.
    std::optional<QJsonObject> configuration() const;
    QJsonObject strategy() const;
    QJsonObject rules() const;
    qint64 strategyRevision() const;
    bool editable() const;
    bool fresh() const;
    bool canConfigure() const { return fresh() && editable(); }
    bool needsResearchDefaults() const;
    // The research defaults a first save creates: instrument, timeframe and the rules.
    OrderedJson bootstrapRules() const;

private:
    DezAccountRef m_account;
    QJsonObject m_answer;
    QJsonObject m_preferences;
    QDateTime m_readAt;
};

// The nine values a member edits for a paused save.
struct TressaneDraft {
    QString symbol;
    QString liveRiskMode;  // "percent" or "amount"
    QString dailyLossMode; // "percent" or "amount"
    double liveRiskValue = 0;
    double dailyLoss = 0;
    double maxSpreadPoints = 0;
    double maxDriftR = 0;
    double commissionPerLot = 0;
    qint64 deviationPoints = 0;

    // The twelve keys a save sends, in order. Throws FormatError "Check the broker symbol and risk
    // units." or "Invalid Tressane setting".
    OrderedJson payload(const DezAccount &account, const QString &currency) const;
    // Whether a saved configuration carries exactly this draft; throws FormatError as payload does,
    // and with an empty message for a configuration without its research rules.
    bool matches(const QJsonObject &configuration, const DezAccount &account, const QString &currency) const;
};

// The Dez app's client of one account's paused Tressane configuration. A save is proven by
// reading the server again, never by its own answer, and nothing is ever resent.
// A QObject only so that its coroutines can see, after every await, whether it is still there.
class DezTressaneApi : public QObject {
public:
    // The transport must outlive the client.
    DezTressaneApi(const DezTransport &transport, SessionCurrency isCurrent);
    virtual ~DezTressaneApi();
    DezTressaneApi(const DezTressaneApi &) = delete;
    DezTressaneApi &operator=(const DezTressaneApi &) = delete;

    // Throws AuthFailure "Refresh your paid account before continuing." for a session, catalog or
    // account it must not serve.
    void checkOwner(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
                    const DezAccountRef &account) const;
    QCoro::Task<TressaneSettings> load(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                       DezAccountRef account) const;
    // Saves the draft with entries paused on top of the reviewed settings and gives the re-read
    // that proves it.
    QCoro::Task<TressaneSettings> savePaused(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                             TressaneSettings settings, TressaneDraft draft,
                                             bool createResearchDefaults) const;

    const DezTransport &transport() const { return *m_transport; }
    const SessionCurrency &isCurrent() const { return m_isCurrent; }

protected:
    using Self = QPointer<const DezTressaneApi>;
    // Throws AuthFailure "Refresh your paid account before continuing." once the client is gone.
    static void stopIfGone(const Self &self);

private:
    QCoro::Task<TressaneSettings> proveSave(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                            TressaneSettings settings, TressaneSettings latest, TressaneDraft draft,
                                            OrderedJson payload, QString currency) const;

    const DezTransport *m_transport;
    SessionCurrency m_isCurrent;
};

} // namespace dez
