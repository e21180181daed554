#include "kelvaro_dez_next/accounts/dez_account_api.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"

#include <array>
#include <exception>
#include <optional>

namespace dez {

namespace {
const QString kSessionExpired = QStringLiteral("Your session expired. Sign in again.");
const QString kListUnverified = QStringLiteral("Dez could not verify this account list. Refresh before continuing.");
const QString kForeignAccount = QStringLiteral("Choose an account from your current workspace.");
const QString kMismatch = QStringLiteral("The account or connector details did not match. Refresh before continuing.");

void checkSession(const std::shared_ptr<const AuthSession> &session)
{
    if (!session || !session->valid())
        throw AuthFailure(kSessionExpired, QString(), 401);
}

DezRequest memberRead(const AuthSession &session, const QString &accountId = QString())
{
    DezRequest request;
    request.credential = session.credential;
    if (!accountId.isNull())
        request.query.insert(QStringLiteral("accountId"), accountId);
    return request;
}

// One of the four reads of a readiness, with the order in which it ended.
struct Settled {
    std::optional<DezResponse> response;
    std::exception_ptr failure;
    int arrival = 0;
};

QCoro::Task<Settled> settle(QCoro::Task<DezResponse> reading, std::shared_ptr<int> arrivals)
{
    Settled out;
    try {
        DezResponse response = co_await std::move(reading);
        out.response.emplace(std::move(response));
    } catch (...) {
        // Kept, not dropped: the caller reports the first failure to arrive.
        out.failure = std::current_exception();
    }
    out.arrival = ++*arrivals;
    co_return out;
}
} // namespace

DezAccountApi::DezAccountApi(const DezTransport &transport)
    : m_transport(&transport)
{
}

QCoro::Task<AccountCatalog> DezAccountApi::accounts(std::shared_ptr<const AuthSession> session) const
{
    checkSession(session);
    const DezTransport *transport = m_transport;
    std::optional<DezResponse> answer;
    try {
        auto reading = transport->request(QStringLiteral("/api/accounts/summary"), memberRead(*session));
        DezResponse response = co_await std::move(reading);
        answer.emplace(std::move(response));
    } catch (const FormatError &) {
        throw AuthFailure(kListUnverified);
    }
    // A session that ran out while the list travelled gives no list.
    checkSession(session);
    try {
        co_return AccountCatalog::parse(answer->data, *session);
    } catch (const FormatError &) {
        throw AuthFailure(kListUnverified);
    }
}

QCoro::Task<Readiness> DezAccountApi::readiness(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                DezAccountRef account) const
{
    checkSession(session);
    if (catalog.ownerId != session->identity.id || !catalog.holds(account))
        throw AuthFailure(kForeignAccount);

    const DezTransport *transport = m_transport;
    auto arrivals = std::make_shared<int>(0);
    // Started together; each runs on until its answer or failure arrives.
    auto setupRead = settle(transport->request(QStringLiteral("/api/accounts/setup"), memberRead(*session, account->id)), arrivals);
    auto mt5Read = settle(transport->request(QStringLiteral("/api/mt5"), memberRead(*session, account->id)), arrivals);
    auto botsRead = settle(transport->request(QStringLiteral("/api/bots"), memberRead(*session)), arrivals);
    auto tressaneRead = settle(transport->request(QStringLiteral("/api/tressane"), memberRead(*session, account->id)), arrivals);
    // Bound to named values: g++ 12 may destroy a temporary inside a co_await expression twice.
    Settled setupDone = co_await std::move(setupRead);
    Settled mt5Done = co_await std::move(mt5Read);
    Settled botsDone = co_await std::move(botsRead);
    Settled tressaneDone = co_await std::move(tressaneRead);
    const std::array<const Settled *, 4> settled = {&setupDone, &mt5Done, &botsDone, &tressaneDone};

    const Settled *first = nullptr;
    for (const Settled *one : settled) {
        if (one->failure && (!first || one->arrival < first->arrival))
            first = one;
    }
    if (first) {
        try {
            std::rethrow_exception(first->failure);
        } catch (const FormatError &) {
            throw AuthFailure(kMismatch);
        }
    }

    checkSession(session);
    try {
        co_return Readiness::parse(account, botsDone.response->data, catalog, mt5Done.response->data,
                                   tressaneDone.response->data, setupDone.response->data);
    } catch (const FormatError &) {
        throw AuthFailure(kMismatch);
    }
}

} // namespace dez
