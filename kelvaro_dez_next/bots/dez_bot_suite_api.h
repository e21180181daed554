#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/auth/session_currency.h"

#include <functional>
#include <memory>

namespace dez {

class DezTransport;
struct AuthSession;

// Refuses unless the session is valid and current, the catalogue is the session member's and
// active, and it lists the account itself. Throws AuthFailure with the sentence, status 0.
void checkSessionAccount(const SessionCurrency &isCurrent, const std::shared_ptr<const AuthSession> &session,
                         const AccountCatalog &catalog, const DezAccountRef &account, const QString &sentence);

// The bot-suite client of one session; the pages that use it hand their work to the gate.
class DezBotSuiteApi {
public:
    // The transport must outlive the client.
    DezBotSuiteApi(const DezTransport &transport, SessionCurrency isCurrent);

    // Throws AuthFailure "Refresh this paid account first." for a session or account it must not serve.
    void check(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
               const DezAccountRef &account) const;
    const DezTransport &transport() const { return *m_transport; }

private:
    const DezTransport *m_transport;
    SessionCurrency m_isCurrent;
};

} // namespace dez
