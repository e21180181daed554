#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace dez::testing {

class AccountRoutes;

// The Dez server's MT5 set-up service on the server double: "/api/accounts/native-setup" (GET the
// saved operation, POST "setup") and "/api/tressane/replay", for the accounts of an AccountRoutes.
// A set-up repeated with the request id of the running operation answers that operation and
// starts nothing; a set-up without a password while one is needed is refused with 400.
class SetupRoutes {
public:
    // One account's operation as the server keeps it.
    struct State {
        QString phase = QStringLiteral("idle"); // idle, or a phase of the operation
        QString operationId;
        QString requestId;
        QString code = QStringLiteral("SETUP_STARTED");
        bool needsPassword = true;
        QString availability = QStringLiteral("ready"); // empty sends no admission
        QString message;
        bool active = false;
        // Each status read moves a running operation one phase on (checking, terminal, bots,
        // verifying, ready), as the demo's host does.
        bool advanceOnRead = false;
    };

    // Installs the routes; neither object may be gone while the server answers.
    SetupRoutes(ServerDouble &server, AccountRoutes &accounts);
    SetupRoutes(const SetupRoutes &) = delete;
    SetupRoutes &operator=(const SetupRoutes &) = delete;

    // By account id; an account of the summary without a state starts idle, asking for a password.
    QHash<QString, State> states;
    // The replay reports by account id, stamped with serverTime when they have none.
    QHash<QString, QJsonObject> replays;
    // The passwords the set-ups carried, in order (what a test checks was or was not sent).
    QList<std::optional<QString>> passwords;

    // The status answer of an account as it would be sent now.
    QJsonObject statusAnswer(const QString &id);
    // A valid replay of one buy signal, for tests that edit it.
    QJsonObject replayAnswer(const QString &id) const;
    static QString uuid(int n); // a fixed lower-case UUID text

private:
    DoubleReply status(const LoggedRequest &request);
    DoubleReply setup(const LoggedRequest &request);
    DoubleReply replay(const LoggedRequest &request) const;
    std::optional<QJsonObject> account(const QString &id) const;

    AccountRoutes *m_accounts;
    int m_operations = 0;
};

// The demo's MT5 set-up: an approved, paid account whose host asks for the MT5 password and then
// walks the operation through its phases, one per read, to ready with trading paused.
void addSetupDemo(ServerDouble &server, AccountRoutes &accounts);

} // namespace dez::testing
