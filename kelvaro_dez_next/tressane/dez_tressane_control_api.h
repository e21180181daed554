#pragma once

#include "kelvaro_dez_next/tressane/tressane_api.h"

namespace dez {

class FileTressaneJournal;

// The automation control client of one session, with the run's two automation journals.
class DezTressaneControlApi : public DezTressaneApi {
public:
    // The transport and the journals must outlive the client.
    DezTressaneControlApi(const DezTransport &transport, SessionCurrency isCurrent, FileTressaneJournal &activation,
                          FileTressaneJournal &signalTest);

    FileTressaneJournal &activationJournal() const { return *m_activation; }
    FileTressaneJournal &signalTestJournal() const { return *m_signalTest; }

private:
    FileTressaneJournal *m_activation;
    FileTressaneJournal *m_signalTest;
};

} // namespace dez
