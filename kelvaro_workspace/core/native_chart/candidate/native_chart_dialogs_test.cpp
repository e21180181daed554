/*
 * Drives the chart state's dialog-backed actions with scripted answers and checks what they do to
 * the chart. An Answers object stands in for the dialogs: a test sets the reply, runs the action
 * to its end through runTask, then reads the notice, the camera, the appearance or the studies.
 * The same object records what a dialog was opened with, and its whileOpen hook changes the chart
 * between the opening of a dialog and its reply. Chart mounts a state over 120 bars wired to those
 * answers, and its arrow operator leads straight to the state.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_controller.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

void settle()
{
    // Several rounds, because work handled in one round may queue more for the next.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// 2024-03-05 07:00 UTC, bars five minutes apart.
constexpr double kStart = 1709622000;

// What the dialogs answer, and what they were opened with.
struct Answers {
    std::optional<qint64> time;
    std::optional<QString> zone;
    std::optional<QString> study;
    std::optional<QString> object;
    // Runs inside the dialog call, before the chart gets its reply, so a test can change the chart
    // while the question is still open.
    std::function<void()> whileOpen;
    QStringList studyNames;
    std::optional<qint64> initialTime;
    int settingsOpened = 0;

    // The reply is copied when the dialog is called, before whileOpen runs, so the hook cannot
    // alter the answer already on its way. An empty optional stands for a dialog closed without a
    // choice.
    template<typename T>
    static QCoro::Task<std::optional<T>> answer(Answers *a, std::optional<T> value)
    {
        if (a->whileOpen)
            a->whileOpen();
        co_return value;
    }
    // Hands the drawing back unedited: the tests count how often the settings open, not what they
    // change.
    static QCoro::Task<std::optional<NativeDrawing>> sameDrawing(NativeDrawingSettingsRequest request)
    {
        co_return request.drawing;
    }
    // The callbacks hold this object's address, so it must stay where it is and outlive the state
    // that receives them.
    NativeChartCandidateServices services()
    {
        NativeChartCandidateServices s;
        s.timeJump = [this](NativeChartTimeZone, qint64 initial) {
            initialTime = initial;
            return answer(this, time);
        };
        s.timezonePicker = [this](QString) { return answer(this, zone); };
        s.studyPicker = [this](QStringList names) {
            studyNames = names;
            return answer(this, study);
        };
        s.objects = [this](NativeChartObjectsRequest) { return answer(this, object); };
        s.drawingSettings = [this](NativeDrawingSettingsRequest request) {
            ++settingsOpened;
            return sameDrawing(std::move(request));
        };
        return s;
    }
};

struct Chart {
    // Declared before the state so that it is built first and destroyed last; the state's services
    // point into it.
    Answers answers;
    std::unique_ptr<NativeChartCandidateState> state;

    explicit Chart(std::function<void(NativeChartCandidateParams &)> adjust = {})
    {
        NativeChartCandidateParams p = chartParams();
        p.bars = chartBars(120, kStart);
        // The adjustment runs after the defaults are filled in, so a test can replace anything,
        // the bars included.
        if (adjust)
            adjust(p);
        state = std::make_unique<NativeChartCandidateState>(std::move(p), answers.services());
        state->mount();
        settle();
    }
    NativeChartCandidateState *operator->() { return state.get(); }
};

// The anchors lie 600 and 1800 seconds after the start, on the opening times of bars 2 and 6.
NativeDrawing lineDrawing(const QString &id)
{
    return NativeDrawing(id, QStringLiteral("trend_line"), {{kStart + 600, 2302.0}, {kStart + 1800, 2305.0}});
}

} // namespace

class NativeChartDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Bars open 300 seconds apart, so the halfway point is 150: a time 150 seconds past bar 40
    // still goes to bar 40, and 151 seconds goes to bar 41. The last row shows that the final bar
    // covers its whole five minutes, not just its opening second.
    void goingToATimeCentresTheNearestBar_data()
    {
        QTest::addColumn<double>("offset"); // seconds after the first bar's time
        QTest::addColumn<int>("bar");
        QTest::newRow("120 s after bar 40") << 40 * 300 + 120.0 << 40;
        QTest::newRow("the tie at 150 s") << 40 * 300 + 150.0 << 40;
        QTest::newRow("151 s after bar 40") << 40 * 300 + 151.0 << 41;
        QTest::newRow("one second before the end") << 120 * 300 - 1.0 << 119;
    }
    void goingToATimeCentresTheNearestBar()
    {
        QFETCH(double, offset);
        QFETCH(int, bar);
        Chart chart;
        chart.answers.time = qint64(kStart + offset);
        runTask(chart->goToChartTime());
        // The dialog starts from the last bar's opening time in milliseconds, while the answer
        // above is in seconds; the factor of 1000 is that difference.
        QCOMPARE(chart.answers.initialTime, std::optional(qint64((kStart + 119 * 300) * 1000)));
        NativeChartCamera expected;
        // The half places the middle of the bar, not its left edge, at the centre of the view.
        // Passing the wanted offset through a camera of its own means that whatever the camera
        // does to an offset applies to both sides of the comparison.
        expected.update(120, chart->view().visibleBars(), 120 - chart->view().visibleBars() / 2 - bar - 0.5);
        QCOMPARE(chart->view().rightOffset(), expected.rightOffset());
        QVERIFY(!chart->view().follow());
        QVERIFY(chart->chartNotice()->startsWith(QStringLiteral("Showing ")));
    }

    void theNoticeTellsTheTimeInTheChartsZone()
    {
        Chart chart;
        chart.answers.zone = QStringLiteral("Asia/Bangkok");
        runTask(chart->chooseChartTimezone());
        QCOMPARE(chart->appearance().timezone(), QStringLiteral("Asia/Bangkok"));
        // 1800 seconds after 07:00 UTC is 07:30, which reads 14:30 in a zone seven hours ahead.
        chart.answers.time = qint64(kStart + 1800);
        runTask(chart->goToChartTime());
        QCOMPARE(chart->chartNotice(), std::optional(QStringLiteral("Showing 2024-03-05 14:30 \u00b7 UTC+07:00")));
    }

    // The history is half-open: its first second belongs to it and its end does not. With 120 bars
    // of 300 seconds the end is offset 36000, refused here, while the nearest-bar test accepts
    // 35999.
    void aTimeOutsideTheHistoryMovesNothing_data()
    {
        QTest::addColumn<double>("offset");
        QTest::newRow("before the first bar") << -1.0;
        QTest::newRow("at the last bar's end") << 120 * 300.0;
    }
    void aTimeOutsideTheHistoryMovesNothing()
    {
        QFETCH(double, offset);
        Chart chart;
        const double before = chart->view().rightOffset();
        chart.answers.time = qint64(kStart + offset);
        runTask(chart->goToChartTime());
        QCOMPARE(chart->chartNotice(), std::optional(NativeChartCandidateState::kOutsideHistory));
        QCOMPARE(chart->view().rightOffset(), before);
        // A refused time must also leave the chart following the newest bar, which a successful
        // jump switches off.
        QVERIFY(chart->view().follow());
    }

    // The instrument changes while the zone picker is open, so the reply belongs to a chart that
    // is gone and must not reach the new one's appearance.
    void anAnswerAfterTheChartChangedIsDropped()
    {
        Chart chart;
        NativeChartCandidateState *state = chart.state.get();
        chart.answers.zone = QStringLiteral("Asia/Bangkok");
        chart.answers.whileOpen = [state] {
            NativeChartCandidateParams other = state->params();
            other.instrument = QStringLiteral("EUR_USD");
            state->update(std::move(other));
        };
        const QString zone = chart->appearance().timezone();
        runTask(chart->chooseChartTimezone());
        QCOMPARE(chart->appearance().timezone(), zone);
    }

    // The count comes from the drawing's anchors and the lock is added behind it. A tool the chart
    // does not know gets neither, although its drawing here also has two anchors.
    void eachDrawingTellsItsStatus_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("status");
        QTest::newRow("a line") << QStringLiteral("trend_line") << false << QStringLiteral("2 anchors");
        QTest::newRow("a locked line") << QStringLiteral("trend_line") << true << QStringLiteral("2 anchors \u00b7 locked");
        QTest::newRow("a tool not drawn yet") << QStringLiteral("tool_of_another_version") << false
                                              << QStringLiteral("Not supported yet \u00b7 original retained");
    }
    void eachDrawingTellsItsStatus()
    {
        QFETCH(QString, tool);
        QFETCH(bool, locked);
        QFETCH(QString, status);
        Chart chart;
        NativeDrawing::Fields fields;
        fields.locked = locked;
        const NativeDrawing drawing(QStringLiteral("d"), tool, {{10, 10}, {40, 60}}, fields);
        QCOMPARE(chart->drawingStatus(drawing), status);
    }

    // With study-0 and study-1 taken from the start, the new indicator must skip to study-2; an id
    // built from a fresh counter would collide with one already there.
    void aNewIndicatorTakesTheNextFreeId()
    {
        Chart chart([](NativeChartCandidateParams &p) {
            p.initialStudyConfigurations = {chart::NativeStudyConfiguration(QStringLiteral("study-0"), QStringLiteral("Moving Average")),
                                            chart::NativeStudyConfiguration(QStringLiteral("study-1"), QStringLiteral("Moving Average"))};
        });
        chart.answers.study = QStringLiteral("Moving Average Exponential");
        runTask(chart->addStudy());
        QCOMPARE(chart.answers.studyNames, NativeChartCandidateState::defaultStudyNames());
        const QList<chart::NativeStudyConfiguration> studies = chart->studyConfigurations();
        QCOMPARE(studies.size(), 3);
        QCOMPARE(studies.constLast().id(), QStringLiteral("study-2"));
        // Asking for a drawing id shows that drawings continue the numbering the study just used.
        QVERIFY(chart->nextDrawingId().endsWith(QStringLiteral("-3"))); // the counter went past 2
    }

    // Ten indicators are accepted when the chart opens; the eleventh, added through the picker,
    // leaves the count at ten and puts the controller's reason in the notice.
    void anIndicatorTheChartRefusesSaysWhy_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notice");
        QTest::newRow("an eleventh") << 10 << QStringLiteral("Moving Average")
                                     << chart::NativeChartStudyController::kNotUnique;
    }
    void anIndicatorTheChartRefusesSaysWhy()
    {
        QFETCH(int, present);
        QFETCH(QString, name);
        QFETCH(QString, notice);
        Chart chart([present](NativeChartCandidateParams &p) {
            for (int i = 0; i < present; ++i)
                p.initialStudyConfigurations.append(
                    chart::NativeStudyConfiguration(QStringLiteral("s%1").arg(i), QStringLiteral("Moving Average")));
        });
        chart.answers.study = name;
        runTask(chart->addStudy());
        QCOMPARE(chart->studyConfigurations().size(), present);
        QVERIFY(chart->chartNotice());
        if (!notice.isEmpty())
            QCOMPARE(*chart->chartNotice(), notice);
    }

    void anIndicatorWithoutTypedSettingsOpensNothing()
    {
        Chart chart;
        // Built by hand and not added to the chart: editStudy works from the instance it is given,
        // and this one carries no typed settings.
        const chart::NativeStudyInstance study{
            chart::NativeStudyConfiguration(QStringLiteral("s"), QStringLiteral("Chop Zone")), std::nullopt, std::nullopt,
            false, std::nullopt};
        runTask(chart->editStudy(study));
        QCOMPARE(chart->chartNotice(), std::optional(NativeChartCandidateState::kTypedSettingsMissing));
    }

    // The second row empties the chart while the object list is open. That is an edit to the same
    // chart, not a change of instrument, so the picked id itself has to be looked up again before
    // anything is selected or opened.
    void aDrawingPickedFromTheListOpensItsSettings_data()
    {
        QTest::addColumn<bool>("deletedMeanwhile");
        QTest::newRow("still there") << false;
        QTest::newRow("deleted meanwhile") << true;
    }
    void aDrawingPickedFromTheListOpensItsSettings()
    {
        QFETCH(bool, deletedMeanwhile);
        Chart chart;
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        chart.answers.object = QStringLiteral("a");
        NativeChartCandidateState *state = chart.state.get();
        if (deletedMeanwhile)
            chart.answers.whileOpen = [state] { state->commitDrawings({}); };
        runTask(chart->showObjects());
        QCOMPARE(chart.answers.settingsOpened, deletedMeanwhile ? 0 : 1);
        QCOMPARE(chart->selectedDrawingId().has_value(), !deletedMeanwhile);
    }
};

DEZ_TEST_MAIN(NativeChartDialogsTest)

#include "native_chart_dialogs_test.moc"
