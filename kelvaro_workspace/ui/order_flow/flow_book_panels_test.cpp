/*
 * Checks the profile panel and the depth ladder against snapshots fed straight into a real
 * controller, with no socket behind it. Settings and snapshot are put in place before a panel is
 * built, so the refresh in its constructor is what most checks see. Stored rows, segments and
 * cells are compared directly, and one test records the painting to read a colour.
 */
#include "kelvaro_workspace/ui/order_flow/flow_book_panels.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"
#include "testing/recording_painter.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
QCoro::Task<bool> bookGranted()
{
    co_return true;
}

// The exception is kept in the task and reaches whoever awaits it, rather than leaving the call
// itself.
QCoro::Task<std::unique_ptr<QWebSocket>> bookNoSocket()
{
    throw OrderFlowServerError(QStringLiteral("no socket in this test"));
    // Never reached, but a co_return is what makes this function a coroutine.
    co_return std::unique_ptr<QWebSocket>();
}

// A controller whose access check succeeds and whose socket fails, with preferences in memory and
// a time source set by hand, so nothing arrives except what a test passes to snapshot.
struct BookRig {
    OrderFlowController controller{[] { return bookGranted(); }, [] { return bookNoSocket(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                   std::make_shared<ManualFlowTime>()};
    void snapshot(const QJsonObject &more)
    {
        QJsonObject doc = flowDocument(60000);
        // A key given here replaces the whole value of the base document, without merging: a new
        // profile holds only what the test put in it.
        for (auto it = more.begin(); it != more.end(); ++it)
            doc.insert(it.key(), it.value());
        // The frame is made as text and parsed back, so the controller receives it as a JSON
        // object.
        controller.accept(QJsonDocument::fromJson(flowFrame(QStringLiteral("snapshot"), 2, 1, doc).toUtf8()).object());
    }
};

// Appended one by one: a braced list of a single array would copy that array instead.
QJsonArray listOf(std::initializer_list<QJsonValue> items)
{
    QJsonArray list;
    for (const QJsonValue &item : items)
        list.append(item);
    return list;
}

// The rows are inserted after the marks are copied, so the marks can carry such values as the POC
// next to them.
QJsonObject profileOf(std::initializer_list<QJsonValue> rows, const QJsonObject &marks = {})
{
    QJsonObject profile = marks;
    profile.insert(QStringLiteral("rows"), listOf(rows));
    return QJsonObject{{QStringLiteral("profile"), profile}};
}

QJsonObject bookOf(std::initializer_list<QJsonValue> bids, std::initializer_list<QJsonValue> asks, bool ready = true)
{
    return QJsonObject{{QStringLiteral("book"), QJsonObject{{QStringLiteral("bids"), listOf(bids)}, {QStringLiteral("asks"), listOf(asks)}}},
                       {QStringLiteral("bookReady"), ready}};
}
} // namespace

class FlowBookPanelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void profileBarsShareTheirLength_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("split") << true;
        QTest::newRow("one colour") << false;
    }
    void profileBarsShareTheirLength()
    {
        QFETCH(bool, split);
        BookRig rig;
        rig.controller.settings().split = split;
        // A row is price, bid, ask. The volumes add up to 8 and 2, so the scale is 8.
        rig.snapshot(profileOf({QJsonArray{100, 3, 5}, QJsonArray{101, 0, 2}}, {{QStringLiteral("poc"), 100}}));
        FlowProfilePanel panel(&rig.controller);
        QCOMPARE(panel.rows().size(), 2);
        QCOMPARE(panel.rows().at(0).price, 101.0); // the last row first
        QCOMPARE(panel.scale(), 8.0);
        const auto top = panel.segments(0, 80);
        QCOMPARE(top.size(), 1);
        // The row at 101 has 2 of 8, a quarter of the 80 pixels.
        QCOMPARE(top.first().length, 20.0);
        QVERIFY(top.first().buy);
        const auto poc = panel.segments(1, 80);
        QCOMPARE(poc.size(), 2);
        // The row at 100 fills all 80 pixels, shared 5 to 3: 50 for the ask and 30 for the bid.
        QCOMPARE(poc.at(0).length, 50.0); // the ask volume first
        QVERIFY(poc.at(0).buy);
        QCOMPARE(poc.at(1).length, 30.0);
        QCOMPARE(poc.at(1).buy, !split);
        // A POC of 100 is shown as 1.00, and the two marks left out of the snapshot become dashes.
        QCOMPARE(panel.facts(), (QStringList{QStringLiteral("—"), QStringLiteral("1.00"), QStringLiteral("—")}));
    }

    void thinVolumesWeighAtLeastOne()
    {
        BookRig rig;
        // The string among the rows is no list and has to be skipped, not shown as an empty row.
        rig.snapshot(profileOf({QJsonArray{100, 0.3, 0.4}, QStringLiteral("not a row")}));
        FlowProfilePanel panel(&rig.controller);
        QCOMPARE(panel.rows().size(), 1);
        QCOMPARE(panel.scale(), 1.0);
        const auto parts = panel.segments(0, 100);
        QCOMPARE(parts.size(), 2);
        // 0.3 and 0.4 add up to 0.7 of the smallest scale, 1, so the bar is 70 long. Both sides
        // weigh 1 and get half each, although their volumes differ.
        QCOMPARE(parts.at(0).length, 35.0);
        QCOMPARE(parts.at(1).length, 35.0);
    }

    void pocRowIsGold()
    {
        BookRig rig;
        rig.snapshot(profileOf({QJsonArray{100, 3, 5}, QJsonArray{101, 0, 2}}, {{QStringLiteral("poc"), 100}}));
        FlowProfilePanel panel(&rig.controller);
        panel.resize(300, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The list's viewport is painted into a recorder, which allows a search for each price
        // text and the pen it was drawn with.
        RecordingPaintDevice device(panel.list()->viewport()->size());
        panel.list()->viewport()->render(&device);
        const RecordedPaint *poc = device.text(QStringLiteral("1.00"));
        const RecordedPaint *other = device.text(QStringLiteral("1.01"));
        QVERIFY(poc && other);
        QCOMPARE(poc->pen.color().rgb(), QColor::fromRgba(0xFFE8B04A).rgb());
        QVERIFY(other->pen.color().rgb() != QColor::fromRgba(0xFFE8B04A).rgb());
    }

    void scopeMenuAsksForTheNewProfile()
    {
        BookRig rig;
        rig.snapshot(profileOf({}));
        FlowProfilePanel panel(&rig.controller);
        QCOMPARE(panel.scopeButton()->text().startsWith(QStringLiteral("Session")), true);
        QCOMPARE(panel.scopeButton()->toolTip(), QStringLiteral("Profile scope"));
        const QList<QAction *> items = panel.scopeButton()->menu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1)->text(), QStringLiteral("Bars on the chart"));
        // Triggering the action runs its handler at once, so the setting and the label can be
        // checked without a new snapshot.
        items.at(1)->trigger();
        QCOMPARE(rig.controller.settings().profile, QStringLiteral("visible"));
        QVERIFY(panel.scopeButton()->text().startsWith(QStringLiteral("Chart")));
    }

    void ladderBuckets_data()
    {
        QTest::addColumn<qint64>("group");
        QTest::addColumn<QStringList>("rows");
        // In groups of 10 the prices 567, 561 and 569 all fall into 560: the bids add up to 3 and
        // the ask is 4. In groups of 1 each level keeps its own row, the highest price first.
        QTest::newRow("buckets of 10 ticks") << qint64(10) << QStringList{QStringLiteral("0.003|5.60|0.004")};
        QTest::newRow("one row a level") << qint64(1)
                                         << QStringList{QStringLiteral("|5.69|0.004"), QStringLiteral("0.001|5.67|"),
                                                        QStringLiteral("0.002|5.61|")};
    }
    void ladderBuckets()
    {
        QFETCH(qint64, group);
        QFETCH(QStringList, rows);
        BookRig rig;
        rig.controller.settings().depthGroup = group;
        rig.snapshot(bookOf({QJsonArray{567, 1}, QJsonArray{561, 2}}, {QJsonArray{569, 4}}));
        FlowDepthLadder ladder(&rig.controller);
        QStringList seen;
        for (int i = 0; i < ladder.buckets().size(); ++i)
            seen << ladder.cells(i).join(u'|');
        QCOMPARE(seen, rows);
        // The same for both group sizes, since it comes from the levels themselves: 569 - 567 = 2,
        // shown as 0.02.
        QCOMPARE(ladder.spread(), QStringLiteral("Spread 0.02"));
        QVERIFY(!ladder.synchronizing());
    }

    void ladderWithoutAFullBook()
    {
        BookRig rig;
        // One bid, no asks and a book that is not ready: the level is still put in a bucket, while
        // the spread has no second side to measure to.
        rig.snapshot(bookOf({QJsonArray{567, 1}}, {}, false));
        FlowDepthLadder ladder(&rig.controller);
        QCOMPARE(ladder.spread(), QStringLiteral("Spread —"));
        QCOMPARE(ladder.buckets().size(), 1);
        QVERIFY(ladder.synchronizing()); // even with levels there
    }
};

DEZ_TEST_MAIN(FlowBookPanelsTest)
#include "flow_book_panels_test.moc"
