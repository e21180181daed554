/*
 * Checks the price mapping from both sides: exact values where the arithmetic is simple, and round
 * trips through project() and unproject() where rounding matters. The log mode gets extra cases
 * for its base, its sign and the sizes at which its formula changes branch. Refusals are compared
 * by their sentence, which failure() returns from the exception, so the order of the checks in the
 * constructor is part of what is tested.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/price_transform.h"
#include "testing/test_main.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace dez;

namespace {
// An empty string means that nothing was thrown. Exceptions outside the Failure family pass
// through and are not turned into a sentence.
QString failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Failure &e) {
        return e.sentence();
    }
    return QString();
}
} // namespace

class PriceTransformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void regularProjectsLinearly()
    {
        // The top edge is fraction 0, so the high price projects to 0 and the low one to 1;
        // inverting swaps them.
        const NativePriceTransform t(u"regular", 1, 2, false);
        QCOMPARE(t.project(2), 0.0);
        QCOMPARE(t.project(1), 1.0);
        QCOMPARE(t.project(1.5), 0.5);
        QCOMPARE(t.unproject(0), 2.0);
        QCOMPARE(t.unproject(1), 1.0);
        const NativePriceTransform inverted = t.withInverted(true);
        QCOMPARE(inverted.project(2), 1.0);
        QCOMPARE(inverted.project(1), 0.0);
        QCOMPARE(inverted.project(1.5), 0.5);
        QCOMPARE(inverted.unproject(1), 2.0);
        QCOMPARE(inverted.unproject(0), 1.0);
        // forward() turns infinity into NaN, and the projection carries it on.
        QVERIFY(std::isnan(t.project(std::numeric_limits<double>::infinity())));
    }

    void degenerateRangesWidenAndPickALogBase()
    {
        // 0 to 0 is widened to a span of 2e-9, whose log10 floors to -9; four decades lower gives
        // the base 1e-13.
        const NativePriceTransform zero(u"log", 0, 0, false);
        QVERIFY(zero.logBase() == 1e-13); // QCOMPARE would call any two tiny numbers equal
        QCOMPARE(zero.project(-1e-9), 1.0);
        QCOMPARE(zero.project(1e-9), 0.0);
        QVERIFY(NativePriceTransform(u"regular", 5, 5, false).logBase() == 1e-12); // widened by 5e-9 each way
        // The span alone would give an exponent of about -301; the clamp stops it at -300.
        QVERIFY(NativePriceTransform(u"regular", 0, 1e-297, false).logBase() == 1e-300);
        QVERIFY(NativePriceTransform(u"log", 1000, 2000, false).logBase() == 1e-4);
        QVERIFY(NativePriceTransform(u"log", 1.1, 1.6, false).logBase() == 1e-5);
        for (int k = -300; k <= -4; ++k) {
            // The factor 1.5 keeps the span off an exact power of ten, where rounding in the
            // logarithm could tip floor() to the next lower decade.
            const double range = std::pow(10.0, k + 4) * 1.5;
            QVERIFY2(NativePriceTransform(u"regular", 0, range, false).logBase() == std::stod("1e" + std::to_string(k)),
                     qPrintable(QString::number(k)));
        }
    }

    void logIsSignedAndRoundTrips()
    {
        const NativePriceTransform t(u"log", 1000, 2000, false);
        QCOMPARE(t.forward(0), 0.0);
        QCOMPARE(t.forward(-1500), -t.forward(1500));
        QCOMPARE(t.inverse(0), 0.0);
        // The values reach all three branches of inverse(): times ln 10, 3e-5 stays below 1e-4 and
        // takes the series, 0.2 gives 0.46 and takes the middle one, and 7 gives 16.1 and takes
        // the last. Negative values check that the sign survives.
        for (double y : {1e-9, 1e-5, 3e-5, 0.01, 0.2, 7.0, 250.0, -1e-5, -7.0}) {
            const double back = t.forward(t.inverse(y));
            QVERIFY2(std::fabs(back - y) <= 1e-12 * std::max(1.0, std::fabs(y)), qPrintable(QString::number(y)));
        }
        // Overflow of |x| / logBase takes the difference of logarithms.
        const NativePriceTransform tiny(u"log", 0, 1e-290, false);
        QVERIFY(std::isfinite(tiny.forward(1e300)));
        QVERIFY(std::fabs(tiny.inverse(tiny.forward(1e15)) / 1e15 - 1) < 1e-9);
    }

    // Price to coordinate and back lands within a pixel of a tall pane, in every mode.
    void roundTripsWithinAPixel_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<bool>("inverted");
        QTest::newRow("regular") << "regular" << 1812.35 << 2421.90 << false;
        QTest::newRow("regular inverted") << "regular" << 1812.35 << 2421.90 << true;
        QTest::newRow("log") << "log" << 0.00012 << 64000.0 << false;
        // The domain is symmetric here, so price 0 lands at fraction 0.5, pixel 1000 of the 2000
        // used below.
        QTest::newRow("log across zero") << "log" << -250.0 << 250.0 << true;
        QTest::newRow("percentage") << "percentage" << 1.0712 << 1.0914 << false;
        QTest::newRow("indexed100") << "indexed100" << 150.0 << 152.5 << true;
    }
    void roundTripsWithinAPixel()
    {
        QFETCH(QString, mode);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(bool, inverted);
        // The reference lies a third of the way up the range and matters only to the percentage
        // modes.
        const NativePriceTransform t(mode, low, high, inverted, low + (high - low) / 3);
        const double pane = 2000; // pixels
        for (int i = 0; i <= 100; ++i) {
            const double price = low + (high - low) * i / 100;
            const double y = t.project(price) * pane;
            // The small margin allows for rounding at both edges.
            QVERIFY(y > -1e-6 && y < pane + 1e-6);
            const double back = t.project(t.unproject(y / pane)) * pane;
            QVERIFY2(std::fabs(back - y) < 1, qPrintable(QString::number(price)));
            // The price may be off by at most one pixel's share of the range, counted as if the
            // scale were linear.
            QVERIFY(std::fabs(t.unproject(y / pane) - price) <= (high - low) / pane);
        }
    }

    void percentModesMeasureFromTheReference()
    {
        // 210 is 10 above 200, so 5 percent.
        const NativePriceTransform percent(u"percentage", 190, 220, false, 200.0);
        QCOMPARE(percent.forward(210), 5.0);
        QCOMPARE(percent.format(2, u"2", 210), QStringLiteral("5.00%"));
        QCOMPARE(percent.inverse(5), 210.0);
        // From -200 up to -190 is a rise of 10 over an absolute 200, so +5; dividing by the signed
        // reference would turn the axis over.
        QCOMPARE(NativePriceTransform(u"percentage", -210, -180, false, -200.0).forward(-190), 5.0);
        const NativePriceTransform indexed(u"indexed100", 40, 60, false, 50.0);
        QCOMPARE(indexed.forward(50), 100.0);
        QCOMPARE(indexed.format(2, u"2", 50), QStringLiteral("100.00"));
        QCOMPARE(indexed.inverse(110), 55.0);
        // In quarters 1.5 is 1 and 2/4, hence the 2 after the mark.
        QCOMPARE(NativePriceTransform(u"log", 1, 2, false).format(3, u"1/4", 1.5), QStringLiteral("1'2"));
        QCOMPARE(percent.format(2, u"2", std::numeric_limits<double>::quiet_NaN()), QStringLiteral("\u2014"));
        // The refusal comes from the price formatter and must reach the caller unchanged.
        QCOMPARE(failure([&] { NativePriceTransform(u"regular", 1, 2, false).format(2, u"1/3", 1); }),
                 QStringLiteral("Choose a supported display precision."));
    }

    // Apart from the value a row is about, its arguments are valid, so the sentence belongs to
    // that value.
    void constructionRefusals_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("reference");
        QTest::addColumn<QString>("sentence");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("unknown mode") << "linear" << 1.0 << 2.0 << 1.0 << "Invalid chart price transform.";
        QTest::newRow("low beyond 1e15") << "regular" << -2e15 << 2.0 << 1.0 << "Invalid chart price transform.";
        QTest::newRow("upside down") << "regular" << 3.0 << 2.0 << 1.0 << "Invalid chart price transform.";
        QTest::newRow("not finite") << "log" << nan << 2.0 << 1.0 << "Invalid chart price transform.";
        QTest::newRow("zero reference") << "percentage" << 1.0 << 2.0 << 0.0
                                        << "This scale requires a nonzero starting visible price.";
        // NaN is not equal to 0, so a test for zero alone would accept it.
        QTest::newRow("NaN reference") << "indexed100" << 1.0 << 2.0 << nan
                                       << "This scale requires a nonzero starting visible price.";
    }
    void constructionRefusals()
    {
        QFETCH(QString, mode);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, reference);
        QFETCH(QString, sentence);
        QCOMPARE(failure([&] { NativePriceTransform(mode, low, high, false, reference); }), sentence);
    }

    void missingReferenceFails()
    {
        // The rows above carry a plain double and cannot express an absent reference, hence a test
        // of its own.
        QCOMPARE(failure([] { NativePriceTransform(u"percentage", 1, 2, false); }),
                 QStringLiteral("This scale requires a nonzero starting visible price."));
    }

    void domainBounds()
    {
        const NativePriceTransform t(u"regular", 1, 2, true);
        const NativePriceTransform wider = t.withDomainBounds(0, 4);
        // The scale is inverted, so the fraction counts up from the low end: (1 - 0) / (4 - 0) is
        // 0.25.
        QCOMPARE(wider.project(1), 0.25);
        QVERIFY(wider.invertScale());
        QCOMPARE(failure([&] { t.withDomainBounds(3, 3); }), QStringLiteral("Invalid transformed chart range."));
        QCOMPARE(failure([&] { t.withDomainBounds(0, std::numeric_limits<double>::infinity()); }),
                 QStringLiteral("Invalid transformed chart range."));
    }
};

DEZ_TEST_GUILESS_MAIN(PriceTransformTest)
#include "price_transform_test.moc"
