// The studies of the two fallback calculators: their refusals and budgets, hand-checked values for
// each family, and the studies whose state machines need a fixture of their own.
#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_test_support.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::chart;
using namespace dez::chart::testing;

namespace {
// Stands in the expected lists for a bar without a value. NaN is unequal to itself, so lists
// holding it have to go through the series comparison helpers and not through a plain vector
// comparison.
const double N = kNaN;

// Calculates with an engine built for this call alone, so no test can depend on what an earlier
// run left behind. Inputs that are not given are left to the study's own fallbacks, and a refusal
// leaves here as an exception; loops over all the studies therefore ask studyFailure first.
NativeStudyResult run(const QString &name, const std::vector<Bar> &bars, const NativeNumericInputs &inputs = {},
                      bool auxiliary = false)
{
    return NativeStudyEngine().calculate(name, bars, auxiliary, inputs, {});
}

// Copies the plot out, so the vector stays valid after the result is gone. A name the result does
// not have gives an empty vector, which a comparison reports as a difference; code that indexes
// the vector directly relies on the plot being there.
std::vector<double> plot(const NativeStudyResult &r, const QString &name)
{
    const NativeSeries *s = r.series().find(name);
    return s ? s->toVector() : std::vector<double>{};
}

// The braces fill the bar by position, so this parameter order has to stay in step with Bar's own.
// Volume comes last because many fixtures leave it at 1.
Bar candle(double time, double open, double high, double low, double close, double volume = 1)
{
    return Bar{time, open, high, low, close, volume};
}

// Ten minute candles that rise, fall and rise again, with volume.
const std::vector<Bar> &candles()
{
    // Built at the first call and kept until the program ends, so the returned reference can be
    // held and the iterators into it stay valid.
    static const std::vector<Bar> bars = [] {
        // Each row is open, high, low, close and volume. Nearly every expected list below is
        // computed from these numbers, so changing one of them means working out those lists
        // again.
        const double rows[][5] = {
            {10, 11, 9, 10.5, 100},         {10.5, 12, 10, 11.5, 150},   {11.5, 12.5, 11, 12, 120},
            {12, 12.2, 10.5, 11, 200},      {11, 11.5, 10, 10.2, 180},   {10.2, 11, 9.5, 10.8, 90},
            {10.8, 12, 10.6, 11.9, 160},    {11.9, 13, 11.5, 12.8, 210}, {12.8, 13.1, 12, 12.2, 130},
            {12.2, 12.4, 11, 11.3, 170},
        };
        std::vector<Bar> out;
        for (std::size_t i = 0; i < std::size(rows); ++i)
            out.push_back(candle(1000.0 + 60.0 * double(i), rows[i][0], rows[i][1], rows[i][2], rows[i][3], rows[i][4]));
        return out;
    }();
    return bars;
}

const std::vector<Bar> &fullHistory()
{
    // Kept in a static because the budget rows need the longest history the engine takes, and
    // generating it for each of them would be wasted work.
    static const std::vector<Bar> bars = randomBars(NativeStudyEngine::kMaximumBars);
    return bars;
}

// Turns the short brace lists of the rows into an input map. The keys are the engine's input names
// and are read as Latin-1, so they must be spelled exactly as the studies look them up.
NativeNumericInputs inputs(std::initializer_list<std::pair<const char *, double>> values)
{
    NativeNumericInputs out;
    for (const auto &v : values)
        out.insert(QString::fromLatin1(v.first), v.second);
    return out;
}
} // namespace

// The test data columns keep their values by meta type, so both types have to be declared before
// the first addColumn that uses them. The macro specialises a Qt template and must therefore stand
// outside every namespace.
Q_DECLARE_METATYPE(std::vector<dez::Bar>)
Q_DECLARE_METATYPE(dez::chart::NativeNumericInputs)

class NativeStudyFallbackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row names a study, its bars and inputs, and the text of the expected refusal. The
    // prefix tells the two failure types apart, "argument:" or "unavailable:", and an empty text
    // means that the study must run.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::vector<Bar>>("bars");
        QTest::addColumn<NativeNumericInputs>("inputs");
        QTest::addColumn<QString>("expected");
        const std::vector<Bar> &c = candles();
        const std::vector<Bar> &full = fullHistory();
        // The values must follow the order of the columns above. Streaming copies the bars into
        // the row, so every full-history row holds a history of its own.
        const auto row = [](const char *tag, const char *name, const std::vector<Bar> &bars,
                            const NativeNumericInputs &in, const QString &expected) {
            QTest::newRow(tag) << QString::fromUtf8(name) << bars << in << expected;
        };
        // There are two budget texts, and a study's text shows which limit stopped it. Below, the
        // averages, Aroon, CCI and the error bands give this one; Connors RSI, rank correlation
        // and trend strength give the other.
        const QString extendedBudget = QStringLiteral("unavailable: This window exceeds the bounded native calculation budget");
        const QString additionalBudget =
            QStringLiteral("unavailable: The selected study window exceeds the native calculation budget");
        const QString alma = QStringLiteral("argument: Positive sigma and unit offset required");

        // "length" is read before the name is looked at, also by studies that do not use it.
        row("fractional length on a fixed-length study", "Guppy Multiple Moving Average", c, inputs({{"length", 2.5}}),
            QStringLiteral("argument: length=2.5"));
        // 0 and 10,001 are whole numbers, so they pass the check that stops 2.5 and fail the range
        // of a period instead. That is why the text says "period" here and "length" in the row
        // above.
        row("length 0", "Chop Zone", c, inputs({{"length", 0}}), QStringLiteral("argument: period=0"));
        // Advance/Decline cannot be computed with any input, as a later row shows. Getting the
        // argument text here proves that the length is checked before the lack of breadth data is
        // reported.
        row("length 10,001", "Advance/Decline", c, inputs({{"length", 10001}}), QStringLiteral("argument: period=10001"));
        row("other whole inputs", "Ichimoku Cloud", c, inputs({{"spanB", 0}}), QStringLiteral("argument: period=0"));

        // Offset 1 is the upper edge and still allowed, hence the empty text; 1.01 in the next row
        // is the first step outside.
        row("ALMA offset 1", "Arnaud Legoux Moving Average", c, inputs({{"offset", 1}}), QString());
        row("ALMA offset above 1", "Arnaud Legoux Moving Average", c, inputs({{"offset", 1.01}}), alma);
        row("ALMA offset below 0", "Arnaud Legoux Moving Average", c, inputs({{"offset", -0.01}}), alma);
        row("ALMA sigma 0", "Arnaud Legoux Moving Average", c, inputs({{"sigma", 0}}), alma);
        // 20,000 is positive and so meets ALMA's own rule. It is refused by the general bound on
        // real inputs, which names the input and its value instead of giving ALMA's sentence.
        row("ALMA sigma beyond 10,000", "Arnaud Legoux Moving Average", c, inputs({{"sigma", 20000}}),
            QStringLiteral("argument: sigma=20000"));
        // The error divides by the number of samples less two, because a fitted line uses up two
        // of them. Two samples would leave a divisor of 0.
        row("standard error of two", "Standard Error", c, inputs({{"length", 2}}),
            QStringLiteral("argument: At least three samples are needed for standard error"));
        // The swing index divides by the limit move, so 0 has to be refused before the first bar
        // is computed.
        row("limit move 0", "Accumulative Swing Index", c, inputs({{"limitMove", 0}}),
            QStringLiteral("argument: Positive limit move required"));
        row("SAR maximum below start", "Parabolic SAR", c, inputs({{"maximum", 0.01}}),
            QStringLiteral("argument: Valid SAR acceleration parameters required"));
        row("SAR without increment", "Parabolic SAR", c, inputs({{"increment", 0}}),
            QStringLiteral("argument: Valid SAR acceleration parameters required"));
        // Seven hours are beyond the bound of every real input.
        row("session offset of seven hours", "Pivot Points Standard", c, inputs({{"sessionOffsetSeconds", 25200}}),
            QStringLiteral("argument: sessionOffsetSeconds=25200"));
        // Inputs read per value are not read where no value exists.
        row("multiplier without values", "Chande Kroll Stop", std::vector<Bar>(c.begin(), c.begin() + 5),
            inputs({{"multiplier", 20000}}), QString());
        // The same multiplier as in the row above, now with all ten candles: they reach the point
        // where the multiplier is read, so its bound applies.
        row("multiplier with values", "Chande Kroll Stop", c, inputs({{"multiplier", 20000}}),
            QStringLiteral("argument: multiplier=20000"));
        // A window of 11 never fills on ten candles, so the yearly factor is not read and its size
        // goes unnoticed.
        row("periods per year without values", "Volatility O-H-L-C", c, inputs({{"periodsPerYear", 1e6}, {"length", 11}}),
            QString());

        row("advance/decline", "Advance/Decline", c, {},
            QStringLiteral("unavailable: Advance/Decline requires actual market breadth data"));
        // The study's name serves as row tag, as lookup name and as the start of the expected
        // sentence. The valid "fast" input shows that inputs alone cannot replace the second
        // symbol.
        for (const char *name : {"Ratio", "Spread", "Correlation Coefficient", "Correlation - Log"}) {
            row(name, name, c, inputs({{"fast", 3}}),
                QStringLiteral("unavailable: ") + QString::fromLatin1(name)
                    + QStringLiteral(" needs a selected comparison symbol with aligned data"));
        }

        // 120,000 bars: a window of 200 is the largest that fits.
        row("weighted window of 200", "Moving Average Hamming", full, inputs({{"length", 200}}), QString());
        // 120,000 bars times 200 are 24,000,000 steps, which the row above still allows. One more
        // bar in the window adds 120,000 steps and goes over the limit.
        row("weighted window of 201", "Arnaud Legoux Moving Average", full, inputs({{"length", 201}}), extendedBudget);
        row("aroon of 201", "Aroon", full, inputs({{"length", 201}}), extendedBudget);
        row("CCI of 201", "Commodity Channel Index", full, inputs({{"length", 201}}), extendedBudget);
        row("standard error bands of 201", "Standard Error Bands", full, inputs({{"length", 201}}), extendedBudget);
        // Two samples over the full history are only 240,000 steps and fit the budget, so the
        // refusal that comes out is the one about the sample count.
        row("budget before the sample count", "Standard Error", full, inputs({{"length", 2}}),
            QStringLiteral("argument: At least three samples are needed for standard error"));
        row("rank length 250", "Connors RSI", full, inputs({{"rankLength", 250}}), additionalBudget);
        row("rank correlation of 201", "Rank Correlation Index", full, inputs({{"length", 201}}), additionalBudget);
        row("trend strength of 201", "Trend Strength Index", full, inputs({{"length", 201}}), additionalBudget);
    }
    void refusals()
    {
        // Each fetch must repeat its column's name and type exactly. The local called inputs hides
        // the helper function of the same name for the rest of the slot.
        QFETCH(QString, name);
        QFETCH(std::vector<Bar>, bars);
        QFETCH(NativeNumericInputs, inputs);
        QFETCH(QString, expected);
        QCOMPARE(studyFailure(name, bars, inputs), expected);
    }

    // Each row compares one plot of one study, so a study with several plots takes several rows
    // with the same bars and inputs. Bars are counted from 0 in the notes on the rows, and a
    // leading N marks a bar at which the window is not yet full.
    void handCheckedValues_data()
    {
        QTest::addColumn<QString>("study");
        QTest::addColumn<QString>("plotName");
        QTest::addColumn<std::vector<Bar>>("bars");
        QTest::addColumn<NativeNumericInputs>("inputs");
        QTest::addColumn<std::vector<double>>("expected");
        const std::vector<Bar> &c = candles();
        // Captured by reference in the lambda, so it goes up with each row and keeps the tags
        // unique.
        int rows = 0;
        const auto row = [&rows](const char *study, const char *plotName, const std::vector<Bar> &bars,
                                 const NativeNumericInputs &in, const std::vector<double> &expected) {
            // Numbered: a study's plot appears in several rows.
            const QByteArray tag = QByteArray::number(++rows) + ' ' + study + " / " + plotName;
            // Plot names are decoded as UTF-8 because some contain the minus sign U+2212, which a
            // hyphen would not match.
            QTest::newRow(tag.constData()) << QString::fromUtf8(study) << QString::fromUtf8(plotName) << bars << in
                                           << expected;
        };

        // Moving averages.
        row("Arnaud Legoux Moving Average", "ALMA", c, inputs({{"length", 4}}),
            {N, N, N, 11.696676722374, 11.042450253165, 10.485777925094, 10.899100609727, 11.849521148908,
             12.493331473237, 12.139335344475});
        // Offset 1 weighs the newest bar most.
        row("Arnaud Legoux Moving Average", "ALMA", c, inputs({{"length", 3}, {"sigma", 2}, {"offset", 1}}),
            {N, N, 11.540187047862, 11.454955665008, 10.824179865997, 10.619960648849, 11.185800458427,
             12.102444353146, 12.361452541581, 11.904621599});
        // The four weights are 0.08, 0.77, 0.77 and 0.08, with sum 1.7. Bar 3 gives (0.08 * 10.5 +
        // 0.77 * 11.5 + 0.77 * 12 + 0.08 * 11) / 1.7 = 11.6559.
        row("Moving Average Hamming", "Hamming", c, inputs({{"length", 4}}),
            {N, N, N, 11.655882352941, 11.438823529412, 10.675294117647, 10.589411764706, 11.364117647059, 12.27,
             12.415294117647});
        // With a window of 1 the weight formula would divide by length - 1 = 0. The single close
        // has to come back unchanged.
        row("Moving Average Hamming", "Hamming", c, inputs({{"length", 1}}),
            {10.5, 11.5, 12, 11, 10.2, 10.8, 11.9, 12.8, 12.2, 11.3});
        // Starts from the close before the first value. At bar 3 the price moved 0.5 net over a
        // path of 2.5, an efficiency of 0.2; between the constants 2/3 and 1/3 that gives 0.4,
        // squared 0.16, and 12 + 0.16 * (11 - 12) = 11.84.
        row("Moving Average Adaptive", "Adaptive MA", c, inputs({{"length", 3}, {"slow", 5}}),
            {N, N, N, 11.84, 11.393572778828, 11.245179584121, 11.379752455367, 12.010973586315, 12.060684674726,
             11.928621363142});
        // Full efficiency twice, then a window that did not move: the slow constant squared, 1/4. On a
        // history of n bars nothing.
        row("Moving Average Adaptive", "Adaptive MA", barsFromCloses({1, 2, 9, 9, 9}), inputs({{"length", 2}, {"slow", 3}}),
            {N, N, 46.0 / 9, 554.0 / 81, 554.0 / 81 + (9 - 554.0 / 81) / 4});
        // Three changes need four bars, so a history as long as the window has no value at all.
        row("Moving Average Adaptive", "Adaptive MA", barsFromCloses({5, 6, 7}), inputs({{"length", 3}}), {N, N, N});
        // The simple mean where it first exists, then the recursion.
        row("McGinley Dynamic", "McGinley", c, inputs({{"length", 3}}),
            {N, N, 11.333333333333, 11.124660386628, 10.397791453584, 10.589768001503, 11.046260488223,
             11.586658602005, 11.863877794438, 11.483245729121});
        // Seeded with the simple mean of the first three closes, 34 / 3, and then moved halfway to
        // each new close: (11.3333 + 11) / 2 = 11.1667.
        row("Guppy Multiple Moving Average", "EMA 3", c, {},
            {N, N, 11.333333333333, 11.166666666667, 10.683333333333, 10.741666666667, 11.320833333333,
             12.060416666667, 12.130208333333, 11.715104166667});
        row("Guppy Multiple Moving Average", "EMA 8", c, {},
            {N, N, N, N, N, N, N, 11.3375, 11.529166666667, 11.478240740741});
        // The plot is named after its length, so "MA 3" is the medium line here.
        row("Moving Average Multiple", "MA 3", c, inputs({{"fast", 2}, {"medium", 3}, {"slow", 4}}),
            {N, N, 11.333333333333, 11.5, 11.066666666667, 10.666666666667, 10.966666666667, 11.833333333333, 12.3,
             12.1});
        // The channel averages the highs and the lows separately, not the closes: (11 + 12 + 12.5)
        // / 3 = 11.8333 at bar 2.
        row("Moving Average Channel", "High", c, inputs({{"length", 3}}),
            {N, N, 11.833333333333, 12.233333333333, 12.066666666667, 11.566666666667, 11.5, 12.0, 12.7,
             12.833333333333});
        row("Moving Average Channel", "Low", c, inputs({{"length", 3}}),
            {N, N, 10.0, 10.5, 10.5, 10.0, 10.033333333333, 10.533333333333, 11.366666666667, 11.5});

        // Trend, stop and channel studies.
        row("Aroon", "Up", c, inputs({{"length", 3}}), {N, N, N, 66.666666666667, 100.0 / 3, 0, 0, 100, 100, 200.0 / 3});
        // The window holds length + 1 = 4 bars. At bar 3 the lowest low is three bars old and
        // gives 0. At bar 4 the low of 10 equals that of bar 1, and the newer one counts, so the
        // value is 100.
        row("Aroon", "Down", c, inputs({{"length", 3}}), {N, N, N, 0, 100, 100, 200.0 / 3, 100.0 / 3, 0, 0});
        // A later equal high wins: the newest bar then counts as the top.
        row("Aroon", "Up", barsFromCloses({1, 3, 2, 3}), inputs({{"length", 3}}), {N, N, N, 100});
        // Both study names must give the same three plots. At bar 3 the upward moves of bars 1 to
        // 3 average 0.5, while the true range is smoothed from bar 0 on and stands at 1.78889, so
        // +DI is 27.95. ADX averages two readings, 50 and 9.0909, and so starts at bar 4 with
        // 29.545.
        const NativeNumericInputs directional = inputs({{"length", 3}, {"smoothing", 2}});
        for (const char *study : {"Average Directional Index", "Directional Movement"}) {
            row(study, "+DI", c, directional,
                {N, N, N, 27.950310559006, 19.693654266958, 13.646702047005, 31.01802757158, 42.631155599249,
                 33.782939105833, 22.46750973614});
            row(study, "\u2212DI", c, directional,
                {N, N, N, 9.316770186335, 16.411378555799, 21.607278241092, 15.111346765642, 10.188578067745,
                 7.500740204625, 28.913052990855});
            row(study, "ADX", c, directional,
                {N, N, N, N, 29.545454545455, 26.063049853372, 30.272904237031, 45.847112016993, 54.75477761978,
                 33.649744456288});
        }
        // Flat bars have no true range: no indicators, and the average starts again after them.
        row("Average Directional Index", "ADX", barsFromCloses({5, 5, 5, 5, 6, 7, 8}), inputs({{"length", 2}, {"smoothing", 1}}),
            {N, N, N, N, 100, 100, 100});
        // At bar 1 the true range averages 2 and the middle is 11, so the lower band is 11 - 0.5 *
        // 2 = 10. The band may only rise while the trend is up: bar 3 computes 10.4875 and keeps
        // 10.875. Bar 4 closes at 10.2, below it, and the trend turns.
        const NativeNumericInputs superTrend = inputs({{"atrLength", 2}, {"multiplier", 0.5}});
        row("SuperTrend", "Bull", c, superTrend,
            {N, 10, 10.875, 10.875, N, N, 10.5609375, 11.50546875, 11.902734375, N});
        row("SuperTrend", "Bear", c, superTrend, {N, N, N, N, 11.55625, 11.028125, N, N, N, 12.3736328125});
        // Direction agrees with the two plots above: 1 where Bull has a value, -1 where Bear has
        // one. From bar 1 on exactly one of them does.
        row("SuperTrend", "Direction", c, superTrend, {N, 1, 1, 1, -1, -1, 1, 1, 1, -1});
        // The stops are taken in two steps. Highest high less 1.5 true ranges gives 9.875 at bar 2
        // and 9.9125 at bar 3, and the long stop is the higher of those two. The short stop
        // mirrors this with the lowest low and takes the lower value.
        const NativeNumericInputs kroll = inputs({{"atrLength", 2}, {"multiplier", 1.5}, {"length", 3}, {"stopLength", 2}});
        row("Chande Kroll Stop", "Long stop", c, kroll,
            {N, N, N, 9.9125, 10.08125, 10.08125, 9.865625, 10.76640625, 11.158203125, 11.158203125});
        row("Chande Kroll Stop", "Short stop", c, kroll,
            {N, N, N, 11.625, 12.41875, 11.834375, 11.7171875, 11.7171875, 11.73359375, 12.541796875});
        // Each line is the middle of its window's range: (12 + 9) / 2 = 10.5 for the conversion at
        // bar 1. Leading A is the mean of conversion and base. The values stand at the bar they
        // are computed from, since the shift travels separately as an offset.
        const NativeNumericInputs ichimoku = inputs({{"conversion", 2}, {"base", 3}, {"spanB", 4}});
        row("Ichimoku Cloud", "Conversion", c, ichimoku, {N, 10.5, 11.25, 11.5, 11.1, 10.5, 10.75, 11.8, 12.3, 12.05});
        row("Ichimoku Cloud", "Base", c, ichimoku, {N, N, 10.75, 11.25, 11.25, 10.85, 10.75, 11.25, 11.85, 12.05});
        row("Ichimoku Cloud", "Leading A", c, ichimoku, {N, N, 11, 11.375, 11.175, 10.675, 10.75, 11.525, 12.075, 12.05});
        row("Ichimoku Cloud", "Leading B", c, ichimoku, {N, N, N, 10.75, 11.25, 11, 10.85, 11.25, 11.3, 11.85});
        // The jaw averages 13 bars, more than the ten candles offer, hence a longer fixture. It
        // starts at 122 / 13 = 9.3846 and then takes in 1/13 of each new price: (12 * 9.3846 + 9)
        // / 13 = 9.3550.
        const std::vector<Bar> wave = barsFromCloses({1, 4, 9, 16, 8, 2, 15, 13, 13, 15, 2, 8, 16, 9, 4, 1});
        row("Williams Alligator", "Jaw", wave, {},
            {N, N, N, N, N, N, N, N, N, N, N, N, 9.384615384615, 9.355029585799, 8.943104233045, 8.332096215119});
        row("Williams Alligator", "Teeth", wave, {},
            {N, N, N, N, N, N, N, 8.5, 9.0625, 9.8046875, 8.8291015625, 8.725463867188, 9.634780883789,
             9.555433273315, 8.861004114151, 7.878378599882});
        row("Williams Alligator", "Lips", wave, {},
            {N, N, N, N, 7.6, 6.48, 8.184, 9.1472, 9.91776, 10.934208, 9.1473664, 8.91789312, 10.334314496,
             10.0674515968, 8.85396127744, 7.283169021952});
        // The high of 12.5 belongs to bar 2 but is known only when two later bars are in, so it is
        // stored at bar 4. The plot's offset of -2 draws it over its own bar.
        row("Williams Fractal", "Upper fractal", c, {}, {N, N, N, N, 12.5, N, N, N, N, N});
        row("Williams Fractal", "Lower fractal", c, {}, {N, N, N, N, N, N, N, 9.5, N, N});
        // Two equal highs in the middle are no fractal.
        row("Williams Fractal", "Upper fractal", barsFromCloses({1, 2, 5, 5, 2, 1}), {}, {N, N, N, N, N, N});

        // Oscillators and regression error.
        row("Commodity Channel Index", "CCI", c, inputs({{"length", 3}}),
            {N, N, 87.5, -42.105263157895, -100, -63.636363636364, 100, 95.652173913043, 50, -100});
        // A window without deviation gives 0 instead of dividing by 0. The last one, 4, 4, 5, lies
        // 0.6667 above its mean with a mean deviation of 0.4444: 0.6667 / (0.015 * 0.4444) = 100.
        row("Commodity Channel Index", "CCI", barsFromCloses({4, 4, 4, 5}), inputs({{"length", 3}}),
            {N, N, 0, 100});
        // Works on the middle of each bar. At bar 2 that middle is the top of its window, the
        // smoothed position becomes 0.33, and half the logarithm of 1.33 / 0.67 is 0.3428.
        row("Fisher Transform", "Fisher", c, inputs({{"length", 3}}),
            {N, N, 0.342828254415, 0.373209356736, -0.012591821766, -0.505796123707, -0.232250214764,
             0.242306826628, 0.754522165008, 0.42273863499});
        // A window without range has no position to take, and the result must then stay at 0.
        row("Fisher Transform", "Fisher", barsFromCloses({3, 3, 3, 3}), inputs({{"length", 2}}), {N, 0, 0, 0});
        // Moves and ranges are first weighted 1, 2, 2, 1 over four bars and then summed over two,
        // so the first value comes at bar 4. The signal weights four values of the line the same
        // way and needs three bars more.
        row("Relative Vigor Index", "Vigor", c, inputs({{"length", 2}}),
            {N, N, N, N, 0.082524271845, -0.170984455959, -0.151351351351, 0.178770949721, 0.436046511628,
             0.292682926829});
        row("Relative Vigor Index", "Signal", c, inputs({{"length", 2}}),
            {N, N, N, N, N, N, N, -0.063896065509, 0.053316875401, 0.228494416363});
        row("Relative Volatility Index", "RVI", c, inputs({{"length", 2}, {"deviationLength", 3}}),
            {N, N, N, 60.435607626104, 24.898841032428, 51.324751081373, 80.191981034454, 91.67039795991,
             59.906589400013, 27.971196161334});
        // Without any deviation neither side has weight, and the index rests at its middle, 50.
        row("Relative Volatility Index", "RVI", barsFromCloses({2, 2, 2, 2, 2}), inputs({{"length", 2}, {"deviationLength", 2}}),
            {N, N, 50, 50, 50});
        row("Standard Error", "Error", c, inputs({{"length", 4}}),
            {N, N, N, 0.724568837309, 0.532447180479, 0.596657355607, 0.686658576004, 0.153297097168,
             0.635216498526, 0.664078308635});
        // Points on a straight line have no error. The last window, 5, 7, 4, leaves squared
        // residuals of 25/6, divided by 3 - 2 = 1.
        row("Standard Error", "Error", barsFromCloses({1, 3, 5, 7, 4}), inputs({{"length", 3}}),
            {N, N, 0, 0, std::sqrt(25.0 / 6)});
        // The bands are the end of the regression line plus and minus 1.5 standard errors. At bar
        // 3 that is 11.55 + 1.5 * 0.724569 = 12.636853, with the error taken from the "Standard
        // Error" row of the same length.
        const NativeNumericInputs bands = inputs({{"length", 4}, {"multiplier", 1.5}});
        row("Standard Error Bands", "Regression", c, bands, {N, N, N, 11.55, 10.44, 10.34, 11.47, 12.76, 12.69, 11.69});
        row("Standard Error Bands", "Upper", c, bands,
            {N, N, N, 12.636853255964, 11.238670770718, 11.234986033411, 12.499987864006, 12.989945645751,
             13.642824747789, 12.686117462953});
        row("Standard Error Bands", "Lower", c, bands,
            {N, N, N, 10.463146744036, 9.641329229282, 9.445013966589, 10.440012135994, 12.530054354249,
             11.737175252211, 10.693882537047});

        // Additional oscillators and correlation.
        row("Trend Strength Index", "Strength", c, inputs({{"length", 4}}),
            {N, N, N, 0.4, -0.824140716621, -0.759072115277, 0.605021008039, 0.994118700165, 0.785545575084,
             -0.496138938357});
        // A steady rise is 1; a flat window (of a price whose sum is inexact) has no value.
        row("Trend Strength Index", "Strength", barsFromCloses({1.1, 1.1, 1.1, 1.4, 1.7}), inputs({{"length", 3}}),
            {N, N, N, 0.8660254037844386, 1});
        row("Vortex Indicator", "VI+", c, inputs({{"length", 3}}),
            {N, N, N, 1.288461538462, 1, 0.68085106383, 1.022727272727, 1.340909090909, 1.625, 1.1});
        row("Vortex Indicator", "VI\u2212", c, inputs({{"length", 3}}),
            {N, N, N, 0.769230769231, 1.106382978723, 1.31914893617, 1.045454545455, 0.659090909091, 0.475, 0.9});
        // Nothing moves here, so the true range sums to 0 and there is no value, unlike the
        // studies that fall back to a neutral number.
        row("Vortex Indicator", "VI+", barsFromCloses({2, 2, 2, 2}), inputs({{"length", 2}}), {N, N, N, N});
        row("Ultimate Oscillator", "Ultimate", c, inputs({{"fast", 2}, {"medium", 3}, {"slow", 4}}),
            {N, N, N, N, 29.657374223109, 47.641925678988, 77.141682511948, 86.48356319309, 63.616383616384,
             32.486772486772});
        // The four smoothed rates of change carry the weights 1, 2, 3 and 4. At bar 3 they are
        // -8.3333, -4.3478, -1.9928 and 4.9689, which add up to -3.1315. The signal is the plain
        // mean of two such values.
        const NativeNumericInputs kst = inputs({{"roc1", 1}, {"sma1", 1}, {"roc2", 2}, {"sma2", 1}, {"roc3", 1},
                                                {"sma3", 2}, {"roc4", 2}, {"sma4", 2}, {"signal", 2}});
        row("Know Sure Thing", "KST", c, kst,
            {N, N, N, -3.131469979296, -99.377470355731, -33.475935828877, 97.316795405031, 141.592748210395,
             46.746858465608, -67.306856144097});
        row("Know Sure Thing", "Signal", c, kst,
            {N, N, N, N, -51.254470167514, -66.426703092304, 31.920429788077, 119.454771807713, 94.169803338002,
             -10.279998839244});
        // The signal's first value is the mean of the first two oscillator values: (-8535.714 -
        // 6650.583) / 2 = -7593.148. It therefore starts one bar after the line.
        const NativeNumericInputs klinger = inputs({{"fast", 2}, {"slow", 3}, {"signal", 2}});
        row("Klinger Oscillator", "Klinger", c, klinger,
            {N, N, N, -8535.714285714284, -6650.582573454911, -2308.620262335087, 4217.394448338846,
             5754.281091319413, 2945.365471073339, -4464.575622658784});
        row("Klinger Oscillator", "Signal", c, klinger,
            {N, N, N, N, -7593.148429584598, -4070.129651418258, 1454.886415086477, 4321.149532575101,
             3403.960158240593, -1841.730362358991});
        // Streaks 1, 2, -1, -2, 1, 2, 3, -1, -2 after the first bar.
        row("Connors RSI", "Connors RSI", c, inputs({{"rsiLength", 2}, {"streakLength", 2}, {"rankLength", 3}}),
            {N, N, N, N, 24.129353233831, 75.668276972625, 87.63327165389, 81.926967678263, 25.496508052858,
             13.576407831727});
        // Compares the order of the closes with the order in time. At bar 3 the closes rank 1, 3,
        // 4, 2, the squared differences sum to 6, and 1 - 6 * 6 / 60 = 0.4 gives 40.
        row("Rank Correlation Index", "RCI", c, inputs({{"length", 4}}), {N, N, N, 40, -80, -80, 40, 100, 80, -40});
        // Equal closes share their places: ranks 0, 1.5, 1.5, 3.
        row("Rank Correlation Index", "RCI", barsFromCloses({1, 2, 2, 3, 3, 3, 3}), inputs({{"length", 4}}),
            {N, N, N, 94.868329805051, 400 / std::sqrt(20.0), 300 / std::sqrt(15.0), N});

        // Swing, volatility and stop systems.
        row("Accumulative Swing Index", "ASI", c, inputs({{"limitMove", 2}}),
            {N, 28.676470588235, 42.96218487395, 14.708760216415, -6.00552549787, 2.229768619777, 37.068478297196,
             62.244534635224, 52.055855389941, 23.023597325425});
        // The index is a running sum that starts at the second bar, since each step needs a
        // previous one. An unchanged price has no range to divide by and adds 0.
        row("Accumulative Swing Index", "ASI", barsFromCloses({3, 3, 4}), {}, {N, 0, 0.01});
        row("Volatility O-H-L-C", "Volatility", c, inputs({{"length", 3}}),
            {N, N, 183.553605141884, 156.692240537231, 140.109198286302, 146.019580869593, 133.159853766902,
             126.356347944478, 102.381726464836, 105.799828287466});
        // The first bar counts towards the window although it has no previous close, so a length
        // of 1 gives a value at once.
        row("Volatility O-H-L-C", "Volatility", barsFromCloses({4, 4}), inputs({{"length", 1}}), {0, 0});
        row("Volatility Index", "Volatility", c, inputs({{"periods", 3}, {"multiplier", 1}}),
            {N, N, N, N, 10.266666666667, 11.855555555556, 11.803703703704, 10.364197530864, 11.276131687243,
             11.417421124829});
        // The exponential average fills for p - 1 bars after the first value.
        row("Volatility Index", "Volatility", c, inputs({{"periods", 2}, {"multiplier", 0.5}, {"exponential", 1}}),
            {N, N, N, 11.125, N, 11, 10.966666666667, 11.177777777778, 12.059259259259, 12.186419753086});
        // Bar 2 would reach 9.06 but may not pass the low of bar 0, so it stays at 9. The new high
        // there raises the factor from 0.02 to 0.04, and bar 3 is 9 + 0.04 * (12.5 - 9) = 9.14.
        // Bars 6 and 7 are held at bar 5's low of 9.5 by the same rule.
        row("Parabolic SAR", "SAR", c, {}, {N, 9, 9, 9.14, 9.2744, 9.403424, 9.5, 9.5, 9.71, 9.9812});
        // Turns at bar 4 onto the long trend's extreme point, 12.5, and back at bar 6.
        row("Parabolic SAR", "SAR", c, inputs({{"start", 0.2}, {"increment", 0.1}, {"maximum", 0.5}}),
            {N, 9, 9, 10, 12.5, 12.2, 9.5, 9.5, 10.55, 13.1});
        // The maximum lies below the start and is refused on the full candles. With a single bar
        // there is nothing to compute, so the parameters are not checked and the one bar has no
        // value.
        row("Parabolic SAR", "SAR", std::vector<Bar>(c.begin(), c.begin() + 1), inputs({{"maximum", 0.01}}), {N});
    }
    void handCheckedValues()
    {
        QFETCH(QString, study);
        QFETCH(QString, plotName);
        QFETCH(std::vector<Bar>, bars);
        QFETCH(NativeNumericInputs, inputs);
        QFETCH(std::vector<double>, expected);
        // Has to be a named local: the series pointer found next points into it.
        const NativeStudyResult result = run(study, bars, inputs);
        const NativeSeries *series = result.series().find(plotName);
        QVERIFY2(series, qPrintable(result.series().keys().join(u", ")));
        // The expected numbers are written with about twelve decimals, so a tolerance of 1e-10
        // covers their rounding. An empty difference text means the series match.
        QCOMPARE(dez::chart::testing::seriesDifference(series->view(), expected, 1e-10), QString());
    }

    void plotsPanesAndOffsets()
    {
        const std::vector<Bar> &c = candles();
        // Ten candles cannot fill the averages from 12 bars up, yet all twelve plots must be
        // listed, and in this order.
        const auto guppy = run(QStringLiteral("Guppy Multiple Moving Average"), c);
        QCOMPARE(guppy.series().keys(),
                 (QStringList{QStringLiteral("EMA 3"), QStringLiteral("EMA 5"), QStringLiteral("EMA 8"),
                              QStringLiteral("EMA 10"), QStringLiteral("EMA 12"), QStringLiteral("EMA 15"),
                              QStringLiteral("EMA 30"), QStringLiteral("EMA 35"), QStringLiteral("EMA 40"),
                              QStringLiteral("EMA 45"), QStringLiteral("EMA 50"), QStringLiteral("EMA 60")}));
        QVERIFY(*guppy.overlay());
        // The fallbacks, and two equal lengths giving one plot.
        QCOMPARE(run(QStringLiteral("Moving Average Multiple"), c).series().keys(),
                 (QStringList{QStringLiteral("MA 20"), QStringLiteral("MA 50"), QStringLiteral("MA 200")}));
        QCOMPARE(run(QStringLiteral("Moving Average Multiple"), c, inputs({{"fast", 50}, {"medium", 50}})).series().keys(),
                 (QStringList{QStringLiteral("MA 50"), QStringLiteral("MA 200")}));

        // The offset tells the chart how many bars to shift a plot, forward when positive. The
        // stored numbers are not shifted, which is why "Lagging" equals the closes bar for bar.
        const auto ichimoku = run(QStringLiteral("Ichimoku Cloud"), c);
        QCOMPARE(ichimoku.offset(u"Leading A"), 26);
        QCOMPARE(ichimoku.offset(u"Leading B"), 26);
        QCOMPARE(ichimoku.offset(u"Lagging"), -26);
        QCOMPARE(ichimoku.offset(u"Base"), 0);
        COMPARE_SERIES_EXACT(plot(ichimoku, QStringLiteral("Lagging")), (std::vector<double>{10.5, 11.5, 12, 11, 10.2, 10.8, 11.9, 12.8, 12.2, 11.3}));
        QCOMPARE(run(QStringLiteral("Ichimoku Cloud"), c, inputs({{"displacement", 5}})).offset(u"Lagging"), -5);
        const auto alligator = run(QStringLiteral("Williams Alligator"), c);
        QCOMPARE(std::make_tuple(alligator.offset(u"Jaw"), alligator.offset(u"Teeth"), alligator.offset(u"Lips")),
                 std::make_tuple(8, 5, 3));
        const auto fractal = run(QStringLiteral("Williams Fractal"), c);
        QCOMPARE(std::make_pair(fractal.offset(u"Upper fractal"), fractal.offset(u"Lower fractal")), std::make_pair(-2, -2));

        const auto adx = run(QStringLiteral("Average Directional Index"), c);
        QCOMPARE(adx.series().keys(), (QStringList{QStringLiteral("+DI"), QStringLiteral("\u2212DI"), QStringLiteral("ADX")}));
        QVERIFY(!*adx.overlay());
        QCOMPARE(run(QStringLiteral("Standard Error Bands"), c).series().keys(),
                 (QStringList{QStringLiteral("Regression"), QStringLiteral("Upper"), QStringLiteral("Lower")}));
        QVERIFY(*run(QStringLiteral("Standard Error Bands"), c).overlay());
        QVERIFY(!*run(QStringLiteral("Standard Error"), c).overlay());
        QVERIFY(*run(QStringLiteral("Volatility Index"), c).overlay());
        QVERIFY(!*run(QStringLiteral("Chop Zone"), c).overlay());

        // Only the Klinger oscillator is derived from volume.
        for (const QString &name : NativeStudyEngine::fallbackStudyNames()) {
            // Studies that refuse these candles are passed over, since run would throw for them.
            if (studyFailure(name, c).isEmpty())
                QCOMPARE(run(name, c).volumeDerived(), name == u"Klinger Oscillator");
        }
    }

    void catalogueStudiesComputeWithTheirDefaults()
    {
        // The settings the configuration fills in from the catalogue, and the CCI's smoothing line.
        const auto bars = randomBars(60);
        const auto alma = run(QStringLiteral("Arnaud Legoux Moving Average"), bars,
                              inputs({{"length", 9}, {"offset", 0.85}, {"sigma", 6}}));
        QVERIFY(std::isnan(plot(alma, QStringLiteral("ALMA"))[7]));
        QVERIFY(usable(plot(alma, QStringLiteral("ALMA"))[8]));
        // The last argument asks for the auxiliary line, which is off elsewhere in these tests.
        const auto cci = run(QStringLiteral("Commodity Channel Index"), bars, inputs({{"length", 20}}), true);
        QCOMPARE(cci.series().keys(), (QStringList{QStringLiteral("CCI"), QStringLiteral("Smoothed MA")}));
        // The first series must be the CCI itself, as the key order above has just established;
        // the smoothed line is its simple mean over the same 20 bars.
        COMPARE_SERIES(plot(cci, QStringLiteral("Smoothed MA")), values(series::sma(cci.series().begin()->second, 20)));
    }

    // Checks what has to hold for every fallback study that runs on its defaults: the result
    // carries the requested name, the pane is decided, and each plot is as long as the history.
    void everyFallbackStudyGivesOneValuePerBar()
    {
        const auto bars = randomBars(400);
        for (const QString &name : NativeStudyEngine::fallbackStudyNames()) {
            if (!studyFailure(name, bars).isEmpty())
                continue;
            const NativeStudyResult r = run(name, bars);
            QCOMPARE(r.name(), name);
            QVERIFY(r.overlay().has_value());
            for (const auto &p : r.series()) {
                QVERIFY2(p.second.size() == bars.size(), qPrintable(name + u' ' + p.first));
                // NaN is allowed, as it marks a bar without a value. An infinity would mean that a
                // division by 0 got through.
                QVERIFY2(std::none_of(p.second.begin(), p.second.end(), [](double v) { return std::isinf(v); }),
                         qPrintable(name + u' ' + p.first));
            }
            // A history without bars must not be refused; whatever plots come back have to be
            // empty.
            const NativeStudyResult empty = run(name, {});
            for (const auto &p : empty.series())
                QVERIFY2(p.second.empty(), qPrintable(name));
        }
    }

    void chopZoneFollowsTheAngleOfItsAverage()
    {
        // A flat stretch, then a steady rise, a pause and a steady fall of 1/64 a bar; highs alternate
        // two apart so their 30-bar range stays open.
        std::vector<Bar> bars;
        double close = 100;
        for (std::size_t i = 0; i < 96; ++i) {
            // Bars 36 to 55 rise, 56 to 75 stand still and 76 to 95 fall. A step of 1/64 is exact
            // in binary, so the closes gather no rounding error and the zones can be compared
            // exactly.
            if (i >= 36)
                close += i < 56 ? 1.0 / 64 : i < 76 ? 0.0 : -1.0 / 64;
            bars.push_back(candle(1000.0 + 60.0 * double(i), close, close + 0.5 + 2.0 * double(i % 2), close - 0.5, close));
        }
        // 8 is the flat zone. Zones 3 to 0 mark an ever steeper rise and 7 to 4 an ever steeper
        // fall. The average lags the price: zone 0 lasts until bar 61, although the rise ends at
        // bar 55, and the first falling zone comes at bar 80.
        std::vector<double> zones(36, 8);
        for (const double zone : {3, 3, 3, 3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
                                  1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 8, 8, 7, 7, 7, 6, 6, 6, 5, 5, 5, 4, 4, 4, 4, 4,
                                  4, 4})
            zones.push_back(zone);
        const auto r = run(QStringLiteral("Chop Zone"), bars);
        COMPARE_SERIES_EXACT(plot(r, QStringLiteral("Zone")), zones);
        COMPARE_SERIES_EXACT(plot(r, QStringLiteral("Height")), std::vector<double>(96, 1));
    }

    void volatilityIndexPassesOverAnUnchangedClose()
    {
        const NativeNumericInputs three = inputs({{"periods", 3}, {"multiplier", 1}});
        const std::vector<double> plain = plot(run(QStringLiteral("Volatility Index"), candles(), three), QStringLiteral("Volatility"));
        // A copy of bar 5 after it repeats bar 5's value and holds the rest back by one bar.
        std::vector<Bar> repeated = candles();
        // The copy goes in right behind its original, so its close is unchanged from the bar
        // before. It also brings that bar's time along, which is why the times are written anew
        // from there on.
        repeated.insert(repeated.begin() + 6, repeated[5]);
        for (std::size_t i = 6; i < repeated.size(); ++i)
            repeated[i].time = 1000.0 + 60.0 * double(i);
        std::vector<double> expected = plain;
        expected.insert(expected.begin() + 6, plain[5]);
        // Compared exactly, because an unchanged close must leave the study's state alone and not
        // merely close to what it was.
        COMPARE_SERIES_EXACT(plot(run(QStringLiteral("Volatility Index"), repeated, three), QStringLiteral("Volatility")), expected);

        // With the fallbacks the first value comes at the twelfth processed bar, after an unchanged
        // close that does not count.
        std::vector<double> closes{10, 10};
        for (int i = 1; i < 14; ++i)
            closes.push_back(10 + (i % 3));
        const auto slow = plot(run(QStringLiteral("Volatility Index"), barsFromCloses(closes)), QStringLiteral("Volatility"));
        // Bar 1 repeats the first close and is not processed. The twelfth processed bar is then
        // bar 12, so bars 0 to 11 have no value.
        QVERIFY(std::all_of(slow.begin(), slow.begin() + 12, [](double v) { return std::isnan(v); }));
        QVERIFY(usable(slow[12]));
    }

    void pivotsAndTheYearWindowFollowTime()
    {
        // 22:30, 22:50, 23:10 and 23:30 UTC of one day and 00:10 of the next.
        const double day = 20000 * 86400.0;
        const std::vector<Bar> bars{candle(day + 81000, 10, 12, 9, 11), candle(day + 82200, 11, 13, 10, 12),
                                    candle(day + 83400, 12, 12.5, 11, 11.5), candle(day + 84600, 11.5, 14, 11, 13),
                                    candle(day + 87000, 13, 13.5, 12, 12.5)};
        const auto plain = run(QStringLiteral("Pivot Points Standard"), bars);
        // The first four bars have a high of 14, a low of 9 and a last close of 13, so the pivot
        // is 36 / 3 = 12. R1 is 2 * 12 - 9 = 15, R2 is 12 + 5 = 17 and S3 is 9 - 2 * (14 - 12) =
        // 5. The first day has no day before it and so no levels.
        const std::vector<double> levels{12, 15, 10, 17, 7, 20, 5};
        const QStringList names{QStringLiteral("Pivot"), QStringLiteral("R1"), QStringLiteral("S1"), QStringLiteral("R2"),
                                QStringLiteral("S2"),    QStringLiteral("R3"), QStringLiteral("S3")};
        QCOMPARE(plain.series().keys(), names);
        for (int k = 0; k < 7; ++k)
            COMPARE_SERIES(plot(plain, names[k]), (std::vector<double>{N, N, N, N, levels[std::size_t(k)]}));
        // An hour's offset turns the day at 23:00: the last three bars carry the first two bars' levels,
        // and the last day's own are never computed.
        const auto shifted = run(QStringLiteral("Pivot Points Standard"), bars, inputs({{"sessionOffsetSeconds", 3600}}));
        // High, low and last close of the first two bars alone, which the shift makes a day of
        // their own.
        const double p = (13 + 9 + 12) / 3.0;
        COMPARE_SERIES(plot(shifted, QStringLiteral("Pivot")), (std::vector<double>{N, N, p, p, p}));
        COMPARE_SERIES(plot(shifted, QStringLiteral("S3")), (std::vector<double>{N, N, 9 - 2 * (13 - p), 9 - 2 * (13 - p), 9 - 2 * (13 - p)}));

        // Exactly 364 days back is inside the window, one second more is not.
        const double year = 364 * 86400.0;
        // The last bar's window begins at 100 days and one second. The second bar misses it by
        // that second and takes its high of 8 along, which leaves 4; the low of 0.5 from day 364
        // is still inside.
        const std::vector<Bar> yearly{candle(0, 3, 9, 1, 3), candle(100 * 86400.0, 4, 8, 2, 4), candle(year, 3, 3, 0.5, 3),
                                      candle(year + 100 * 86400.0 + 1, 4, 4, 3, 4)};
        const auto range = run(QStringLiteral("52 Week High/Low"), yearly);
        COMPARE_SERIES_EXACT(plot(range, QStringLiteral("High")), (std::vector<double>{9, 9, 9, 4}));
        COMPARE_SERIES_EXACT(plot(range, QStringLiteral("Low")), (std::vector<double>{1, 1, 0.5, 0.5}));
    }
};

// The test class is declared in this source file, so its moc output has to be included at the end,
// after the complete class.
DEZ_TEST_APPLESS_MAIN(NativeStudyFallbackTest)
#include "native_study_fallback_test.moc"
