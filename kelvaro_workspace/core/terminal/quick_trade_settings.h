#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

// The take-profit price of the quick-trade settings for "buy" or "sell": the side's own price,
// else "targetPrice"; 0 when neither is set (no take profit), NaN for a value that is no number.
double quickTradeTarget(const QJsonObject &settings, const QString &side);

// The empty text when the side's take profit is acceptable for the broker quote and contract,
// else the sentence to show.
QString quickTradeTargetError(const QJsonObject &settings, const QString &side, const QJsonObject &quote,
                              const QJsonObject &contract);
// The same judgement of a price already read.
QString quickTradeTargetError(double target, const QString &side, const QJsonObject &quote, const QJsonObject &contract);

// The stop price of a stop distance in broker points: below the ask for "buy", above the bid for
// "sell". None when the distance is not above 0, the contract has no point or the quote no price,
// or the stop would not be above 0: a stop is never guessed.
std::optional<double> quickTradeStop(std::optional<double> distance, const QString &side, const QJsonObject &quote,
                                     const QJsonObject &contract);

// The quick-trade settings of an account in the "preferences" document: its own map under
// "manualAccounts", else the document's "manual" map.
QJsonObject quickTradeSettings(const QJsonObject &preferences, const QString &accountId);

// A take-profit price as its field shows it: "" for 0, "NaN" for no number, else the shortest
// decimal text (a whole number keeps one decimal zero).
QString quickTradeTargetText(double target);

} // namespace dez
