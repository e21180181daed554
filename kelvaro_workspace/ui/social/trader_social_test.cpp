/*
 * Drives the follow button, the relation label and the trader search with simulated clicks and key
 * presses, and checks them against a test feed server. A test that needs the server builds a
 * fixture, which installs the feed routes, signs in and hands its store to the widgets. The test
 * then acts, spins the event loop until the reply lands, and compares what the widget shows with
 * the requests the server logged. One-shot routes replace the normal answer for a single request.
 * Held ones keep that answer back, so the state between request and reply can be examined.
 */
#include "kelvaro_workspace/ui/social/trader_social.h"

#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QLabel>
#include <QTextDocument>
#include <QJsonArray>
#include <QLineEdit>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Object names are built from this id, so a new value must also be carried into the literal
// "following-trader-1" below.
const QString kTrader = QStringLiteral("trader-1");

// Two buttons for one trader on one page, sharing one store. A test acts on the first and reads
// the second to see that follow state lives in the store and not in the clicked button. The page
// owns the notice and both buttons; the raw pointers only borrow them.
struct Screen {
    Screen()
    {
        // The member initialisers below have already run by now, so the feed routes exist before
        // the sign-in.
        store.signIn();
        snack = new BriefNotice(&page);
        snack->setObjectName(QLatin1String(kSnackBarName));
        first = new FollowButton(store.store.get(), kTrader, QStringLiteral("Ana"), false, true, &page);
        second = new FollowButton(store.store.get(), kTrader, QStringLiteral("Ana"), false, false, &page);
        second->move(0, 60);
        page.resize(400, 300);
        page.show();
    }
    // Follow changes are POSTs, while searches are GETs on the same path, so the method has to be
    // part of the count. Zero shows that nothing was sent.
    int posts() const { return store.server.count(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed")); }

    StoreFixture store;
    // Needs store.server, so it must stay declared after store: members are initialised in
    // declaration order.
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        return r;
    }());
    // Declared after store so that it is destroyed first. The buttons it owns hold a pointer to
    // the store and must not outlive it.
    QWidget page;
    BriefNotice *snack = nullptr;
    FollowButton *first = nullptr;
    FollowButton *second = nullptr;
};


// Signs in as m1 with two members whose names and handles both start with "an". Searching "an"
// therefore finds both, while "ana" and "and" find one each; the tests below rely on that split.
struct SearchFixture {
    SearchFixture()
    {
        store.signIn();
        feed.members.insert(QStringLiteral("t-ana"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ana Reyes")},
                                                                  {QStringLiteral("handle"), QStringLiteral("ana")}});
        feed.members.insert(QStringLiteral("t-andy"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Andy Lim")},
                                                                   {QStringLiteral("handle"), QStringLiteral("andy")}});
        // Makes m1 a follower of Andy before any search, so a search answer has a follow relation
        // to report.
        feed.followersOf[QStringLiteral("t-andy")].append(QStringLiteral("m1"));
    }
    // Filters the request log down to feed requests that carry a search parameter and returns the
    // decoded texts. Tests compare the whole list, so an extra or repeated search fails as surely
    // as a wrong one.
    QStringList searches() const
    {
        QStringList asked;
        for (const LoggedRequest &r : store.server.requests(QStringLiteral("/api/kelvaro-feed")))
            if (r.query.hasQueryItem(QStringLiteral("search")))
                asked.append(r.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded));
        return asked;
    }
    // Keeps the order of the view, so comparing with a list checks the ranking as well as the
    // matches.
    QStringList ids(const TraderSearch &view) const
    {
        QStringList found;
        for (const TraderBrief &brief : view.traders())
            found.append(brief.id);
        return found;
    }

    StoreFixture store;
    // Symbol search is off in these routes. The test that needs symbols brings its own one-shot
    // answer.
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        r.searchSymbols = false;
        return r;
    }());
};

