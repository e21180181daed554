/*
 * Checks the conversion rules against tables of cases. Qt Test runs each checking slot once for
 * every row its _data partner adds, and QFETCH picks a column by its name and type, so the two
 * must change together. Sizes for the bitrate cases come from outputSize() itself, which means a
 * change to the size rules can move the bitrate results as well.
 */
#include "video_convert/conversion_plan.h"

#include "testing/test_main.h"

#include <QTest>

using namespace dez::video;

class ConversionPlanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outputSizeKeepsWithin720By1280_data();
    void outputSizeKeepsWithin720By1280();
    void frameRateAbove60IsReplaced_data();
    void frameRateAbove60IsReplaced();
    void encoderBitrate_data();
    void encoderBitrate();
    void progressStaysWithin0To99_data();
    void progressStaysWithin0To99();
};

void ConversionPlanTest::outputSizeKeepsWithin720By1280_data()
{
    // Row values must have exactly the column's type, hence the u suffix here and LL in the qint64
    // columns further down.
    QTest::addColumn<uint>("sourceWidth");
    QTest::addColumn<uint>("sourceHeight");
    QTest::addColumn<uint>("width");
    QTest::addColumn<uint>("height");
    QTest::addColumn<bool>("scaled");
    QTest::newRow("1080p landscape") << 1920u << 1080u << 1280u << 720u << true;
    QTest::newRow("1080p portrait") << 1080u << 1920u << 720u << 1280u << true;
    // The scale is 1280 / 3000 = 0.4267, so the short side is 42.67, rounded to 43 and cut to the
    // even 42.
    QTest::newRow("tall strip: long side rules") << 100u << 3000u << 42u << 1280u << true;
    QTest::newRow("wide strip") << 3000u << 100u << 1280u << 42u << true;
    // The even cut turns 1 into 0, which is then raised to 2.
    QTest::newRow("1 by 1 becomes 2 by 2") << 1u << 1u << 2u << 2u << false;
    QTest::newRow("small is never enlarged") << 640u << 360u << 640u << 360u << false;
    QTest::newRow("odd sides lose their last pixel") << 333u << 187u << 332u << 186u << false;
    QTest::newRow("square 720") << 720u << 720u << 720u << 720u << false;
    QTest::newRow("square 1000: short side rules") << 1000u << 1000u << 720u << 720u << true;
    // The long side gives the smaller scale, 1280 / 1283; 721 becomes 719.3, rounds to 719 and is
    // cut to 718.
    QTest::newRow("rounding to nearest before the even cut") << 1283u << 721u << 1280u << 718u << true;
}

void ConversionPlanTest::outputSizeKeepsWithin720By1280()
{
    QFETCH(uint, sourceWidth);
    QFETCH(uint, sourceHeight);
    QFETCH(uint, width);
    QFETCH(uint, height);
    QFETCH(bool, scaled);
    const PictureSize size = outputSize(sourceWidth, sourceHeight);
    QCOMPARE(size.width, width);
    QCOMPARE(size.height, height);
    // Compares the scale and not the sides, because 333x187 loses pixels to the even cut while its
    // scale stays 1.
    QCOMPARE(size.scale < 1.0, scaled);
}

void ConversionPlanTest::frameRateAbove60IsReplaced_data()
{
    QTest::addColumn<uint>("numerator");
    QTest::addColumn<uint>("denominator");
    QTest::addColumn<uint>("acceptedNumerator");
    QTest::addColumn<uint>("acceptedDenominator");
    QTest::newRow("120000/1001 (quotient 119)") << 120000u << 1001u << 30u << 1u;
    QTest::newRow("60000/1001 (quotient 59) passes") << 60000u << 1001u << 60000u << 1001u;
    QTest::newRow("60/1 passes") << 60u << 1u << 60u << 1u;
    QTest::newRow("121/2 has quotient 60 and passes") << 121u << 2u << 121u << 2u;
    QTest::newRow("61/1") << 61u << 1u << 30u << 1u;
    // The zero tests come before the division in acceptedFrameRate(), so neither this row nor the
    // next divides by zero.
    QTest::newRow("missing") << 0u << 0u << 30u << 1u;
    QTest::newRow("zero denominator") << 25u << 0u << 30u << 1u;
    QTest::newRow("24000/1001 passes") << 24000u << 1001u << 24000u << 1001u;
}

void ConversionPlanTest::frameRateAbove60IsReplaced()
{
    QFETCH(uint, numerator);
    QFETCH(uint, denominator);
    QFETCH(uint, acceptedNumerator);
    QFETCH(uint, acceptedDenominator);
    const FrameRate rate = acceptedFrameRate(numerator, denominator);
    QCOMPARE(rate.numerator, acceptedNumerator);
    QCOMPARE(rate.denominator, acceptedDenominator);
}

