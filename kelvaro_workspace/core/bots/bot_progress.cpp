/*
 * Turns the JSON state of a Bot installation into what the member reads: a title, a detail, a step
 * count out of three and flags, or one sentence on whether MT5 confirmed the settings.
 * botSetupProgress covers the member's own setup, accountEngineProgress a Bot already on the
 * account, and both share the error sentences and the result layout. Each works out a few booleans
 * first and then takes the first matching branch, so the order of the branches is part of the
 * behaviour. Nothing is stored or sent; the result depends only on the arguments.
 */
#include "kelvaro_workspace/core/bots/bot_progress.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>

#include <cmath>
#include <optional>

namespace dez {

namespace {

// Anything but a string reads as empty, so a missing or wrongly typed phase or status matches none
// of the known words and falls to the last branches.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// 7.0 gives 7, while 7.5 gives none. The limit of 9.0e18 lies just below the largest qint64, about
// 9.22e18, so the cast is defined; the negated comparison also turns away infinity.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    // No revision lies past 64 bits: such a number has no whole value to compare.
    if (!n || std::trunc(*n) != *n || !(std::abs(*n) < 9.0e18))
        return std::nullopt;
    return qint64(*n);
}

// Call it only with a non-empty code: the last sentence answers every code not listed, and would
// answer an empty one too. account_not_flat has its own sentence but is not a waiting code, so it
// still asks for attention.
QString errorDetail(const QString &code)
{
    if (code == u"account_not_flat")
        return QStringLiteral("Open positions or pending orders are blocking installation. Your settings are saved. "
                              "Setup resumes after the account is flat.");
    if (code == u"waiting_fresh_account_data")
        return QStringLiteral("Waiting for fresh account data from MT5. Dez retries automatically; do not submit another "
                              "installation.");
    if (code == u"waiting_ea_connection")
        return QStringLiteral("The Bot is installed and is connecting to Dez. Waiting for confirmation of your exact "
                              "settings.");
    if (code == u"waiting_execution_channel")
        return QStringLiteral("The Bot is installed. Verifying its direct trading connection and native engine before "
                              "setup can finish. Dez checks automatically; do not install again.");
    if (code == u"preparation_pending")
        return QStringLiteral("Your installation request is saved. Dez is preparing its secure connection and will retry "
                              "automatically.");
    return QStringLiteral("Dez needs to review this installation. Your settings and paid slot remain saved.");
}

// The total is fixed at 3, so the step lists passed in must have three entries and `completed`
// must lie from 0 to 3. The four flags are adjacent booleans: swapping two compiles without
// complaint.
QJsonObject progress(const QString &title, const QString &detail, int completed, const QJsonArray &steps,
                     bool complete, bool working, bool needsAttention, bool canInstall)
{
    return QJsonObject{{QStringLiteral("title"), title},
                       {QStringLiteral("detail"), detail},
                       {QStringLiteral("completed"), completed},
                       {QStringLiteral("total"), 3},
                       {QStringLiteral("steps"), steps},
                       {QStringLiteral("complete"), complete},
                       {QStringLiteral("working"), working},
                       {QStringLiteral("needsAttention"), needsAttention},
                       {QStringLiteral("canInstall"), canInstall}};
}

// The installation's error code as text (a numeric code too), empty when none.
QString errorCodeOf(const QJsonObject &installation)
{
    return textValue(installation.value(u"errorCode"), QString());
}

// A reason inserted after a space, or nothing.
QString spaced(const QString &reason)
{
    return reason.isEmpty() ? QString() : u' ' + reason;
}

} // namespace

// These are the states that resolve without the member, so both progress functions keep them from
// raising attention by themselves. A code added here also needs a sentence in errorDetail, or the
// member is told that Dez must review the installation.
bool botSetupWaiting(const QString &errorCode)
{
    return errorCode == u"waiting_fresh_account_data" || errorCode == u"waiting_ea_connection"
        || errorCode == u"waiting_execution_channel" || errorCode == u"preparation_pending";
}

