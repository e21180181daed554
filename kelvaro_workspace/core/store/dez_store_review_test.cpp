/*
 * Checks which resource key, path and query each review window of the store uses, and how the
 * sample workspace cuts its windows. Each test freezes the clock, builds a store fixture with a
 * server double, drives one loader or setter to its end and then compares the resource, the logged
 * request or the saved preferences. The clock must be set before the fixture, because the store
 * takes its selected month when it is built. Expected days follow from two calendars: the device
 * runs in UTC, while review ranges follow the broker's day at UTC+7.
 */
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

// Lets the enum travel through a QVariant, which the test data column and QFETCH need. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(dez::ReviewPeriod)

namespace {
const QString kGet = QStringLiteral("GET");

QDateTime utc(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}
QDateTime local(int y, int m, int d = 1)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime);
}

// Lists the day of each row in the order given and keeps duplicates, so a comparison also checks
// how many trades a day has. A row without a day gives an empty string.
QStringList days(const QJsonObject &data, const QString &list = QStringLiteral("trades"))
{
    QStringList out;
    for (const QJsonObject &row : objects(data.value(list)))
        out.append(row.value(QStringLiteral("day")).toString());
    return out;
}

struct Sent {
    QString path;
    QList<QPair<QString, QString>> query;
};

// Needs at least one logged request, as last() must not be called on an empty list. The query
// items are decoded and stay in the order sent.
Sent lastSent(const ServerDouble &server)
{
    const LoggedRequest &request = server.requests().last();
    return {request.path, request.query.queryItems(QUrl::FullyDecoded)};
}
} // namespace

class DezStoreReviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt::LocalTime then means UTC on any machine, so the expected device months do not depend on
    // where the tests run.
    void initTestCase() { qputenv("TZ", "UTC"); }
    // Runs before each test and removes a time source that an earlier one may have left.
    void init() { setTimeSource({}); }

    void keysAndRequests_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query"); // items in the order sent, "k=v&..."
        // The device clock: 18:30 UTC on Wednesday 5 March 2025, Thursday 6 March for the broker;
        // the selected month is March 2025.
        QTest::newRow("live") << "a1" << "live" << "live:a1" << "/api/account-insights" << "accountId=a1&mode=live";
        QTest::newRow("month history") << "a1" << "history" << "history:2025-3:a1" << "/api/mobile/review"
                                       << "accountId=a1&mode=history&month=2025-03";
        QTest::newRow("all history") << "a1" << "analytics" << "history:all:a1" << "/api/mobile/review"
                                     << "accountId=a1&mode=history&period=all";
        // 18:30 UTC plus seven hours is 01:30 on 6 March, so the key ends its range on the 6th
        // although the device still has the 5th.
        QTest::newRow("home week") << "a1" << "week" << "home:week:2025-03-06:a1" << "/api/account-insights"
                                   << "accountId=a1&mode=history&period=week&selectedBot=tavio-quick-scalp";
        QTest::newRow("home today") << "a1" << "today" << "home:today:2025-03-06:a1" << "/api/account-insights"
                                    << "accountId=a1&mode=history&period=today&selectedBot=tavio-quick-scalp";
        // Home month must give the same key, path and query as the month history row, since both
        // show one resource.
        QTest::newRow("home month is the month history") << "a1" << "month" << "history:2025-3:a1" << "/api/mobile/review"
                                                         << "accountId=a1&mode=history&month=2025-03";
        // Without an account the key keeps its last colon with nothing after it, and the query has
        // no accountId at all.
        QTest::newRow("no account") << "" << "year" << "home:year:2025-03-06:" << "/api/account-insights"
                                    << "mode=history&period=year&selectedBot=tavio-quick-scalp";
        QTest::newRow("no account, live") << "" << "live" << "live:" << "/api/account-insights" << "mode=live";
    }
    void keysAndRequests()
    {
        QFETCH(QString, account);
        QFETCH(QString, view);
        QFETCH(QString, key);
        QFETCH(QString, path);
        QFETCH(QString, query);
        FakeClock clock(utc(2025, 3, 5, 18, 30));
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn(account);
        // The answer only has to be valid JSON: this test looks at where it is stored and how it
        // was asked for, not at its content.
        f.server.route(kGet, path, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        if (view == u"live") {
            QCOMPARE(f.store->liveKey(), key);
            runTask(f.store->loadLive());
        } else if (view == u"history") {
            QCOMPARE(f.store->historyKey(), key);
            runTask(f.store->loadHistory(false));
        } else if (view == u"analytics") {
            // Before the switch, analytics follows the selected month; after it, the key changes
            // to the all-time one that the row expects.
            QCOMPARE(f.store->analyticsHistoryKey(), QStringLiteral("history:2025-3:a1"));
            f.store->setAnalyticsAllHistory(true);
            QCOMPARE(f.store->analyticsHistoryKey(), key);
            runTask(f.store->loadAnalytics(false));
        } else {
            // The optional is read without a check, so a view name in the table that is neither
            // one of the three above nor a known period would break here.
            const ReviewPeriod period = *reviewPeriodNamed(view);
            f.store->setHomePeriod(period);
            QCOMPARE(f.store->homeKey(), key);
            QCOMPARE(f.store->reviewPeriodKey(period), key);
            runTask(f.store->loadHome());
        }
        // Data under the expected key proves that the loader and the key function agree; comparing
        // keys alone would not show that.
        QVERIFY(f.store->resource(key)->data());
        const Sent sent = lastSent(f.server);
        QCOMPARE(sent.path, path);
        QStringList items;
        for (const auto &[name, text] : sent.query)
            items.append(name + u'=' + text);
        QCOMPARE(items.join(u'&'), query);
        // The account also goes out as a header, which is empty when no account is selected.
        QCOMPARE(f.server.requests().last().header("x-dez-account-id"), account.toUtf8());
    }

    void monthKeyFollowsTheBrokerDay()
    {
        // Half a minute before and at midnight UTC+7 on the last day of February.
        FakeClock clock(utc(2025, 2, 28, 16, 59));
        StoreFixture f;
        f.signIn(QStringLiteral("a1"));
        QCOMPARE(f.store->reviewPeriodKey(ReviewPeriod::month), QStringLiteral("history:2025-2:a1"));
        QCOMPARE(f.store->reviewPeriodKey(ReviewPeriod::today), QStringLiteral("home:today:2025-02-28:a1"));
        // 17:00 UTC is 00:00 on 1 March at UTC+7, so one minute moves the month, today and week
        // keys while the device is still on 28 February.
        clock.set(utc(2025, 2, 28, 17, 0));
        QCOMPARE(f.store->reviewPeriodKey(ReviewPeriod::month), QStringLiteral("history:2025-3:a1"));
        QCOMPARE(f.store->reviewPeriodKey(ReviewPeriod::today), QStringLiteral("home:today:2025-03-01:a1"));
        QCOMPARE(f.store->reviewPeriodKey(ReviewPeriod::week), QStringLiteral("home:week:2025-03-01:a1"));
        // The selected month is the device's own month, not the broker's.
        QCOMPARE(f.store->historyKey(), QStringLiteral("history:2025-2:a1"));
        // The given date is used as it stands, with no shift to the broker's day: 31 December
        // stays in month 12.
        QCOMPARE(f.store->monthHistoryKey(local(2025, 12, 31)), QStringLiteral("history:2025-12:a1"));
    }

    void selectedMonthAndPeriod()
    {
        FakeClock clock(utc(2025, 3, 5, 18, 30));
        StoreFixture f;
        f.signIn(QStringLiteral("a1"));
        QCOMPARE(f.store->month(), local(2025, 3));
        QCOMPARE(f.store->homePeriod(), ReviewPeriod::month);
        // A day and a time inside the month are given on purpose: the store must cut them back to
        // 1 November 00:00.
        f.store->setMonth(QDateTime(QDate(2024, 11, 19), QTime(15, 45), Qt::LocalTime));
        QCOMPARE(f.store->month(), local(2024, 11));
        QCOMPARE(f.notifications, 1);
        f.store->setHomePeriod(ReviewPeriod::week);
        QCOMPARE(f.notifications, 2);
        // The setters return before their writes are done, so the test waits for both, one for
        // each change.
        QVERIFY(spinUntil([&] { return f.preferences->writes == 2; }));
        const QJsonObject entry = object(object(f.preferences->stored.value(QStringLiteral("members"))).value(QStringLiteral("m1")));
        // The month is kept as local time without an offset, already cut to its first day.
        QCOMPARE(entry.value(QStringLiteral("month")).toString(), QStringLiteral("2024-11-01T00:00:00"));
        QCOMPARE(entry.value(QStringLiteral("period")).toString(), QStringLiteral("week"));

        f.store->setAnalyticsAllHistory(false); // unchanged: nothing to tell, nothing kept
        QCOMPARE(f.notifications, 2);
        f.store->setAnalyticsAllHistory(true);
        QCOMPARE(f.notifications, 3);
        // The all-time switch told listeners but wrote nothing, so the count stays at the two
        // writes from the month and the period.
        QCOMPARE(f.preferences->writes, 2);
    }

    void homeHistoryView()
    {
        FakeClock clock(utc(2025, 3, 5, 18, 30));
        StoreFixture f;
        f.store->setHomePeriod(ReviewPeriod::week);
        // The week runs from Monday 3 March through the broker's today, 6 March. The 7th lies
        // after it and the 2nd before it, so one of the three trades is kept.
        const QJsonObject data{{QStringLiteral("trades"),
                                QJsonArray{QJsonObject{{QStringLiteral("day"), QStringLiteral("2025-03-06")}},
                                           QJsonObject{{QStringLiteral("day"), QStringLiteral("2025-03-07")}},
                                           QJsonObject{{QStringLiteral("day"), QStringLiteral("2025-03-02")}}}}};
        const QJsonObject view = f.store->homeHistoryView(data);
        QCOMPARE(days(view), QStringList{QStringLiteral("2025-03-06")});
        QCOMPARE(view.value(QStringLiteral("fromDay")).toString(), QStringLiteral("2025-03-03"));
    }

    void sampleWindowsAreCutFromTheSampleHistory_data()
    {
        QTest::addColumn<ReviewPeriod>("period");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("kept");
        // The sample has two trades a day, so today keeps two rows and the week keeps eight, from
        // the 3rd to the 6th. The keys end in a colon because the sample workspace has no account.
        QTest::newRow("today") << ReviewPeriod::today << "home:today:2025-03-06:"
                               << QStringList{QStringLiteral("2025-03-06"), QStringLiteral("2025-03-06")};
        QTest::newRow("week") << ReviewPeriod::week << "home:week:2025-03-06:"
                              << QStringList{QStringLiteral("2025-03-03"), QStringLiteral("2025-03-03"), QStringLiteral("2025-03-04"),
                                             QStringLiteral("2025-03-04"), QStringLiteral("2025-03-05"), QStringLiteral("2025-03-05"),
                                             QStringLiteral("2025-03-06"), QStringLiteral("2025-03-06")};
    }
    void sampleWindowsAreCutFromTheSampleHistory()
    {
        QFETCH(ReviewPeriod, period);
        QFETCH(QString, key);
        QFETCH(QStringList, kept);
        FakeClock clock(utc(2025, 3, 5, 18, 30));
        StoreFixture f;
        QVERIFY(f.started);
        f.store->startPreview();
        // Starting the sample workspace tells listeners itself, so the count restarts to cover the
        // load alone.
        f.notifications = 0;
        runTask(f.store->loadReviewPeriod(period, false));
        const auto res = f.store->resource(key);
        QVERIFY(res->data());
        QCOMPARE(days(*res->data()), kept);
        QCOMPARE(res->data()->value(QStringLiteral("throughDay")).toString(), QStringLiteral("2025-03-06"));
        QVERIFY(!res->loading());
        // A ticket still at zero and an empty request log show that the sample path filled the
        // resource without the normal loader.
        QCOMPARE(res->loadTicket(), 0); // no load ran
        QCOMPARE(f.notifications, 1);
        QVERIFY(f.server.requests().isEmpty());
    }

    void sampleHistoryIsDatedInTheViewedMonth()
    {
        FakeClock clock(utc(2025, 3, 5, 18, 30));
        StoreFixture f;
        f.store->startPreview();
        f.store->setMonth(local(2024, 2, 29));
        runTask(f.store->loadHistory(false));
        // 29 February is cut to the month, so the key says "2024-2". Twelve trades at two a day
        // then run from the 1st to the 6th of the viewed month.
        const QStringList trades = days(*f.store->resource(QStringLiteral("history:2024-2:"))->data());
        QCOMPARE(trades.size(), 12);
        QCOMPARE(trades.first(), QStringLiteral("2024-02-01"));
        QCOMPARE(trades.last(), QStringLiteral("2024-02-06"));
        // The home month ignores the selected February 2024 and follows the broker's today, which
        // is in March 2025.
        runTask(f.store->loadReviewPeriod(ReviewPeriod::month, false));
        QCOMPARE(days(*f.store->resource(QStringLiteral("history:2025-3:"))->data()).first(), QStringLiteral("2025-03-01"));
    }
};

// The test class is declared in this source file, so the generated moc file has to be included
// after it for its slots to be found.
DEZ_TEST_GUILESS_MAIN(DezStoreReviewTest)
#include "dez_store_review_test.moc"
