/*
 * Drives ChatMemberSearch against the fixture's chat server and checks what its view would read
 * after each step. The QTRY macros keep the event loop turning, which the search needs for its
 * timer and its replies. Held and one-time replies set up the late answer and the failure on
 * purpose, so neither depends on timing luck.
 */
#include "kelvaro_workspace/ui/chat/chat_member_search.h"

#include "testing/chat_view_fixture.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// No results and an empty list both come out empty here, so tests that care about the difference
// ask results() directly.
QStringList names(const std::optional<QList<ChatProfile>> &profiles)
{
    QStringList out;
    for (const ChatProfile &p : profiles.value_or(QList<ChatProfile>()))
        out.append(p.name);
    return out;
}

// Ties a reply to one search text, so other searches in the same test don't get it.
QUrlQuery membersNamed(const QString &q)
{
    QUrlQuery match;
    match.addQueryItem(QStringLiteral("view"), QStringLiteral("members"));
    match.addQueryItem(QStringLiteral("q"), q);
    return match;
}

} // namespace

class ChatMemberSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quickTypingSendsOneSearchForTheWholeText()
    {
        ChatViewFixture x;
        ChatMemberSearch search(x.chat.get(), false);
        search.typed(QStringLiteral("   "));
        QVERIFY(!search.results() && !search.searching()); // blank: the list, no search
        search.typed(QStringLiteral("m"));
        QVERIFY(search.searching());
        // This comes well within the 300 ms wait and restarts it, so "m" is never sent and one
        // request carries "mi".
        search.typed(QStringLiteral("mi"));
        QTRY_VERIFY(!search.searching());
        QCOMPARE(x.searches(), QStringList{QStringLiteral("mi")});
        QCOMPARE(names(search.results()), (QStringList{QStringLiteral("Mia Park")}));

        search.typed(QString());
        QVERIFY(!search.results() && !search.searching() && search.note().isEmpty());
    }

    void onlyTheNewestTextsAnswerCounts()
    {
        ChatViewFixture x;
        // Held back until releaseOne(), so the first search is surely still open when the second
        // text is typed.
        x.f.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/chat"),
                             DoubleReply::json(QJsonObject{{QStringLiteral("items"),
                                                            QJsonArray{chatProfileJson(QStringLiteral("ana-lopez"), QStringLiteral("Ana Lopez"))}}})
                                 .held(),
                             membersNamed(QStringLiteral("ana")));
        ChatMemberSearch search(x.chat.get(), false);
        // Records the names at every changed(). The final list alone would not show whether Ana
        // Lopez had been on view for a moment before Tom Chan replaced her.
        QStringList seen;
        connect(&search, &ChatMemberSearch::changed, &search, [&] { seen.append(names(search.results()).join(u',')); });
        search.typed(QStringLiteral("ana"));
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        // Raises the serial from 1 to 2, so the held answer, which carries 1, no longer matches
        // when it lands.
        search.typed(QStringLiteral("tom"));
        QVERIFY(x.f.server.releaseOne()); // the answer to "ana" lands while "tom" waits
        QTRY_COMPARE(names(search.results()), (QStringList{QStringLiteral("Tom Chan")}));
        QVERIFY(!seen.contains(QStringLiteral("Ana Lopez")));
        QVERIFY(!search.searching());
    }

    void failureShowsItsNoteAndNoResults()
    {
        ChatViewFixture x;
        x.f.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/chat"),
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Down")}}, 503),
                             membersNamed(QStringLiteral("mia")));
        ChatMemberSearch search(x.chat.get(), false);
        search.typed(QStringLiteral("mia"));
        QTRY_VERIFY(!search.searching());
        // Present but empty: a failed search is not the same as no search.
        QVERIFY(search.results() && search.results()->isEmpty());
        QCOMPARE(search.note(), ChatMemberSearch::kFailed);
        search.typed(QStringLiteral("mi")); // the next text answers without the note
        QTRY_VERIFY(!search.searching());
        QVERIFY(search.note().isEmpty());
    }

    void ownProfileCanBeLeftOut_data()
    {
        QTest::addColumn<bool>("withoutSelf");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("chat list") << false << QStringList{QStringLiteral("Me")};
        QTest::newRow("share sheet") << true << QStringList{};
    }
    void ownProfileCanBeLeftOut()
    {
        QFETCH(bool, withoutSelf);
        // Adds a member with the signed-in member's own id, so the server's answer is the same in
        // both rows and only withoutSelf decides whether "Me" remains.
        ChatViewFixture x([](ChatRoutes &routes) { routes.members.append(chatProfileJson(QStringLiteral("m1"), QStringLiteral("Me"))); });
        ChatMemberSearch search(x.chat.get(), withoutSelf);
        search.typed(QStringLiteral("Me"));
        QTRY_VERIFY(!search.searching());
        QTEST(names(search.results()), "found");
    }
};

DEZ_TEST_MAIN(ChatMemberSearchTest)
#include "chat_member_search_test.moc"
