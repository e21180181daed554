/*
 * Sends a Bot's settings to the server and builds the texts a member reads before approving them.
 * submitBotSettings checks its preconditions, posts a body made by requestBody, may ask for a
 * review of the exits and post once more, then checks the answer before reporting success. The
 * review texts and the comparison of exits draw on one key list, exitSettingKeys, so a key added
 * there shows up in both. The broker stop has rules of its own in several functions, and these
 * have to stay in step.
 */
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/core/server/dez_api.h"

#include <cmath>

namespace dez {

const QString BotSettingsNotSent::kSentence =
    QStringLiteral("Not sent. Your edits are kept, and the Bot keeps its current settings.");

// Derives from DezApiError, so handlers for failed calls also receive a declined review, with a
// sentence ready to show.
BotSettingsNotSent::BotSettingsNotSent()
    : DezApiError(kSentence, 0, false)
{
}

namespace {
// One spelling for every special case of the broker stop: cleaning, comparing, listing and
// labelling.
const QString kDisasterStop = QStringLiteral("DisasterStop");

QString valueText(const QJsonValue &value)
{
    if (const std::optional<double> n = number(value))
        return plainBotNumber(*n);
    return textValue(value);
}

// Takes the body by value, so the first post and the approved resend both start from the same
// untouched input. exitsReviewed has three states: absent, false and true; absent leaves the field
// out altogether.
QJsonObject requestBody(QJsonObject body, const QString &action, bool apply, bool suite, const QString &requestId,
                        std::optional<bool> exitsReviewed)
{
    if (body.value(u"settings").isObject())
        body.insert(QStringLiteral("settings"),
                    dezBotSettings(body.value(u"botId").toString(), body.value(u"settings").toObject()));
    body.insert(QStringLiteral("action"), action);
    // Can be stated as true here because submitBotSettings has already refused an apply without
    // the member's confirmation.
    if (apply)
        body.insert(QStringLiteral("flatConfirmed"), true);
    // A plain save has no request id; the string is empty then and is not sent.
    if (apply || suite)
        body.insert(QStringLiteral("requestId"), requestId);
    if (exitsReviewed)
        body.insert(QStringLiteral("exitsReviewed"), *exitsReviewed);
    return body;
}
} // namespace

// Settings of other Bots pass through unchanged. For this one, a stop that is true with
// EnableMartingale missing or false is kept, while a stop that is true with EnableMartingale true
// is removed.
QJsonObject dezBotSettings(const QString &botId, QJsonObject settings)
{
    if (botId != u"tavio-quick-scalp" || !settings.contains(kDisasterStop))
        return settings;
    // The broker stop reaches the server only when it is on with the grid off; the settings sent
    // replace the stored ones, so leaving the key out turns it off.
    const bool on = settings.value(kDisasterStop) == QJsonValue(true);
    // Only a JSON true counts as on: a missing key, a 1 or the text "true" all read as off.
    const bool grid = settings.value(u"EnableMartingale") == QJsonValue(true);
    if (!on || grid)
        settings.remove(kDisasterStop);
    return settings;
}

// The order here is the order in which changes and review lines are listed. Every id except
// tavio-semi-auto gets the second list, unknown ids included. The lists are built once and live
// until the program ends, so the returned reference stays valid.
const QStringList &exitSettingKeys(const QString &botId)
{
    static const QStringList semi{
        QStringLiteral("EnableBasketTakeProfit"), QStringLiteral("BasketTP_FixedPips"),
        QStringLiteral("BasketTP_ATRMultiplierK"), QStringLiteral("EnableEquityProtection"),
        QStringLiteral("StopLossDrawdownPercent"), QStringLiteral("UseDailyProfitLimit"),
        QStringLiteral("DailyProfitMode"), QStringLiteral("DailyGrossProfitLimit"),
        QStringLiteral("DailyProfitMoneyTarget"), QStringLiteral("TargetEquityAmount"),
        QStringLiteral("CloseAllWhenLimitReached"), QStringLiteral("CloseAllOutsideSession"),
    };
    static const QStringList other{
        QStringLiteral("EnableBasketTP"), QStringLiteral("TP_Mode"),     QStringLiteral("TP_Value"),
        QStringLiteral("AutoCloseAtTP"),  QStringLiteral("EnableBasketSL"), QStringLiteral("SL_Mode"),
        QStringLiteral("SL_Value"),       QStringLiteral("AutoCloseAtSL"),  QStringLiteral("ATRPeriod"),
        QStringLiteral("CommissionPerLot"), kDisasterStop,
    };
    return botId == u"tavio-semi-auto" ? semi : other;
}

QStringList changedExitSettings(const QString &botId, const QJsonObject &saved, const QJsonObject &next)
{
    QStringList changed;
    for (const QString &key : exitSettingKeys(botId)) {
        // The broker stop is compared as on or off, because dezBotSettings leaves the key out when
        // it is off. A saved object without the key and a next one with false are therefore equal,
        // not a change.
        const bool differs = key == kDisasterStop
            ? (saved.value(key) == QJsonValue(true)) != (next.value(key) == QJsonValue(true))
            : !sameJson(saved.value(key), next.value(key));
        if (differs)
            changed << key;
    }
    return changed;
}

QString reviewSettingLabel(const QString &botId, const QString &key)
{
    if (key == kDisasterStop)
        return QStringLiteral("Broker stop");
    // A key without a label of its own for this Bot falls back to the general one.
    return botId == u"tavio-semi-auto" ? semiAutoLabel(key).value_or(settingLabel(key)) : settingLabel(key);
}

// The units start with a space so they can be appended straight to a number. A mode that is
// missing, fractional such as 1.5, or not listed such as 7 gives an empty text, and the value is
// then shown without a unit.
QString basketTargetUnit(const QJsonValue &mode)
{
    const std::optional<double> n = number(mode);
    if (!n || std::trunc(*n) != *n)
        return {};
    switch (qint64(*n)) {
    case 0:
        return QStringLiteral(" in account money");
    case 1:
        return QStringLiteral(" pips");
    case 2:
        return QStringLiteral(" × ATR");
    case 3:
        return QStringLiteral(" % of balance");
    default:
        return {};
    }
}

// The prefix selects the pair of keys: "TP" reads TP_Mode and TP_Value. The left side shows its
// unit only when the unit changes: 20 to 30 in mode 1 gives "20 → 30 pips", while going from mode
// 1 to mode 0 gives "20 pips → 30 in account money".
QString basketTargetChange(const QJsonObject &saved, const QJsonObject &next, const QString &prefix)
{
    const QString mode = prefix + QStringLiteral("_Mode");
    const QString value = prefix + QStringLiteral("_Value");
    const QString before = basketTargetUnit(saved.value(mode));
    const QString after = basketTargetUnit(next.value(mode));
    QString left = valueText(saved.value(value));
    if (before != after)
        left += before;
    return left + QStringLiteral(" → ") + valueText(next.value(value)) + after;
}

// The parameters are taken by value because a coroutine outlives the caller's temporaries while it
// waits. The api pointer is not owned and must stay valid until the task ends. When both flags are
// set, suite decides the action, while apply still adds flatConfirmed.
QCoro::Task<QJsonObject> submitBotSettings(DezApi *api, QJsonObject body, bool apply, bool suite, bool flatConfirmed,
                                           ExitReview reviewExits)
{
    if (apply && !flatConfirmed)
        throw DezApiError(
            QStringLiteral("Confirm the account has no open positions or pending orders before applying changes."));
    // Created once, before the first post, so that a resend after the review can carry the same
    // id.
    const QString requestId = apply || suite ? controlRequestId() : QString();
    // Only a suite change can be reviewed. Clearing the callback also keeps exitsReviewed out of
    // the body and lets a 428 through as an ordinary failure.
    if (!suite)
        reviewExits = {};
    const QString action = suite ? QStringLiteral("configure-suite")
        : apply                  ? QStringLiteral("configure-and-apply")
                                 : QStringLiteral("configure");
    // The first post says openly that the exits are not reviewed yet, which gives the server the
    // chance to ask for it.
    const std::optional<bool> firstReview = reviewExits ? std::optional<bool>(false) : std::nullopt;

    QJsonObject answer;
    // C++ does not allow co_await inside a catch block, so the sentence is carried out of it and
    // the review is awaited below.
    std::optional<QString> reviewSentence;
    try {
        answer = co_await api->post(QStringLiteral("/api/bots"),
                                    requestBody(body, action, apply, suite, requestId, firstReview));
    } catch (const DezApiError &failure) {
        // 428 is HTTP's "Precondition Required". Any other status, or a 428 with no one to ask,
        // goes to the caller unchanged.
        if (failure.status() != 428 || !reviewExits)
            throw;
        reviewSentence = failure.sentence();
    }
    if (reviewSentence) {
        const bool approved = co_await reviewExits(*reviewSentence);
        // Thrown outside the try block above, so it goes to the caller. No second post is made.
        if (!approved)
            throw BotSettingsNotSent();
        // The member's approved resend, not a retry: the same request id names the same change.
        answer = co_await api->post(QStringLiteral("/api/bots"), requestBody(body, action, apply, suite, requestId, true));
    }

    const QJsonValue revision = answer.value(u"revision");
    // A reply without a text id or a revision of at least 1 is not taken as success. The request
    // may still have reached the server, hence the advice to refresh before retrying.
    if (!answer.value(u"id").isString() || !isJsonInteger(revision) || revision.toInteger() < 1)
        throw DezApiError(QStringLiteral("Settings confirmation was incomplete. Refresh before retrying."));
    QJsonObject result{{QStringLiteral("id"), answer.value(u"id")}, {QStringLiteral("revision"), revision}};
    // A plain save ends here: nothing was asked of MT5, so the answer's application, remote and
    // message are not read.
    if (!apply && !suite) {
        result.insert(QStringLiteral("application"), QStringLiteral("saved"));
        result.insert(QStringLiteral("message"), QStringLiteral("Settings saved. Next, install the Bot with trading paused."));
        co_return result;
    }
    // A missing or non-text value becomes an empty string and fails the check below, so silence is
    // not read as acceptance.
    const QString application = answer.value(u"application").toString();
    if (application != u"requested" && application != u"unconfirmed")
        throw DezApiError(
            QStringLiteral("MT5 did not confirm the settings request. Refresh its status before retrying."));
    // If the answer has no remote, the value is undefined, and inserting that leaves the key out
    // of the result.
    result.insert(QStringLiteral("remote"), answer.value(u"remote"));
    result.insert(QStringLiteral("application"), application);
    const QJsonValue message = answer.value(u"message");
    result.insert(QStringLiteral("message"), message.isString() && !message.toString().isEmpty()
                                                 ? message.toString()
                                                 : QStringLiteral("Settings sent. Waiting for Bot confirmation."));
    co_return result;
}

// An unknown id is returned as it is, so the title is empty only for an empty id.
QString botTitle(const QString &id)
{
    if (id == u"tressane")
        return QStringLiteral("Tressane For Life");
    if (id == u"dar-udada-ziredo")
        return QStringLiteral("Dar Udada Ziredo");
    if (id == u"tavio-semi-auto")
        return QStringLiteral("TAVIO Dazo Zuza");
    if (id == u"tavio-quick-scalp")
        return QStringLiteral("TAVIO Rarur Uzore");
    return id;
}

// Only exactly 1 takes the singular; 0 reads "0 trades or orders".
QString openTradesText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 trade or order") : QString::number(n) + QStringLiteral(" trades or orders");
}

