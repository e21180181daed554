/*
 * Checks the number, time and colour helpers against exact expected text and values. For
 * quantities, cells and prices, a _data function fills a table and Qt Test runs the function of
 * the same name once for each row, fetching the columns by name. The remaining checks call the
 * helpers directly.
 */
#include "kelvaro_workspace/core/order_flow/flow_formats.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez::flow;

namespace {
// Builds the smallest snapshot the helpers read. An Undefined argument leaves its key out, which
// is how a row reaches the default tick or step; text and numbers are both passed on as they are.
QJsonObject instrument(const QJsonValue &tick, const QJsonValue &step)
{
    QJsonObject item;
    if (!tick.isUndefined())
        item.insert(QStringLiteral("tickSize"), tick);
    if (!step.isUndefined())
        item.insert(QStringLiteral("quantityStep"), step);
    return QJsonObject{{QStringLiteral("instrument"), item}};
}
} // namespace

class FlowFormatsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cellsWriteShortQuantities_data()
    {
        QTest::addColumn<double>("units");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("text");
        // Zero matches none of the bands and has a text of its own, without decimals.
        QTest::newRow("nothing") << 0.0 << 0.001 << QStringLiteral("0");
        // 999960 * 0.001 is 999.96, which is still in the hundreds band; rounding to no decimals
        // then gives 1000 without the k.
        QTest::newRow("999.96 stays below the k threshold") << 999960.0 << 0.001 << QStringLiteral("1000");
        QTest::newRow("1000 in thousands") << 1000000.0 << 0.001 << QStringLiteral("1.0k");
        // The band is picked by magnitude, so -12000 is divided by 1000 like its positive twin and
        // keeps its sign.
        QTest::newRow("negative thousands") << -12000000.0 << 0.001 << QStringLiteral("-12.0k");
        QTest::newRow("negative small delta") << -250.0 << 0.001 << QStringLiteral("-0.250");
        QTest::newRow("1500 units") << 1500.0 << 0.001 << QStringLiteral("1.50");
        QTest::newRow("hundreds") << 250000.0 << 0.001 << QStringLiteral("250");
        QTest::newRow("tens") << 12500.0 << 0.001 << QStringLiteral("12.5");
        QTest::newRow("tiny") << 4.0 << 0.001 << QStringLiteral("0.004");
        // 1.125 is exact in binary, so this is a true half and not a value slightly to one side of
        // it.
        QTest::newRow("half rounds away from zero") << 1.125 << 1.0 << QStringLiteral("1.13");
    }
    void cellsWriteShortQuantities()
    {
        QFETCH(double, units);
        QFETCH(double, step);
        QFETCH(QString, text);
        QCOMPARE(flowCell(units, step), text);
    }

    void quantitiesFollowTheStep_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QJsonObject>("snapshot");
        // When false, the test passes nullopt and the snapshot column is ignored.
        QTest::addColumn<bool>("hasSnapshot");
        QTest::addColumn<QString>("text");
        const QJsonObject step3 = instrument(QJsonValue::Undefined, QStringLiteral("0.001"));
        QTest::newRow("1500 units") << QJsonValue(1500) << step3 << true << QStringLiteral("1.500");
        QTest::newRow("25000 units") << QJsonValue(25000) << step3 << true << QStringLiteral("25.0");
        QTest::newRow("2500000 units") << QJsonValue(2500000) << step3 << true << QStringLiteral("2.5k");
        QTest::newRow("numeric text") << QJsonValue(QStringLiteral("1500")) << step3 << true << QStringLiteral("1.500");
        QTest::newRow("no snapshot") << QJsonValue(1500) << QJsonObject() << false << QStringLiteral("1.500");
        // 150 * 0.010 is 1.5. The last zero of the step is not counted, which leaves two decimals.
        QTest::newRow("step 0.010") << QJsonValue(150) << instrument(QJsonValue::Undefined, QStringLiteral("0.010"))
                                    << true << QStringLiteral("1.50");
        // A step held as a JSON number works like text; "1" has no dot, so no decimals are shown.
        QTest::newRow("step 1") << QJsonValue(7) << instrument(QJsonValue::Undefined, 1) << true << QStringLiteral("7");
        // The default step has to supply both the size and the three decimals here.
        QTest::newRow("unreadable step") << QJsonValue(1500) << instrument(QJsonValue::Undefined, QStringLiteral("x"))
                                         << true << QStringLiteral("1.500");
        // A boolean counts as 0, and unlike flowCell this helper still writes zero with the step's
        // decimals.
        QTest::newRow("not a number") << QJsonValue(true) << step3 << true << QStringLiteral("0.000");
    }
    void quantitiesFollowTheStep()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QJsonObject, snapshot);
        QFETCH(bool, hasSnapshot);
        QFETCH(QString, text);
        QCOMPARE(flowQuantity(value, hasSnapshot ? std::optional(snapshot) : std::nullopt), text);
    }

    void pricesFollowTheTick_data()
    {
        QTest::addColumn<QJsonValue>("ticks");
        QTest::addColumn<QJsonValue>("tick");
        QTest::addColumn<QString>("text");
        QTest::newRow("default tick, whole price") << QJsonValue(265000) << QJsonValue(QJsonValue::Undefined)
                                                   << QStringLiteral("2650.00");
        QTest::newRow("default 7 ticks") << QJsonValue(7) << QJsonValue(QJsonValue::Undefined) << QStringLiteral("0.07");
        QTest::newRow("tick 0.01, 250 ticks") << QJsonValue(250) << QJsonValue(QStringLiteral("0.01"))
                                              << QStringLiteral("2.50");
        // 25 * 0.10 is 2.5, written with one decimal because the tick's trailing zero is dropped.
        QTest::newRow("tick 0.10") << QJsonValue(25) << QJsonValue(QStringLiteral("0.10")) << QStringLiteral("2.5");
        QTest::newRow("tick 0.5") << QJsonValue(5) << QJsonValue(0.5) << QStringLiteral("2.5");
        QTest::newRow("tick 1") << QJsonValue(2650) << QJsonValue(1) << QStringLiteral("2650");
        // The tick has ten decimals but the count stops at 8, where a price of 0.0000000001 rounds
        // to zero.
        QTest::newRow("more than 8 decimals") << QJsonValue(1) << QJsonValue(QStringLiteral("0.0000000001"))
                                              << QStringLiteral("0.00000000");
        QTest::newRow("ticks as text") << QJsonValue(QStringLiteral("12")) << QJsonValue(QStringLiteral("0.01"))
                                            << QStringLiteral("0.12");
    }
    void pricesFollowTheTick()
    {
        QFETCH(QJsonValue, ticks);
        QFETCH(QJsonValue, tick);
        QFETCH(QString, text);
        QCOMPARE(flowPrice(ticks, instrument(tick, QJsonValue::Undefined)), text);
    }

    void clockAndDayFollowTheZone()
    {
        // Moment 0 is midnight UTC, and Cambodia is seven hours ahead.
        QCOMPARE(flowTime(0, QStringLiteral("local")), QStringLiteral("07:00:00"));
        QCOMPARE(flowTime(0, QStringLiteral("local"), false), QStringLiteral("07:00"));
        QCOMPARE(flowTime(0, QStringLiteral("utc")), QStringLiteral("00:00:00"));
        // A moment may come as text. 61500.9 is cut to 61500 ms, that is 1 minute and 1.5 seconds,
        // and the half second is dropped rather than rounded up.
        QCOMPARE(flowTime(QStringLiteral("61500.9"), QStringLiteral("utc")), QStringLiteral("00:01:01"));
        // 6 March 2024 20:00 UTC is already 7 March in Cambodia.
        const qint64 evening = 1709755200000;
        // The moment goes in as a double, which holds whole numbers exactly up to 2^53, far above
        // this one.
        QCOMPARE(flowDay(double(evening), QStringLiteral("utc")), QStringLiteral("6 Mar"));
        QCOMPARE(flowDay(double(evening), QStringLiteral("local")), QStringLiteral("7 Mar"));
    }

    void sideColoursDarkenOnTheLightTheme()
    {
        QCOMPARE(flowSideColor(0xFF26B9A4, true), 0xFF26B9A4u);
        // Each channel keeps 70%: 0x64 is 100 and becomes 70 (0x46), 200 becomes 140 (0x8C) and
        // 250 becomes 175 (0xAF). Alpha is already full and stays so.
        QCOMPARE(flowSideColor(0xFF64C8FA, false), 0xFF468CAFu);
        QCOMPARE(flowQuantityStep(instrument(QJsonValue::Undefined, QStringLiteral("0.01"))), 0.01);
        // With no instrument in the snapshot at all, the default step is returned.
        QCOMPARE(flowQuantityStep(QJsonObject()), 0.001);
    }
};

DEZ_TEST_GUILESS_MAIN(FlowFormatsTest)
#include "flow_formats_test.moc"
