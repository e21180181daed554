/*
 * Decides which of two JSON answers about one account's engine is kept, and turns an answer into
 * labels and sentences. A pushed frame is first laid over a copy of the held answer in
 * applyTressanePush and then goes through mergeTressaneProgress, so a push obeys the same ordering
 * of signal tests as a full answer. The functions share no changing state, so each result follows
 * from the arguments; only the pause check also reads DezClock. The label and text functions take
 * the first condition or table entry that matches.
 */
#include "kelvaro_workspace/core/tressane/tressane_progress.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QHash>

namespace dez {

namespace {

const QString kLogin = QStringLiteral("login");
const QString kServer = QStringLiteral("server");
const QString kRevision = QStringLiteral("revision");
const QString kTest = QStringLiteral("test");

// Orders the states of a signal test so that a larger number means further along. A state that is
// not listed, or is not a string, gives -1, so a listed incoming state can replace it: stored
// "odd" against incoming "preview" compares -1 with 1 and the incoming test is taken.
int testRank(const QJsonValue &state)
{
    const QString text = state.isString() ? state.toString() : QString();
    if (text == u"checking")
        return 0;
    if (text == u"preview")
        return 1;
    if (text == u"submitted")
        return 2;
    // These two share a rank, so either may replace the other at the same revision, and a later
    // filled or rejected still replaces both.
    if (text == u"expired" || text == u"unknown")
        return 3;
    if (text == u"filled" || text == u"rejected")
        return 4;
    return -1;
}

bool same(const QJsonObject &a, const QJsonObject &b, const QString &key)
{
    return sameJson(a.value(key), b.value(key));
}

} // namespace

// The checks narrow from account to revision to test id to test state. Every return but one hands
// back one of the two maps whole; only the last check builds a mixture.
QJsonObject mergeTressaneProgress(const QJsonObject &stored, const QJsonObject &incoming)
{
    const bool sameAccount = same(stored, incoming, kLogin) && same(stored, incoming, kServer);
    const QJsonValue storedRevision = stored.value(kRevision);
    const QJsonValue incomingRevision = incoming.value(kRevision);
    // Only whole numbers are put in order. Stored 5 with incoming 4 keeps the stored map, while an
    // incoming 4.5 skips this check and is then taken because it differs from 5.
    if (sameAccount && isJsonInteger(storedRevision) && isJsonInteger(incomingRevision)
        && incomingRevision.toInteger() < storedRevision.toInteger())
        return stored;

    // Past this point both maps describe the same account at the same revision, so only the
    // progress of the signal test is left to weigh. An incoming map for another login or server
    // leaves here whatever its revision.
    if (!sameAccount || !same(stored, incoming, kRevision))
        return incoming;
    const QJsonObject storedTest = object(stored.value(kTest));
    const QJsonObject incomingTest = object(incoming.value(kTest));
    // Without a stored test, or with another id, there is no progress to protect: stored t1 at
    // submitted gives way to incoming t2 at checking.
    if (storedTest.isEmpty() || !sameJson(storedTest.value(QStringLiteral("id")), incomingTest.value(QStringLiteral("id"))))
        return incoming;
    const int storedRank = testRank(storedTest.value(QStringLiteral("state")));
    // Rank 4 is checked by itself because filled and rejected tie. Without that, 4 > 4 would be
    // false and an incoming filled would replace a stored rejected. Below rank 4 a tie lets the
    // incoming test through.
    if (storedRank == 4 || storedRank > testRank(incomingTest.value(QStringLiteral("state")))) {
        // Only the test is carried over from the stored map, so the newer status and flags of the
        // incoming answer are not lost with its older test.
        QJsonObject merged = incoming;
        merged.insert(kTest, storedTest);
        return merged;
    }
    return incoming;
}

QJsonObject applyTressanePush(const QJsonObject &current, const QJsonObject &push)
{
    // With no held answer there is no revision or test to match the push against. An empty push
    // also leaves here, before the pending rules below can run.
    if (current.isEmpty() || push.isEmpty())
        return current;
    const QJsonObject pushed = object(push.value(u"status"));
    // A pushed status counts only at the revision of the held answer. With the answer at 7, a
    // pushed status of revision 6 leaves the held status as it was.
    const bool usePushed = same(pushed, current, kRevision);
    const QJsonValue status = usePushed ? QJsonValue(pushed) : current.value(u"status");

    QJsonObject next = current;
    // An answer that had no status keeps having none.
    if (status.isUndefined())
        next.remove(QStringLiteral("status"));
    else
        next.insert(QStringLiteral("status"), status);
    // A symbol under review clears pending whatever revision the pushed status has. Otherwise an
    // accepted status sets pending to whether the engine and the answer disagree: entriesEnabled
    // true against enabled false gives true. If the status was not accepted, pending keeps its old
    // value.
    if (current.value(u"connectionState") == QJsonValue(QStringLiteral("review-symbol")))
        next.insert(QStringLiteral("pending"), false);
    else if (usePushed)
        next.insert(QStringLiteral("pending"), !sameJson(pushed.value(u"entriesEnabled"), current.value(u"enabled")));

    const QJsonObject receipt = object(push.value(u"testReceipt"));
    const QJsonObject followed = object(current.value(kTest));
    // The receipt must match both the revision of the answer and the id of the test being
    // followed, so a late receipt of an earlier test or setup changes nothing.
    if (!receipt.isEmpty() && same(receipt, current, kRevision) && sameJson(receipt.value(u"id"), followed.value(u"id"))) {
        QJsonObject test = followed;
        const QJsonValue state = receipt.value(u"status");
        // The receipt's "ready" is stored as "preview", a state testRank knows. Left as "ready" it
        // would rank -1 and lose even to a stored checking.
        test.insert(QStringLiteral("state"), state == QJsonValue(QStringLiteral("ready")) ? QJsonValue(QStringLiteral("preview")) : state);
        test.insert(QStringLiteral("receipt"), receipt);
        next.insert(kTest, test);
    }
    // The candidate has the login, server and revision of the held answer, so the merge comes down
    // to the test rank. A held filled test (4) wins over a preview (1) and the receipt goes with
    // it, while the new status and pending stay.
    return mergeTressaneProgress(current, next);
}

bool tressanePauseConfirmed(const QJsonObject &answer, qint64 expectedRevision)
{
    const QJsonValue revision = answer.value(kRevision);
    const QJsonObject status = object(answer.value(u"status"));
    const QJsonValue lastSeen = answer.value(u"lastSeen");
    if (!isJsonInteger(revision) || revision.toInteger() < expectedRevision)
        return false;
    // The answer and the engine's own status must both say that entries are off, and at the same
    // revision. A missing flag is undefined, which does not equal false, so silence is not taken
    // for a pause. The number check also has to come before lastSeen is dereferenced below.
    if (answer.value(u"enabled") != QJsonValue(false) || answer.value(u"pending") != QJsonValue(false)
        || !sameJson(status.value(kRevision), revision) || status.value(u"entriesEnabled") != QJsonValue(false)
        || !number(lastSeen))
        return false;
    // The engine's report is judged by the server's clock, not by a device clock that may be off.
    const double age = double(DezClock::nowMillis()) - *number(lastSeen);
    // A report may lie up to 5000 ms ahead of the clock, so a small disagreement does not reject
    // it. The lower bound is included and the upper one is not: -5000 and 44999 pass, -5001 and
    // 45000 do not.
    return age >= -5000 && age < 45000;
}

// The order of the checks is the priority of the labels: blocked hides pending, and pending hides
// a missing configuration. AUTO ON and PAUSED are reached only when nothing before them applies.
QString tressaneEntryLabel(const QJsonObject &answer)
{
    // Only the JSON value true counts. The text "true" in ready still gives CONNECTING.
    const auto isTrue = [&](const char *key) { return answer.value(QLatin1String(key)) == QJsonValue(true); };
    const QJsonObject status = object(answer.value(u"status"));
    if (answer.isEmpty())
        return QStringLiteral("CHECKING");
    if (isTrue("blocked"))
        return QStringLiteral("NEEDS ATTENTION");
    if (isTrue("pending"))
        return QStringLiteral("CONFIRMING");
    if (object(answer.value(u"configuration")).isEmpty())
        return QStringLiteral("SET UP");
    if (!isTrue("ready"))
        return QStringLiteral("CONNECTING");
    // Even when pending is not set, the engine must report the same revision and entry mode before
    // a mode is named. An answer at revision 5 with the engine still on 4 shows CONFIRMING.
    if (!sameJson(status.value(kRevision), answer.value(kRevision))
        || !sameJson(status.value(u"entriesEnabled"), answer.value(u"enabled")))
        return QStringLiteral("CONFIRMING");
    if (isTrue("enabled"))
        return QStringLiteral("AUTO ON");
    return QStringLiteral("PAUSED");
}

QString tressaneStatusText(const QJsonValue &code)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("RULE_EXIT_CLOSED"), QStringLiteral("Strategy exit filled. Waiting for the next setup.")},
        {QStringLiteral("RULE_EXIT_REQUIRES_REVIEW"),
         QStringLiteral("The exit result is uncertain or partial. Further sends stay locked; review it in MT5.")},
        {QStringLiteral("STRATEGY_BINDING_CHANGED"),
         QStringLiteral("This position belongs to another saved strategy version. No close was sent.")},
        {QStringLiteral("PAUSED"), QStringLiteral("New entries are paused.")},
        {QStringLiteral("WAITING_SETUP"), QStringLiteral("Watching completed candles for the next qualifying setup.")},
        {QStringLiteral("WAITING_AUTHORITY"), QStringLiteral("Waiting for the Bot connection to recover.")},
        {QStringLiteral("POSITION_OPEN"), QStringLiteral("Position open. The Bot is following its saved exit plan.")},
        {QStringLiteral("PARTIAL_CLOSED"), QStringLiteral("Partial target filled. The remaining position stays managed.")},
        {QStringLiteral("EA_UPDATE_REQUIRED"), QStringLiteral("This account needs the Tressane Bot update.")},
        {QStringLiteral("ACCOUNT_NOT_FLAT"), QStringLiteral("Waiting until the account has no open positions or pending orders.")},
        {QStringLiteral("WAITING_BROKER_QUOTE"), QStringLiteral("Waiting for a fresh broker quote.")},
        {QStringLiteral("SPREAD_LIMIT"), QStringLiteral("Setup skipped while the spread exceeds your saved limit.")},
        {QStringLiteral("SIGNAL_PRICE_DRIFT"), QStringLiteral("The broker entry moved beyond your saved signal allowance.")},
        {QStringLiteral("INVALID_STRATEGY_STOP"),
         QStringLiteral("The strategy stop does not satisfy the broker\u2019s current minimum distance.")},
        {QStringLiteral("RISK_BELOW_MINIMUM_LOT"),
         QStringLiteral("This setup is too small for the broker\u2019s minimum lot or the selected partial closes.")},
        {QStringLiteral("DAILY_LOSS_LIMIT"), QStringLiteral("New entries are blocked by your daily loss allowance.")},
        {QStringLiteral("BROKER_CHECK_REJECTED"), QStringLiteral("The broker declined its preflight check. No order was sent.")},
        {QStringLiteral("BROKER_RESULT_REQUIRES_REVIEW"),
         QStringLiteral("A broker result needs review in MT5. Automatic retries are blocked.")},
        {QStringLiteral("CHECKPOINT_UNAVAILABLE"), QStringLiteral("The Bot stopped because its recovery record could not be saved.")},
        {QStringLiteral("POSITION_CHANGED"), QStringLiteral("The managed position changed. Review it in MT5 before restarting.")},
        {QStringLiteral("ENTRY_REQUIRES_REVIEW"), QStringLiteral("The entry result needs review in MT5. It will not be sent again.")},
        {QStringLiteral("PARTIAL_VOLUME_REQUIRES_REVIEW"),
         QStringLiteral("The filled volume needs review in MT5. It will not be resent.")},
        {QStringLiteral("RESTART_REQUIRES_START"), QStringLiteral("The Bot restarted. Review the account and choose Start again.")},
        {QStringLiteral("TRADING_PERMISSION_REQUIRED"), QStringLiteral("MT5 or the broker has not enabled trading for this Bot.")},
        {QStringLiteral("PAUSE_RISK_MANAGER_FIRST"), QStringLiteral("Turn off the separate Risk Manager before starting Tressane.")},
        {QStringLiteral("UNRESOLVED_BROKER_REQUEST"), QStringLiteral("Waiting for the previous broker result to be reconciled.")},
        {QStringLiteral("NOT_CONFIGURED"), QStringLiteral("Save this account\u2019s strategy snapshot to begin.")},
        {QStringLiteral("MAINTENANCE_RESET"),
         QStringLiteral("Save a new paused strategy snapshot for this account after maintenance.")},
    };
    // A code that is unknown, in another letter case or not a string ends in the neutral checking
    // sentence.
    return texts.value(code.isString() ? code.toString() : QString(), QStringLiteral("Checking the account\u2019s Bot status."));
}

