// The engine's own studies: hand-checked values for each family, and the studies that run several
// averages in one pass against the same formulas composed from the series kit.
#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_kit.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_test_support.h"

#include <QtTest>

using namespace dez;
using namespace dez::chart;
using namespace dez::chart::series;
using namespace dez::chart::testing;

namespace {
const double N = kNaN;

NativeStudyResult run(const QString &name, const std::vector<Bar> &bars, const NativeNumericInputs &inputs = {},
                      const NativeStudyOptions &options = {})
{
    return NativeStudyEngine().calculate(name, bars, false, inputs, options);
}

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

struct Columns {
    SeriesBuffer open, high, low, close, volume, median, typical;
};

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

SeriesBuffer withoutFirst(SeriesBuffer s)
{
    if (s.size() > 0)
        s[0] = N;
    return s;
}

std::vector<Bar> barsAt(const std::vector<double> &times, const std::vector<double> &closes,
                        const std::vector<double> &volumes)
{
    std::vector<Bar> out;
    for (std::size_t i = 0; i < times.size(); ++i)
        out.push_back(Bar{times[i], closes[i], closes[i], closes[i], closes[i], volumes[i]});
    return out;
}
} // namespace

class NativeStudyFamiliesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void averagesStartWhereTheirWindowsAreComplete()
    {
        const auto bars = barsFromCloses({1, 2, 3, 4, 5});
        const NativeNumericInputs three{{QStringLiteral("length"), 3}};
        COMPARE_SERIES(plot("Moving Average Weighted", bars, "WMA", three), (std::vector<double>{N, N, N, 20.0 / 6, 26.0 / 6}));
        COMPARE_SERIES(plot("Moving Average", bars, "MA", three), (std::vector<double>{N, N, 2, 3, 4}));
        COMPARE_SERIES(plot("Moving Average Exponential", bars, "EMA", three), (std::vector<double>{N, N, 2, 3, 4}));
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
        COMPARE_SERIES(plot("Hull Moving Average", bars, "HMA", {{QStringLiteral("length"), 1}}), values(c.close));
        const SeriesBuffer raw = zipSeries(wma(c.close, 4), wma(c.close, 9), [](double a, double b) { return 2 * a - b; });
        COMPARE_SERIES_EXACT(plot("Hull Moving Average", bars, "HMA", {{QStringLiteral("length"), 9}}), values(wma(raw, 3)));
    }

    void bollingerFamily()
    {
        const auto bars = barsFromCloses({1, 2, 3, 4, 5, 5, 5, 5});
        const NativeNumericInputs three{{QStringLiteral("length"), 3}};
        const auto bands = run(QStringLiteral("Bollinger Bands"), bars, three);
        const double d = 2 * std::sqrt(2.0 / 3);
        QCOMPARE(bands.series().keys(), (QStringList{QStringLiteral("Basis"), QStringLiteral("Upper"), QStringLiteral("Lower")}));
        QVERIFY(*bands.overlay());
        COMPARE_SERIES(plot(bands, "Upper"), (std::vector<double>{N, N, 2 + d, 3 + d, 4 + d, 14.0 / 3 + 2 * std::sqrt(2.0 / 9), 5, 5}));
        COMPARE_SERIES(plot(bands, "Lower"), (std::vector<double>{N, N, 2 - d, 3 - d, 4 - d, 14.0 / 3 - 2 * std::sqrt(2.0 / 9), 5, 5}));
        // Flat windows: %B has no range to divide by.
        const auto percent = run(QStringLiteral("Bollinger Bands %B"), bars, three);
        QVERIFY(!*percent.overlay());
        COMPARE_SERIES(plot(percent, "%B"), (std::vector<double>{N, N, (3 - 2 + d) / (2 * d), (4 - 3 + d) / (2 * d),
                                                                 (5 - 4 + d) / (2 * d), (5 - (14.0 / 3 - 2 * std::sqrt(2.0 / 9))) / (4 * std::sqrt(2.0 / 9)), N, N}));
        const auto width = plot("Bollinger Bands Width", barsFromCloses({0, 0, 0, 1}), "Width", three);
        COMPARE_SERIES(width, (std::vector<double>{N, N, N, 100 * 4 * std::sqrt(2.0 / 9) / (1.0 / 3)}));
    }

    void channelsAndEnvelopes()
    {
        const auto bars = randomBars(80);
        const auto c = columns(bars);
        const auto donchian = run(QStringLiteral("Price Channel"), bars, {{QStringLiteral("length"), 5}});
        QCOMPARE(donchian.series().keys(), (QStringList{QStringLiteral("Upper"), QStringLiteral("Basis"), QStringLiteral("Lower")}));
        COMPARE_SERIES_EXACT(plot(donchian, "Upper"), values(extreme(c.high, 5)));
        COMPARE_SERIES_EXACT(plot(donchian, "Lower"), values(extreme(c.low, 5, kLowest)));

        const NativeNumericInputs keltnerInputs{{QStringLiteral("length"), 4}, {QStringLiteral("atrLength"), 3}, {QStringLiteral("multiplier"), 1.5}};
        const auto keltner = run(QStringLiteral("Keltner Channels"), bars, keltnerInputs);
        const SeriesBuffer basis = exponential(c.close, 4);
        const SeriesBuffer spread = mapSeries(exponential(withoutFirst(trueRange(c.high, c.low, c.close)), 3, kWilder),
                                              [](double r) { return r * 1.5; });
        COMPARE_SERIES_EXACT(plot(keltner, "Basis"), values(basis));
        COMPARE_SERIES_EXACT(plot(keltner, "Upper"), values(add(basis, spread)));
        COMPARE_SERIES_EXACT(plot(keltner, "Lower"), values(sub(basis, spread)));
        QVERIFY(std::isnan(plot(keltner, "Upper")[2]));
        QVERIFY(usable(plot(keltner, "Upper")[3]));
        QVERIFY(usable(plot(keltner, "Basis")[3]));

        const auto flat = run(QStringLiteral("Envelopes"), bars, {{QStringLiteral("percent"), 0}});
        COMPARE_SERIES_EXACT(plot(flat, "Upper"), plot(flat, "Basis"));
        COMPARE_SERIES_EXACT(plot(flat, "Lower"), plot(flat, "Basis"));
    }

    void crossesAndTheirDefaults()
    {
        const auto bars = randomBars(70);
        const auto c = columns(bars);
        const auto mixed = run(QStringLiteral("MA with EMA Cross"), bars);
        COMPARE_SERIES_EXACT(plot(mixed, "Fast"), values(sma(c.close, 9)));
        COMPARE_SERIES_EXACT(plot(mixed, "Slow"), values(exponential(c.close, 21)));
        const auto ema = run(QStringLiteral("EMA Cross"), bars, {{QStringLiteral("fast"), 4}});
        COMPARE_SERIES_EXACT(plot(ema, "Fast"), values(exponential(c.close, 4)));
        COMPARE_SERIES_EXACT(plot(ema, "Slow"), values(exponential(c.close, 21)));
    }

    void vwapRestartsEachSessionDay()
    {
        // 22:30, 22:50, 23:10 and 23:30 UTC of one day: with an hour's offset the day turns at 23:00.
        const double day = 20000 * 86400.0;
        const auto bars = barsAt({day + 81000, day + 82200, day + 83400, day + 84600}, {10, 20, 30, 40}, {1, 3, 2, 2});
        COMPARE_SERIES(plot("VWAP", bars, "VWAP", {{QStringLiteral("sessionOffsetSeconds"), 3600}}),
                       (std::vector<double>{10, 17.5, 30, 35}));
        COMPARE_SERIES(plot("VWAP", bars, "VWAP"), (std::vector<double>{10, 17.5, 130.0 / 6, 210.0 / 8}));
        const auto quiet = barsAt({day, day + 60}, {10, 20}, {0, 0});
        COMPARE_SERIES(plot("VWAP", quiet, "VWAP"), (std::vector<double>{N, N}));
        QVERIFY(run(QStringLiteral("VWAP"), quiet).volumeDerived());
    }

    void momentumAndOscillators()
    {
        const auto bars = randomBars(120);
        const auto c = columns(bars);
        COMPARE_SERIES(plot("Relative Strength Index", barsFromCloses({1, 2, 3, 4, 5}), "RSI", {{QStringLiteral("length"), 2}}),
                       (std::vector<double>{N, N, 100, 100, 100}));
        COMPARE_SERIES(plot("Relative Strength Index", barsFromCloses({3, 3, 3, 3}), "RSI", {{QStringLiteral("length"), 2}}),
                       (std::vector<double>{N, N, 50, 50}));

        const auto ao = plot("Awesome Oscillator", bars, "Awesome Oscillator");
        QVERIFY(std::isnan(ao[32]));
        QCOMPARE(ao[33], sma(c.median, 5)[33] - sma(c.median, 34)[33]);

        // MACD: 12 - 26 of the closes, a 9-bar signal, and their difference.
        const SeriesBuffer macd = sub(exponential(c.close, 12), exponential(c.close, 26));
        const SeriesBuffer signal = exponential(macd, 9);
        const auto m = run(QStringLiteral("MACD"), bars);
        COMPARE_SERIES_EXACT(plot(m, "MACD"), values(macd));
        COMPARE_SERIES_EXACT(plot(m, "Signal"), values(signal));
        COMPARE_SERIES_EXACT(plot(m, "Histogram"), values(sub(macd, signal)));
        const auto simple = run(QStringLiteral("MACD"), bars, {},
                                {{QStringLiteral("oscillatorMAType"), QStringLiteral("SMA")}, {QStringLiteral("signalLineMAType"), QStringLiteral("WMA")}});
        const SeriesBuffer simpleMacd = sub(sma(c.close, 12), sma(c.close, 26));
        COMPARE_SERIES_EXACT(plot(simple, "Signal"), values(movingAverage(simpleMacd, 9, u"WMA")));

        const SeriesBuffer e3 = exponential(exponential(exponential(c.close, 5), 5), 5);
        std::vector<double> trix(e3.size(), N);
        for (std::size_t i = 1; i < e3.size(); ++i)
            trix[i] = usable(e3[i - 1]) ? 100 * (e3[i] / e3[i - 1] - 1) : N;
        COMPARE_SERIES_EXACT(plot("TRIX", bars, "TRIX", {{QStringLiteral("length"), 5}}), trix);

        const SeriesBuffer d = change(c.close);
        const SeriesBuffer tsi = ratio(exponential(exponential(d, 25), 13),
                                       exponential(exponential(mapSeries(d, [](double v) { return std::abs(v); }), 25), 13), 100);
        const auto t = run(QStringLiteral("SMI Ergodic Indicator/Oscillator"), bars);
        COMPARE_SERIES_EXACT(plot(t, "TSI"), values(tsi));
        COMPARE_SERIES_EXACT(plot(t, "Oscillator"), values(sub(tsi, exponential(tsi, 13))));

        // The price 11 bars back against the 20-bar average.
        const auto dpo = plot("Detrended Price Oscillator", bars, "DPO", {{QStringLiteral("length"), 20}});
        QCOMPARE(dpo[40], c.close[29] - sma(c.close, 20)[40]);
        QVERIFY(std::isnan(dpo[18]));

        // A flat window has no direction.
        const auto flat = barsFromCloses({5, 5, 5, 5, 6});
        COMPARE_SERIES(plot("Chande Momentum Oscillator", flat, "CMO", {{QStringLiteral("length"), 2}}),
                       (std::vector<double>{N, N, N, N, 100}));
    }

    void stochastics()
    {
        const auto bars = randomBars(90);
        const auto c = columns(bars);
        const SeriesBuffer raw = stochastic(c.close, c.high, c.low, 14);
        const auto plain = run(QStringLiteral("Stochastic"), bars);
        // %K smoothed over one bar is the raw stochastic, up to the rounding of the running sum.
        COMPARE_SERIES(plot(plain, "%K"), values(raw));
        COMPARE_SERIES_EXACT(plot(plain, "%K"), values(sma(raw, 1)));
        COMPARE_SERIES_EXACT(plot(plain, "%D"), values(sma(sma(raw, 1), 3)));
        COMPARE_SERIES(plot("Williams %R", bars, "%R"), values(mapSeries(raw, [](double v) { return v - 100; })));

        const SeriesBuffer r = rsi(c.close, 14);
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
        for (const char *study : {"Choppiness Index", "Historical Volatility"}) {
            const auto r = run(QString::fromLatin1(study), bars, one);
            const auto v = r.series().begin()->second;
            QVERIFY2(std::all_of(v.begin(), v.end(), [](double x) { return std::isnan(x); }), study);
        }
        COMPARE_SERIES_EXACT(plot("Average True Range", bars, "ATR"),
                             values(exponential(withoutFirst(trueRange(c.high, c.low, c.close)), 14, kWilder)));
        QVERIFY(std::isnan(plot("Average True Range", bars, "ATR")[13]));
        QVERIFY(usable(plot("Average True Range", bars, "ATR")[14]));
        const SeriesBuffer range = sub(c.high, c.low);
        const SeriesBuffer e = exponential(range, 14);
        const auto chaikin = plot("Chaikin Volatility", bars, "Volatility");
        QCOMPARE(chaikin[40], 100 * (e[40] / e[30] - 1));
        const SeriesBuffer e1 = exponential(range, 9);
        COMPARE_SERIES_EXACT(plot("Mass Index", bars, "Mass"), values(rollingSum(ratio(e1, exponential(e1, 9)), 25)));
        // Log returns, sample deviation, annualised by the square root of 252.
        const auto hv = plot("Volatility Close-to-Close", barsFromCloses({100, 110, 99, 108.9}), "Volatility",
                             {{QStringLiteral("length"), 3}});
        const double g1 = std::log(1.1), g2 = std::log(0.9), g3 = std::log(1.1);
        const double mean = (g1 + g2 + g3) / 3;
        const double sd = std::sqrt(((g1 - mean) * (g1 - mean) + (g2 - mean) * (g2 - mean) + (g3 - mean) * (g3 - mean)) / 2);
        COMPARE_SERIES(hv, (std::vector<double>{N, N, N, sd * 100 * std::sqrt(252.0)}));
    }

    void volumeStudies()
    {
        QCOMPARE(plot("On Balance Volume", barsFromCloses({5}), "OBV"), std::vector<double>{0});
        COMPARE_SERIES(plot("Price Volume Trend", barsFromCloses({5}), "PVT"), (std::vector<double>{N}));
        const auto bars = barsAt({1000, 1060, 1120, 1180}, {1, 2, 2, 1}, {10, 20, 30, 40});
        QCOMPARE(plot("On Balance Volume", bars, "OBV"), (std::vector<double>{0, 20, 20, -20}));
        COMPARE_SERIES(plot("Price Volume Trend", bars, "PVT"), (std::vector<double>{N, 20, 20, 0}));

        // Net volume follows each bar's close against its own open.
        const std::vector<Bar> candles{{1000, 5, 6, 4, 6, 10}, {1060, 7, 7, 5, 6, 20}, {1120, 6, 6, 6, 6, 30}};
        QCOMPARE(plot("Net Volume", candles, "Net volume"), (std::vector<double>{10, -20, 0}));
        const auto bop = plot("Balance of Power", candles, "BOP");
        COMPARE_SERIES(bop, (std::vector<double>{0.5, -0.5, N}));

        // Typical prices that only rise give 100; flat ones 50.
        const NativeNumericInputs two{{QStringLiteral("length"), 2}};
        COMPARE_SERIES(plot("Money Flow Index", barsFromCloses({1, 2, 3, 4}), "MFI", two), (std::vector<double>{N, N, 100, 100}));
        COMPARE_SERIES(plot("Money Flow Index", barsFromCloses({2, 2, 2}), "MFI", two), (std::vector<double>{N, N, 50}));

        const auto random = randomBars(120);
        const auto c = columns(random);
        const NativeStudyFrame frame{random, {}, {}, c.close, c.open, c.high, c.low, c.close, c.volume, c.median, c.typical};
        const SeriesBuffer a = cumulative(moneyFlow(frame));
        COMPARE_SERIES_EXACT(plot("Accumulation/Distribution", random, "AD"), values(a));
        COMPARE_SERIES_EXACT(plot("Chaikin Oscillator", random, "Chaikin"), values(sub(exponential(a, 3), exponential(a, 10))));
        COMPARE_SERIES_EXACT(plot("Elder's Force Index", random, "Force"),
                             values(exponential(zipSeries(change(c.close), c.volume, std::multiplies<>()), 14)));
        const SeriesBuffer fast = exponential(c.volume, 5), slow = exponential(c.volume, 10);
        COMPARE_SERIES(plot("Volume Oscillator", random, "Volume oscillator"), values(ratio(sub(fast, slow), slow, 100)));
        COMPARE_SERIES_EXACT(plot("Chaikin Money Flow", random, "CMF"),
                             values(ratio(rollingSum(moneyFlow(frame), 14), rollingSum(c.volume, 14))));
        const auto obv = run(QStringLiteral("On Balance Volume"), random);
        QVERIFY(obv.volumeDerived());
        QVERIFY(!*obv.overlay());
        QVERIFY(!run(QStringLiteral("Balance of Power"), random).volumeDerived());
    }

    void multiPassFormulasMatchTheirComposition()
    {
        const auto bars = randomBars(400, 11);
        const auto c = columns(bars);
        const SeriesBuffer e1 = exponential(c.close, 7), e2 = exponential(e1, 7), e3 = exponential(e2, 7);
        const NativeNumericInputs seven{{QStringLiteral("length"), 7}};
        COMPARE_SERIES_EXACT(plot("Double EMA", bars, "DEMA", seven),
                             values(zipSeries(e1, e2, [](double a, double b) { return 2 * a - b; })));
        std::vector<double> tema;
        for (std::size_t i = 0; i < e1.size(); ++i)
            tema.push_back(3 * e1[i] - 3 * e2[i] + e3[i]);
        COMPARE_SERIES_EXACT(plot("Moving Average Triple", bars, "TEMA", seven), tema);
    }
};

QTEST_APPLESS_MAIN(NativeStudyFamiliesTest)
#include "native_study_families_test.moc"
