/*
 * Paints the two strip painters onto a recording device and checks the drawing calls it kept, so
 * no widget, controller or screen content takes part. The helpers build a series from JSON bars,
 * place it under a fixed viewport and hand back the device after painting. Each test then looks
 * through the recorded rects, paths, lines or texts for what it expects. The expected pixels
 * depend on the helpers' canvas heights, 78 px for the cumulative delta and 56 px for the
 * imbalance, so a change there moves the numbers in the tests.
 */
#include "kelvaro_workspace/ui/order_flow/flow_strips.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QtTest>

#include <memory>

using namespace dez::flow;
using namespace dez::testing;

namespace {
const QColor kText = QColor::fromRgba(0xFFE6E9EF);
const QColor kBuy = QColor::fromRgba(0xFF26B9A4);
const QColor kSell = QColor::fromRgba(0xFFEE7286);

// The four prices are fixed because these tests vary only the start time, the kind and the delta
// at the bar's open and close.
QJsonObject stripBar(qint64 at, double cvdOpen, double cvd, const QString &kind = QStringLiteral("footprint"))
{
    return QJsonObject{{QStringLiteral("at"), at},         {QStringLiteral("kind"), kind},
                       {QStringLiteral("open"), 200},      {QStringLiteral("high"), 210},
                       {QStringLiteral("low"), 190},       {QStringLiteral("close"), 205},
                       {QStringLiteral("cvdOpen"), cvdOpen}, {QStringLiteral("cvd"), cvd}};
}

// Feeds the bars through applyV2() as a whole snapshot, so the tests use the same parsing as real
// data. The snapshot's 1000 ms timeframe and its time of 20000 match stripView(), which keeps bars
// and axis aligned.
FlowSeries stripSeries(const QJsonArray &bars)
{
    FlowSeries series;
    series.applyV2(QJsonObject{{QStringLiteral("timeframe"), 1000},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("at"), 20000},
                               {QStringLiteral("from"), 0},
                               {QStringLiteral("bars"), bars}},
                   true);
    return series;
}

// Bars of one second, the right edge at 20 s and 500 px, the plot from 100 px.
FlowViewport stripView(double barWidth)
{
    return FlowViewport{.left = 100, .right = 500, .barWidth = barWidth, .rightAt = 20000, .timeframe = 1000};
}

// The device lives on the heap because the painter holds its address: returning the pointer moves
// only the ownership, and the canvas is destroyed while the device still exists. The series is
// passed by address and has to outlive the paint call.
std::unique_ptr<RecordingPaintDevice> paintCvd(const FlowSeries &series, FlowViewport view, QSize size = QSize(600, 78),
                                               std::optional<double> cursor = std::nullopt, bool utc = true)
{
    auto device = std::make_unique<RecordingPaintDevice>(size);
    QPainter canvas(device.get());
    CvdPainter({&series, view, kText, kBuy, kSell, QJsonObject(), series.revision(), utc}).paint(canvas, QSizeF(size), cursor);
    return device;
}

// The inputs come by value, so setting the colours here leaves the caller's copy as it was.
std::unique_ptr<RecordingPaintDevice> paintImbalance(ImbalancePainter::Inputs in, std::optional<double> cursor = std::nullopt)
{
    auto device = std::make_unique<RecordingPaintDevice>(QSize(600, 56));
    QPainter canvas(device.get());
    in.text = kText;
    in.buy = kBuy;
    in.sell = kSell;
    ImbalancePainter(std::move(in)).paint(canvas, QSizeF(600, 56), cursor);
    return device;
}

// The vertical lines of the cursor's paint (text colour at 0.35).
int cursorLines(const RecordingPaintDevice &device)
{
    int n = 0;
    for (const RecordedPaint &call : device.calls(RecordedPaint::Line)) {
        // The tolerance absorbs colour rounding: in eight bits 0.35 becomes 89/255, about 0.349.
        // Equal x values keep horizontal lines out of the count.
        if (std::abs(call.pen.color().alphaF() - 0.35) < 0.002 && call.line.x1() == call.line.x2())
            ++n;
    }
    return n;
}
} // namespace

class FlowStripsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cvdIsBlankWithoutTradedBars()
    {
        // Both bars carry a changing delta, so it is their kind alone that has to keep the strip
        // blank.
        const FlowSeries series = stripSeries({stripBar(18000, 0, 5, QStringLiteral("empty")),
                                               stripBar(19000, 5, 9, QStringLiteral("unavailable"))});
        const auto device = paintCvd(series, stripView(20));
        QVERIFY(device->calls().isEmpty());
    }

    void flatDeltaSitsOnTheBottom()
    {
        const FlowSeries series = stripSeries({stripBar(18000, 0, 0), stripBar(19000, 0, 0)});
        const auto device = paintCvd(series, stripView(20));
        const QList<RecordedPaint> bodies = device->calls(RecordedPaint::Rect);
        QCOMPARE(bodies.size(), 2);
        for (const RecordedPaint &body : bodies) {
            // With a 5 px margin the bottom of the plot is 78 - 5 = 73, and the 1 px body reaches
            // from there to 74.
            QCOMPARE(body.rect.bottom(), 78.0 - 5 + 1);
            QCOMPARE(body.rect.height(), 1.0); // open = close still shows a body
        }
    }

    void candlesOrOneLine_data()
    {
        QTest::addColumn<double>("barWidth");
        QTest::addColumn<bool>("candles");
        // The two rows stand on either side of the switch: 5 px is the narrowest width here that
        // still gives candles.
        QTest::newRow("4.9 px bars") << 4.9 << false;
        QTest::newRow("5 px bars") << 5.0 << true;
    }
    void candlesOrOneLine()
    {
        QFETCH(double, barWidth);
        QFETCH(bool, candles);
        // The first bar rises from 0 to 40 and the second falls from 40 to 10, which gives one
        // body of each colour. The last delta is still above zero, and the single line is expected
        // in the buy colour.
        const FlowSeries series = stripSeries({stripBar(18000, 0, 40), stripBar(19000, 40, 10)});
        const auto device = paintCvd(series, stripView(barWidth));
        QCOMPARE(device->calls(RecordedPaint::Rect).size(), candles ? 2 : 0);
        bool line = false;
        // Other paths may be recorded too, so the line is recognised by its colour and its 1.6 px
        // pen together.
        for (const RecordedPaint &call : device->calls(RecordedPaint::Path))
            line = line || (call.pen.color() == kBuy && qFuzzyCompare(call.pen.widthF(), 1.6));
        QCOMPARE(line, !candles);
        if (candles) {
            // The rising bar in the buy colour, the falling one in the sell colour.
            const QList<RecordedPaint> bodies = device->calls(RecordedPaint::Rect);
            // Comparing rgb() leaves the alpha out, so a translucent fill passes as well.
            QCOMPARE(bodies.at(0).brush.color().rgb(), kBuy.rgb());
            QCOMPARE(bodies.at(1).brush.color().rgb(), kSell.rgb());
        }
    }

    void cvdLabels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("utc");
        QTest::addColumn<QString>("explanation");
        // At 300 px the explanation is left out and one pixel more brings it in. The local row
        // expects 07:00, which is midnight UTC read seven hours ahead.
        QTest::newRow("300 px") << 300 << true << QString();
        QTest::newRow("301 px, UTC") << 301 << true << "cumulative delta  ·  starts again 00:00 UTC";
        QTest::newRow("301 px, local") << 301 << false << "cumulative delta  ·  starts again 07:00";
    }
    void cvdLabels()
    {
        QFETCH(int, width);
        QFETCH(bool, utc);
        QFETCH(QString, explanation);
        const FlowSeries series = stripSeries({stripBar(18000, 0, 40), stripBar(19000, 40, -2500)});
        const auto device = paintCvd(series, stripView(20), QSize(width, 78), std::nullopt, utc);
        QVERIFY(device->text(QStringLiteral("CVD")));
        // A delta of -2500 is expected as thousands with two decimals. The sign is a plain hyphen,
        // unlike the longer minus sign in the imbalance label.
        const RecordedPaint *value = device->text(QStringLiteral("-2.50"));
        QVERIFY(value);
        QCOMPARE(value->pen.color().rgb(), kSell.rgb());
        // The count shows that a narrow strip draws no third text at all, not even a shortened
        // one.
        QCOMPARE(device->texts().size(), explanation.isEmpty() ? 2 : 3);
        if (!explanation.isEmpty())
            QVERIFY(device->text(explanation));
    }

    void cursorLineFromTheLeftEdge_data()
    {
        QTest::addColumn<double>("cursor");
        QTest::addColumn<int>("lines");
        QTest::newRow("at the left edge") << 0.0 << 1;
        // The visible range includes its left end and excludes its right: time 0 falls on x = 100
        // and gets a line, time 20000 falls on x = 500 and gets none.
        QTest::newRow("at the right edge") << 20000.0 << 0;
        QTest::newRow("none") << -1.0 << 0;
    }
    void cursorLineFromTheLeftEdge()
    {
        QFETCH(double, cursor);
        QFETCH(int, lines);
        // The data column holds a plain double, so a negative number stands for no cursor.
        const std::optional<double> at = cursor < 0 ? std::nullopt : std::optional<double>(cursor);
        const FlowViewport view = stripView(20); // 400 px of 20 px bars: 0 s to 20 s
        const FlowSeries series = stripSeries({stripBar(18000, 0, 40)});
        QCOMPARE(cursorLines(*paintCvd(series, view, QSize(600, 78), at)), lines);
        ImbalancePainter::Inputs in;
        in.viewport = view;
        in.points = {{5000, 0.2}};
        QCOMPARE(cursorLines(*paintImbalance(in, at)), lines);
    }

    void imbalanceLabel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        // The label works in whole percent: 0.004 is 0.4 %, which rounds to nothing and reads as
        // balanced, while 0.005 is 0.5 % and rounds up to 1.
        QTest::newRow("0.004") << 0.004 << "balanced" << "text";
        QTest::newRow("0.005") << 0.005 << "+1% bids heavier" << "buy";
        QTest::newRow("-0.3") << -0.3 << "−30% asks heavier" << "sell";
    }
    void imbalanceLabel()
    {
        QFETCH(double, value);
        QFETCH(QString, label);
        QFETCH(QString, colour);
        ImbalancePainter::Inputs in;
        in.viewport = stripView(20);
        // The older point of 0.1 would give another label, so a match proves that the newest point
        // is the one shown.
        in.points = {{4000, 0.1}, {10000, value}};
        const auto device = paintImbalance(in);
        const RecordedPaint *text = device->text(label);
        QVERIFY(text);
        const QColor expected = colour == u"buy" ? kBuy : colour == u"sell" ? kSell : kText;
        QCOMPARE(text->pen.color().rgb(), expected.rgb());
        // The line's last point lies below the midline for asks heavier.
        const double c = (56.0 - 5 + 18) / 2;
        for (const RecordedPaint &call : device->calls(RecordedPaint::Path)) {
            if (qFuzzyCompare(call.pen.widthF(), 1.2)) {
                const QPainterPath &path = call.path;
                const double y = path.elementAt(path.elementCount() - 1).y;
                QCOMPARE(y, c - (56.0 - 23) / 2 * value);
            }
        }
    }

    void imbalanceWaitsForDepth()
    {
        // With a viewport but no points, the name, the waiting text and the midline are still
        // expected.
        ImbalancePainter::Inputs in;
        in.viewport = stripView(20);
        const auto device = paintImbalance(in);
        QVERIFY(device->text(QStringLiteral("BOOK")));
        QVERIFY(device->text(QStringLiteral("waiting for depth")));
        QCOMPARE(device->calls(RecordedPaint::Line).size(), 1); // the midline
    }

    void oneBarWithoutATimeframeDrawsNothing()
    {
        // Without a viewport the time axis comes from barSpan, and here it starts and ends at
        // 5000. A span of zero length cannot place a time on the x axis, so even the labels are
        // expected to stay away.
        ImbalancePainter::Inputs in;
        in.barSpan = std::pair{5000.0, 5000.0};
        in.points = {{5000, 0.4}};
        QVERIFY(paintImbalance(in)->calls().isEmpty());
    }
};

// The test class is declared in this source file with Q_OBJECT, so its moc output has to be
// included after the class.
DEZ_TEST_MAIN(FlowStripsTest)
#include "flow_strips_test.moc"
