#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

namespace dez {

// What one chart answer's alert report gave: the fired-alert events, the rules the server holds
// back (rule id to reason) and the rules it watches.
struct ChartAlertReading {
    QList<QJsonObject> events;
    QHash<QString, QString> holds;
    QSet<QString> watching;
};

// Reads the report entries of a chart answer's "alerts", keeping each rule's cursor in `cursors`
// (rule id to cursor object) for the next chart request.
ChartAlertReading readChartAlerts(const QJsonArray &alerts, QHash<QString, QJsonObject> &cursors,
                                  const QString &instrument, qint64 nowMillis);
// The "workspace" document after events fired: fired rules without "repeat" are switched off and
// the events head the history, which keeps at most 50 entries.
QJsonObject workspaceAfterAlerts(const QJsonObject &workspace, const QList<QJsonObject> &events);
QString chartAlertBanner(const QList<QJsonObject> &events);
std::optional<QString> chartAlertHeldNotice(const QList<QPair<QString, QString>> &held);
// "D" -> "1D", "H4" -> "4h", "M15" -> "15m"; anything else unchanged.
QString chartAlertFrame(const QString &timeframe);
// The chart answer's "alertWatch": "server" or "repeat", else empty.
QString chartAlertWatchMode(const QJsonValue &alertWatch);

// The alert state of the chart shown: what the server watches and holds and its watch mode.
class ChartAlertStatus {
public:
    ChartAlertStatus() = default;
    ChartAlertStatus(QString instrument, QString timeframe, QSet<QString> watching, QHash<QString, QString> holds,
                     QString watchMode);

    const QString &instrument() const { return m_instrument; }
    const QString &timeframe() const { return m_timeframe; }
    const QSet<QString> &watching() const { return m_watching; }
    const QHash<QString, QString> &holds() const { return m_holds; }
    const QString &watchMode() const { return m_watchMode; }

    // The (id, reason) pairs of the enabled rules the server holds, in rule order.
    QList<QPair<QString, QString>> held(const QList<QJsonObject> &rules) const;
    QString describe(const QJsonObject &rule, bool live) const;
    bool blocked(const QJsonObject &rule, bool live) const;
    bool servedByDez(const QJsonObject &rule) const;

private:
    QString m_instrument;
    QString m_timeframe;
    QSet<QString> m_watching;
    QHash<QString, QString> m_holds;
    QString m_watchMode;
};

} // namespace dez