// Keeps "none" apart from "not known": 0 is a real count, while a missing, non-integer or negative
// value gives nullopt.
std::optional<qint64> suiteOwnBook(const QJsonObject &suite)
{
    const QJsonValue book = suite.value(u"ownBook");
    if (!isJsonInteger(book) || book.toInteger() < 0)
        return std::nullopt;
    return book.toInteger();
}

// Lists the exits first, then the grid switch, then each setting whose key starts with "Grid", in
// the sorted order of QJsonObject::keys(). The contains check prevents double lines if such a key
// is ever added to the exit list.
QStringList botActivationReview(const QString &botId, const QJsonObject &settings)
{
    QStringList keys = exitSettingKeys(botId);
    keys << QStringLiteral("EnableMartingale");
    for (const QString &key : settings.keys()) {
        if (key.startsWith(u"Grid") && !keys.contains(key))
            keys << key;
    }
    QStringList lines;
    for (const QString &key : keys) {
        // Only settings that are present get a line, so a broker stop removed as off is not
        // mentioned at all.
        if (!settings.contains(key))
            continue;
        lines << reviewSettingLabel(botId, key) + QStringLiteral(": ") + botSettingValueText(key, settings.value(key));
    }
    return lines;
}

// Unlike botTitle, this has no unknown case: any id other than the two named ones gets the title
// of tavio-quick-scalp.
QString hostedBotTitle(const QString &botId)
{
    const bool named = botId == u"tavio-semi-auto" || botId == u"dar-udada-ziredo";
    return botTitle(named ? botId : QStringLiteral("tavio-quick-scalp"));
}

