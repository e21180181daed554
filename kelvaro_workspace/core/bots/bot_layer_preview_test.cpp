/*
 * Checks layerPreview row by row, comparing the exact sentences shown to the member, then the
 * inputs that give no preview, then the gold dollar and pip helpers. The data functions fill
 * tables whose columns the matching test fetches by name, so each row runs as a case of its own.
 * The cases share no state and can run in any order.
 */
#include "kelvaro_workspace/core/bots/bot_layer_preview.h"

#include "testing/test_main.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace dez;
using namespace Qt::StringLiterals;

// QtTest pairs a slot with its table by name: preview runs once for each row of preview_data, and
// noPreview once for each row of noPreview_data. Renaming one of a pair without the other
// separates them.
class BotLayerPreviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preview_data()
    {
        QTest::addColumn<double>("cap");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("multiplier");
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("capNote");
        QTest::addColumn<QString>("noLayersNote");
        // Sizes are cut down to hundredths, not rounded: 0.05 × 1.5 is 0.075 and shows 0.07, and
        // the third layer, 0.05 × 3.375 = 0.16875, shows 0.16.
        QTest::newRow("four layers, no cap") << 0.0 << 4.0 << 1.5 << u"For a 0.05-lot trade: 0.07 · 0.11 · 0.16 · 0.25 lots."_s
                                             << QString() << QString();
        // The fourth layer, about 0.253, is over 0.2, so the cap note appears. A 0.10-lot trade
        // starts at 0.15, which still fits, so there is no second note.
        QTest::newRow("cap 0.2") << 0.2 << 4.0 << 1.5 << u"For a 0.05-lot trade: 0.07 · 0.11 · 0.16 · 0.25 lots."_s
                                 << u"Layers stop at the first one over 0.2 lots."_s << QString();
        // Now the first layer of a 0.10-lot trade, 0.15, is over the cap as well, so both notes
        // appear.
        QTest::newRow("cap 0.1") << 0.1 << 4.0 << 1.5 << u"For a 0.05-lot trade: 0.07 · 0.11 · 0.16 · 0.25 lots."_s
                                 << u"Layers stop at the first one over 0.1 lots."_s
                                 << u"A 0.10-lot trade gets no layers: its first layer is over the 0.1-lot cap."_s;
        QTest::newRow("no limit shows three") << 0.0 << 0.0 << 2.0 << u"For a 0.05-lot trade: 0.10 · 0.20 · 0.40 · … lots."_s
                                              << QString() << QString();
        // Layer 30 of a doubling is far over the cap, though only three layers are shown.
        QTest::newRow("no limit checks 200 layers") << 1000.0 << 0.0 << 2.0
                                                    << u"For a 0.05-lot trade: 0.10 · 0.20 · 0.40 · … lots."_s
                                                    << u"Layers stop at the first one over 1000 lots."_s << QString();
        // A limited total shows five sizes at most, and the ellipsis stands for the other three.
        QTest::newRow("eight show five") << 0.0 << 8.0 << 1.0 << u"For a 0.05-lot trade: 0.05 · 0.05 · 0.05 · 0.05 · 0.05 · … lots."_s
                                         << QString() << QString();
        QTest::newRow("two, no ellipsis") << 0.0 << 2.0 << 1.5 << u"For a 0.05-lot trade: 0.07 · 0.11 lots."_s << QString() << QString();
        // Every power of 1e308 is beyond a double: the sizes say so instead of an undefined cast.
        QTest::newRow("huge multiplier") << 0.5 << 5.0 << 1e308 << u"For a 0.05-lot trade: — · — · — · — · — lots."_s
                                         << u"Layers stop at the first one over 0.5 lots."_s
                                         << u"A 0.10-lot trade gets no layers: its first layer is over the 0.5-lot cap."_s;
    }
    void preview()
    {
        QFETCH(double, cap);
        QFETCH(double, total);
        QFETCH(double, multiplier);
        QFETCH(QString, sizes);
        QFETCH(QString, capNote);
        QFETCH(QString, noLayersNote);
        const std::optional<LayerPreview> p = layerPreview(cap, total, multiplier);
        // Must come before the reads below: dereferencing an empty optional is undefined.
        QVERIFY(p);
        QCOMPARE(p->sizes, sizes);
        // An absent note turns into an empty string, so a row writes QString() to expect none.
        QCOMPARE(p->capNote.value_or(QString()), capNote);
        QCOMPARE(p->noLayersNote.value_or(QString()), noLayersNote);
    }

    void noPreview_data()
    {
        QTest::addColumn<double>("cap");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("multiplier");
        QTest::newRow("multiplier 0") << 0.0 << 4.0 << 0.0;
        QTest::newRow("negative total") << 0.0 << -1.0 << 1.5;
        QTest::newRow("fractional total") << 0.0 << 2.5 << 1.5;
        QTest::newRow("infinite cap") << std::numeric_limits<double>::infinity() << 2.0 << 1.5;
        // NaN compares false with everything, so a plain "not above 0" test and its opposite
        // disagree on it; this row pins the refusal.
        QTest::newRow("NaN multiplier") << 0.0 << 2.0 << std::nan("");
    }
    void noPreview()
    {
        QFETCH(double, cap);
        QFETCH(double, total);
        QFETCH(double, multiplier);
        QVERIFY(!layerPreview(cap, total, multiplier));
    }

    void gold()
    {
        // A lower-case symbol with a broker suffix still counts as gold, and 0 stands for the
        // automatic pip size.
        QVERIFY(goldLayerSpacing(u"xauusd.m"_s, 0));
        QVERIFY(!goldLayerSpacing(u"xauusd.m"_s, 0.1));
        QVERIFY(!goldLayerSpacing(u"EURUSD"_s, 0));
        QCOMPARE(goldDollarsText(150), u"1.50"_s);
        QCOMPARE(goldDollarsText(155.5), u"1.555"_s);
        QCOMPARE(goldDollarsToPips(1.25), std::optional<qint64>(125));
        QCOMPARE(goldDollarsToPips(-1.25), std::optional<qint64>(-125));
        // 1e13 dollars would be 1e15 pips, which a qint64 could hold, so the accepted range is
        // narrower than the type's.
        QVERIFY(!goldDollarsToPips(1e13));
    }
};

DEZ_TEST_APPLESS_MAIN(BotLayerPreviewTest)
#include "bot_layer_preview_test.moc"
