#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

class DezStore;

// The broker catalogue lists the broker and, for it, exactly this server (same case, untrimmed).
bool hasSelectedServer(const QString &broker, const QString &server);

// The slot entry of the store's account in the "account-slots" view; empty when none.
QJsonObject slotEntry(DezStore *store);

// What the MT5 connection section derives from one answer of GET /api/mt5.
struct Mt5Connection {
    QString broker;
    QString login;
    QString server;      // as sent back in requests: the view's, else the selected account's
    QString title;       // "Exness · #81234567", "Choose an approved trading account"
    QString serverLine;  // the server, else "—"
    QString note;
    QString stateLabel;  // of connection.state, else of pilotConnection.state
    bool ownProvider = false;
    bool terminalActive = false;
    bool slotHeld = false;
    bool credentialsAgain = false;
    bool savedLogin = false;
    bool canDisconnect = false;
    QString retrySetupId;
    bool formShown = false;

    // `connectSent` and whether the view's answer is a newer one than the one held when the
    // last connect was sent.
    static Mt5Connection read(const QJsonObject &answer, const QJsonObject &slot, const QJsonObject &selected,
                              bool connectSent, bool newAnswer);
};

} // namespace dez
