#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"

namespace dez {

DezTressaneControlApi::DezTressaneControlApi(const DezTransport &transport, SessionCurrency isCurrent,
                                             FileTressaneJournal &activation, FileTressaneJournal &signalTest)
    : DezTressaneApi(transport, std::move(isCurrent))
    , m_activation(&activation)
    , m_signalTest(&signalTest)
{
}

} // namespace dez
