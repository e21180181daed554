#pragma once

#include "kelvaro_workspace/core/base/failure.h"

namespace dez {

// The one failure of the workspace's server client and store: a sentence for the member, the
// HTTP status (0 when the failure had none) and whether the server refused a submitted set-up.
class DezApiError : public Failure {
public:
    explicit DezApiError(QString message, int status = 0, bool setupNotAccepted = false)
        : Failure(std::move(message))
        , m_status(status)
        , m_setupNotAccepted(setupNotAccepted)
    {
    }

    const QString &message() const { return sentence(); }
    int status() const { return m_status; }
    bool setupNotAccepted() const { return m_setupNotAccepted; }

private:
    int m_status;
    bool m_setupNotAccepted;
};

} // namespace dez
