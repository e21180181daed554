#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// An epoch-milliseconds value as a UTC time: a JSON number above 0 and at most 8.64e15,
// truncated to whole milliseconds; none for anything else.
std::optional<QDateTime> calendarDate(const QJsonValue &value);

// The time left until a release: "Released" at zero or less, else HH:mm:ss of whole seconds,
// with "Nd " ahead from a full day on.
QString smartCalendarCountdown(qint64 leftMs);

// One USD release of the smart calendar with its AI note. Built from outside input: every key is
// read tolerantly and nothing ever fails.
struct SmartCalendarEvent {
    QString id = QStringLiteral("\u2014");
    QString title = QStringLiteral("\u2014");
    QString impact = QStringLiteral("Medium"); // "High" or "Medium", nothing else
    QDateTime at = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    std::optional<QString> forecast;
    std::optional<QString> previous;
    std::optional<QString> actual;
    QJsonObject analysis;

    // The note is "ready" and has a summary.
    bool hasAnalysis() const;
    // The note rests on the observed price reaction only.
    bool reactionOnly() const;
    // The validated breakdown; its longer-term outlook is neutral while the figure is
    // unconfirmed. Empty when missing or invalid.
    QJsonObject breakdown() const;

    // `tokens` tells which figures the answer wrote as reals, `place` where this event is in it.
    static SmartCalendarEvent fromJson(const QJsonObject &map, const JsonNumberTokens &tokens = JsonNumberTokens(),
                                       const QString &place = QString());

    static const QString kUnconfirmedReason;

private:
    // A release figure as text; none for an empty, "null", "N/A", "—" or "pending" one.
    static std::optional<QString> _value(const QJsonValue &value, bool writtenAsReal = false);
};

// One answer of "/api/smart-calendar" (read only when its "schemaVersion" is 1).
struct SmartCalendarData {
    static constexpr int kMostEvents = 100;
    static constexpr int kMostRecentAnalyses = 6;

    bool enabled = false;
    bool alertsEnabled = false;
    bool stale = true;
    QString warning;
    std::optional<QDateTime> fetchedAt;
    // USD events with an id, a title and a time: the earliest 100, earliest first.
    QList<SmartCalendarEvent> events;
    // The first 6 saved notes that are ready, in the server's order.
    QList<SmartCalendarEvent> recentAnalyses;

    static SmartCalendarData fromJson(const QJsonObject &map, const JsonNumberTokens &tokens = JsonNumberTokens());
    // The answer is of the one format this reader knows.
    static bool readable(const QJsonObject &answer);
};

} // namespace dez
