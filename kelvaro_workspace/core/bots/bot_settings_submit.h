#pragma once

#include "kelvaro_workspace/core/server/dez_api_error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dez {

class DezApi;

// A settings save that an exit review ended without approval.
class BotSettingsNotSent : public DezApiError {
public:
    BotSettingsNotSent();
    static const QString kSentence; // "Not sent. Your edits are kept, and the Bot keeps its current settings."
};

// Gets the server's 428 sentence and yields true to send the changed exits.
using ExitReview = std::function<QCoro::Task<bool>(QString sentence)>;

// The settings as the server receives them. For "tavio-quick-scalp" the broker stop goes out as
// true only when it is on with the grid off; switched off, or on together with the grid, it goes out
// as false (dropping the key would leave the server's earlier stop in force).
QJsonObject dezBotSettings(const QString &botId, QJsonObject settings);

// The exit keys of the Bot, in review order.
const QStringList &exitSettingKeys(const QString &botId);
// The exit keys whose value differs between the saved and the next settings; the broker stop
// differs only when exactly one of the two is on.
QStringList changedExitSettings(const QString &botId, const QJsonObject &saved, const QJsonObject &next);
// The label of a setting in the Bot's reviews: "Broker stop", the semi-automatic Bot's own labels,
// else the common one.
QString reviewSettingLabel(const QString &botId, const QString &key);
// The unit text of a basket target by its "_Mode" setting (" pips" and the like; empty when none).
QString basketTargetUnit(const QJsonValue &mode);
// "1.5 → 2 pips", "20 in account money → 2 pips": the old and new target of "TP" or "SL".
QString basketTargetChange(const QJsonObject &saved, const QJsonObject &next, const QString &prefix);

// Saves the body (accountId, botId, revision, symbol, timeframe, settings and, but for
// "tavio-quick-scalp", product) through POST "/api/bots": "configure", or "configure-and-apply"
// for a live apply (only after the flat confirmation), or "configure-suite" for a suite update,
// the last two with one request id. A 428 on a suite update with a review callback asks the
// review and sends once more, with the same request id and "exitsReviewed" true. Gives "id",
// "revision", "application", "message" and, after an apply, "remote". Fails with DezApiError
// (BotSettingsNotSent for a declined review).
QCoro::Task<QJsonObject> submitBotSettings(DezApi *api, QJsonObject body, bool apply, bool suite, bool flatConfirmed,
                                           ExitReview reviewExits = {});

// --- Shared helpers of the bot screens ---

// "Tressane For Life", "Dar Udada Ziredo", "TAVIO Dazo Zuza", "TAVIO Rarur Uzore", or the id.
QString botTitle(const QString &id);
// "1 trade or order", else "n trades or orders".
QString openTradesText(qint64 n);
// The suite's own book when it is a whole number of at least 0.
std::optional<qint64> suiteOwnBook(const QJsonObject &suite);
// The lines that describe the Bot's saved risk settings, one per exit or grid setting it holds.
QStringList botActivationReview(const QString &botId, const QJsonObject &settings);

// The title of a hosted Bot's screen: any id but the two others reads "TAVIO Rarur Uzore".
QString hostedBotTitle(const QString &botId);
// The body of the Bot's setup reviews: the account, contract, timeframe and revision, then the
// risk lines.
QString botSetupReviewText(const QJsonObject &account, const QJsonObject &configuration, const QString &botId,
                           qint64 revision);
// The text of the Start review: the setup review and the flat-account reminder.
QString botStartReviewText(const QJsonObject &account, const QJsonObject &configuration, const QString &botId,
                           qint64 revision);
// The body of one command to "/api/bots/remote", with a fresh request id.
QJsonObject remoteCommandBody(const QJsonObject &license, qint64 revision, const QString &action);

} // namespace dez
