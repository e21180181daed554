#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include <QJsonObject>
#include <QString>

class QWidget;

namespace dez {

// One figure row of the research views: the label taking the free width, 12 px, and the value
// right-aligned in semi-bold, wrapping when long; 12 px type with 6 px above and below. The value
// text is named "research-detail:" followed by the label.
QWidget *researchDetail(const QString &label, const QString &value);

// The Overview section of a back-test report on phones: twelve metrics, the equity card and the
// "Execution & exits" card.
// `reals` are the places, under the report, of the whole numbers the server wrote as reals.
QWidget *researchOverview(const QJsonObject &report, const JsonNumberTokens &reals = {});
// The desktop form: four stat cards, the equity curve beside the performance details, the long and
// short sides and the result of every month (`result`'s "months").
QWidget *researchDesktopOverview(const QJsonObject &report, const QJsonObject &result, const JsonNumberTokens &reals = {});

} // namespace dez
