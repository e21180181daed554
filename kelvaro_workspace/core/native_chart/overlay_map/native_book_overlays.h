#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace dez {

// Seconds since the epoch (whole milliseconds) of a broker's date-time text of 1 to 60 characters;
// a text without "Z" or a "+hh:mm" / "-hh:mm" ending is taken as UTC. None for anything else.
std::optional<double> brokerTradeTime(const QJsonValue &value);

// The member's broker book as overlay maps the chart's readers and painters draw: a line and a label
// at each level of the first 25 open positions, then a trend line from entry to exit and a label for
// each of the first 100 closed trades. Empty without bars.
QList<QJsonObject> nativeBookOverlays(const QList<Bar> &bars, const QList<QJsonObject> &positions,
                                      const QList<QJsonObject> &history);

} // namespace dez
