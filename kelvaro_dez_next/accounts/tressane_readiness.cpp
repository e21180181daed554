/*
 * Condenses the server's JSON state of one account into a label, a sentence, a few flags and a
 * delay until the next check. The keys are read and type-checked first, so a malformed answer
 * throws before a state is chosen. From them follows one term, confirmed, which demands a fresh
 * engine report that agrees with the saved state. A chain of conditions then picks the first state
 * that applies, so its order is the priority of the states.
 */
#include "kelvaro_dez_next/accounts/tressane_readiness.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

namespace dez {

namespace {
// toBool() alone would read a missing key or a 1 as false and hide a broken answer, so the type is
// checked first.
bool flag(const QJsonObject &answer, const char *key)
{
    const QJsonValue value = answer.value(QLatin1String(key));
    if (!value.isBool())
        throw FormatError(QString());
    return value.toBool();
}

bool absentOrNull(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}
} // namespace

TressaneReadiness TressaneReadiness::parse(const QJsonObject &answer)
{
    const bool enabled = flag(answer, "enabled");
    const bool blocked = flag(answer, "blocked");
    const bool engineInstalled = flag(answer, "engineInstalled");
    const bool pending = flag(answer, "pending");
    const bool engineReady = flag(answer, "ready");
    const bool releaseApproved = flag(answer, "releaseApproved");
    const bool runtimeUpdateRequired = flag(answer, "runtimeUpdateRequired");
    const bool supportedCurrency = flag(answer, "supportedCurrency");

    const QJsonValue configuration = answer.value(u"configuration");
    // Null or missing means that nothing is saved yet; a list or text is an error, not an
    // unconfigured account.
    if (!absentOrNull(configuration) && !configuration.isObject())
        throw FormatError(QString());
    const bool configured = configuration.isObject();
    const QJsonObject status = strict::object(answer.value(u"status"));
    // Kept as JSON beside the number, for the comparison with the revision in status.
    const QJsonValue revisionValue = answer.value(u"revision");
    const qint64 revision = strict::count(revisionValue);
    const qint64 nativeProtocol = strict::count(answer.value(u"nativeProtocol"));
    const qint64 requiredProtocol = strict::count(answer.value(u"requiredProtocol"));
    const QJsonValue lastSeenValue = answer.value(u"lastSeen");
    // A missing lastSeen becomes 0, which makes the age the whole time since 1970, far too old to
    // confirm anything.
    const qint64 lastSeen = absentOrNull(lastSeenValue) ? 0 : strict::count(lastSeenValue);

    const qint64 age = DezClock::nowMillis() - lastSeen;
    // releaseApproved is not part of this term, so a state awaiting approval can still be
    // confirmed. A report from the future (age below 0) does not count, and a missing
    // entriesEnabled in status compares unequal instead of throwing.
    const bool confirmed = configured && engineInstalled && engineReady && !pending && !blocked
        && !runtimeUpdateRequired && supportedCurrency && revision > 0 && requiredProtocol >= 2
        && nativeProtocol >= requiredProtocol && sameJson(status.value(u"revision"), revisionValue)
        && status.value(u"entriesEnabled") == QJsonValue(enabled) && age >= 0 && age < kConfirmationMs;

    TressaneReadiness out;
    out.enabled = enabled;
    // Without a configuration there is nothing for the engine to confirm, so entries switched off
    // and no block are enough. With one, its confirmation is needed.
    out.pauseConfirmed = !enabled && !blocked && (!configured || confirmed);
    // A confirmation lasts until the report is 45000 ms old: seen 1000 ms ago gives 44000, seen
    // 44999 ms ago gives 1.
    out.recheckAfter = std::chrono::milliseconds(confirmed ? kConfirmationMs - age : kUnconfirmedRecheckMs);

    // Tested before the missing engine or settings, so a block is reported even when those apply
    // too.
    if (blocked) {
        out.label = QStringLiteral("Needs review");
        out.detail = QStringLiteral("A previous broker result needs review. New entries stay blocked until it is reconciled.");
    } else if (!engineInstalled) {
        out.label = QStringLiteral("Needs setup");
        out.detail = QStringLiteral("Set up this account\u2019s shared trading engine before configuring Tressane For Life.");
    } else if (runtimeUpdateRequired || nativeProtocol < requiredProtocol) {
        out.label = QStringLiteral("Update needed");
        out.detail = QStringLiteral("The installed engine needs the Tressane runtime update before this strategy can be used.");
    } else if (!configured) {
        out.label = QStringLiteral("Needs settings");
        out.detail = QStringLiteral("The engine is installed. Save this account\u2019s Tressane rules, risk and daily limit to continue.");
    } else if (!releaseApproved) {
        out.label = QStringLiteral("Awaiting approval");
        out.detail = QStringLiteral("The saved strategy is waiting for its account-specific release checks. It has not been enabled.");
    } else if (!supportedCurrency) {
        out.label = QStringLiteral("Needs review");
        out.detail = QStringLiteral("This account\u2019s currency needs verification before Tressane can be used.");
    } else if (!confirmed) {
        // What is left here: a pending change, an engine not ready, revision 0, a mismatch with
        // status, a report too old or from the future, or a required protocol below 2.
        out.label = QStringLiteral("Confirming");
        out.detail = QStringLiteral("Waiting for fresh engine confirmation of this account\u2019s exact saved strategy revision and entry setting.");
    } else if (enabled) {
        out.label = QStringLiteral("Active");
        out.detail = QStringLiteral("The engine confirmed automatic entries for this account\u2019s saved Tressane strategy.");
        // Set in the last two branches alone; elsewhere the default false stays.
        out.ready = true;
    } else {
        out.label = QStringLiteral("Paused");
        out.detail = QStringLiteral("The engine confirmed the saved strategy and paused entries. Starting it requires a separate risk review.");
        out.ready = true;
    }
    return out;
}

} // namespace dez
