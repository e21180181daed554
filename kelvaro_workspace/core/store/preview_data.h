#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace dez {

// The canned, fictional answers of the sample workspace, by server path (matched exactly; any
// other path gives an empty object). Trades are dated on days 1 to 6 of the year and month of
// `month` as that time gives them, so the sample always shows trades in the month on screen.
// Fields that hold the present time read the device clock. Sends nothing and keeps nothing.
QJsonObject previewData(const QString &path, const QDateTime &month);

} // namespace dez
