// The engine's own studies: hand-checked values for each family, and the studies that run several
// averages in one pass against the same formulas composed from the series kit.
#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_kit.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_test_support.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::chart;
using namespace dez::chart::series;
using namespace dez::chart::testing;

namespace {
// Marks a bar that must have no value. Expected lists use it for warm-up bars and for divisions
// that have nothing to divide by.
const double N = kNaN;

// Builds a new engine for each call, so no engine object is shared between two studies. With
// inputs and options left empty, the study runs on its own defaults, which several tests rely on.
NativeStudyResult run(const QString &name, const std::vector<Bar> &bars, const NativeNumericInputs &inputs = {},
                      const NativeStudyOptions &options = {})
{
    return NativeStudyEngine().calculate(name, bars, false, inputs, options);
}

// A plot name the result doesn't hold gives an empty vector instead of a null dereference, so a
// misspelt name shows up as a failed series comparison.
std::vector<double> plot(const NativeStudyResult &r, const char *name)
{
    const NativeSeries *s = r.series().find(QString::fromLatin1(name));
    return s ? s->toVector() : std::vector<double>{};
}

std::vector<double> plot(const char *study, const std::vector<Bar> &bars, const char *name,
                         const NativeNumericInputs &inputs = {})
{
    return plot(run(QString::fromLatin1(study), bars, inputs), name);
}

// The member order matters: columns() fills this struct by position, and all seven members share
// one type, so swapping two would still compile.
struct Columns {
    SeriesBuffer open, high, low, close, volume, median, typical;
};

// Splits the bars into one series per field for the reference formulas. Median is the middle of
// high and low, and typical is the mean of high, low and close.
Columns columns(const std::vector<Bar> &bars)
{
    std::vector<double> o, h, l, c, v, m, t;
    for (const Bar &b : bars) {
        o.push_back(b.open);
        h.push_back(b.high);
        l.push_back(b.low);
        c.push_back(b.close);
        v.push_back(b.volume);
        m.push_back((b.high + b.low) / 2);
        t.push_back((b.high + b.low + b.close) / 3);
    }
    return {SeriesBuffer(SeriesView(o)), SeriesBuffer(SeriesView(h)), SeriesBuffer(SeriesView(l)),
            SeriesBuffer(SeriesView(c)), SeriesBuffer(SeriesView(v)), SeriesBuffer(SeriesView(m)),
            SeriesBuffer(SeriesView(t))};
}

// Blanks the first bar of a true range, which has no previous close to measure from. An average
// over the result then starts one bar later. The buffer is taken by value, so the caller's series
// stays as it was.
SeriesBuffer withoutFirst(SeriesBuffer s)
{
    if (s.size() > 0)
        s[0] = N;
    return s;
}

// Builds bars whose open, high, low and close are all the given close, so only time, price and
// volume vary. The loop runs over times, so the other two lists must be at least as long.
std::vector<Bar> barsAt(const std::vector<double> &times, const std::vector<double> &closes,
                        const std::vector<double> &volumes)
{
    std::vector<Bar> out;
    for (std::size_t i = 0; i < times.size(); ++i)
        out.push_back(Bar{times[i], closes[i], closes[i], closes[i], closes[i], volumes[i]});
    return out;
}
// A bar of its own open, high, low, close and volume, a minute after the one before.
Bar candle(std::size_t i, double open, double high, double low, double close, double volume = 1)
{
    return Bar{1000.0 + 60.0 * double(i), open, high, low, close, volume};
}
} // namespace

// Qt Test keeps table cells as QVariant, so these types have to be declared before addColumn and
// QFETCH use them. The macro must stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(std::vector<dez::Bar>)
Q_DECLARE_METATYPE(dez::chart::NativeNumericInputs)

class NativeStudyFamiliesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void averagesStartWhereTheirWindowsAreComplete()
    {
        const auto bars = barsFromCloses({1, 2, 3, 4, 5});
        const NativeNumericInputs three{{QStringLiteral("length"), 3}};
        // Weights run 1, 2, 3 towards the newest bar: (2 + 2 x 3 + 3 x 4) / 6 = 20/6 on bar 3. The
        // window 1, 2, 3 is already complete on bar 2, but its value is withheld.
        COMPARE_SERIES(plot("Moving Average Weighted", bars, "WMA", three), (std::vector<double>{N, N, N, 20.0 / 6, 26.0 / 6}));
        COMPARE_SERIES(plot("Moving Average", bars, "MA", three), (std::vector<double>{N, N, 2, 3, 4}));
        // Seeded with the plain average of the first three closes, 2, then moved by 2 / (3 + 1) =
        // 0.5 of the gap: 2 + 0.5 x (4 - 2) = 3. On this straight line it equals the simple
        // average.
        COMPARE_SERIES(plot("Moving Average Exponential", bars, "EMA", three), (std::vector<double>{N, N, 2, 3, 4}));
        // Same seed of 2 as the exponential average, but each step closes only a third of the gap:
        // 2 + (4 - 2) / 3 = 2 2/3.
        COMPARE_SERIES(plot("Smoothed Moving Average", bars, "SMMA", three),
                       (std::vector<double>{N, N, 2, 2 + 2.0 / 3, 2 + 2.0 / 3 + (5 - (2 + 2.0 / 3)) / 3}));
        // A weighted basis also starts one bar late.
        const auto weighted = run(QStringLiteral("Bollinger Bands"), bars, three,
                                  {{QStringLiteral("averageType"), QStringLiteral("WMA")}});
        COMPARE_SERIES(plot(weighted, "Basis"), (std::vector<double>{N, N, N, 20.0 / 6, 26.0 / 6}));
    }

    void hullUsesHalfAndRootLengths()
    {
        const auto bars = randomBars(60);
        const auto c = columns(bars);
        // At length 1 the study must return the closes themselves, so the halved length may not
        // fall to an unusable zero.
        COMPARE_SERIES(plot("Hull Moving Average", bars, "HMA", {{QStringLiteral("length"), 1}}), values(c.close));
        // For length 9 the half length is cut down to 4 and the root is 3: twice the 4-bar average
        // less the 9-bar one, smoothed over 3 bars.
        const SeriesBuffer raw = zipSeries(wma(c.close, 4), wma(c.close, 9), [](double a, double b) { return 2 * a - b; });
        COMPARE_SERIES_EXACT(plot("Hull Moving Average", bars, "HMA", {{QStringLiteral("length"), 9}}), values(wma(raw, 3)));
    }

    void bollingerFamily()
    {
        const auto bars = barsFromCloses({1, 2, 3, 4, 5, 5, 5, 5});
        const NativeNumericInputs three{{QStringLiteral("length"), 3}};
        const auto bands = run(QStringLiteral("Bollinger Bands"), bars, three);
        // Three consecutive integers have a population deviation of sqrt((1 + 0 + 1) / 3), and the
        // default band width is two deviations. The windows ending on bars 2, 3 and 4 share this
        // value.
        const double d = 2 * std::sqrt(2.0 / 3);
        // QStringList compares in order, so this fixes the sequence of the plots as well as their
        // names.
        QCOMPARE(bands.series().keys(), (QStringList{QStringLiteral("Basis"), QStringLiteral("Upper"), QStringLiteral("Lower")}));
        QVERIFY(*bands.overlay());
        // On bar 5 the window is 4, 5, 5: mean 14/3, variance (4/9 + 1/9 + 1/9) / 3 = 2/9. The
        // last two windows are all 5, so both bands meet the basis.
        COMPARE_SERIES(plot(bands, "Upper"), (std::vector<double>{N, N, 2 + d, 3 + d, 4 + d, 14.0 / 3 + 2 * std::sqrt(2.0 / 9), 5, 5}));
        COMPARE_SERIES(plot(bands, "Lower"), (std::vector<double>{N, N, 2 - d, 3 - d, 4 - d, 14.0 / 3 - 2 * std::sqrt(2.0 / 9), 5, 5}));
        // Flat windows: %B has no range to divide by.
        const auto percent = run(QStringLiteral("Bollinger Bands %B"), bars, three);
        QVERIFY(!*percent.overlay());
        // %B is a fraction, not a percentage: (close - lower) / (upper - lower). On bar 2, d is
        // about 1.633, so (3 - 2 + 1.633) / 3.266 gives about 0.81. A close above the upper band
        // would exceed 1.
        COMPARE_SERIES(plot(percent, "%B"), (std::vector<double>{N, N, (3 - 2 + d) / (2 * d), (4 - 3 + d) / (2 * d),
                                                                 (5 - 4 + d) / (2 * d), (5 - (14.0 / 3 - 2 * std::sqrt(2.0 / 9))) / (4 * std::sqrt(2.0 / 9)), N, N}));
        // Width is the band distance as a percentage of the basis. The window 0, 0, 0 has a basis
        // of zero and so no value; 0, 0, 1 has mean 1/3 and variance 2/9, giving about 566.
        const auto width = plot("Bollinger Bands Width", barsFromCloses({0, 0, 0, 1}), "Width", three);
        COMPARE_SERIES(width, (std::vector<double>{N, N, N, 100 * 4 * std::sqrt(2.0 / 9) / (1.0 / 3)}));
    }

    void channelsAndEnvelopes()
    {
        const auto bars = randomBars(80);
        const auto c = columns(bars);
        const auto donchian = run(QStringLiteral("Price Channel"), bars, {{QStringLiteral("length"), 5}});
        // Upper comes first here and the basis second, unlike the Bollinger Bands order.
        QCOMPARE(donchian.series().keys(), (QStringList{QStringLiteral("Upper"), QStringLiteral("Basis"), QStringLiteral("Lower")}));
        // The window includes the current bar, so neither channel line can be crossed by the bar
        // it belongs to.
        COMPARE_SERIES_EXACT(plot(donchian, "Upper"), values(extreme(c.high, 5)));
        COMPARE_SERIES_EXACT(plot(donchian, "Lower"), values(extreme(c.low, 5, kLowest)));

        // The basis and the range average take separate lengths. They differ here, so a study that
        // used one length for both would fail.
        const NativeNumericInputs keltnerInputs{{QStringLiteral("length"), 4}, {QStringLiteral("atrLength"), 3}, {QStringLiteral("multiplier"), 1.5}};
        const auto keltner = run(QStringLiteral("Keltner Channels"), bars, keltnerInputs);
        const SeriesBuffer basis = exponential(c.close, 4);
        const SeriesBuffer spread = mapSeries(exponential(withoutFirst(trueRange(c.high, c.low, c.close)), 3, kWilder),
                                              [](double r) { return r * 1.5; });
        COMPARE_SERIES_EXACT(plot(keltner, "Basis"), values(basis));
        COMPARE_SERIES_EXACT(plot(keltner, "Upper"), values(add(basis, spread)));
        COMPARE_SERIES_EXACT(plot(keltner, "Lower"), values(sub(basis, spread)));
        // The range has no value on bar 0, so its first 3-bar average covers bars 1 to 3. The
        // bands therefore begin on bar 3, the same bar on which the 4-bar basis completes.
        QVERIFY(std::isnan(plot(keltner, "Upper")[2]));
        QVERIFY(usable(plot(keltner, "Upper")[3]));
        QVERIFY(usable(plot(keltner, "Basis")[3]));

        // A zero percentage is a valid input, not a request for the default: both lines must fall
        // exactly on the basis.
        const auto flat = run(QStringLiteral("Envelopes"), bars, {{QStringLiteral("percent"), 0}});
        COMPARE_SERIES_EXACT(plot(flat, "Upper"), plot(flat, "Basis"));
        COMPARE_SERIES_EXACT(plot(flat, "Lower"), plot(flat, "Basis"));
    }

    void crossesAndTheirDefaults()
    {
        const auto bars = randomBars(70);
        const auto c = columns(bars);
        // No inputs are passed, so this pins the defaults: a simple average of 9 against an
        // exponential one of 21.
        const auto mixed = run(QStringLiteral("MA with EMA Cross"), bars);
        COMPARE_SERIES_EXACT(plot(mixed, "Fast"), values(sma(c.close, 9)));
        COMPARE_SERIES_EXACT(plot(mixed, "Slow"), values(exponential(c.close, 21)));
        // Setting only the fast length must leave the slow one at its default of 21.
        const auto ema = run(QStringLiteral("EMA Cross"), bars, {{QStringLiteral("fast"), 4}});
        COMPARE_SERIES_EXACT(plot(ema, "Fast"), values(exponential(c.close, 4)));
        COMPARE_SERIES_EXACT(plot(ema, "Slow"), values(exponential(c.close, 21)));
    }

    void vwapRestartsEachSessionDay()
    {
        // 22:30, 22:50, 23:10 and 23:30 UTC of one day: with an hour's offset the day turns at 23:00.
        const double day = 20000 * 86400.0;
        const auto bars = barsAt({day + 81000, day + 82200, day + 83400, day + 84600}, {10, 20, 30, 40}, {1, 3, 2, 2});
        // The offset is added to the bar time before the day is taken: 83400 + 3600 passes 86400,
        // so the third bar opens a new session. Before it, (10 x 1 + 20 x 3) / 4 = 17.5; after it,
        // (30 x 2 + 40 x 2) / 4 = 35.
        COMPARE_SERIES(plot("VWAP", bars, "VWAP", {{QStringLiteral("sessionOffsetSeconds"), 3600}}),
                       (std::vector<double>{10, 17.5, 30, 35}));
        // Without an offset all four bars fall on one day and the sums keep growing: 130 / 6, then
        // 210 / 8.
        COMPARE_SERIES(plot("VWAP", bars, "VWAP"), (std::vector<double>{10, 17.5, 130.0 / 6, 210.0 / 8}));
        // With no volume traded there is nothing to weight by, so the result is empty and not the
        // price. The study still reports that it depends on volume.
        const auto quiet = barsAt({day, day + 60}, {10, 20}, {0, 0});
        COMPARE_SERIES(plot("VWAP", quiet, "VWAP"), (std::vector<double>{N, N}));
        QVERIFY(run(QStringLiteral("VWAP"), quiet).volumeDerived());
    }

    void momentumAndOscillators()
    {
        const auto bars = randomBars(120);
        const auto c = columns(bars);
        // Two changes need three bars, so values start on bar 2. With no losses the index is 100
        // and with no movement at all it is 50; neither case may end in a division by zero.
        COMPARE_SERIES(plot("Relative Strength Index", barsFromCloses({1, 2, 3, 4, 5}), "RSI", {{QStringLiteral("length"), 2}}),
                       (std::vector<double>{N, N, 100, 100, 100}));
        COMPARE_SERIES(plot("Relative Strength Index", barsFromCloses({3, 3, 3, 3}), "RSI", {{QStringLiteral("length"), 2}}),
                       (std::vector<double>{N, N, 50, 50}));

        const auto ao = plot("Awesome Oscillator", bars, "Awesome Oscillator");
        // The 34-bar average is first complete on bar 33, which decides where the oscillator
        // starts.
        QVERIFY(std::isnan(ao[32]));
        QCOMPARE(ao[33], sma(c.median, 5)[33] - sma(c.median, 34)[33]);

        // MACD: 12 - 26 of the closes, a 9-bar signal, and their difference.
        const SeriesBuffer macd = sub(exponential(c.close, 12), exponential(c.close, 26));
        const SeriesBuffer signal = exponential(macd, 9);
        const auto m = run(QStringLiteral("MACD"), bars);
        COMPARE_SERIES_EXACT(plot(m, "MACD"), values(macd));
        COMPARE_SERIES_EXACT(plot(m, "Signal"), values(signal));
        COMPARE_SERIES_EXACT(plot(m, "Histogram"), values(sub(macd, signal)));
        // The oscillator and signal averages are chosen separately by name. Using two different
        // types shows that neither option leaks into the other.
        const auto simple = run(QStringLiteral("MACD"), bars, {},
                                {{QStringLiteral("oscillatorMAType"), QStringLiteral("SMA")}, {QStringLiteral("signalLineMAType"), QStringLiteral("WMA")}});
        const SeriesBuffer simpleMacd = sub(sma(c.close, 12), sma(c.close, 26));
        COMPARE_SERIES_EXACT(plot(simple, "Signal"), values(movingAverage(simpleMacd, 9, u"WMA")));

        const SeriesBuffer e3 = exponential(exponential(exponential(c.close, 5), 5), 5);
        std::vector<double> trix(e3.size(), N);
        // TRIX is the percentage change of the triple average from one bar to the next. The first
        // bar with a triple average has nothing earlier to compare with and stays empty.
        for (std::size_t i = 1; i < e3.size(); ++i)
            trix[i] = usable(e3[i - 1]) ? 100 * (e3[i] / e3[i - 1] - 1) : N;
        COMPARE_SERIES_EXACT(plot("TRIX", bars, "TRIX", {{QStringLiteral("length"), 5}}), trix);

        const SeriesBuffer d = change(c.close);
        // Price changes smoothed over 25 and then 13 bars, divided by their absolute values
        // smoothed the same way. Since the numerator can't outgrow the denominator, the result
        // stays within -100 and 100.
        const SeriesBuffer tsi = ratio(exponential(exponential(d, 25), 13),
                                       exponential(exponential(mapSeries(d, [](double v) { return std::abs(v); }), 25), 13), 100);
        const auto t = run(QStringLiteral("SMI Ergodic Indicator/Oscillator"), bars);
        COMPARE_SERIES_EXACT(plot(t, "TSI"), values(tsi));
        COMPARE_SERIES_EXACT(plot(t, "Oscillator"), values(sub(tsi, exponential(tsi, 13))));

        // The price 11 bars back against the 20-bar average.
        const auto dpo = plot("Detrended Price Oscillator", bars, "DPO", {{QStringLiteral("length"), 20}});
        // The shift is half the length plus one: 20 / 2 + 1 = 11, so bar 40 uses the close of bar
        // 29. The average itself is not shifted, and is first complete on bar 19.
        QCOMPARE(dpo[40], c.close[29] - sma(c.close, 20)[40]);
        QVERIFY(std::isnan(dpo[18]));

        // A flat window has no direction.
        const auto flat = barsFromCloses({5, 5, 5, 5, 6});
        // The study divides net change by total change. Bars 2 and 3 see only zero changes and get
        // no value; bar 4 sees 0 and 1, so 100 x 1 / 1 = 100.
        COMPARE_SERIES(plot("Chande Momentum Oscillator", flat, "CMO", {{QStringLiteral("length"), 2}}),
                       (std::vector<double>{N, N, N, N, 100}));
    }

    void handCheckedValues_data()
    {
        // Column names and types must match the QFETCH lines in handCheckedValues(), and each row
        // must stream its cells in this order.
        QTest::addColumn<QString>("study");
        QTest::addColumn<QString>("plotName");
        QTest::addColumn<std::vector<Bar>>("bars");
        QTest::addColumn<NativeNumericInputs>("inputs");
        QTest::addColumn<std::vector<double>>("expected");
        const auto length = [](double n) { return NativeNumericInputs{{QStringLiteral("length"), n}}; };
        const auto row = [](const char *name, const char *study, const char *plotName, const std::vector<Bar> &bars,
                            const NativeNumericInputs &inputs, const std::vector<double> &expected) {
            QTest::newRow(name) << QString::fromLatin1(study) << QString::fromLatin1(plotName) << bars << inputs
                                << expected;
        };

        // A zero price two bars back gives no value, not an infinity.
        row("rate of change", "Rate Of Change", "ROC", barsFromCloses({10, 0, 5, 6, 4}), length(2), {N, N, -50, N, -20});
        // The gap between the averages as a percentage of the slow one: on bar 2, 100 x (2.5 - 2)
        // / 2 = 25, and on bar 3, 100 x (3.5 - 3) / 3 = 50/3.
        row("price oscillator", "Price Oscillator", "Oscillator", barsFromCloses({1, 2, 3, 4}),
            {{QStringLiteral("fast"), 2}, {QStringLiteral("slow"), 3}}, {N, N, 25, 50.0 / 3});
        // roc 2 + roc 1 = 400, 400, 100, weighted over two bars; the first full window is kept.
        row("coppock curve", "Coppock Curve", "Coppock", barsFromCloses({1, 2, 4, 8, 8}),
            {{QStringLiteral("longRoc"), 2}, {QStringLiteral("shortRoc"), 1}, {QStringLiteral("smoothing"), 2}},
            {N, N, N, 400, 200});
        // On medians i²: AO = 29i - 362.5, so AO less its 5-bar average is 2 x 29 from bar 37 on.
        std::vector<double> squares, accelerator(37, N);
        for (int i = 0; i < 40; ++i)
            squares.push_back(double(i) * i);
        // AO starts on bar 33 and its 5-bar average four bars later, so 37 empty bars and three
        // values make up the 40.
        accelerator.insert(accelerator.end(), {58, 58, 58});
        row("accelerator oscillator", "Accelerator Oscillator", "Accelerator Oscillator", barsFromCloses(squares), {},
            accelerator);
        // Closes above their opens: yes, no, yes, no.
        row("majority rule", "Majority Rule", "Majority",
            {candle(0, 1, 2, 1, 2), candle(1, 2, 2, 1, 1), candle(2, 1, 3, 1, 3), candle(3, 3, 3, 3, 3)}, length(3),
            {N, N, 200.0 / 3, 100.0 / 3});
        const double up = std::log(1.1), down = std::log(0.9);
        // Zero trend means the mean return isn't subtracted and the squares are divided by the
        // full count of 2. The returns go up, down, up, so both two-bar windows hold one of each
        // and give the same value.
        const double zeroTrend = 100 * std::sqrt((up * up + down * down) / 2 * 252);
        row("volatility zero trend", "Volatility Zero Trend Close-to-Close", "Volatility",
            barsFromCloses({100, 110, 99, 108.9}), length(2), {N, N, zeroTrend, zeroTrend});
        // Median change x range / volume x 10000; a bar without volume has no value.
        row("ease of movement", "Ease of Movement", "EMV",
            {candle(0, 9, 10, 8, 9, 1000), candle(1, 11, 12, 10, 11, 2000), candle(2, 10, 11, 9, 10, 0),
             candle(3, 12, 13, 11, 12, 4000)},
            length(1), {N, 20, N, 10});
        // Each close is weighted by its volume: (10 x 1 + 20 x 3) / 4 = 17.5. One bar without
        // volume drops out of the average, leaving 20; a window with no volume at all has no
        // value.
        row("vwma", "VWMA", "VWMA",
            {candle(0, 10, 10, 10, 10, 1), candle(1, 20, 20, 20, 20, 3), candle(2, 30, 30, 30, 30, 0),
             candle(3, 40, 40, 40, 40, 0)},
            length(2), {N, 17.5, 20, N});
        // The mean of open, high, low and close: (1 + 4 + 0.5 + 2.5) / 4 = 2.
        row("average price", "Average Price", "Average", {candle(0, 1, 4, 0.5, 2.5), candle(1, 3, 5, 1, 3)}, {},
            {2, 3});
        // The least-squares line through 1, 2, 4 ends at 23/6 with slope 1.5; through 2, 4, 8 at 23/3, slope 3.
        for (const char *study : {"Least Squares Moving Average", "Linear Regression Curve"})
            row(study, study, "Regression", barsFromCloses({1, 2, 4, 8}), length(3), {N, N, 23.0 / 6, 23.0 / 3});
        row("linear regression slope", "Linear Regression Slope", "Slope", barsFromCloses({1, 2, 4, 8}), length(3),
            {N, N, 1.5, 3});
        // Population deviation: the pair 3, 7 gives 2 (a sample one would give its square root of 8).
        row("standard deviation", "Standard Deviation", "Deviation", barsFromCloses({1, 3, 3, 7}), length(2),
            {N, 1, 0, 2});
    }

    // Qt Test calls this once for each row of handCheckedValues_data(), which it finds by the
    // _data suffix.
    void handCheckedValues()
    {
        QFETCH(QString, study);
        QFETCH(QString, plotName);
        QFETCH(std::vector<Bar>, bars);
        QFETCH(NativeNumericInputs, inputs);
        QFETCH(std::vector<double>, expected);
        const NativeStudyResult result = run(study, bars, inputs);
        const NativeSeries *series = result.series().find(plotName);
        // Stops here with the plot's name if the study doesn't produce it, since the next line
        // dereferences the pointer.
        QVERIFY2(series, qPrintable(plotName));
        COMPARE_SERIES(series->toVector(), expected);
    }

    void stochastics()
    {
        const auto bars = randomBars(90);
        const auto c = columns(bars);
        const SeriesBuffer raw = stochastic(c.close, c.high, c.low, 14);
        const auto plain = run(QStringLiteral("Stochastic"), bars);
        // %K smoothed over one bar is the raw stochastic, up to the rounding of the running sum.
        COMPARE_SERIES(plot(plain, "%K"), values(raw));
        // Composing through the same one-bar average repeats its rounding, so this comparison can
        // be exact where the one against the raw series can't.
        COMPARE_SERIES_EXACT(plot(plain, "%K"), values(sma(raw, 1)));
        COMPARE_SERIES_EXACT(plot(plain, "%D"), values(sma(sma(raw, 1), 3)));
        // Williams %R is the raw stochastic moved down by 100, so it runs from -100 at the
        // window's low to 0 at its high.
        COMPARE_SERIES(plot("Williams %R", bars, "%R"), values(mapSeries(raw, [](double v) { return v - 100; })));

        const SeriesBuffer r = rsi(c.close, 14);
        // The RSI serves as close, high and low at once, so the stochastic places it within its
        // own 14-bar range. Here %K is smoothed over 3 bars by default, against 1 in the plain
        // study.
        const SeriesBuffer k = sma(stochastic(r, r, r, 14), 3);
        const auto stochRsi = run(QStringLiteral("Stochastic RSI"), bars);
        COMPARE_SERIES_EXACT(plot(stochRsi, "%K"), values(k));
        COMPARE_SERIES_EXACT(plot(stochRsi, "%D"), values(sma(k, 3)));

        // Bars of one price: no range, no value (not 0 or 50).
        const auto flat = barsFromCloses({4, 4, 4});
        const NativeNumericInputs two{{QStringLiteral("length"), 2}};
        COMPARE_SERIES(plot("Stochastic", flat, "%K", two), (std::vector<double>{N, N, N}));
        COMPARE_SERIES(plot("Williams %R", flat, "%R", two), (std::vector<double>{N, N, N}));
        // Hand-checked: close 3 within the 2-bar range 1..4.
        const std::vector<Bar> two_bars{{1000, 2, 2, 1, 2, 1}, {1060, 3, 4, 3, 3, 1}};
        COMPARE_SERIES(plot("Stochastic", two_bars, "%K", two), (std::vector<double>{N, 100.0 * 2 / 3}));
    }

    void volatility()
    {
        const auto bars = randomBars(100);
        const auto c = columns(bars);
        const NativeNumericInputs one{{QStringLiteral("length"), 1}};
        // A length of 1 must leave these studies empty on every bar. The usual choppiness formula,
        // for one, divides by the logarithm of the length, which is zero here.
        for (const char *study : {"Choppiness Index", "Historical Volatility"}) {
            const auto r = run(QString::fromLatin1(study), bars, one);
            const auto v = r.series().begin()->second;
            QVERIFY2(std::all_of(v.begin(), v.end(), [](double x) { return std::isnan(x); }), study);
        }
        COMPARE_SERIES_EXACT(plot("Average True Range", bars, "ATR"),
                             values(exponential(withoutFirst(trueRange(c.high, c.low, c.close)), 14, kWilder)));
        // With bar 0 blanked, the first 14 ranges are bars 1 to 14, so the first value falls on
        // bar 14 and not 13.
        QVERIFY(std::isnan(plot("Average True Range", bars, "ATR")[13]));
        QVERIFY(usable(plot("Average True Range", bars, "ATR")[14]));
        const SeriesBuffer range = sub(c.high, c.low);
        const SeriesBuffer e = exponential(range, 14);
        const auto chaikin = plot("Chaikin Volatility", bars, "Volatility");
        // The smoothed high-low range against its own value 10 bars earlier, as a percentage
        // change.
        QCOMPARE(chaikin[40], 100 * (e[40] / e[30] - 1));
        const SeriesBuffer e1 = exponential(range, 9);
        COMPARE_SERIES_EXACT(plot("Mass Index", bars, "Mass"), values(rollingSum(ratio(e1, exponential(e1, 9)), 25)));
        // Log returns, sample deviation, annualised by the square root of 252.
        const auto hv = plot("Volatility Close-to-Close", barsFromCloses({100, 110, 99, 108.9}), "Volatility",
                             {{QStringLiteral("length"), 3}});
        const double g1 = std::log(1.1), g2 = std::log(0.9), g3 = std::log(1.1);
        const double mean = (g1 + g2 + g3) / 3;
        // The mean is subtracted and the squares are divided by one less than the count, 2 for
        // three returns. The zero-trend study in the table does neither.
        const double sd = std::sqrt(((g1 - mean) * (g1 - mean) + (g2 - mean) * (g2 - mean) + (g3 - mean) * (g3 - mean)) / 2);
        COMPARE_SERIES(hv, (std::vector<double>{N, N, N, sd * 100 * std::sqrt(252.0)}));
    }

    void volumeStudies()
    {
        // The two running totals begin differently: on balance volume starts at 0 on the first
        // bar, while price volume trend has no value until there is a previous close.
        QCOMPARE(plot("On Balance Volume", barsFromCloses({5}), "OBV"), std::vector<double>{0});
        COMPARE_SERIES(plot("Price Volume Trend", barsFromCloses({5}), "PVT"), (std::vector<double>{N}));
        const auto bars = barsAt({1000, 1060, 1120, 1180}, {1, 2, 2, 1}, {10, 20, 30, 40});
        // A rise adds the bar's volume, a fall subtracts it and an unchanged close leaves the
        // total alone: 0, 0 + 20, 20, 20 - 40.
        QCOMPARE(plot("On Balance Volume", bars, "OBV"), (std::vector<double>{0, 20, 20, -20}));
        // Volume is scaled by the relative price change: 20 x (2 - 1) / 1 = 20, then 40 x (1 - 2)
        // / 2 = -20 brings the total back to 0.
        COMPARE_SERIES(plot("Price Volume Trend", bars, "PVT"), (std::vector<double>{N, 20, 20, 0}));

        // Net volume follows each bar's close against its own open.
        const std::vector<Bar> candles{{1000, 5, 6, 4, 6, 10}, {1060, 7, 7, 5, 6, 20}, {1120, 6, 6, 6, 6, 30}};
        QCOMPARE(plot("Net Volume", candles, "Net volume"), (std::vector<double>{10, -20, 0}));
        const auto bop = plot("Balance of Power", candles, "BOP");
        // Close less open over high less low: (6 - 5) / (6 - 4) = 0.5. The last candle has no
        // range, so it has no value.
        COMPARE_SERIES(bop, (std::vector<double>{0.5, -0.5, N}));

        // Typical prices that only rise give 100; flat ones 50.
        const NativeNumericInputs two{{QStringLiteral("length"), 2}};
        COMPARE_SERIES(plot("Money Flow Index", barsFromCloses({1, 2, 3, 4}), "MFI", two), (std::vector<double>{N, N, 100, 100}));
        COMPARE_SERIES(plot("Money Flow Index", barsFromCloses({2, 2, 2}), "MFI", two), (std::vector<double>{N, N, 50}));

        const auto random = randomBars(120);
        const auto c = columns(random);
        // Filled by position: the close goes in twice, once ahead of the open and again after the
        // low. Two members are left empty.
        const NativeStudyFrame frame{random, {}, {}, c.close, c.open, c.high, c.low, c.close, c.volume, c.median, c.typical};
        const SeriesBuffer a = cumulative(moneyFlow(frame));
        COMPARE_SERIES_EXACT(plot("Accumulation/Distribution", random, "AD"), values(a));
        // Both this oscillator and the line above come from the same running total; here its
        // 10-bar average is taken from its 3-bar one.
        COMPARE_SERIES_EXACT(plot("Chaikin Oscillator", random, "Chaikin"), values(sub(exponential(a, 3), exponential(a, 10))));
        COMPARE_SERIES_EXACT(plot("Elder's Force Index", random, "Force"),
                             values(exponential(zipSeries(change(c.close), c.volume, std::multiplies<>()), 14)));
        const SeriesBuffer fast = exponential(c.volume, 5), slow = exponential(c.volume, 10);
        COMPARE_SERIES(plot("Volume Oscillator", random, "Volume oscillator"), values(ratio(sub(fast, slow), slow, 100)));
        // Money flow and volume are summed over the window first and divided once, which differs
        // from averaging each bar's own ratio.
        COMPARE_SERIES_EXACT(plot("Chaikin Money Flow", random, "CMF"),
                             values(ratio(rollingSum(moneyFlow(frame), 14), rollingSum(c.volume, 14))));
        const auto obv = run(QStringLiteral("On Balance Volume"), random);
        QVERIFY(obv.volumeDerived());
        QVERIFY(!*obv.overlay());
        // This study uses prices alone, so it must not be marked as depending on volume.
        QVERIFY(!run(QStringLiteral("Balance of Power"), random).volumeDerived());
    }

    void multiPassFormulasMatchTheirComposition()
    {
        const auto bars = randomBars(400, 11);
        const auto c = columns(bars);
        // Each average runs over the one before it, so each stage starts later: bars 6, 12 and 18
        // for length 7. DEMA begins with e2 and TEMA with e3.
        const SeriesBuffer e1 = exponential(c.close, 7), e2 = exponential(e1, 7), e3 = exponential(e2, 7);
        const NativeNumericInputs seven{{QStringLiteral("length"), 7}};
        COMPARE_SERIES_EXACT(plot("Double EMA", bars, "DEMA", seven),
                             values(zipSeries(e1, e2, [](double a, double b) { return 2 * a - b; })));
        std::vector<double> tema;
        // Keep the order of these operations. The comparison is exact, and an equal form such as 3
        // * (e1 - e2) + e3 can round differently in the last bit.
        for (std::size_t i = 0; i < e1.size(); ++i)
            tema.push_back(3 * e1[i] - 3 * e2[i] + e3[i]);
        COMPARE_SERIES_EXACT(plot("Moving Average Triple", bars, "TEMA", seven), tema);
    }
};

// The Q_OBJECT class is defined in a source file, so its moc file has to be included after it;
// without that the meta-object code would be missing at link time.
DEZ_TEST_APPLESS_MAIN(NativeStudyFamiliesTest)
#include "native_study_families_test.moc"
