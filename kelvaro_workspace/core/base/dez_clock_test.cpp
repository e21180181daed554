/*
 * Checks how a Date header becomes the clock's offset and which headers are ignored. The clock
 * cases feed DezClock::observe a header and a local time, then read the offset or the corrected
 * time, with a FakeClock supplying the device time. The offset is shared by the whole process, so
 * init clears it before each test function and data row. The last test calls parseHttpDate
 * directly.
 */
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/http_date.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {
// The C locale keeps day and month names English, as parseHttpDate needs them, and the format
// drops the milliseconds.
QString rfc1123(const QDateTime &t)
{
    return QLocale::c().toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}
} // namespace

class DezClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { DezClock::reset(); }

    void startsAtTheDeviceTime()
    {
        testing::FakeClock clock;
        QCOMPARE(DezClock::now(), clock.now());
        QCOMPARE(DezClock::nowMillis(), clock.nowMillis());
    }

    void offsetWithinTwoSecondsCountsAsZero_data()
    {
        QTest::addColumn<qint64>("serverMinusLocalMs");
        QTest::addColumn<qint64>("expectedOffsetMs");
        // The header adds 1000 ms to the server's time.
        QTest::newRow("2 s behind") << -2000LL << 0LL;
        // -3001 + 1000 = -2001 lies just outside the band of 2000 ms either way and is kept; the
        // row before gives -1000 and becomes 0.
        QTest::newRow("3.001 s behind") << -3001LL << -2001LL;
        // 1000 + 1000 = 2000 is the largest measurement still treated as none; one millisecond
        // more keeps the full 2001.
        QTest::newRow("1 s ahead") << 1000LL << 0LL;
        QTest::newRow("1.001 s ahead") << 1001LL << 2001LL;
        QTest::newRow("five minutes ahead") << 300000LL << 301000LL;
    }
    void offsetWithinTwoSecondsCountsAsZero()
    {
        QFETCH(qint64, serverMinusLocalMs);
        QFETCH(qint64, expectedOffsetMs);
        // A time on a whole second, so the header loses no fraction and the expected offsets are
        // exact.
        testing::FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 0), Qt::UTC));
        // The header carries whole seconds: move the local time instead of the server's.
        const QDateTime server = clock.now();
        const QDateTime local = server.addMSecs(-serverMinusLocalMs);
        DezClock::observe(rfc1123(server), local);
        QCOMPARE(DezClock::offsetMillis(), expectedOffsetMs);
        QCOMPARE(DezClock::nowMillis(), clock.nowMillis() + expectedOffsetMs);
        QCOMPARE(DezClock::now(), clock.now().addMSecs(expectedOffsetMs));
    }

    void unusableHeadersLeaveTheOffset_data()
    {
        QTest::addColumn<std::optional<QString>>("header");
        QTest::newRow("missing") << std::optional<QString>();
        QTest::newRow("garbage") << std::optional<QString>(QStringLiteral("yesterday"));
        // Two digits satisfy the pattern, so this row is turned down only when the date is built;
        // the PST row already fails the pattern.
        QTest::newRow("bad day") << std::optional<QString>(QStringLiteral("Mon, 32 Mar 2026 07:05:00 GMT"));
        QTest::newRow("not GMT") << std::optional<QString>(QStringLiteral("Mon, 09 Mar 2026 07:05:00 PST"));
    }
    void unusableHeadersLeaveTheOffset()
    {
        QFETCH(std::optional<QString>, header);
        testing::FakeClock clock;
        DezClock::observe(rfc1123(clock.now().addSecs(60)), clock.now());
        QCOMPARE(DezClock::offsetMillis(), 61000LL);
        DezClock::observe(header, clock.now());
        QCOMPARE(DezClock::offsetMillis(), 61000LL);
    }

    void agreeingAnswerResetsALargeOffset()
    {
        testing::FakeClock clock;
        // Gives -600000 + 1000 = -599000 ms, which the agreeing answer below must replace with 0.
        DezClock::observe(rfc1123(clock.now().addSecs(-600)), clock.now());
        QVERIFY(DezClock::offsetMillis() < 0);
        DezClock::observe(rfc1123(clock.now()), clock.now());
        QCOMPARE(DezClock::offsetMillis(), 0LL);
    }

    void threeDateForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("RFC 1123") << "Sun, 06 Nov 1994 08:49:37 GMT";
        QTest::newRow("RFC 850") << "Sunday, 06-Nov-94 08:49:37 GMT";
        QTest::newRow("asctime") << "Sun Nov  6 08:49:37 1994";
    }
    void threeDateForms()
    {
        QFETCH(QString, text);
        const auto parsed = parseHttpDate(text);
        QVERIFY(parsed);
        QCOMPARE(*parsed, QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    }
};

DEZ_TEST_GUILESS_MAIN(DezClockTest)
#include "dez_clock_test.moc"
