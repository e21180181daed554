/*
 * Checks the hunt column's texts, widgets, look and timing. Most tests fill the rig's study by
 * hand, call build() and then find widgets by object name; the study has to be complete before
 * build(), which reads it to make the column. The test with the moving close goes another way: it
 * feeds frames to the controller and lets the panel make its own columns, with time moved by hand.
 * Prices are whole ticks, a hundred to the unit, so 25000 reads as 250.00. Hunt times are indexes
 * into the study's bars, which start at 01:00 UTC.
 */
#include "kelvaro_workspace/ui/order_flow/flow_hunt_panel.h"

#include "kelvaro_workspace/ui/order_flow/flow_painter.h"
#include "kelvaro_workspace/ui/order_flow/flow_text_label.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/test_main.h"
#include "testing/update_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
QCoro::Task<bool> huntGranted()
{
    co_return true;
}

// The co_return after the throw is never reached, but it makes this function a coroutine. The
// error is therefore kept in the task and meets whoever awaits it, instead of leaving the call
// itself.
QCoro::Task<std::unique_ptr<QWebSocket>> huntNoSocket()
{
    throw OrderFlowServerError(QStringLiteral("no socket in this test"));
    co_return std::unique_ptr<QWebSocket>();
}

// A controller with a snapshot of bars of the given length, and a study of 20 such bars made by hand.
struct HuntRig {
    // Members are destroyed from the last to the first, so the order here matters: the column goes
    // before the panel that built it, and the panel before the controller it points to. The clock
    // is shared with the controller, which lets a test move time by hand.
    std::shared_ptr<ManualFlowTime> time = std::make_shared<ManualFlowTime>();
    OrderFlowController controller{[] { return huntGranted(); }, [] { return huntNoSocket(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; }, time};
    FlowHuntStudy study;
    QList<double> taps;
    std::unique_ptr<FlowHuntPanel> panel;
    explicit HuntRig(qint64 timeframe = 60000)
    {
        // The expected clock texts are written in UTC; another zone would shift the hours in them.
        controller.settings().timezone = QStringLiteral("UTC");
        QJsonObject doc = flowDocument(20 * timeframe);
        doc.insert(QStringLiteral("timeframe"), timeframe);
        // The document is turned into a text frame and parsed again, so the controller gets its
        // values as JSON carries them. The moving-close test sends its own snapshot later with the
        // next sequence, 2.
        controller.accept(QJsonDocument::fromJson(flowFrame(QStringLiteral("snapshot"), 2, 1, doc).toUtf8()).object());
        // Twenty equal bars, the first at 3600000 ms, which is 01:00 UTC. Bar 10 is thus at 01:10
        // with one-minute bars and at 01:05 with bars of 30 seconds. Expected times in the tests
        // below follow from this sum.
        for (int i = 0; i < 20; ++i)
            study.bars.append(FlowBar{.at = 3600000 + qint64(i) * timeframe, .open = 250, .high = 260, .low = 240, .close = 250});
        study.rules = FlowHuntRules::forTimeframe(timeframe);
        // How far past a level its stops reach, in ticks: a level of 25000 gives a far edge of
        // 25130, or 251.30. The wide zone table shows that edge.
        study.farDepth = 130;
        // A tapped price is only recorded, so a test can check both that a tap arrived and that
        // none did.
        panel = std::make_unique<FlowHuntPanel>(&controller, [this](double price) { taps.append(price); });
    }
    // Makes a new column from the study as it stands and deletes the one the rig still owns.
    // Pointers into an earlier column are no longer valid after a second call, and later changes
    // to the study need another build().
    QWidget *build(bool wide = true)
    {
        owned.reset(panel->build(study, wide));
        return column = owned.get();
    }
    // The column built wide, shown in a scroll area of that size and laid out.
    bool showIn(QScrollArea &window, QSize size)
    {
        window.setWidgetResizable(true);
        window.setWidget(build());
        owned.release(); // the scroll area owns it now
        window.resize(size);
        window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window);
        // Layout requests are posted events. Delivering them here gives the widgets their final
        // geometry before a test reads heights or counts layouts.
        QCoreApplication::sendPostedEvents();
        return exposed;
    }
    // A missing label gives an empty text, so a comparison with any non-empty text also fails when
    // the label is not there.
    QString textOf(const QString &key) const
    {
        auto *label = column->findChild<QLabel *>(key);
        return label ? label->text() : QString();
    }
    // Collects the texts below the named widget, all QLabel texts first and then all DezText ones.
    // The order on screen is therefore kept within one kind but not across both. A name that is
    // not found gives an empty list.
    QStringList texts(const QString &under) const
    {
        QWidget *holder = column->findChild<QWidget *>(under);
        QStringList all;
        for (QLabel *label : holder ? holder->findChildren<QLabel *>() : QList<QLabel *>())
            all << label->text();
        for (DezText *text : holder ? holder->findChildren<DezText *>() : QList<DezText *>())
            all << text->text();
        return all;
    }
    std::unique_ptr<QWidget> owned;
    QWidget *column = nullptr;
};

