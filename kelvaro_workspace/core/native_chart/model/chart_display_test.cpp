/*
 * Checks the display functions on small hand-worked inputs: label layout, last-value text, titles,
 * bar changes, watermarks, price ranges, line colours, margins and control visibility. Settings
 * are built from short JSON texts by appearance() and bars by bar(), so a case names only the
 * values it depends on. Expected exceptions are matched by type, and mostly by their exact
 * sentence as well. No slot depends on another having run.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_display.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace dez;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Single quotes become double quotes so that JSON can be written without escapes; a value can
// therefore hold no apostrophe. A text that fails to parse gives an empty object, so a typo here
// shows up as missing settings and not as a parse error.
NativeChartAppearance appearance(const char *text)
{
    return NativeChartAppearance::read(QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object());
}

// A low or high of 0 means not given and is then taken from open and close, so an explicit 0
// cannot be passed. Note the order: this helper takes low before high, while Bar is filled with
// high before low.
Bar bar(double open, double close, double low = 0, double high = 0)
{
    return Bar{1, open, high ? high : std::max(open, close), low ? low : std::min(open, close), close, 1};
}

using Placements = QList<NativeChartAxisLabelPlacement>;
} // namespace

// Lets QVariant hold the label type, which addColumn and QFETCH rely on to carry the rows.
Q_DECLARE_METATYPE(NativeChartAxisLabel)

class ChartDisplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void axisLabels_data()
    {
        QTest::addColumn<QList<NativeChartAxisLabel>>("labels");
        QTest::addColumn<bool>("noOverlap");
        QTest::addColumn<double>("axis");
        QTest::addColumn<Placements>("placements");
        const QList<NativeChartAxisLabel> three = {{"a", 10, 20, 1}, {"b", 25, 20, 3}, {"c", 40, 20, 2}};
        // b uses 20 and c 22 of the 50 pixels, so a, lowest in priority, would need 64 and is
        // dropped. c then ends at the axis end, at 30, and b moves from 15 back to 8 to leave the
        // gap.
        QTest::newRow("highest priorities fit") << three << true << 50.0 << Placements{{"b", 8, 20}, {"c", 30, 20}};
        // With all priorities equal, a and b are chosen because they come first, yet the result is
        // ordered by centre, so b leads.
        QTest::newRow("equal priorities keep input order")
            << QList<NativeChartAxisLabel>{{"a", 40, 20, 0}, {"b", 25, 20, 0}, {"c", 10, 20, 0}} << true << 50.0
            << Placements{{"b", 8, 20}, {"a", 30, 20}};
        // b would start at 2 but has to wait for a to end at 20 plus the gap of 2. The next row
        // has the same labels with overlap allowed, where b stays at 2.
        QTest::newRow("pushed apart") << QList<NativeChartAxisLabel>{{"a", 10, 20, 0}, {"b", 12, 20, 0}} << true
                                      << 100.0 << Placements{{"a", 0, 20}, {"b", 22, 20}};
        QTest::newRow("overlap allowed") << QList<NativeChartAxisLabel>{{"a", 10, 20, 0}, {"b", 12, 20, 0}} << false
                                         << 100.0 << Placements{{"a", 0, 20}, {"b", 2, 20}};
        // Both labels start at 80 once held inside the axis. The forward pass moves b to 102, and
        // the backward pass returns it to 80 and sets a to 80 - 2 - 20 = 58.
        QTest::newRow("pulled back from the end")
            << QList<NativeChartAxisLabel>{{"a", 95, 20, 0}, {"b", 99, 20, 0}} << true << 100.0
            << Placements{{"a", 58, 20}, {"b", 80, 20}};
        // big and bigger would need 60 + 2 + 45 = 107 of 100, so bigger is left out while small
        // still gets its place.
        QTest::newRow("smaller label still fits")
            << QList<NativeChartAxisLabel>{{"big", 50, 60, 2}, {"bigger", 20, 45, 1}, {"small", 90, 10, 0}} << true
            << 100.0 << Placements{{"big", 20, 60}, {"small", 85, 10}};
        QTest::newRow("too tall dropped") << QList<NativeChartAxisLabel>{{"a", 50, 120, 0}} << true << 100.0
                                          << Placements{};
        // The size filter runs ahead of the overlap choice, so allowing overlap does not bring the
        // label back.
        QTest::newRow("too tall dropped, overlap allowed") << QList<NativeChartAxisLabel>{{"a", 50, 120, 0}} << false
                                                           << 100.0 << Placements{};
        QTest::newRow("no axis") << three << false << 0.0 << Placements{};
        // A NaN centre and a zero extent each drop their own label only; ok is still placed, at 5
        // - 10 / 2 = 0.
        QTest::newRow("unusable labels skipped")
            << QList<NativeChartAxisLabel>{{"nan", kNaN, 10, 0}, {"flat", 5, 0, 0}, {"ok", 5, 10, 0}} << false << 100.0
            << Placements{{"ok", 0, 10}};
    }
    void axisLabels()
    {
        QFETCH(QList<NativeChartAxisLabel>, labels);
        QFETCH(bool, noOverlap);
        QFETCH(double, axis);
        QFETCH(Placements, placements);
        QCOMPARE(nativeChartPlaceAxisLabels(labels, noOverlap, axis), placements);
    }

    void lastValueLabel()
    {
        const auto up = nativeChartLastValueText(QStringLiteral("scale"), u"priceAndPercentage", 2, u"default", 100.0, 105);
        QCOMPARE(up.lines(), (QStringList{QStringLiteral("105.00"), QStringLiteral("+5.00%")}));
        const auto down = nativeChartLastValueText(QStringLiteral("scale"), u"priceAndPercentage", 2, u"default", 100.0, 95);
        QCOMPARE(down.change, std::optional<QString>(QStringLiteral("-5.00%")));
        // No percentage can be taken from a reference of 0, so only the price line remains.
        const auto fromZero = nativeChartLastValueText(QStringLiteral("s"), u"priceAndPercentage", 2, u"default", 0.0, 95);
        QCOMPARE(fromZero.lines(), QStringList{QStringLiteral("95.00")});
        // Scale mode hands back the caller's text as it came, with neither the close nor a change
        // line.
        const auto scale = nativeChartLastValueText(QStringLiteral("5.00%"), u"scale", 2, u"default", 100.0, 105);
        QCOMPARE(scale.lines(), QStringList{QStringLiteral("5.00%")});
        // One call has an unknown mode and the other 17 digits, one more than allowed; both must
        // give the same sentence.
        for (auto call : std::initializer_list<std::function<void()>>{
                 [] { nativeChartLastValueText(QString(), u"price", 2, u"default", std::nullopt, 1); },
                 [] { nativeChartLastValueText(QString(), u"scale", 17, u"default", std::nullopt, 1); }}) {
            try {
                call();
                QFAIL("accepted");
            } catch (const FormatError &e) {
                QCOMPARE(e.sentence(), QStringLiteral("Review the last-value display format."));
            }
        }
        // The mode is scale, where the price text goes unused, but an unwritable precision must
        // still be refused.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 nativeChartLastValueText(QString(), u"scale", 2, u"1/3", std::nullopt, 1));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("title");
        QTest::newRow("symbolName") << "symbolName" << "Gold" << "XAU_USD \u00b7 Gold";
        // The comparison with the symbol comes after trimming, so the spaces around the
        // description do not lead to the symbol appearing twice.
        QTest::newRow("symbolName same") << "symbolName" << " XAU_USD " << "XAU_USD";
        QTest::newRow("symbol") << "symbol" << "Gold" << "XAU_USD";
        QTest::newRow("name") << "name" << "Gold" << "Gold";
        QTest::newRow("empty description") << "name" << "  " << "XAU_USD";
    }
    void titles()
    {
        QFETCH(QString, format);
        QFETCH(QString, description);
        QFETCH(QString, title);
        // The temporary byte array lives until the end of this statement, long enough for
        // appearance() to copy the text.
        const auto a = appearance(QStringLiteral("{'titleFormat':'%1'}").arg(format).toUtf8());
        QCOMPARE(nativeChartTitle(a, description, QStringLiteral("XAU_USD")), title);
        QCOMPARE(nativeChartTitle(appearance("{'showTitle':false}"), description, QStringLiteral("XAU_USD")), QString());
        // A description that is absent must act like a blank one and give the symbol in each
        // format.
        QCOMPARE(nativeChartTitle(a, std::nullopt, QStringLiteral("XAU_USD")), QStringLiteral("XAU_USD"));
    }

    void barChanges()
    {
        // Index 1 falls from the previous close 12 to 0, index 2 rises from a close of 0 and so
        // has no percentage, and index 3 has no usable close.
        const QList<Bar> bars = {bar(10, 12), bar(0, 0), bar(0, 3), bar(3, kNaN, 1, 4)};
        const auto first = nativeChartBarChange(bars, 0);
        QCOMPARE(first->change, 2.0);
        QCOMPARE(first->percent, std::optional<double>(20.0));
        const auto fall = nativeChartBarChange(bars, 1);
        QCOMPARE(fall->change, -12.0);
        const auto fromZero = nativeChartBarChange(bars, 2);
        QCOMPARE(fromZero->change, 3.0);
        QCOMPARE(fromZero->percent, std::nullopt);
        QVERIFY(!nativeChartBarChange(bars, 3));
        // Index 4 is one past the last bar; it and -1 give an empty result, not an exception.
        QVERIFY(!nativeChartBarChange(bars, 4));
        QVERIFY(!nativeChartBarChange(bars, -1));
    }

    void watermarks()
    {
        QCOMPARE(nativeChartWatermarkLines(true, true, true, QStringLiteral(" XAU_USD "), QStringLiteral("M5"),
                                           QStringLiteral("Gold")),
                 (QStringList{QStringLiteral("XAU_USD, M5"), QStringLiteral("Gold")}));
        // With the ticker switched off, the interval must stand alone without a leading comma,
        // although a ticker was passed.
        QCOMPARE(nativeChartWatermarkLines(false, true, false, QStringLiteral("X"), QStringLiteral("M5"), std::nullopt),
                 QStringList{QStringLiteral("M5")});
        // Parts that are switched on but have no text leave no blank line behind.
        QCOMPARE(nativeChartWatermarkLines(true, false, true, QString(), QString(), std::nullopt), QStringList{});
        const QString long301(301, u'a');
        const QStringList cut = nativeChartWatermarkLines(false, false, true, QString(), QString(), long301);
        QCOMPARE(cut.first(), QString(299, u'a') + u'\u2026');
        // 300 is the longest line kept whole, so this pins the limit from below as the 301 case
        // does from above.
        const QString whole(300, u'b');
        QCOMPARE(nativeChartWatermarkLines(false, false, true, QString(), QString(), whole).first(), whole);
    }

    void visiblePrices()
    {
        // The second bar has the widest low among the first three but a NaN close, so the expected
        // range of 3 to 8 shows that it is skipped. The fourth bar would raise the high to 10 if
        // the end were inclusive.
        const QList<Bar> bars = {bar(5, 6, 4, 7), bar(5, kNaN, 1, 9), bar(5, 6, 3, 8), bar(5, 6, 2, 10)};
        const auto range = nativeChartVisiblePrices(bars, -5, 3);
        QCOMPARE(range->low, 3.0);
        QCOMPARE(range->high, 8.0);
        QCOMPARE(nativeChartVisiblePrices(bars, 3, 99)->high, 10.0);
        // A range holding only the unusable bar gives no prices, the same as the empty range after
        // it.
        QVERIFY(!nativeChartVisiblePrices(bars, 1, 2));
        QVERIFY(!nativeChartVisiblePrices(bars, 3, 3));
    }

    void symbolLineColours()
    {
        // An explicit line colour wins over the rising and falling colours.
        QCOMPARE(nativeChartSymbolLineColor(appearance("{'appearanceVersion':2,'symbolLineColor':'#123456'}"), false,
                                            true),
                 QStringLiteral("#123456"));
        const NativeChartAppearance v2;
        QCOMPARE(nativeChartSymbolLineColor(v2, false, true), QStringLiteral("#089981"));
        QCOMPARE(nativeChartSymbolLineColor(v2, false, false), QStringLiteral("#f23645"));
        // Version 1: the resolved text colour at 55 % of its opacity.
        QCOMPARE(nativeChartSymbolLineColor(NativeChartAppearance::legacy(), true, true), QStringLiteral("#aeb8cc8c"));
    }

    void priceBounds()
    {
        // The height is 0.5 * 400 / 10 = 20 around the middle 102, hence 92 to 112.
        const auto locked = appearance("{'appearanceVersion':2,'lockPriceToBarRatio':true,'priceToBarRatio':0.5}");
        const auto lockedRange = nativeChartPriceBounds(locked, 100, 104, 10, 400);
        QCOMPARE(lockedRange.low, 92.0);
        QCOMPARE(lockedRange.high, 112.0);
        // The lock needs a positive spacing to turn the ratio into a height; at 0 the bounds fall
        // back to padding the data range of 4.
        const auto unlockedGeometry = nativeChartPriceBounds(locked, 100, 104, 0, 400); // no spacing: margins apply
        QVERIFY(unlockedGeometry.high - unlockedGeometry.low > 4);

        // The padding is 12% of 10, or 1.2, on each side. QCOMPARE allows doubles a small relative
        // difference, so rounding in the sums does no harm.
        const auto legacy = nativeChartPriceBounds(NativeChartAppearance::legacy(), 100, 110, 10, 400);
        QCOMPARE(legacy.low, 98.8);
        QCOMPARE(legacy.high, 111.2);
        // 12% of a flat range is 0, so the minimum padding of 0.01 applies.
        const auto legacyFlat = nativeChartPriceBounds(NativeChartAppearance::legacy(), 5, 5, 10, 400);
        QCOMPARE(legacyFlat.low, 4.99);

        // The 50 of data is half of the full height once 0.2 and 0.3 are set aside, so that height
        // is 100, with 30 below and 20 above.
        const auto margins = nativeChartPriceBounds(appearance("{'appearanceVersion':2,'marginTop':0.2,'marginBottom':0.3}"),
                                                    100, 150, 10, 400);
        QCOMPARE(margins.low, 70.0);
        QCOMPARE(margins.high, 170.0);
        // At price 0 the floor relative to the price is 0 as well, so only the fixed one keeps the
        // bounds apart.
        const auto flat = nativeChartPriceBounds(NativeChartAppearance(), 0, 0, 10, 400);
        QVERIFY(flat.low < 0 && flat.high > 0);

        // A reversed range and one with a NaN end are refused alike; NaN needs its own test, since
        // low > high is false for it.
        for (auto [low, high] : {std::pair{2.0, 1.0}, {kNaN, 1.0}}) {
            try {
                nativeChartPriceBounds(NativeChartAppearance(), low, high, 10, 400);
                QFAIL("accepted");
            } catch (const FormatError &e) {
                QCOMPARE(e.sentence(), QStringLiteral("Invalid visible price range."));
            }
        }
    }

    void rightMargins()
    {
        QCOMPARE(nativeChartRightMarginBars(NativeChartAppearance(), 8, 100), 10.0);
        const auto percent = appearance("{'rightMarginMode':'percentage','rightMargin':10}");
        // 10% of 250 visible bars is 25; the spacing of 8 plays no part in this mode.
        QCOMPARE(nativeChartRightMarginBars(percent, 8, 250), 25.0);
        try {
            nativeChartRightMarginBars(percent, 8, kNaN);
            QFAIL("accepted");
        } catch (const NativeChartArgumentError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Percentage margin requires the visible bar count or plot width."));
        }
        const auto pixels = appearance("{'rightMarginMode':'pixels','rightMargin':40}");
        // 40 pixels at 8 per bar are 5 bars. The NaN count is accepted here because only
        // percentage mode reads it.
        QCOMPARE(nativeChartRightMarginBars(pixels, 8, kNaN), 5.0);
        QCOMPARE(nativeChartRightMarginBars(pixels, 0, 100), 0.0);
    }

    void controlVisibility()
    {
        QVERIFY(nativeChartControlsVisible(u"always", false));
        QVERIFY(nativeChartControlsVisible(u"hover", true));
        QVERIFY(!nativeChartControlsVisible(u"hover", false));
        QVERIFY(!nativeChartControlsVisible(u"never", true));
        // An unknown mode must throw and not quietly count as shown or hidden.
        try {
            nativeChartControlsVisible(u"sometimes", true);
            QFAIL("accepted");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Unknown chart control visibility."));
        }
    }
};

DEZ_TEST_GUILESS_MAIN(ChartDisplayTest)
#include "chart_display_test.moc"
