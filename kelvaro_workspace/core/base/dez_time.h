#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace dez {

// The workspace's server-corrected clock, learnt from the serverTime field of trading answers.
class DezTime {
public:
    DezTime() = delete;

    static void observe(const QJsonValue &serverTime, const QDateTime &receivedAt);
    static QDateTime now();
    static qint64 nowMillis();
    static qint64 offsetMillis();
    static QList<qint64> measured();
    // Forgets every sample, as at the start of a run.
    static void reset();
};

// The service's display zone: UTC+7 all year. The result is the same instant at a fixed offset
// of +7 hours, so its fields read as the wall clock of UTC+7.
QDateTime cambodiaTime(const QDateTime &time);
QDateTime cambodiaFromMillis(double millis);
QDateTime cambodiaNow();
QString cambodiaDate(const QDateTime &time);
QString cambodiaClock(const QDateTime &time);
QString cambodiaStamp(const QDateTime &time);

} // namespace dez
