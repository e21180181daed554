#pragma once

#include "kelvaro_workspace/ui/bots/bot_sheet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace dez {

class DezStore;

enum class SuiteStopChoice { keepTrades, closeAll };
// The suite of a suite command's or poll's answer: its "suite" when it carries one, else the answer.
QJsonObject suiteOfAnswer(const QJsonObject &answer);

// "SuiteStopChoice.keepTrades", "SuiteStopChoice.closeAll": part of the sheet buttons' keys.
QString suiteStopChoiceText(SuiteStopChoice choice);

// The facts of a module's saved settings on a review sheet: contract, timeframe, revision.
QList<BotSheetFact> botStartFacts(const QString &product, const QJsonObject &draft);

// The Start (or Resume) review of a Tavio Bot; true only when the member confirms.
QCoro::Task<bool> confirmSuiteStart(QWidget *context, bool olderResume, QJsonObject draft, QString login,
                                    QString product, bool resume, QString server, QJsonObject suite);

// "Stop <title>?": keep the trades or close them all; none when dismissed.
QCoro::Task<std::optional<SuiteStopChoice>> chooseSuiteStop(QWidget *context, QString login, QString product,
                                                            QString server, QJsonObject settings);

// Stops the selected Tavio Bot and keeps its trades: one POST "/api/bots/suite" with a new request
// id. Gives the answer's suite. Fails with DezApiError.
QCoro::Task<QJsonObject> sendSuiteStopKeepingTrades(DezStore *store, QJsonObject suite, QJsonObject profile);

// Close all and stop: asks the server for a review of what it will close, shows it, and only on
// the member's confirmation sends the stop with the review's id. None when declined or when the
// owner or account changed meanwhile. The send takes the send lock of the account (`login`,
// `server`) and fails with its sentence while another send of the account waits for its outcome.
QCoro::Task<std::optional<QJsonObject>> confirmSuiteStop(QWidget *context, DezStore *store, QString login,
                                                         QString server, QJsonObject suite, QJsonObject profile,
                                                         std::function<void(const QJsonObject &)> onProgress);

} // namespace dez