// Reads phase, error, remote command and draft revision, reduces them to booleans, and then picks
// title, detail and flags from those. Title and detail are chosen by separate chains whose orders
// differ.
QJsonObject botSetupProgress(const QJsonObject &license, bool compatibleReady)
{
    const QJsonObject setup = object(license.value(u"setup"));
    // A non-empty ready-made setup is returned untouched. The exception is a compatible engine
    // with no account installation on the licence: then the state is worked out below, where
    // compatibleReady makes it confirmed.
    if (!setup.isEmpty() && !(compatibleReady && object(license.value(u"accountInstallation")).isEmpty()))
        return setup;
    const QJsonObject installation = object(license.value(u"installation"));
    const QJsonObject remote = object(license.value(u"remote"));
    const QJsonObject command = object(remote.value(u"command"));
    const QString phase = textOf(installation.value(u"phase"));
    const QString errorCode = errorCodeOf(installation);
    const QJsonValue draftRevision = object(license.value(u"draft")).value(u"revision");
    // A revision that is missing or not a number counts as 0, which means nothing has been saved.
    const bool saved = number(draftRevision).value_or(0) > 0;

    // A disabled remote overrides the phase: with phase "ready" it still counts as removed, and so
    // not as in progress.
    const bool removed = remote.value(u"disabled").toBool(false) || phase == u"removed" || phase == u"cancelled";
    const bool inProgress = !removed && (phase == u"queued" || phase == u"installing" || phase == u"ready");
    const QString status = textOf(command.value(u"status"));
    const std::optional<double> appliedRevision = number(command.value(u"revision"));
    // Without a compatible engine every link must hold: phase ready, paired, connected, command
    // applied, and the applied revision equal to the draft's. Revision 4 applied with draft 5 is
    // not confirmed. The test that appliedRevision has a value is needed because two empty
    // optionals compare equal, so two missing revisions would otherwise pass as a match.
    const bool confirmed = compatibleReady
        || (inProgress && phase == u"ready" && remote.value(u"paired").toBool(false)
            && remote.value(u"connected").toBool(false) && status == u"applied" && appliedRevision
            && appliedRevision == number(draftRevision));
    const bool commandFailed = status == u"rejected" || status == u"expired";
    const bool waiting = botSetupWaiting(errorCode);

    QString title;
    // Confirmation comes first, so an old error code or failed command cannot hide it. Removal
    // comes before failures and errors, and the waiting codes come before the general error title,
    // which would otherwise take them.
    if (confirmed)
        title = QStringLiteral("Installed · connected");
    else if (removed)
        title = QStringLiteral("Installation removed");
    else if (commandFailed)
        title = QStringLiteral("Bot confirmation needs attention");
    else if (errorCode == u"waiting_execution_channel")
        title = QStringLiteral("Verifying trading connection");
    else if (waiting)
        title = errorCode == u"waiting_fresh_account_data" ? QStringLiteral("Waiting for broker data")
            : errorCode == u"preparation_pending"          ? QStringLiteral("Preparing secure connection")
                                                           : QStringLiteral("Connecting your Bot");
    else if (!errorCode.isEmpty())
        title = QStringLiteral("Setup needs attention");
    else if (inProgress)
        title = phase == u"queued" ? QStringLiteral("Installation queued") : QStringLiteral("Waiting for Bot confirmation");
    else if (saved)
        title = QStringLiteral("Settings saved · ready to install");
    else
        title = QStringLiteral("Set up your trade engine");

    QString detail;
    // Here a failed command and an error code come before removal. A removed installation that
    // still has an error code therefore gets the removal title with the error's sentence.
    if (confirmed) {
        detail = QStringLiteral("MT5 confirmed the installation. Manual access is included automatically. Open Terminal "
                                "to trade; automatic rules require separate activation.");
    } else if (commandFailed) {
        // The reason sent with the command is shown as it stands; the general sentence is used
        // only when there is none.
        const QString reason = textOf(command.value(u"reason"));
        detail = !reason.isEmpty() ? reason
                                   : QStringLiteral("The Bot did not confirm the saved settings. Refresh its status before "
                                                    "retrying.");
    } else if (!errorCode.isEmpty()) {
        detail = errorDetail(errorCode);
    } else if (removed) {
        detail = QStringLiteral("Your saved settings remain available. Review and install again when ready.");
    } else if (inProgress) {
        detail = QStringLiteral("Your request is saved and continues in the background. Trading stays paused during "
                                "setup.");
    } else if (saved) {
        detail = QStringLiteral("Next, install your saved settings with trading paused. Saving alone does not install or "
                                "start a Bot.");
    } else {
        detail = QStringLiteral("Choose an account and its exact broker contract, then save your setup. No order is "
                                "placed.");
    }

    // A removed installation is not in progress, so it drops back to 1 if settings are saved, or
    // to 0.
    const int completed = confirmed ? 3 : inProgress ? 2 : saved ? 1 : 0;
    bool needsAttention = false;
    // Waiting codes do not raise attention by themselves, but phase "ready" with a remote that is
    // not connected does, even while a waiting code is set. A missing "connected" counts as not
    // connected.
    if (!confirmed) {
        if (removed || commandFailed || (!errorCode.isEmpty() && !waiting))
            needsAttention = true;
        else
            needsAttention = phase == u"ready" && remote.value(u"connected") != QJsonValue(true);
    }
    static const QJsonArray steps{QStringLiteral("Settings saved"), QStringLiteral("Installation requested"),
                                  QStringLiteral("MT5 confirmed")};
    // Installing needs a saved draft and no installation in progress, so a removed Bot with saved
    // settings can be installed again.
    return progress(title, detail, completed, steps, confirmed, inProgress && !confirmed, needsAttention,
                    saved && !inProgress);
}

