/*
 * Checks the trading panels from hand-made JSON, without a store or server. A data table drives
 * the rule for offering basket controls, and a second case compares the text rows of the two pages
 * with their snapshot.
 */
#include "kelvaro_workspace/ui/terminal/trading_panels.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;

class TradingPanelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void basketControlsAreOfferedOnlyWhenTheRouteAllows_data()
    {
        // The column holds a QJsonValue so that rows can pass a number or a text for the same
        // field.
        QTest::addColumn<QJsonValue>("controls");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("offered");
        // The baseline, in which everything allows the controls. Each row after it changes one
        // value, so a failing row points at the condition that broke.
        QTest::newRow("all on") << QJsonValue(1) << true << true << false << true;
        QTest::newRow("disabled by the book") << QJsonValue(1) << true << true << true << false;
        QTest::newRow("controls off") << QJsonValue(0) << true << true << false << false;
        QTest::newRow("controls as text") << QJsonValue(QStringLiteral("1")) << true << true << false << false;
        QTest::newRow("manual paused") << QJsonValue(1) << false << true << false << false;
        QTest::newRow("engine not ready") << QJsonValue(1) << true << false << false << false;
    }
    void basketControlsAreOfferedOnlyWhenTheRouteAllows()
    {
        QFETCH(QJsonValue, controls);
        QFETCH(bool, enabled);
        QFETCH(bool, ready);
        QFETCH(bool, disabled);
        QFETCH(bool, offered);
        const QJsonObject trading{{QStringLiteral("positionControls"), controls},
                                  {QStringLiteral("manual"), QJsonObject{{QStringLiteral("enabled"), enabled}, {QStringLiteral("ready"), ready}}}};
        // A null store and an empty callback are enough here, because the constructor uses neither
        // of them.
        NativeBasketControls basket(nullptr, trading, disabled, {});
        QCOMPARE(basket.controlsEnabled(), offered);
    }

    void pagesReadTheirSnapshot()
    {
        // The second array entry is a plain string and must yield no row. The server is left out,
        // which the account line has to cope with.
        const QJsonObject trading{
            {QStringLiteral("login"), QStringLiteral("5100231")},
            {QStringLiteral("pendingOrders"),
             QJsonArray{QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}, {QStringLiteral("type"), QStringLiteral("buy limit")},
                                    {QStringLiteral("volume"), 0.1}, {QStringLiteral("price"), 1985.5}},
                        QStringLiteral("not an order")}},
            {QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("policy"), QJsonObject{{QStringLiteral("dailyLoss"), 150}}}}}};
        NativePendingOrders orders(nullptr, QStringLiteral("XAU_USD"), trading);
        // Pins the whole row format: separators, the type in capitals, and numbers without
        // padding, so 0.1 does not become 0.10.
        QCOMPARE(orders.rows(), QStringList{QStringLiteral("XAUUSD · BUY LIMIT · 0.1 lots @ 1985.5")});
        NativeRiskManager risk(nullptr, QStringLiteral("XAU_USD"), trading);
        // The number 150 must come out as plain text beside its unchanged key.
        QCOMPARE(risk.rows(), QStringList{QStringLiteral("dailyLoss: 150")});
    }
};

DEZ_TEST_MAIN(TradingPanelsTest)
#include "trading_panels_test.moc"