// A one-minute bar as the stream sends it, in ticks.
QJsonObject huntBar(qint64 at, double open, double close)
{
    // The wicks reach 15 ticks past the body on both sides, so high and low stay outside open and
    // close whichever way the bar goes.
    return QJsonObject{{QStringLiteral("at"), at},
                       {QStringLiteral("open"), open},
                       {QStringLiteral("high"), std::max(open, close) + 15},
                       {QStringLiteral("low"), std::min(open, close) - 15},
                       {QStringLiteral("close"), close}};
}

// The title of each section the column shows, in order.
QStringList huntSections(const QWidget *column)
{
    // Titles are told by their exact text, and findChildren walks the object tree depth first, so
    // the order is that of the children and not of their places on screen. A null column has no
    // titles.
    QStringList titles;
    for (const QLabel *label : column ? column->findChildren<QLabel *>() : QList<QLabel *>()) {
        const QString text = label->text();
        if (text == u"NOW" || text == u"SETUP" || text == u"STOP ZONES" || text == u"HUNT LOG")
            titles.append(text);
    }
    return titles;
}

FlowStopZone huntedHigh(const QString &state, int huntedAt = 10)
{
    FlowStopZone zone;
    zone.high = true;
    zone.price = 25000;
    zone.state = state;
    zone.huntedAt = huntedAt;
    zone.beyond = 35;
    zone.burst = 2.44;
    return zone;
}
} // namespace

class FlowHuntPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows set out which hunt speaks first: a current one, then a recent one, then the last
    // completed. The first row sets all three, so it fails if a lower one wins. The completed hunt
    // sits at bar 4 and the others at bar 10, so 01:04 and 01:10 also tell which zone the line was
    // made from.
    void headline_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("recent");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("sub");
        QTest::newRow("both a hunt and a recent one") << true << true << true << "Hunt in progress"
                                                      << "Buy stops above 250.00 are being taken";
        QTest::newRow("recent only") << false << true << true << "Hunt complete" << "Buy stops above 250.00 · 01:10";
        QTest::newRow("an older hunt") << false << false << true << "No hunt right now"
                                       << "Last one: buy stops above 250.00, 01:04";
        QTest::newRow("nothing taken") << false << false << false << "No hunt right now" << "Price is between the stop zones.";
    }
    void headline()
    {
        QFETCH(bool, active);
        QFETCH(bool, recent);
        QFETCH(bool, completed);
        QFETCH(QString, headline);
        QFETCH(QString, sub);
        HuntRig rig;
        if (active)
            rig.study.current = huntedHigh(QStringLiteral("hunting"));
        if (recent)
            rig.study.recent = huntedHigh(QStringLiteral("complete"));
        if (completed)
            rig.study.completed = {huntedHigh(QStringLiteral("complete"), 4)};
        rig.build();
        QCOMPARE(rig.textOf(QStringLiteral("flow-hunt-state")), headline);
        QCOMPARE(rig.textOf(QStringLiteral("flow-hunt-sub")), sub);
    }

    // The same bar index at two bar lengths: 10 × 30 s is 01:05:00 and 10 × 60 s is 01:10. Without
    // seconds, two neighbouring bars of 30 s would read the same.
    void clockShowsSecondsOnShortBars_data()
    {
        QTest::addColumn<qint64>("timeframe");
        QTest::addColumn<QString>("sub");
        QTest::newRow("30 s bars") << qint64(30000) << "Buy stops above 250.00 · 01:05:00";
        QTest::newRow("1 min bars") << qint64(60000) << "Buy stops above 250.00 · 01:10";
    }
    void clockShowsSecondsOnShortBars()
    {
        QFETCH(qint64, timeframe);
        QFETCH(QString, sub);
        HuntRig rig(timeframe);
        rig.study.recent = huntedHigh(QStringLiteral("complete"));
        rig.build();
        QCOMPARE(rig.textOf(QStringLiteral("flow-hunt-sub")), sub);
    }

    // The bursts of 1.5 and 1.49 both read as 1.5× usual, yet only the first counts as done, so
    // the mark must follow the unrounded value. In the second row the level is taken at bar 10 and
    // price closes back inside at bar 12; both ends count, which makes 3 min.
    void stepsFollowTheHunt_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("burst");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("burstDone");
        QTest::newRow("still beyond") << "hunting" << 1.5 << QStringList{"Taken", "+0.35", "Burst", "1.5× usual", "Back in", "waiting",
                                                                     "Held", "waiting", "In zone", "no"}
                                      << true;
        QTest::newRow("back inside, holding") << "rejected" << 1.49
                                              << QStringList{"Taken", "+0.35", "Burst", "1.5× usual", "Back in", "in 3 min",
                                                             "Held", "(the hold)", "In zone", "no"}
                                              << false;
    }
    void stepsFollowTheHunt()
    {
        QFETCH(QString, state);
        QFETCH(double, burst);
        QFETCH(QStringList, values);
        QFETCH(bool, burstDone);
        HuntRig rig;
        FlowStopZone zone = huntedHigh(state);
        zone.burst = burst;
        if (state == u"rejected")
            zone.rejectedAt = 12;
        // The zone is the current hunt in both rows, also once it is rejected: a close back inside
        // does not end the hunt while the hold is still running.
        rig.study.current = zone;
        rig.build();
        QStringList seen = rig.texts(QStringLiteral("flow-hunt-steps"));
        // Entry 7 is the value beside Held. From the close at bar 12 to the last bar, 19, is 7
        // min; the length of the hold is taken from the rules, so the expected text follows them
        // when they change.
        if (state == u"rejected") {
            // The hold counts the bars since the close back inside against the rules' hold.
            values[7] = QStringLiteral("7 min of ") + FlowPainter::lasted(rig.study.rules.holdBars, 60000);
        }
        QCOMPARE(seen, values);
        QCOMPARE(rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-step-Burst"))->property("done").toBool(), burstDone);
        // Held stays open in both rows, in the second one although its count has begun.
        QCOMPARE(rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-step-Held"))->property("done").toBool(), false);
    }

    // build() is given the flag itself, so no width is measured here. The narrow table shows the
    // level alone; the wide one shows where its stops sit, from 25000 to 25000 + 130 ticks. The
    // far end leaves out the leading digit it shares with the level, so 251.30 reads as 51.30.
    void zoneTableByWidth_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("level");
        QTest::newRow("269 px") << false << "LEVEL" << "250.00";
        QTest::newRow("270 px") << true << "STOPS SIT" << "250.00–51.30";
    }
    void zoneTableByWidth()
    {
        QFETCH(bool, wide);
        QFETCH(QString, heading);
        QFETCH(QString, level);
        HuntRig rig;
        FlowStopZone resting;
        resting.high = true;
        resting.price = 25000;
        rig.study.above = {resting};
        rig.build(wide);
        QVERIFY(rig.texts(QStringLiteral("flow-hunt-zone-headings")).contains(heading));
        QVERIFY(rig.texts(QStringLiteral("flow-stop-zone-above-25000")).contains(level));
        // Nothing at the levels still gives both sides of the balance a share.
        const QList<QWidget *> parts = rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-balance"))->findChildren<QWidget *>();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0)->property("share").toInt(), 1);
        QCOMPARE(parts.at(1)->property("share").toInt(), 1);
    }

    // Covers a side with no zone and one with a zone. The empty side shows a dash and swallows the
    // click, so a tap never hands over a price that does not exist. The other side hands over the
    // zone's price in ticks, 24000, and not the text shown.
    void nearestStopsHandOverTheirLevel()
    {
        HuntRig rig;
        FlowStopZone below;
        below.price = 24000;
        rig.study.below = {below};
        rig.build();
        // A simulated click lands in the middle of its widget, so the column needs a size and has
        // to be shown before the cards have places to be clicked.
        rig.column->resize(320, 1200);
        rig.column->show();
        QVERIFY(rig.texts(QStringLiteral("flow-hunt-nearest-above")).contains(QStringLiteral("—")));
        QTest::mouseClick(rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-nearest-above")), Qt::LeftButton);
        QVERIFY(rig.taps.isEmpty());
        QTest::mouseClick(rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-nearest-below")), Qt::LeftButton);
        QCOMPARE(rig.taps, QList<double>{24000});
    }

    // The ten hunts are appended oldest first, at bars 0 to 9, while the log runs newest first.
    // Row 0 is thus bar 9, or 01:09, row 7 is bar 2, and the hunts of bars 0 and 1 get no row.
    void logKeepsTheEightNewest()
    {
        HuntRig rig;
        for (int i = 0; i < 10; ++i)
            rig.study.completed.append(huntedHigh(QStringLiteral("complete"), i));
        rig.build();
        QVERIFY(rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-log-7")));
        QVERIFY(!rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-log-8")));
        QVERIFY(rig.texts(QStringLiteral("flow-hunt-log-0")).contains(QStringLiteral("01:09")));
    }

    void setupSectionFollowsTheSwitch_data()
    {
        QTest::addColumn<bool>("setups");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void setupSectionFollowsTheSwitch()
    {
        QFETCH(bool, setups);
        HuntRig rig;
        rig.controller.settings().setups = setups;
        FlowSetup setup;
        setup.zone = huntedHigh(QStringLiteral("complete"));
        setup.area = FlowZoneArea{.top = 23465, .bottom = 23410, .bull = false, .timeframeSeconds = 3600};
        setup.sell = true;
        setup.enteredAt = 12;
        // Gains of a sell are entry minus level. The stop gives 24980 − 25100 = −120 ticks, shown
        // as −1.20. Target 1 gives 24980 − 24860 = +120 ticks, shown as +1.20, and 120 over the
        // risk of 120 is 1.0R.
        setup.entry = 24980;
        setup.stop = 25100;
        setup.targets = {24860, 24740};
        // Quantities are in thousandths, so 35000 reads as 35 XAU in the explanation.
        setup.trigger = FlowBubble{.at = 0, .price = 24990, .quantity = 35000, .buy = false};
        setup.outcome = QStringLiteral("open");
        // The setup is both in the list and the current one. The explanation must not count it as
        // its own predecessor, which is why it still says that there is no earlier setup.
        rig.study.setups = {setup};
        rig.study.setup = setup;
        rig.build();
        QCOMPARE(bool(rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-setup"))), setups);
        // With the switch off the section is not made at all, so there is nothing more to look up.
        if (!setups)
            return;
        QCOMPARE(rig.textOf(QStringLiteral("flow-hunt-setup")), QStringLiteral("SELL"));
        QVERIFY(rig.texts(QStringLiteral("flow-hunt-line-Stop")).contains(QStringLiteral("−1.20")));
        QVERIFY(rig.texts(QStringLiteral("flow-hunt-line-Target 1")).contains(QStringLiteral("+1.20 · 1.0R")));
        const QString why = rig.textOf(QStringLiteral("flow-hunt-why"));
        // The zone's name comes from the area itself, so this text does not depend on how a name
        // is put together. The burst of 2.44 is rounded to 2.4 here as well.
        QVERIFY2(why.contains(QStringLiteral("Why: buy stops at 250.00 were taken inside the ") + setup.area.name() +
                              QStringLiteral(" zone (234.10 to 234.65), burst 2.4× usual, and price closed back under the level. "
                                             "A sell of 35 XAU followed. Target 1 is as far as the stop; the stop then moves to the entry.")),
                 qPrintable(why));
        QVERIFY(why.contains(QStringLiteral("No earlier setup on this chart.")));
    }

    // A column in a scroll area is laid out again and again while it comes in and is shown: a
    // wrapped or rich text is measured once for each width it is asked at, not once for each ask.
    void columnMeasuresEachTextOncePerWidth()
    {
        HuntRig rig;
        rig.controller.settings().setups = true;
        rig.study.completed = {huntedHigh(QStringLiteral("complete"))};
        rig.study.above = {huntedHigh(QStringLiteral("waiting"))};
        QScrollArea window;
        QVERIFY(rig.showIn(window, QSize(300, 500)));
        QList<QLabel *> measured;
        for (QLabel *label : rig.column->findChildren<QLabel *>()) {
            if (label->wordWrap() || label->textFormat() == Qt::RichText)
                measured << label;
        }
        // Without this, a column that had lost its wrapped and rich texts would pass, as the loop
        // below would have nothing to check.
        QVERIFY(measured.size() > 2);
        for (QLabel *label : std::as_const(measured)) {
            auto *kept = dynamic_cast<FlowTextLabel *>(label);
            QVERIFY2(kept, qPrintable(label->text()));
            // A text may be laid out once for each width it keeps; more than kWidths layouts would
            // mean that a width already measured was measured again.
            QVERIFY2(kept->layouts() <= FlowTextLabel::kWidths, qPrintable(QString::number(kept->layouts()) + u' ' + label->text()));
        }
    }

    // A column of many texts is polished as it comes in: a plain text carries its size, weight and
    // colour as a font and a palette, so that no style sheet of its own is parsed for it.
    void plainTextsCarryTheirLookWithoutASheet_data()
    {
        QTest::addColumn<bool>("fewBars");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("weight");
        QTest::newRow("headline") << false << "flow-hunt-state" << 15 << 600;
        QTest::newRow("line under it") << false << "flow-hunt-sub" << 11 << 400;
        QTest::newRow("too few bars") << true << "flow-hunt-hint" << 12 << 400;
    }
    void plainTextsCarryTheirLookWithoutASheet()
    {
        QFETCH(bool, fewBars);
        QFETCH(QString, key);
        QFETCH(int, pixels);
        QFETCH(int, weight);
        HuntRig rig;
        // The hint takes the place of the sections when there are no bars, even though a recent
        // hunt is set just below.
        if (fewBars)
            rig.study.bars.clear();
        rig.study.recent = huntedHigh(QStringLiteral("complete"));
        rig.build();
        auto *label = rig.column->findChild<QLabel *>(key);
        QVERIFY(label);
        QCOMPARE(label->styleSheet(), QString());
        QCOMPARE(label->font().pixelSize(), pixels);
        QCOMPARE(label->font().weight(), QFont::Weight(weight));
        // The brush counts as set only when the colour was put into a palette; a label left at the
        // default colour would fail here.
        QVERIFY(label->palette().isBrushSet(QPalette::Active, QPalette::WindowText));
        // A section's title keeps its spaced capitals.
        if (!fewBars) {
            const QList<QLabel *> all = rig.column->findChildren<QLabel *>();
            QVERIFY(std::any_of(all.begin(), all.end(), [](const QLabel *l) {
                // A font keeps its letter spacing in steps of a 64th, so 0.6 comes back as about
                // 0.594. An exact comparison would fail, hence the tolerance.
                return std::abs(l->font().letterSpacing() - 0.6) < 0.05 && l->styleSheet().isEmpty();
            }));
        }
    }

    // The rules between sections and the bars of the stop zones are painted, not styled: no
    // style sheet of their own is parsed as the column is polished, and each still shows its colour.
    void rulesAndBarsArePaintedWithoutASheet()
    {
        HuntRig rig;
        rig.study.above = {huntedHigh(QStringLiteral("waiting"))};
        QScrollArea window;
        QVERIFY(rig.showIn(window, QSize(340, 900)));
        auto *balance = rig.column->findChild<QWidget *>(QStringLiteral("flow-hunt-balance"));
        QVERIFY(balance);
        QList<QWidget *> fills;
        // Only the two sides of the balance carry a share, and they are checked whatever their
        // height.
        for (QWidget *part : balance->findChildren<QWidget *>())
            if (part->property("share").isValid())
                fills << part;
        QCOMPARE(fills.size(), 2);
        // A rule is known by its height of one pixel, which it has only after layout; this is why
        // the column is shown first. Labels are left out, as one squeezed to that height would not
        // be a rule.
        for (QWidget *child : rig.column->findChildren<QWidget *>())
            if (child->height() == 1 && !qobject_cast<QLabel *>(child))
                fills << child;
        // The two sides of the balance are already in the list, so more than three means that at
        // least two rules were found.
        QVERIFY(fills.size() > 3);
        for (QWidget *fill : std::as_const(fills)) {
            QCOMPARE(fill->styleSheet(), QString());
            const QImage shown = fill->grab().toImage();
            QVERIFY(!shown.isNull());
            // A widget that paints nothing is grabbed as see-through, so any alpha in the middle
            // shows that the colour was really drawn.
            QVERIFY(shown.pixelColor(shown.width() / 2, shown.height() / 2).alpha() > 0);
        }
    }

    // While the market moves, the sections under the first still come within their time of the
    // column's first paint, and stay: a close every 50 ms for two seconds makes the column again
    // at each one, and no such rebuild puts off what was still to come, nor takes back what came.
    void everySectionComesWhileTheCloseMoves()
    {
        HuntRig rig;
        rig.controller.settings().setups = true;
        constexpr qint64 kMinute = 60000;
        QJsonArray bars;
        double close = 25000;
        for (int i = 0; i < 40; ++i) {
            // Each bar opens where the last one closed and moves by up to 40 ticks along a sine,
            // rounded to whole ticks. The rise and fall gives the study real highs and lows, which
            // the flat bars of the rig do not have.
            const double open = close;
            close = open + std::round(std::sin(i / 5.0) * 40);
            bars.append(huntBar(i * kMinute, open, close));
        }
        const qint64 lastAt = 39 * kMinute;
        const double lastOpen = bars.last().toObject().value(u"open").toDouble();
        qint64 sequence = 2;
        QJsonObject snapshot = flowDocument(lastAt, bars);
        snapshot.insert(QStringLiteral("timeframe"), kMinute);
        snapshot.insert(QStringLiteral("from"), 0);
        rig.controller.accept(QJsonDocument::fromJson(flowFrame(QStringLiteral("snapshot"), 2, sequence, snapshot).toUtf8()).object());
        // The panel reads the controller's own study here and not the one of the rig. An empty
        // study would make a column without sections, and the wait below would fail for the wrong
        // reason.
        QVERIFY(!rig.controller.hunt().bars.isEmpty());

        auto *scroll = rig.panel->findChild<QScrollArea *>(QStringLiteral("flow-hunt-panel"));
        QVERIFY(scroll);
        // The clock's time at the first paint of a column of the study.
        std::optional<qint64> firstPaint;
        // The filter sits on the application because every rebuild brings a new column, and a
        // filter on one of them would be lost with it. It returns false so that each event still
        // reaches its widget.
        struct FirstPaint : QObject {
            std::function<void(QObject *)> painted;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted(watched);
                return false;
            }
        } watch;
        watch.painted = [&](QObject *watched) {
            // The first match is kept and later paints are ignored. A column without any section
            // title does not count, so the time starts when there is something of the study to
            // see.
            if (!firstPaint && watched == scroll->widget() && !huntSections(scroll->widget()).isEmpty())
                firstPaint = rig.time->now();
        };
        qApp->installEventFilter(&watch);
        rig.panel->resize(320, 1400);
        rig.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));

        QSet<const QWidget *> columns;
        // Each update moves the last bar's close, as the stream does while the bar is open.
        UpdateStream closes(50, [&] {
            ++sequence;
            // The close runs through seven values from 30 ticks under the open to 30 over it:
            // sequence 6 gives +30, sequence 7 gives −30. Two updates in a row never carry the
            // same close, so each is a real change.
            const double moved = lastOpen + double(sequence % 7) * 10 - 30;
            QJsonObject update = flowDocument(lastAt, QJsonArray{huntBar(lastAt, lastOpen, moved)});
            update.insert(QStringLiteral("timeframe"), kMinute);
            update.insert(QStringLiteral("from"), lastAt);
            // The update replaces the open bar, since it carries the same time, and names the
            // sequence before it: the first one is 3 after 2. A gap there would break the chain of
            // updates.
            rig.controller.accept(
                QJsonDocument::fromJson(flowFrame(QStringLiteral("update"), 2, sequence, update, sequence - 1).toUtf8()).object());
        });
        const qint64 start = rig.time->now();
        const std::optional<qint64> whole = closes.drive([&](qint64 ms) { rig.time->advance(ms); }, 2000, [&] {
            columns.insert(scroll->widget());
            return huntSections(scroll->widget())
                == QStringList{QStringLiteral("NOW"), QStringLiteral("SETUP"), QStringLiteral("STOP ZONES"), QStringLiteral("HUNT LOG")};
        });
        // The local filter and the variables it writes to are needed only while the stream runs.
        qApp->removeEventFilter(&watch);
        // Each close made the column again.
        QVERIFY2(columns.size() > 30, qPrintable(QString::number(columns.size())));
        QVERIFY(firstPaint);
        QVERIFY2(whole, "the sections under the first never came");
        // *whole counts from the start of the drive, while the first paint is a time on the clock,
        // so start is added before the two are compared. With start 1000, *whole 200 and a first
        // paint at 1050, the gap is 150 ms.
        QVERIFY2(start + *whole - *firstPaint <= 250, qPrintable(QString::number(start + *whole - *firstPaint)));
        QVERIFY(closes.kept());
    }

    void tooFewBarsShowTheHint()
    {
        // The rig always begins with twenty bars, so they have to be taken away before the column
        // is built.
        HuntRig rig;
        rig.study.bars.clear();
        rig.build();
        QCOMPARE(rig.textOf(QStringLiteral("flow-hunt-hint")), QStringLiteral("Stop zones appear when the chart has enough bars."));
    }
};

DEZ_TEST_MAIN(FlowHuntPanelTest)
#include "flow_hunt_panel_test.moc"