// Produces a head line such as "#123 · Server · EURUSD M5 · settings 3", then one setting per
// paragraph.
QString botSetupReviewText(const QJsonObject &account, const QJsonObject &configuration, const QString &botId,
                           qint64 revision)
{
    // A symbol or timeframe that is not text becomes empty; the separators around it stay.
    const auto plain = [](const QJsonValue &v) { return v.isString() ? v.toString() : QString(); };
    return QStringLiteral("#") + textValue(account.value(u"login")) + QStringLiteral(" · ")
        + textValue(account.value(u"server")) + QStringLiteral(" · ") + plain(configuration.value(u"symbol")) + u' '
        + plain(configuration.value(u"timeframe")) + QStringLiteral(" · settings ") + QString::number(revision)
        + QStringLiteral("\n\n")
        + botActivationReview(botId, object(configuration.value(u"settings"))).join(QStringLiteral("\n\n"));
}

// Reuses the setup text so that both reviews show the same settings, and adds what the member
// vouches for by confirming.
QString botStartReviewText(const QJsonObject &account, const QJsonObject &configuration, const QString &botId,
                           qint64 revision)
{
    return botSetupReviewText(account, configuration, botId, revision)
        + QStringLiteral("\n\nConfirm only when this account is flat and these saved risk settings are correct.");
}

// Sets confirm to true by itself, so the member's consent has to be obtained before this is
// called. Each call makes a new request id; repeating the same command means sending the same body
// again, not building another.
QJsonObject remoteCommandBody(const QJsonObject &license, qint64 revision, const QString &action)
{
    return QJsonObject{{QStringLiteral("id"), license.value(u"id")},
                       {QStringLiteral("revision"), revision},
                       {QStringLiteral("action"), action},
                       {QStringLiteral("confirm"), true},
                       {QStringLiteral("requestId"), controlRequestId()}};
}

} // namespace dez
