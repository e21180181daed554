#pragma once

#include "kelvaro_dez_next/accounts/account_readiness.h"
#include "kelvaro_dez_next/accounts/dez_account.h"

#include <QCoroTask>

#include <memory>

namespace dez {

struct AuthSession;
class DezTransport;

// The Dez app's client for the member's broker accounts, on the request gate. It keeps nothing
// between calls, so one client serves any number of overlapping calls. Every failure is an
// AuthFailure with a sentence for the member.
class DezAccountApi {
public:
    // The gate must outlive the client and every call it started.
    explicit DezAccountApi(const DezTransport &transport);

    // The member's verified account list.
    QCoro::Task<AccountCatalog> accounts(std::shared_ptr<const AuthSession> session) const;
    // The readiness of one of the catalog's own accounts, read from four answers at once.
    QCoro::Task<Readiness> readiness(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                     DezAccountRef account) const;

private:
    const DezTransport *m_transport;
};

} // namespace dez
