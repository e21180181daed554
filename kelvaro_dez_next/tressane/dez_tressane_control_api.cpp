#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"

namespace dez {

DezTressaneControlApi::DezTressaneControlApi(const DezTransport &transport, SessionCurrency isCurrent,
                                             FileTressaneJournal &activation, FileTressaneJournal &signalTest)
    : m_transport(&transport)
    , m_isCurrent(std::move(isCurrent))
    , m_activation(&activation)
    , m_signalTest(&signalTest)
{
}

void DezTressaneControlApi::check(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
                                  const DezAccountRef &account) const
{
    checkSessionAccount(m_isCurrent, session, catalog, account,
                        QStringLiteral("Refresh your paid account before continuing."));
}

} // namespace dez
