/*
 * Checks the numbers and drawings behind the home glance without showing a window. Trades made by
 * one helper go through the day totals, and a data table pins the bar geometry against values
 * worked out by hand. The painting tests call the static paint functions on small images filled
 * with black, so a pixel that is no longer black shows where something was drawn.
 */
#include "kelvaro_workspace/ui/kit/home_glance.h"

#include "testing/test_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace dez;

namespace {
// Builds a trade closed at noon of `day`. The swap is 0, and the commission is 0 unless given, so
// a day's expected total is just the sum of its profits; pass `std::nullopt` for a trade whose
// commission is missing.
Trade trade(const QString &day, double profit, std::optional<double> commission = 0.0)
{
    Trade t;
    t.day = day;
    t.closedAt = day + QStringLiteral("T12:00:00Z");
    t.profit = profit;
    t.commission = commission;
    t.swap = 0.0;
    return t;
}
} // namespace

class HomeGlanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dailyTotals()
    {
        QVERIFY(dailyResults({}).isEmpty());
        // The trade without a commission must not count. If it did, there would be two days, and
        // the next check shows that two days do give a list.
        QVERIFY(dailyResults({trade("2026-01-01", 5), trade("2026-01-02", 3, std::nullopt)}).isEmpty());
        // The days go in out of order and come back oldest first: 1 January is 2, and 2 January is
        // 5 - 1 = 4.
        QCOMPARE(dailyResults({trade("2026-01-02", 5), trade("2026-01-01", 2), trade("2026-01-02", -1)}),
                 (QList<double>{2, 4}));
        QList<Trade> ten;
        for (int d = 1; d <= 10; ++d)
            ten.append(trade(QStringLiteral("2026-01-%1").arg(d, 2, 10, QLatin1Char('0')), d));
        // Each profit equals its day number, so the result shows which days stay: the last seven,
        // 4 to 10.
        QCOMPARE(dailyResults(ten), (QList<double>{4, 5, 6, 7, 8, 9, 10}));
    }

    void bars_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRectF>("bar");
        // The bars are 6 wide with a gap of 3, so index 1 starts at x = 9. In a height of 36 the
        // value 4 fills it all, and 2 takes half, from y = 18 down.
        QTest::newRow("all gains: largest reaches the top") << QList<double>{2, 4} << 1 << QRectF(9, 0, 6, 36);
        QTest::newRow("all gains: stands on the bottom") << QList<double>{2, 4} << 0 << QRectF(0, 18, 6, 18);
        QTest::newRow("all losses hang from the top") << QList<double>{-2, -4} << 1 << QRectF(9, 0, 6, 36);
        // With gains and losses together the zero line lies at 0.62 * 36 = 22.32. The largest
        // value takes 0.38 * 36 = 13.68, so this gain starts at 8.64.
        QTest::newRow("mixed: largest is 38 %") << QList<double>{10, -5} << 0 << QRectF(0, 0.62 * 36 - 0.38 * 36, 6, 0.38 * 36);
        QTest::newRow("mixed: loss hangs from 62 %") << QList<double>{10, -10} << 1 << QRectF(9, 0.62 * 36, 6, 0.38 * 36);
        // Zero counts as a gain, so this list is not a mixed one: the bar stands on the bottom, at
        // 36 - 3 = 33.
        QTest::newRow("a zero day is 3 px of gain") << QList<double>{10, 0} << 1 << QRectF(9, 33, 6, 3);
        QTest::newRow("only zeros: no height") << QList<double>{0, 0} << 0 << QRectF(0, 0, 6, 0);
    }
    void bars()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, index);
        QFETCH(QRectF, bar);
        const QRectF got = DailyBars::barRect(values, index, 36);
        // Top and height come from products such as 0.62 * 36, which need not be exact in floating
        // point; the left edge is a whole number and is compared exactly.
        QVERIFY2(qAbs(got.top() - bar.top()) < 1e-9 && qAbs(got.height() - bar.height()) < 1e-9 && got.left() == bar.left(),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(got.left()).arg(got.top()).arg(got.height())));
    }

    void sizes()
    {
        QCOMPARE(DailyBars({}).sizeHint(), QSize(0, 0));
        // Three bars of 6 and two gaps of 3 make 24.
        QCOMPARE(DailyBars({1, 2, 3}).sizeHint(), QSize(24, 36));
        // The win rate goes in as a percentage and comes out held to 0 to 1; a missing rate reads
        // as 0.
        QCOMPARE(WinRateRing(150, Qt::blue).fraction(), 1.0);
        QCOMPARE(WinRateRing(std::nullopt, Qt::blue).fraction(), 0.0);
        QCOMPARE(WinRateRing(-5, Qt::blue).fraction(), 0.0);
    }

    void resultLinePicture()
    {
        const auto draw = [](const QList<double> &values) {
            QImage image(100, 46, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            ResultLine::paint(painter, values, image.size());
            return image;
        };
        const QImage one = draw({5});
        // One value makes no line, so the middle of the image stays black.
        QCOMPARE(one.pixelColor(50, 23), QColor(Qt::black));
        // Equal values: a flat white line at the bottom inset (y = 44).
        const QImage flat = draw({5, 5, 5});
        QVERIFY(flat.pixelColor(50, 44).lightness() > 200);
        QVERIFY(flat.pixelColor(50, 30).lightness() < 40);
    }

    void paperGrid()
    {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        ChartPaperPainter::paint(painter, image.size());
        painter.end();
        QVERIFY(image.pixelColor(62, 10).red() > 0);  // x = 100 - 38
        QVERIFY(image.pixelColor(50, 38).red() > 0);  // y = 38
        // This point lies on neither line, which shows that the paper paints lines and not a fill.
        QCOMPARE(image.pixelColor(50, 10).red(), 0);
    }
};

DEZ_TEST_MAIN(HomeGlanceTest)
#include "home_glance_test.moc"
