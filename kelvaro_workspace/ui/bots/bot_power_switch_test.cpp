/*
 * Checks the switch through its public methods: its size inside and outside a slim region, what it
 * reports with and without a press, the colour and knob position of each state, and the path of
 * the label during a change. Most cases keep the switch hidden, where a new state applies at once;
 * those that depend on show events or on the animation open a window and wait for it.
 */
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"

#include "testing/test_main.h"

#include <QAccessible>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

class BotPowerSwitchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeFollowsTheDensityMarker();
    void aControlMadeBeforeItsSlimPlaceIsSlimWhenShown_data();
    void aControlMadeBeforeItsSlimPlaceIsSlimWhenShown();
    void withoutAPressItIsInertButKeepsItsState();
    void colourAndKnob_data();
    void colourAndKnob();
    void aPressCallsThePressOnceAndLeavesTheStateToTheOwner();
    void theLabelTravelsWithTheKnob();
};

void BotPowerSwitchTest::sizeFollowsTheDensityMarker()
{
    QWidget plain;
    auto *normal = new BotPowerSwitch(&plain);
    QCOMPARE(normal->size(), QSize(134, 46));
    QCOMPARE(normal->knobDiameter(), 36.0);

    BotPowerSwitchDensity marker;
    auto *column = new QVBoxLayout(&marker);
    auto *inner = new QWidget;
    column->addWidget(inner);
    auto *slim = new BotPowerSwitch(inner);
    QCOMPARE(slim->size(), QSize(128, 30));
    QCOMPARE(slim->knobDiameter(), 22.0);

    // Moved out of the region it is drawn normal again.
    slim->setParent(&plain);
    // setParent delivers the parent change to the switch itself at once, so the size is right
    // without showing anything.
    QCOMPARE(slim->size(), QSize(134, 46));
}

void BotPowerSwitchTest::aControlMadeBeforeItsSlimPlaceIsSlimWhenShown_data()
{
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("never shown before") << false;
    // Covers a switch that has already had a show event at normal size.
    QTest::newRow("shown elsewhere first") << true;
}

// The header's Bot control is made before the header takes it: its switch, already inside the
// control, shows slim once the control sits in the header's slim region.
void BotPowerSwitchTest::aControlMadeBeforeItsSlimPlaceIsSlimWhenShown()
{
    QFETCH(bool, shownBefore);
    auto *control = new QWidget;
    auto *row = new QVBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    auto *power = new BotPowerSwitch;
    row->addWidget(power);
    QCOMPARE(power->size(), QSize(134, 46));
    if (shownBefore) {
        control->show();
        QVERIFY(QTest::qWaitForWindowExposed(control));
        QCOMPARE(power->size(), QSize(134, 46));
    }

    BotPowerSwitchDensity header;
    auto *holder = new QVBoxLayout(&header);
    holder->setContentsMargins(0, 0, 0, 0);
    // Only the control gets a new parent here. The switch keeps its own, so it is the show event
    // that makes it look at its ancestors again.
    holder->addWidget(control);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    QCOMPARE(power->size(), QSize(128, 30));
    // With the margins at zero, the header asks for no more height than the slim switch's 30
    // pixels.
    QVERIFY(header.sizeHint().height() <= 30);
}

void BotPowerSwitchTest::withoutAPressItIsInertButKeepsItsState()
{
    BotPowerSwitch power;
    // An empty function as the press disables the switch, yet the checked state, tooltip and
    // accessible name must still be passed on.
    power.setState(true, false, u"Pause"_s, u"Running on #5550001"_s, {});
    QVERIFY(!power.isEnabled());
    QVERIFY(power.isChecked());
    QCOMPARE(power.toolTip(), u"Running on #5550001"_s);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&power);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), u"Pause"_s);
    QVERIFY(face->state().disabled);
    QVERIFY(face->state().checked);

    // On and busy are the same as before, so the press alone has to enable the switch.
    power.setState(true, false, u"Pause"_s, u"Running"_s, [] {});
    QVERIFY(power.isEnabled());
}

void BotPowerSwitchTest::colourAndKnob_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<quint32>("colour");
    QTest::addColumn<double>("knob");

    QTest::newRow("off") << false << false << BotPowerSwitch::kOff << 5.0;
    // The width less the knob and the right margin: 134 - 36 - 5 = 93.
    QTest::newRow("on") << true << false << BotPowerSwitch::kOn << 134.0 - 36 - 5;
    QTest::newRow("busy while on keeps the knob right") << true << true << BotPowerSwitch::kBusy << 134.0 - 36 - 5;
    QTest::newRow("busy while off keeps the knob left") << false << true << BotPowerSwitch::kBusy << 5.0;
}

void BotPowerSwitchTest::colourAndKnob()
{
    QFETCH(bool, on);
    QFETCH(bool, busy);
    BotPowerSwitch power;
    power.setState(on, busy, u"Start"_s, QString(), [] {});
    QTEST(power.colour().rgba(), "colour");
    QTEST(power.knobLeft(), "knob");
    power.grab(); // draws without faults in every state
}

void BotPowerSwitchTest::aPressCallsThePressOnceAndLeavesTheStateToTheOwner()
{
    BotPowerSwitch power;
    int presses = 0;
    power.setState(false, false, u"Start"_s, QString(), [&presses] { ++presses; });
    QTest::mouseClick(&power, Qt::LeftButton);
    QCOMPARE(presses, 1);
    // A checkable button would normally toggle itself on a click; the empty nextCheckState leaves
    // it unchecked until setState says otherwise.
    QVERIFY(!power.isChecked());
}

// Switched on, the label does not jump ahead of the knob: both move over the same animation.
void BotPowerSwitchTest::theLabelTravelsWithTheKnob()
{
    BotPowerSwitch power;
    power.setState(false, false, u"Start"_s, QString(), [] {});
    power.show();
    QVERIFY(QTest::qWaitForWindowExposed(&power));
    QCOMPARE(power.shownLabelLeft(), 7.0 + 36);
    power.setState(true, false, u"Pause"_s, QString(), [] {});
    // Read straight after the change, while the knob is still at its left stop: the label is still
    // at 43 and reaches 5 only as the animation ends.
    QCOMPARE(power.shownLabelLeft(), 7.0 + 36);
    QTRY_COMPARE(power.shownLabelLeft(), 5.0);
}

DEZ_TEST_MAIN(BotPowerSwitchTest)
#include "bot_power_switch_test.moc"