void ConversionPlanTest::encoderBitrate_data()
{
    QTest::addColumn<uint>("sourceWidth");
    QTest::addColumn<uint>("sourceHeight");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<bool>("hasSound");
    QTest::addColumn<qint64>("bitrate"); // -1: already small, refused

    // In the fileBytes column -1 stands for an unknown size; in the bitrate column it means that
    // no bitrate is planned.
    constexpr qint64 unknown = -1;
    // The source has 13.3 Mbit/s, far above the 1.896 Mbit/s for picture and sound, so the full
    // 720p rate is kept.
    QTest::newRow("1080p, 60 s, 100 MB: 1.8 Mbit/s at 720p") << 1920u << 1080u << 60.0 << 100'000'000LL << true
                                                           << 1'800'000LL;
    // R = 10 MB * 8 / 60 s is not above Q + V, so the scaled video gets (R - Q) * 0.85.
    QTest::newRow("1080p, 60 s, 10 MB: below the allowance, scaled")
        << 1920u << 1080u << 60.0 << 10'000'000LL << true << 1'051'733LL;
    // The source has 533333 bit/s, within 450000 for the picture plus 96000 for sound, and the
    // scale is 1.
    QTest::newRow("640x360, 30 s, 2 MB: already small") << 640u << 360u << 30.0 << 2'000'000LL << true << -1LL;
    // Now the source has 1333333 bit/s, above the same 546000, so it is worth converting without
    // scaling.
    QTest::newRow("640x360, 30 s, 5 MB: converted at its size") << 640u << 360u << 30.0 << 5'000'000LL << true
                                                               << 450'000LL;
    // 419430400 bits / 600 s = 699050, less 96000 for sound, gives 603050; the next row keeps the
    // 96000.
    QTest::newRow("720p, 600 s: the 50 MiB cap") << 1280u << 720u << 600.0 << 1'000'000'000LL << true << 603'050LL;
    QTest::newRow("720p, 600 s, no sound: cap without the allowance")
        << 1280u << 720u << 600.0 << 1'000'000'000LL << false << 699'050LL;
    // The limit is 450000 alone here, and the source's 533333 is above it.
    QTest::newRow("no sound: Q is 0, so 2 MB at 30 s is not small")
        << 640u << 360u << 30.0 << 2'000'000LL << false << 450'000LL;
    QTest::newRow("unknown duration: no cap, no small test") << 640u << 360u << 0.0 << 1'000LL << true << 450'000LL;
    QTest::newRow("unknown size: no small test") << 640u << 360u << 30.0 << unknown << true << 450'000LL;
    // By area 2x2 would get about 8 bit/s, so the lower limit applies.
    QTest::newRow("tiny picture: at least 0.4 Mbit/s") << 2u << 2u << 0.0 << unknown << false << 400'000LL;
    // Over 10800 s the cap leaves 38836 bit/s, which is negative once sound is taken off; the last
    // floor lifts it.
    QTest::newRow("very long: never below 0.25 Mbit/s") << 1920u << 1080u << 3600.0 * 3 << unknown << true
                                                      << 250'000LL;
    // The source has 66667 bit/s, less than the 96000 for sound, so the reduced picture rate would
    // be negative too.
    QTest::newRow("scaled, source below the sound allowance: floor")
        << 1920u << 1080u << 60.0 << 500'000LL << true << 250'000LL;
}

void ConversionPlanTest::encoderBitrate()
{
    QFETCH(uint, sourceWidth);
    QFETCH(uint, sourceHeight);
    QFETCH(double, seconds);
    QFETCH(qint64, fileBytes);
    QFETCH(bool, hasSound);
    QFETCH(qint64, bitrate);
    BitrateInput input;
    input.size = outputSize(sourceWidth, sourceHeight);
    // Seconds become 100-nanosecond units; 0.0 stays 0, the mark of an unknown duration.
    input.duration = int64_t(seconds * kTicksPerSecond);
    input.fileBytes = fileBytes;
    input.hasSound = hasSound;
    // The full name is needed: inside the class, the slot of the same name hides the free
    // function.
    const auto planned = dez::video::encoderBitrate(input);
    if (bitrate < 0) {
        QVERIFY(!planned);
        return;
    }
    // QVERIFY leaves the slot when it fails, so an empty result is not dereferenced below.
    QVERIFY(planned);
    // The cast gives both sides one type, as int64_t and qint64 may be different types of the same
    // width.
    QCOMPARE(qint64(*planned), bitrate);
}

void ConversionPlanTest::progressStaysWithin0To99_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("percent"); // -1: no progress line
    QTest::newRow("start") << 0LL << 100LL << 0;
    QTest::newRow("negative stamp reads as 0") << -5'000'000LL << 600'000'000LL << 0;
    // 299 * 100 / 1000 is 29.9; whole-number division drops the rest.
    QTest::newRow("truncated") << 299LL << 1000LL << 29;
    QTest::newRow("last frame stays below 100") << 1000LL << 1000LL << 99;
    QTest::newRow("past the end") << 5000LL << 1000LL << 99;
    // The stamp is past the duration, so 99 is returned before anything is multiplied by 100.
    QTest::newRow("huge stamp does not overflow") << std::numeric_limits<qint64>::max() << 1000LL << 99;
    QTest::newRow("unknown duration") << 500LL << 0LL << -1;
}

void ConversionPlanTest::progressStaysWithin0To99()
{
    QFETCH(qint64, time);
    QFETCH(qint64, duration);
    QFETCH(int, percent);
    const auto progress = progressPercent(time, duration);
    // -1 can stand for no result because real results lie between 0 and 99.
    QCOMPARE(progress.value_or(-1), percent);
}

DEZ_TEST_GUILESS_MAIN(ConversionPlanTest)
#include "conversion_plan_test.moc"
