/*
 * Tests the native study engine through its public results: which requests it refuses and with
 * what text, and which plots, offsets, input snapshots and numbers it gives for the rest. A test
 * builds bars with randomBars and then takes one of two paths. It either calculates a study
 * through run and reads a series with plot, or asks studyFailure for the refusal text, where an
 * empty string stands for no refusal. The refusal cases form a data table that one short test body
 * walks through. The tests keep no state between them, so their order does not matter.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_test_support.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::chart;
using namespace dez::chart::testing;

namespace {
const double N = kNaN;
const double Inf = std::numeric_limits<double>::infinity();

// Puts the auxiliary flag last, unlike calculate itself, so that most tests can leave it out. A
// new engine is made for each call, so no engine object carries anything from one calculation to
// the next.
NativeStudyResult run(const QString &name,
                      const std::vector<Bar> &bars,
                      const NativeNumericInputs &inputs = {},
                      const NativeStudyOptions &options = {},
                      bool auxiliary = false)
{
    return NativeStudyEngine().calculate(name, bars, auxiliary, inputs, options);
}

// The view comes from a series inside the result, and each caller keeps that result in a variable
// while using it. A name that is not among the plots gives an empty view, so the comparison fails
// on its length instead of following a null pointer.
SeriesView plot(const NativeStudyResult &r, const char *name)
{
    const NativeSeries *s = r.series().find(QString::fromLatin1(name));
    return s ? s->view() : SeriesView();
}
} // namespace

// The data table passes values of these types through Qt's metatype system. The macro has to stand
// at global scope, outside any namespace.
Q_DECLARE_METATYPE(std::vector<dez::Bar>)
Q_DECLARE_METATYPE(dez::chart::NativeNumericInputs)
Q_DECLARE_METATYPE(dez::chart::NativeStudyOptions)

class NativeStudyEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before refusals and then runs that test once per row. The cells of a row
    // must follow the order of the columns added here, because each << fills the next one. Apart
    // from rows about the order of checks, a row has a single fault, so the expected text shows
    // which check caught it.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::vector<Bar>>("bars");
        QTest::addColumn<NativeNumericInputs>("inputs");
        QTest::addColumn<NativeStudyOptions>("options");
        QTest::addColumn<QString>("expected");
        const std::vector<Bar> good = randomBars(40);
        const QString ordered = QStringLiteral("argument: Ordered finite OHLCV bars required");
        // Works on a copy and alters only bar 17 of 40, so the fault lies in the middle, with
        // valid bars before and after it.
        const auto broken = [&](auto change) {
            std::vector<Bar> b = good;
            change(b[17]);
            return b;
        };
        const QString ma = QStringLiteral("Moving Average");
        QTest::newRow("120,001 bars") << ma << randomBars(120001) << NativeNumericInputs{} << NativeStudyOptions{}
                                      << QStringLiteral("argument: Study history exceeds the bounded chart cache");
        std::vector<Bar> same = good;
        same[18].time = same[17].time;
        QTest::newRow("repeated time") << ma << same << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        // Equal times and falling times are separate rows: a check that only refused falling times
        // would pass the first, so the two together demand strictly rising times.
        std::vector<Bar> backwards = good;
        backwards[18].time = backwards[17].time - 1;
        QTest::newRow("time going back") << ma << backwards << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        QTest::newRow("open above high")
            << ma << broken([](Bar &b) { b.open = b.high + 1; }) << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        QTest::newRow("close below low")
            << ma << broken([](Bar &b) { b.close = b.low - 1; }) << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        QTest::newRow("negative volume")
            << ma << broken([](Bar &b) { b.volume = -1; }) << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        // Comparisons with NaN are false, so a range check of the form "close below low" would let
        // this bar through. The check must ask for a finite value or be phrased so that NaN fails
        // it.
        QTest::newRow("NaN close")
            << ma << broken([](Bar &b) { b.close = N; }) << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        QTest::newRow("NaN open")
            << ma << broken([](Bar &b) { b.open = N; }) << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        // An infinite high is still above the open, low and close, so the price order alone cannot
        // reveal it.
        QTest::newRow("infinite high")
            << ma << broken([](Bar &b) { b.high = Inf; }) << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        QTest::newRow("infinite volume")
            << ma << broken([](Bar &b) { b.volume = Inf; }) << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        // An infinite time is later than all before it and, on the last bar, has no successor to
        // contradict it. Only a test for finite times can refuse this history.
        std::vector<Bar> lastInfinite = good;
        lastInfinite.back().time = Inf;
        QTest::newRow("infinite last time")
            << ma << lastInfinite << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        // With 41 bars the last one has no partner, so a check that took bars two at a time would
        // still have to look at it separately.
        std::vector<Bar> odd = randomBars(41);
        odd.back().low = N;
        QTest::newRow("NaN in the odd last bar") << ma << odd << NativeNumericInputs{} << NativeStudyOptions{} << ordered;
        QTest::newRow("bars are checked before the name")
            << QStringLiteral("Nope") << same << NativeNumericInputs{} << NativeStudyOptions{} << ordered;

        // The source rows use valid bars, so the bar check passes and the request gets as far as
        // the options.
        const NativeStudyOptions hl2{{QStringLiteral("source"), QStringLiteral("hl2")}};
        const QString notSupported = QStringLiteral("unavailable: Selected source is not supported by this study yet");
        QTest::newRow("RSI with a source") << QStringLiteral("Relative Strength Index") << good << NativeNumericInputs{}
                                           << hl2 << notSupported;
        // Two faults at once: the text about the source shows that it is checked before the name
        // is looked up.
        QTest::newRow("unknown name with a source")
            << QStringLiteral("Nope") << good << NativeNumericInputs{} << hl2 << notSupported;
        // Moving Average does accept other sources, so here the refusal concerns the value itself
        // and the text differs from the rows above.
        QTest::newRow("unknown source") << ma << good << NativeNumericInputs{}
                                        << NativeStudyOptions{{QStringLiteral("source"), QStringLiteral("vwap")}}
                                        << QStringLiteral("unavailable: Unknown price source");
        QTest::newRow("unknown name") << QStringLiteral("Nope") << good << NativeNumericInputs{} << NativeStudyOptions{}
                                      << QStringLiteral("unavailable: Nope has not passed native implementation and "
                                                        "equivalence checks");
        QTest::newRow("calculators' names take only the close")
            << QStringLiteral("Commodity Channel Index") << good << NativeNumericInputs{} << hl2 << notSupported;

        // Both studies below must refuse a zero length, Volume included, rather than ignore it or
        // put a default in its place.
        const NativeNumericInputs zero{{QStringLiteral("length"), 0}};
        QTest::newRow("length 0 on Awesome Oscillator") << QStringLiteral("Awesome Oscillator") << good << zero
                                                        << NativeStudyOptions{} << QStringLiteral("argument: period=0");
        QTest::newRow("length 0 on Volume") << QStringLiteral("Volume") << good << zero << NativeStudyOptions{}
                                            << QStringLiteral("argument: period=0");
        // A fraction is reported under the input's own name, while whole numbers outside the range
        // are reported as a period, as in the next row.
        QTest::newRow("length not whole") << ma << good << NativeNumericInputs{{QStringLiteral("length"), 9.5}}
                                          << NativeStudyOptions{} << QStringLiteral("argument: length=9.5");
        // 1e300 is a whole number as a double, so it passes the test for fractions. The range must
        // be checked before any conversion to an integer, since converting a value that does not
        // fit is undefined behaviour.
        QTest::newRow("huge length") << ma << good << NativeNumericInputs{{QStringLiteral("length"), 1e300}}
                                     << NativeStudyOptions{} << QStringLiteral("argument: period=1e+300");
        QTest::newRow("fast above 10,000") << QStringLiteral("MACD") << good
                                           << NativeNumericInputs{{QStringLiteral("fast"), 10001}}
                                           << NativeStudyOptions{} << QStringLiteral("argument: period=10001");
        QTest::newRow("session offset beyond 10,000")
            << QStringLiteral("VWAP") << good << NativeNumericInputs{{QStringLiteral("sessionOffsetSeconds"), 20000}}
            << NativeStudyOptions{} << QStringLiteral("argument: sessionOffsetSeconds=20000");
        QTest::newRow("multiplier not finite")
            << QStringLiteral("Bollinger Bands") << good << NativeNumericInputs{{QStringLiteral("multiplier"), Inf}}
            << NativeStudyOptions{} << QStringLiteral("argument: multiplier=inf");
        // The limit for scalars holds on the negative side too: -10001 is finite and whole, yet
        // too far from zero.
        QTest::newRow("periods per year") << QStringLiteral("Historical Volatility") << good
                                          << NativeNumericInputs{{QStringLiteral("periodsPerYear"), -10001}}
                                          << NativeStudyOptions{} << QStringLiteral("argument: periodsPerYear=-10001");
        QTest::newRow("unknown average type")
            << QStringLiteral("Bollinger Bands") << good << NativeNumericInputs{}
            << NativeStudyOptions{{QStringLiteral("averageType"), QStringLiteral("HMA")}}
            << QStringLiteral("unavailable: Unknown moving-average type");
        // Lower-case "sma" is refused, so the type names must match in case as well.
        QTest::newRow("unknown signal type")
            << QStringLiteral("MACD") << good << NativeNumericInputs{}
            << NativeStudyOptions{{QStringLiteral("signalLineMAType"), QStringLiteral("sma")}}
            << QStringLiteral("unavailable: Unknown moving-average type");
        // Display offsets have a text of their own, without the value, for fractions and for
        // distances that are too great.
        QTest::newRow("display offset not whole") << ma << good << NativeNumericInputs{{QStringLiteral("offset"), 1.5}}
                                                  << NativeStudyOptions{}
                                                  << QStringLiteral("argument: Invalid display offset");
        QTest::newRow("display offset too far")
            << QStringLiteral("Bollinger Bands") << good << NativeNumericInputs{{QStringLiteral("offset"), -10001}}
            << NativeStudyOptions{} << QStringLiteral("argument: Invalid display offset");
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(std::vector<Bar>, bars);
        QFETCH(NativeNumericInputs, inputs);
        QFETCH(NativeStudyOptions, options);
        QFETCH(QString, expected);
        // The whole text is compared, including how the number is printed, so rewording a message
        // in the engine means changing the table too.
        QCOMPARE(studyFailure(name, bars, inputs, options), expected);
    }

    // The two ends of the accepted range: a history of exactly the maximum size and one with no
    // bars at all.
    void aFullHistoryAndAnEmptyOneAreCalculated()
    {
        const auto full = randomBars(NativeStudyEngine::kMaximumBars);
        QCOMPARE(run(QStringLiteral("Moving Average"), full).series().begin()->second.size(),
                 NativeStudyEngine::kMaximumBars);
        for (const QString &name : NativeStudyEngine::engineStudyNames()) {
            // With no bars a study must still return its plots, each with zero values, so that a
            // caller finds the same names as with data.
            const NativeStudyResult r = run(name, {});
            QVERIFY2(!r.series().empty(), qPrintable(name));
            for (const auto &p : r.series())
                QVERIFY2(p.second.empty(), qPrintable(name));
        }
    }

    void everyEngineStudyGivesOneValuePerBar()
    {
        const auto bars = randomBars(300);
        const QStringList names = NativeStudyEngine::engineStudyNames();
        // The count is pinned, so adding or removing an engine study has to be matched here.
        QCOMPARE(names.size(), 64);
        for (const QString &name : names) {
            const NativeStudyResult r = run(name, bars);
            QCOMPARE(r.name(), name);
            QVERIFY(r.overlay().has_value());
            for (const auto &p : r.series()) {
                // The size is tested first because the next check reads the last bar's index; on a
                // shorter series that read would be out of range. A failed QVERIFY2 leaves the
                // test at once.
                QVERIFY2(p.second.size() == bars.size(), qPrintable(name + u' ' + p.first));
                // Past every warm-up the values are defined.
                QVERIFY2(usable(p.second[bars.size() - 1]), qPrintable(name + u' ' + p.first));
            }
        }
    }

    void priceSourcesOfTheSourceStudies()
    {
        const auto bars = randomBars(30);
        // The expected prices are worked out by hand from the bars. With open 10, high 12, low 8
        // and close 11, hl2 is 10 and ohlc4 is 41 / 4 = 10.25.
        std::vector<double> hl2, ohlc4;
        for (const Bar &b : bars) {
            hl2.push_back((b.high + b.low) / 2);
            ohlc4.push_back((b.open + b.high + b.low + b.close) / 4);
        }
        const auto source = [](const char *s) {
            return NativeStudyOptions{{QStringLiteral("source"), QString::fromLatin1(s)}};
        };
        const auto ma = run(QStringLiteral("Moving Average"), bars, {{QStringLiteral("length"), 3}}, source("hl2"));
        // The expected side uses the same series function on the hand-made prices, so this pins
        // which prices reach the average and with what length, not the arithmetic of the average.
        COMPARE_SERIES(plot(ma, "MA"), values(series::sma(SeriesBuffer(SeriesView(hl2)), 3)));
        const auto momentum = run(QStringLiteral("Momentum"), bars, {{QStringLiteral("length"), 2}}, source("ohlc4"));
        COMPARE_SERIES(plot(momentum, "Momentum"), values(series::change(SeriesBuffer(SeriesView(ohlc4)), 2)));
        // "close" is accepted by every study.
        QCOMPARE(studyFailure(QStringLiteral("Relative Strength Index"), bars, {}, source("close")), QString());
    }

    void smoothingLineAndDisplayOffset()
    {
        const auto bars = randomBars(80);
        // The last argument asks for the auxiliary line. With no options given it is a simple
        // average over 14 bars, taken from the RSI plot and not from the close.
        const auto rsi = run(QStringLiteral("Relative Strength Index"), bars, {}, {}, true);
        QCOMPARE(rsi.series().keys(), (QStringList{QStringLiteral("RSI"), QStringLiteral("Smoothed MA")}));
        COMPARE_SERIES(plot(rsi, "Smoothed MA"), values(series::sma(plot(rsi, "RSI"), 14)));
        QCOMPARE(run(QStringLiteral("Relative Strength Index"), bars).series().keys(),
                 QStringList{QStringLiteral("RSI")});

        const NativeNumericInputs shifted{{QStringLiteral("offset"), 3}, {QStringLiteral("smoothingLength"), 4}};
        const auto ma = run(QStringLiteral("Moving Average"), bars, shifted,
                            {{QStringLiteral("smoothingLine"), QStringLiteral("EMA")}}, true);
        // The display offset of the average also applies to the line derived from it, so the two
        // stay aligned when drawn.
        QCOMPARE(ma.offset(u"MA"), 3);
        QCOMPARE(ma.offset(u"Smoothed MA"), 3);
        COMPARE_SERIES(plot(ma, "Smoothed MA"), values(series::exponential(plot(ma, "MA"), 4)));
        // Studies without a display offset ignore the input.
        const auto rsiShifted = run(QStringLiteral("Relative Strength Index"), bars, shifted);
        QCOMPARE(rsiShifted.offset(u"RSI"), 0);
        QVERIFY(rsiShifted.offsets().empty());
        // The smoothing line's own inputs are checked like any other.
        QCOMPARE(studyFailure(QStringLiteral("On Balance Volume"), bars, {{QStringLiteral("smoothingLength"), 0}}, {}, true),
                 QStringLiteral("argument: period=0"));
        QCOMPARE(studyFailure(QStringLiteral("On Balance Volume"), bars, {},
                         {{QStringLiteral("smoothingLine"), QStringLiteral("HMA")}}, true),
                 QStringLiteral("unavailable: Unknown moving-average type"));
        // The same unknown type that fails above is accepted when the auxiliary line is not
        // requested, so its options are not checked unless the line is wanted.
        QCOMPARE(studyFailure(QStringLiteral("On Balance Volume"), bars, {},
                         {{QStringLiteral("smoothingLine"), QStringLiteral("HMA")}}, false),
                 QString());
    }

    void inputSnapshot()
    {
        const auto bars = randomBars(20);
        const auto plain = run(QStringLiteral("Awesome Oscillator"), bars);
        // No input was passed, yet the snapshot holds the default length, so it records the values
        // in effect and not just those the caller gave.
        QCOMPARE(plain.inputSnapshot().keys(), QStringList{QStringLiteral("length")});
        QCOMPARE(std::get<double>(*plain.inputSnapshot().find(u"length")), 14.0);

        const auto ma = run(QStringLiteral("Moving Average"), bars,
                            {{QStringLiteral("offset"), 2}, {QStringLiteral("length"), 5}},
                            {{QStringLiteral("source"), QStringLiteral("close")}});
        // Numbers and texts share one snapshot, and its keys come back in alphabetical order.
        QCOMPARE(ma.inputSnapshot().keys(),
                 (QStringList{QStringLiteral("length"), QStringLiteral("offset"), QStringLiteral("source")}));
        // std::get throws if the entry holds the other type, so these lines also pin that numbers
        // are stored as double and texts as QString.
        QCOMPARE(std::get<double>(*ma.inputSnapshot().find(u"length")), 5.0);
        QCOMPARE(std::get<QString>(*ma.inputSnapshot().find(u"source")), QStringLiteral("close"));
    }

    void resultsShareTheirSeries()
    {
        const auto r = run(QStringLiteral("Moving Average"), randomBars(50));
        const NativeStudyResult copy = r;
        // Equal data pointers show that copying a result leaves both copies on the same buffer
        // instead of duplicating the values.
        QCOMPARE(copy.series().begin()->second.data(), r.series().begin()->second.data());
    }

    void upperVectorStateDoesNotLeakIntoTheResult()
    {
        // The same calculation after hash-table work on this thread gives the same numbers.
        const auto bars = randomBars(200);
        const auto before = run(QStringLiteral("Choppiness Index"), bars);
        // Inserting a string key makes Qt hash it, which may use the processor's vector registers.
        // The table itself is not used for anything else.
        QHash<QString, int> table;
        table.insert(QStringLiteral("x"), 1);
        const auto after = run(QStringLiteral("Choppiness Index"), bars);
        COMPARE_SERIES_EXACT(plot(after, "Choppiness"), values(plot(before, "Choppiness")));
    }
};

// A Q_OBJECT class defined in a source file needs its moc output included after the class, which
// is why an include closes the file.
DEZ_TEST_APPLESS_MAIN(NativeStudyEngineTest)
#include "native_study_engine_test.moc"
