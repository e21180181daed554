#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

// The review windows of the workspace, counted in broker days of the service's fixed UTC+7 zone
// whatever the device's zone.
enum class ReviewPeriod { today, week, month, year };

// "today", "week", "month", "year": the text of keys, queries and preferences.
QString reviewPeriodName(ReviewPeriod period);
std::optional<ReviewPeriod> reviewPeriodNamed(const QString &name);

// The broker days a review covers, first and last, each a UTC date-time at 00:00.
class ReviewRange {
public:
    static constexpr qint64 kBrokerOffsetSeconds = 25200; // UTC+7

    // The range of a period at the time `now`: it ends on now's broker day and begins on that
    // same day, on the Monday of its week, the 1st of its month or 1 January of its year.
    explicit ReviewRange(ReviewPeriod period, const QDateTime &now = {});
    // The calendar month of `date` (its year and month as `date` gives them in its own zone),
    // cut at today's broker day; a future month ends before it begins and contains no day.
    static ReviewRange month(const QDateTime &date);

    const QDateTime &from() const { return m_from; }
    const QDateTime &through() const { return m_through; }
    // The days as "yyyy-MM-dd".
    QString fromDay() const;
    QString throughDay() const;
    // Whether a "yyyy-MM-dd" text lies in the range (compared as texts).
    bool contains(const QString &day) const;

    friend bool operator==(const ReviewRange &, const ReviewRange &) = default;

private:
    ReviewRange(QDate from, QDate through);

    QDateTime m_from;
    QDateTime m_through;
};

// A copy of a history answer whose "trades" and "transactions" keep only the rows (maps) of days
// in the range, with "fromDay" and "throughDay" set; a row without a "day" text is dropped.
QJsonObject reviewHistoryView(const QJsonObject &data, const ReviewRange &range);

} // namespace dez
