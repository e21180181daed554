/*
 * Checks the reading of mentions and the search for live runs in a text. The span rows are
 * compared through runs, which turns each span into the text it covers and the id it leads to, so
 * a wrong position and a wrong target both fail.
 */
#include "kelvaro_workspace/core/feed/feed_words.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

const QString kId = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");

// The spans as "text=id" pairs, for short comparisons.
QStringList runs(const QString &text, const QList<FeedMention> &mentions)
{
    QStringList list;
    // A span with an empty post id is a mention, so its member id is shown instead.
    for (const FeedSpan &span : feedSpans(text, mentions))
        list.append(text.mid(span.from, span.to - span.from) + u'=' + (span.post.isEmpty() ? span.trader : span.post));
    return list;
}

} // namespace

class FeedWordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mentionsAreReadTolerantly()
    {
        // An empty name, a numeric id and a bare text are each skipped without ending the loop:
        // "Chan", the last entry, is still read.
        const QJsonObject reply = QJsonDocument::fromJson(R"({"mentions": [{"id": "a", "name": "Ana"}, {"id": "b", "name": ""},
            {"id": 3, "name": "Three"}, "x", {"id": "c", "name": "Chan"}]})").object();
        QCOMPARE(feedMentions(reply), (QList<FeedMention>{{QStringLiteral("a"), QStringLiteral("Ana")},
                                                          {QStringLiteral("c"), QStringLiteral("Chan")}}));
        QVERIFY(feedMentions(QJsonObject{{QStringLiteral("mentions"), QStringLiteral("Ana")}}).isEmpty());
    }

    void spans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("runs");
        const QString link = feedPostLinkPrefix() + kId;
        QTest::newRow("longer name wins") << "hi @alpha beta" << QStringList{QStringLiteral("@alpha beta=ab")};
        QTest::newRow("shorter name alone") << "hi @alpha and @alpha beta"
                                            << QStringList{QStringLiteral("@alpha=a"), QStringLiteral("@alpha beta=ab")};
        // The search goes on after a hit, so a repeated name gives a run for each place.
        QTest::newRow("a name twice") << "@gamma, @gamma!" << QStringList{QStringLiteral("@gamma=g"), QStringLiteral("@gamma=g")};
        QTest::newRow("a post link") << QStringLiteral("see ") + link + QStringLiteral(" now")
                                     << QStringList{link + u'=' + kId};
        // The mention covers the "@" and the whole link, so the link's own match overlaps it and
        // is dropped.
        QTest::newRow("a link inside a mention stays the mention")
            << QStringLiteral("@") + link << QStringList{QStringLiteral("@") + link + QStringLiteral("=weird")};
        // "@nobody" is in no mention, and an "@" alone makes nothing live.
        QTest::newRow("plain") << "no live parts @nobody" << QStringList{};
    }
    void spans()
    {
        QFETCH(QString, text);
        // "alpha" stands before "alpha beta" on purpose: the longer name can only win through the
        // sorting in feedSpans, not through the order of the list.
        const QList<FeedMention> mentions{{QStringLiteral("a"), QStringLiteral("alpha")},
                                          {QStringLiteral("ab"), QStringLiteral("alpha beta")},
                                          {QStringLiteral("g"), QStringLiteral("gamma")},
                                          {QStringLiteral("weird"), feedPostLinkPrefix() + kId}};
        QTEST(runs(text, mentions), "runs");
    }

    void hasLinks()
    {
        const QList<FeedMention> mentions{{QStringLiteral("a"), QStringLiteral("Ana")}};
        QVERIFY(feedHasLinks(QStringLiteral("hey @Ana"), mentions));
        // The name needs its "@" and the same case: neither "Ana" nor "@ana" counts.
        QVERIFY(!feedHasLinks(QStringLiteral("hey Ana @ana"), mentions));
        QVERIFY(feedHasLinks(feedPostLinkPrefix(), {}));
        QVERIFY(!feedHasLinks(QStringLiteral("hey @Ana"), {}));
    }
};

DEZ_TEST_APPLESS_MAIN(FeedWordsTest)
#include "feed_words_test.moc"
