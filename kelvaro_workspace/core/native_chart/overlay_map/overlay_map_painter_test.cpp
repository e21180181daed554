/*
 * Paints charts into a recording device and checks the recorded calls and texts, so no pixels are
 * compared. Each case puts its chart, drawings or options into JSON objects, builds a
 * NativeChartPainter and hands it to paint(), which returns a Picture to question by colour, shape
 * kind or text. All cases but the one without bars share kGeometry, and its times, price band and
 * width fix the numbers they expect. A change to the bars or the band there means working those
 * numbers out again.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/native_chart_painter.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
// Falls 20 seconds past a full minute, and so does the opening time of each bar counted from it.
constexpr double kT0 = 1'700'000'000; // 2023-11-14T22:13:20Z

// Bars a minute apart from kT0 with the same prices throughout; the close of 151 is the last price
// that the text checks look for.
QList<Bar> minuteBars(int n)
{
    QList<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(Bar{kT0 + 60.0 * i, 150, 152, 148, 151, 0});
    return bars;
}

QJsonObject point(double time, double price)
{
    return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("price"), price}};
}

// Spans bars 60 to 70 of minuteBars and prices 140 to 160, inside the view of kGeometry, so a
// missing fill there means that the painter left the box out.
QJsonObject box(const QString &colour)
{
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("box")}, {QStringLiteral("from"), kT0 + 3600},
                       {QStringLiteral("to"), kT0 + 4200},      {QStringLiteral("top"), 160},
                       {QStringLiteral("bottom"), 140},         {QStringLiteral("color"), colour}};
}

// Has no stopLoss, takeProfit or tick values. A first position made here therefore gets proposed
// levels, and their tags show a price because no money can be worked out.
QJsonObject position(int ticket, const QString &side = QStringLiteral("buy"))
{
    return QJsonObject{{QStringLiteral("ticket"), ticket}, {QStringLiteral("side"), side},
                       {QStringLiteral("volume"), 0.5},    {QStringLiteral("openPrice"), 150},
                       {QStringLiteral("profit"), 12.5},   {QStringLiteral("currency"), QStringLiteral("USD")}};
}

struct Picture {
    QList<RecordedPaint> calls;
    QStringList texts;
    QString joined() const { return texts.join(u'|'); }
    // Both colours go through rgb(), which drops the alpha, so a translucent fill matches too and
    // the expected colour can be written without an alpha byte.
    bool filledWith(QRgb rgb) const
    {
        return std::any_of(calls.cbegin(), calls.cend(), [rgb](const RecordedPaint &c) {
            return c.kind == RecordedPaint::Rect && c.brush.style() != Qt::NoBrush && c.brush.color().rgb() == QColor::fromRgb(rgb).rgb();
        });
    }
    // Counts recorded calls rather than shapes: a dashed line that arrives dash by dash counts
    // once for each dash.
    qsizetype strokes(QRgb rgb, RecordedPaint::Kind kind) const
    {
        return std::count_if(calls.cbegin(), calls.cend(), [&](const RecordedPaint &c) {
            return c.kind == kind && c.pen.style() != Qt::NoPen && c.pen.color().rgb() == QColor::fromRgb(rgb).rgb();
        });
    }
};

Picture paint(const NativeChartPainter &painter)
{
    RecordingPaintDevice device(QSize(800, 400));
    {
        // The inner block destroys the painter, and so ends the painting, before the recorded
        // calls are read.
        QPainter canvas(&device);
        painter.paint(canvas, QSizeF(800, 400));
    }
    return Picture{device.calls(), device.texts()};
}

// Built once before main and const, so no case can disturb another. The band of 100 to 200 makes
// one percent of its height equal to 1 in price.
const ChartGeometry kGeometry{minuteBars(120), QSizeF(800, 400), 90, 0, PriceRange{100, 200}};
} // namespace

// Qt Test runs each private slot as a case of its own, except those ending in _data, which supply
// the rows for the slot of the same name.
class OverlayMapPainterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutBarsOnlyTheGridShows()
    {
        const ChartGeometry empty{{}, QSizeF(800, 400), 90, 0, PriceRange{100, 200}};
        const QJsonObject chart{{QStringLiteral("shapes"), QJsonArray{box(QStringLiteral("#ff0000"))}}};
        const Picture p = paint(NativeChartPainter(empty, chart, {}, {}, QPointF(10, 10), true, QString(),
                                                   {{}, 3, {}, {position(1)}}));
        // The price band comes with the geometry and not from the bars, so the grid can still be
        // labelled.
        QVERIFY(p.texts.contains(QStringLiteral("200.000")));
        QVERIFY(p.texts.contains(QStringLiteral("100.000")));
        QVERIFY(!p.joined().contains(u':')); // no time texts
        QVERIFY(!p.filledWith(0xFF0000));
        QVERIFY(!p.filledWith(0x2864ED)); // no last-price tag
        // paintPositionTags does not look for bars itself, unlike positionLines, so this check
        // guards against a tag on an empty chart.
        QVERIFY(!p.joined().contains(QStringLiteral("BUY")));
    }

    void timeTextsAreInServiceTime()
    {
        const Picture p = paint(NativeChartPainter(kGeometry, {}, {}, {}, std::nullopt, false));
        // the first bar in view opens at 23:00:20 UTC, 06:00 in UTC+7
        QCOMPARE(kGeometry.bars().at(kGeometry.start()).time, kT0 + 47 * 60);
        QVERIFY2(p.texts.contains(QStringLiteral("06:00")), qPrintable(p.joined()));
        QVERIFY(p.texts.contains(QStringLiteral("151.000"))); // the last price
        // the time under the grid's right edge stands 35 pixels inside the plot
        const auto edge = std::find_if(p.calls.cbegin(), p.calls.cend(), [](const RecordedPaint &c) {
            // 07:30 is 90 minutes after the first bar in view and later than the last bar, which
            // opens at 07:12:20 in UTC+7, so the time axis has to run on past the data.
            return c.kind == RecordedPaint::Text && c.text == u"07:30";
        });
        // QVERIFY leaves the function when it fails, so the end iterator is not dereferenced
        // below.
        QVERIFY(edge != p.calls.cend());
        QCOMPARE(edge->baseline.x(), kGeometry.width() - 35);
    }

    void shapesGiveWayToOverlaysButDrawingsStay_data()
    {
        QTest::addColumn<bool>("withOverlay");
        QTest::addColumn<bool>("withPosition");
        QTest::addColumn<bool>("shapesShown");
        // The control row: it proves that the red box is painted at all, which gives its absence
        // in the other two rows a meaning.
        QTest::newRow("shapes alone") << false << false << true;
        QTest::newRow("with overlays") << true << false << false;
        QTest::newRow("with an open position") << false << true << false;
    }
    void shapesGiveWayToOverlaysButDrawingsStay()
    {
        QFETCH(bool, withOverlay);
        QFETCH(bool, withPosition);
        QFETCH(bool, shapesShown);
        QJsonObject chart{{QStringLiteral("shapes"), QJsonArray{box(QStringLiteral("#ff0000"))}}};
        // The text stands at kT0, 47 bars before the first bar in view. Shapes therefore give way
        // to an overlay being in the chart, not to one that can be seen.
        if (withOverlay)
            chart.insert(QStringLiteral("overlays"),
                         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                {QStringLiteral("points"), QJsonArray{point(kT0, 150)}}}});
        NativeChartPainter::Options options;
        if (withPosition)
            options.tradePositions = {position(1)};
        // The red box travels in the chart's shapes and the green one as a drawing, so the colour
        // tells which of the two was painted.
        const Picture p = paint(NativeChartPainter(kGeometry, chart, {}, {box(QStringLiteral("#00ff00"))}, std::nullopt,
                                                   false, QString(), options));
        QCOMPARE(p.filledWith(0xFF0000), shapesShown);
        QVERIFY(p.filledWith(0x00FF00));
    }

    void onlyTheFirstPositionGetsPlaceholderLevels()
    {
        NativeChartPainter::Options options;
        options.tradePositions = {position(1), position(2, QStringLiteral("sell"))};
        // Moves the sell away from the buy's entry at 150. At the same price its tag would fall on
        // the buy's tag and be left out, and the text SELL 0.5 would be missing.
        options.tradePositions[1].insert(QStringLiteral("openPrice"), 120);
        const Picture p =
            paint(NativeChartPainter(kGeometry, {}, {}, {}, std::nullopt, false, QString(), options));
        const QString all = p.joined();
        QVERIFY2(all.contains(QStringLiteral("+ Add SL 138.000")), qPrintable(all)); // 12 % of the band below
        QVERIFY(all.contains(QStringLiteral("+ Add TP 162.000")));
        QVERIFY(all.contains(QStringLiteral("BUY 0.5")));
        QVERIFY(all.contains(QStringLiteral("SELL 0.5")));
        // one dashed line of each protection colour, the first position's: 736 / 8 dashes across the plot
        QCOMPARE(p.strokes(0xDA5474, RecordedPaint::Line), 92);
        QCOMPARE(p.strokes(0x12A58B, RecordedPaint::Line), 92);
    }

    void closedTradesShowTheirResult_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<double>("close");
        QTest::addColumn<QRgb>("result");
        QTest::newRow("a buy at its open wins") << "buy" << 150.0 << QRgb(0x168D70);
        // Opening and closing at 150 counts as a win for a buy but as a loss for a sell. The
        // upper-case side would come out in the winning colour if it were taken for a buy.
        QTest::newRow("a sell at its open loses") << "SELL" << 150.0 << QRgb(0xCE405B);
        QTest::newRow("a sell below wins") << "sell" << 140.0 << QRgb(0x168D70);
    }
    void closedTradesShowTheirResult()
    {
        QFETCH(QString, side);
        QFETCH(double, close);
        QFETCH(QRgb, result);
        NativeChartPainter::Options options;
        // 2023-11-14T23:13:20 and 23:33:20 UTC, written without a zone
        options.tradeHistory = {QJsonObject{{QStringLiteral("openAt"), QStringLiteral("2023-11-14T23:13:20")},
                                            {QStringLiteral("closedAt"), QStringLiteral("2023-11-14T23:33:20")},
                                            {QStringLiteral("open"), 150},
                                            {QStringLiteral("close"), close},
                                            {QStringLiteral("side"), side}}};
        const Picture p = paint(NativeChartPainter(kGeometry, {}, {}, {}, std::nullopt, true, QString(), options));
        // The strings mean kT0 + 3600 and kT0 + 4800 only when read as UTC; local time would shift
        // the mark by the machine's offset and fail the position check below.
        QCOMPARE(p.strokes(result, RecordedPaint::Ellipse), 1);
        // Takes the first ellipse painted, so the exit mark has to come before any other ellipse.
        const auto exits = std::find_if(p.calls.cbegin(), p.calls.cend(),
                                        [](const RecordedPaint &c) { return c.kind == RecordedPaint::Ellipse; });
        QVERIFY(exits != p.calls.cend());
        QVERIFY(std::abs(exits->rect.center().x() - kGeometry.x(kT0 + 4800)) < 0.5);
    }

    void aCaptionsOwnMarkReplacesItsIcon()
    {
        // The icon's key is the signal's key with "triangle" appended, and both stand at the same
        // time and price; the cases below differ only in whether the signal is there.
        const QJsonObject icon{{QStringLiteral("key"), QStringLiteral("velmoraBullAx:1triangle")},
                               {QStringLiteral("type"), QStringLiteral("icon")},
                               {QStringLiteral("icon"), 61656},
                               {QStringLiteral("points"), QJsonArray{point(kT0 + 4800, 130)}},
                               {QStringLiteral("properties"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#ff00ff")}}}};
        const QJsonObject signal{{QStringLiteral("key"), QStringLiteral("velmoraBullAx:1")},
                                 {QStringLiteral("type"), QStringLiteral("arrow_up")},
                                 {QStringLiteral("text"), QStringLiteral("BuAx+\nD:+1")},
                                 {QStringLiteral("points"), QJsonArray{point(kT0 + 4800, 130)}}};
        const auto magentaTriangles = [](const Picture &p) {
            return std::count_if(p.calls.cbegin(), p.calls.cend(), [](const RecordedPaint &c) {
                return c.kind == RecordedPaint::Polygon && c.brush.color().rgb() == QColor::fromRgb(0xFF00FF).rgb();
            });
        };
        const Picture alone =
            paint(NativeChartPainter(kGeometry, QJsonObject{{QStringLiteral("overlays"), QJsonArray{icon}}}, {}, {},
                                     std::nullopt, true));
        // Control: without the signal the icon does paint its triangle.
        QCOMPARE(magentaTriangles(alone), 1);
        const Picture withCaption =
            paint(NativeChartPainter(kGeometry, QJsonObject{{QStringLiteral("overlays"), QJsonArray{icon, signal}}}, {},
                                     {}, std::nullopt, true));
        // The icon comes before the signal in the array, so the painter has to know of the caption
        // before it reaches it.
        QCOMPARE(magentaTriangles(withCaption), 0);
        // The raw text of the signal, "BuAx+" with a second line, is shown as a worded label.
        QVERIFY(withCaption.texts.contains(QStringLiteral("\u2197 BULL ACCEL")));
    }
};

// Q_OBJECT in a source file needs the generated moc code included after the class, as the last
// line does.
DEZ_TEST_MAIN(OverlayMapPainterTest)
#include "overlay_map_painter_test.moc"
