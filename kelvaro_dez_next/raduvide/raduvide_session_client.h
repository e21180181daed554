#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_workspace/core/server/http_client.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

struct RaduvideSessionOptions {
    // The client serves the enrolment gate alone: two paths, reads and posts.
    bool enrollmentOnly = false;
    // Whether the session is still the current one; when given, it decides reads instead of the
    // action hook.
    std::function<bool()> isSessionCurrent;
};

// The HTTP client of a hosted workspace's server client. Every request is bound to one signed-in
// session and one selected account and passes only what the workspace may do; a refusal is a
// DezApiError raised before anything is sent. An answer that arrives after the session stopped
// being current never reaches the workspace, and no answer hands it a new session cookie.
class RaduvideSessionClient : public HttpClient {
public:
    static constexpr int kSetupProbeTimeoutMs = 8000;
    static constexpr qint64 kSetupProbeMaxBytes = 65536;
    static constexpr qint64 kSetupClockWindowMs = 30000;

    // Without an inner client, a new network client is used. The action hook is the one the
    // server client gets as actionAllowed.
    RaduvideSessionClient(std::optional<DezAccount> account, std::shared_ptr<HttpClient> inner,
                          std::function<bool()> actionAllowed, AuthSession session,
                          RaduvideSessionOptions options = {});
    ~RaduvideSessionClient() override;

    // Not closed, the session still valid and the action hook answering true.
    bool current() const;
    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    // Final: every later request is refused.
    void close() override;

    const AuthSession &session() const;
    const std::optional<DezAccount> &account() const;
    bool enrollmentOnly() const;

    struct State; // shared with the requests in flight, so they outlive the client

private:
    std::shared_ptr<State> m_state;
};

} // namespace dez
