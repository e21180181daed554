/*
 * Checks the placement arithmetic with fixed sizes: a table of layouts goes through
 * tradePanelPlace, then a drag is bounded and saved as fractions, and a reset is compared as a
 * whole object.
 */
#include "kelvaro_workspace/core/terminal/trade_panel_placement.h"

#include "testing/test_main.h"

#include <QJsonObject>
#include <QtTest>

using namespace dez;

class TradePanelPlacementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // for each row.
    void thePanelIsPlacedInsideTheArea_data()
    {
        QTest::addColumn<QJsonObject>("layout");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QSizeF>("panel");
        QTest::addColumn<QPointF>("place");
        // The corner offsets decide here: 1000 - 232 - 10 = 758 and 600 - 220 - 30 = 350.
        QTest::newRow("no saved place") << QJsonObject() << QSizeF(1000, 600) << QSizeF(232, 220) << QPointF(758, 350);
        // The fractions give (900, 540), beyond the limits 1000 - 232 - 8 = 760 and 600 - 220 - 8
        // = 372.
        QTest::newRow("saved place pulled back")
            << QJsonObject{{"x", 0.9}, {"y", 0.9}} << QSizeF(1000, 600) << QSizeF(232, 220) << QPointF(760, 372);
        QTest::newRow("wider than the area") << QJsonObject{{"x", 0.5}, {"y", 0.0}} << QSizeF(200, 600)
                                             << QSizeF(232, 220) << QPointF(8, 8);
        QTest::newRow("area of zero size") << QJsonObject() << QSizeF(0, 0) << QSizeF(232, 220) << QPointF(8, 8);
        QTest::newRow("a fraction that is no number")
            << QJsonObject{{"x", "left"}} << QSizeF(1000, 600) << QSizeF(232, 220) << QPointF(758, 350);
    }
    void thePanelIsPlacedInsideTheArea()
    {
        QFETCH(QJsonObject, layout);
        QFETCH(QSizeF, area);
        QFETCH(QSizeF, panel);
        QFETCH(QPointF, place);
        QCOMPARE(tradePanelPlace(layout, area, panel), place);
    }

    void aDragPastAnEdgeStopsAtTheMargin()
    {
        const QSizeF area(1000, 600);
        // Both ends of the range are hit: 990 comes down to 760 and -40 comes up to 8.
        const QPointF bounded = boundTradePanel(QPointF(990, -40), area, QSizeF(232, 220));
        QCOMPARE(bounded, QPointF(760, 8));
        const QJsonObject saved = tradePanelLayoutAt(QJsonObject{{"collapsed", true}}, bounded, area);
        QCOMPARE(saved.value("x").toDouble(), 0.76);
        QCOMPARE(saved.value("y").toDouble(), 8.0 / 600);
        QCOMPARE(saved.value("collapsed"), QJsonValue(true));
    }

    void aResetKeepsOnlyCollapsed()
    {
        QCOMPARE(tradePanelLayoutReset(QJsonObject{{"collapsed", true}, {"x", 0.2}, {"y", 0.3}}),
                 (QJsonObject{{"collapsed", true}}));
        // With no "collapsed" in the layout, the reset still writes the key, as false.
        QCOMPARE(tradePanelLayoutReset(QJsonObject{{"x", 0.2}}), (QJsonObject{{"collapsed", false}}));
    }
};

DEZ_TEST_APPLESS_MAIN(TradePanelPlacementTest)
#include "trade_panel_placement_test.moc"
