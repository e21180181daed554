#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// One display precision the member can choose for chart prices.
struct NativeChartPrecision {
    QString key;   // "default", "integer", "1" … "15", "1/2" … "1/320"
    QString label; // shown by the chart settings
};

// The fixed table of display precisions, in the order the settings offer them.
const QList<NativeChartPrecision> &nativeChartPrecisions();
bool nativeChartPrecisionSupported(QStringView key);

// The one writer of every chart price text. digits is the instrument's own number of digits
// (0 … 16); a non-finite price gives "—". Throws FormatError for an unknown key or digits.
QString nativeChartFormatPrice(int digits, QStringView key, double price);

// The minimum-tick form of a precision key used by chart-settings templates ("100,1,false").
QString nativeChartPrecisionMinTick(QStringView key); // throws FormatError
// The precision key of a minimum-tick value, or none when it names no supported precision.
std::optional<QString> nativeChartPrecisionFromMinTick(const QJsonValue &value);

} // namespace dez
