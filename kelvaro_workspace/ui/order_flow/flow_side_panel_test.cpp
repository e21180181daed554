/*
 * Tests the side column and its tape at two levels. SideRig feeds hand-made snapshots straight
 * into a controller without a network, and the tests on it build a widget, then read its rows,
 * texts and tabs. DemoStudio opens the whole studio page on demo data in a host whose width
 * selects the desktop or the phone layout; its tests poll, because data and layout arrive through
 * the event loop. Calling tape() or panel() on the column creates what it returns, so checks that
 * something has not been made yet search the page's children instead.
 */
#include "kelvaro_workspace/ui/order_flow/flow_side_panel.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/order_flow/flow_book_panels.h"
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"
#include "kelvaro_workspace/ui/order_flow/flow_list_panels.h"
#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"
#include "kelvaro_workspace/ui/order_flow/flow_strips.h"
#include "kelvaro_workspace/ui/order_flow/flow_tabs.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// Grants access at once, so the controller needs no server for it.
QCoro::Task<bool> sideGranted()
{
    co_return true;
}

QCoro::Task<std::unique_ptr<QWebSocket>> sideNoSocket()
{
    // The function is a coroutine because of the co_return below, even though that line is not
    // reached. The exception is therefore stored in the task and thrown where the task is awaited,
    // not at the call.
    throw OrderFlowServerError(QStringLiteral("no socket in this test"));
    co_return std::unique_ptr<QWebSocket>();
}

// A controller without network that takes the snapshots it is given.
struct SideRig {
    // Preferences live in memory and nothing is written to disk. The clock is handed over without
    // keeping a pointer to it, so these tests cannot advance it and drive the controller through
    // snapshots and settings instead.
    OrderFlowController controller{[] { return sideGranted(); }, [] { return sideNoSocket(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                   std::make_shared<ManualFlowTime>()};
    // Raised before each use, so the first snapshot carries 1 and a later one always counts as
    // newer.
    qint64 sequence = 0;
    // Tape rows are [id, at, price, quantity units, side], side 1 for a buy.
    void snapshot(std::initializer_list<QJsonValue> rows, double quantityStep = 0.001)
    {
        // Appended one by one: a braced list of a single array would copy that array instead.
        QJsonArray tape;
        for (const QJsonValue &row : rows)
            tape.append(row);
        QJsonObject doc = flowDocument(60000, {}, tape);
        QJsonObject instrument = flowInstrument();
        // insert() replaces the value already under the key, so the rest of the instrument stays
        // as the shared helper made it.
        instrument.insert(QStringLiteral("quantityStep"), quantityStep);
        doc.insert(QStringLiteral("instrument"), instrument);
        ++sequence;
        // The frame goes through text and back, so the controller gets a freshly parsed object as
        // it would from a stream.
        controller.accept(QJsonDocument::fromJson(flowFrame(QStringLiteral("snapshot"), 2, sequence, doc).toUtf8()).object());
    }
};

// One string per row with the cells joined by a bar, so a whole tape compares as a single list.
QStringList cellsOf(const FlowTape &tape)
{
    QStringList all;
    for (int i = 0; i < tape.rows().size(); ++i)
        all << tape.cells(i).join(u'|');
    return all;
}

// The demo's studio in a host of the given width.
struct DemoStudio {
    TempFolders folders;
    StoreFixture f;
    // Declared after the store, so it is destroyed first and takes the page with it while the
    // store the page uses still exists.
    QWidget host;
    OrderFlowStudioPage *page = nullptr;
    explicit DemoStudio(int width)
    {
        f.signIn();
        // The demo data is set up before the page is created, so the page finds it on its first
        // request.
        addOrderFlowDemo(f.server, QDateTime::currentMSecsSinceEpoch());
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        page = new OrderFlowStudioPage(f.store.get(), true);
        column->addWidget(page);
        host.resize(width, 800);
        host.show();
        // Waits for the first snapshot, which the tests build on. A failure here leaves the
        // constructor alone, and the test goes on to its own checks.
        QVERIFY(QTest::qWaitFor([this] { return bool(page->controller()->snapshot()); }));
    }
};
} // namespace

class FlowSidePanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one stored index while the hunt tab comes and goes. The index counts positions and
    // not names, so the same number can mean another tab.
    void storedIndexOutlivesTheHuntTab()
    {
        SideRig rig;
        rig.snapshot({});
        FlowSidePanel side(&rig.controller);
        for (const char *name : {"Hunt", "Key levels", "Big trades", "Profile"})
            side.setPanel(QString::fromLatin1(name), new QLabel(QString::fromLatin1(name)));
        QCOMPARE(side.tabs(), (QStringList{"Hunt", "Key levels", "Big trades", "Profile"}));
        const auto tap = [&](int index) {
            // The rectangle is asked for at each tap, because the tabs change place with the hunt.
            QTest::mouseClick(side.tabRow(), Qt::LeftButton, {}, side.tabRow()->tabRect(index).center().toPoint());
        };
        side.resize(300, 700);
        side.show();
        tap(2);
        QCOMPARE(side.chosen(), QStringLiteral("Big trades"));
        // changed() makes the controller signal the edit, and the column's refresh then rebuilds
        // the tab row. Without it the next tap would aim at the old tabs.
        const auto hunt = [&](bool on) {
            rig.controller.settings().hunt = on;
            rig.controller.changed(false);
        };
        hunt(false);
        QCOMPARE(side.chosen(), QStringLiteral("Profile")); // index 2 of the three tabs left
        hunt(true);
        // Position 3 exists only with the hunt tab back, and turning the hunt off again leaves it
        // beyond the end.
        tap(3);
        hunt(false);
        QCOMPARE(side.chosen(), QStringLiteral("Profile")); // clamped to the last tab
        hunt(true);
        QCOMPARE(side.chosen(), QStringLiteral("Profile")); // the stored index is still 3
        QCOMPARE(side.storedIndex(), 3);
    }

