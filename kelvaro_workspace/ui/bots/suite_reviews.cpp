/*
 * Asks the member to confirm a Bot's start or stop, and sends the stop requests. The start review
 * and the stop choice only return an answer; acting on it is left to the caller. Stopping with
 * trades kept is a single POST. Closing everything takes two, a review and a confirmation joined
 * by the review's id, with the sheet shown between them and the account's send lock held from just
 * before the second. Because the member can switch account while a coroutine waits, the close-all
 * path compares owner and account again before it goes on to confirm.
 */
#include "kelvaro_workspace/ui/bots/suite_reviews.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/bot_suite_status.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"

#include <QPointer>

namespace dez {

namespace {
const QString kSuitePath = QStringLiteral("/api/bots/suite");

// A missing key and a value that is not a string both read as empty, so callers need just one
// test.
QString reviewTextOf(const QJsonObject &map, QStringView key)
{
    const QJsonValue v = map.value(key);
    return v.isString() ? v.toString() : QString();
}

// The stop's answer says what became of every position: applied or refused, no close uncertain.
bool stopOutcomeKnown(const QJsonObject &suite)
{
    const QJsonObject stop = object(suite.value(u"stop"));
    const QString status = reviewTextOf(stop, u"status");
    // Any other status, a missing one included, leaves the outcome open.
    if (status != u"applied" && status != u"needs_attention" && status != u"rejected")
        return false;
    const std::optional<double> unknown = number(object(stop.value(u"result")).value(u"unknown"));
    // A missing count is taken as no uncertain close. "applied" with unknown 0 is known; "applied"
    // with unknown 2 is not.
    return !unknown || *unknown == 0;
}

// Gives 0 when the draft carries no numeric revision, so a request always has a whole number
// there.
qint64 reviewDraftRevision(const QJsonObject &profile)
{
    return qint64(number(object(profile.value(u"draft")).value(u"revision")).value_or(0));
}
} // namespace

QJsonObject suiteOfAnswer(const QJsonObject &answer)
{
    // A "suite" that is null or otherwise not an object counts as absent, and the answer itself is
    // returned.
    const QJsonValue suite = answer.value(u"suite");
    return suite.isObject() ? suite.toObject() : answer;
}

// chooseSuiteStop puts this text in its buttons and compares the chosen value with it, so both
// sides must keep going through this function.
QString suiteStopChoiceText(SuiteStopChoice choice)
{
    return choice == SuiteStopChoice::keepTrades ? QStringLiteral("SuiteStopChoice.keepTrades")
                                                 : QStringLiteral("SuiteStopChoice.closeAll");
}

QList<BotSheetFact> botStartFacts(const QString &product, const QJsonObject &draft)
{
    QList<BotSheetFact> facts;
    facts << BotSheetFact{QStringLiteral("Bot"), suiteModuleTitle(product)};
    facts << BotSheetFact{QStringLiteral("Contract"), textValue(draft.value(u"symbol"))};
    facts << BotSheetFact{QStringLiteral("Timeframe"), textValue(draft.value(u"timeframe"))};
    facts << BotSheetFact{QStringLiteral("Saved revision"), textValue(draft.value(u"revision"))};
    return facts;
}

// The texts and objects are taken by value because the coroutine suspends on the sheet, and
// references to a caller's temporaries could dangle by then.
QCoro::Task<bool> confirmSuiteStart(QWidget *context, bool olderResume, QJsonObject draft, QString login,
                                    QString product, bool resume, QString server, QJsonObject suite)
{
    Q_UNUSED(suite);
    const QString title = suiteModuleTitle(product);
    const QString verb = resume ? QStringLiteral("Resume") : QStringLiteral("Start");
    QStringList lines = botActivationReview(product, object(draft.value(u"settings")));
    // Prepended, so the warning about the unsent change is read before the settings themselves.
    if (olderResume)
        lines.prepend(QStringLiteral("Resume runs the settings MT5 confirmed before your latest saved change; "
                                     "that change stays saved and is not sent."));
    lines << QStringLiteral("The Bot trades on this account until you stop it.");
    QList<BotSheetAction> actions;
    actions << BotSheetAction{verb + u' ' + title, QVariant(true)};
    const QList<BotSheetFact> facts = botStartFacts(product, draft);
    const QString message = lines.join(QStringLiteral("\n\n"));
    const QString subtitle = u'#' + login + QStringLiteral(" · ") + server;
    const QString heading = verb + u' ' + title + u'?';
    const std::optional<QVariant> chosen = co_await showBotSheet(context, actions, facts, message, subtitle, heading);
    // A dismissed sheet gives no value, which counts as a refusal.
    co_return chosen && chosen->toBool();
}

QCoro::Task<std::optional<SuiteStopChoice>> chooseSuiteStop(QWidget *context, QString login, QString product,
                                                            QString server, QJsonObject settings)
{
    QList<BotSheetFact> facts;
    facts << BotSheetFact{QStringLiteral("Open trades and orders"), QStringLiteral("Kept, or closed if you choose")};
    facts << BotSheetFact{QStringLiteral("New entries"), QStringLiteral("Stop at once")};
    // Only whether the review has lines matters here: any line is shown as exits that stop with
    // the Bot, none as "None saved".
    const QStringList exits = botActivationReview(product, settings);
    facts << BotSheetFact{QStringLiteral("Basket exits"),
                          exits.isEmpty() ? QStringLiteral("None saved") : QStringLiteral("Stop with the Bot"), true};
    QList<BotSheetAction> actions;
    actions << BotSheetAction{QStringLiteral("Stop Bot · keep my trades"),
                              QVariant(suiteStopChoiceText(SuiteStopChoice::keepTrades))};
    actions << BotSheetAction{QStringLiteral("Close all trades and stop"),
                              QVariant(suiteStopChoiceText(SuiteStopChoice::closeAll)), true};
    const QString message = QStringLiteral("Kept trades stay open without the Bot's basket exits. MT5 confirms the Stop.");
    const QString subtitle = u'#' + login + QStringLiteral(" · ") + server;
    const QString heading = QStringLiteral("Stop ") + suiteModuleTitle(product) + u'?';
    const std::optional<QVariant> chosen = co_await showBotSheet(context, actions, facts, message, subtitle, heading);
    if (!chosen)
        co_return std::nullopt;
    // The button's value comes back as text and is matched to a choice. Anything unmatched ends as
    // none, the same as a dismissal.
    if (chosen->toString() == suiteStopChoiceText(SuiteStopChoice::keepTrades))
        co_return SuiteStopChoice::keepTrades;
    if (chosen->toString() == suiteStopChoiceText(SuiteStopChoice::closeAll))
        co_return SuiteStopChoice::closeAll;
    co_return std::nullopt;
}

QCoro::Task<QJsonObject> sendSuiteStopKeepingTrades(DezStore *store, QJsonObject suite, QJsonObject profile)
{
    const QString selected = reviewTextOf(suite, u"selected");
    // Both checks come before any request. As this is a coroutine, the error reaches the caller
    // when the task is awaited, not at the call.
    if (!isTavioBot(selected))
        throw DezApiError(QStringLiteral("Open the selected Bot to stop it."));
    if (!store)
        throw DezApiError(QStringLiteral("Open the selected Bot to stop it."));
    const QJsonObject body{
        {QStringLiteral("id"), suite.value(u"engineId")},
        {QStringLiteral("action"), selected == QLatin1String(kSemiAuto) ? QStringLiteral("stop-only") : QStringLiteral("stop")},
        {QStringLiteral("product"), selected},
        {QStringLiteral("profileId"), profile.value(u"id")},
        {QStringLiteral("revision"), reviewDraftRevision(profile)},
        {QStringLiteral("requestId"), controlRequestId()},
        {QStringLiteral("confirm"), true},
    };
    const QJsonObject answer = co_await store->api()->post(kSuitePath, body);
    co_return suiteOfAnswer(answer);
}

QCoro::Task<std::optional<QJsonObject>> confirmSuiteStop(QWidget *context, DezStore *store, QString login,
                                                         QString server, QJsonObject suite, QJsonObject profile,
                                                         std::function<void(const QJsonObject &)> onProgress)
{
    // A missing store ends as none here, the same result as a declined sheet, whereas
    // sendSuiteStopKeepingTrades throws.
    if (!store)
        co_return std::nullopt;
    // Closing at the market is a send to the broker: it waits for any open outcome of the account.
    if (store->outcomeLocks()->open(login, server))
        throw DezApiError(SendOutcomeLock::kNeedsVerification);
    QPointer<DezStore> guarded = store;
    // Owner and account are noted before the first wait and compared after the review and after
    // the sheet. Without this, a stop reviewed for one account could go out after a switch to
    // another.
    const QString owner = store->owner();
    const QString accountId = store->accountId();
    const QString selected = reviewTextOf(suite, u"selected");
    const QJsonObject reviewBody{
        {QStringLiteral("id"), suite.value(u"engineId")},
        {QStringLiteral("action"), QStringLiteral("stop-review")},
        {QStringLiteral("product"), selected},
        {QStringLiteral("profileId"), profile.value(u"id")},
        {QStringLiteral("revision"), reviewDraftRevision(profile)},
        {QStringLiteral("requestId"), controlRequestId()},
        {QStringLiteral("confirm"), true},
    };
    const QJsonObject reviewAnswer = co_await store->api()->post(kSuitePath, reviewBody);
    if (!guarded || guarded->owner() != owner || guarded->accountId() != accountId)
        co_return std::nullopt;
    const QJsonObject reviewed = suiteOfAnswer(reviewAnswer);
    // The caller gets the reviewed suite before the sheet opens, and also when the review id turns
    // out to be missing and the next step throws.
    if (onProgress)
        onProgress(reviewed);
    const QJsonObject stop = object(reviewed.value(u"stop"));
    const QString reviewId = reviewTextOf(stop, u"reviewId");
    // Without a review id there is nothing the confirmation could refer to, so no sheet is shown.
    if (reviewId.isEmpty())
        throw DezApiError(QStringLiteral("Follow the current Stop result before another request."));
    QList<BotSheetFact> facts;
    for (const QJsonObject &position : objects(stop.value(u"positions")))
        facts << BotSheetFact{u'#' + textValue(position.value(u"ticket")), textValue(position.value(u"symbol"))};
    facts << BotSheetFact{QStringLiteral("Pending orders"), textValue(stop.value(u"pendingOrders"), QStringLiteral("0"))};
    QList<BotSheetAction> actions;
    actions << BotSheetAction{QStringLiteral("Okay · close all and stop"), QVariant(true), true};
    const QString message = QStringLiteral("Every position above is closed at the market, then the Bot stops. "
                                           "Pending orders are kept.");
    const QString heading = QStringLiteral("Close all positions and stop?");
    const QString subtitle = suiteModuleTitle(selected);
    const std::optional<QVariant> chosen = co_await showBotSheet(context, actions, facts, message, subtitle, heading);
    // The sheet may stay open for any length of time, so the store, owner and account are checked
    // again along with the answer.
    if (!chosen || !chosen->toBool() || !guarded || guarded->owner() != owner || guarded->accountId() != accountId)
        co_return std::nullopt;
    const QPointer<SendOutcomeLock> lock = guarded->outcomeLocks()->lock(login, server);
    // Checked a second time because another send of the account may have started while the review
    // and the sheet were open. The pointer is guarded since the lock may go away during the POST.
    if (lock->open())
        throw DezApiError(SendOutcomeLock::kNeedsVerification);
    // Keeps the product, profile and revision that were reviewed, even if the draft has changed
    // since. Only the action and the request id differ, and the review's id as request id ties the
    // confirmation to what the member saw.
    QJsonObject confirmBody = reviewBody;
    confirmBody.insert(QStringLiteral("action"), QStringLiteral("stop-confirm"));
    confirmBody.insert(QStringLiteral("requestId"), reviewId);
    // Held until the answer says what became of every position; a lost or uncertain one leaves it
    // for the member to end after a read, as a confirmed order does.
    lock->sending(reviewId, SendOutcomeLock::Send::confirmation);
    QJsonObject answer;
    try {
        // No wait lies between the last check of the store and this call, so the pointer is not
        // tested again. The lock is already marked as sending, so it covers the request from its
        // start.
        auto posting = guarded->api()->post(kSuitePath, confirmBody);
        answer = co_await std::move(posting);
    } catch (const std::exception &) {
        // A failed POST does not show whether the stop was carried out. The request is marked
        // answered but not settled, and the error goes on to the caller.
        if (lock)
            lock->answered(reviewId);
        throw;
    }
    const QJsonObject stopped = suiteOfAnswer(answer);
    if (lock) {
        lock->answered(reviewId);
        // "rejected" with no uncertain close settles the lock, since the outcome is known.
        // "applied" with one unknown close does not.
        if (stopOutcomeKnown(stopped))
            lock->settled(reviewId);
    }
    // Returned even when the outcome is uncertain, so the caller has to read the stop's status.
    // Owner and account are not compared here: the stop has already been sent.
    co_return stopped;
}

} // namespace dez
