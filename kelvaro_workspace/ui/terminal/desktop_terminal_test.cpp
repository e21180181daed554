/*
 * Drives a DesktopTerminal in a shown window and checks its position table and order dock through
 * what they expose: row texts, sizes, visibility and recorded actions. Each test builds its own
 * BlotterDesk, pushes positions and history through inputs(), then clicks or reads back. Results
 * are read straight after the call with no wait, so the terminal has to apply new inputs and sizes
 * before setInputs returns. Functions ending in _data supply the rows that the test of the same
 * name runs once for each.
 */
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include "testing/test_main.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using namespace dez;

namespace {

// Works on its own copy of the map and overwrites any symbol given, which is why each expected row
// begins with XAUUSD.
QJsonObject blotterRow(QJsonObject values)
{
    values.insert(QStringLiteral("symbol"), QStringLiteral("XAUUSD"));
    return values;
}

// A desktop terminal filling a window of the given size.
struct BlotterDesk {
    // Shows the window before any inputs arrive, because isVisible() is false for a child whose
    // window is not shown.
    explicit BlotterDesk(QSize size = QSize(1200, 800))
    {
        window.resize(size);
        auto *pane = new QWidget;
        pane->setObjectName(QStringLiteral("chart-pane"));
        // The callback holds this desk's address and appends to its actions list, so a click can
        // be checked by the map and action name it delivered.
        terminal = new DesktopTerminal(pane, [this](const QJsonObject &p, const QString &a) { actions.append({p, a}); },
                                       &window);
        // The window has no layout, so the terminal is sized by hand to fill it.
        terminal->resize(size);
        dock = new QWidget;
        terminal->setOrderDock(dock);
        window.show();
    }
    // Starts from fresh Inputs each time, so an argument left out goes back to its default instead
    // of keeping the last call's value. Exactly one of the two chart flags is set, and wide and
    // dockVisible stay true.
    void inputs(QList<QJsonObject> positions, QList<QJsonObject> history = {}, bool sample = false, bool native = false,
                bool focus = false)
    {
        DesktopTerminal::Inputs in;
        in.positions = std::move(positions);
        in.history = std::move(history);
        in.sample = sample;
        in.nativeChartInUse = native;
        in.paintedChart = !native;
        in.focus = focus;
        terminal->setInputs(std::move(in));
    }
    DesktopPositionBlotter *table() const { return terminal->blotter(); }

    // Owns the terminal as its child, so the raw pointers below are not deleted by hand.
    QWidget window;
    DesktopTerminal *terminal = nullptr;
    QWidget *dock = nullptr;
    QList<QPair<QJsonObject, QString>> actions;
};

} // namespace

class DesktopTerminalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The two widths sit on either side of the step: 1149 still gives 264 and 1150 gives 296.
    void theOrderDockWidensFrom1150_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("dock");
        QTest::newRow("1149") << 1149 << 264;
        QTest::newRow("1150") << 1150 << 296;
    }
    void theOrderDockWidensFrom1150()
    {
        QFETCH(int, width);
        QFETCH(int, dock);
        BlotterDesk d(QSize(width, 800));
        d.inputs({});
        QCOMPARE(d.terminal->dockColumn()->width(), dock);
        QVERIFY(d.terminal->dockColumn()->isVisible());
        // The dock was created without a parent, so this holds only if setOrderDock reparents it
        // into the column itself.
        QCOMPARE(d.dock->parentWidget(), d.terminal->dockColumn());
    }

    // Pairs both sides of the 780 step with both states: open, the height moves from 148 to 184;
    // collapsed, it stays 38 whatever the window height.
    void theTableIsTallerFrom780_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("table");
        QTest::newRow("779") << 779 << false << 148;
        QTest::newRow("780") << 780 << false << 184;
        QTest::newRow("collapsed 779") << 779 << true << 38;
        QTest::newRow("collapsed 780") << 780 << true << 38;
    }
    void theTableIsTallerFrom780()
    {
        QFETCH(int, height);
        QFETCH(bool, collapsed);
        QFETCH(int, table);
        BlotterDesk d(QSize(1200, height));
        // Collapsing goes through the native chart flag, since no tab or button has been pressed
        // yet.
        d.inputs({}, {}, false, collapsed);
        QCOMPARE(d.table()->collapsed(), collapsed);
        QCOMPARE(d.table()->height(), table);
    }

    // Cells run symbol, side, lots, entry, stop, target, result. Sides come out in capitals, and a
    // missing or zero price becomes a dash, while a zero result is a real value and prints as
    // +0.00.
    void rowsShowTheBrokersValues_data()
    {
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("lots without volume, a stop of 0")
            << blotterRow({{"side", "Buy"}, {"lots", 0.3}, {"openPrice", 2001.5}, {"stopLoss", 0}, {"takeProfit", 2030},
                    {"profit", 12.5}, {"currency", "USD"}})
            << QStringList{"XAUUSD", "BUY", "0.3", "2001.5", "\u2014", "2030", "+12.50 USD"};
        // Here price fills the entry cell and pnl the result cell, as openPrice and profit are
        // absent.
        QTest::newRow("neither lots nor volume, pnl 0")
            << blotterRow({{"side", "SELL"}, {"price", 1999}, {"pnl", 0}, {"currency", "USD"}})
            << QStringList{"XAUUSD", "SELL", "\u2014", "1999", "\u2014", "\u2014", "+0.00 USD"};
        // The result always has two decimals, so -3.2 becomes -3.20, and the space before the
        // currency stays even when there is none.
        QTest::newRow("a loss without a currency")
            << blotterRow({{"side", "sell"}, {"volume", 0.05}, {"openPrice", 0}, {"profit", -3.2}})
            << QStringList{"XAUUSD", "SELL", "0.05", "\u2014", "\u2014", "\u2014", "-3.20 "};
        QTest::newRow("no result")
            << blotterRow({{"side", "buy"}, {"volume", 1}}) << QStringList{"XAUUSD", "BUY", "1", "\u2014", "\u2014", "\u2014", "\u2014"};
    }
    void rowsShowTheBrokersValues()
    {
        QFETCH(QJsonObject, values);
        QFETCH(QStringList, cells);
        BlotterDesk d;
        d.inputs({values});
        const QList<QStringList> rows = d.table()->rowTexts();
        // The header counts as a row, so one position gives two lists.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first(), (QStringList{"Symbol", "Side", "Lots", "Entry", "SL", "TP", "P&L"}));
        QCOMPARE(rows.at(1), cells);
    }

    // A result of exactly 0 takes the green of a gain, and only a negative one turns red.
    void sidesAndResultsAreColoured()
    {
        BlotterDesk d;
        d.inputs({blotterRow({{"side", "Buy"}, {"profit", 0}, {"currency", "USD"}, {"identifier", "p1"}}),
                  blotterRow({{"side", "SELL"}, {"profit", -1}, {"currency", "USD"}, {"identifier", "p2"}})});
        QList<QColor> sides;
        QList<QColor> results;
        // Cells are recognised by their text, so both rows need a currency for their results to
        // end in " USD".
        for (DezText *cell : d.table()->table()->findChildren<DezText *>()) {
            if (cell->text() == u"BUY" || cell->text() == u"SELL")
                sides.append(cell->resolvedColour());
            if (cell->text().endsWith(u" USD"))
                results.append(cell->resolvedColour());
        }
        const QColor green = dezTone(false, QColor::fromRgba(0xFF087D74));
        const QColor red = dezTone(false, QColor::fromRgba(0xFFC3465B));
        QCOMPARE(sides, (QList<QColor>{green, red}));
        QCOMPARE(results, (QList<QColor>{green, red}));
    }

    void rowButtonsRunThePositionAction()
    {
        BlotterDesk d;
        const QJsonObject held = blotterRow({{"side", "buy"}, {"identifier", "p1"}, {"ticket", 7}});
        // The second row has a ticket but no identifier, which shows that a ticket alone does not
        // enable its buttons.
        d.inputs({held, blotterRow({{"side", "sell"}, {"ticket", 8}})});
        const QList<QPushButton *> modify = d.table()->table()->findChildren<QPushButton *>(QStringLiteral("desktop-position-modify"));
        const QList<QPushButton *> close = d.table()->table()->findChildren<QPushButton *>(QStringLiteral("desktop-position-close"));
        QCOMPARE(modify.size(), 2);
        // A row without an identifier cannot be acted on.
        QVERIFY(modify.at(0)->isEnabled() && !modify.at(1)->isEnabled() && !close.at(1)->isEnabled());
        QTest::mouseClick(modify.at(0), Qt::LeftButton);
        QTest::mouseClick(close.at(0), Qt::LeftButton);
        QCOMPARE(d.actions.size(), 2);
        // The action receives the whole row map, including the ticket that no cell shows.
        QCOMPARE(d.actions.at(0).first, held);
        QCOMPARE(d.actions.at(0).second, QStringLiteral("modify"));
        QCOMPARE(d.actions.at(1).second, QStringLiteral("close"));
    }

    void theSampleWorkspaceSaysSoAndActsOnNothing()
    {
        BlotterDesk d;
        // The row has an identifier, so its buttons would be enabled if the sample flag were not
        // set.
        d.inputs({blotterRow({{"side", "buy"}, {"identifier", "p1"}})}, {}, true);
        QVERIFY(d.table()->findChild<DezText *>(QStringLiteral("desktop-positions-sample"))->isVisible());
        for (QPushButton *button : d.table()->table()->findChildren<QPushButton *>())
            QVERIFY(!button->isEnabled());
    }

    void tabsCountTheirRowsAndSayWhenEmpty()
    {
        BlotterDesk d;
        d.inputs({blotterRow({{"side", "buy"}})}, {});
        QCOMPARE(d.table()->tab(false)->text(), QStringLiteral("Positions (1)"));
        // Both tabs carry their counts whichever one is open; History shows 0 while Positions is
        // selected.
        QCOMPARE(d.table()->tab(true)->text(), QStringLiteral("History (0)"));
        QTest::mouseClick(d.table()->tab(true), Qt::LeftButton);
        QVERIFY(d.table()->historyTab());
        QCOMPARE(d.table()->emptyText(), QStringLiteral("Closed trades for this symbol will appear here."));
        // Closed trades offer no actions.
        d.inputs({}, {blotterRow({{"side", "buy"}, {"identifier", "t1"}, {"profit", 3}})});
        // History is still the open tab after the new inputs, and the trade has an identifier, so
        // the missing buttons come from the tab and not from the row.
        QVERIFY(d.table()->table()->findChildren<QPushButton *>().isEmpty());
        QTest::mouseClick(d.table()->tab(false), Qt::LeftButton);
        QCOMPARE(d.table()->emptyText(), QStringLiteral("Open positions for this symbol will appear here."));
    }

    void theNativeChartMinimisesTheTableUntilTheMemberChooses()
    {
        BlotterDesk d;
        d.inputs({}, {}, false, false);
        QVERIFY(!d.table()->collapsed());
        // Switching to the native chart collapses a table that was already open, because nothing
        // has been pressed so far.
        d.inputs({}, {}, false, true);
        QVERIFY(d.table()->collapsed());
        QCOMPARE(d.table()->minimizeButton()->toolTip(), QStringLiteral("Expand positions"));
        QTest::mouseClick(d.table()->minimizeButton(), Qt::LeftButton);
        QVERIFY(!d.table()->collapsed());
        QCOMPARE(d.table()->minimizeButton()->toolTip(), QStringLiteral("Minimize positions"));
        // From now on only the member's presses change it.
        d.inputs({}, {}, false, false);
        // Repeats the painted to native switch that collapsed the table above; after the press it
        // has no effect.
        d.inputs({}, {}, false, true);
        QVERIFY(!d.table()->collapsed());
    }

    // A minimised table has no rows to show, nor the body that holds them: they are made when it
    // opens, from what it holds then.
    void aMinimisedTableMakesItsRowsWhenItOpens()
    {
        BlotterDesk d;
        d.inputs({blotterRow({{"side", "buy"}, {"ticket", 7}})}, {}, false, true);
        QVERIFY(d.table()->collapsed());
        QVERIFY(d.table()->findChildren<QWidget *>(QStringLiteral("desktop-position-row")).isEmpty());
        QVERIFY(!d.table()->findChild<QScrollArea *>(QStringLiteral("desktop-positions-scroll")));
        // Replaces one position with two while the table is minimised, so finding two rows after
        // the click proves they were built from the latest inputs.
        d.inputs({blotterRow({{"side", "buy"}, {"ticket", 7}}), blotterRow({{"side", "sell"}, {"ticket", 8}})}, {}, false, true);
        QTest::mouseClick(d.table()->minimizeButton(), Qt::LeftButton);
        QCOMPARE(d.table()->findChildren<QWidget *>(QStringLiteral("desktop-position-row")).size(), 2);
        QCOMPARE(d.table()->rowTexts().size(), 3); // the titles and two rows
        QCOMPARE(d.table()->tab(false)->text(), QStringLiteral("Positions (2)"));
    }

    void focusHidesTheTableAndTheDockButKeepsTheirState()
    {
        BlotterDesk d;
        d.inputs({}, {blotterRow({{"side", "buy"}})});
        QTest::mouseClick(d.table()->tab(true), Qt::LeftButton);
        // Only the focus flag differs from the first call; the History tab chosen before it must
        // still be selected once focus ends.
        d.inputs({}, {blotterRow({{"side", "buy"}})}, false, false, true);
        QVERIFY(!d.table()->isVisible());
        QVERIFY(!d.terminal->dockColumn()->isVisible());
        d.inputs({}, {blotterRow({{"side", "buy"}})});
        QVERIFY(d.table()->isVisible() && d.table()->historyTab());
    }

    void aNarrowChartScrollsTheTableSideways()
    {
        // At 900 wide the dock takes 264, leaving at most 636 for the table, well short of the 840
        // its columns need. The table keeps its width and the scroll bar gets a range.
        BlotterDesk d(QSize(900, 800));
        d.inputs({blotterRow({{"side", "buy"}, {"volume", 1}})});
        auto *scroll = d.table()->findChild<QScrollArea *>(QStringLiteral("desktop-positions-scroll"));
        QVERIFY(scroll->viewport()->width() < 840);
        QVERIFY(d.table()->table()->width() >= 840);
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
DEZ_TEST_MAIN(DesktopTerminalTest)
#include "desktop_terminal_test.moc"
