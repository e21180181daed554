/*
 * Drives the mentioner with key presses in a real text field, against a test server that logs what
 * it is asked. Each test but the table of words makes its own Fixture, types, and waits with the
 * QTRY macros for the timer and the answer. The checks then compare the suggestions, the ids and
 * the list of queries sent. Checks of searchPending() come straight after a key, because they are
 * about what typed() decided and not about the answer.
 */
#include "kelvaro_workspace/ui/feed/feed_mentions.h"

#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kPath = QStringLiteral("/api/kelvaro-feed");

// The members are initialised in the order they are declared, and that order matters: the routes
// need the store's server, and the signedIn initialiser must run before the mentioner reads the
// owner. The constructor body runs last.
struct Fixture {
    Fixture()
    {
        field.resize(400, 120);
        field.show();
        field.setFocus();
    }
    QStringList asked() const
    {
        QStringList queries;
        // The path may be read without a search as well, so only requests with that item count, in
        // the order logged.
        for (const LoggedRequest &request : store.server.requests(kPath)) {
            if (request.query.hasQueryItem(QStringLiteral("search")))
                queries << request.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded);
        }
        return queries;
    }
    void type(const QString &text) { QTest::keyClicks(&field, text); }

    StoreFixture store;
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        r.memberName = QStringLiteral("Anna Mine");
        r.members.insert(QStringLiteral("m1"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Anna Mine")}});
        r.members.insert(QStringLiteral("t2"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ann Lee")},
                                                           {QStringLiteral("handle"), QStringLiteral("annlee")}});
        // Seven members, t3 to t9, match "bo", two more than the mentioner keeps.
        for (int i = 3; i <= 9; ++i)
            r.members.insert(QStringLiteral("t%1").arg(i), QJsonObject{{QStringLiteral("name"), QStringLiteral("Bo %1").arg(i)}});
        return r;
    }());
    FeedComposeRoutes &compose = addFeedComposeRoutes(store.server, [this] {
        FeedComposeRoutes r;
        r.feed = &feed;
        return r;
    }());
    QPlainTextEdit field;
    // The mentioner works for the member signed in when it is made.
    bool signedIn = [this] {
        store.signIn();
        return true;
    }();
    FeedMentioner mentioner{store.store.get(), &field, true};
};

} // namespace

class FeedMentionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theWordIsTheOneAfterAnAtThatStartsAWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at"); // -1: no word
        QTest::addColumn<QString>("word");
        QTest::newRow("at the start") << "@an" << 0 << "an";
        QTest::newRow("after a space") << "hi @an" << 3 << "an";
        QTest::newRow("after a line break") << "hi\n@an" << 3 << "an";
        QTest::newRow("after a letter") << "hi@an" << -1 << "";
        // The nearest "@" does start a word here, but the word would be "an\nna", and a line break
        // ends it.
        QTest::newRow("over a line break") << "@an\nna" << -1 << "";
        QTest::newRow("33 characters") << "@" + QString(33, u'a') << -1 << "";
        QTest::newRow("32 characters") << "@" + QString(32, u'a') << 0 << QString(32, u'a');
        QTest::newRow("a name already put in") << "@Ann Lee sa" << -1 << "";
        QTest::newRow("no at") << "hello" << -1 << "";
    }
    void theWordIsTheOneAfterAnAtThatStartsAWord()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(QString, word);
        const auto found = FeedMentioner::wordBefore(text, int(text.size()), {QStringLiteral("Ann Lee")});
        // No word is compared as -1, which no real position can be, so one column serves both
        // outcomes.
        QCOMPARE(found ? found->first : -1, at);
        if (found)
            QCOMPARE(found->second, word);
    }

    void twoLettersAskOnceTheMemberStopsTyping()
    {
        Fixture x;
        x.type(QStringLiteral("@a"));
        QVERIFY(!x.mentioner.searchPending()); // one letter asks nothing
        x.type(QStringLiteral("nn"));
        QVERIFY(x.mentioner.searchPending());
        QCOMPARE(x.mentioner.pendingQuery(), QStringLiteral("ann"));
        QTRY_COMPARE(x.mentioner.results().size(), 1);
        QCOMPARE(x.asked(), QStringList{QStringLiteral("ann")}); // the delay ran once, for the last word
        // The member's own row matches too but is never offered.
        QCOMPARE(x.mentioner.results().constFirst().id, QStringLiteral("t2"));
    }

    void aQueryThatFoundNobodyIsNotAskedAgainWhileTypingOn()
    {
        Fixture x;
        // Made before the first key, so that the signal for the empty answer cannot be missed.
        QSignalSpy answered(&x.mentioner, &FeedMentioner::changed);
        x.type(QStringLiteral("@zzq"));
        QTRY_COMPARE(x.asked().size(), 1);
        // The server has the query before the answer is read: wait for the empty answer itself.
        QTRY_VERIFY(!answered.isEmpty());
        QVERIFY(!x.mentioner.searchPending());
        // "zzqa" begins with the query that found nobody.
        x.type(QStringLiteral("a"));
        QVERIFY(!x.mentioner.searchPending());
        // The first Backspace returns to "zzq", which is still known to find nobody; the second
        // leaves the shorter "zz", which may match more.
        QTest::keyClick(&x.field, Qt::Key_Backspace);
        QTest::keyClick(&x.field, Qt::Key_Backspace); // "@zz"
        QVERIFY(x.mentioner.searchPending());
        QCOMPARE(x.mentioner.pendingQuery(), QStringLiteral("zz"));
    }

    void aPickWritesTheNameAndOnlyNamesInTheTextCount()
    {
        Fixture x;
        QWidget host;
        // The host owns the list. It is declared after the fixture, so the list goes before the
        // mentioner it listens to.
        auto &list = *new FeedMentionList(&x.mentioner, &host);
        host.show();
        QVERIFY(!list.isVisible());
        x.type(QStringLiteral("Ask @an"));
        QTRY_VERIFY(list.isVisible());
        // Each row carries its trader's id in its object name.
        QWidget *row = list.findChild<QWidget *>(QStringLiteral("feed-mention-t2"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(x.field.toPlainText(), QStringLiteral("Ask @Ann Lee "));
        QCOMPARE(x.field.textCursor().position(), int(x.field.toPlainText().size()));
        QCOMPARE(x.mentioner.ids(), QStringList{QStringLiteral("t2")});
        QTRY_VERIFY(!list.isVisible());
        // Typing on after the name asks nothing about it.
        x.type(QStringLiteral("th"));
        QVERIFY(!x.mentioner.searchPending());
        // The mentioner still remembers Ann Lee, but her name is no longer in the text.
        x.field.setPlainText(QStringLiteral("Ask her"));
        QVERIFY(x.mentioner.ids().isEmpty());
    }

    void anAnswerAfterAPickOrAClearIsDropped()
    {
        Fixture x;
        // The reply is held back, so the word can be changed while the search is under way.
        x.store.server.routeOnce(QStringLiteral("GET"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("traders"),
                                                                QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("t2")},
                                                                                       {QStringLiteral("name"), QStringLiteral("Ann Lee")}}}}})
                                     .held());
        x.type(QStringLiteral("@an"));
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        // "@an " is still the query "an" once trimmed and starts the timer again. The three
        // Backspaces then give "@an", "@a" and "@"; at "@a" the word is too short, so the timer
        // stops and the number of the held search is outdated.
        x.type(QStringLiteral(" "));
        QTest::keyClick(&x.field, Qt::Key_Backspace);
        QTest::keyClick(&x.field, Qt::Key_Backspace);
        QTest::keyClick(&x.field, Qt::Key_Backspace); // "@": the word is gone
        x.store.server.releaseAll();
        QVERIFY(x.store.laterReadAnswered()); // the late answer has been read by then
        QVERIFY(x.mentioner.results().isEmpty());
    }

    void fiveMentionsAreTheMost()
    {
        Fixture x;
        // Picks t3 to t7, the five offered out of seven. Each pick ends with a space, so the next
        // "@" starts a word, and it empties the results, so the wait below is for a new answer.
        for (int i = 3; i <= 7; ++i) {
            x.type(QStringLiteral("@bo"));
            QTRY_VERIFY(!x.mentioner.results().isEmpty());
            TraderBrief pick;
            for (const TraderBrief &t : x.mentioner.results()) {
                if (t.id == QStringLiteral("t%1").arg(i))
                    pick = t;
            }
            QVERIFY(!pick.id.isEmpty());
            x.mentioner.pick(pick);
        }
        QCOMPARE(x.mentioner.ids().size(), 5);
        const int asked = int(x.asked().size());
        x.type(QStringLiteral("@bo"));
        // With five ids in the text the word is found but no search is started.
        QVERIFY(!x.mentioner.searchPending());
        QCOMPARE(x.asked().size(), asked);
        // The five names are still in the field; what is forgotten is whose they are.
        x.mentioner.forget();
        QVERIFY(x.mentioner.ids().isEmpty());
    }

    void aSearchIsNotSentForAnotherMember()
    {
        Fixture x;
        // The mentioner was made for m1 and keeps that owner, while the store now belongs to m9.
        x.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m9")}});
        x.type(QStringLiteral("@an"));
        // The timer does start, as typed() does not look at the owner. It is search() that stops
        // before any request is made.
        QTRY_VERIFY(!x.mentioner.searchPending());
        QVERIFY(x.asked().isEmpty());
    }
};

DEZ_TEST_MAIN(FeedMentionsTest)

#include "feed_mentions_test.moc"
