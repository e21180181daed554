/*
 * Runs the big-trade list and the key-level list against a real OrderFlowController that has no
 * connection: its socket callback throws, and market data enters as a snapshot frame handed
 * straight to accept(). A test sets the controller's settings and feeds it a frame, builds a panel
 * on it, and then checks cells, bar lengths, scroll offset and accessible rows, or sends clicks
 * and keys. Prices in the frames are whole ticks of 0.01 and quantities are thousandths, so 265004
 * reads as 2650.04 and 6000 as 6.00.
 */
#include "kelvaro_workspace/ui/order_flow/flow_list_panels.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/test_main.h"

#include <QAccessible>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
QCoro::Task<bool> listGranted()
{
    // Completes without awaiting anything, so the grant needs neither an event loop nor a service.
    co_return true;
}

QCoro::Task<std::unique_ptr<QWebSocket>> listNoSocket()
{
    throw OrderFlowServerError(QStringLiteral("no socket in this test"));
    // Not reached, yet needed: a co_ keyword in the body is what makes this function a coroutine,
    // so the throw above is kept in the task and surfaces when the task is awaited. Without it the
    // exception would leave the call itself.
    co_return std::unique_ptr<QWebSocket>();
}

// Preferences and time source are made afresh for each rig, so a setting changed in one test
// cannot reach the next. Panels hold the controller's address, so a rig has to be declared before
// its panel and outlive it.
struct ListRig {
    OrderFlowController controller{[] { return listGranted(); }, [] { return listNoSocket(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                   std::make_shared<ManualFlowTime>()};
    void snapshot(const QJsonArray &bars)
    {
        // The document's time is 90000000 ms, 01:00 UTC on 2 January 1970, when there are bars,
        // and 60000 ms when there are none. Tests therefore place their bars at or shortly before
        // 90000000. The frame is built as text and parsed back because accept() is given a JSON
        // object.
        controller.accept(
            QJsonDocument::fromJson(flowFrame(QStringLiteral("snapshot"), 2, 1, flowDocument(bars.isEmpty() ? 60000 : 90000000, bars))
                                        .toUtf8())
                .object());
    }
};

// A bar with bubbles of [offset ms, price ticks, quantity units, side].
QJsonObject tradedBar(qint64 at, std::initializer_list<QJsonValue> list)
{
    // Appended one by one: a braced list of a single array would copy that array instead.
    QJsonArray bubbles;
    for (const QJsonValue &bubble : list)
        bubbles.append(bubble);
    // Prices are the same in each bar, so tests vary just the start time and the bubbles. A
    // bubble's offset counts from `at`: offset 500 in a bar at 90000000 is a trade at 90000500.
    return QJsonObject{{QStringLiteral("at"), at},         {QStringLiteral("open"), 265000}, {QStringLiteral("high"), 265010},
                       {QStringLiteral("low"), 264990},    {QStringLiteral("close"), 265005},
                       {QStringLiteral("rows"), QJsonArray()}, {QStringLiteral("bubbles"), bubbles}};
}

// Joins a trade's cells with '|', so that one comparison covers the texts, the column order and
// the row order.
QStringList rowsOf(const FlowBigTradesPanel &panel)
{
    QStringList rows;
    for (int i = 0; i < panel.trades().size(); ++i)
        rows << panel.cells(i).join(u'|');
    return rows;
}

// The smallest snapshot that gives a tick size, for calling flowKeyLevelCells() without a
// controller: 545 ticks read as 5.45.
const QJsonObject kTicks{{QStringLiteral("instrument"), QJsonObject{{QStringLiteral("tickSize"), 0.01}}}};
} // namespace

class FlowListPanelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bigTradesBySize()
    {
        ListRig rig;
        // The expected texts are clock times, so the zone is fixed here. The first bar starts at
        // 86398000 ms, 23:59:58 on 1 January; the second at 90000000 ms, 01:00:00 the next day.
        rig.controller.settings().timezone = QStringLiteral("UTC");
        // The day before holds one large sell; the newest day a large buy and a small one.
        rig.snapshot({tradedBar(86399000 - 86400000 + 86400000 - 1000, {QJsonArray{0, 265000, 8000, 0}}),
                      tradedBar(86400000 + 3600000, {QJsonArray{500, 265004, 6000, 1}, QJsonArray{800, 265002, 60, 1}})});
        // With a threshold of 5, the 8.00 and 6.00 trades are listed and the one of 60 units,
        // 0.06, is left out.
        rig.controller.setBubbleLarge(5);
        FlowBigTradesPanel panel(&rig.controller, {});
        // The newer trade comes first although it is smaller. A trade of the newest day shows its
        // seconds; one of an earlier day shows its date instead.
        QCOMPARE(rowsOf(panel), (QStringList{QStringLiteral("01:00:00|2650.04|↑6.00"), QStringLiteral("1 Jan 23:59|2650.00|↓8.00")}));
        QVERIFY(!panel.autoSize()->isVisibleTo(&panel));
        // The largest trade's bar spans the row; every other keeps at least 2% of it.
        QCOMPARE(panel.barLength(1, 200), 200.0);
        // 6.00 against the largest 8.00 is three quarters of the 200 px row, hence 150.
        QCOMPARE(panel.barLength(0, 200), 150.0);
    }

