// The review windows of the store: the live view, month and all-time history, the home period.
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/store/preview_data.h"
#include "kelvaro_workspace/core/base/time_source.h"

namespace dez {

namespace {

const QString kInsights = QStringLiteral("/api/account-insights");
const QString kReview = QStringLiteral("/api/mobile/review");

// Drops the day and the clock time: 19 November 2024 15:45 becomes 1 November 2024 00:00 local
// time, so two dates of one month give the same value.
QDateTime firstOfMonth(const QDateTime &date)
{
    const QDate day = date.date();
    return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0), Qt::LocalTime);
}

} // namespace

DezQuery DezStore::accountQuery(DezQuery query) const
{
    // With no account selected the parameter is left out rather than sent empty, and the query
    // goes on unchanged.
    if (!m_accountId.isEmpty())
        query.insert(QStringLiteral("accountId"), m_accountId);
    return query;
}

QString DezStore::liveKey() const
{
    return QStringLiteral("live:") + m_accountId;
}

// The month is not zero-padded in the key: March 2025 gives "history:2025-3:" and then the account
// id. The history view, the home month and loadHistoryMonth share one resource through this exact
// text.
QString DezStore::monthHistoryKey(const QDateTime &month) const
{
    const QDate day = month.date();
    return QStringLiteral("history:%1-%2:").arg(day.year()).arg(day.month()) + m_accountId;
}

QString DezStore::historyKey() const
{
    return monthHistoryKey(m_month);
}

QString DezStore::analyticsHistoryKey() const
{
    // The all-time text must stay the same as the key loadAnalytics loads under, or the view would
    // read a resource that load never fills.
    return m_analyticsAllHistory ? QStringLiteral("history:all:") + m_accountId : historyKey();
}

QString DezStore::reviewPeriodKey(ReviewPeriod period, const QDateTime &now) const
{
    const ReviewRange range(period, now);
    // A home month is the month history, so it takes that key and shares its resource. The other
    // periods carry the last day of their range, so a new day gets a new key.
    if (period == ReviewPeriod::month)
        return monthHistoryKey(range.through());
    return QStringLiteral("home:") + reviewPeriodName(period) + u':' + range.throughDay() + u':' + m_accountId;
}

QString DezStore::homeKey() const
{
    return reviewPeriodKey(m_homePeriod);
}

QCoro::Task<> DezStore::loadLive(DezLoadFlags flags)
{
    DezLoadOptions options;
    options.background = flags.background;
    options.force = flags.force;
    options.query = accountQuery({{QStringLiteral("mode"), QStringLiteral("live")}});
    auto loading = load(liveKey(), kInsights, options);
    co_await std::move(loading);
}

QCoro::Task<> DezStore::loadHistoryMonth(QDateTime month, bool force, bool background)
{
    const QDate day = month.date();
    DezLoadOptions options;
    options.background = background;
    options.force = force;
    // The server gets the month padded to two digits, "2025-03", while the key made below for the
    // same month says "2025-3".
    options.query = accountQuery({{QStringLiteral("mode"), QStringLiteral("history")},
                                  {QStringLiteral("month"), QStringLiteral("%1-%2").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0'))}});
    auto loading = load(monthHistoryKey(month), kReview, options);
    co_await std::move(loading);
}

QCoro::Task<> DezStore::loadHistory(bool force, bool background)
{
    auto loading = loadHistoryMonth(m_month, force, background);
    co_await std::move(loading);
}

QCoro::Task<> DezStore::loadAnalytics(bool force, bool background)
{
    // Without the all-time switch, analytics shows the selected month, so it loads through
    // loadHistory into the resource analyticsHistoryKey names.
    if (!m_analyticsAllHistory) {
        auto loading = loadHistory(force, background);
        co_await std::move(loading);
        co_return;
    }
    DezLoadOptions options;
    options.background = background;
    options.force = force;
    options.query = accountQuery({{QStringLiteral("mode"), QStringLiteral("history")}, {QStringLiteral("period"), QStringLiteral("all")}});
    auto loading = load(QStringLiteral("history:all:") + m_accountId, kReview, options);
    co_await std::move(loading);
}

QCoro::Task<> DezStore::loadReviewPeriod(ReviewPeriod period, bool force, bool background, QDateTime now)
{
    const ReviewRange range(period, now);
    // Taken before the preview branch, so a sample month also goes through loadHistoryMonth. This
    // case must match the month case in reviewPeriodKey.
    if (period == ReviewPeriod::month) {
        auto loading = loadHistoryMonth(range.through(), force, background);
        co_await std::move(loading);
        co_return;
    }
    // The key is built from the same time as the range above, so a time given by the caller names
    // the same day in both.
    const QString key = reviewPeriodKey(period, now);
    if (m_preview) {
        if (m_disposed)
            co_return;
        // The sample's window is its month of trades cut to the range; nothing is asked.
        const std::shared_ptr<Resource> res = resource(key);
        res->m_data = reviewHistoryView(previewData(kReview, range.through()), range);
        // This path does not go through load, so the load time, the error and the stale mark are
        // set here before listeners are told.
        res->m_loadedAt = deviceNow();
        res->m_error.reset();
        res->m_stale = false;
        notify();
        co_return;
    }
    DezLoadOptions options;
    options.background = background;
    options.force = force;
    options.query = accountQuery({{QStringLiteral("mode"), QStringLiteral("history")},
                                  {QStringLiteral("period"), reviewPeriodName(period)},
                                  {QStringLiteral("selectedBot"), m_selectedBot}});
    auto loading = load(key, kInsights, options);
    co_await std::move(loading);
}

QCoro::Task<> DezStore::loadHome(DezLoadFlags flags)
{
    auto loading = loadReviewPeriod(m_homePeriod, flags.force, flags.background);
    co_await std::move(loading);
}

QJsonObject DezStore::homeHistoryView(const QJsonObject &data) const
{
    // The range is worked out at the moment of the call, so the same data can be cut differently
    // once the day changes.
    return reviewHistoryView(data, ReviewRange(m_homePeriod));
}

void DezStore::setMonth(const QDateTime &date)
{
    // The new month is in place before the preferences are saved and listeners told, as both read
    // it from the store.
    m_month = firstOfMonth(date);
    persistPreferences();
    notify();
}

void DezStore::setHomePeriod(ReviewPeriod period)
{
    m_homePeriod = period;
    persistPreferences();
    notify();
}

void DezStore::setAnalyticsAllHistory(bool all)
{
    // Setting the same value tells nobody. Unlike the month and the home period, this switch is
    // not saved with the preferences.
    if (all == m_analyticsAllHistory)
        return;
    m_analyticsAllHistory = all;
    notify();
}

} // namespace dez
