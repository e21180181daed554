#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// What the bot screen derives from one "/api/bots" answer for one account and Bot. A plain value:
// the screen rebuilds it from its state whenever it needs a figure.
struct BotWorkspaceModel {
    QJsonObject bots;
    QString accountId;
    QString botId;
    // The store's presentation settings (its "tavio", "semi" and "semiFields"), and how their
    // text wrote its keys.
    QJsonObject presentation;
    JsonKeyOrder presentationOrder;

    // The first licence of the account and Bot, empty when none.
    QJsonObject license() const;
    // The licence's access, else the matching eligibility entry; empty when none.
    QJsonObject access() const;
    QJsonObject suite() const;
    QJsonObject configuration() const;
    // The saved draft revision as a whole number, 0 when none.
    qint64 revision() const;
    QJsonObject companyDefaults() const;
    // The account record of "accounts"; empty when none.
    QJsonObject account() const;

    bool allowed() const;
    bool setupOnly() const;
    bool preview = false;
    // The settings form's starting values: presentation defaults, then the saved settings, then
    // (only while nothing is saved) the company preset.
    QJsonObject settingsValues() const;
    // Their keys in their order: each where it first came, the defaults' as their text wrote them.
    QStringList settingsKeys() const;
    // The field list of the settings form: "name", "label", "group".
    QJsonArray settingsSchema() const;
    // A saved setup whose contract or timeframe the screen has changed.
    bool unsavedContract(const QString &symbol, const QString &timeframe) const;
    // Another Bot installed on the account: the licence's account installation, else the first
    // installation of the account that is not this licence; empty when none.
    QJsonObject otherInstallation() const;
    // A licence of the account has its manual engine ready.
    bool compatibleEngine() const;
    // The licence's remote is paired and not disabled.
    bool paired() const;
    bool commandPending() const;
    bool installationInProgress() const;
    // Any installation of the account, or the licence's, is queued, installing or removing.
    bool accountInstalling() const;

    // The symbol and timeframe a load shows: the draft's, else the licence's, else the preset's.
    QString syncedSymbol(const QString &current) const;
    QString syncedTimeframe() const;
};

// The timeframes a Bot runs on.
const QStringList &botTimeframes();

// The licence's saved draft revision as a whole number, 0 when none.
qint64 licenseDraftRevision(const QJsonObject &license);
// The bots answer with a fresh remote link on the licence of that id.
QJsonObject withLicenseRemote(QJsonObject bots, const QString &licenseId, const QJsonObject &remote);

} // namespace dez
