/*
 * Turns the server's JSON answer about an account's set-up into a NativeSetupProgress, or throws
 * FormatError at the first rule it breaks. read() checks the account and the clock first, then the
 * operation, the admission, the modules and the flags, and last the rules that tie these together,
 * so a caller gets a whole value or none. Times sent by the server are compared with DezClock,
 * while the age of the answer is measured with deviceNow(). following() and fresh() judge only the
 * fields that read() filled.
 */
#include "kelvaro_dez_next/setup/native_setup_progress.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/accounts/account_readiness.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QSet>

namespace dez {

namespace {
// Without a message the error carries an empty text, unless a catch block further up replaces it
// with a sentence of its own.
[[noreturn]] void refuse(const char *message = "")
{
    throw FormatError(QString::fromLatin1(message));
}

// Stricter than isJsonInteger(), as it also turns down negative numbers.
bool jsonInteger(const QJsonValue &value)
{
    return isJsonInteger(value) && value.toInteger() >= 0;
}

bool uuidText(const QString &text)
{
    return setupUuid().match(text).hasMatch();
}

// An optional id of the operation: absent, or a strict text that is a lower-case UUID.
std::optional<QString> optionalUuid(const QJsonObject &operation, const char *key, const char *message = "")
{
    const QJsonValue value = operation.value(QLatin1String(key));
    // Only a missing key counts as absent. A JSON null is a value and goes on to the text check.
    if (value.isUndefined())
        return std::nullopt;
    QString text;
    // The reader's own error is replaced, so a wrong type and a wrong form both end in the
    // caller's message.
    try {
        text = strict::textValue(value);
    } catch (const FormatError &) {
        refuse(message);
    }
    if (!uuidText(text))
        refuse(message);
    return text;
}

bool boolValue(const QJsonValue &value)
{
    if (!value.isBool())
        refuse();
    return value.toBool();
}
} // namespace

const QRegularExpression &setupUuid()
{
    // Anchored, so the whole text must match and a UUID inside a longer text does not. Built once,
    // on the first call.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}")));
    return form;
}

bool NativeSetupProgress::following() const
{
    // An idle record has no operation and its phase "idle" is not in this list, so the test of
    // operationId is what makes it false.
    return operationId && phase != u"ready" && phase != u"attention" && phase != u"credentials";
}

bool NativeSetupProgress::fresh() const
{
    // Whole seconds are compared: 24999 ms gives 24 and is recent, 25000 ms gives 25 and is not.
    if (checkedAt.msecsTo(deviceNow()) / 1000 >= kFreshForMs / 1000)
        return false;
    if (!ready)
        return true;
    const qint64 now = DezClock::nowMillis();
    // A ready record has two more limits, and the earlier one ends it. With validUntil 5000 ms
    // ahead it stops being fresh after 5 seconds, although the answer itself is still recent.
    return now - verifiedAt < kClockWindowMs && now < validUntil;
}

NativeSetupProgress NativeSetupProgress::read(const DezAccountRef &account, const QJsonObject &answer)
{
    if (!account)
        refuse();
    strict::exactAccount(answer, *account);
    NativeSetupProgress out;
    out.account = account;

    if (!(isJsonInteger(answer.value(u"protocol")) && answer.value(u"protocol").toInteger() == 1))
        refuse("Setup status is not current.");
    const QJsonValue serverTime = answer.value(u"serverTime");
    const qint64 now = DezClock::nowMillis();
    // The difference counts in both directions: 30000 ms passes, 30001 ms is refused. The same now
    // serves the acknowledgement check below, so both judge one moment.
    if (!jsonInteger(serverTime) || qAbs(serverTime.toInteger() - now) > kClockWindowMs)
        refuse("Setup status is not current.");

    const QJsonValue operationValue = answer.value(u"operation");
    if (!operationValue.isUndefined()) {
        const QJsonObject operation = strict::object(operationValue);
        static const QSet<QString> phases = {QStringLiteral("checking"), QStringLiteral("credentials"),
                                             QStringLiteral("terminal"), QStringLiteral("bots"),
                                             QStringLiteral("verifying"), QStringLiteral("ready"),
                                             QStringLiteral("attention")};
        // A bare refuse() in here, or an error from the text reader, comes out as the one sentence
        // of the catch below.
        try {
            const QString id = strict::textValue(operation.value(u"id"));
            if (!uuidText(id))
                refuse();
            out.operationId = id;
            out.phase = strict::textValue(operation.value(u"phase"));
        } catch (const FormatError &) {
            refuse("Invalid setup operation.");
        }
        if (!phases.contains(out.phase))
            refuse("Invalid setup operation.");
        static const QRegularExpression codeForm(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z_]{1,80}")));
        out.code = strict::textValue(operation.value(u"code"));
        // One to 80 capitals or underscores, so an operation with an empty code is refused.
        if (!codeForm.match(out.code).hasMatch())
            refuse();
        out.verifiedAt = strict::count(operation.value(u"verifiedAt"));
        out.validUntil = strict::count(operation.value(u"validUntil"));
        // Called for the check alone: the ids are not kept, but a malformed one refuses the
        // answer.
        optionalUuid(operation, "provisionId");
        optionalUuid(operation, "installationId");
        out.generation = optionalUuid(operation, "generation");
        out.completedGeneration = optionalUuid(operation, "completedGeneration", "Invalid completed setup generation.");
    }

    // Required: a missing key is not a bool and is refused, unlike "active" below.
    out.needsPassword = boolValue(answer.value(u"needsPassword"));

    const QJsonValue admissionValue = answer.value(u"admission");
    // Without an admission the defaults stand: available, with an empty message.
    if (!admissionValue.isUndefined()) {
        static const QSet<QString> availabilities = {QStringLiteral("ready"), QStringLiteral("load"), QStringLiteral("full"),
                                                     QStringLiteral("offline"), QStringLiteral("unsupported")};
        try {
            const QJsonObject admission = strict::object(admissionValue);
            const QString availability = strict::textValue(admission.value(u"availability"));
            if (!availabilities.contains(availability))
                refuse();
            out.available = boolValue(admission.value(u"ready"));
            // Both fields state the same fact and must agree; "full" together with ready true is
            // refused.
            if (out.available != (availability == u"ready"))
                refuse();
            out.availabilityMessage = strict::textValue(admission.value(u"message"), 600);
        } catch (const FormatError &) {
            refuse("Invalid setup availability.");
        }
        // Stands after the try block, so that its own sentence is not replaced by the one in the
        // catch.
        if (!out.available && out.needsPassword)
            refuse("Unavailable host cannot request a password.");
    }

    const QList<QJsonObject> modules = strict::objects(answer.value(u"modules"), 4);
    if (modules.size() != 4)
        refuse();
    for (const QJsonObject &module : modules) {
        const QString id = strict::textValue(module.value(u"id"));
        // A repeated id would overwrite the first entry in the map and hide that a module is
        // absent.
        if (out.installed.contains(id))
            refuse();
        out.installed.insert(id, boolValue(module.value(u"installed")));
    }
    // The count alone is not enough: three known modules and an unknown one also make four.
    for (const AccountModule &known : accountModules()) {
        if (!out.installed.contains(known.id))
            refuse();
    }

    out.ready = boolValue(answer.value(u"ready"));
    out.paused = boolValue(answer.value(u"paused"));
    const QJsonValue activeValue = answer.value(u"active");
    if (!activeValue.isUndefined())
        out.active = boolValue(activeValue);

    if (out.ready) {
        const char *missing = "Native acknowledgement is missing.";
        // Exactly one of paused and active must hold. At now = 100000, validUntil may be 100001 to
        // 130000 and verifiedAt 70001 to 100000.
        bool acknowledged = out.phase == u"ready" && out.paused != out.active && out.generation
            && out.validUntil > now && out.validUntil - now <= kClockWindowMs && now - out.verifiedAt >= 0
            && now - out.verifiedAt < kClockWindowMs;
        // Only an active set-up must have completed its current generation; a paused one may name
        // another. generation is known to be set here, so two absent values cannot pass as equal.
        if (acknowledged && out.active)
            acknowledged = out.completedGeneration == out.generation;
        for (auto it = out.installed.begin(); acknowledged && it != out.installed.end(); ++it)
            acknowledged = it.value();
        if (!acknowledged)
            refuse(missing);
    }
    // The acknowledgement above demands the phase "ready" when the flag is set; this is the
    // reverse, so the two always go together.
    if (out.phase == u"ready" && !out.ready)
        refuse();
    if (!out.ready && (out.paused || out.active))
        refuse();

    // Stamped once every check has passed; fresh() counts the age from here.
    out.checkedAt = deviceNow();
    return out;
}

} // namespace dez