QString tressaneConnectionHelp(const QJsonObject &answer)
{
    const QJsonValue stateValue = answer.value(u"connectionState");
    const QString state = stateValue.isString() ? stateValue.toString() : QString();
    // This state is handled before the table because its text can come from the answer itself.
    if (state == u"review-symbol") {
        const QJsonValue issue = answer.value(u"configurationIssue");
        // Only a non-empty text or a number is shown as the issue, so 42 becomes "42"; null, a
        // flag or an object falls through to the fixed sentence.
        if ((issue.isString() && !issue.toString().isEmpty()) || number(issue))
            return textValue(issue);
        return QStringLiteral("Review the exact broker symbol and save the paused snapshot.");
    }
    static const QHash<QString, QString> texts = {
        {QStringLiteral("needs-review"),
         QStringLiteral("Review the unresolved broker result in MT5 before continuing. Do not resend the trade.")},
        {QStringLiteral("install-engine"), QStringLiteral("Install Dar Udada Ziredo paused for this account, then save the setup.")},
        {QStringLiteral("save-setup"), QStringLiteral("Save a paused snapshot with this account\u2019s risk and daily limit first.")},
        {QStringLiteral("save-current-connection"),
         QStringLiteral("This account\u2019s connection changed. Save the paused setup again for the current connection.")},
        {QStringLiteral("update-engine"), QStringLiteral("Update this account\u2019s Trade Engine in MT5 Connection, then return to "
                                                         "confirm its saved settings.")},
        {QStringLiteral("reconnect"), QStringLiteral("The Bot has stopped confirming its status. Open MT5 Connection to restore "
                                                     "this account\u2019s connection.")},
        {QStringLiteral("confirming"), QStringLiteral("The Bot has not confirmed its saved revision and entry mode yet.")},
        {QStringLiteral("release-checks"), QStringLiteral("The saved settings are confirmed. Final account release checks are "
                                                          "pending; live Start remains unavailable.")},
    };
    // An unlisted state gives the empty text, which TressaneWorkspaceView::offersMt5Connection
    // relies on to tell that there is nothing to advise.
    return texts.value(state);
}

} // namespace dez
