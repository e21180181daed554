#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"

namespace dez {

void checkSessionAccount(const SessionCurrency &isCurrent, const std::shared_ptr<const AuthSession> &session,
                         const AccountCatalog &catalog, const DezAccountRef &account, const QString &sentence)
{
    const bool ok = session && session->valid() && isCurrent && isCurrent(session)
        && catalog.ownerId == session->identity.id && catalog.active && account && catalog.holds(account);
    if (!ok)
        throw AuthFailure(sentence, QString(), 0);
}

DezBotSuiteApi::DezBotSuiteApi(const DezTransport &transport, SessionCurrency isCurrent)
    : m_transport(&transport)
    , m_isCurrent(std::move(isCurrent))
{
}

void DezBotSuiteApi::check(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
                           const DezAccountRef &account) const
{
    checkSessionAccount(m_isCurrent, session, catalog, account, QStringLiteral("Refresh this paid account first."));
}

} // namespace dez
