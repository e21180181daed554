/*
 * Checks parsing, derived figures and the vote summary through tables of small posts and counts.
 * Accepted posts are compared by ratio text and bar weights, which exercises risk and reward for
 * both directions. Refused posts each break one condition, so a failing row points at the check
 * that was lost. No event loop or server is involved.
 */
#include "kelvaro_workspace/core/feed/feed_idea.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Text that does not parse becomes an empty object, which yields no idea, so a row expecting none
// must be valid JSON to test its own point.
std::optional<FeedIdea> idea(const QByteArray &json)
{
    return FeedIdea::of(QJsonDocument::fromJson(json).object());
}
} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus "_data".
class FeedIdeaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void soundLevelsGiveTheRatioAndTheBar_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<int>("lossWeight");
        QTest::addColumn<int>("winWeight");
        // Risk 5 and reward 15: the loss share is 5 / 20, or 250 of 1000.
        QTest::newRow("long 1:3") << QByteArray(R"({"direction":"long","entry":100,"stop":95,"target":115})")
                                  << QStringLiteral("Risk 1 : Reward 3.0") << 250 << 750;
        QTest::newRow("tiny risk held at 8%") << QByteArray(R"({"direction":"long","entry":100,"stop":99,"target":115})")
                                              << QStringLiteral("Risk 1 : Reward 15") << 80 << 920;
        // For a short both differences change sign: risk 5, reward 10, and 333.3 and 666.7 round
        // to a pair that still sums to 1000.
        QTest::newRow("short 1:2") << QByteArray(R"({"direction":"short","entry":100,"stop":105,"target":90})")
                                   << QStringLiteral("Risk 1 : Reward 2.0") << 333 << 667;
    }
    void soundLevelsGiveTheRatioAndTheBar()
    {
        QFETCH(QByteArray, post);
        QFETCH(QString, ratio);
        QFETCH(int, lossWeight);
        QFETCH(int, winWeight);
        const auto levels = idea(post);
        // A failed QVERIFY leaves the function, so the empty optional is not dereferenced below.
        QVERIFY(levels);
        QCOMPARE(levels->ratioText(), ratio);
        QCOMPARE(levels->barWeights(), std::make_pair(lossWeight, winWeight));
    }

    void unsoundOrMistypedLevelsGiveNone_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::newRow("short with stop below entry") << QByteArray(R"({"direction":"short","entry":100,"stop":95,"target":90})");
        QTest::newRow("capital L") << QByteArray(R"({"direction":"Long","entry":100,"stop":95,"target":115})");
        QTest::newRow("missing stop") << QByteArray(R"({"direction":"long","entry":100,"target":115})");
        QTest::newRow("price as text") << QByteArray(R"({"direction":"long","entry":"100","stop":95,"target":115})");
        // Zero risk has to be refused because ratio() divides by it.
        QTest::newRow("entry at stop") << QByteArray(R"({"direction":"long","entry":100,"stop":100,"target":115})");
        QTest::newRow("target behind entry") << QByteArray(R"({"direction":"long","entry":100,"stop":95,"target":99})");
    }
    void unsoundOrMistypedLevelsGiveNone()
    {
        QFETCH(QByteArray, post);
        QVERIFY(!idea(post));
    }

    void keepsTheTimeframeAsGiven()
    {
        // Risk and reward are both 1 here, so the post passes the level checks and the timeframe
        // can be examined.
        const auto levels = idea(R"({"direction":"short","entry":2,"stop":3,"target":1,"timeframe":"H4"})");
        QVERIFY(levels);
        QVERIFY(!levels->isLong);
        QCOMPARE(levels->timeframe, QStringLiteral("H4"));
    }

    void summaryRoundsTheBullishShare_data()
    {
        QTest::addColumn<qint64>("bulls");
        QTest::addColumn<qint64>("bears");
        QTest::addColumn<QString>("summary");
        QTest::newRow("1 and 2") << 1LL << 2LL << QStringLiteral("33% bullish");
        QTest::newRow("1 and 1") << 1LL << 1LL << QStringLiteral("50% bullish");
        // 1 of 8 is 12.5 %, which llround takes to 13.
        QTest::newRow("1 and 7, half up") << 1LL << 7LL << QStringLiteral("13% bullish");
        QTest::newRow("0 and 4") << 0LL << 4LL << QStringLiteral("0% bullish");
        QTest::newRow("none") << 0LL << 0LL << QStringLiteral("No votes yet");
        QTest::newRow("a negative count is none") << 3LL << -3LL << QStringLiteral("100% bullish");
    }
    void summaryRoundsTheBullishShare()
    {
        QFETCH(qint64, bulls);
        QFETCH(qint64, bears);
        QFETCH(QString, summary);
        QCOMPARE(feedSentimentSummary(bulls, bears), summary);
    }
};

DEZ_TEST_APPLESS_MAIN(FeedIdeaTest)
#include "feed_idea_test.moc"