    // 419 and 420 lie on either side of kTapeHeight, which itself is tall enough. The hunt row is
    // far taller, so there the tab must be what keeps the tape away.
    void tapeUnderThePanel_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("tape");
        QTest::newRow("hunt, tall column") << "Hunt" << 900 << false;
        QTest::newRow("key levels, 419 px") << "Key levels" << 419 << false;
        QTest::newRow("key levels, 420 px") << "Key levels" << 420 << true;
    }
    void tapeUnderThePanel()
    {
        QFETCH(QString, panel);
        QFETCH(int, height);
        QFETCH(bool, tape);
        SideRig rig;
        rig.snapshot({});
        FlowSidePanel side(&rig.controller);
        side.setPanel(QStringLiteral("Hunt"), new QLabel);
        side.setPanel(QStringLiteral("Key levels"), new QLabel);
        side.resize(300, height);
        side.show();
        // The hunt is at index 0 and already chosen; "Key levels" follows it at index 1.
        if (panel != u"Hunt")
            QTest::mouseClick(side.tabRow(), Qt::LeftButton, {}, side.tabRow()->tabRect(1).center().toPoint());
        QCOMPARE(side.chosen(), panel);
        // tape() makes a missing tape and leaves it hidden, so the rows expecting no tape compare
        // a real widget. A visible one must have been shown by the column's refresh.
        QTRY_COMPARE(side.tape()->isVisible(), tape);
    }

    // The traded size is fixed at 500 units: 0.5 XAU with a step of 0.001 and 5 XAU with a step of
    // 0.01.
    void tapeMinimumCountsXauByTheInstrumentStep_data()
    {
        QTest::addColumn<double>("quantityStep");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<bool>("shown");
        QTest::newRow("0.5 XAU under a minimum of 1") << 0.001 << 1.0 << false;
        QTest::newRow("0.5 XAU over a minimum of 0.1") << 0.001 << 0.1 << true;
        // 500 units of 0.01 XAU are 5 XAU, not the 0.5 a fixed 1 000 per XAU would make of them.
        QTest::newRow("steps of 0.01") << 0.01 << 1.0 << true;
    }
    void tapeMinimumCountsXauByTheInstrumentStep()
    {
        QFETCH(double, quantityStep);
        QFETCH(double, minimum);
        QFETCH(bool, shown);
        SideRig rig;
        // Set before the tape is built, so its first refresh already filters with this minimum.
        rig.controller.settings().tapeMinimum = minimum;
        rig.snapshot({QJsonArray{7, 61000, 265012, 500, 1}}, quantityStep);
        FlowTape tape(&rig.controller);
        QCOMPARE(tape.rows().size(), shown ? 1 : 0);
    }

    // The times are milliseconds from midnight: 3659000 is 1 h 0 min 59 s. With the default step
    // 6000 units are 6 XAU, over the alert of 5, and 1000 units are 1 XAU, under it. The last
    // column tells whether the sound button can be used.
    void largeTradesAreMarked_data()
    {
        QTest::addColumn<double>("alert");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("sound");
        QTest::newRow("off") << 0.0 << QStringList{"01:00:59|2650.12|↑6.000", "01:00:58|2650.10|↓1.000"} << false;
        QTest::newRow("from 5 XAU") << 5.0 << QStringList{"01:00:59|2650.12|● ↑6.000", "01:00:58|2650.10|↓1.000"} << true;
    }
    void largeTradesAreMarked()
    {
        QFETCH(double, alert);
        QFETCH(QStringList, cells);
        QFETCH(bool, sound);
        SideRig rig;
        // Fixes the zone so that the expected clock texts do not depend on the default setting.
        rig.controller.settings().timezone = QStringLiteral("UTC");
        rig.controller.settings().largeTrade = alert;
        // On in both cases, to show that an alert size of 0 disables the button without switching
        // the stored choice off.
        rig.controller.settings().largeTradeSound = true;
        // A side that is neither buy nor sell reads as a sell.
        rig.snapshot({QJsonArray{8, 3659000, 265012, 6000, 1},
                      QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("at"), 3658000}, {QStringLiteral("price"), 265010},
                                  {QStringLiteral("quantity"), 1000}, {QStringLiteral("side"), QStringLiteral("hold")}}});
        FlowTape tape(&rig.controller);
        // The mark stands before the arrow in the size cell, and the time and price cells are the
        // same with and without it.
        QCOMPARE(cellsOf(tape), cells);
        auto *button = tape.findChild<QToolButton *>(QStringLiteral("flow-large-trade-sound"));
        QCOMPARE(button->isEnabled(), sound);
        QCOMPARE(button->toolTip(), QStringLiteral("Large-trade sound is on"));
    }

    // A minimum of 2 is not among the offered values and is appended as the fifth entry, index 4.
    // An alert of 20 is in its list already, so it is simply selected.
    void selectorsListTheValueInForce()
    {
        SideRig rig;
        rig.controller.settings().tapeMinimum = 2;
        rig.controller.settings().largeTrade = 20;
        rig.snapshot({});
        FlowTape tape(&rig.controller);
        auto *minimum = tape.findChild<QComboBox *>(QStringLiteral("flow-tape-minimum"));
        QStringList items;
        for (int i = 0; i < minimum->count(); ++i)
            items << minimum->itemText(i);
        QCOMPARE(items, (QStringList{"0.0", "0.1", "1.0", "5.0", "2.0"}));
        QCOMPARE(minimum->currentIndex(), 4);
        auto *alert = tape.findChild<QComboBox *>(QStringLiteral("flow-large-trade-size"));
        QCOMPARE(alert->itemText(0), QStringLiteral("off"));
        QCOMPARE(alert->currentText(), QStringLiteral("≥ 20.0"));
        // Emits the signal directly, as a choice by the user would. Index 2 is "1.0" in the list
        // checked above.
        minimum->activated(2);
        QCOMPARE(rig.controller.settings().tapeMinimum, 1.0);
        // Index 0 is "off", which is stored as 0.
        alert->activated(0);
        QCOMPARE(rig.controller.settings().largeTrade, 0.0);
    }

    // In a narrow column the alert's text gives way first, cut with an ellipsis: the selector and
    // the sound button after it stay whole and in view.
    void theAlertTextGivesWayInANarrowColumn()
    {
        SideRig rig;
        rig.controller.settings().largeTrade = 20;
        rig.snapshot({});
        QWidget column;
        auto *tape = new FlowTape(&rig.controller, &column);
        // The parent has no layout, so the tape keeps exactly this width.
        tape->setGeometry(0, 0, 130, 400);
        column.resize(130, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        auto *alert = tape->findChild<QComboBox *>(QStringLiteral("flow-large-trade-size"));
        auto *sound = tape->findChild<QToolButton *>(QStringLiteral("flow-large-trade-sound"));
        // The controls sit in nested layouts, so their corners are mapped into the tape to compare
        // them with each other and with its edge.
        const QRect box(alert->mapTo(tape, QPoint()), alert->size());
        const QRect button(sound->mapTo(tape, QPoint()), sound->size());
        QVERIFY2(alert->width() >= alert->sizeHint().width(), qPrintable(QString::number(alert->width())));
        QVERIFY(box.left() >= 0);
        // QRect::right() is the last pixel inside the box, so a strictly smaller value means the
        // two do not overlap.
        QVERIFY(box.right() < button.left());
        QVERIFY(button.right() < tape->width());
        auto *text = tape->findChild<DezText *>(QStringLiteral("flow-tape-alert-text"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Alert XAU "));
        // text() keeps the full string whatever is drawn, so the cut is recognised by a width
        // below the size hint.
        QVERIFY(text->width() < text->sizeHint().width());
    }

    // The tape widget has no rule of its own for holding rows: it shows what the controller's
    // tape() returns, and while paused that stays at the rows from before the click.
    void pausedTapeHoldsItsRows()
    {
        SideRig rig;
        rig.snapshot({QJsonArray{1, 61000, 265012, 500, 1}});
        FlowTape tape(&rig.controller);
        auto *pause = tape.findChild<QToolButton *>(QStringLiteral("flow-tape-pause"));
        auto *paused = tape.findChild<QLabel *>(QStringLiteral("flow-tape-paused"));
        QCOMPARE(pause->toolTip(), QStringLiteral("Pause scrolling"));
        pause->click();
        QCOMPARE(paused->text(), QStringLiteral("PAUSED"));
        QCOMPARE(pause->toolTip(), QStringLiteral("Resume tape"));
        // Newest first, with the earlier trade repeated: a snapshot carries the whole tape, not
        // just what was added.
        rig.snapshot({QJsonArray{2, 61500, 265014, 700, 0}, QJsonArray{1, 61000, 265012, 500, 1}});
        QCOMPARE(tape.rows().size(), 1);
        pause->click();
        // Resuming brings in the held trade without another snapshot.
        QCOMPARE(tape.rows().size(), 2);
        QCOMPARE(paused->text(), QString());
    }

    // Goes from the desktop layout to the phone layout on the same page, counting the tapes on the
    // way.
    void studioPageCarriesTheStripsAndTheTape()
    {
        DemoStudio desktop(1400);
        OrderFlowStudioPage &page = *desktop.page;
        auto *side = page.findChild<FlowSidePanel *>();
        QVERIFY(side);
        QTRY_VERIFY(side->isVisible());
        // The hunt panel opens first and has the column to itself; the others share it with the tape.
        QCOMPARE(side->tabs(), (QStringList{"Hunt", "Key levels", "Big trades", "Profile"}));
        QCOMPARE(side->chosen(), QStringLiteral("Hunt"));
        // This call creates the tape if the column has none yet, so it also settles the count of
        // one further down.
        QVERIFY(!side->tape()->isVisible());
        QTest::mouseClick(side->tabRow(), Qt::LeftButton, {}, side->tabRow()->tabRect(1).center().toPoint());
        QTRY_VERIFY(side->tape()->isVisible());
        auto *cvd = page.findChild<FlowCvd *>();
        QVERIFY(cvd);
        QTRY_VERIFY(cvd->isVisible()); // the cumulative delta is on by default
        QTRY_VERIFY(page.controller()->viewport().has_value());
        QTRY_VERIFY(cvd->painter());
        QVERIFY(!page.findChild<FlowImbalance *>()->isVisible());
        // The side column's; the phone tab's is made once the page takes the phone's layout.
        QCOMPARE(page.findChildren<FlowTape *>().size(), 1);
        // At 600 px the page takes the phone layout and makes a tape for its own tab.
        desktop.host.resize(600, 800);
        QTRY_VERIFY(page.panel(QStringLiteral("Tape")));
        // findChildren also counts hidden widgets, so the side column's tape is still included.
        QCOMPARE(page.findChildren<FlowTape *>().size(), 2);
        auto *tabs = page.findChild<FlowTabs *>(QStringLiteral("flow-tabs"));
        QTRY_COMPARE(tabs->labels(), OrderFlowStudioPage::phoneTabs(true));
    }

    // The studio opens on the hunt, which has the column to itself: the other tabs' panels and
    // the tape are made when first shown, not with the column.
    void aTabsPanelIsMadeWhenFirstChosen()
    {
        DemoStudio desktop(1400);
        OrderFlowStudioPage &page = *desktop.page;
        auto *side = page.findChild<FlowSidePanel *>();
        QVERIFY(side);
        QTRY_VERIFY(side->isVisible());
        QCOMPARE(side->chosen(), QStringLiteral("Hunt"));
        // Searching the children creates nothing. Asking the column through panel() or tape()
        // would make the very widgets that must not exist yet.
        QVERIFY(!page.findChild<FlowKeyLevelsPanel *>());
        QVERIFY(!page.findChild<FlowBigTradesPanel *>());
        QVERIFY(!page.findChild<FlowProfilePanel *>());
        QVERIFY(!page.findChild<FlowTape *>());
        QTest::mouseClick(side->tabRow(), Qt::LeftButton, {}, side->tabRow()->tabRect(2).center().toPoint());
        QCOMPARE(side->chosen(), QStringLiteral("Big trades"));
        auto *trades = page.findChild<FlowBigTradesPanel *>();
        QVERIFY(trades);
        // If the click had not made the tape, this call would make a hidden one and the wait would
        // fail.
        QTRY_VERIFY(trades->isVisible() && side->tape()->isVisible());
        // Choosing the third tab must not make the panel of the tab passed over.
        QVERIFY(!page.findChild<FlowKeyLevelsPanel *>());
        // The same pointer shows that the maker ran once and its panel is kept.
        QCOMPARE(side->panel(QStringLiteral("Big trades")), trades);
    }

    // Tapping a level on the phone must switch to the chart and show the level's price there.
    void phonePanelTapShowsTheChart()
    {
        DemoStudio phone(600);
        OrderFlowStudioPage &page = *phone.page;
        auto *tabs = page.findChild<FlowTabs *>(QStringLiteral("flow-tabs"));
        QTRY_VERIFY(tabs->isVisible());
        // Looked up by its text, so the test does not depend on the order of the phone tabs.
        const int levelsTab = int(tabs->labels().indexOf(QStringLiteral("Levels")));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(levelsTab).center().toPoint());
        auto *levels = qobject_cast<FlowKeyLevelsPanel *>(page.panel(QStringLiteral("Levels")));
        QVERIFY(levels);
        QTRY_VERIFY(levels->isVisible() && levels->levels().size() >= 2);
        // The list needs a height before a point in it can be turned into a row.
        QTRY_VERIFY(levels->list()->viewport()->height() > 0);
        // The same point is used for the click below, so the price read here belongs to the row
        // that is tapped.
        const int row = levels->list()->rowAt(QPointF(40, 12));
        QVERIFY(row >= 0);
        // Read before the click, which hides the list by moving to the chart.
        const double price = levels->tapPrice(row);
        QTest::mouseClick(levels->list()->viewport(), Qt::LeftButton, {}, QPoint(40, 12));
        QCOMPARE(page.phoneTab(), 0);
        QCOMPARE(page.controller()->shownPrice(), std::optional<double>(price));
        QTRY_VERIFY(page.chart()->isVisible());
    }
};

// The moc output is included below because the test class is declared in this source file and not
// in a header.
DEZ_TEST_MAIN(FlowSidePanelTest)
#include "flow_side_panel_test.moc"
