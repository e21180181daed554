#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace dez {

// One row of a bot sheet.
struct BotSheetFact {
    QString label;
    QString value;
    bool highlight = false;
};

// One button of a bot sheet: the sheet gives `value` back when it is chosen.
struct BotSheetAction {
    QString label;
    QVariant value;
    bool destructive = false;
};

// The one confirmation sheet of the bot screens, a dialog at most 460 wide over the context's
// window, or a sheet from its bottom on a phone (keyed "bot-sheet"): title, subtitle, the facts,
// the message, the warning, one button per action (keyed "bot-sheet-" and the value's text) and
// the cancel button. Gives the chosen value, or none when cancelled or closed.
QCoro::Task<std::optional<QVariant>> showBotSheet(QWidget *context, QList<BotSheetAction> actions,
                                                  QList<BotSheetFact> facts, QString message, QString subtitle,
                                                  QString title, QString cancel = QStringLiteral("Cancel"),
                                                  QString warning = {});

// "Apply these settings?": true only after the member ticked that the account is flat and
// pressed "Confirm and apply".
QCoro::Task<bool> confirmFlatBotSettings(QWidget *context, QString login, QString server);

// The facts of the exit review: one per changed exit (take profit and stop loss as one each),
// and the Bot's open trades highlighted.
QList<BotSheetFact> liveExitFacts(const QJsonObject &next, const QJsonObject &saved, std::optional<qint64> ownBook,
                                  const QString &botId);
// "Apply these exits now?": true only when "Apply now" was chosen.
QCoro::Task<bool> confirmLiveExitChanges(QWidget *context, QJsonObject next, QJsonObject saved, QString login,
                                         QString message, std::optional<qint64> ownBook, QString botId, QString server);

} // namespace dez
