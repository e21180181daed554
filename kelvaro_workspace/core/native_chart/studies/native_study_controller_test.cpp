/*
 * Drives a chart's study controller through adding, editing, removing, new data, a change of chart
 * and disposal, and checks which studies, curves, errors and redraws result. Most tests hold a
 * hand-answered calculator: a call on the controller starts a calculation, the test answers it by
 * index, and the event loop carries the answer back into the entry. Studies must therefore be
 * started detached, or answered before they are waited for, since nothing else completes them. The
 * last test leaves the calculator out and lets a real calculation run on the bars.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_async_support.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_test_support.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::chart;
using namespace dez::chart::testing;
using dez::testing::runTask;
using dez::testing::spinUntil;

namespace {

// Two calls with the same instrument give equal identities, which the change-of-identity test
// relies on; a different instrument is enough to make another chart.
NativeChartIdentity chartOf(const QString &instrument = QStringLiteral("EURUSD"))
{
    return NativeChartIdentity(QStringLiteral("o1"), QStringLiteral("a1"), instrument, QStringLiteral("M5"), QStringLiteral("g1"));
}

// Length is the only calculation input that varies here, so studies of equal length can share a
// calculation and studies of different length each need their own. Visibility affects display
// alone.
NativeStudyConfiguration study(const QString &id, int length = 9, bool visible = true)
{
    return NativeStudyConfiguration(id, QStringLiteral("Moving Average Weighted"),
                                    QJsonObject{{QStringLiteral("length"), length}}, {}, true, visible);
}

// A controller with a calculator the test answers, counting the redraws it asks for.
struct Chart {
    ManualCalculator calc;
    NativeCalculationQueue queue;
    int redraws = 0;
    // Declared last because its initialiser uses the calculator and the queue, and so that it is
    // destroyed before them. The callback holds this object's address, so a copied Chart would
    // still count redraws in the original.
    NativeChartStudyController controller{chartOf(), [this] { ++redraws; }, calc.calculator(), &queue};

    // Returns a copy, a snapshot of that moment, so call it again after events have run. An
    // unknown id aborts the whole test program.
    NativeStudyInstance entry(const QString &id) const
    {
        for (const auto &e : controller.entries()) {
            if (e.configuration.id() == id)
                return e;
        }
        qFatal("no study %s", qPrintable(id));
    }
    // The index counts calculations from zero in the order they started and is not range checked.
    // One pass of the event loop may not bring the result into the entry, which is why callers
    // often spin afterwards.
    void settle(std::size_t index, qint64 values = 4)
    {
        calc.started[index]->finish(values);
        QCoreApplication::processEvents();
    }
};

// An empty string means the task finished without a Failure. The argument is evaluated before the
// try, so an exception thrown by the call that creates the task passes straight through.
QString failureOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &f) {
        return f.sentence();
    }
    return {};
}

} // namespace

class NativeChartStudyControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void studiesWaitForDataAndAreBoundedToTenUniqueIds()
    {
        Chart c;
        // Without data the refusal arrives through the task, and the refused study must not stay
        // in the list.
        QCOMPARE(failureOf(c.controller.add(study(QStringLiteral("s0")))), QStringLiteral("Chart data is not ready"));
        QVERIFY(c.controller.entries().isEmpty());
        QVERIFY_THROWS_EXCEPTION(NativeStudyArgumentError, c.controller.setData(randomBars(10), QString()));

        c.controller.setData(randomBars(10), QStringLiteral("r1"));
        // Ids s0 to s9 with lengths 2 to 11 fill the limit of ten. They are detached because no
        // answer is ever given, so waiting would not end.
        for (int i = 0; i < 10; ++i)
            startDetached(c.controller.add(study(QStringLiteral("s%1").arg(i), 2 + i)));
        QCOMPARE(c.controller.entries().size(), 10);
        QVERIFY(c.entry(QStringLiteral("s3")).loading);
        for (const QString id : {QStringLiteral("s0"), QStringLiteral("s10")}) {
            try {
                startDetached(c.controller.add(study(id)));
                QFAIL("an eleventh or duplicate study was accepted");
            } catch (const StateError &e) {
                QCOMPARE(e.sentence(), QStringLiteral("Study identity must be unique; at most ten studies"));
            }
        }
        // Updating an unknown id must fail rather than add it, so the count stays at ten.
        QVERIFY_THROWS_EXCEPTION(StateError, startDetached(c.controller.update(study(QStringLiteral("gone")))));
        QCOMPARE(c.controller.entries().size(), 10);
    }

    void aResultReplacesTheLoadingStateAndIsShared()
    {
        Chart c;
        c.controller.setData(randomBars(10), QStringLiteral("r1"));
        startDetached(c.controller.add(study(QStringLiteral("a"))));
        startDetached(c.controller.add(study(QStringLiteral("b")))); // same name and inputs
        QCOMPARE(c.calc.started.size(), std::size_t(1));
        const int before = c.redraws;
        c.settle(0);
        QVERIFY(spinUntil([&] { return !c.entry(QStringLiteral("b")).loading; }));
        QVERIFY(c.entry(QStringLiteral("a")).result && c.entry(QStringLiteral("b")).result);
        // At least one redraw for each of the two studies the shared answer lands in; further ones
        // are tolerated.
        QVERIFY(c.redraws >= before + 2);
        QCOMPARE(c.controller.entries().first().configuration.id(), QStringLiteral("a"));
    }

    void newDataKeepsCurvesOnlyWhenItExtendsTheOld_data()
    {
        QTest::addColumn<bool>("extend");
        QTest::addColumn<qint64>("history");
        QTest::addColumn<bool>("keptWhileLoading");
        QTest::newRow("bars appended") << true << qint64(1) << true;
        QTest::newRow("another history") << false << qint64(1) << false;
        // The same values read again are new bars: the old curves are not theirs.
        QTest::newRow("the history read again and appended") << true << qint64(2) << false;
    }
    void newDataKeepsCurvesOnlyWhenItExtendsTheOld()
    {
        QFETCH(bool, extend);
        QFETCH(qint64, history);
        QFETCH(bool, keptWhileLoading);
        Chart c;
        std::vector<Bar> bars = randomBars(10);
        c.controller.setData(bars, QStringLiteral("r1"), 1);
        startDetached(c.controller.add(study(QStringLiteral("a"))));
        c.settle(0);
        QVERIFY(spinUntil([&] { return c.entry(QStringLiteral("a")).result.has_value(); }));

        // Three different bars under the known revision must start nothing: the revision decides,
        // not the bars.
        c.controller.setData(randomBars(3), QStringLiteral("r1")); // same revision: nothing happens
        QCOMPARE(c.calc.started.size(), std::size_t(1));

        std::vector<Bar> next = bars;
        if (extend) {
            // The time must lie above the last bar's to keep the history ordered; equal prices
            // keep low, open, close and high consistent.
            next.push_back(Bar{next.back().time + 60, 1, 1, 1, 1, 1});
        } else {
            next.front().close += 0.5;
            // The high rises with the close so that the close cannot end up above it. The count
            // stays at 10, so only the changed first bar shows that this is no extension.
            next.front().high += 0.5;
        }
        c.controller.setData(next, QStringLiteral("r2"), history);
        QCOMPARE(c.calc.started.size(), std::size_t(2));
        QVERIFY(c.entry(QStringLiteral("a")).loading);
        QCOMPARE(c.entry(QStringLiteral("a")).result.has_value(), keptWhileLoading);
        // The new calculation covers the full history, 11 bars when one was appended and 10
        // otherwise, not just the added part.
        QCOMPARE(c.calc.last().calculation.bars->size(), next.size());
    }

    void anEditThatCalculatesTheSameNeedsNoCalculation()
    {
        Chart c;
        c.controller.setData(randomBars(10), QStringLiteral("r1"));
        startDetached(c.controller.add(study(QStringLiteral("a"))));
        // Hidden while still loading: a new step that keeps what there is and calculates anew.
        startDetached(c.controller.update(study(QStringLiteral("a"), 9, false)));
        QCOMPARE(c.calc.started.size(), std::size_t(1)); // joined the calculation under way
        c.settle(0);
        QVERIFY(spinUntil([&] { return !c.entry(QStringLiteral("a")).loading; }));
        QVERIFY(!c.entry(QStringLiteral("a")).configuration.visible());

        // Waiting is possible here because showing the study again needs no answer: the finished
        // curve for length 9 is reused.
        runTask(c.controller.update(study(QStringLiteral("a"), 9, true)));
        QCOMPARE(c.calc.started.size(), std::size_t(1));
        QVERIFY(c.entry(QStringLiteral("a")).configuration.visible());
        QVERIFY(c.entry(QStringLiteral("a")).result);

        startDetached(c.controller.update(study(QStringLiteral("a"), 20)));
        QCOMPARE(c.calc.started.size(), std::size_t(2));
        QVERIFY(!c.entry(QStringLiteral("a")).result); // other inputs: the old curve is not theirs
    }

    void lateAnswersAreDropped()
    {
        Chart c;
        c.controller.setData(randomBars(10), QStringLiteral("r1"));
        // Lengths 5 and 6 keep the two calculations apart, so index 0 belongs to the removed study
        // and index 1 to the kept one.
        startDetached(c.controller.add(study(QStringLiteral("gone"), 5)));
        startDetached(c.controller.add(study(QStringLiteral("kept"), 6)));
        c.controller.remove(QStringLiteral("gone"));
        const int redraws = c.redraws;
        c.settle(0);
        c.settle(1);
        QVERIFY(spinUntil([&] { return !c.entry(QStringLiteral("kept")).loading; }));
        QCOMPARE(c.controller.entries().size(), 1);
        // The count was taken after the removal, so the single extra redraw is the kept study
        // landing; the removed study's answer adds none.
        QCOMPARE(c.redraws, redraws + 1);

        // Another chart: every study goes with one redraw, and answers of the old one never land.
        startDetached(c.controller.update(study(QStringLiteral("kept"), 7)));
        // An equal identity is no move, so the study stays. The redraw count is taken only after
        // this call.
        c.controller.changeIdentity(chartOf());
        QCOMPARE(c.controller.entries().size(), 1);
        const int beforeMove = c.redraws;
        c.controller.changeIdentity(chartOf(QStringLiteral("GBPUSD")));
        QCOMPARE(c.redraws, beforeMove + 1);
        QVERIFY(c.controller.entries().isEmpty());
        QVERIFY(c.controller.revision().isEmpty());
        // Index 2 is the length 7 edit, still unanswered when the chart moved.
        c.settle(2);
        QCoreApplication::sendPostedEvents(); // a queued landing would have run now
        QVERIFY(c.controller.entries().isEmpty());
        QCOMPARE(c.redraws, beforeMove + 1);

        c.controller.dispose();
        // After disposal new data is ignored without an exception or a redraw, while adding a
        // study throws at once.
        c.controller.setData(randomBars(5), QStringLiteral("r9"));
        QVERIFY_THROWS_EXCEPTION(StateError, startDetached(c.controller.add(study(QStringLiteral("x")))));
        QCOMPARE(c.redraws, beforeMove + 1);
    }

    void failuresBecomeTheStudysSentence_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<QString>("shown");
        // The flag decides what is shown: a reason marked unavailable is passed on word for word,
        // any other is replaced by a general sentence.
        QTest::newRow("a reason of the engine") << QStringLiteral("Unknown price source") << true
                                                << QStringLiteral("Unknown price source");
        QTest::newRow("any other failure") << QStringLiteral("worker stopped") << false
                                           << QStringLiteral("Indicator calculation unavailable. Review inputs and retry.");
    }
    void failuresBecomeTheStudysSentence()
    {
        QFETCH(QString, reason);
        QFETCH(bool, unavailable);
        QFETCH(QString, shown);
        Chart c;
        c.controller.setData(randomBars(10), QStringLiteral("r1"));
        startDetached(c.controller.add(study(QStringLiteral("ok"), 5)));
        c.settle(0);
        auto adding = c.controller.add(study(QStringLiteral("bad"), 6));
        // Answered before the wait below, which would otherwise have nothing to end it. The last
        // calculation is this study's because length 6 cannot join the one for length 5.
        c.calc.last().fail(reason, unavailable);
        runTask(std::move(adding)); // the completion itself does not fail
        const NativeStudyInstance bad = c.entry(QStringLiteral("bad"));
        QCOMPARE(bad.error.value_or(QString()), shown);
        QVERIFY(!bad.loading && !bad.result);
        QVERIFY(bad.overlay()); // the definition's flag without a result
        QVERIFY(c.entry(QStringLiteral("ok")).result);
    }

    void theChartRefusesResultsBeyondItsDisplayBudget_data()
    {
        QTest::addColumn<qint64>("held");
        QTest::addColumn<qint64>("added");
        QTest::addColumn<bool>("shown");
        // 4194304 values of 8 bytes are exactly 32 MiB. The next rows reach it as 4194000 + 304
        // and pass it by one value with 305, so the limit itself is still allowed and applies to
        // the chart's total.
        QTest::newRow("exactly 32 MiB alone") << qint64(0) << qint64(4194304) << true;
        QTest::newRow("32 MiB with the others") << qint64(4194000) << qint64(304) << true;
        QTest::newRow("one value over") << qint64(4194000) << qint64(305) << false;
    }
    void theChartRefusesResultsBeyondItsDisplayBudget()
    {
        QFETCH(qint64, held);
        QFETCH(qint64, added);
        QFETCH(bool, shown);
        Chart c;
        c.controller.setData(randomBars(10), QStringLiteral("r1"));
        if (held > 0) {
            auto first = c.controller.add(study(QStringLiteral("held"), 5));
            c.calc.last().finish(held);
            // The first result must have landed before the second is answered, or it would not yet
            // count towards the total.
            runTask(std::move(first));
        }
        auto second = c.controller.add(study(QStringLiteral("added"), 6));
        c.calc.last().finish(added);
        runTask(std::move(second));
        const NativeStudyInstance instance = c.entry(QStringLiteral("added"));
        QCOMPARE(instance.result.has_value(), shown);
        QCOMPARE(instance.error.value_or(QString()),
                 shown ? QString() : QStringLiteral("This study exceeds the chart display budget. Remove a study or reduce history."));
    }

    void theEngineCalculatesAStudyOnTheChartsBars()
    {
        int redraws = 0;
        // No calculator or queue is passed, so the controller uses its defaults. The counter is
        // declared first because the callback refers to it.
        NativeChartStudyController controller(chartOf(), [&] { ++redraws; });
        controller.setData(randomBars(200), QStringLiteral("r1"));
        runTask(controller.add(study(QStringLiteral("wma"), 9)), 60000);
        const NativeStudyInstance done = controller.entries().first();
        QVERIFY(done.result);
        QVERIFY(!done.loading);
        // The curve has one value per bar, 200 for 200 bars, and is not shortened by the 9 bars
        // the average needs.
        QCOMPARE(done.result->series().begin()->second.size(), std::size_t(200));
    }
};

// The tests need an event loop but no windows. The moc include that follows is required because
// the Q_OBJECT class is declared in a source file.
DEZ_TEST_GUILESS_MAIN(NativeChartStudyControllerTest)
#include "native_study_controller_test.moc"
