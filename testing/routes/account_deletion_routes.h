#pragma once

#include "testing/server_double.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez::testing {

// The account deletion queue of one member on the server double: GET "/api/account/deletion"
// answers the member's record, POST files a request when the body is exactly the one the client
// must send. A request already held is answered again, so a repeated submission files nothing new.
class AccountDeletionRoutes {
public:
    static constexpr qint64 kDayMs = 86400000;

    AccountDeletionRoutes(ServerDouble &server, QString ownerId, QString email);
    AccountDeletionRoutes(const AccountDeletionRoutes &) = delete;
    AccountDeletionRoutes &operator=(const AccountDeletionRoutes &) = delete;

    QString ownerId;
    QString email;
    int targetDays = 30;
    // The held request: id, status ("requested" or "reviewing") and reviewBy.
    std::optional<QJsonObject> request;
    // Requests filed (a repeat of a held one counts no further).
    int filed = 0;

    QJsonObject record() const;

private:
    DoubleReply file(const LoggedRequest &request);
};

class AccountRoutes;

// The demo member's own account: a sign-in address and join date, a slots summary with capacity,
// membership end and connection states, and an empty deletion queue.
void addOwnAccountDemo(ServerDouble &server, AccountRoutes &accounts, const QString &email);

} // namespace dez::testing
