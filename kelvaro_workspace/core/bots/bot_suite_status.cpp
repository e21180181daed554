/*
 * Turns the JSON of a Bot suite or a Bot licence into titles, status lines and yes or no answers.
 * Nothing is stored between calls, but suiteDisplay and suiteStopProgressText read the
 * server-corrected clock, so their results, and those of their callers, can change while the JSON
 * stays the same. The small status helpers map missing or mistyped values to false, empty or none.
 * suiteModuleStatus and botDisplayStatus are chains in which the first match wins, so the order of
 * their checks is their priority. suiteNewer, suiteControlChanged and suiteNeedsReload compare two
 * readings to decide what a fresh one means for the screen.
 */
#include "kelvaro_workspace/core/bots/bot_suite_status.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/tressane/tressane_progress.h"

#include <cmath>

namespace dez {

namespace {
// Only a JSON true counts; 1, "true" and a missing key do not. Where an explicit false has a
// meaning of its own, as with "healthy" and "connected", the code compares with false directly.
bool statusIsTrue(const QJsonObject &map, QStringView key)
{
    return map.value(key) == QJsonValue(true);
}

// A missing key, a value of another type and an empty text all come out as empty, so callers need
// only one check for "none".
QString statusText(const QJsonObject &map, QStringView key)
{
    const QJsonValue value = map.value(key);
    return value.isString() ? value.toString() : QString();
}

// A whole number, or none.
std::optional<qint64> statusWhole(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    // 3.0 gives 3, while 2.5 gives none and is not rounded, so a broken revision cannot match a
    // real one.
    if (!n || std::floor(*n) != *n)
        return std::nullopt;
    return qint64(*n);
}

// Lets a suite without a command take part in the sequence comparison, ranking below every
// positive sequence.
qint64 statusWholeOr0(const QJsonValue &value)
{
    return statusWhole(value).value_or(0);
}

// Makes a reason code readable, so "ACCOUNT_NOT_FLAT" becomes "account not flat".
QString statusWords(const QString &reason)
{
    return QString(reason).replace(u'_', u' ').toLower();
}
} // namespace

bool isTavioBot(const QString &product)
{
    return product == QLatin1String(kQuickScalp) || product == QLatin1String(kSemiAuto);
}

QString suiteModuleTitle(const QString &product)
{
    if (product == QLatin1String(kManualEngine))
        return QStringLiteral("Dar Udada Ziredo");
    if (product == QLatin1String(kQuickScalp))
        return QStringLiteral("TAVIO Rarur Uzore");
    if (product == QLatin1String(kSemiAuto))
        return QStringLiteral("TAVIO Dazo Zuza");
    if (product == QLatin1String(kTressane))
        return QStringLiteral("Tressane for Life");
    return QStringLiteral("Bot");
}

QString suiteModuleName(const QString &product)
{
    if (product == QLatin1String(kManualEngine))
        return QStringLiteral("Dar Udada Ziredo");
    if (product == QLatin1String(kQuickScalp))
        return QStringLiteral("Rarur Uzore");
    if (product == QLatin1String(kSemiAuto))
        return QStringLiteral("Dazo Zuza");
    if (product == QLatin1String(kTressane))
        return QStringLiteral("Tressane");
    return QStringLiteral("Another Bot");
}

// An unknown mode comes back unchanged, and a missing one therefore as empty text.
QString suiteModeWord(const QString &mode)
{
    if (mode == u"active")
        return QStringLiteral("Running");
    if (mode == u"paused")
        return QStringLiteral("Stopped");
    if (mode == u"protect")
        return QStringLiteral("New trades paused");
    if (mode == u"stopping")
        return QStringLiteral("Stopping");
    return mode;
}

SuiteDisplay suiteDisplay(const QJsonObject &suite)
{
    SuiteDisplay d;
    const QJsonValue connected = suite.value(u"connected");
    // An explicit "connected" settles the matter, even when it is false and "ready" is true. Only
    // without it do "ready" and then the age of "lastSeen" decide.
    if (connected.isBool()) {
        d.connected = connected.toBool();
    } else if (statusIsTrue(suite, u"ready")) {
        d.connected = true;
    } else if (statusIsTrue(suite, u"installed")) {
        // "lastSeen" is on the server's clock, so it is judged by the corrected one.
        if (const std::optional<double> seen = number(suite.value(u"lastSeen"))) {
            const double age = double(DezTime::nowMillis()) - *seen;
            // Seen 30000 ms ago still counts as connected, 30001 ms does not. A time up to 5000 ms
            // ahead is accepted, as two clocks never agree exactly. Without "lastSeen" the suite
            // stays offline.
            d.connected = age <= 30000 && age >= -5000;
        }
    }
    // Bad health counts only while connected and only when it is an explicit false. The "protect"
    // mode asks for attention even when the connector is offline.
    d.attention = (d.connected && suite.value(u"healthy") == QJsonValue(false)) || statusText(suite, u"mode") == u"protect";
    if (d.attention) {
        // The suite's own reason goes before that of the command here; suiteRefusalText asks in
        // the opposite order because it explains the command.
        QString reason = statusText(suite, u"nativeReason");
        if (reason.isEmpty())
            reason = statusText(object(suite.value(u"command")), u"reason");
        d.attentionSentence = reason.isEmpty()
            ? QStringLiteral("New entries are paused. Review this Bot before starting it again.")
            : QStringLiteral("New entries are paused (") + statusWords(reason) + QStringLiteral(").");
    }
    d.connectorLine = d.connected ? QStringLiteral("Connector online") : QStringLiteral("Connector offline");
    // Attention is tested first, so a suite in "protect" keeps that headline while offline.
    d.headline = d.attention    ? QStringLiteral("Entries paused · needs attention")
        : d.connected           ? QStringLiteral("Your Bots are installed")
                                : QStringLiteral("Connecting your Bot suite");
    return d;
}

QString suiteModuleStatus(const QJsonObject &suite, const QString &product, const std::optional<QJsonObject> &tressane)
{
    // A module that is not selected ends here, so everything below describes the selected one.
    if (statusText(suite, u"selected") != product)
        return QStringLiteral("Installed · inactive");
    if (statusText(object(suite.value(u"stop")), u"status") == u"needs_attention")
        return QStringLiteral("Stop needs attention");
    // suiteStopProgressText also gives a text for an expired Stop, so that one shows as stopping
    // too. Both Stop checks come before the connection check, so losing the connector does not
    // hide an open Stop.
    if (statusText(suite, u"mode") == u"stopping" || suiteStopProgressText(suite))
        return QStringLiteral("Stopping…");
    if (statusIsTrue(suite, u"pending"))
        return QStringLiteral("Confirming…");
    const SuiteDisplay display = suiteDisplay(suite);
    if (!display.connected)
        return QStringLiteral("Reconnecting connector");
    if (display.attention)
        return QStringLiteral("Selected · needs attention");
    if (product == QLatin1String(kManualEngine))
        return statusIsTrue(suite, u"ready") ? QStringLiteral("Engine online") : QStringLiteral("Checking engine…");
    // Only Tressane goes on from here, since its line comes from its own progress and not from the
    // suite's mode.
    if (product != QLatin1String(kTressane))
        return QStringLiteral("Selected · ") + suiteModeWord(statusText(suite, u"mode"));
    // No progress has been read yet, which is different from progress that gives an unknown label.
    if (!tressane)
        return QStringLiteral("Checking strategy status…");
    // The labels are matched by their exact text, so a label renamed in tressaneEntryLabel would
    // drop to the last line here.
    const QString label = tressaneEntryLabel(*tressane);
    if (label == u"AUTO ON")
        return QStringLiteral("Selected · auto trading on");
    if (label == u"PAUSED")
        return QStringLiteral("Selected · paused");
    if (label == u"NEEDS ATTENTION")
        return QStringLiteral("Selected · needs attention");
    if (label == u"CONFIRMING" || label == u"CONNECTING")
        return QStringLiteral("Confirming strategy status…");
    if (label == u"SET UP")
        return QStringLiteral("Review strategy setup");
    return QStringLiteral("Checking strategy status…");
}

std::optional<QString> suiteStopProgressText(const QJsonObject &suite)
{
    const QJsonObject stop = object(suite.value(u"stop"));
    const QString status = statusText(stop, u"status");
    if (status == u"expired")
        return QStringLiteral("MT5 did not confirm your Stop · the Bot may still trade. Stop it again.");
    // Any other status, or no "stop" at all, means there is no Stop to wait for.
    if (status != u"requested" && status != u"delivered")
        return std::nullopt;
    const std::optional<double> sent = number(stop.value(u"sentAt"));
    // A "sentAt" ahead of the clock is held at 0, and a missing one counts as 0, so both read
    // "just now". Division drops the remainder: 59999 ms is 59 s, and 125 s is 2 min. Minutes are
    // the largest unit, so two hours read as 120 min.
    const qint64 seconds = sent ? std::max<qint64>(0, (DezTime::nowMillis() - qint64(*sent)) / 1000) : 0;
    const QString age = seconds <= 4 ? QStringLiteral("just now")
        : seconds <= 59              ? QString::number(seconds) + QStringLiteral(" s ago")
                                     : QString::number(seconds / 60) + QStringLiteral(" min ago");
    return QStringLiteral("Waiting for MT5 · the Bot may still trade. Stop sent ") + age + u'.';
}

bool suiteOwnTradesOnly(const QJsonObject &suite, const QString &product)
{
    // suiteOwnBook is tested for being present, not for its value, so a book of 0 trades counts.
    return product == QLatin1String(kQuickScalp) && statusText(suite, u"selected") == product
        && (suiteOwnBook(suite) || statusIsTrue(suite, u"liveSettingsReady"));
}

QString suiteRefusalText(const QJsonObject &suite)
{
    // The command's own reason is preferred because it belongs to the refusal; the suite's is a
    // fallback.
    QString reason = statusText(object(suite.value(u"command")), u"reason");
    if (reason.isEmpty())
        reason = statusText(suite, u"nativeReason");
    if (reason.isEmpty())
        return QStringLiteral("no reason given");
    if (reason == u"ACCOUNT_NOT_FLAT")
        return QStringLiteral("trades were open");
    if (reason == u"SETTINGS_MODE_CHANGED")
        return QStringLiteral("the Bot’s mode changed first");
    if (reason == u"RESTART_REQUIRES_START")
        return QStringLiteral("MT5 restarted");
    return statusWords(reason);
}

bool suiteRefusedDraft(const QJsonObject &suite, qint64 revision)
{
    const QJsonObject command = object(suite.value(u"command"));
    // An absent or fractional revision is none, which equals no number, so such a command never
    // matches a draft.
    return statusText(command, u"status") == u"rejected" && statusWhole(command.value(u"revision")) == revision;
}

// Settings count as confirmed in two ways: the last command applied exactly this profile and
// revision, or it was rejected but "confirmedSettings" still names them. A pending suite confirms
// nothing.
bool suiteSettingsConfirmed(const QJsonObject &suite, const QString &product, const QString &profileId, qint64 revision)
{
    if (statusText(suite, u"selected") != product || statusIsTrue(suite, u"pending"))
        return false;
    const QJsonObject command = object(suite.value(u"command"));
    const QString status = statusText(command, u"status");
    if (status == u"applied" && statusText(command, u"profileId") == profileId && statusWhole(command.value(u"revision")) == revision)
        return true;
    const QJsonObject confirmed = object(suite.value(u"confirmedSettings"));
    // After a rejection the bar is higher: "ready" and "healthy" must both be true, the connector
    // online and the mode "protect". A missing "healthy" fails here, though it raises no attention
    // in suiteDisplay.
    return status == u"rejected" && statusIsTrue(suite, u"ready") && statusIsTrue(suite, u"healthy")
        && suiteDisplay(suite).connected && statusText(suite, u"mode") == u"protect"
        && statusText(confirmed, u"product") == product && statusText(confirmed, u"profileId") == profileId
        && statusWhole(confirmed.value(u"revision")) == revision;
}

std::optional<qint64> suiteAppliedResume(const QJsonObject &suite, const QString &product, const QString &profileId)
{
    const QJsonObject resume = object(suite.value(u"resumeApplied"));
    const std::optional<qint64> revision = statusWhole(resume.value(u"revision"));
    // One mismatch is enough to offer no resume: a revision of 0 or less, another product or
    // profile, another selected module, a mode other than "protect", or a change still pending.
    if (!revision || *revision <= 0 || statusText(resume, u"product") != product || statusText(resume, u"profileId") != profileId
        || statusText(suite, u"selected") != product || statusText(suite, u"mode") != u"protect" || statusIsTrue(suite, u"pending"))
        return std::nullopt;
    return revision;
}

bool suiteNewer(const QJsonObject &incoming, const QJsonObject &shown)
{
    // Sequences of two engines cannot be compared, so a reading from another engine is taken at
    // once.
    if (statusText(incoming, u"engineId") != statusText(shown, u"engineId"))
        return true;
    const qint64 in = statusWholeOr0(object(incoming.value(u"command")).value(u"sequence"));
    const qint64 was = statusWholeOr0(object(shown.value(u"command")).value(u"sequence"));
    // The sequence outranks the time: an incoming 7 loses to a shown 8 even if it was seen later.
    if (in != was)
        return in > was;
    // Equal times replace the shown suite, so a repeated reading is accepted. A missing time
    // counts as 0.
    return number(incoming.value(u"lastSeen")).value_or(0) >= number(shown.value(u"lastSeen")).value_or(0);
}

// A new "lastSeen" alone is no change here, so ordinary polling leaves the outcome sentence in
// place.
bool suiteControlChanged(const QJsonObject &before, const QJsonObject &after)
{
    const QJsonObject a = object(before.value(u"command"));
    const QJsonObject b = object(after.value(u"command"));
    for (QStringView key : {u"id", u"sequence", u"status"}) {
        if (!sameJson(a.value(key), b.value(key)))
            return true;
    }
    return !sameJson(before.value(u"mode"), after.value(u"mode"))
        || !sameJson(before.value(u"selected"), after.value(u"selected"));
}

bool suiteNeedsReload(const QJsonObject &before, const QJsonObject &after)
{
    for (QStringView key : {u"mode", u"ready", u"nativeReason", u"selected"}) {
        if (!sameJson(before.value(key), after.value(key)))
            return true;
    }
    // Only the end of a pending change counts; its beginning does not ask for a reload.
    return statusIsTrue(before, u"pending") && !statusIsTrue(after, u"pending");
}

// Installation phases come first, then an installation error, the pairing, the last command, the
// connection and finally the mode. A Bot being removed thus reads "Removing" even if it is still
// paired and running.
QString botDisplayStatus(const QJsonObject &profile)
{
    const QJsonObject installation = object(profile.value(u"installation"));
    const QString phase = statusText(installation, u"phase");
    if (phase == u"queued")
        return QStringLiteral("Queued");
    if (phase == u"installing")
        return QStringLiteral("Installing");
    if (phase == u"removing")
        return QStringLiteral("Removing");
    if (phase == u"removed")
        return QStringLiteral("Removed");
    if (!statusText(installation, u"errorCode").isEmpty())
        return QStringLiteral("Needs attention");
    const QJsonObject remote = object(profile.value(u"remote"));
    if (!statusIsTrue(remote, u"paired"))
        return QStringLiteral("Not installed");
    const QJsonObject command = object(remote.value(u"command"));
    const QString status = statusText(command, u"status");
    // An unanswered command is shown by what it will do, ahead of the connection and the mode,
    // which may still describe the time before it.
    if (status == u"requested" || status == u"delivered") {
        const QString action = statusText(command, u"action");
        if (action == u"start" || action == u"resume")
            return QStringLiteral("Starting");
        if (action == u"stop")
            return QStringLiteral("Stopping");
        if (action == u"pause")
            return QStringLiteral("Pausing entries");
        return QStringLiteral("Unconfirmed");
    }
    if (status == u"rejected" || status == u"expired")
        return QStringLiteral("Needs attention");
    // Needs an explicit false; when "connected" is missing, the mode decides.
    if (remote.value(u"connected") == QJsonValue(false))
        return QStringLiteral("Offline");
    // Every mode but "active", a missing one included, reads as "Paused".
    return statusText(remote, u"mode") == u"active" ? QStringLiteral("Running") : QStringLiteral("Paused");
}

} // namespace dez
