/*
 * Pins the profile head rules to worked figures: number and percent texts, colours, media paths,
 * collapse geometry, the painted cover, card texts and the small charts. Most expectations are
 * written out as literals, so a changed constant in the rules shows up here as a failed
 * comparison. The cover is also compared with itself, because its candles must repeat for the same
 * name. TraderCard objects are built from JSON maps, so the sentence about a card is checked
 * through the card's own parsing too.
 */
#include "kelvaro_workspace/core/social/profile_head_rules.h"

#include "kelvaro_workspace/core/social/trader_card.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot named before the suffix, which then runs once per row.
class ProfileHeadRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsGroupThenShorten_data()
    {
        // A streamed value must have exactly its column's type, hence the LL suffixes on the rows;
        // a plain int would stop the test.
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0LL << "0";
        QTest::newRow("grouped") << 1234LL << "1,234";
        QTest::newRow("last grouped") << 9999LL << "9,999";
        // 9,999 and 10,000 are the two sides of the switch from grouping to the short form.
        QTest::newRow("first short") << 10000LL << "10K";
        QTest::newRow("thousands rounded") << 123456LL << "123K";
        // 999.999 thousands round to 1000, which moves the number up to the next unit.
        QTest::newRow("just below a million") << 999999LL << "1M";
        QTest::newRow("millions") << 1234567LL << "1.2M";
        QTest::newRow("whole millions") << 15000000LL << "15M";
    }
    void countsGroupThenShorten()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(profileCount(n), text);
    }

    void percentRoundsHalfAwayFromZero()
    {
        QCOMPARE(profilePercent(std::nullopt), QStringLiteral("—"));
        QCOMPARE(profilePercent(63.5), QStringLiteral("64%"));
        QCOMPARE(profilePercent(49.9), QStringLiteral("50%"));
        // Zero is a known value and must not be shown as the dash for none.
        QCOMPARE(profilePercent(0), QStringLiteral("0%"));
    }

    void avatarWordsPickTheirColours_data()
    {
        // Held as QJsonValue rather than text so that a row can also pass a number.
        QTest::addColumn<QJsonValue>("avatar");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("violet") << QJsonValue(QStringLiteral("violet")) << 0xFF8154D2u;
        QTest::newRow("teal") << QJsonValue(QStringLiteral("teal")) << 0xFF1495A0u;
        QTest::newRow("amber") << QJsonValue(QStringLiteral("amber")) << 0xFFBF8A39u;
        // Blue has no branch of its own in the rules: it gets the fallback colour, just as an
        // unknown word does.
        QTest::newRow("blue") << QJsonValue(QStringLiteral("blue")) << 0xFF2864EDu;
        QTest::newRow("other word") << QJsonValue(QStringLiteral("green")) << 0xFF2864EDu;
        QTest::newRow("not text") << QJsonValue(3) << 0xFF2864EDu;
    }
    void avatarWordsPickTheirColours()
    {
        QFETCH(QJsonValue, avatar);
        QFETCH(quint32, colour);
        QCOMPARE(profileAvatarColour({{QStringLiteral("avatar"), avatar}}), colour);
    }

    // Only a path that stays under the creators' folder is shown; a prefix alone is not enough.
    void mediaPathsMustStayUnderTheCreatorsFolder_data()
    {
        QTest::addColumn<QJsonValue>("photo");
        QTest::addColumn<bool>("shown");
        QTest::newRow("plain") << QJsonValue(QStringLiteral("/api/creators/media/a1.jpg")) << true;
        QTest::newRow("other folder") << QJsonValue(QStringLiteral("/api/chat/a1.jpg")) << false;
        // This path and the next begin with the right folder yet leave it through a parent step,
        // once plain and once percent-encoded.
        QTest::newRow("climbs out") << QJsonValue(QStringLiteral("/api/creators/media/../auth/session")) << false;
        QTest::newRow("encoded climb") << QJsonValue(QStringLiteral("/api/creators/media/%2e%2e/auth")) << false;
        QTest::newRow("double slash") << QJsonValue(QStringLiteral("/api/creators/media//evil.example/x")) << false;
        QTest::newRow("query") << QJsonValue(QStringLiteral("/api/creators/media/a.jpg?x=1")) << false;
        // The escape ends before the final x, which is not a hexadecimal digit, so the path holds
        // a number sign and then x.
        QTest::newRow("fragment") << QJsonValue(QStringLiteral("/api/creators/media/a.jpg\x23x")) << false;
        QTest::newRow("folder alone") << QJsonValue(QStringLiteral("/api/creators/media/")) << false;
        QTest::newRow("not text") << QJsonValue(12) << false;
    }
    void mediaPathsMustStayUnderTheCreatorsFolder()
    {
        QFETCH(QJsonValue, photo);
        QFETCH(bool, shown);
        // A refused path comes back empty, so emptiness is the opposite of shown.
        QCOMPARE(profileMediaPath({{QStringLiteral("photo"), photo}}, QStringLiteral("photo")).isEmpty(), !shown);
    }

    void initialsFallBackToTheProduct()
    {
        // Outer spaces do not count and the letters come from the first two words, so the third
        // adds nothing.
        QCOMPARE(profileInitials(QStringLiteral("  ana de souza ")), QStringLiteral("AD"));
        QCOMPARE(profileInitials(QStringLiteral("   ")), QStringLiteral("K"));
    }

    void topCollapsesOverItsRange()
    {
        // The fields are top padding, wide, picture size and framed. The cover ends at 128 and the
        // band below it is 10 plus half of 84, which makes 180.
        ProfileTopGeometry top{0, false, 84, false};
        QCOMPARE(top.maxExtent(), 180.0);
        QCOMPARE(top.minExtent(), 48.0);
        QCOMPARE(top.range(), 132.0);
        // The fade covers the last 26 of the 132 pixels: it starts at 106 and is half done at 119.
        QCOMPARE(top.titleOpacity(106), 0.0);
        QCOMPARE(top.titleOpacity(119), 0.5);
        QCOMPARE(top.titleOpacity(132), 1.0);
        QCOMPARE(top.titleOpacity(400), 1.0);
        QCOMPARE(top.coverVisible(0), 128.0);
        QCOMPARE(top.coverVisible(500), 48.0);
        // Fully collapsed, the picture's top is at 128 - 42 - 132 = -46, and 1.3 × 84 - 46 = 63.2
        // is still below the bar's edge at 48.
        QVERIFY(top.pictureShown(132));
        // A small picture goes once 1.3 × 30 + 128 − 15 − g is no longer above 48.
        ProfileTopGeometry small{0, false, 30, false};
        QVERIFY(small.pictureShown(103.9));
        // At 104 the sum is exactly 48 and the comparison is strict. The offset lies inside this
        // picture's range of 105, so it is not clamped.
        QVERIFY(!small.pictureShown(104));
        QCOMPARE(top.actionTop(0), 137.0);

        // A frame raises the fixed part of the band from 10 to 24, so both the extent and the
        // range grow by 14.
        ProfileTopGeometry framed{0, false, 84, true};
        QCOMPARE(framed.maxExtent(), 194.0);
        QCOMPARE(framed.range(), 146.0);
        ProfileTopGeometry wide{30, true, 104, false};
        // Top padding, the wide cover, half the picture and the unframed gap.
        QCOMPARE(wide.maxExtent(), 30.0 + 172 + 52 + 10);
        QCOMPARE(wide.minExtent(), 78.0);
        QCOMPARE(wide.sideInset(), 24.0);
    }

    void coverSeedAndCandlesRepeatForAName()
    {
        // An empty text leaves the starting seed as it is.
        QCOMPARE(traderCoverNumber(QString()), 7);
        QCOMPARE(traderCoverNumber(QStringLiteral("A")), 7 * 31 + 65);
        // The low 30 bits are kept however long the text.
        QVERIFY(traderCoverNumber(QString(200, u'z')) <= 0x3FFFFFFF);

        const QSizeF box(400, 112);
        const QList<CoverCandle> candles = traderCoverCandles(traderCoverNumber(QStringLiteral("Ana@ana")), box);
        QCOMPARE(candles.size(), 23); // ceil(400 / 19) + 1
        const QList<CoverCandle> again = traderCoverCandles(traderCoverNumber(QStringLiteral("Ana@ana")), box);
        for (qsizetype i = 0; i < candles.size(); ++i) {
            QCOMPARE(candles[i].body, again[i].body);
            QCOMPARE(candles[i].body.left(), 19.0 * i + 5);
            QCOMPARE(candles[i].body.width(), 11.0);
            // Each body lies between two closes, both clamped to 0.14 and 0.88 of the height; the
            // small tolerance absorbs floating-point error.
            QVERIFY(candles[i].body.top() >= 0.14 * 112 - 1e-9);
            // The 1.5 is the amount added to every body's height, which may pass the clamp.
            QVERIFY(candles[i].body.bottom() <= 0.88 * 112 + 1.5 + 1e-9);
            QCOMPARE(candles[i].wick.x1(), candles[i].body.left() + 5.5);
        }
        // A seed of 0 is painted as 1.
        const QList<CoverCandle> zero = traderCoverCandles(0, box);
        const QList<CoverCandle> one = traderCoverCandles(1, box);
        QCOMPARE(zero.first().body, one.first().body);
        // Candle 0 by hand for seed 1: s = 1103515245 + 12345 mod 2^31.
        const double r1 = double((1103515245u + 12345u) & 0x7FFFFFFFu) / 2147483647.0;
        // The first candle opens at 0.8 of the height, 89.6. The draw is about 0.514, so chance
        // adds about 0.47 and the drift takes off 2.53, which closes near 87.53: higher on the
        // screen, hence rising.
        const double close = std::clamp(0.8 * 112 + (r1 - 0.5) * 0.3 * 112 - 0.52 * 112 / 23, 0.14 * 112, 0.88 * 112);
        QCOMPARE(one.first().rising, close < 0.8 * 112);
        QCOMPARE(one.first().body.top(), std::min(close, 0.8 * 112));
    }

    void cardTextsFollowTheFigures()
    {
        using namespace trader_card_texts;
        QCOMPARE(winRateHeadline(std::nullopt), QStringLiteral("Not known yet"));
        // Exactly 50 belongs to the first wording.
        QCOMPARE(winRateHeadline(50), QStringLiteral("More wins than losses"));
        QCOMPARE(winRateHeadline(49.9), QStringLiteral("More losses than wins"));
        QCOMPARE(busiestHours(23), QStringLiteral("Busiest 23:00 to 00:00"));
        QCOMPARE(busiestHours(7), QStringLiteral("Busiest 07:00 to 08:00"));
        QCOMPARE(busiestHours(std::nullopt), QStringLiteral("No times yet"));
        QCOMPARE(splitPercent(0.625), 63);
        QCOMPARE(tradeCount(1), QStringLiteral("1 trade"));
        QCOMPARE(tradeCount(14), QStringLiteral("14 trades"));
    }

    void tradesPerDayRoundsByItsSize_data()
    {
        QTest::addColumn<int>("trades");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("one decimal") << 25 << 3 << "About 8.3 trades on a trading day";
        // The decimal is kept only below ten, so an average of exactly 10 has none.
        QTest::newRow("exactly ten") << 30 << 3 << "About 10 trades on a trading day";
        // 12.5 is rounded half away from zero to 13.
        QTest::newRow("rounded up") << 25 << 2 << "About 13 trades on a trading day";
        QTest::newRow("half") << 5 << 2 << "About 2.5 trades on a trading day";
        QTest::newRow("no day") << 0 << 0 << "No trading day yet";
    }
    void tradesPerDayRoundsByItsSize()
    {
        QFETCH(int, trades);
        QFETCH(int, days);
        QFETCH(QString, text);
        QCOMPARE(trader_card_texts::tradesPerDay(trades, days), text);
    }

    void readByDezNamesTheAccountAndMonth()
    {
        QCOMPARE(trader_card_texts::readByDez(nullptr), QStringLiteral("Read by Dez from their broker account."));
        const TraderCard card = TraderCard::published(
            {{QStringLiteral("month"), QStringLiteral("2026-03")}, {QStringLiteral("account"), QStringLiteral("real")},
             {QStringLiteral("trades"), 3}, {QStringLiteral("checkedAt"), 1773712800000.0}}); // 17 Mar 2026 02:00 UTC
        // 09:00 is seven hours ahead of the 02:00 UTC passed in, so the text follows the offset of
        // the card's time and not UTC.
        QCOMPARE(trader_card_texts::readByDez(&card),
                 QStringLiteral("Read by Dez from their real account · Closed trades in March 2026 · as of 17 Mar, 09:00"));
        // Without an account the card counts as demo, and without a check time the last part of
        // the sentence is left out.
        const TraderCard demo = TraderCard::published({{QStringLiteral("month"), QStringLiteral("2026-03")}, {QStringLiteral("trades"), 3}});
        QCOMPARE(trader_card_texts::readByDez(&demo), QStringLiteral("Read by Dez from their demo account · Closed trades in March 2026"));
    }

    void badgeGridFitsTheWidth()
    {
        const BadgeGrid wide = BadgeGrid::forWidth(988);
        // (988 + 12) / 188 is 5.3, so five columns; four gaps take 48 and leave 188 for each tile.
        QCOMPARE(wide.columns, 5);
        QCOMPARE(wide.tileWidth, 188.0);
        QVERIFY(!wide.compact());
        // 312 / 188 gives one column, which the minimum raises to two: (300 - 12) / 2 = 144, under
        // the compact limit of 150.
        const BadgeGrid narrow = BadgeGrid::forWidth(300);
        QCOMPARE(narrow.columns, 2);
        QCOMPARE(narrow.tileWidth, 144.0);
        QVERIFY(narrow.compact());
    }

    void calendarCellsStartOnMonday()
    {
        // Qt numbers the days from Monday as 1 to Sunday as 7, so the empty cells are that number
        // less one.
        QCOMPARE(calendarLeadingCells(QDate(2026, 3, 1).dayOfWeek()), 6); // a Sunday
        QCOMPARE(calendarLeadingCells(QDate(2026, 6, 1).dayOfWeek()), 0); // a Monday
        QCOMPARE(calendarCellOpacity(1, 1), 1.0);
        QCOMPARE(calendarCellOpacity(2, 4), 0.45 + 0.55 * 0.5);
        QCOMPARE(calendarCellOpacity(4, 4), 1.0);
    }

    void sparkFillsTheHeightLessItsInsets()
    {
        // Equal values have no range of their own and must still give finite points, all on the
        // lower inset.
        const SparkShape flat = SparkShape::of({0.2, 0.2, 0.2}, QSizeF(100, 96));
        QCOMPARE(flat.points.size(), 3);
        for (const QPointF &p : flat.points)
            QCOMPARE(p.y(), 92.0); // 4 pixels above the bottom
        QCOMPARE(flat.points.last().x(), 100.0);

        // The values span 2 and the usable height is 88, so zero lies half way, at 92 - 44 = 48.
        const SparkShape up = SparkShape::of({-1, 0, 1}, QSizeF(100, 96));
        QCOMPARE(up.points.first().y(), 92.0);
        QCOMPARE(up.points.last().y(), 4.0);
        QCOMPARE(up.zeroY, 48.0);
        // A zero line outside the values' range is clamped into the box.
        QCOMPARE(SparkShape::of({5, 6}, QSizeF(100, 96)).zeroY, 96.0);
    }

    void hourBarsStandOnTheBottom()
    {
        QList<int> counts(24, 0);
        counts[10] = 4;
        counts[11] = 2;
        // Each of the 24 slots is 10 wide and its bar 7, centred with 1.5 on either side, so hour
        // 10 starts at 101.5.
        const QList<HourBar> bars = traderHourBars(counts, QSizeF(240, 84));
        QCOMPARE(bars.size(), 24);
        QCOMPARE(bars[10].rect, QRectF(101.5, 0, 7, 84));
        QCOMPARE(bars[11].rect.height(), 42.0);
        // Half of the busiest hour: 0.4 + 0.6 × 0.5.
        QCOMPARE(*bars[11].opacity, 0.7);
        QVERIFY(!bars[0].opacity);
        QCOMPARE(bars[0].rect.height(), 3.0);
        QCOMPARE(bars[0].rect.bottom(), 84.0);
        // Narrow slots keep bars 2 pixels wide.
        QCOMPARE(traderHourBars(counts, QSizeF(48, 84))[0].rect.width(), 2.0);
    }
};

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file.
DEZ_TEST_GUILESS_MAIN(ProfileHeadRulesTest)
#include "profile_head_rules_test.moc"
