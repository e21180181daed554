/*
 * Checks a native chart's state object by playing its host: a test builds parameters, mounts the
 * chart, edits or updates it, then looks at the camera, appearance, studies and drawings and at
 * what the host was told. Layout documents go to an in-memory repository whose reads and writes
 * can be held at a gate or made to fail, so saves can be observed half way. Saves, loads, dialogs
 * and study calculations are asynchronous, so tests pump the event loop with settle(), spinUntil()
 * or runTask() before judging their results. What a chart must do within the call itself is
 * checked without pumping. Helpers that hand out callbacks capture their own address, so they are
 * declared before the chart and destroyed after it.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_session.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_async_support.h"

#include "testing/fake_clock.h"
#include "testing/failure_sentence.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QtTest>

// QTest stores data columns as metatypes, so std::optional<bool> has to be declared here, at
// global scope, before addColumn and QFETCH name it.
Q_DECLARE_METATYPE(std::optional<bool>)

using namespace dez;
using namespace dez::testing;

namespace {

// Two calls with the same id but different lengths give configurations that clash by id and still
// differ in their JSON, which lets a test tell which of them survived.
chart::NativeStudyConfiguration study(const QString &id, int length = 9)
{
    return chart::NativeStudyConfiguration(id, QStringLiteral("Moving Average Weighted"),
                                           QJsonObject{{QStringLiteral("length"), length}});
}

// The two anchors are time and price pairs 3000 seconds apart, that is ten M5 bars.
NativeDrawing line(const QString &id)
{
    return NativeDrawing(id, QStringLiteral("trend_line"), {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}});
}

// Starts from the JSON of a default appearance, so keys missing from the changes keep their
// defaults, and goes through read(), the way a stored appearance comes in.
NativeChartAppearance appearanceWith(const QJsonObject &changes)
{
    QJsonObject json = NativeChartAppearance().toJson();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        json.insert(it.key(), it.value());
    return NativeChartAppearance::read(json);
}

// Owner, account, instrument and timeframe come from the parameters, so a planted layout belongs
// to the chart whose identity() it is stored under. Studies are given in their JSON form, not as
// configurations.
NativeChartDocument layoutOf(const NativeChartCandidateParams &p, QList<NativeDrawing> drawings,
                             QList<OrderedJson> studies = {}, NativeChartAppearance appearance = {})
{
    return NativeChartDocument(p.owner, p.accountId, p.instrument, p.timeframe, std::move(drawings), std::move(studies),
                               std::move(appearance), NativeDrawingPalette());
}

// One chart with its host: the layouts it keeps, the documents and ranges it hands out, and the
// frames it asks for.
struct Host {
    // Shared with the chart through the parameters, so a test can still add gates, switch on
    // failures or read what was written after the chart is mounted.
    std::shared_ptr<MemoryLayoutRepository> layouts = std::make_shared<MemoryLayoutRepository>();
    QList<NativeChartDocument> documents;
    QList<NativeChartTimeRange> ranges;

    NativeChartCandidateParams params(int bars = 120)
    {
        NativeChartCandidateParams p = chartParams(bars);
        p.layoutRepository = layouts;
        // Both callbacks capture this, so the Host must stay where it is and outlive the charts
        // made from its parameters. Lists are appended to, never replaced, which lets tests count
        // reports as well as read the last one.
        p.onDocumentChanged = [this](const NativeChartDocument &d) { documents.append(d); };
        p.onVisibleRangeChanged = [this](const NativeChartTimeRange &r) { ranges.append(r); };
        return p;
    }
};

// Takes the parameters by value, so a caller passing its own variable can later copy and alter it
// for update(). Tests that need a chart before mounting construct the state themselves.
std::unique_ptr<NativeChartCandidateState> mounted(NativeChartCandidateParams p,
                                                    NativeChartCandidateServices services = {})
{
    auto state = std::make_unique<NativeChartCandidateState>(std::move(p), std::move(services));
    state->mount();
    return state;
}

// Lets the layout session's open and queued saves run their course.
void settle()
{
    // One pass may resume a coroutine that posts further events, hence several passes. This gives
    // work time to run but does not prove that it finished; where a result matters, tests wait
    // with spinUntil().
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// An empty optional means the flush is still running. A flush that ended in failure holds false
// and counts as done, so the two must not be confused.
bool flushDone(const std::shared_ptr<std::optional<bool>> &result)
{
    return result->has_value();
}

// The pointer is taken by value so that the coroutine's frame owns a share of the result. A
// reference would dangle once startFlush() has returned.
QCoro::Task<> into(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> result)
{
    *result = co_await std::move(task);
}

std::shared_ptr<std::optional<bool>> startFlush(QCoro::Task<bool> task)
{
    auto result = std::make_shared<std::optional<bool>>();
    // A QCoro task starts at once and runs on after its Task object is destroyed, so the returned
    // task can be dropped and the outcome read from the shared result.
    into(std::move(task), result);
    return result;
}

// A settings dialog that the test answers.
struct Dialog {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::optional<NativeChartSettingsRequest> request;
    // Left empty, the answer stands for a dialog closed without applying.
    std::optional<NativeChartAppearance> answer;
    int opened = 0;

    // Runs up to the gate as soon as it is called, so the request can be read while the dialog
    // counts as open. The request is a value parameter and therefore lives in the coroutine's
    // frame.
    static QCoro::Task<std::optional<NativeChartAppearance>> run(Dialog *dialog, NativeChartSettingsRequest request)
    {
        ++dialog->opened;
        dialog->request = std::move(request);
        // The local copy keeps the gate alive for as long as the coroutine waits on it.
        const std::shared_ptr<Gate> gate = dialog->gate;
        co_await *gate;
        // Read after the gate opens, so a test may choose the answer while the dialog is open. The
        // Dialog itself must still exist at this point.
        co_return dialog->answer;
    }
    NativeChartCandidateServices services()
    {
        NativeChartCandidateServices s;
        // Captures this: the Dialog has to outlive the chart that holds these services.
        s.settingsDialog = [this](NativeChartSettingsRequest r) { return run(this, std::move(r)); };
        return s;
    }
};

} // namespace

// QTest runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, whose rows it repeats the test for. QFETCH finds columns by name, so a renamed column
// must be renamed in both slots.
class NativeChartCandidateStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one controller through attach, refusal of a second chart, detach and reuse. A
    // controller without a chart answers with empty values instead of throwing.
    void aControllerReachesOnlyItsMountedChart()
    {
        Host host;
        NativeChartCandidateController controller;
        NativeChartCandidateParams p = host.params();
        p.controller = &controller;
        p.initialStudyConfigurations = {study(QStringLiteral("study-0")), study(QStringLiteral("study-0"), 21)};
        auto chart = mounted(p);
        QVERIFY(controller.attached());
        // The second configuration of one id is skipped.
        QCOMPARE(controller.studies().size(), 1);
        QCOMPARE(controller.studies().constFirst().toJson(), study(QStringLiteral("study-0")).toJson());
        QCOMPARE(controller.appearance(), std::optional(NativeChartAppearance()));

        NativeChartCandidateParams again = host.params();
        again.controller = &controller;
        // Constructing the second chart claims nothing; the claim is made in mount(), which throws
        // while the first chart holds the controller. The same object is mounted again at the end,
        // so the refused attempt must leave it usable.
        NativeChartCandidateState other(again, {});
        QCOMPARE(failureSentence<StateError>([&] { other.mount(); }), NativeChartCandidateController::kBelongsToOneChart);

        // The chart object still exists after this, so it is dispose(), not destruction, that
        // frees the controller.
        chart->dispose();
        QVERIFY(!controller.attached());
        QVERIFY(controller.studies().isEmpty());
        QVERIFY(!controller.appearance());
        // With no chart attached these calls have nothing to act on. They must simply return;
        // getting past them is the check.
        controller.fit();
        controller.drawingsRevision(4);
        runTask(controller.showSettings());
        // Once the first chart is gone, the controller may serve another one.
        other.mount();
        QVERIFY(controller.attached());
    }

    // A host that flushes after the chart went away learns whether the chart's last edits were
    // written, and only once they were.
    void aFlushAfterUnmountWaitsForTheLeftWrites_data()
    {
        QTest::addColumn<bool>("failWrite");
        QTest::newRow("the write lands") << false;
        QTest::newRow("the write fails") << true;
    }
    void aFlushAfterUnmountWaitsForTheLeftWrites()
    {
        QFETCH(bool, failWrite);
        Host host;
        NativeChartCandidateController controller;
        NativeChartCandidateParams p = host.params();
        p.controller = &controller;
        auto chart = mounted(p);
        settle();
        // The gate goes in after the chart has settled, so it holds back the write caused by the
        // edit below and not the opening of the layout.
        host.layouts->writes = std::make_shared<Gate>();
        host.layouts->failWrites = failWrite;
        chart->changePriceScale(QStringLiteral("log"));
        settle();
        // Destroys the chart while its write is still waiting at the gate. The controller alone
        // then has to know about that write.
        chart.reset();

        auto result = startFlush(controller.flush());
        settle();
        QVERIFY(!flushDone(result));
        host.layouts->writes->open();
        QVERIFY(spinUntil([&] { return flushDone(result); }));
        // The first star follows the shared pointer, the second opens the optional. A failed write
        // must still end the flush, with false, rather than leave the caller waiting.
        QCOMPARE(**result, !failWrite);
        QCOMPARE(host.layouts->written.size(), failWrite ? 0 : 1);
        if (!failWrite)
            QCOMPARE(host.layouts->written.constFirst().appearance().priceScaleMode(), QStringLiteral("log"));

        // A controller that never had a chart has nothing to lose.
        NativeChartCandidateController fresh;
        QVERIFY(runTask(fresh.flush()));
    }

    void theChartClockIsTheServerCorrectedClock()
    {
        FakeClock device;
        // The clock correction is reached through static calls and outlives a test, so it is
        // cleared before use and again at the end.
        DezTime::reset();
        // The server runs an hour ahead of this device.
        DezTime::observe(double(device.nowMillis() + 3600000), device.now());
        NativeChartCandidateParams p = chartParams();
        p.liveData = true;
        auto live = mounted(p);
        NativeChartCandidateParams q = chartParams();
        // Setting a replay time is what separates this chart from the live one.
        q.replayClock = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
        auto replay = mounted(q);
        QCOMPARE(live->clock(), DezTime::now());

        device.advance(5000);
        // The spy is created after the device clock has moved, so a tick emitted later is what
        // counts. The wait ends at the first tick; 30000 ms is its upper limit in real time.
        QSignalSpy ticks(live.get(), &NativeChartCandidateState::clockChanged);
        QVERIFY(ticks.wait(30000));
        QCOMPARE(live->clock(), DezTime::now());
        // A replay chart keeps its replay time.
        QCOMPARE(replay->clock(), *q.replayClock);
        DezTime::reset();
    }

    void flushTellsWhetherBothStoresWrote_data()
    {
        QTest::addColumn<bool>("layoutSession");
        QTest::addColumn<bool>("marketSession");
        QTest::addColumn<bool>("failLayoutWrite");
        QTest::addColumn<bool>("expected");
        // Without a layout repository or market drawings there is nothing to write, and that
        // counts as success.
        QTest::newRow("neither session") << false << false << false << true;
        QTest::newRow("both written") << true << true << false << true;
        // One failed store is enough for false, even though the other one wrote.
        QTest::newRow("layout failed, drawings kept") << true << true << true << false;
    }
    void flushTellsWhetherBothStoresWrote()
    {
        QFETCH(bool, layoutSession);
        QFETCH(bool, marketSession);
        QFETCH(bool, failLayoutWrite);
        QFETCH(bool, expected);
        // Declared ahead of the chart, so the folders are removed after the chart is gone.
        TempFolders folders;
        Host host;
        NativeChartCandidateParams p = host.params();
        if (!layoutSession)
            p.layoutRepository.reset();
        if (marketSession)
            p.marketDrawings = std::make_shared<NativeMarketDrawingsRepository>();
        auto chart = mounted(p);
        settle();
        // Failures begin after the layout has been opened, so the save of the edit below is the
        // one that meets them.
        host.layouts->failWrites = failLayoutWrite;
        chart->changePriceScale(QStringLiteral("percentage"));
        QCOMPARE(runTask(chart->flushDocuments()), expected);
        if (failLayoutWrite)
            QCOMPARE(chart->chartNotice(), std::optional(NativeLayoutSession::kSaveFailed));
    }

    void ofTwoSavesBeforeTheReadOnlyTheLatestIsWritten()
    {
        Host host;
        // Must be in place before mounting, because the chart starts reading its layout then. Both
        // edits below happen while that read is held.
        host.layouts->reads = std::make_shared<Gate>();
        auto chart = mounted(host.params());
        chart->changePriceScale(QStringLiteral("log"));
        chart->changePriceScale(QStringLiteral("percentage"));
        auto result = startFlush(chart->flushDocuments());
        settle();
        // The flush has to wait for the read too: until it ends, the chart does not know what is
        // stored.
        QVERIFY(!flushDone(result));
        host.layouts->reads->open();
        QVERIFY(spinUntil([&] { return flushDone(result); }));
        QVERIFY(**result);
        QCOMPARE(host.layouts->written.size(), 1);
        QCOMPARE(host.layouts->written.constFirst().appearance().priceScaleMode(), QStringLiteral("percentage"));
        // Every persisted document went to the host first.
        QCOMPARE(host.documents.size(), 2);
    }

    // The manual price range set in the test is dropped when the scale mode changes, since "log"
    // differs from the camera's "regular". Inverting the scale or applying the same mode leaves
    // the range in place.
    void theSettingsDialogPreviewsAndApplies_data()
    {
        QTest::addColumn<bool>("apply");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<bool>("keepsManualRange");
        QTest::newRow("closed without applying") << false << "regular" << false << true;
        QTest::newRow("another scale mode") << true << "log" << false << false;
        QTest::newRow("the camera's mode") << true << "regular" << false << true;
        QTest::newRow("another inversion") << true << "regular" << true << true;
    }
    void theSettingsDialogPreviewsAndApplies()
    {
        QFETCH(bool, apply);
        QFETCH(QString, mode);
        QFETCH(bool, invert);
        QFETCH(bool, keepsManualRange);
        Host host;
        Dialog dialog;
        auto chart = mounted(host.params(), dialog.services());
        settle();
        // Gives the camera a manual range of 2290 to 2320 in regular mode, which the
        // keepsManualRange column is measured against.
        chart->view().setPrices(NativePriceRange(2290, 2320), NativePriceTransform(u"regular", 2290, 2320, false));
        QSignalSpy rebuilds(chart.get(), &NativeChartCandidateState::rebuildRequested);
        // Remembers how many documents were reported before the dialog, so the later count covers
        // the dialog's effect alone.
        const int saved = host.documents.size();
        const NativeChartAppearance draft =
            appearanceWith({{QStringLiteral("priceScaleMode"), mode}, {QStringLiteral("invertScale"), invert},
                            {QStringLiteral("background"), QStringLiteral("#101820")}});

        // The call runs until the dialog waits at its gate, which is why the request can be
        // checked on the next line without pumping events.
        auto closing = chart->editChartSettings();
        QVERIFY(dialog.request);
        QCOMPARE(dialog.request->appearance, NativeChartAppearance());
        QCOMPARE(dialog.request->priceToBarRatio, 1.0); // not laid out yet
        // A preview changes what is shown and asks for a rebuild, but the chart's own appearance
        // stays as it was until the dialog is answered.
        dialog.request->preview(draft);
        QCOMPARE(chart->previewAppearance(), std::optional(draft));
        QCOMPARE(chart->appearance(), NativeChartAppearance());
        QVERIFY(!rebuilds.isEmpty());

        if (apply)
            dialog.answer = draft;
        dialog.gate->open();
        runTask(std::move(closing));
        // The preview must go in both outcomes; otherwise a cancelled draft would stay on screen.
        QVERIFY(!chart->previewAppearance());
        QCOMPARE(chart->appearance(), apply ? draft : NativeChartAppearance());
        // Applying reports exactly one document, and previewing reports none.
        QCOMPARE(host.documents.size(), saved + (apply ? 1 : 0));
        QCOMPARE(chart->view().priceScaleMode(), mode);
        QCOMPARE(chart->view().inverted(), invert);
        QCOMPARE(chart->view().priceRange().has_value(), keepsManualRange);
        if (apply) {
            QVERIFY(runTask(chart->flushDocuments()));
            QCOMPARE(host.layouts->written.constLast().appearance(), draft);
        }
    }

    // Restoring a document while the dialog is open makes that dialog stale: neither its preview
    // nor its answer may touch the restored chart.
    void aDialogAnswerAfterARestoreChangesNothing()
    {
        Host host;
        Dialog dialog;
        NativeChartCandidateParams p = host.params();
        auto chart = mounted(p, dialog.services());
        settle();
        auto closing = chart->editChartSettings();
        chart->restoreDocument(layoutOf(p, {line(QStringLiteral("d1"))}));
        const NativeChartAppearance draft = appearanceWith({{QStringLiteral("priceScaleMode"), QStringLiteral("log")}});
        dialog.request->preview(draft);
        QVERIFY(!chart->previewAppearance());
        dialog.answer = draft;
        dialog.gate->open();
        runTask(std::move(closing));
        QCOMPARE(chart->appearance(), NativeChartAppearance());
        // The restored line is still there, so the late answer did not bring back the state from
        // before the restore.
        QCOMPARE(chart->drawings().size(), 1);
    }

    void thePriceScaleChoiceKeepsWhatItIsNotGiven_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<std::optional<bool>>("inverted");
        QTest::addColumn<bool>("expectInverted");
        // An empty flag means "leave the inversion alone", so the scale that starts inverted stays
        // inverted.
        QTest::newRow("percentage, no inverted flag") << "percentage" << std::optional<bool>() << true;
        QTest::newRow("the current mode, not inverted") << "regular" << std::optional<bool>(false) << false;
    }
    void thePriceScaleChoiceKeepsWhatItIsNotGiven()
    {
        QFETCH(QString, mode);
        QFETCH(std::optional<bool>, inverted);
        QFETCH(bool, expectInverted);
        Host host;
        NativeChartCandidateParams p = host.params();
        // Starts inverted on purpose. From the default, keeping the flag and resetting it to false
        // would look the same.
        p.initialAppearance = appearanceWith({{QStringLiteral("invertScale"), true}});
        auto chart = mounted(p);
        QVERIFY(chart->view().inverted());
        chart->changePriceScale(mode, inverted);
        QCOMPARE(chart->view().priceScaleMode(), mode);
        QCOMPARE(chart->view().inverted(), expectInverted);
        QCOMPARE(chart->appearance().priceScaleMode(), mode);
        QCOMPARE(chart->appearance().invertScale(), expectInverted);
        QCOMPARE(host.documents.constLast().appearance(), chart->appearance());
    }

    void theVisibleRangeIsReportedOncePerDistinctRange()
    {
        Host host;
        auto chart = mounted(host.params(50));
        // Mounting queues a report; it reaches the host when a frame has been drawn, not before.
        QVERIFY(chart->rangeReportPending());
        chart->frameDrawn();
        // 50 bars under 100 visible with space after the last: all of them.
        QCOMPARE(host.ranges.size(), 1);
        const QList<Bar> bars = chartBars(50);
        // The range ends in the last second of the last bar: its opening time plus the 300 seconds
        // of an M5 bar, minus one.
        QCOMPARE(host.ranges.constFirst(),
                 NativeChartTimeRange(qint64(bars.constFirst().time), qint64(bars.constLast().time) + 300 - 1));

        // Shows 20 of the 50 bars. With an offset of 10 the left edge is bar 50 - 20 - 10 = 20,
        // which is the bar compared below.
        const auto scrollTo = [&](double rightOffset) {
            chart->view().update(50, 20, rightOffset);
            chart->reportVisibleRange();
            chart->frameDrawn();
        };
        scrollTo(10);
        scrollTo(10);
        scrollTo(0);
        scrollTo(10);
        // The initial report plus offsets 10, 0 and 10 make four; the repeated 10 adds none. A
        // range is compared with the last one reported, so returning to an earlier range is
        // reported again.
        QCOMPARE(host.ranges.size(), 4);
        QCOMPARE(host.ranges.at(1), host.ranges.at(3));
        QCOMPARE(host.ranges.at(1).fixedStart(), qint64(bars.at(20).time));

        // A gesture holds reports back until its end reports again.
        chart->setGestureActive(true);
        // An offset of 5 puts the left edge at bar 25, a range not yet reported, so the silence
        // that follows is due to the gesture.
        chart->view().update(50, 20, 5);
        chart->reportVisibleRange();
        QVERIFY(!chart->rangeReportPending());
        chart->setGestureActive(false);
        chart->reportVisibleRange();
        chart->frameDrawn();
        QCOMPARE(host.ranges.size(), 5);
    }

    // A range needs bars and a known bar length to have a start and an end. With either missing
    // the host hears nothing, while fitting the chart still works.
    void aRangeWithoutTimedBarsIsNotReported_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("timeframe");
        QTest::newRow("no bars") << 0 << "M5";
        QTest::newRow("unknown timeframe") << 40 << "tick";
    }
    void aRangeWithoutTimedBarsIsNotReported()
    {
        QFETCH(int, bars);
        QFETCH(QString, timeframe);
        Host host;
        NativeChartCandidateParams p = host.params(bars);
        p.timeframe = timeframe;
        auto chart = mounted(p);
        // Moves the camera away from its fitted position, so the 100 visible bars and the
        // following checked at the end come from fitChart().
        chart->view().update(bars, 30, 4);
        chart->setCrosshair(QPointF(40, 40));
        chart->frameDrawn();
        chart->fitChart();
        chart->frameDrawn();
        QVERIFY(host.ranges.isEmpty());
        QVERIFY(!chart->crosshair());
        QCOMPARE(chart->view().visibleBars(), 100.0);
        QVERIFY(chart->view().follow());
    }

    void theRightMarginFollowsTheAppearance_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("margin");
        QTest::addColumn<double>("expectedBars");
        // 100 visible bars over the 600 pixels assumed before the first layout.
        QTest::newRow("pixels before layout") << "pixels" << 60.0 << 10.0;
        // A margin in bars is used as it is, while a percentage is taken of the visible bars: 25
        // percent of 100 gives 25.
        QTest::newRow("bars") << "bars" << 7.0 << 7.0;
        QTest::newRow("percentage") << "percentage" << 25.0 << 25.0;
    }
    void theRightMarginFollowsTheAppearance()
    {
        QFETCH(QString, mode);
        QFETCH(double, margin);
        QFETCH(double, expectedBars);
        NativeChartCandidateParams p = chartParams();
        p.initialAppearance =
            appearanceWith({{QStringLiteral("rightMarginMode"), mode}, {QStringLiteral("rightMargin"), margin}});
        auto chart = mounted(p);
        chart->syncAppearanceCamera();
        QCOMPARE(*chart->view().rightMarginBars(), expectedBars);
        // Empty space to the right of the newest bar is a negative offset, so a margin of 10 bars
        // puts the camera at -10.
        QCOMPARE(chart->view().rightOffset(), -expectedBars);
    }

    void aTimeframeSwitchCarriesTheChartIntoTheNewLayout()
    {
        Host host;
        NativeChartCandidateParams p = host.params(200);
        p.initialStudyConfigurations = {study(QStringLiteral("study-1"))};
        p.initialAppearance = appearanceWith({{QStringLiteral("saveLeftEdgeOnIntervalChange"), true}});
        // Planted under the M5 identity, so the drawing belongs to that layout and its absence
        // after the switch can be checked.
        host.layouts->plant(p.identity(), layoutOf(p, {line(QStringLiteral("m5-line"))},
                                                   {study(QStringLiteral("study-1")).toJson()}, *p.initialAppearance));
        auto chart = mounted(p);
        settle();
        QCOMPARE(chart->drawings().size(), 1);
        chart->setChartSize(QSizeF(800, 400));
        // Puts the left edge at bar 200 - 50 - 140 = 10, well away from the newest bar, so keeping
        // its time is a real move of the camera.
        chart->view().update(200, 50, 140);
        const NativeViewGeometry before(p.bars, chart->view(), QSizeF(800, 400), chart->appearance(), p.precision);
        const double leftTime = before.time(0);
        const qint64 generation = chart->chartGeneration();

        NativeChartCandidateParams h1 = p;
        h1.timeframe = QStringLiteral("H1");
        // The H1 bars start 150 hours before 1700000100 and reach 249 hours past it, so the old
        // left edge has bars on both sides.
        h1.bars = chartBars(400, 1700000100 - 150 * 3600, 3600);
        h1.dataRevision = QStringLiteral("2:XAU_USD:H1");
        chart->update(h1);
        settle();
        QVERIFY(chart->chartGeneration() > generation);
        QCOMPARE(chart->view().barInterval(), 3600.0);
        const NativeViewGeometry after(h1.bars, chart->view(), QSizeF(800, 400), chart->appearance(), h1.precision);
        // The time goes through fractional bar positions of two different bar lengths, so it is
        // compared to within a second rather than exactly.
        QVERIFY2(std::abs(after.time(0) - leftTime) < 1, qPrintable(QString::number(after.time(0) - leftTime)));
        // Studies and appearance carry over; drawings do not, the layout of the new timeframe is saved at once.
        QCOMPARE(chart->studyConfigurations().size(), 1);
        QCOMPARE(chart->appearance(), *p.initialAppearance);
        QVERIFY(chart->drawings().isEmpty());
        QVERIFY(runTask(chart->flushDocuments()));
        const auto stored = host.layouts->stored(h1.identity());
        QVERIFY(stored);
        QCOMPARE(stored->studies().size(), 1);
        QCOMPARE(stored->appearance(), *p.initialAppearance);
    }

    // Within one account another instrument keeps the studies but returns to the default
    // appearance. A layout already saved for the new instrument takes precedence over what was
    // carried.
    void anInstrumentSwitchStartsOverKeepingTheAccountsStudies()
    {
        Host host;
        NativeChartCandidateParams p = host.params();
        p.initialStudyConfigurations = {study(QStringLiteral("study-1"))};
        p.initialAppearance = appearanceWith({{QStringLiteral("background"), QStringLiteral("#101820")}});
        auto chart = mounted(p);
        settle();

        NativeChartCandidateParams eur = p;
        eur.instrument = QStringLiteral("EUR_USD");
        chart->update(eur);
        // Checked straight after update(), before any event runs: the studies are carried over in
        // the call itself.
        QCOMPARE(chart->studyConfigurations().size(), 1);
        QCOMPARE(chart->appearance(), NativeChartAppearance());
        QCOMPARE(chart->activeTool(), NativeChartCandidateState::kCursor);

        // A saved layout of the new market then replaces studies, drawings and appearance.
        NativeChartCandidateParams gbp = p;
        gbp.instrument = QStringLiteral("GBP_USD");
        const NativeChartAppearance saved = appearanceWith({{QStringLiteral("priceScaleMode"), QStringLiteral("log")}});
        host.layouts->plant(gbp.identity(), layoutOf(gbp, {line(QStringLiteral("g1"))},
                                                     {study(QStringLiteral("study-7"), 14).toJson()}, saved));
        chart->update(gbp);
        settle();
        QCOMPARE(chart->appearance(), saved);
        QCOMPARE(chart->drawings().size(), 1);
        QCOMPARE(chart->studyConfigurations().size(), 1);
        // The count is one whether the study was carried or loaded; the id shows that the saved
        // layout won.
        QCOMPARE(chart->studyConfigurations().constFirst().id(), QStringLiteral("study-7"));
        QCOMPARE(chart->view().priceScaleMode(), QStringLiteral("log"));
    }

    // Each row changes a single part of the account scope, and any one of them is enough to drop
    // the studies.
    void anotherAccountScopeCarriesNoStudies_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("account") << "account";
        QTest::newRow("login") << "login";
        QTest::newRow("server") << "server";
        QTest::newRow("session generation") << "generation";
    }
    void anotherAccountScopeCarriesNoStudies()
    {
        QFETCH(QString, field);
        NativeChartCandidateParams p = chartParams();
        p.initialStudyConfigurations = {study(QStringLiteral("study-1"))};
        auto chart = mounted(p);
        // The copy still lists study-1 among its initial studies, so the empty list below also
        // shows that update() does not seed the chart from them again.
        NativeChartCandidateParams next = p;
        if (field == u"account")
            next.accountId = QStringLiteral("acct-2");
        else if (field == u"login")
            next.login = QStringLiteral("5009999");
        else if (field == u"server")
            next.server = QStringLiteral("Other-Live");
        else
            next.generation = QStringLiteral("2:1");
        chart->update(next);
        QVERIFY(chart->studyConfigurations().isEmpty());
    }

    // With market drawings the chart's drawings are the market's: an older layout's drawings are
    // handed over once, and they stay while only the timeframe changes.
    void marketDrawingsFollowTheMarket()
    {
        TempFolders folders;
        Host host;
        NativeChartCandidateParams p = host.params();
        p.marketDrawings = std::make_shared<NativeMarketDrawingsRepository>();
        host.layouts->plant(p.identity(), layoutOf(p, {line(QStringLiteral("older"))}));
        auto chart = mounted(p);
        // The older drawing arrives through asynchronous stores, so the test waits for it instead
        // of counting event passes.
        QVERIFY(spinUntil([&] { return chart->drawings().size() == 1; }));
        QVERIFY(chart->document().marketDrawings());
        // Completes the writes before the chart leaves this market, since the drawings are
        // expected back at the end.
        QVERIFY(runTask(chart->flushDocuments()));

        NativeChartCandidateParams h1 = p;
        h1.timeframe = QStringLiteral("H1");
        chart->update(h1);
        // No events run between update() and this check, so the drawings must stay through the
        // switch rather than be loaded again.
        QCOMPARE(chart->drawings().size(), 1);
        NativeChartCandidateParams eur = p;
        eur.instrument = QStringLiteral("EUR_USD");
        chart->update(eur);
        QVERIFY(chart->drawings().isEmpty());
        // Back on the first market its kept drawings return.
        chart->update(p);
        QVERIFY(spinUntil([&] { return chart->drawings().size() == 1; }));
    }

    void newDataKeepsTheLeftEdgeBar_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::addColumn<double>("firstNewTime");
        QTest::addColumn<bool>("sameLeftBar");
        // The left edge is at 100 - 40 - 30.25 = 29.75. With 60 bars added at the end it must stay
        // at 29.75, which takes an offset of 90.25 if 40 bars remain visible.
        QTest::newRow("scrolled back, bars extended") << false << 1700000100.0 << true;
        // Thirty older bars in front move the same bar from index 29 to 59, so the left edge
        // becomes 59.75 and the offset 60.25.
        QTest::newRow("scrolled back, older bars prepended") << false << 1700000100.0 - 30 * 300 << true;
        // Shifted by 7 seconds, no new bar has the old bar's time. There is nothing to anchor to,
        // and the offset stays at 30.25.
        QTest::newRow("scrolled back, bar times moved") << false << 1700000107.0 << false;
        QTest::newRow("following the newest bar") << true << 1700000100.0 << false;
    }
    void newDataKeepsTheLeftEdgeBar()
    {
        QFETCH(bool, follow);
        QFETCH(double, firstNewTime);
        QFETCH(bool, sameLeftBar);
        NativeChartCandidateParams p = chartParams(100);
        auto chart = mounted(p);
        if (!follow)
            chart->view().update(100, 40, 30.25);
        const double offsetBefore = chart->view().rightOffset();
        const double leftIndex = 100 - 40 - 30.25;

        NativeChartCandidateParams next = p;
        next.bars = chartBars(160, firstNewTime);
        next.dataRevision = QStringLiteral("2:XAU_USD:M5");
        chart->update(next);
        const NativeView &view = chart->view();
        // A chart that follows the newest bar goes on following it, so the left edge is free to
        // move and is not checked.
        if (follow) {
            QVERIFY(view.follow());
            return;
        }
        const double newLeft = 160 - view.visibleBars() - view.rightOffset();
        const double oldTime = p.bars.at(int(leftIndex)).time;
        if (sameLeftBar) {
            const int i = int(std::floor(newLeft));
            // Compares times and not indexes, because prepended bars give the same bar a new
            // index.
            QCOMPARE(next.bars.at(i).time, oldTime);
            // The part of the bar cut off at the edge, 0.75 here, must survive as well, or the
            // chart would jump by a fraction of a bar with new data.
            QCOMPARE(newLeft - i, leftIndex - std::floor(leftIndex));
        } else {
            QCOMPARE(view.rightOffset(), offsetBefore);
        }
    }

    // A layout is applied whole or not at all: when its studies cannot be taken, its drawing is
    // not taken either, and the chart keeps its own study.
    void aSavedLayoutThatCannotBeAppliedIsLeftAlone_data()
    {
        QTest::addColumn<int>("studies");
        QTest::addColumn<bool>("repeatedId");
        QTest::newRow("eleven studies") << 11 << false;
        QTest::newRow("one id twice") << 2 << true;
    }
    void aSavedLayoutThatCannotBeAppliedIsLeftAlone()
    {
        QFETCH(int, studies);
        QFETCH(bool, repeatedId);
        Host host;
        NativeChartCandidateParams p = host.params();
        p.initialStudyConfigurations = {study(QStringLiteral("mine"))};
        QList<OrderedJson> saved;
        for (int i = 0; i < studies; ++i)
            saved.append(study(repeatedId ? QStringLiteral("s") : QStringLiteral("s%1").arg(i)).toJson());
        host.layouts->plant(p.identity(), layoutOf(p, {line(QStringLiteral("d1"))}, saved));
        auto chart = mounted(p);
        settle();
        QCOMPARE(chart->chartNotice(), std::optional(NativeLayoutSession::kRestoreFailed));
        QCOMPARE(chart->studyConfigurations().size(), 1);
        QVERIFY(chart->drawings().isEmpty());
        // Autosave is held: the saved file is not overwritten.
        chart->changePriceScale(QStringLiteral("log"));
        // False tells the host that the price scale edit was not stored. The notice then changes
        // from the failed restore to saving being held.
        QVERIFY(!runTask(chart->flushDocuments()));
        QVERIFY(host.layouts->written.isEmpty());
        QCOMPARE(chart->chartNotice(), std::optional(NativeLayoutSession::kHeld));
    }

    // The studies keep their curves while new bars are calculated only when the bars extend those
    // of the same read; the same history read again is new data.
    void newBarsKeepTheStudiesCurvesOnlyWithinOneRead_data()
    {
        QTest::addColumn<qint64>("history");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a bar appended to the same read") << qint64(1) << true;
        QTest::newRow("the history read again") << qint64(2) << false;
    }
    void newBarsKeepTheStudiesCurvesOnlyWithinOneRead()
    {
        QFETCH(qint64, history);
        QFETCH(bool, kept);
        Host host;
        // Calculations end when the test calls finish(), which makes the state between start and
        // result observable.
        chart::testing::ManualCalculator calc;
        chart::NativeCalculationQueue queue;
        NativeChartCandidateServices services;
        services.calculator = calc.calculator();
        // The chart receives a plain pointer, so the queue is declared before the chart to outlive
        // it.
        services.queue = &queue;
        NativeChartCandidateParams p = host.params();
        p.barsHistory = 1;
        p.initialStudyConfigurations = {study(QStringLiteral("a"))};
        auto chart = mounted(p, std::move(services));
        chart::NativeChartStudyController *studies = chart->studyController();
        // Returns a copy of the current entry at each call. An entry fetched once would not show
        // later changes of its result or loading state.
        const auto entry = [studies] { return studies->entries().constFirst(); };
        QVERIFY(spinUntil([&] { return calc.started.size() == 1; }));
        calc.last().finish();
        QVERIFY(spinUntil([&] { return entry().result && !entry().loading; }));
        NativeChartCandidateParams next = p;
        // Both rows add the same bar, 300 seconds after the last one, so the history number alone
        // decides whether the old curve stays.
        next.bars.append(Bar{p.bars.constLast().time + 300, 2300, 2303, 2298, 2301, 10});
        next.dataRevision = QStringLiteral("2:XAU_USD:M5");
        next.barsHistory = history;
        chart->update(next);
        QVERIFY(entry().loading);
        // While the new calculation runs, the old curve is shown in the first row and gone in the
        // second.
        QCOMPARE(entry().result.has_value(), kept);
        QVERIFY(spinUntil([&] { return calc.started.size() == 2; }));
        // The second calculation gets the full series, the old bars and the new one, not just the
        // added bar.
        QCOMPARE(calc.last().calculation.bars->size(), std::size_t(next.bars.size()));
        calc.last().finish();
        QVERIFY(spinUntil([&] { return !entry().loading; }));
        QVERIFY(entry().result);
    }

    // Hiding keeps the study in the saved document with visible set to false, while removing takes
    // it out. The host gets the new document within the call, so no events are pumped.
    void studyListActionsAreSaved()
    {
        Host host;
        NativeChartCandidateParams p = host.params();
        p.initialStudyConfigurations = {study(QStringLiteral("a")), study(QStringLiteral("b"), 21)};
        auto chart = mounted(p);
        chart->hideStudy(QStringLiteral("b"));
        QCOMPARE(host.documents.constLast().studies().size(), 2);
        QCOMPARE(host.documents.constLast().studies().at(1).value(QStringLiteral("visible")), QJsonValue(false));
        chart->removeStudy(QStringLiteral("a"));
        QCOMPARE(host.documents.constLast().studies().size(), 1);
        QCOMPARE(host.documents.constLast().studies().constFirst().value(QStringLiteral("id")), QJsonValue("b"));
    }
};

// The test class sits in a source file, so its generated .moc has to be included after it. Without
// that the class's meta-object, through which QTest finds the slots, would be undefined.
DEZ_TEST_MAIN(NativeChartCandidateStateTest)
#include "native_chart_candidate_state_test.moc"
