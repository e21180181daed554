#pragma once

// What the entries that read answers through a client of the Dez app share: a server client that
// answers each request by its path with the map kept for it (an empty map for any other path),
// and the signed-in member whose session those clients check.

#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_workspace/core/server/http_client.h"

#include <QHash>

#include <memory>

namespace dez::fuzz {

class PathClient : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        HttpResponse answer;
        answer.status = 200;
        answer.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
        answer.body = stableJson(answers.value(request.url.path(), QJsonObject()));
        answer.headersAt = QDateTime::fromMSecsSinceEpoch(kSeedTimeMs, Qt::UTC);
        co_return answer;
    }
    QHash<QString, QJsonValue> answers;
};

inline const QString kMember = QStringLiteral("member-1");

// A day-long session of the member, from the seeds' time.
inline std::shared_ptr<const AuthSession> memberSession()
{
    return std::make_shared<const AuthSession>(
        AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                    AuthIdentity{kMember, QStringLiteral("dara@example.com"), QString()},
                    QDateTime::fromMSecsSinceEpoch(kSeedTimeMs, Qt::UTC).addDays(1)});
}

// The member's catalogue holding that one account, active.
inline AccountCatalog memberCatalog(const DezAccountRef &account)
{
    return AccountCatalog{kMember, {account}, true, false};
}

} // namespace dez::fuzz