// Describes an engine that is already on the account. Removal takes precedence over everything
// else, then a usable trading connection, and the remaining phases count as still installing.
QJsonObject accountEngineProgress(const QJsonObject &installation)
{
    const QString name = textValue(installation.value(u"name"), QStringLiteral("Existing Bot"));
    const QString phase = textOf(installation.value(u"phase"));
    const QString errorCode = errorCodeOf(installation);
    const bool removing = phase == u"removing";
    const bool ready = phase == u"ready";
    // Phase "ready" only says the Bot is installed. Manual trading also needs the connection and
    // the manualReady flag, and a missing flag counts as false.
    const bool manualReady = ready && installation.value(u"connected").toBool(false)
        && installation.value(u"manualReady").toBool(false);

    bool needsAttention = false;
    // An installation being removed never asks for attention. Otherwise a non-waiting error does,
    // and so does phase "ready" without a usable connection, even if its code is a waiting one.
    if (!removing)
        needsAttention = (!errorCode.isEmpty() && !botSetupWaiting(errorCode)) || (ready && !manualReady);

    QString title;
    if (removing)
        title = name + QStringLiteral(" · removal in progress");
    else if (manualReady)
        title = textOf(installation.value(u"product")) == u"dar-udada-ziredo"
            ? QStringLiteral("Dar Udada Ziredo installed · connected")
            : QStringLiteral("Engine available through ") + name;
    else if (ready)
        title = name + QStringLiteral(" installed · trading connection needs attention");
    else
        title = name + QStringLiteral(" · ")
            + (phase == u"queued" ? QStringLiteral("installation queued") : QStringLiteral("installation in progress"));

    // The error code is tested before plain "ready", so a ready Bot that lacks a usable connection
    // and has a code gets the code's own sentence. A usable connection comes earlier still and
    // hides the code here.
    QString detail;
    if (removing)
        detail = QStringLiteral("Dez is removing the existing Bot. Wait for removal confirmation before installing another "
                                "system.");
    else if (manualReady)
        detail = QStringLiteral("This account already has a compatible trading engine. Open Terminal; a second "
                                "installation is not needed.");
    else if (!errorCode.isEmpty())
        detail = errorDetail(errorCode);
    else if (ready)
        detail = QStringLiteral("Your existing Bot is installed. Dez has not confirmed its current Quick Trade connection. "
                                "Open the existing Bot for status and support; do not remove an active Bot just to retry "
                                "this screen.");
    else
        detail = QStringLiteral("The existing Bot installation continues in the background. A second installation cannot "
                                "run on the same account. Open its progress below.");

    static const QJsonArray steps{QStringLiteral("Installation requested"), QStringLiteral("Bot files installed"),
                                  QStringLiteral("Trading connection confirmed")};
    // Every phase other than "ready" counts as step 1, removal included. Removal also shows as
    // working, since it raises no attention. The last argument is always false: an account that
    // already has a Bot cannot take a second installation.
    return progress(title, detail, manualReady ? 3 : ready ? 2 : 1, steps, manualReady, !needsAttention && !manualReady,
                    needsAttention, false);
}

