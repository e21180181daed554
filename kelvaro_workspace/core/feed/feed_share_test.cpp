/*
 * Checks when a post can be shared and what its quoted card holds: the length of the text, and
 * which source gives the side and the levels. Each test writes its posts as JSON or builds them in
 * place and reads the card back by key.
 */
#include "kelvaro_workspace/core/feed/feed_share.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Malformed text gives an empty object and no error, so a typing slip in a test's JSON shows up as
// missing values.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

class FeedShareTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyANumericRepostCountSharesAPost()
    {
        QVERIFY(feedShares(json(R"({"repostCount":0})")));
        QVERIFY(!feedShares(json(R"({"repostCount":"3"})")));
        QVERIFY(!feedShares(json(R"({})")));
    }

    // 280 is the longest text kept whole, and 300 is the case that is cut.
    void theQuotedTextIsCutAt280_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        QTest::newRow("300") << 300 << 280;
        QTest::newRow("280") << 280 << 280;
        QTest::newRow("12") << 12 << 12;
    }
    void theQuotedTextIsCutAt280()
    {
        QFETCH(int, length);
        QFETCH(int, kept);
        QJsonObject post{{QStringLiteral("body"), QString(length, u'a')}};
        const QString text = feedCardOf(post).value(u"text").toString();
        QCOMPARE(text.size(), kept);
        // The cut leaves no mark in the text, so a reader of the card cannot tell from it that
        // something was dropped.
        QVERIFY(!text.endsWith(QStringLiteral("…")));
    }

    void theSideAndLevelsComeFromTheTradeElseTheIdea()
    {
        const QJsonObject idea = json(R"({"id":"p1","author":"Ana","authorId":"t1","authorAvatar":"teal","authorBadge":"owner",
            "topic":"idea","symbol":"XAU_USD","createdAt":1700000000000,
            "direction":"short","entry":2330,"stop":2340,"target":2300,"timeframe":"H4"})");
        QJsonObject card = feedCardOf(idea);
        QCOMPARE(card.value(u"postId").toString(), QStringLiteral("p1"));
        QCOMPARE(card.value(u"authorBadge").toString(), QStringLiteral("owner"));
        QCOMPARE(card.value(u"direction").toString(), QStringLiteral("short"));
        QCOMPARE(card.value(u"entry").toString(), QStringLiteral("2330"));
        QCOMPARE(card.value(u"timeframe").toString(), QStringLiteral("H4"));
        QCOMPARE(card.value(u"verified").toBool(), false);
        QCOMPARE(card.value(u"createdAt").toInteger(), 1700000000000LL);

        // The copy still holds the whole short idea from 2330 to 2300, so the checks below prove
        // that the trade replaces it: the side turns long, and neither the idea's target nor its
        // H4 timeframe shows through.
        QJsonObject traded = idea;
        traded.insert(QStringLiteral("trade"), json(R"({"state":"open","side":"buy","open":2318.4,"stop":2309})"));
        card = feedCardOf(traded);
        QCOMPARE(card.value(u"direction").toString(), QStringLiteral("long"));
        QCOMPARE(card.value(u"entry").toString(), QStringLiteral("2318.4"));
        QCOMPARE(card.value(u"stop").toString(), QStringLiteral("2309"));
        QVERIFY(!card.contains(u"target"));
        QCOMPARE(card.value(u"timeframe").toString(), QString());
        QCOMPARE(card.value(u"verified").toBool(), true);

        // With neither a trade nor an idea the side and level keys are missing altogether, not
        // empty.
        card = feedCardOf(json(R"({"id":"p2","topic":"question","body":"Why?"})"));
        QVERIFY(!card.contains(u"direction"));
        QVERIFY(!card.contains(u"entry"));
        QVERIFY(!card.contains(u"authorPhoto"));
    }
};

DEZ_TEST_GUILESS_MAIN(FeedShareTest)
#include "feed_share_test.moc"
