/*
 * Checks the chip text, its tooltip and the chart title against literal strings. A helper builds
 * one study, with or without a result and an error, and a data table runs it through the flag
 * combinations.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_layout_texts.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::chart;

namespace {
NativeStudyInstance study(bool withResult, std::optional<QString> error)
{
    NativeStudyInstance out{NativeStudyConfiguration(QStringLiteral("study-1"), QStringLiteral("Relative Strength Index")),
                            std::nullopt, std::move(error), false, std::nullopt};
    if (withResult) {
        NativeStudyMap<NativeSeries> series;
        // 55.125 is exact in binary, so the expected 55.13 also pins how a tie rounds at two
        // decimals.
        series.insert(QStringLiteral("RSI"), NativeSeries{40.0, 55.125});
        // The last value is NaN, so this series must add nothing although its first value is
        // finite.
        series.insert(QStringLiteral("Gap"), NativeSeries{1.0, std::nan("")});
        // Covers the series without any value, which has no last element to read.
        series.insert(QStringLiteral("Empty"), NativeSeries{});
        out.result = NativeStudyResult(QStringLiteral("Relative Strength Index"), std::move(series), false);
    }
    return out;
}
} // namespace

class NativeChartLayoutTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aChipSaysWhatTheAppearanceAsks_data()
    {
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("titles");
        QTest::addColumn<bool>("inputs");
        QTest::addColumn<bool>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << true << false << true << false << false << QStringLiteral("Relative Strength Index");
        // The helper passes no inputs, so these three come from what the configuration itself
        // supplies for this study.
        QTest::newRow("inputs") << true << false << false << true << false << QStringLiteral("(14, SMA, 14)");
        QTest::newRow("finite last values") << true << false << false << false << true << QStringLiteral("55.13");
        // Values are asked for, but there is no result to read them from: the title and the
        // failure word remain.
        QTest::newRow("failed, with title") << false << true << true << false << true
                                            << QStringLiteral("Relative Strength Index \u00B7 unavailable");
        // With every flag off, the error alone still yields a text.
        QTest::newRow("failed, no title") << false << true << false << false << false << QStringLiteral("unavailable");
    }
    void aChipSaysWhatTheAppearanceAsks()
    {
        QFETCH(bool, result);
        QFETCH(bool, failed);
        QFETCH(bool, titles);
        QFETCH(bool, inputs);
        QFETCH(bool, values);
        QFETCH(QString, text);
        const NativeStudyInstance instance =
            study(result, failed ? std::optional(QStringLiteral("Indicator calculation unavailable.")) : std::nullopt);
        QCOMPARE(nativeStudyChipText(instance, titles, inputs, values), text);
        // The tooltip takes no flags, so each row expects one of two strings, chosen by the error
        // alone.
        QCOMPARE(nativeStudyChipTooltip(instance),
                 failed ? QStringLiteral("Indicator calculation unavailable.") : QStringLiteral("Edit Relative Strength Index"));
    }

    void theTitleNamesMarketAndTimeframe()
    {
        QCOMPARE(nativeChartTitle(QStringLiteral("XAU_USD"), QStringLiteral("M5")), QStringLiteral("XAU / USD \u00B7 M5"));
    }
};

DEZ_TEST_GUILESS_MAIN(NativeChartLayoutTextsTest)
#include "native_chart_layout_texts_test.moc"
