/*
 * Checks the card functions against trades written as JSON, so each case also runs through
 * FeedTrade::of. Tests with a matching _data slot run once for each row that slot adds; the others
 * hold their cases inline. Cases that touch the age of a reading create a FakeClock first. The
 * expected texts and numbers fix the exact wording, the limits between units and the direction of
 * sells, so a change to any of these in the card code must be matched here.
 */
#include "kelvaro_workspace/core/feed/feed_trade_card.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The optional is dereferenced without a check, so the JSON must hold a known state, a known side
// and an "open" above 0. A row without them would be undefined behaviour, not a failed comparison.
FeedTrade trade(const QByteArray &json)
{
    return *FeedTrade::of(QJsonDocument::fromJson(json).object());
}
} // namespace

// Data columns store their values by meta type, so the enum is declared as one. The macro has to
// stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(FeedTone)

class FeedTradeCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this slot with the test by name plus "_data", and the column names must match
    // the names given to QFETCH.
    void toneKeyAndBandFollowTheState_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::addColumn<FeedTone>("tone");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("band");
        QTest::newRow("open, no move") << QByteArray(R"({"state":"open","side":"buy","open":100})") << FeedTone::accent
                                       << QStringLiteral("feed-trade-live") << QStringLiteral("LIVE");
        // The price of 101 alone would give a move of +1 and the win tone; the move of 0 that
        // comes with the trade has to win.
        QTest::newRow("open, move 0") << QByteArray(R"({"state":"open","side":"buy","open":100,"price":101,"move":0})")
                                      << FeedTone::accent << QStringLiteral("feed-trade-live") << QStringLiteral("LIVE");
        // A sell gains when the price falls: (100 - 99) / 100 * 100 = 1. Being stale changes the
        // band word but neither the tone nor the key.
        QTest::newRow("open sell, gaining") << QByteArray(R"({"state":"open","side":"sell","open":100,"price":99,"stale":true})")
                                            << FeedTone::win << QStringLiteral("feed-trade-live") << QStringLiteral("PAUSED");
        QTest::newRow("open buy, losing") << QByteArray(R"({"state":"open","side":"buy","open":100,"price":99})")
                                          << FeedTone::loss << QStringLiteral("feed-trade-live") << QStringLiteral("LIVE");
        // The negative move contradicts the result on purpose of the case: a closed trade follows
        // its result alone.
        QTest::newRow("win") << QByteArray(R"({"state":"closed","side":"buy","open":1,"result":"win","move":-3})") << FeedTone::win
                             << QStringLiteral("feed-trade-win") << QStringLiteral("WIN");
        QTest::newRow("loss") << QByteArray(R"({"state":"closed","side":"buy","open":1,"result":"loss"})") << FeedTone::loss
                              << QStringLiteral("feed-trade-loss") << QStringLiteral("LOSS");
        QTest::newRow("even") << QByteArray(R"({"state":"closed","side":"buy","open":1,"result":"even"})") << FeedTone::muted
                              << QStringLiteral("feed-trade-even") << QStringLiteral("EVEN");
        QTest::newRow("no result") << QByteArray(R"({"state":"closed","side":"buy","open":1})") << FeedTone::muted
                                   << QStringLiteral("feed-trade-closed") << QStringLiteral("CLOSED");
    }
    void toneKeyAndBandFollowTheState()
    {
        QFETCH(QByteArray, trade);
        QFETCH(FeedTone, tone);
        QFETCH(QString, key);
        QFETCH(QString, band);
        // The fetched variable hides the helper of the same name, so the call needs the leading
        // "::" to reach the function.
        const FeedTrade read = ::trade(trade);
        QCOMPARE(feedTradeTone(read), tone);
        QCOMPARE(feedTradeKey(read), key);
        QCOMPARE(feedTradeBandWord(read), band);
    }

    void cellsListWhatTheTradeHas()
    {
        // With no price and no target, this covers both kinds of gap: the dash for "Now" and the
        // muted "None" for "Target". The entry also shows the zeros being cut, from "1.10000" to
        // "1.1".
        const auto open = feedTradeCells(trade(R"({"state":"open","side":"buy","open":1.1,"stop":1.05})"));
        const QList<FeedTradeCell> openCells{{QStringLiteral("Entry"), QStringLiteral("1.1"), FeedTone::ink},
                                             {QStringLiteral("Now"), QStringLiteral("\u2014"), FeedTone::ink},
                                             {QStringLiteral("Stop"), QStringLiteral("1.05"), FeedTone::loss},
                                             {QStringLiteral("Target"), QStringLiteral("None"), FeedTone::muted}};
        QCOMPARE(open, openCells);

        const auto bare = feedTradeCells(trade(R"({"state":"closed","side":"sell","open":2,"close":1.5})"));
        // Without "heldSeconds" and "net", a closed trade keeps just its entry and exit.
        QCOMPARE(bare.size(), 2);
        QCOMPARE(bare.at(1).value, QStringLiteral("1.5"));

        // 5400 s is 90 minutes, hence "1h 30m". The amount keeps both decimals, "-12.50", unlike
        // prices, which lose their closing zeros.
        const auto full = feedTradeCells(
            trade(R"({"state":"closed","side":"sell","open":2,"heldSeconds":5400,"net":-12.5,"currency":"USD"})"));
        const QList<FeedTradeCell> fullCells{{QStringLiteral("Entry"), QStringLiteral("2"), FeedTone::ink},
                                             {QStringLiteral("Exit"), QStringLiteral("\u2014"), FeedTone::ink},
                                             {QStringLiteral("Held"), QStringLiteral("1h 30m"), FeedTone::ink},
                                             {QStringLiteral("Result"), QStringLiteral("-12.50 USD"), FeedTone::loss}};
        QCOMPARE(full, fullCells);
        // The last cell is "Result" only because a net of 0 counts as present; were it dropped,
        // "Exit" would be last and have the same ink tone.
        QCOMPARE(feedTradeCells(trade(R"({"state":"closed","side":"sell","open":2,"net":0})")).last().tone, FeedTone::ink);
    }

    void cellsShareOneRowWhenWideOrFew()
    {
        // 560 is the first width that puts four cells in one row. Three cells at 500 go two a row,
        // and two cells ignore the width.
        QCOMPARE(feedTradeCellsPerRow(4, 560), 4);
        QCOMPARE(feedTradeCellsPerRow(4, 500), 2);
        QCOMPARE(feedTradeCellsPerRow(3, 500), 2);
        QCOMPARE(feedTradeCellsPerRow(2, 300), 2);
    }

    void trackOnlyForAnEntryBetweenStopAndTarget_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<double>("entry");
        QTest::addColumn<double>("now");
        // The span is 120 - 90 = 30, so the entry lies at 10 / 30. The price lies at 40 / 30 and
        // is held at 1.
        QTest::newRow("buy beyond target") << QByteArray(R"({"state":"open","side":"buy","open":100,"stop":90,"target":120,"price":130})")
                                           << true << 1.0 / 3 << 1.0;
        // For a sell the track runs downwards from the stop at 110 to the target at 80: the entry
        // lies at 10 / 30 and the price at 5 / 30, on the stop's side of the entry.
        QTest::newRow("sell against") << QByteArray(R"({"state":"open","side":"sell","open":100,"stop":110,"target":80,"price":105})")
                                      << true << 1.0 / 3 << 1.0 / 6;
        QTest::newRow("no target") << QByteArray(R"({"state":"open","side":"buy","open":100,"stop":90,"price":101})") << false << 0.0 << 0.0;
        QTest::newRow("no price") << QByteArray(R"({"state":"open","side":"buy","open":100,"stop":90,"target":120})") << false << 0.0 << 0.0;
        // The price of 110 does lie between stop and target, but the entry of 100 is below the
        // stop of 105, and it is the entry that decides.
        QTest::newRow("stop past entry") << QByteArray(R"({"state":"open","side":"buy","open":100,"stop":105,"target":120,"price":110})")
                                         << false << 0.0 << 0.0;
        // All the numbers would make a valid track, so the closed state alone rules it out.
        QTest::newRow("closed") << QByteArray(R"({"state":"closed","side":"buy","open":100,"stop":90,"target":120,"price":110})")
                                << false << 0.0 << 0.0;
    }
    void trackOnlyForAnEntryBetweenStopAndTarget()
    {
        QFETCH(QByteArray, trade);
        QFETCH(bool, shown);
        QFETCH(double, entry);
        QFETCH(double, now);
        const auto track = feedTradeTrack(::trade(trade));
        QCOMPARE(track.has_value(), shown);
        // Rows without a track carry 0.0 as filler that is never compared; reading the empty
        // optional would be undefined.
        if (track) {
            // qFuzzyCompare allows a relative difference, which suits thirds and sixths but gives
            // no leeway around 0. A new row that expects 0 would need an exact match.
            QVERIFY(qFuzzyCompare(track->entry, entry));
            QVERIFY(qFuzzyCompare(track->now, now));
        }
    }

    void sinceCountsWholeUnits_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        // The rows sit at the limits: 89 s and 90 s on either side of the first minute text, and
        // 3599 s just short of an hour, which is cut to 59 minutes rather than rounded up.
        QTest::newRow("89 s") << 89000LL << QStringLiteral("a moment ago");
        QTest::newRow("90 s") << 90000LL << QStringLiteral("1 min ago");
        QTest::newRow("59 min 59 s") << 3599000LL << QStringLiteral("59 min ago");
        QTest::newRow("one hour") << 3600000LL << QStringLiteral("1 h ago");
        QTest::newRow("24 hours") << 86400000LL << QStringLiteral("1 d ago");
        QTest::newRow("in the future") << -1000LL << QStringLiteral("a while ago");
    }
    void sinceCountsWholeUnits()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, text);
        FakeClock clock;
        // The age is taken off the fake clock's own time, so an age of -1000 puts the reading one
        // second ahead of now.
        QCOMPARE(feedSince(clock.nowMillis() - ageMs), text);
    }

    void noteSaysHowTheDezKnowsTheTrade()
    {
        FakeClock clock;
        // The JSON has no "checkedAt", so the time is 0 and the text ends in "a while ago"
        // whatever the clock says.
        QCOMPARE(feedTradeNoteText(trade(R"({"state":"open","side":"buy","open":1,"stale":true})")),
                 QStringLiteral("Last reading a while ago"));
        QCOMPARE(feedTradeNoteText(trade(R"({"state":"open","side":"buy","open":1})")), QStringLiteral("Dez is following this position"));
        QCOMPARE(feedTradeNoteText(trade(R"({"state":"closed","side":"buy","open":1,"linked":true})")),
                 QStringLiteral("Called live: posted before the result"));
        // Closed but not "linked", so there is no note; feedTradeNoteText would give an empty
        // string.
        QCOMPARE(feedTradeNote(trade(R"({"state":"closed","side":"buy","open":1})")), FeedTradeNote::none);
    }
};

DEZ_TEST_GUILESS_MAIN(FeedTradeCardTest)
#include "feed_trade_card_test.moc"