    void sizeSelectorListsTheValueInForce()
    {
        ListRig rig;
        // 2.5 is chosen because it is not among the preset sizes; the list has to add it as a
        // ninth entry, index 8, and select that.
        rig.controller.settings().bubbleLarge = 2.5;
        rig.snapshot({});
        FlowBigTradesPanel panel(&rig.controller, {});
        auto *box = panel.findChild<QComboBox *>(QStringLiteral("flow-big-trade-size"));
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, (QStringList{"Auto", "1 XAU", "2 XAU", "5 XAU", "10 XAU", "20 XAU", "50 XAU", "100 XAU", "2.5 XAU"}));
        QCOMPARE(box->currentIndex(), 8);
        // Emitted by hand because QComboBox sends activated() for a user's choice and not for
        // setCurrentIndex(). Index 3 is "5 XAU", counting from "Auto" at 0.
        Q_EMIT box->activated(3);
        QCOMPARE(rig.controller.settings().bubbleLarge, 5.0);
    }

    void emptyListSaysWhy_data()
    {
        QTest::addColumn<bool>("bubbles");
        QTest::addColumn<QString>("text");
        QTest::newRow("bubbles on") << true << "No large trades in the bars on the chart yet.";
        QTest::newRow("bubbles off") << false << "Switch on trade bubbles under Overlays to list large trades.";
    }
    void emptyListSaysWhy()
    {
        QFETCH(bool, bubbles);
        QFETCH(QString, text);
        ListRig rig;
        // Both rows of the table use the same empty snapshot, so this setting alone decides which
        // of the two texts appears.
        rig.controller.settings().bubbles = bubbles;
        rig.snapshot({});
        FlowBigTradesPanel panel(&rig.controller, {});
        QVERIFY(panel.trades().isEmpty());
        QCOMPARE(panel.emptyText(), text);
    }

    void tappedTradeIsFramed()
    {
        ListRig rig;
        rig.snapshot({tradedBar(90000000 - 5000, {QJsonArray{500, 265004, 6000, 1}, QJsonArray{900, 265001, 7000, 0}})});
        rig.controller.setBubbleLarge(5);
        std::optional<FlowBigTrade> tapped;
        // The callback records the trade and also passes it to the controller, whose shown trade
        // the chosen() checks below depend on.
        FlowBigTradesPanel panel(&rig.controller, [&](const FlowBigTrade &t) {
            tapped = t;
            rig.controller.showTrade(t);
        });
        panel.resize(300, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The y of 25 + 12 has to fall in the second row, since the trade is compared with index
        // 1. A change of row height means changing this point too.
        QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, QPoint(50, 25 + 12));
        QVERIFY(tapped);
        QCOMPARE(*tapped, panel.trades().at(1));
        QVERIFY(panel.chosen(1));
        QVERIFY(!panel.chosen(0));
    }

    void keyLevelCells_data()
    {
        QTest::addColumn<double>("last");
        QTest::addColumn<QStringList>("cells");
        // The zone spans 540 to 550 ticks. Inside it the price cell is the middle, 545, and the
        // last cell says so; outside it the price cell is the nearer edge and the last cell the
        // way back to it. From 560 that is 550 − 560 = −10 ticks, shown as −0.10 with a true minus
        // sign, not a hyphen.
        QTest::newRow("inside the zone") << 545.0 << QStringList{"Demand M5", "5.45", "", "inside"};
        QTest::newRow("over the zone") << 560.0 << QStringList{"Demand M5", "5.50", "", "−0.10"};
        QTest::newRow("under the zone") << 530.0 << QStringList{"Demand M5", "5.40", "", "+0.10"};
    }
    void keyLevelCells()
    {
        QFETCH(double, last);
        QFETCH(QStringList, cells);
        const FlowKeyLevel zone{QStringLiteral("demand"), QStringLiteral("Demand"), 540, 550, std::nullopt, QStringLiteral("M5")};
        QCOMPARE(flowKeyLevelCells(zone, last, kTicks), cells);
        // Tapping a zone gives its middle, (540 + 550) / 2, wherever the last price is.
        QCOMPARE(flowKeyLevelTap(zone), 545.0);
    }

    // The painted rows reach a screen reader by their keys and texts, and the keyboard taps them.
    void bigTradeRowsReadAndTapWithoutAMouse_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("tapped"); // -1: none
        // No row is current at first, so one Down reaches row 0 and a second reaches row 1. With
        // two trades a third Down stays on row 1.
        QTest::newRow("down to the second, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << 1;
        QTest::newRow("past the end, Space") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space} << 1;
        QTest::newRow("down and up again, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Enter} << 0;
        QTest::newRow("Enter on no row yet") << QList<int>{Qt::Key_Return} << -1;
    }
    void bigTradeRowsReadAndTapWithoutAMouse()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, tapped);
        ListRig rig;
        rig.snapshot({tradedBar(90000000 - 5000, {QJsonArray{500, 265004, 6000, 1}, QJsonArray{900, 265001, 7000, 0}})});
        rig.controller.setBubbleLarge(5);
        std::optional<FlowBigTrade> chosen;
        FlowBigTradesPanel panel(&rig.controller, [&](const FlowBigTrade &t) { chosen = t; });
        panel.resize(300, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // The rows are painted and are no widgets of their own, so their roles, keys and names can
        // be checked just through the list's accessible interface.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(panel.list());
        QVERIFY(list);
        QCOMPARE(list->childCount(), int(panel.trades().size()));
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *row = list->child(i);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->text(QAccessible::UserText), QStringLiteral("flow-big-trade-%1").arg(i));
            QCOMPARE(row->text(QAccessible::Name), panel.cells(i).join(QStringLiteral(", ")));
            // child() and indexOfChild() have to be inverses, or a reader would announce the wrong
            // position.
            QCOMPARE(list->indexOfChild(row), i);
        }

        panel.list()->setFocus();
        // Focus arrives through the event loop, so this waits for it before keys are sent.
        QTRY_VERIFY(panel.list()->hasFocus());
        for (int key : std::as_const(keys))
            QTest::keyClick(panel.list(), Qt::Key(key));
        if (tapped < 0) {
            QVERIFY(!chosen);
            return;
        }
        QVERIFY(chosen);
        QCOMPARE(*chosen, panel.trades().at(tapped));
        // The row tapped by key has to be the one a reader sees as focused, through the list and
        // through the row's own state.
        QCOMPARE(list->focusChild(), list->child(tapped));
        QVERIFY(list->child(tapped)->state().focused);
    }

    void keyLevelRowsCarryTheirKindInTheirKeys()
    {
        ListRig rig;
        const qint64 at = 90000000;
        QJsonObject document = flowDocument(at, {tradedBar(at - 5000, {})});
        document.insert(QStringLiteral("profile"), QJsonObject{{QStringLiteral("vah"), 265100},
                                                               {QStringLiteral("poc"), 265050},
                                                               {QStringLiteral("val"), 264900}});
        rig.controller.accept(QJsonDocument::fromJson(flowFrame(QStringLiteral("snapshot"), 2, 1, document).toUtf8()).object());
        std::optional<double> sent;
        FlowKeyLevelsPanel panel(&rig.controller, [&](double price) { sent = price; });
        panel.resize(320, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(panel.levels().size() >= 2);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(panel.list());
        for (int i = 0; i < panel.levels().size(); ++i) {
            // Levels of one kind can occur more than once, so the key holds the kind and also the
            // index.
            QCOMPARE(list->child(i)->text(QAccessible::UserText), QStringLiteral("flow-level-") + panel.levels().at(i).kind + u'-' + QString::number(i));
            QVERIFY(list->child(i)->text(QAccessible::Name).startsWith(panel.cells(i).constFirst()));
        }
        // A reader's press taps the row as a click does.
        QAccessibleActionInterface *press = list->child(1)->actionInterface();
        QVERIFY(press);
        press->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(sent, std::optional<double>(panel.tapPrice(1)));
    }

    // The wall at 544.6 lies 0.4 ticks under the last price, a distance of −0.004 that rounds to
    // zero and must read "0.00" without a minus sign. The row of the last price itself has no
    // distance at all.
    void nearLevelsAndTheLastPrice()
    {
        const FlowKeyLevel wall{QStringLiteral("bid-wall"), QStringLiteral("Bid wall"), 544.6, std::nullopt, 12.5, std::nullopt};
        QCOMPARE(flowKeyLevelCells(wall, 545.0, kTicks), (QStringList{"Bid wall", "5.45", "12.5", "0.00"}));
        const FlowKeyLevel price{QStringLiteral("price"), QStringLiteral("Last price"), 545, std::nullopt, std::nullopt, std::nullopt};
        QCOMPARE(flowKeyLevelCells(price, 545.0, kTicks), (QStringList{"Last price", "5.45", "", ""}));
    }

    void opensAtTheLastPriceEachTimeItsTabComesBack()
    {
        ListRig rig;
        const qint64 at = 90000000;
        QJsonObject document = flowDocument(at, {tradedBar(at - 5000, {})});
        document.insert(QStringLiteral("profile"), QJsonObject{{QStringLiteral("vah"), 265100},
                                                               {QStringLiteral("poc"), 265050},
                                                               {QStringLiteral("val"), 264900}});
        const auto session = [](double open, double high, double low, double close) {
            return QJsonObject{{QStringLiteral("open"), open}, {QStringLiteral("high"), high},
                               {QStringLiteral("low"), low}, {QStringLiteral("close"), close}};
        };
        // These sessions and the profile give nine prices beside the last one, 265005. Above it
        // lie 265300, 265200, 265100 and 265050, which puts the last price at index 4.
        document.insert(QStringLiteral("sessions"), QJsonArray{session(264900, 265300, 264700, 264950),
                                                               session(265000, 265200, 264800, 265005)});
        rig.controller.accept(
            QJsonDocument::fromJson(flowFrame(QStringLiteral("snapshot"), 2, 1, document).toUtf8()).object());

        // Two tabs of a stack, as the phone's tab row and the side column switch panels.
        QStackedWidget tabs;
        auto *panel = new FlowKeyLevelsPanel(&rig.controller, {});
        auto *other = new QWidget;
        tabs.addWidget(panel);
        tabs.addWidget(other);
        // At 160 px high the stack is too short for ten rows; if they all fitted, the offset below
        // could not rise above zero.
        tabs.resize(320, 160);
        tabs.show();
        // Ten levels, the last price fifth from the top: it opens in the middle of the list.
        QCOMPARE(panel->levels().size(), 10);
        QCOMPARE(panel->levels().at(4).kind, QStringLiteral("price"));
        QTRY_VERIFY(panel->list()->offset() > 0);
        const double opened = panel->list()->offset();

        // Moves away from the opening position first, so the check after the tab change proves
        // that the panel scrolled again and did not just stay put.
        panel->list()->scrollTo(0);
        tabs.setCurrentWidget(other);
        tabs.setCurrentWidget(panel);
        QTRY_COMPARE(panel->list()->offset(), opened);

        // A rebuild while it stays on show keeps where the member scrolled to.
        panel->list()->scrollTo(0);
        panel->refresh();
        // Lets a scroll queued by refresh() run before the offset is read; otherwise the check
        // could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(panel->list()->offset(), 0.0);
    }

    void fewLevelsShowTheHint()
    {
        ListRig rig;
        // Without profile and sessions fewer than two levels remain, which is when the hint takes
        // the place of the list.
        rig.snapshot({tradedBar(90000000 - 5000, {})});
        FlowKeyLevelsPanel panel(&rig.controller, {});
        QVERIFY(panel.levels().size() < 2);
        auto *hint = panel.findChild<QLabel *>();
        QVERIFY(hint);
        QCOMPARE(hint->text(), QStringLiteral("Key levels appear when the chart has data."));
    }
};

// The test class with Q_OBJECT lives in this .cpp, so the moc output has to be included after it
// for its slots to be found and linked.
DEZ_TEST_MAIN(FlowListPanelsTest)
#include "flow_list_panels_test.moc"
