#pragma once

#include <QJsonObject>

namespace dez {

// The entries of an indicator's settings that belong to the sideway dashboard; every other entry
// is left out.
QJsonObject sidewayDashboardSettings(const QJsonObject &settings);

} // namespace dez
