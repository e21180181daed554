/*
 * Exercises NativeStudyCache through its public interface: which requests share a calculation,
 * what a clear refuses, what stays within the limits and how keys are formed. Where timing
 * matters, a case hands the cache a ManualCalculator, so a calculation ends only when the test
 * finishes it, and a queue of its own. request starts a load without awaiting it, keep records its
 * ending in a shared Outcome, and the test spins until done is set. The last case runs the real
 * engine and compares it with a direct calculation.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_cache.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_async_support.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"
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

// How one load ended: either result or failure is set before done turns true. Shared by the test
// and the detached coroutine, so it lives until both have let go.
struct Outcome {
    std::optional<NativeStudyResult> result;
    QString failure;
    bool done = false;
};

// Both parameters are taken by value, so they live in the coroutine's frame while it is suspended
// and after request has returned.
QCoro::Task<> keep(QCoro::Task<NativeStudyResult> task, std::shared_ptr<Outcome> out)
{
    try {
        out->result.emplace(co_await std::move(task));
    } catch (const Failure &f) {
        out->failure = f.sentence();
    }
    // Set last on either path, so a test that sees done may read the ending at once. An exception
    // other than Failure would skip this, and the wait for done would not succeed.
    out->done = true;
}

// Builds a new vector on each call. The bars are no part of the cache key, so requests with
// separate vectors still count as identical.
NativeChartBars someBars()
{
    const auto bars = randomBars(50);
    return std::make_shared<const std::vector<Bar>>(bars.begin(), bars.end());
}

// A load of the study "name" for chart "o1"/"a1"/"EURUSD"/"M5" at the revision.
std::shared_ptr<Outcome> request(NativeStudyCache &cache, const QString &name, const QString &revision = QStringLiteral("r1"),
                                 double length = 9, const QString &owner = QStringLiteral("o1"))
{
    auto out = std::make_shared<Outcome>();
    // Detached, so a test can line up several loads before it finishes any. Only owner, revision,
    // name and length vary; two calls that agree in these four ask for the same key.
    startDetached(keep(cache.load(owner, QStringLiteral("a1"), QStringLiteral("EURUSD"), QStringLiteral("M5"), revision,
                                  QStringLiteral("[\"g1\",\"\",\"\"]"), name, someBars(),
                                  NativeNumericInputs{{QStringLiteral("length"), length}}, NativeStudyOptions{}, false),
                       out));
    return out;
}

} // namespace

// Each case builds its own cache, so none depends on what another left behind. A Q_OBJECT class in
// a .cpp file needs its generated .moc included at the end.
class NativeStudyCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identicalRequestsShareOneCalculationAndItsKeptResult()
    {
        ManualCalculator calc;
        NativeCalculationQueue queue;
        // The cache gets the queue as a raw pointer, so the queue is declared first and destroyed
        // after it.
        NativeStudyCache cache(calc.calculator(), &queue);
        auto first = request(cache, QStringLiteral("Moving Average"));
        auto second = request(cache, QStringLiteral("Moving Average"));
        auto other = request(cache, QStringLiteral("Moving Average"), QStringLiteral("r1"), 14);
        // Three requests, two calculations: the second joined the first, while length 14 gives the
        // third a key of its own.
        QCOMPARE(calc.started.size(), std::size_t(2));
        QCOMPARE(calc.started[0]->calculation.numericInputs.value(u"length"), 9.0);
        calc.started[0]->finish(10);
        QVERIFY(spinUntil([&] { return first->done && second->done; }));
        QVERIFY(first->result && second->result);
        // Compares addresses, not values: both callers hold the same series storage, so the result
        // was shared rather than calculated or copied twice.
        QCOMPARE(first->result->series().find(u"Plot")->data(), second->result->series().find(u"Plot")->data());
        // 10 values of 8 bytes, counted once for both callers; the length 14 result is still open
        // and adds nothing.
        QCOMPARE(cache.bytes(), 80);

        auto again = request(cache, QStringLiteral("Moving Average"));
        QVERIFY(spinUntil([&] { return again->done; }));
        QVERIFY(again->result);
        QCOMPARE(calc.started.size(), std::size_t(2)); // answered from the kept result
        QVERIFY(!other->done);
        calc.started[1]->finish();
        QVERIFY(spinUntil([&] { return other->done; }));
    }

    // Each row blanks one required part; QtTest runs the case of the same name once per row.
    void exactOwnershipAndRevisionAreRequired_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("revision");
        QTest::newRow("no owner") << QString() << QStringLiteral("r1");
        QTest::newRow("no revision") << QStringLiteral("o1") << QString();
    }
    void exactOwnershipAndRevisionAreRequired()
    {
        QFETCH(QString, owner);
        QFETCH(QString, revision);
        ManualCalculator calc;
        NativeStudyCache cache(calc.calculator());
        auto out = request(cache, QStringLiteral("Moving Average"), revision, 9, owner);
        QVERIFY(spinUntil([&] { return out->done; }));
        QCOMPARE(out->failure, QStringLiteral("Exact chart ownership and data revision required"));
        // The refusal comes before the calculator is called, so a bad request costs no
        // calculation.
        QVERIFY(calc.started.empty());
    }

    void aClearRefusesCalculationsRunningAndWaiting()
    {
        ManualCalculator calc;
        NativeCalculationQueue queue;
        NativeStudyCache cache(calc.calculator(), &queue);
        auto a = request(cache, QStringLiteral("A"));
        auto b = request(cache, QStringLiteral("B"));
        auto waiting = request(cache, QStringLiteral("C"));
        // The queue lets two calculations run at once, so C is still waiting when the clear comes.
        QCOMPARE(calc.started.size(), std::size_t(2));
        cache.clear();
        // Ending A frees a place in the queue, which lets C wake and find itself expired. The two
        // messages differ because A had already run while C had not.
        calc.started[0]->finish();
        QVERIFY(spinUntil([&] { return a->done && waiting->done; }));
        QCOMPARE(a->failure, QStringLiteral("Chart calculation expired after sign-out or cache reset"));
        QCOMPARE(waiting->failure, QStringLiteral("Queued chart calculation expired"));
        QCOMPARE(calc.started.size(), std::size_t(2)); // the waiting one never calculated
        QCOMPARE(cache.size(), 0);

        // A new request for the same study after the clear calculates anew, and the old
        // calculation settling later does not take the new one out of the shared list.
        auto again = request(cache, QStringLiteral("B"));
        auto joined = request(cache, QStringLiteral("B"));
        // The new B starts at once, since A and C have left the queue; only the old B still holds
        // a place. The joined request adds no calculation.
        QCOMPARE(calc.started.size(), std::size_t(3));
        calc.started[1]->finish();
        QVERIFY(spinUntil([&] { return b->done; }));
        // Asked after the old B has settled: had that removed the new entry from the pending ones,
        // this would start a fourth calculation.
        auto stillJoined = request(cache, QStringLiteral("B"));
        QCOMPARE(calc.started.size(), std::size_t(3));
        calc.started[2]->finish();
        QVERIFY(spinUntil([&] { return again->done && joined->done && stillJoined->done; }));
        QVERIFY(again->result && joined->result && stillJoined->result);
    }

    void keptResultsAreBoundedByCountAndBytes_data()
    {
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("firstKept");
        // Round brackets make 25 results of 4 values each, 32 bytes apiece, so the entry limit is
        // what bites. The braces in the rows below list the sizes themselves.
        QList<qint64> twentyFive(25, 4);
        QTest::newRow("the 25th drops the least recently used") << twentyFive << 24 << false;
        // 4194304 values of 8 bytes are 33554432 bytes, exactly kByteLimit; one value more is 8
        // bytes over.
        QTest::newRow("exactly 32 MiB is kept") << QList<qint64>{4194304} << 1 << true;
        QTest::newRow("above 32 MiB is answered, not kept") << QList<qint64>{4194305} << 0 << false;
        // 33552000 and 3200 bytes make 33555200, which is 768 over the limit, so the older result
        // goes and the newer stays.
        QTest::newRow("a second result pushes out the first over 32 MiB") << QList<qint64>{4194000, 400} << 1 << false;
    }
    void keptResultsAreBoundedByCountAndBytes()
    {
        QFETCH(QList<qint64>, values);
        QFETCH(int, kept);
        QFETCH(bool, firstKept);
        ManualCalculator calc;
        NativeCalculationQueue queue;
        NativeStudyCache cache(calc.calculator(), &queue);
        for (int i = 0; i < values.size(); ++i) {
            auto out = request(cache, QStringLiteral("Study %1").arg(i));
            // Each load is finished before the next begins, so the last calculation started is the
            // one for this request, and Study 0 stays the least recently used.
            calc.last().finish(values[i]);
            QVERIFY(spinUntil([&] { return out->done; }));
            QVERIFY(out->result); // always answered
        }
        QCOMPARE(cache.size(), kept);
        QVERIFY(cache.bytes() <= NativeStudyCache::kByteLimit);
        // Must repeat the parts that request passes, down to the scope text. The row that expects
        // the first to be kept proves the key matches, so a false elsewhere means dropped, not
        // misspelt.
        const QString firstKey = NativeStudyCache::key(
            QStringLiteral("o1"), QStringLiteral("a1"), QStringLiteral("EURUSD"), QStringLiteral("M5"), QStringLiteral("r1"),
            QStringLiteral("[\"g1\",\"\",\"\"]"), QStringLiteral("Study 0"), NativeNumericInputs{{QStringLiteral("length"), 9}},
            NativeStudyOptions{}, false);
        QCOMPARE(cache.holds(firstKey), firstKept);
    }

    void theKeyIgnoresTheOrderOfInputs()
    {
        const auto key = [](NativeNumericInputs numbers, NativeStudyOptions options) {
            return NativeStudyCache::key(QStringLiteral("o"), QStringLiteral("a"), QStringLiteral("i"), QStringLiteral("t"),
                                         QStringLiteral("r"), QString(), QStringLiteral("n"), numbers, options, true);
        };
        // The reference key; the same pairs in reverse order must give it again, while a changed
        // value must not.
        const QString ab = key({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}, {{QStringLiteral("s"), QStringLiteral("close")}});
        QCOMPARE(key({{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}}, {{QStringLiteral("s"), QStringLiteral("close")}}), ab);
        QVERIFY(key({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 3}}, {{QStringLiteral("s"), QStringLiteral("close")}}) != ab);
        // SHA-256 gives 32 bytes, written as 64 hexadecimal digits, in lower case.
        QCOMPARE(ab.size(), 64);
        QCOMPARE(ab, ab.toLower());
    }

    void theEngineRunsInAWorkerOnTheBars()
    {
        // With neither calculator nor queue given, this takes the path through the worker and the
        // shared queue.
        NativeStudyCache cache;
        const auto bars = randomBars(300);
        const NativeNumericInputs inputs{{QStringLiteral("length"), 9}};
        const NativeStudyResult result = runTask(cache.load(
            QStringLiteral("o1"), QStringLiteral("a1"), QStringLiteral("EURUSD"), QStringLiteral("M5"), QStringLiteral("r1"),
            QString(), QStringLiteral("Moving Average Weighted"), std::make_shared<const std::vector<Bar>>(bars), inputs,
            NativeStudyOptions{}, false), 60000);
        const NativeStudyResult direct =
            NativeStudyEngine().calculate(QStringLiteral("Moving Average Weighted"), bars, false, inputs, NativeStudyOptions{});
        // Checked before the loop: a mismatch ends the case here, so the find below is not
        // dereferenced for a plot the worker's result lacks.
        QCOMPARE(result.series().keys(), direct.series().keys());
        for (const auto &[plot, series] : direct.series())
            QCOMPARE(seriesDifference(*result.series().find(plot), values(series)), QString());
    }
};

DEZ_TEST_GUILESS_MAIN(NativeStudyCacheTest)
#include "native_study_cache_test.moc"
