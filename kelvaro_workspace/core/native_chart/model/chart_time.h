#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QByteArrayView>
#include <QSet>
#include <QTimeZone>

#include <optional>

namespace dez {

// A resolved chart time zone.
class NativeChartTimeZone {
public:
    const QString &name() const { return m_name; }        // IANA name ("Etc/UTC" for the exchange choice)
    const QTimeZone &location() const { return m_location; }
    const std::optional<QString> &notice() const { return m_notice; }

    // The zone-local date and time of an instant (wall-clock fields and the offset in force).
    QDateTime at(const QDateTime &instant) const;
    // The same for epoch seconds; throws FormatError beyond ±8.64e12 s.
    QDateTime atSeconds(double seconds) const;
    QString offsetLabel(const QDateTime &instant) const; // "UTC+07:00"
    // The instant (UTC) of a local time typed as YYYY-MM-DD HH:mm[:ss]; throws FormatError for a
    // malformed, impossible, skipped or repeated local time.
    QDateTime parseWallTime(QStringView text) const;

private:
    friend NativeChartTimeZone nativeChartResolveTimeZone(QStringView name);
    NativeChartTimeZone(QString name, QTimeZone location, std::optional<QString> notice)
        : m_name(std::move(name)), m_location(std::move(location)), m_notice(std::move(notice))
    {
    }
    QString m_name;
    QTimeZone m_location;
    std::optional<QString> m_notice;
};

// "exchange" or a database zone name; throws FormatError for any other name.
NativeChartTimeZone nativeChartResolveTimeZone(QStringView name);
bool nativeChartTimeZoneSupported(QStringView name);
// The zone and link names of the database's text form (tzdata.zi): "Z name ..." and "L target name".
QSet<QByteArray> nativeChartZoneNamesOf(QByteArrayView database);
// Every zone name of the database, in code-unit order.
QStringList nativeChartTimeZones();
QString nativeChartTimeZoneLabel(QStringView name);

// The date keys of the time scale ("legacy" among them); throws FormatError for others.
QString nativeChartFormatDate(const QDateTime &local, bool dayOfWeekLabels, QStringView dateFormat,
                              bool showYear = false);
bool nativeChartDateFormatSupported(QStringView dateFormat);
QString nativeChartFormatTime(const QDateTime &local, QStringView timeHours); // "24" or "12"
// The go-to-time field's text of a zone-local date-time (2024-03-05T09:07:00).
QString nativeChartWallTimeInput(const QDateTime &local);

// Indices of the bars that open a new local day in the zone.
QList<int> nativeChartSessionBreakIndices(const QList<Bar> &bars, const NativeChartTimeZone &zone);

// A fixed pair of epoch seconds, 0 ≤ start ≤ end ≤ 8,640,000,000,000.
class NativeChartTimeRange {
public:
    NativeChartTimeRange(qint64 fixedStart, qint64 fixedEnd); // throws NativeChartArgumentError
    qint64 fixedStart() const { return m_fixedStart; }
    qint64 fixedEnd() const { return m_fixedEnd; }
    friend bool operator==(const NativeChartTimeRange &, const NativeChartTimeRange &) = default;

private:
    qint64 m_fixedStart;
    qint64 m_fixedEnd;
};

} // namespace dez
