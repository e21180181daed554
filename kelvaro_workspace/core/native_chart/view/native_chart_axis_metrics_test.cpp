/*
 * Checks nativeChartAxisMetrics with a measurer of fixed character and line sizes, so the expected
 * pixels do not depend on installed fonts. The table test covers the axis sizes and label counts
 * for several canvases. The other tests cover tall texts, the cap on measured samples and the
 * sizes that must throw.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_axis_metrics.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {

// Every character is half the text size wide; a line is 1.2 × the size high unless a text holds
// a line break, which makes it two lines high.
class FixedMeasurer final : public NativeChartTextMeasurer {
public:
    // Mutable because measure() is const but has to log each text; the tests read it to see which
    // samples were measured.
    mutable QStringList measured;
    QSizeF measure(const QString &text, double size) const override
    {
        measured.append(text);
        return {0.5 * size * double(text.size()), 1.2 * size * (text.contains(u'\n') ? 2 : 1)};
    }
};

NativeChartAppearance withTextSize(double size)
{
    NativeChartAppearance::Settings s;
    s.textSize = size;
    return NativeChartAppearance(s);
}

} // namespace

class NativeChartAxisMetricsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void axesAreSizedFromTheirTexts_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QStringList>("prices");
        QTest::addColumn<double>("axisWidth");
        QTest::addColumn<double>("timeHeight");
        QTest::addColumn<int>("priceLabels");
        QTest::addColumn<int>("timeLabels");
        // at size 12 a character is 6 wide and a line 14.4 high; "00:00" is 30 wide
        QTest::newRow("usual canvas") << QSizeF(1000, 600) << QStringList{QStringLiteral("1.23456")} << 78.0 << 36.0
                                      << 13 << 11;
        // Twenty characters of 6 pixels plus 12 of padding give 120 + 12 = 132, beyond the minimum
        // of 78.
        QTest::newRow("wide price") << QSizeF(1000, 600) << QStringList(1, QString(20, u'9')) << 132.0 << 36.0
                                    << 13 << 11;
        // The canvas limits the axis to 0.45 × 100 = 45. The plot keeps 55 pixels, and floor(55 /
        // (30 + 16)) leaves one time label.
        QTest::newRow("narrow canvas") << QSizeF(100, 600) << QStringList{QStringLiteral("1.2")} << 45.0 << 36.0 << 13
                                       << 1;
        // The time axis is cut to 50 - 0.4 × 50 = 30. The remaining 20 pixels are less than one
        // 22.4 pixel row, so the count is raised from 0 to 1.
        QTest::newRow("low canvas") << QSizeF(1000, 50) << QStringList{QStringLiteral("1.2")} << 78.0 << 30.0 << 1
                                    << 11;
        QTest::newRow("no prices: 0.00 decides") << QSizeF(1000, 600) << QStringList{} << 78.0 << 36.0 << 13 << 11;
        // Neither label count hits its limit here: the plot is 322 × 84, which gives floor(322 /
        // 46) = 7 and floor(84 / 22.4) = 3.
        QTest::newRow("few rows") << QSizeF(400, 120) << QStringList{QStringLiteral("1.2")} << 78.0 << 36.0 << 3
                                  << 7;
    }
    void axesAreSizedFromTheirTexts()
    {
        QFETCH(QSizeF, size);
        QFETCH(QStringList, prices);
        QFETCH(double, axisWidth);
        QFETCH(double, timeHeight);
        QFETCH(int, priceLabels);
        QFETCH(int, timeLabels);
        FixedMeasurer measurer;
        const auto m = nativeChartAxisMetrics(withTextSize(12), prices, size, {QStringLiteral("23:59")}, measurer);
        QCOMPARE(m.axisWidth, axisWidth);
        QCOMPARE(m.timeHeight, timeHeight);
        QCOMPARE(m.priceLabelCount, priceLabels);
        QCOMPARE(m.timeLabelCount, timeLabels);
        QCOMPARE(m.priceLabelWidth, std::max(axisWidth - 12, 1.0));
        QCOMPARE(m.labelHeight, 14.4 + 6);
        QCOMPARE(m.timeLabelWidth, 30.0);
        // The axis width alone would not prove the fallback, since 4 characters need 24 + 12 = 36
        // pixels and the minimum of 78 wins anyway.
        if (prices.isEmpty())
            QVERIFY(measurer.measured.contains(QStringLiteral("0.00")));
    }

    // Two lines at size 10 are 24 high, so the label height becomes 30, while 24 + 12 just equals
    // the minimum time height of 36. The empty time list also forces the "00:00" sample.
    void aTallSampleRaisesTheLineHeight()
    {
        FixedMeasurer measurer;
        const auto m = nativeChartAxisMetrics(withTextSize(10), {QStringLiteral("1\n2")}, QSizeF(1000, 600), {},
                                              measurer);
        QCOMPARE(m.labelHeight, 24.0 + 6);
        QCOMPARE(m.timeHeight, 36.0);
        QVERIFY(measurer.measured.contains(QStringLiteral("00:00")));
    }

    void onlyTheFirstThirtyTwoSamplesOfEachListAreMeasured()
    {
        FixedMeasurer measurer;
        QStringList prices(40, QStringLiteral("1.0"));
        // This text sits at index 40, past the first 32. Were it measured, the axis would grow to
        // 40 × 6 + 12 = 252.
        prices.append(QString(40, u'9'));
        const auto m = nativeChartAxisMetrics(withTextSize(12), prices, QSizeF(1000, 600),
                                              QStringList(40, QStringLiteral("1")), measurer);
        QVERIFY(!measurer.measured.contains(QString(40, u'9')));
        QCOMPARE(m.axisWidth, 78.0);
    }

    void unusableCanvasSizesFail_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("zero width") << QSizeF(0, 400);
        QTest::newRow("infinite height") << QSizeF(400, qInf());
        QTest::newRow("negative height") << QSizeF(400, -1);
    }
    void unusableCanvasSizesFail()
    {
        QFETCH(QSizeF, size);
        try {
            // The size is checked before anything is measured, so the default font measurer is
            // never called here. QFAIL is reached only when nothing was thrown.
            nativeChartAxisMetrics(withTextSize(12), {}, size, {});
            QFAIL("an unusable canvas was measured");
        } catch (const NativeChartArgumentError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Finite chart dimensions and axis fraction required."));
        }
    }
};

DEZ_TEST_MAIN(NativeChartAxisMetricsTest)
#include "native_chart_axis_metrics_test.moc"
