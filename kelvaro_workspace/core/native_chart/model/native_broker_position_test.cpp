/*
 * Checks the position reader against one well-formed map that each case alters in a single place.
 * The table-driven tests pair a data function with a body of the same name, which Qt Test runs
 * once per row. The freshness cases set a fake device clock, feed the corrected clock a server
 * date and then place the observation relative to server time, so the order of those steps
 * matters.
 */
#include "kelvaro_workspace/core/native_chart/model/native_broker_position.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;

namespace {

// The identity that the map from position() matches. Passing another login changes only that part.
NativeChartIdentity live(const QString &login = QStringLiteral("5001"))
{
    return NativeChartIdentity(QStringLiteral("o1"), QStringLiteral("a1"), QStringLiteral("XAUUSD"), QStringLiteral("M5"),
                               QStringLiteral("g1"), login, QStringLiteral("Demo-Server"));
}

// The login is a number and the side is in capitals on purpose, so the plain case already covers
// conversion to text and lower-casing. There is no takeProfit, which lets the target's fallback of
// 0 be tested.
QJsonObject position()
{
    return QJsonObject{{QStringLiteral("login"), 5001},
                       {QStringLiteral("server"), QStringLiteral("Demo-Server")},
                       {QStringLiteral("chartInstrument"), QStringLiteral("XAUUSD")},
                       {QStringLiteral("identifier"), QStringLiteral("p-7")},
                       {QStringLiteral("ticket"), QStringLiteral("88120")},
                       {QStringLiteral("side"), QStringLiteral("BUY")},
                       {QStringLiteral("symbol"), QStringLiteral("XAUUSD.m")},
                       {QStringLiteral("openPrice"), 2315.4},
                       {QStringLiteral("volume"), 0.1},
                       {QStringLiteral("stopLoss"), 2300},
                       {QStringLiteral("tickSize"), 0.01},
                       {QStringLiteral("chartBookObservedAt"), 1773014700000.7}};
}

// Formats an HTTP date. The C locale keeps day and month names English on any machine, and the
// quotes make GMT literal text. Milliseconds are dropped: 00:04:59.000 on 9 March 2026 becomes
// "Mon, 09 Mar 2026 00:04:59 GMT".
QString rfc1123(const QDateTime &t)
{
    return QLocale::c().toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

} // namespace

class NativeBrokerPositionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyAWellFormedPositionOfTheChartsAccountIsRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("read");
        // An empty key means that the map is used unaltered.
        QTest::newRow("as it comes") << QString() << QJsonValue() << true;
        QTest::newRow("the login as text") << QStringLiteral("login") << QJsonValue(QStringLiteral("5001")) << true;
        QTest::newRow("another login") << QStringLiteral("login") << QJsonValue(5002) << false;
        QTest::newRow("another server") << QStringLiteral("server") << QJsonValue(QStringLiteral("Live")) << false;
        QTest::newRow("another instrument") << QStringLiteral("chartInstrument") << QJsonValue(QStringLiteral("EURUSD")) << false;
        QTest::newRow("no identifier") << QStringLiteral("identifier") << QJsonValue(QString()) << false;
        QTest::newRow("a ticket with a sign") << QStringLiteral("ticket") << QJsonValue(QStringLiteral("-88120")) << false;
        // One digit over the limit of 30; the text is otherwise a valid ticket.
        QTest::newRow("a ticket of 31 digits") << QStringLiteral("ticket") << QJsonValue(QString(31, u'1')) << false;
        QTest::newRow("a numeric ticket") << QStringLiteral("ticket") << QJsonValue(88120) << true;
        QTest::newRow("side short") << QStringLiteral("side") << QJsonValue(QStringLiteral("short")) << false;
        // Only an empty symbol is refused; a number becomes the text "7".
        QTest::newRow("a numeric symbol") << QStringLiteral("symbol") << QJsonValue(7) << true;
        // A default QJsonValue is null, so the key stays in the map with a null value. The entry's
        // fallback of 0 then fails the check for a positive price.
        QTest::newRow("no entry") << QStringLiteral("openPrice") << QJsonValue() << false;
        QTest::newRow("volume 0") << QStringLiteral("volume") << QJsonValue(0) << false;
        // Protection must be a JSON number; text is refused even when it spells one.
        QTest::newRow("a stop as text") << QStringLiteral("stopLoss") << QJsonValue(QStringLiteral("2300")) << false;
        QTest::newRow("a negative target") << QStringLiteral("takeProfit") << QJsonValue(-1) << false;
        // A double holds 10^12 + 1 exactly, so this row really lies above the limit and is not
        // rounded onto it.
        QTest::newRow("a target above 10^12") << QStringLiteral("takeProfit") << QJsonValue(1e12 + 1) << false;
        QTest::newRow("no stop") << QStringLiteral("stopLoss") << QJsonValue(QJsonValue::Null) << true;
    }
    void onlyAWellFormedPositionOfTheChartsAccountIsRead()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, read);
        QJsonObject map = position();
        if (!key.isEmpty()) {
            // Inserting an undefined value into a QJsonObject removes the key anyway; the branch
            // spells out that undefined means absent while null means present.
            if (value.isUndefined())
                map.remove(key);
            else
                map.insert(key, value);
        }
        QCOMPARE(NativeBrokerPosition::read(map, live()).has_value(), read);
    }

    void aChartWithoutALiveBrokerScopeReadsNoPosition()
    {
        QVERIFY(!NativeBrokerPosition::read(position(), live(QStringLiteral("50a1"))));
        // This identity is made without a login or server, so the position is refused although the
        // map itself is well formed.
        const auto analysis = NativeChartIdentity::analysis(QStringLiteral("o1"), QStringLiteral("XAUUSD"),
                                                             QStringLiteral("M5"), QString(), QStringLiteral("g1"));
        QVERIFY(!NativeBrokerPosition::read(position(), analysis));
    }

    void readingsAndTerms()
    {
        QJsonObject map = position();
        const auto p = NativeBrokerPosition::read(map, live());
        QVERIFY(p);
        map.insert(QStringLiteral("stopLoss"), 2310); // the caller's later change stays out
        QCOMPARE(p->side(), QStringLiteral("buy"));
        QCOMPARE(p->stop(), 2300.0);
        QCOMPARE(p->target(), 0.0);
        // The fixture's time ends in .7 of a millisecond, which is cut off, not rounded up.
        QCOMPARE(p->observedAt(), qint64(1773014700000));
        // Pins the order and the normalised values: the side is in lower case, the absent target
        // is 0, and whole numbers print without a fraction.
        QCOMPARE(p->terms(), QStringLiteral("[\"p-7\",\"88120\",\"XAUUSD.m\",\"buy\",2315.4,0.1,2300,0,0.01]"));
        // The same map now carries a stop of 2310 in place of 2300, and that one difference must
        // show in the terms.
        const auto moved = NativeBrokerPosition::read(map, live());
        QVERIFY(moved->terms() != p->terms());
        QJsonObject noTick = position();
        noTick.remove(QStringLiteral("tickSize"));
        // The tick size is the last part, and its absence is written as null, so it can't be
        // confused with a tick size of 0.
        QVERIFY(NativeBrokerPosition::read(noTick, live())->terms().endsWith(QStringLiteral(",null]")));
    }

    void freshnessFollowsTheServerCorrectedClock_data()
    {
        QTest::addColumn<qint64>("serverAheadMs"); // how far the server's clock is ahead of the device's
        QTest::addColumn<qint64>("ageMs");         // by the server's clock
        QTest::addColumn<bool>("fresh");
        QTest::newRow("just observed") << qint64(0) << qint64(0) << true;
        QTest::newRow("19.999 s old") << qint64(0) << qint64(19999) << true;
        QTest::newRow("20 s old") << qint64(0) << qint64(20000) << false;
        QTest::newRow("5 s ahead") << qint64(0) << qint64(-5000) << true;
        QTest::newRow("5.001 s ahead") << qint64(0) << qint64(-5001) << false;
        // By the uncorrected device clock this observation would lie 60 s in the future, past the
        // 5 s allowance, so the row passes only if the correction is applied.
        QTest::newRow("device a minute slow, just observed") << qint64(60000) << qint64(0) << true;
        QTest::newRow("device a minute fast, 30 s old") << qint64(-60000) << qint64(30000) << false;
    }
    void freshnessFollowsTheServerCorrectedClock()
    {
        QFETCH(qint64, serverAheadMs);
        QFETCH(qint64, ageMs);
        QFETCH(bool, fresh);
        testing::FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC));
        const QDateTime server = clock.now().addMSecs(serverAheadMs);
        // The Date header is whole seconds; the clock adds a second back for the rounding.
        DezClock::observe(rfc1123(server.addMSecs(-1000)), clock.now());
        QJsonObject map = position();
        // Placed by server time, so the age that the reader computes is ageMs whatever the device
        // offset. Millisecond times of this size fit a double exactly.
        map.insert(QStringLiteral("chartBookObservedAt"), double(server.toMSecsSinceEpoch() - ageMs));
        QCOMPARE(NativeBrokerPosition::read(map, live())->fresh(), fresh);
        DezClock::reset();

        // Without a time the answer is false before any age is computed, so this check doesn't
        // depend on the clock's state.
        map.remove(QStringLiteral("chartBookObservedAt"));
        QVERIFY(!NativeBrokerPosition::read(map, live())->fresh());
    }
};

DEZ_TEST_GUILESS_MAIN(NativeBrokerPositionTest)
#include "native_broker_position_test.moc"
