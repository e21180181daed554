#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

// The advanced chart layouts cached on this device, one file per member and account in
// "chart-layouts" of the application-support folder. The workspace only reads them.
class ChartLayoutCache {
public:
    // The cached layout, or none: no failure reaches the caller.
    QCoro::Task<std::optional<QJsonObject>> read(QString owner, QString accountId) const;

private:
    // Throws StateError for an empty owner or account.
    static QString file(const QString &owner, const QString &accountId);
};

} // namespace dez
