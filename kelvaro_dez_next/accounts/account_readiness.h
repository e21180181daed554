#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/accounts/tressane_readiness.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>

namespace dez {

// One of the bot modules that a set-up prepares.
struct AccountModule {
    QString id;
    QString name;
};

// The four modules in their fixed order: the Tressane row depends on the first.
const QList<AccountModule> &accountModules();

// One verified picture of an account: paid access, MT5 connection, trading engine, shared
// connector, bot modules and the Tressane module. It never changes; it only ages, and is fresh
// for freshFor after checkedAt on the device clock.
struct Readiness {
    static constexpr qint64 kConnectorWindowMs = 30000;
    static constexpr qint64 kClockWindowMs = 30000;

    DezAccountRef account;
    bool paidAccess = false;
    bool mt5Connected = false;
    bool engineReady = false;
    bool connectorVerified = false;
    bool checksPassed = false;
    QString automationStatus;
    QString setupDetail;
    QMap<QString, bool> modules; // module id -> confirmed
    TressaneReadiness tressane;
    int installationCount = 0;
    QDateTime checkedAt;
    std::chrono::milliseconds freshFor{0};

    bool fresh() const;
    bool passed() const { return fresh() && checksPassed; }
    // Also admits a fresh state in which Tressane runs its automatic entries.
    bool pilotVerified() const;

    // The last four arguments are the four answers. Throws FormatError: empty message, "Account
    // identity mismatch", or "Account response is not current" for the clock window.
    static Readiness parse(const DezAccountRef &account, const QJsonObject &bots, const AccountCatalog &catalog,
                           const QJsonObject &mt5, const QJsonObject &tressane, const QJsonObject &setup);
};

} // namespace dez
