#pragma once

#include "kelvaro_workspace/core/base/failure.h"

namespace dez {

// The failure of the Dez app's request gate and of the clients built on it.
class AuthFailure : public Failure {
public:
    explicit AuthFailure(QString message, QString code = {}, int status = 0)
        : Failure(std::move(message))
        , m_code(std::move(code))
        , m_status(status)
    {
    }

    const QString &message() const { return sentence(); }
    // The server's error code, or empty.
    const QString &code() const { return m_code; }
    // The HTTP status, or 0 when the failure did not come from a status.
    int status() const { return m_status; }

private:
    QString m_code;
    int m_status;
};

} // namespace dez
