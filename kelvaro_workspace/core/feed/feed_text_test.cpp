/*
 * Checks the readers, ages, initials, avatar colours and topic table of the feed on inputs chosen
 * at their limits. Most tests are table-driven: a _data function names the rows and the test of
 * the same name compares one row per run. Ages are measured from a fake clock, so the expected
 * texts do not depend on the day the tests run.
 */
#include "kelvaro_workspace/core/feed/feed_text.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Anything but a JSON object, malformed text included, comes back as an empty map, which the
// readers then see as missing values.
QJsonObject map(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class FeedTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows sit on both sides of each limit: one millisecond short of a minute is still "now"
    // and one short of an hour is still 59 whole minutes. An age below zero stands for a post
    // dated ahead of the device. From seven days on the text is a calendar day.
    void agoCountsWholeUnitsThenShowsTheDayInUtcPlus7_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("59,999 ms") << 59999LL << QStringLiteral("now");
        QTest::newRow("ten minutes ahead") << -600000LL << QStringLiteral("now");
        QTest::newRow("60,000 ms") << 60000LL << QStringLiteral("1m");
        QTest::newRow("3,599,999 ms") << 3599999LL << QStringLiteral("59m");
        QTest::newRow("one hour") << 3600000LL << QStringLiteral("1h");
        QTest::newRow("23h 59m") << 86399999LL << QStringLiteral("23h");
        QTest::newRow("six days") << 6 * 86400000LL << QStringLiteral("6d");
        // 20:00 UTC on 14 Dec is already 15 Dec in UTC+7.
        QTest::newRow("seven days") << 7 * 86400000LL << QStringLiteral("15 Dec");
    }
    void agoCountsWholeUnitsThenShowsTheDayInUtcPlus7()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, text);
        // Must exist before feedAgo is called, which asks for the device time itself; the late
        // evening hour is what makes the UTC+7 day differ from the UTC day.
        FakeClock clock(QDateTime(QDate(2026, 12, 21), QTime(20, 0), Qt::UTC));
        QCOMPARE(feedAgo(clock.nowMillis() - ageMs), text);
    }

    // Zero and negative times mean that no time is known, so they give no text, not a day in 1970.
    void agoOfNoTimeIsEmpty()
    {
        FakeClock clock;
        QCOMPARE(feedAgo(0), QString());
        QCOMPARE(feedAgo(-5), QString());
    }

    // Truncation goes toward zero on both sides, 4.9 to 4 and -2.5 to -2. The readers differ on
    // purpose-built cases: feedCount refuses "12" as text, while feedText accepts the number 12
    // but not the boolean.
    void readersNeverFailOnMissingOrMistypedValues()
    {
        const QJsonObject post = map(R"({"a":4.9,"b":-2.5,"c":"12","d":12,"e":1.5,"f":true,"g":"hi"})");
        QCOMPARE(feedCount(post, QStringLiteral("a")), 4);
        QCOMPARE(feedCount(post, QStringLiteral("b")), -2);
        QCOMPARE(feedCount(post, QStringLiteral("c")), 0);
        QCOMPARE(feedCount(post, QStringLiteral("missing")), 0);
        QCOMPARE(feedText(post, QStringLiteral("d")), QStringLiteral("12"));
        QCOMPARE(feedText(post, QStringLiteral("e")), QStringLiteral("1.5"));
        QCOMPARE(feedText(post, QStringLiteral("f")), QString());
        QCOMPARE(feedText(post, QStringLiteral("g")), QStringLiteral("hi"));
        QCOMPARE(feedText(post, QStringLiteral("missing")), QString());

        const QJsonObject author = map(R"({"authorBadge":"owner","authorId":"m1","authorAvatar":"teal"})");
        QVERIFY(feedOwner(author));
        QCOMPARE(feedAuthorId(author), QStringLiteral("m1"));
        QCOMPARE(feedAvatarWord(author), QStringLiteral("teal"));
        // Near misses: the badge differs only in its capital, and the id and the avatar word have
        // the wrong type.
        const QJsonObject odd = map(R"({"authorBadge":"Owner","authorId":7,"authorAvatar":false})");
        QVERIFY(!feedOwner(odd));
        QCOMPARE(feedAuthorId(odd), QString());
        QCOMPARE(feedAvatarWord(odd), QString());
    }

    // One row is accepted. The others each break a single condition: a host in front, another
    // folder, no file name, a step upwards in plain or encoded form, a doubled slash, a query, a
    // fragment, or a value that is no text.
    void photoStaysInsideTheCreatorsFolder_data()
    {
        QTest::addColumn<QJsonValue>("photo");
        QTest::addColumn<bool>("shown");
        QTest::newRow("creator picture") << QJsonValue(QStringLiteral("/api/creators/media/a1.png")) << true;
        QTest::newRow("full address") << QJsonValue(QStringLiteral("https://example.com/api/creators/media/a.png")) << false;
        QTest::newRow("other folder") << QJsonValue(QStringLiteral("/api/chat/media/a.png")) << false;
        QTest::newRow("folder only") << QJsonValue(QStringLiteral("/api/creators/media/")) << false;
        QTest::newRow("climbs out") << QJsonValue(QStringLiteral("/api/creators/media/../../auth/session")) << false;
        QTest::newRow("climbs out encoded") << QJsonValue(QStringLiteral("/api/creators/media/%2e%2e/x")) << false;
        QTest::newRow("double slash") << QJsonValue(QStringLiteral("/api/creators/media//x.png")) << false;
        QTest::newRow("query") << QJsonValue(QStringLiteral("/api/creators/media/a.png?x=1")) << false;
        QTest::newRow("fragment") << QJsonValue(QStringLiteral("/api/creators/media/a.png#x")) << false;
        QTest::newRow("not text") << QJsonValue(5) << false;
    }
    void photoStaysInsideTheCreatorsFolder()
    {
        QFETCH(QJsonValue, photo);
        QFETCH(bool, shown);
        const QJsonObject author{{QStringLiteral("authorPhoto"), photo}};
        // An accepted path comes back unchanged; a refused one gives an empty text.
        QCOMPARE(feedPhoto(author), shown ? photo.toString() : QString());
    }

    // The two result columns differ in two ways. For one word the general rule takes two
    // characters and the founder's rule one, and only the general rule knows alias codes, so
    // "Trader 3FA9C2" is "3F" in one and "T3" in the other. Six capital hexadecimal digits make a
    // code; five, or lower-case ones, fall back to the words.
    void initialsFollowTheAliasAndWordRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("founder");
        QTest::newRow("two words") << QStringLiteral("Ann Lee") << QStringLiteral("AL") << QStringLiteral("AL");
        QTest::newRow("one word") << QStringLiteral("trader") << QStringLiteral("TR") << QStringLiteral("T");
        QTest::newRow("alias") << QStringLiteral("Trader 3FA9C2") << QStringLiteral("3F") << QStringLiteral("T3");
        QTest::newRow("lower-case code") << QStringLiteral("Trader 3fa9c2") << QStringLiteral("T3") << QStringLiteral("T3");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString() << QString();
        // The word ends before a second character is found, so a single initial is right for both
        // rules.
        QTest::newRow("one letter") << QStringLiteral("\u00E9") << QStringLiteral("\u00C9") << QStringLiteral("\u00C9");
        QTest::newRow("six digits") << QStringLiteral("x 0A1B2C") << QStringLiteral("0A") << QStringLiteral("X0");
        QTest::newRow("five digits") << QStringLiteral("x 0A1B2") << QStringLiteral("X0") << QStringLiteral("X0");
        QTest::newRow("three words, odd spaces") << QStringLiteral("  ann   bo  lee ") << QStringLiteral("AB")
                                                 << QStringLiteral("AB");
        // A thumbs-up with a skin tone is one character of two code points.
        QTest::newRow("emoji with modifier") << QStringLiteral("\U0001F44D\U0001F3FD Sam") << QStringLiteral("\U0001F44D\U0001F3FDS")
                                             << QStringLiteral("\U0001F44D\U0001F3FDS");
    }
    void initialsFollowTheAliasAndWordRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QFETCH(QString, founder);
        QCOMPARE(feedInitials(name), initials);
        QCOMPARE(feedOwnerInitials(name), founder);
    }

    // The index is the value modulo 8. "ABCDEF12" is cut to "CDEF12", which leaves 2, as "3FA9C2"
    // does, so the word in front has no effect. -3 is lifted to 5. An empty name never enters the
    // hash loop and keeps its starting value 7.
    void avatarColourComesFromTheAliasCodeElseTheNameHash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("alias, last six digits") << QStringLiteral("Trader ABCDEF12") << 2;
        QTest::newRow("alias") << QStringLiteral("Trader 3FA9C2") << 2;
        QTest::newRow("other first word") << QStringLiteral("Bob 3FA9C2") << 2;
        QTest::newRow("negative hex") << QStringLiteral("x -3") << 5;
        QTest::newRow("empty") << QString() << 7;
        // Lee is no number: 7, then (h × 31 + u) mod 2^30 over "Ann Lee".
        QTest::newRow("hash") << QStringLiteral("Ann Lee") << 6;
    }
    void avatarColourComesFromTheAliasCodeElseTheNameHash()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(feedAvatarPaletteIndex(name), index);
    }

    // The last two checks cover the fallback: a topic with the wrong capital and an empty topic
    // both land on the plain post entry.
    void kindTableNamesEveryTopic()
    {
        QCOMPARE(feedKindOf(QStringLiteral("idea")).label, QStringLiteral("Trade idea"));
        QCOMPARE(feedKindOf(QStringLiteral("journal")).colour, 0xFF1495A0u);
        QCOMPARE(feedKindOf(QStringLiteral("question")).label, QStringLiteral("Question"));
        QCOMPARE(feedKindOf(QStringLiteral("Idea")).label, QStringLiteral("Post"));
        QCOMPARE(feedKindOf(QString()).colour, 0xFF8157C8u);
    }
};

DEZ_TEST_GUILESS_MAIN(FeedTextTest)
#include "feed_text_test.moc"
