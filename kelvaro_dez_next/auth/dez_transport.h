#pragma once

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/dez_request_rules.h"
#include "kelvaro_dez_next/auth/session_credential.h"

#include <QCoroTask>
#include <QJsonObject>

namespace dez {

class HttpClient;

// The answer of an allowed request that succeeded.
struct DezResponse {
    QJsonObject data;        // an empty object when the body was empty
    ResponseHeaders headers; // Set-Cookie lines joined with commas
    QByteArray body;         // the text as it came, for what the decoder drops (the order of keys)
};

// The only way the Dez app's own screens reach the Dez server. A request outside the allow-list is
// refused before anything is sent; allowed requests go out with fixed headers and bounded waits
// and sizes, the Date header of every answer feeds the server clock, and every failure becomes
// one AuthFailure with a sentence a member can read. Keeps no state between requests.
class DezTransport {
public:
    static constexpr int kTimeoutMs = 20000;
    static constexpr int kMaxWriteBodyBytes = 12000;

    // The client (the run's prefetcher) must outlive the gate. The limit holds for the status and
    // headers, and again for the whole body.
    explicit DezTransport(HttpClient &reads, int timeoutMs = kTimeoutMs);

    QCoro::Task<DezResponse> request(QString path, DezRequest options = DezRequest()) const;

private:
    HttpClient *m_reads;
    int m_timeoutMs;
};

} // namespace dez
