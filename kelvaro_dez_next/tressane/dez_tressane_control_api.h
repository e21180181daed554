#pragma once

#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"

namespace dez {

class FileTressaneJournal;

// The automation control client of one session, with the run's two automation journals.
class DezTressaneControlApi {
public:
    // The transport and the journals must outlive the client.
    DezTressaneControlApi(const DezTransport &transport, SessionCurrency isCurrent, FileTressaneJournal &activation,
                          FileTressaneJournal &signalTest);

    // Throws AuthFailure "Refresh your paid account before continuing." for a session or account
    // it must not serve.
    void check(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
               const DezAccountRef &account) const;
    FileTressaneJournal &activationJournal() const { return *m_activation; }
    FileTressaneJournal &signalTestJournal() const { return *m_signalTest; }

private:
    const DezTransport *m_transport;
    SessionCurrency m_isCurrent;
    FileTressaneJournal *m_activation;
    FileTressaneJournal *m_signalTest;
};

} // namespace dez
