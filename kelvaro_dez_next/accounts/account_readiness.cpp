/*
 * Merges the account catalog and four server answers into one Readiness stamped with the device
 * clock. parse() first proves that the answers belong to the account, then gathers licences and
 * installations, checks server times, dates the connector and derives the flags, with later steps
 * building on earlier results. A malformed or foreign answer ends it with FormatError, while a
 * well-formed but unfavourable one only leaves flags false. fresh(), passed() and pilotVerified()
 * later weigh that record against the clock, so a record whose checks passed stops passing once it
 * is too old.
 */
#include "kelvaro_dez_next/accounts/account_readiness.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace dez {

namespace {
const QString kEngine = QStringLiteral("dar-udada-ziredo");
const QString kTressane = QStringLiteral("tressane");

bool textIs(const QJsonValue &value, const QString &text)
{
    return value.isString() && value.toString() == text;
}

// An absent value is not false here, though toBool() alone would say so.
bool isFalse(const QJsonValue &value)
{
    return value.isBool() && !value.toBool();
}

// A nested map that may be left out: null or absent reads as empty, any other non-map fails.
QJsonObject optionalObject(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return QJsonObject();
    return strict::object(value);
}

QJsonValue nullWhenMissing(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

bool belongsTo(const QJsonObject &entry, const DezAccount &account)
{
    return entry.value(u"accountId") == QJsonValue(account.id);
}

// Measured both ways and inclusive: a serverTime 30000 ms off passes, 30001 ms fails. A missing or
// non-integer time fails in strict::count with the empty message instead.
void checkCurrent(const QJsonObject &answer, qint64 now)
{
    const qint64 serverTime = strict::count(answer.value(u"serverTime"));
    if (std::llabs(now - serverTime) > Readiness::kClockWindowMs)
        throw FormatError(QStringLiteral("Account response is not current"));
}

QString moduleName(const QString &id)
{
    for (const AccountModule &module : accountModules()) {
        if (module.id == id)
            return module.name;
    }
    return QStringLiteral("Selected Bot");
}
} // namespace

const QList<AccountModule> &accountModules()
{
    // parse() walks this list in order and reads the engine's result in the Tressane step, so the
    // engine has to come before it.
    static const QList<AccountModule> modules = {
        {kEngine, QStringLiteral("Manual Trading")},
        {QStringLiteral("tavio-quick-scalp"), QStringLiteral("TAVIO Rarur Uzore")},
        {QStringLiteral("tavio-semi-auto"), QStringLiteral("TAVIO Dazo Zuza")},
        {kTressane, QStringLiteral("Tressane For Life")},
    };
    return modules;
}

bool Readiness::fresh() const
{
    // A device clock set back is no reason to trust an old reading longer.
    const qint64 elapsed = checkedAt.msecsTo(deviceNow());
    // msecsTo() gives 0 for an invalid time, hence the separate validity check. The end is
    // exclusive: with freshFor 28000, an age of 27999 is fresh and 28000 is not.
    return checkedAt.isValid() && elapsed >= 0 && elapsed < freshFor.count();
}

bool Readiness::pilotVerified() const
{
    if (passed())
        return true;
    // checksPassed asks for a confirmed pause; this second way in asks for an enabled Tressane
    // instead, with every module confirmed. value() gives false for an id the map lacks.
    const bool allModules = std::all_of(accountModules().begin(), accountModules().end(),
                                        [this](const AccountModule &m) { return modules.value(m.id); });
    return fresh() && paidAccess && mt5Connected && engineReady && connectorVerified && installationCount == 1
        && allModules && tressane.ready && tressane.enabled;
}

Readiness Readiness::parse(const DezAccountRef &accountRef, const QJsonObject &bots, const AccountCatalog &catalog,
                           const QJsonObject &mt5, const QJsonObject &tressaneAnswer, const QJsonObject &setup)
{
    if (!accountRef)
        throw FormatError(QString());
    const DezAccount &account = *accountRef;

    // 1-2: every answer is this account's
    strict::exactAccount(setup, account);
    strict::exactAccount(mt5, account);
    strict::exactAccount(tressaneAnswer, account);
    const QList<QJsonObject> listed = strict::objects(bots.value(u"accounts"), 100);
    const QJsonObject *own = nullptr;
    int ownCount = 0;
    for (const QJsonObject &entry : listed) {
        if (entry.value(u"id") == QJsonValue(account.id)) {
            own = &entry;
            ++ownCount;
        }
    }
    if (ownCount != 1)
        throw FormatError(QStringLiteral("Account identity mismatch"));
    strict::exactAccount(*own, account);

    // 3: licences
    QSet<QString> licensedBots;
    QJsonObject engineLicense;
    for (const QJsonObject &license : strict::objects(bots.value(u"licenses"), 400)) {
        // Skipped before botId is read, so a bad botId in another account's licence does not fail
        // this one.
        if (!belongsTo(license, account))
            continue;
        const QString botId = strict::textValue(license.value(u"botId"));
        if (licensedBots.contains(botId))
            throw FormatError(QString());
        licensedBots.insert(botId);
        // Without an engine licence this object stays empty; the reads below then find nothing,
        // and engineReady and connectorVerified stay false.
        if (botId == kEngine)
            engineLicense = license;
    }

    // 4: installations
    QList<QJsonObject> installations;
    for (const QJsonObject &installation : strict::objects(bots.value(u"accountInstallations"), 400)) {
        // Every phase is kept, because the count itself matters: a second installation, whatever
        // its phase, means the engine does not count as installed.
        if (belongsTo(installation, account))
            installations.append(installation);
    }
    // The size test goes first, as first() must not be called on an empty list.
    const bool engineInstalled = installations.size() == 1 && textIs(installations.first().value(u"phase"), QStringLiteral("ready"))
        && textIs(installations.first().value(u"product"), kEngine)
        && sameJson(nullWhenMissing(installations.first().value(u"botId")), nullWhenMissing(engineLicense.value(u"id")));

    // 5: the remote link and its suite
    const QJsonObject remote = optionalObject(engineLicense.value(u"remote"));
    const QJsonObject suite = optionalObject(remote.value(u"suite"));

    // 6: server times
    const qint64 now = DezClock::nowMillis();
    checkCurrent(mt5, now);
    // Has to pass before the bots time is read below with toInteger(), which would turn a wrong
    // type into 0.
    checkCurrent(bots, now);
    checkCurrent(tressaneAnswer, now);

    // 7: connector age, counted on the bots answer's clock
    const qint64 botsTime = bots.value(u"serverTime").toInteger();
    // Time gone by since the server wrote the bots answer, 0 when its clock is ahead. With that
    // answer 20000 ms old and lastSeen 5000 ms before its serverTime, age becomes 25000.
    const qint64 lag = std::clamp<qint64>(now - botsTime, 0, kConnectorWindowMs);
    // The default is already too old, so a connector without a usable lastSeen is never verified.
    qint64 age = kConnectorWindowMs;
    const QJsonValue suiteSeen = suite.value(u"lastSeen");
    if (isJsonInteger(suiteSeen))
        age = lag + botsTime - strict::count(suiteSeen);

    // 8
    const QJsonValue generation = suite.value(u"generation");
    // All conditions must hold at once. A missing disabled passes but a missing pending does not,
    // remote and suite must name the same non-empty generation, and age runs from 0 to 29999; a
    // negative age, a connector seen in the future, fails.
    const bool connectorVerified = engineInstalled && strict::isTrue(remote.value(u"paired"))
        && strict::isTrue(remote.value(u"connected")) && !strict::isTrue(remote.value(u"disabled"))
        && sameJson(suite.value(u"protocol"), QJsonValue(1)) && strict::isTrue(suite.value(u"installed"))
        && strict::isTrue(suite.value(u"ready")) && strict::isTrue(suite.value(u"healthy"))
        && strict::isTrue(suite.value(u"connected")) && isFalse(suite.value(u"pending")) && generation.isString()
        && !generation.toString().isEmpty() && generation == remote.value(u"generation") && age >= 0
        && age < kConnectorWindowMs;

    // 9-11
    const QJsonValue modulesValue = suite.value(u"modules");
    const QJsonArray suiteModules = modulesValue.isArray() ? modulesValue.toArray() : QJsonArray();
    const auto suiteLists = [&suiteModules](const QString &id) { return suiteModules.contains(QJsonValue(id)); };
    const QList<QJsonObject> eligibility = strict::objects(bots.value(u"eligibility"), 400);
    const TressaneReadiness tressane = TressaneReadiness::parse(tressaneAnswer);

    // 12: modules in their fixed order
    const bool accessAllowed = strict::isTrue(mt5.value(u"accessAllowed"));
    const bool paidAccess = catalog.active && account.approved && account.slotActive && accessAllowed;
    QMap<QString, bool> confirmed;
    bool incomplete = false;
    for (const AccountModule &module : accountModules()) {
        QList<QJsonObject> entries;
        for (const QJsonObject &entry : eligibility) {
            if (belongsTo(entry, account) && entry.value(u"botId") == QJsonValue(module.id))
                entries.append(entry);
        }
        if (entries.size() > 1)
            throw FormatError(QString());
        // Tressane takes no permission from its eligibility entry and never sets incomplete; it
        // rests on its own answer, the connector, the engine row and paid access.
        if (module.id == kTressane) {
            confirmed.insert(module.id, tressane.ready && connectorVerified && suiteLists(module.id)
                                            && confirmed.value(kEngine) && paidAccess);
            continue;
        }
        const bool allowed = entries.size() == 1 && strict::isTrue(entries.first().value(u"allowed"));
        // A refusal has to bring its reason as text of at most 1000 code units; the text is
        // checked and then dropped.
        if (entries.size() == 1 && !allowed)
            strict::textValue(entries.first().value(u"reason"), 1000);
        const bool moduleConfirmed = allowed && connectorVerified && suiteLists(module.id);
        // Only a module that is allowed yet unconfirmed is incomplete. One that is refused or has
        // no entry stays unconfirmed without setting this flag.
        incomplete = incomplete || (allowed && !moduleConfirmed);
        confirmed.insert(module.id, moduleConfirmed);
    }

    // 13-16
    const QJsonObject manualEngine = optionalObject(engineLicense.value(u"manualEngine"));
    const bool engineReady = engineInstalled && strict::isTrue(manualEngine.value(u"ready"))
        && strict::isTrue(remote.value(u"connected"));
    const QJsonValue connectionValue = mt5.value(u"connection");
    const bool hasConnection = !(connectionValue.isUndefined() || connectionValue.isNull());
    const QJsonObject connection = hasConnection ? strict::object(connectionValue) : QJsonObject();
    const bool listedUsable = std::any_of(catalog.accounts.begin(), catalog.accounts.end(), [&](const DezAccountRef &a) {
        return a->id == account.id && a->approved && a->slotActive;
    });
    const bool mt5Connected = catalog.active && accessAllowed && hasConnection
        && textIs(connection.value(u"state"), QStringLiteral("connected"))
        && textIs(setup.value(u"state"), QStringLiteral("complete")) && listedUsable;
    const QJsonValue mode = suite.value(u"mode");
    const bool automationPaused = connectorVerified && textIs(mode, QStringLiteral("paused")) && tressane.pauseConfirmed;

    // 17
    QString automationStatus;
    // The order decides: an enabled Tressane wins over any suite mode. A paused mode without
    // Tressane's own pause confirmation ends in the last branch.
    if (tressane.enabled) {
        automationStatus = QStringLiteral("Tressane automation is enabled");
    } else if (connectorVerified && textIs(mode, QStringLiteral("active"))) {
        const QJsonValue selected = suite.value(u"selected");
        automationStatus = moduleName(selected.isString() ? selected.toString() : QString()) + QStringLiteral(" is active");
    } else if (connectorVerified && textIs(mode, QStringLiteral("protect"))) {
        automationStatus = QStringLiteral("Protection mode");
    } else if (automationPaused) {
        automationStatus = QStringLiteral("Automation paused");
    } else {
        automationStatus = QStringLiteral("Automation status needs verification");
    }

    // 18-20
    const qint64 connectorWindow = connectorVerified ? std::clamp<qint64>(kConnectorWindowMs - age, 1, kConnectorWindowMs)
                                                     : kConnectorWindowMs;
    // Checked for type and length only; the title is not kept.
    strict::textValue(setup.value(u"title"), 300);

    Readiness out;
    out.account = accountRef;
    out.paidAccess = paidAccess;
    out.mt5Connected = mt5Connected;
    out.engineReady = engineReady;
    out.connectorVerified = connectorVerified;
    out.automationStatus = automationStatus;
    out.setupDetail = strict::textValue(setup.value(u"detail"), 2000);
    out.modules = confirmed;
    out.tressane = tressane;
    out.installationCount = int(installations.size());
    out.checkedAt = deviceNow();
    // The shorter of two limits. A verified connector aged 2000 ms leaves 28000; an unverified one
    // gives the full 30000, so it does not shorten the lifetime.
    out.freshFor = std::chrono::milliseconds(std::min(connectorWindow, qint64(tressane.recheckAfter.count())));

    // 21
    const bool allListed = std::all_of(accountModules().begin(), accountModules().end(),
                                       [&](const AccountModule &m) { return suiteLists(m.id); });
    // allListed asks for every module in the suite's list, also one without an eligibility entry,
    // which incomplete lets through.
    out.checksPassed = paidAccess && mt5Connected && engineReady && connectorVerified && automationPaused
        && confirmed.value(kEngine) && !incomplete && allListed;
    return out;
}

} // namespace dez
