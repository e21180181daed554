/*
 * Checks how a chart colour is read from stored hex and from CSS text, written back, and refused.
 * Qt Test runs a slot whose name ends in _data first to fill a table, then runs the slot of the
 * same name without the suffix once per row. Refusals are matched on the exact sentence the
 * FormatError carries, so rewording one in the colour class fails these tests. The slots share no
 * state.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"
#include "testing/test_main.h"

#include <QtTest>

#include <limits>

using namespace dez;

class ChartColorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hexTextsSplitIntoChannels()
    {
        const NativeChartColor upper(u"#ABCDEF");
        QCOMPARE(upper.rgb(), QStringLiteral("#abcdef"));
        QCOMPARE(upper.argb(), 0xFFABCDEFu);
        QCOMPARE(upper.css(), QStringLiteral("#abcdef"));

        // 0x80 is 128, and 128 / 255 is 0.50196..., which css() writes with six decimals. argb()
        // carries the same alpha in its top byte, ahead of red.
        const NativeChartColor half(u"#abcdef80");
        QCOMPARE(half.alpha(), 128);
        QCOMPARE(half.css(), QStringLiteral("rgba(171, 205, 239, 0.501961)"));
        QCOMPARE(half.argb(), 0x80ABCDEFu);
    }

    void cssTrimsTheOpacity_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("css");
        // 0x33 is 51, and 51 / 255 is 0.2, so no padding zeros may follow the one decimal.
        QTest::newRow("0.2") << "#f2f2f233" << "rgba(242, 242, 242, 0.2)";
        QTest::newRow("six decimals") << "#50535e4d" << "rgba(80, 83, 94, 0.301961)";
        // Alpha 0 still takes the rgba() form, because only alpha 255 gives the short one.
        QTest::newRow("zero") << "#2e2e2e00" << "rgba(46, 46, 46, 0)";
    }
    void cssTrimsTheOpacity()
    {
        QFETCH(QString, stored);
        QFETCH(QString, css);
        QCOMPARE(NativeChartColor(stored).css(), css);
    }

    void validity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("six") << "#a1b2c3" << true;
        QTest::newRow("eight") << "#a1b2c3d4" << true;
        QTest::newRow("five") << "#a1b2c" << false;
        QTest::newRow("seven") << "#a1b2c3d" << false;
        QTest::newRow("no hash") << "a1b2c3" << false;
        // The stored form is not trimmed, whereas fromCss accepts surrounding spaces.
        QTest::newRow("space") << " #a1b2c3" << false;
        QTest::newRow("name") << "red" << false;
        QTest::newRow("not hex") << "#a1b2g3" << false;
    }
    void validity()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(NativeChartColor::valid(text), valid);
        // The constructor has to refuse the same texts that valid() rejects, so the bad rows are
        // run through both.
        if (!valid) {
            try {
                NativeChartColor c(text);
                QFAIL("accepted");
            } catch (const FormatError &e) {
                QCOMPARE(e.sentence(), QStringLiteral("Use #RRGGBB or #RRGGBBAA."));
            }
        }
    }

    void withOpacityReplacesAlpha_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1.0 << "#102030";
        // 0.999 * 255 is 254.745, which rounds to 255, and an opaque result carries no alpha
        // digits.
        QTest::newRow("0.999 rounds to opaque") << 0.999 << "#102030";
        // 0.998 * 255 is 254.49, which rounds to 254, or fe, so the alpha digits stay.
        QTest::newRow("0.998") << 0.998 << "#102030fe";
        QTest::newRow("0.5 half away from zero") << 0.5 << "#10203080";
        QTest::newRow("0") << 0.0 << "#10203000";
    }
    void withOpacityReplacesAlpha()
    {
        QFETCH(double, opacity);
        QFETCH(QString, text);
        // The starting alpha 0x40 must leave no trace: if it were multiplied in, opacity 1 would
        // give #10203040.
        QCOMPARE(NativeChartColor(u"#10203040").withOpacity(opacity), text);
    }

    void withOpacityOutOfRangeFails_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::newRow("above") << 1.01;
        QTest::newRow("below") << -0.01;
        // NaN is neither below 0 nor above 1, so a range test that only looks for those two cases
        // would let it pass.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    }
    void withOpacityOutOfRangeFails()
    {
        QFETCH(double, opacity);
        try {
            NativeChartColor(u"#102030").withOpacity(opacity);
            QFAIL("accepted");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Color opacity must be between 0 and 1."));
        }
    }

    void fromCss_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QString>("hex");
        QTest::newRow("short hex with spaces") << "  #FFF " << "#ffffff";
        // Each short digit is doubled, the fourth one giving the alpha: 1 becomes 11 and b becomes
        // bb.
        QTest::newRow("short hex with alpha") << "#1a2b" << "#11aa22bb";
        QTest::newRow("transparent in capitals") << "TRANSPARENT" << "#00000000";
        QTest::newRow("black") << "black" << "#000000";
        QTest::newRow("long hex kept") << "#12345678" << "#12345678";
        QTest::newRow("percent channels") << "rgba(100%, 0%, 0%, 0.2)" << "#ff000033";
        QTest::newRow("slash opacity") << "rgb(255 0 0 / 50%)" << "#ff000080";
        // The number of parts decides whether there is an alpha, not the function name; the next
        // row shows the reverse case.
        QTest::newRow("rgba with three parts") << "rgba(1, 2, 3)" << "#010203";
        QTest::newRow("rgb with four parts") << "rgb(1,2,3,0)" << "#01020300";
        // 0.5 rounds to 1, 50% is 127.5 and rounds to 128 (80), and 254.5 rounds to 255 (ff).
        QTest::newRow("channel halves away from zero") << "rgb(0.5, 50%, 254.5)" << "#0180ff";
    }
    void fromCss()
    {
        QFETCH(QString, css);
        QFETCH(QString, hex);
        const NativeChartColor c = NativeChartColor::fromCss(css);
        // rgb() drops the alpha, so it is appended here as two zero-padded hex digits unless the
        // colour is opaque.
        QCOMPARE(c.alpha() == 255 ? c.rgb() : c.rgb() + QStringLiteral("%1").arg(c.alpha(), 2, 16, QLatin1Char('0')),
                 hex);
    }

    void fromCssRefusals_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("other name") << "red" << "Unsupported chart CSS color.";
        QTest::newRow("hsl") << "hsl(0, 100%, 50%)" << "Unsupported chart CSS color.";
        QTest::newRow("channel above 255") << "rgb(256, 0, 0)" << "Invalid RGB channel.";
        QTest::newRow("channel above 100%") << "rgb(101%, 0, 0)" << "Invalid RGB channel.";
        QTest::newRow("negative channel") << "rgb(-1, 0, 0)" << "Invalid RGB channel.";
        QTest::newRow("text channel") << "rgb(a, 0, 0)" << "Invalid RGB channel.";
        QTest::newRow("two parts") << "rgb(255, 0)" << "Invalid RGB chart color.";
        QTest::newRow("five parts") << "rgba(1, 2, 3, 4, 5)" << "Invalid RGB chart color.";
        QTest::newRow("opacity 150%") << "rgba(0, 0, 0, 150%)" << "Invalid color opacity.";
        QTest::newRow("opacity text") << "rgba(0, 0, 0, x)" << "Invalid color opacity.";
        // Both the opacity 2 and the channel 300 are out of range; the sentence shows which check
        // runs first.
        QTest::newRow("opacity checked before channels") << "rgba(300, 0, 0, 2)" << "Invalid color opacity.";
    }
    void fromCssRefusals()
    {
        QFETCH(QString, css);
        QFETCH(QString, sentence);
        try {
            NativeChartColor::fromCss(css);
            QFAIL("accepted");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), sentence);
        }
    }
};

DEZ_TEST_GUILESS_MAIN(ChartColorTest)
#include "chart_color_test.moc"
