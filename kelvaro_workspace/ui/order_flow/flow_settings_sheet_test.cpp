/*
 * Drives the settings sheet against a real member controller whose server is a double and whose
 * clock moves when told to. The widget tests build a SheetRig, change a control found by its
 * object name, then read the controller's settings, the text the control shows and whether a view
 * request is waiting. That request is read from the clock's next due time, so the clock must not
 * be advanced between a change and the check. The label test at the end needs no rig, as it calls
 * a free function.
 */
#include "kelvaro_workspace/ui/order_flow/flow_settings_sheet.h"

#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "platform/dez_origin.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// The member's controller with its stream open on the double, on a clock the test moves, and the
// sheet over it.
struct SheetRig {
    TempFolders folders;
    ServerDouble server;
    std::shared_ptr<ManualFlowTime> time = std::make_shared<ManualFlowTime>();
    // The lambdas in the constructor return copies of this member through the rig's address, so
    // the rig has to stay where it was built.
    DezSession session = flowSession();
    std::unique_ptr<OrderFlowController> controller;
    std::unique_ptr<FlowSettingsSheet> sheet;
    SheetRig()
    {
        // A constructor cannot report a failed check to the test, so the process ends here instead
        // of running on without a server.
        if (!server.start())
            qFatal("the server double did not start");
        // The origin and the routes are set before start(), so whatever the controller asks for
        // while starting is answered by the double.
        DezOrigin::set(server.origin());
        routeFlowAccess(server, flowAccessAnswer());
        server.socketRoute(DoubleOrderFlowServer::kStreamPath, {});
        auto api = std::make_shared<DoubleOrderFlowServer>([this] { return session; });
        controller = OrderFlowController::member(api, [this] { return session; }, QStringLiteral("member-1"), time);
        runTask(controller->start());
        // Running this wait out makes viewAsked() false at the start. Left pending, the request
        // would be taken for one caused by the control under test.
        time->advance(150); // the view asked for on connecting
        sheet = std::make_unique<FlowSettingsSheet>(controller.get());
    }
    ~SheetRig()
    {
        // The sheet holds a pointer to the controller, so it goes first. Both are gone before the
        // server and the session, which as members are destroyed after this body. The origin is
        // put back because it is shared by the whole process.
        sheet.reset();
        controller.reset();
        DezOrigin::set(DezOrigin::kDefault);
    }
    // A view request is waiting: its 150 ms come before the 300 ms of the save.
    bool viewAsked() const { return time->nextDue() == std::optional<qint64>(150); }
    // 300 ms covers both waits, the 150 ms of a view request and the 300 ms of the save, so a
    // change made before this leaves neither pending.
    void settle() { time->advance(300); }
    QComboBox *box(const QString &name) const { return sheet->findChild<QComboBox *>(name); }
    // Chooses an entry as a user would. A failed check in here returns from this helper alone, so
    // the calling test still runs on to its own comparisons.
    void pick(const QString &name, const QString &text) const
    {
        QComboBox *b = box(name);
        QVERIFY2(b, qPrintable(name));
        const int index = b->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        b->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for choices by the
        // user, so it is emitted by hand.
        Q_EMIT b->activated(index);
    }
    QStringList items(const QString &name) const
    {
        QStringList list;
        for (int i = 0; i < box(name)->count(); ++i)
            list << box(name)->itemText(i);
        return list;
    }
};
} // namespace

class FlowSettingsSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One choice of style writes three chart intervals in milliseconds: 60000 is one minute,
    // 300000 five and 900000 fifteen.
    void intradayRetimesTheCharts()
    {
        SheetRig x;
        x.pick(QStringLiteral("flow-style"), QStringLiteral("Intraday · M1"));
        const FlowSettings &s = x.controller->settings();
        QCOMPARE(s.timeframe, qint64(60000));
        QCOMPARE(s.secondaryA, qint64(300000));
        QCOMPARE(s.secondaryB, qint64(900000));
        QVERIFY(x.viewAsked());
        QCOMPARE(x.box(QStringLiteral("flow-style"))->currentText(), QStringLiteral("Intraday · M1"));
        QCOMPARE(x.items(QStringLiteral("flow-timezone")), (QStringList{"Cambodia (UTC+7)", "UTC"}));
    }

    // The last column says whether the choice must lead to a view request. Each choice has to
    // differ from the value in force at the start, or the test's check that the settings changed
    // would fail.
    void onlyServerOptionsAskForAView_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("view");
        QTest::newRow("footprint values") << "Footprint values" << "Delta" << false;
        QTest::newRow("depth ladder grouping") << "Depth ladder tick grouping" << "50" << false;
        QTest::newRow("tick grouping") << "Tick grouping" << "50" << true;
        QTest::newRow("value area") << "Value area %" << "80" << true;
        QTest::newRow("display timezone") << "flow-timezone" << "UTC" << true;
        QTest::newRow("bubble size") << "A bubble is large from" << "5 XAU" << false;
    }
    void onlyServerOptionsAskForAView()
    {
        QFETCH(QString, control);
        QFETCH(QString, choice);
        QFETCH(bool, view);
        SheetRig x;
        // Has to be a copy: settings() gives access to the live object, and a reference to it
        // would still compare equal after the pick.
        const FlowSettings before = x.controller->settings();
        x.pick(control, choice);
        QVERIFY(!(x.controller->settings() == before));
        QCOMPARE(x.viewAsked(), view);
        QCOMPARE(x.box(control)->currentText(), choice);
    }

    void storedValuesOutsideTheChoicesStillShow()
    {
        SheetRig x;
        // A live reference, so the checks further down see what the sheet writes later. The sheet
        // is not told of these direct edits, hence the refresh() below.
        FlowSettings &s = x.controller->settings();
        s.group = 25;
        s.minDepth = 40;
        s.bubbleLarge = 2.5;
        x.sheet->refresh();
        // An older layout's value comes first and stays selected.
        QCOMPARE(x.items(QStringLiteral("Tick grouping")).first(), QStringLiteral("25"));
        QCOMPARE(x.box(QStringLiteral("Tick grouping"))->currentText(), QStringLiteral("25"));
        // A size outside the list comes last, with one decimal.
        QCOMPARE(x.items(QStringLiteral("A bubble is large from")),
                 (QStringList{"Auto", "1 XAU", "2 XAU", "5 XAU", "10 XAU", "20 XAU", "50 XAU", "100 XAU", "2.5 XAU"}));
        QCOMPARE(x.box(QStringLiteral("A bubble is large from"))->currentText(), QStringLiteral("2.5 XAU"));
        // A slider keeps the stored value in its label; the knob sits at the end.
        auto *caption = x.sheet->findChild<QLabel *>(QStringLiteral("Hide resting size under (XAU)"));
        QCOMPARE(caption->text(), QStringLiteral("Hide resting size under (XAU) · 40.0"));
        auto *knob = x.sheet->findChild<QSlider *>(QStringLiteral("Hide resting size under (XAU) slider"));
        QCOMPARE(knob->value(), knob->maximum());
        // 40 lies beyond the slider's range. Moving the knob to its end during a refresh must not
        // write that end back into the setting.
        QCOMPARE(s.minDepth, 40.0);
        // Picking another replaces it, and Auto stores 0.
        x.pick(QStringLiteral("A bubble is large from"), QStringLiteral("Auto"));
        QCOMPARE(s.bubbleLarge, 0.0);
        // The extra entry was listed because it was the value in force, so it leaves the list once
        // another value is chosen.
        QVERIFY(!x.items(QStringLiteral("A bubble is large from")).contains(QStringLiteral("2.5 XAU")));
    }

    void slidersWriteAsTheyMove()
    {
        SheetRig x;
        auto *knob = x.sheet->findChild<QSlider *>(QStringLiteral("Heat contrast slider"));
        auto *caption = x.sheet->findChild<QLabel *>(QStringLiteral("Heat contrast"));
        QCOMPARE(caption->text(), QStringLiteral("Heat contrast · 1.0"));
        // 0.25 + 2.75 × 538/1000 = 1.7295.
        knob->setValue(538);
        // QCOMPARE allows doubles a small relative difference, so the sum need not match to the
        // last bit. The setting keeps 1.7295 while the label rounds it to 1.7.
        QCOMPARE(x.controller->settings().contrast, 0.25 + 2.75 * 538 / 1000.0);
        QCOMPARE(caption->text(), QStringLiteral("Heat contrast · 1.7"));
        QVERIFY(!x.viewAsked());
    }

    void paletteAndSwitches()
    {
        SheetRig x;
        const auto swatches = x.sheet->findChildren<QToolButton *>(QStringLiteral("flow-swatch"));
        QCOMPARE(swatches.size(), 3);
        QVERIFY(swatches[0]->isChecked());
        swatches[1]->click();
        // Colours are stored as ARGB with the alpha byte on top. With alpha FF the number is too
        // large for a signed 32-bit integer, hence qint64.
        QCOMPARE(x.controller->settings().buyColor, qint64(0xFF75B6EE));
        QCOMPARE(x.controller->settings().sellColor, qint64(0xFFEBA45B));
        QVERIFY(!swatches[0]->isChecked());
        QVERIFY(swatches[1]->isChecked());
        QVERIFY(!x.viewAsked());

        auto *large = x.sheet->findChild<QCheckBox *>(QStringLiteral("Large bubbles only"));
        QVERIFY(large->isChecked());
        large->click();
        // The switch stands for a word in the settings, not a bool: on is "large" and off is
        // "all".
        QCOMPARE(x.controller->settings().bubbleFilter, QStringLiteral("all"));
        large->click();
        QCOMPARE(x.controller->settings().bubbleFilter, QStringLiteral("large"));
    }

    void resetShowsTheDefaults()
    {
        SheetRig x;
        x.pick(QStringLiteral("Tick grouping"), QStringLiteral("100"));
        // Written past the sheet on purpose: a reset must also restore settings that were not
        // changed through its controls.
        x.controller->settings().triptych = true;
        // Lets the request caused by the pick run out, so the one found after the click can only
        // come from the reset.
        x.settle();
        x.sheet->findChild<QPushButton *>(QStringLiteral("flow-settings-reset"))->click();
        QCOMPARE(x.controller->settings().group, qint64(10));
        QVERIFY(!x.controller->settings().triptych);
        QCOMPARE(x.box(QStringLiteral("Tick grouping"))->currentText(), QStringLiteral("10"));
        QVERIFY(x.viewAsked());
    }

    void xauLabels_data()
    {
        QTest::addColumn<double>("xau");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero is automatic") << 0.0 << "Auto";
        QTest::newRow("whole") << 20.0 << "20 XAU";
        QTest::newRow("one decimal") << 2.5 << "2.5 XAU";
    }
    void xauLabels()
    {
        QFETCH(double, xau);
        QFETCH(QString, label);
        QCOMPARE(flowXauChoice(xau), label);
    }
};

// The test class is declared in this source file, so its generated moc code is included below to
// give it the meta-object that QtTest runs the slots through.
DEZ_TEST_MAIN(FlowSettingsSheetTest)
#include "flow_settings_sheet_test.moc"