// Tests access first, then pairing, then commands that change only the mode, and last the settings
// revision. Each test returns, so a later sentence can take the earlier conditions for granted.
QString botSettingsConfirmation(const QJsonObject &remote, qint64 savedRevision)
{
    if (remote.value(u"disabled").toBool(false))
        return QStringLiteral("Bot control access is removed.");
    if (!remote.value(u"paired").toBool(false))
        return QStringLiteral("Install the saved settings with trading paused.");
    const QJsonObject command = object(remote.value(u"command"));
    const QString status = textOf(command.value(u"status"));
    // Trimmed first and then given one leading space, so it fits between two sentences: "Busy."
    // yields "MT5 rejected revision 4. Busy. Check the result…", and an empty reason leaves no
    // double space.
    const QString reason = spaced(textOf(command.value(u"reason")).trimmed());
    // For such a command the sentences speak of the mode and say that settings stay as they were.
    if (command.value(u"modeOnly").toBool(false)) {
        const QString verb = textOf(command.value(u"mode")) == u"paused" ? QStringLiteral("Stop") : QStringLiteral("Pause");
        if (status == u"rejected")
            return QStringLiteral("MT5 could not confirm ") + verb + u'.' + reason
                + QStringLiteral(" Settings were not changed by this request.");
        if (status == u"expired")
            return verb + QStringLiteral(" was not confirmed before the request expired. Settings were not changed by this "
                                         "request.");
        // Any status other than the three handled, a missing one included, reads as requested and
        // still waiting.
        if (status != u"applied")
            return verb + QStringLiteral(" requested. Waiting for MT5; this request does not change settings.");
        // An applied mode command with confirmed settings does not return here. It goes on to the
        // revision sentences below, which then report the settings as usual.
        if (!command.value(u"settingsConfirmed").toBool(false))
            return QStringLiteral("MT5 confirmed ") + verb
                + QStringLiteral(". Its retained settings need verification before starting.");
    }
    // A revision that is missing, fractional or out of range is treated as no confirmation yet.
    const std::optional<qint64> n = wholeNumber(command.value(u"revision"));
    if (!n)
        return QStringLiteral("Waiting for the first MT5 settings confirmation.");
    const QString revision = QString::number(*n);
    if (status == u"rejected")
        return QStringLiteral("MT5 rejected revision ") + revision + u'.' + reason
            + QStringLiteral(" Check the result before sending another change.");
    if (status == u"expired")
        return QStringLiteral("Revision ") + revision
            + QStringLiteral(" was not confirmed before the request expired. Refresh its status before retrying.");
    if (status == u"applied") {
        // Applied is not enough by itself: with revision 4 applied and 5 saved, the member reads
        // that 4 is confirmed and 5 is not.
        if (*n == savedRevision)
            return QStringLiteral("MT5 confirmed saved revision ") + revision + u'.';
        return QStringLiteral("MT5 confirmed revision ") + revision + QStringLiteral(". Saved revision ")
            + QString::number(savedRevision) + QStringLiteral(" is not confirmed.");
    }
    if (status == u"delivered")
        return QStringLiteral("MT5 received revision ") + revision + QStringLiteral(". Waiting for it to apply the settings.");
    // Also the answer for an unknown or missing status, so an unexpected word never reads as a
    // confirmation.
    return QStringLiteral("Revision ") + revision + QStringLiteral(" is queued. Waiting for MT5 confirmation.");
}

} // namespace dez
