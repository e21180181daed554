/*
 * Checks the chart's time functions against fixed expected results: resolving zones, reading zone
 * names, converting between instants and local times, writing dates and times, finding day breaks
 * and bounding time ranges. The conversion tests first resolve a zone by name and then call the
 * methods of the object they get back. Cases that differ only in their values are table rows, so a
 * new one usually needs a row and no new code. Failures are compared by their whole sentence,
 * which makes a change of wording a test failure too.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "testing/test_main.h"

#include <QtTest>

#include <limits>

using namespace dez;

namespace {
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Runs the call and returns the sentence of the Failure it throws, or a null string when it
// returns normally. A call that wrongly succeeds therefore shows up as an empty text in the
// comparison. Exceptions of other types pass through to the caller.
QString failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Failure &e) {
        return e.sentence();
    }
    return QString();
}

// Only the time varies between test bars; the other fields are constants because the day-break
// test turns on time alone.
Bar barAt(double time)
{
    return Bar{time, 1, 1, 1, 1, 0};
}
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it runs before its namesake and fills the table, and the namesake then runs once per row.
class ChartTimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void zonesResolve()
    {
        const auto exchange = nativeChartResolveTimeZone(u"exchange");
        QCOMPARE(exchange.name(), QStringLiteral("Etc/UTC"));
        QCOMPARE(exchange.notice(), std::optional<QString>(QStringLiteral("Exchange time zone unavailable; displaying UTC.")));
        QVERIFY(nativeChartTimeZoneSupported(u"exchange"));
        // "exchange" resolves like a zone name but is a choice of its own, so it must stay out of
        // the list of database names.
        QVERIFY(!nativeChartTimeZones().contains(QStringLiteral("exchange")));

        const auto phnomPenh = nativeChartResolveTimeZone(u"Asia/Phnom_Penh");
        QCOMPARE(phnomPenh.notice(), std::nullopt);
        // 02:07 UTC plus seven hours is 09:07 on the local clock.
        QCOMPARE(phnomPenh.at(utc(2024, 3, 5, 2, 7)).time(), QTime(9, 7));

        QCOMPARE(failure([] { nativeChartResolveTimeZone(u"Mars/Base"); }),
                 QStringLiteral("Choose a supported IANA chart time zone."));
        QVERIFY(!nativeChartTimeZoneSupported(u"UTC+07:00")); // an offset name is no database zone
    }

    void zoneListIsSortedAndComplete()
    {
        const QStringList zones = nativeChartTimeZones();
        QVERIFY(zones.contains(QStringLiteral("Asia/Phnom_Penh")));
        QVERIFY(zones.contains(QStringLiteral("Etc/UTC")));
        QVERIFY(zones.contains(QStringLiteral("America/New_York")));
        // QString's less-than compares code units, the same order the list promises, so no locale
        // affects this check.
        QVERIFY(std::is_sorted(zones.begin(), zones.end()));
        QCOMPARE(nativeChartTimeZoneLabel(u"Asia/Phnom_Penh"), QStringLiteral("Cambodia \u00b7 Asia/Phnom_Penh"));
        QCOMPARE(nativeChartTimeZoneLabel(u"exchange"), QStringLiteral("Exchange"));
        QCOMPARE(nativeChartTimeZoneLabel(u"Europe/Berlin"), QStringLiteral("Europe/Berlin"));
    }

    // The database's text form names a zone on its "Z" lines and a link on its "L" lines; rules,
    // continuation lines and comments name nothing, however the fields are spaced.
    void zoneNamesComeFromZoneAndLinkLines_data()
    {
        QTest::addColumn<QByteArray>("database");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a zone and its link")
            << QByteArray("Z Europe/Paris 0:9:21 - LMT 1891 Mar 16\nL Europe/Paris Europe/Monaco\n")
            << QStringList{"Europe/Monaco", "Europe/Paris"};
        // The first field decides: R opens a rule, and a continuation line starts with its offset,
        // here 1. Neither may be taken for a name.
        QTest::newRow("rules, continuations and comments")
            << QByteArray("# version 2024a\nR F 1916 o - Jun 14 23s 1 S\n1 F CE%sT 1945 S 16 3\n") << QStringList();
        // Leading blanks must be skipped and the carriage return dropped, or the last name would
        // be read as "Japan" plus a stray character.
        QTest::newRow("tabs, carriage returns and runs of spaces")
            << QByteArray("  Z\tAsia/Tokyo   9:18:59 - LMT\r\nL\t Asia/Tokyo  Japan\r\n")
            << QStringList{"Asia/Tokyo", "Japan"};
        QTest::newRow("no line break at the end") << QByteArray("Z Etc/UTC 0 - UTC") << QStringList{"Etc/UTC"};
        // An L line needs two names. With the target alone there is no link name to report, and
        // the target is not reported in its place.
        QTest::newRow("lines too short to name") << QByteArray("Z\nL Europe/Paris\n\n") << QStringList();
        QTest::newRow("a letter that only starts a word") << QByteArray("Zone Europe/Oslo 1\nLink A B\n")
                                                          << QStringList();
    }
    void zoneNamesComeFromZoneAndLinkLines()
    {
        QFETCH(QByteArray, database);
        QFETCH(QStringList, names);
        QStringList read;
        for (const QByteArray &name : nativeChartZoneNamesOf(database))
            read.append(QString::fromUtf8(name));
        // A QSet has no defined order, so the names are sorted before comparing; the expected
        // lists in the rows must be written in sorted order.
        read.sort();
        QCOMPARE(read, names);
    }

    void offsetLabels_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("label");
        QTest::newRow("+05:45") << "Asia/Kathmandu" << utc(2024, 1, 10) << "UTC+05:45";
        // The sign belongs to the whole offset. Minus 12,600 seconds is 3 hours 30 minutes behind;
        // rounding the hours down on their own would give -04 instead.
        QTest::newRow("-03:30") << "America/St_Johns" << utc(2024, 1, 10) << "UTC-03:30";
        QTest::newRow("UTC") << "Etc/UTC" << utc(2024, 1, 10) << "UTC+00:00";
        // The label depends on the instant as well as the zone: New York is at -05:00 in winter
        // and -04:00 in July.
        QTest::newRow("summer time") << "America/New_York" << utc(2024, 7, 1) << "UTC-04:00";
    }
    void offsetLabels()
    {
        QFETCH(QString, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QString, label);
        QCOMPARE(nativeChartResolveTimeZone(zone).offsetLabel(instant), label);
    }

    void secondsToLocalTime()
    {
        const auto zone = nativeChartResolveTimeZone(u"Asia/Phnom_Penh");
        const QDateTime local = zone.atSeconds(1709604420.25); // 2024-03-05 02:07:00.25 UTC
        QCOMPARE(local.date(), QDate(2024, 3, 5));
        QCOMPARE(local.time(), QTime(9, 7, 0, 250));
        // Half a millisecond before the epoch must land on -1; cutting the fraction off toward
        // zero would give 0.
        QCOMPARE(zone.atSeconds(-0.0005).toMSecsSinceEpoch(), -1LL); // whole microseconds, then milliseconds
        QCOMPARE(failure([&] { zone.atSeconds(9e12); }), QStringLiteral("Chart time is outside the DateTime range."));
        // NaN compares false with both limits, so a check that only asks whether the value is too
        // large or too small would let it through.
        QCOMPARE(failure([&] { zone.atSeconds(std::numeric_limits<double>::quiet_NaN()); }),
                 QStringLiteral("Chart time is outside the DateTime range."));
    }

    void dateTexts_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("weekday");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("showYear");
        QTest::addColumn<QString>("text");
        const QDate d(2024, 3, 5);
        QTest::newRow("dayMonthShortYear") << d << false << "dayMonthShortYear" << false << "05 Mar '24";
        QTest::newRow("quarterShortYear") << d << false << "quarterShortYear" << false << "Q1 '24";
        QTest::newRow("weekday first") << d << true << "dayMonthShortYear" << false << "Tue 05 Mar '24";
        // This row and the next differ only in showYear, which puts the two-digit year in front of
        // the legacy text. The other formats are tested with the flag off.
        QTest::newRow("legacy") << d << false << "legacy" << false << "03-05";
        QTest::newRow("legacy with year") << d << false << "legacy" << true << "24-03-05";
        QTest::newRow("quarterLongYear Q4") << QDate(2024, 12, 1) << false << "quarterLongYear" << false << "Q4 2024";
        QTest::newRow("monthDayLongYear") << d << false << "monthDayLongYear" << false << "Mar 05, 2024";
        // Years below 1000 test the padding: the long form fills 987 up to 0987, while the short
        // form keeps the last two digits, 87.
        QTest::newRow("year 987 long") << QDate(987, 7, 9) << false << "isoLong" << false << "0987-07-09";
        QTest::newRow("year 987 short") << QDate(987, 7, 9) << false << "isoShort" << false << "87-07-09";
        QTest::newRow("monthShortYear") << d << false << "monthShortYear" << false << "Mar '24";
        QTest::newRow("monthLongYear") << d << false << "monthLongYear" << false << "Mar 2024";
        QTest::newRow("monthDay") << d << false << "monthDay" << false << "Mar 05";
        QTest::newRow("dayMonth") << d << false << "dayMonth" << false << "05 Mar";
        QTest::newRow("ymdShortSlashes") << d << false << "ymdShortSlashes" << false << "24/03/05";
        QTest::newRow("ymdLongSlashes") << d << false << "ymdLongSlashes" << false << "2024/03/05";
        QTest::newRow("dmyLongDashes") << d << false << "dmyLongDashes" << false << "05-03-2024";
        QTest::newRow("dmyShortDashes") << d << false << "dmyShortDashes" << false << "05-03-24";
        QTest::newRow("dmyShortSlashes") << d << false << "dmyShortSlashes" << false << "05/03/24";
        QTest::newRow("dmyLongSlashes") << d << false << "dmyLongSlashes" << false << "05/03/2024";
        QTest::newRow("mdyShortSlashes") << d << false << "mdyShortSlashes" << false << "03/05/24";
        // QDate numbers the days from Monday as 1 to Sunday as 7, so Sunday is the case that
        // catches a weekday table shifted by one.
        QTest::newRow("mdyLongSlashes Sunday") << QDate(2024, 3, 10) << true << "mdyLongSlashes" << false
                                               << "Sun 03/10/2024";
    }
    void dateTexts()
    {
        QFETCH(QDate, date);
        QFETCH(bool, weekday);
        QFETCH(QString, format);
        QFETCH(bool, showYear);
        QFETCH(QString, text);
        QCOMPARE(nativeChartFormatDate(QDateTime(date, QTime(12, 0), Qt::UTC), weekday, format, showYear), text);
    }

    void unknownFormatsFail()
    {
        const QDateTime t = utc(2024, 3, 5);
        // Formats are chosen by key, so a Qt-style pattern such as "yyyy" is rejected like any
        // other unknown key.
        QCOMPARE(failure([&] { nativeChartFormatDate(t, false, u"yyyy"); }), QStringLiteral("Unknown chart date format."));
        QCOMPARE(failure([&] { nativeChartFormatTime(t, u"25"); }), QStringLiteral("Unknown chart time format."));
    }

    void timeTexts_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("text");
        // The 12-hour clock has no hour 0: hour 0 is written as 12 AM and hour 12 stays 12 but
        // turns to PM. From 13 on, 12 is subtracted, so 23:01 becomes 11:01 PM.
        QTest::newRow("12 midnight") << QTime(0, 5) << "12" << "12:05 AM";
        QTest::newRow("12 noon") << QTime(12, 30) << "12" << "12:30 PM";
        QTest::newRow("12 evening") << QTime(23, 1) << "12" << "11:01 PM";
        QTest::newRow("24") << QTime(9, 7) << "24" << "09:07";
    }
    void timeTexts()
    {
        QFETCH(QTime, time);
        QFETCH(QString, hours);
        QFETCH(QString, text);
        QCOMPARE(nativeChartFormatTime(QDateTime(QDate(2024, 1, 1), time, Qt::UTC), hours), text);
    }

    // New York: clocks go forward at 02:00 on 10 March 2024 and back at 02:00 on 3 November 2024.
    void wallTimes_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("sentence");
        // Blanks around the text are accepted. In January New York is five hours behind, so 09:30
        // is 14:30 UTC.
        QTest::newRow("plain, seconds optional") << "America/New_York" << " 2024-01-15 09:30 " << utc(2024, 1, 15, 14, 30)
                                                 << QString();
        QTest::newRow("T and seconds") << "America/New_York" << "2024-07-04T12:00:05" << utc(2024, 7, 4, 16, 0, 5)
                                       << QString();
        // 01:59:59 is still at -05:00 and gives 06:59:59 UTC; 03:00 in the next row is already at
        // -04:00 and gives 07:00 UTC. The two instants are one second apart although the clock
        // jumps an hour.
        QTest::newRow("just before the gap") << "America/New_York" << "2024-03-10 01:59:59"
                                             << utc(2024, 3, 10, 6, 59, 59) << QString();
        QTest::newRow("just after the gap") << "America/New_York" << "2024-03-10 03:00" << utc(2024, 3, 10, 7)
                                            << QString();
        QTest::newRow("inside the gap") << "America/New_York" << "2024-03-10 02:30" << QDateTime()
                                        << "This local time does not exist because the clock changes.";
        // 01:30 happens first at 05:30 UTC and again at 06:30 UTC. The parser refuses to pick one,
        // and the user gets the sentence instead.
        QTest::newRow("inside the overlap") << "America/New_York" << "2024-11-03 01:30" << QDateTime()
                                            << "This local time occurs twice. Choose UTC for an exact time.";
        // 02:00 occurs once that day, after the clock has gone back, so it is read at -05:00 as
        // 07:00 UTC.
        QTest::newRow("after the overlap") << "America/New_York" << "2024-11-03 02:00" << utc(2024, 11, 3, 7)
                                           << QString();
        // The text has the right shape but names no real day, so it gets a different sentence from
        // texts whose shape is wrong.
        QTest::newRow("impossible date") << "America/New_York" << "2024-02-30 10:00" << QDateTime()
                                         << "Enter a valid calendar date and time.";
        QTest::newRow("hour 24") << "Etc/UTC" << "2024-02-03 24:00" << QDateTime()
                                 << "Enter a valid calendar date and time.";
        QTest::newRow("short fields") << "Etc/UTC" << "2024-2-3 10:00" << QDateTime() << "Use YYYY-MM-DD and HH:mm:ss.";
        QTest::newRow("non-ASCII digits") << "Etc/UTC" << "\u0662\u0660\u0662\u0664-01-01 10:00" << QDateTime()
                                          << "Use YYYY-MM-DD and HH:mm:ss.";
        QTest::newRow("UTC has no gaps") << "Etc/UTC" << "2024-03-10 02:30" << utc(2024, 3, 10, 2, 30) << QString();
        QTest::newRow("leap day") << "exchange" << "2024-02-29 23:59:59" << utc(2024, 2, 29, 23, 59, 59) << QString();
    }
    void wallTimes()
    {
        QFETCH(QString, zone);
        QFETCH(QString, text);
        QFETCH(QDateTime, instant);
        QFETCH(QString, sentence);
        const auto z = nativeChartResolveTimeZone(zone);
        // An empty sentence marks a row that must parse. In failing rows the instant is a null
        // placeholder that is never compared.
        if (sentence.isEmpty()) {
            const QDateTime parsed = z.parseWallTime(text);
            QCOMPARE(parsed, instant);
            // QDateTime equality compares instants, so a result in local time would pass the line
            // above; the UTC form needs its own check.
            QCOMPARE(parsed.timeSpec(), Qt::UTC);
        } else {
            QCOMPARE(failure([&] { z.parseWallTime(text); }), sentence);
        }
    }

    void wallTimeInputReadsBack()
    {
        const auto zone = nativeChartResolveTimeZone(u"America/New_York");
        const QDateTime local = zone.at(utc(2024, 3, 5, 14, 7));
        QCOMPARE(nativeChartWallTimeInput(local), QStringLiteral("2024-03-05T09:07:00"));
        // The text carries no offset, so parsing has to find it again from the zone. This works
        // for any local time that occurs exactly once.
        QCOMPARE(zone.parseWallTime(nativeChartWallTimeInput(local)), utc(2024, 3, 5, 14, 7));
    }

    void dayBreaksFollowTheZone()
    {
        const auto zone = nativeChartResolveTimeZone(u"Asia/Phnom_Penh"); // UTC+7
        const double lateEvening = utc(2024, 3, 5, 16).toSecsSinceEpoch(); // 23:00 local
        const double nextMorning = utc(2024, 3, 5, 18).toSecsSinceEpoch(); // 01:00 local, next day
        // The NaN and the out-of-range time sit right at the day change. They must be passed over
        // without opening a day themselves, and index 4 must still be seen as a new day after
        // index 1. The first bar is not a break either, as it has no earlier day to differ from.
        const QList<Bar> bars = {barAt(lateEvening - 3600), barAt(lateEvening),
                                 barAt(std::numeric_limits<double>::quiet_NaN()), barAt(9e12), barAt(nextMorning),
                                 barAt(nextMorning + 3600)};
        QCOMPARE(nativeChartSessionBreakIndices(bars, zone), QList<int>{4});
        // The same bars in UTC all fall on one day.
        QCOMPARE(nativeChartSessionBreakIndices(bars, nativeChartResolveTimeZone(u"exchange")), QList<int>{});
    }

    void timeRanges()
    {
        QCOMPARE(NativeChartTimeRange(0, 0), NativeChartTimeRange(0, 0));
        QVERIFY(!(NativeChartTimeRange(1, 2) == NativeChartTimeRange(1, 3)));
        // One pair for each rule: end before start, a negative start, and an end one second past
        // the upper limit.
        for (auto [start, end] : {std::pair<qint64, qint64>{5, 4}, {-1, 0}, {0, 8'640'000'000'001LL}}) {
            try {
                NativeChartTimeRange(start, end);
                // Reached only if the constructor accepted a bad pair; QFAIL then leaves the test.
                QFAIL("accepted");
            } catch (const NativeChartArgumentError &e) {
                QCOMPARE(e.sentence(), QStringLiteral("Ordered chart timestamps required"));
            }
        }
    }
};

DEZ_TEST_GUILESS_MAIN(ChartTimeTest)
#include "chart_time_test.moc"
