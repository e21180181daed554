#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/auth/session_currency.h"
#include "kelvaro_dez_next/bots/bot_suite_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace dez {

class DezTransport;
struct AuthSession;

// Refuses unless the session is valid and current, the catalogue is the session member's and
// active, and it lists the account itself. Throws AuthFailure with the sentence, status 0.
void checkSessionAccount(const SessionCurrency &isCurrent, const std::shared_ptr<const AuthSession> &session,
                         const AccountCatalog &catalog, const DezAccountRef &account, const QString &sentence);

// The bot-suite client of one session: reads an account's verified suite, saves a TAVIO Bot's
// settings with trading paused and switches the connector's module. Every change is sent once and
// counts as done only when a new read shows exactly what was asked for.
// A QObject only so that its coroutines can see, after every await, whether it is still there.
class DezBotSuiteApi : public QObject {
public:
    static constexpr int kBookRereads = 2;
    static constexpr qint64 kBookWaitMs = 500;

    // The transport must outlive the client.
    DezBotSuiteApi(const DezTransport &transport, SessionCurrency isCurrent);

    // Throws AuthFailure "Refresh this paid account first." for a session or account it must not serve.
    void check(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
               const DezAccountRef &account) const;
    const DezTransport &transport() const { return *m_transport; }

    QCoro::Task<BotSuiteState> load(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                    DezAccountRef account) const;
    // Switches the connector to the product with trading paused; gives the state read after it.
    QCoro::Task<BotSuiteState> selectPaused(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                            BotSuiteState state, QString product) const;
    // Saves a TAVIO Bot's settings; `request` holds symbol, timeframe and the parsed settings.
    QCoro::Task<BotSuiteState> savePaused(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                          BotSuiteState state, QString product, QJsonObject request) const;

private:
    using Self = QPointer<const DezBotSuiteApi>;
    // Throws AuthFailure "Refresh this paid account first." once the client is gone.
    static void stopIfGone(const Self &self);

    QCoro::Task<QJsonObject> readTrading(std::shared_ptr<const AuthSession> session, DezAccountRef account) const;
    // A new state equal to `state` in everything the member reviewed.
    QCoro::Task<BotSuiteState> reviewed(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                        BotSuiteState state, QString product) const;
    QCoro::Task<BotSuiteState> sendSelection(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                             BotSuiteState state, QString product) const;
    QCoro::Task<BotSuiteState> proveSave(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                         BotSuiteState reviewed, QString product, QJsonObject payload,
                                         bool selectedBot) const;

    const DezTransport *m_transport;
    SessionCurrency m_isCurrent;
};

} // namespace dez