// Finds a note by object name and joins the texts of its parts with '|'. A missing note gives "<no
// key>" instead of an empty string, so a failed comparison says which note was absent. A null part
// name matches every DezText inside the note.
QString noteText(const QWidget *in, const QString &key, const QString &part)
{
    const QWidget *note = in->findChild<QWidget *>(key);
    if (!note)
        return QStringLiteral("<no %1>").arg(key);
    QStringList texts;
    for (const DezText *text : note->findChildren<DezText *>(part))
        texts.append(text->text());
    return texts.join(u'|');
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. Fixtures are locals of the tests, so no follow state or request log
// carries over from one to the next.
class TraderSocialTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Holds the reply to catch the moment when the click already shows but the server has not
    // answered. Both buttons must then read "Following" and be locked, though only the first was
    // clicked.
    void followingShowsOnEveryButtonAtOnce()
    {
        Screen s;
        // The held body says following is false, so releasing it later plays a server that answers
        // normally but refuses the follow.
        s.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("following"), false}}).held());
        QJsonObject changed;
        s.first->onChanged = [&changed](const QJsonObject &answer) { changed = answer; };
        QTest::mouseClick(s.first, Qt::LeftButton);
        // The request leaves through the event loop, so wait until the server holds it before
        // looking at the buttons.
        QVERIFY(spinUntil([&] { return s.store.server.heldCount() == 1; }));
        for (FollowButton *button : {s.first, s.second}) {
            QCOMPARE(button->text(), QStringLiteral("Following"));
            QCOMPARE(button->objectName(), QStringLiteral("following-trader-1"));
            QVERIFY(!button->isEnabled());
        }
        // The server did not take it: every button shows "Follow" again.
        s.store.server.releaseAll();
        QTRY_VERIFY(s.first->isEnabled());
        QCOMPARE(s.second->text(), QStringLiteral("Follow"));
        // The callback receives the server's answer, not the state the button showed in the
        // meantime.
        QCOMPARE(changed.value(u"following"), QJsonValue(false));
    }

    // A name is the member's own choice: markup in it is shown as written, never drawn.
    void aNameWithMarkupShowsAsWrittenWhenAsked()
    {
        Screen s;
        const QString name = QStringLiteral("<img src=\"/etc/hosts\" width=4000><h1>Ana</h1>");
        auto *button = new FollowButton(s.store.store.get(), kTrader, name, false, true, &s.page);
        button->show();
        // Marks the trader as followed, so the click opens the unfollow dialog instead of sending
        // a follow.
        TraderFollows::of(s.store.store.get())->learn(kTrader, true, 0);
        QTest::mouseClick(button, Qt::LeftButton);
        auto *dialog = button->findChild<QDialog *>(QStringLiteral("unfollow-dialog"));
        QVERIFY(dialog);
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        // The raw name must appear in the question. Without this check, a dialog that stripped or
        // left out the name would pass the loop below.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&name](const QLabel *label) {
            return label->text() == QStringLiteral("Unfollow ") + name + u'?';
        }));
        // A QLabel guesses its format by default and would render text that looks like HTML. A
        // label passes if it is set to plain text or if Qt would not take its text for markup.
        for (const QLabel *label : labels)
            QVERIFY2(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()), qPrintable(label->text()));
        dialog->reject();
    }

    // Walks both ways out of the dialog. Cancel must leave the state and the request count
    // untouched; confirm must send exactly one POST and turn the other button back to "Follow"
    // too.
    void unfollowingAsksFirst()
    {
        Screen s;
        TraderFollows::of(s.store.store.get())->learn(kTrader, true, 0);
        QCOMPARE(s.first->text(), QStringLiteral("Following"));
        QTest::mouseClick(s.first, Qt::LeftButton);
        auto *dialog = s.first->findChild<QDialog *>(QStringLiteral("unfollow-dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Unfollow Ana?"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("unfollow-cancel")), Qt::LeftButton);
        // The dialog may go only once the event loop runs, hence the retrying check. It has to be
        // gone before the second click, or the next lookup could find the old one.
        QTRY_VERIFY(!s.first->findChild<QDialog *>(QStringLiteral("unfollow-dialog")));
        QCOMPARE(s.posts(), 0);
        QCOMPARE(s.first->text(), QStringLiteral("Following"));
        QTest::mouseClick(s.first, Qt::LeftButton);
        dialog = s.first->findChild<QDialog *>(QStringLiteral("unfollow-dialog"));
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("unfollow-confirm")), Qt::LeftButton);
        QTRY_COMPARE(s.posts(), 1);
        QTRY_COMPARE(s.second->text(), QStringLiteral("Follow"));
        // Compares the whole body, so an additional field would fail here as well as a wrong
        // action or id.
        QCOMPARE(s.store.server.requests(QStringLiteral("/api/kelvaro-feed")).last().json(),
                 (QJsonObject{{QStringLiteral("action"), QStringLiteral("unfollow")}, {QStringLiteral("traderId"), kTrader}}));
    }

    // An error status with a message must put that message in the notice and return the button to
    // an enabled "Follow", undoing what the click showed.
    void aFailedFollowShowsTheServersSentence()
    {
        Screen s;
        s.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Following is paused.")}}, 503));
        QTest::mouseClick(s.first, Qt::LeftButton);
        QTRY_VERIFY(s.snack->showing());
        QCOMPARE(s.snack->text(), QStringLiteral("Following is paused."));
        QTRY_VERIFY(s.first->isEnabled());
        QCOMPARE(s.first->text(), QStringLiteral("Follow"));
    }

    // An empty text stands for a label that hides itself: following someone who does not follow
    // back is not announced.
    void relations_data()
    {
        QTest::addColumn<bool>("following");
        QTest::addColumn<bool>("followsYou");
        QTest::addColumn<QString>("text");
        QTest::newRow("both ways") << true << true << "Friends";
        QTest::newRow("only they") << false << true << "Follows you";
        QTest::newRow("only you") << true << false << "";
    }
    void relations()
    {
        QFETCH(bool, following);
        QFETCH(bool, followsYou);
        QFETCH(QString, text);
        QWidget row;
        TraderRelation relation(following, followsYou, &row);
        // The row is never shown, so isVisible() would be false for all the data rows. isHidden()
        // reads the label's own flag and works without a window.
        QCOMPARE(relation.isHidden(), text.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(relation.text(), text);
    }

    // One letter is below the minimum: no delay starts, no request goes out, and the start note
    // changes its advice.
    void oneLetterAsksForMore()
    {
        SearchFixture f;
        TraderSearch view(f.store.store.get(), {}, true);
        QCOMPARE(noteText(&view, QStringLiteral("trader-search-start"), QStringLiteral("trader-note-title")), QStringLiteral("Find traders"));
        QTest::keyClicks(view.field(), QStringLiteral("a"));
        QVERIFY(!view.waiting());
        // The advice is not in the title, so the null part name collects the note's other texts
        // too.
        QVERIFY(noteText(&view, QStringLiteral("trader-search-start"), QString()).contains(u"Keep typing: two letters or more."));
        QCOMPARE(view.field()->placeholderText(), QStringLiteral("Search traders by name or @handle"));
        QVERIFY(f.searches().isEmpty());
    }

    // Typing "  an" starts the delay and "d " extends the text before it ends. The server must see
    // a single search for "and": the spaces are trimmed and "an" is never sent.
    void typingOnSendsOneSearchForTheWholeText()
    {
        SearchFixture f;
        TraderSearch view(f.store.store.get(), {}, true);
        QTest::keyClicks(view.field(), QStringLiteral("  an"));
        QVERIFY(view.waiting());
        QTest::keyClicks(view.field(), QStringLiteral("d "));
        QTRY_COMPARE(view.query(), QStringLiteral("and"));
        QCOMPARE(f.searches(), QStringList{QStringLiteral("and")});
        QCOMPARE(f.ids(view), QStringList{QStringLiteral("t-andy")});
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("trader-row-t-andy")));
        // The search answer also feeds the shared follow state, so a button for Andy elsewhere
        // would know that he is followed.
        QVERIFY(TraderFollows::of(f.store.store.get())->following(QStringLiteral("t-andy"), false));
        // The same trimmed text again asks nothing.
        QTest::keyClick(view.field(), Qt::Key_Backspace);
        // After the Backspace the field holds "  and", and these spaces make it "  and  ".
        // Trimmed, it is still "and", so neither a delay nor a second request may start.
        QTest::keyClicks(view.field(), QStringLiteral("  "));
        QVERIFY(!view.waiting());
        QCOMPARE(f.searches().size(), 1);
    }

    // Return ends the typing delay and sends the search directly, so waiting() is false straight
    // after the key. Nobody matches "zz", which brings up the empty note with the query in quotes.
    void submittingSearchesAtOnce()
    {
        SearchFixture f;
        TraderSearch view(f.store.store.get(), {}, true);
        QTest::keyClicks(view.field(), QStringLiteral("zz"));
        QTest::keyClick(view.field(), Qt::Key_Return);
        QVERIFY(!view.waiting());
        QTRY_COMPARE(view.query(), QStringLiteral("zz"));
        QCOMPARE(f.searches(), QStringList{QStringLiteral("zz")});
        QVERIFY(noteText(&view, QStringLiteral("trader-search-none"), QStringLiteral("trader-note-title")) == QStringLiteral("No trader found for \"zz\""));
    }

    void anAnswerOutOfTurnIsDropped()
    {
        SearchFixture f;
        TraderSearch view(f.store.store.get(), {}, true);
        // The query filter limits this held answer to "an"; the later search for "ana" gets the
        // normal reply and overtakes it.
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("traders"),
                                                                QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("late")},
                                                                                       {QStringLiteral("name"), QStringLiteral("Late")}}}}})
                                     .held(),
                                 QUrlQuery{{QStringLiteral("search"), QStringLiteral("an")}});
        QTest::keyClicks(view.field(), QStringLiteral("an"));
        QTest::keyClick(view.field(), Qt::Key_Return);
        // Typing on before the first request has reached the server would leave no late answer to
        // test.
        QTRY_COMPARE(f.store.server.heldCount(), 1);
        QTest::keyClicks(view.field(), QStringLiteral("a"));
        QTest::keyClick(view.field(), Qt::Key_Return);
        QTRY_COMPARE(view.query(), QStringLiteral("ana"));
        f.store.server.releaseAll();
        QTRY_COMPARE(f.store.server.heldCount(), 0);
        // The held answer arrives after the newer one and changes nothing.
        QTRY_VERIFY(!view.loading());
        // If the late answer were applied, the query would fall back to "an" and the list would
        // hold "late".
        QCOMPARE(view.query(), QStringLiteral("ana"));
        QCOMPARE(f.ids(view), QStringList{QStringLiteral("t-ana")});
        // Falling below two letters drops an answer on its way too.
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"), DoubleReply::json(QJsonObject{}).held(),
                                 QUrlQuery{{QStringLiteral("search"), QStringLiteral("anax")}});
        QTest::keyClicks(view.field(), QStringLiteral("x"));
        QTest::keyClick(view.field(), Qt::Key_Return);
        QTRY_COMPARE(f.store.server.heldCount(), 1);
        // Clears while the "anax" request is still held. The view must be empty and idle at once,
        // and must stay so after the release.
        view.clear();
        QVERIFY(view.traders().isEmpty());
        QVERIFY(!view.loading());
        f.store.server.releaseAll();
        QTRY_COMPARE(f.store.server.heldCount(), 0);
        QVERIFY(view.query().isEmpty());
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("trader-search-start")));
    }

    void symbolsSwitchTheWordingForGood_data()
    {
        // A null value marks the row where the count is left out of the answer. The fraction row
        // shows that counts are cut and not rounded: 12.7 reads "12 posts".
        QTest::addColumn<QJsonValue>("posts");
        QTest::addColumn<QString>("count");
        QTest::newRow("one") << QJsonValue(1) << QStringLiteral("1 post");
        QTest::newRow("none") << QJsonValue(0) << QStringLiteral("0 posts");
        QTest::newRow("missing") << QJsonValue() << QStringLiteral("0 posts");
        QTest::newRow("fraction") << QJsonValue(12.7) << QStringLiteral("12 posts");
    }
    void symbolsSwitchTheWordingForGood()
    {
        QFETCH(QJsonValue, posts);
        QFETCH(QString, count);
        SearchFixture f;
        QJsonObject symbol{{QStringLiteral("symbol"), QStringLiteral("XAU_USD")}};
        // Leaves the key out altogether for the "missing" row instead of sending a null.
        if (!posts.isUndefined() && !posts.isNull())
            symbol.insert(QStringLiteral("posts"), posts);
        // Three symbol entries go in and two come out: the one with an empty symbol is dropped,
        // and the number 500 is kept as the text "500".
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("traders"), QJsonArray{}},
                                                               {QStringLiteral("symbols"), QJsonArray{symbol, QJsonObject{{QStringLiteral("symbol"), QString()}},
                                                                                                      QJsonObject{{QStringLiteral("symbol"), 500}}}}}));
        TraderSearch view(f.store.store.get(), {}, true);
        QVERIFY(!view.markets());
        QTest::keyClicks(view.field(), QStringLiteral("xa"));
        QTest::keyClick(view.field(), Qt::Key_Return);
        // The wording switches only after an answer with symbols; until then markets() is false.
        QTRY_VERIFY(view.markets());
        QCOMPARE(view.symbols().size(), 2);
        QCOMPARE(view.symbols().at(1).symbol, QStringLiteral("500"));
        auto *row = view.findChild<QWidget *>(QStringLiteral("symbol-row-XAU_USD"));
        QVERIFY(row);
        // noteText() looks among descendants, so the search has to start one level above the row
        // itself.
        QCOMPARE(noteText(row->parentWidget(), QStringLiteral("symbol-row-XAU_USD"), QStringLiteral("symbol-row-count")), count);
        QCOMPARE(view.field()->placeholderText(), QStringLiteral("Search traders or a symbol"));
        // The next empty answer uses the symbol wording, and so does the start note.
        QTest::keyClicks(view.field(), QStringLiteral("q"));
        // The text is now "xaq". The one-shot route is used up, so the normal route answers, and
        // the symbol wording must survive an answer with nothing in it.
        QTest::keyClick(view.field(), Qt::Key_Return);
        QTRY_VERIFY(view.findChild<QWidget *>(QStringLiteral("trader-search-none")));
        QCOMPARE(noteText(&view, QStringLiteral("trader-search-none"), QStringLiteral("trader-note-title")),
                 QStringLiteral("Nothing found for \"xaq\""));
        view.clear();
        QCOMPARE(noteText(&view, QStringLiteral("trader-search-start"), QStringLiteral("trader-note-title")),
                 QStringLiteral("Find traders and symbols"));
    }

    // Only the first request fails. The retry button must send the same text again, so two
    // searches are logged and the second one fills the list.
    void aFailedSearchOffersAnotherTry()
    {
        SearchFixture f;
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Search is resting.")}}, 503));
        TraderSearch view(f.store.store.get(), {}, true);
        QTest::keyClicks(view.field(), QStringLiteral("an"));
        QTest::keyClick(view.field(), Qt::Key_Return);
        QTRY_COMPARE(view.error(), QStringLiteral("Search is resting."));
        auto *retry = view.findChild<QPushButton *>(QStringLiteral("trader-search-retry"));
        QVERIFY(retry);
        retry->click();
        // The error could already be cleared when the retry starts, so loading() must be false as
        // well before the results are read.
        QTRY_VERIFY(view.error().isEmpty() && !view.loading());
        QCOMPARE(f.searches().size(), 2);
        QCOMPARE(f.ids(view), (QStringList{QStringLiteral("t-ana"), QStringLiteral("t-andy")}));
    }

    void theFieldTakesThirtyTwoCharacters()
    {
        SearchFixture f;
        TraderSearch view(f.store.store.get(), {}, true);
        // Forty keys are sent and the field keeps the first 32.
        QTest::keyClicks(view.field(), QString(40, u'a'));
        QCOMPARE(view.field()->text().size(), 32);
    }
};

// The test class is declared in a .cpp, so its moc output has to be included right here for the
// slots to be known to Qt.
DEZ_TEST_MAIN(TraderSocialTest)
#include "trader_social_test.moc"
