/*
 * Drives share_to_chat against the fixture's scripted chat routes and checks what the member sees
 * and what is posted. The data-driven slots cover one function at a time: the places offered, the
 * wording of a row, the title line. The rest act out whole stories with clicks and typed text,
 * then compare the posts recorded by the fixture. Sheets are either built directly through
 * ShareFixture::sheet() or opened by showShareToChat, in which case the test must store the sheet
 * in `shown` before it taps a row. Replies arrive asynchronously, so checks that depend on one use
 * the QTRY macros.
 */
#include "kelvaro_workspace/ui/chat/share_to_chat.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/chat/chat_member_search.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include "testing/chat_view_fixture.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Adds the sheet and its lookups to the chat fixture. row() and tap() go through `shown`, which is
// null until sheet() has run or the test has assigned it, so neither may be called before that.
// The inherited constructors let a test pass a function that edits the ChatRoutes.
struct ShareFixture : ChatViewFixture {
    using ChatViewFixture::ChatViewFixture;
    ShareToChatSheet *sheet(const QString &title = QStringLiteral("Gold breakout"))
    {
        // The window is the parent and so owns the sheet; `shown` is only a borrowed pointer and
        // must not be deleted.
        shown = new ShareToChatSheet(chat.get(), QStringLiteral("post-1"), title, &window);
        shown->resize(420, 580);
        window.show();
        return shown;
    }
    QWidget *row(const QString &key) const { return shown->findChild<QWidget *>(QStringLiteral("share-to-") + key); }
    void tap(const QString &key) const
    {
        // A failed QVERIFY returns from this helper only. The test is marked as failed, but the
        // lines after the call to tap() still run.
        QWidget *place = row(key);
        QVERIFY(place);
        // The click lands 8 pixels from the left edge at half the height: a row 48 high is hit at
        // (8, 24).
        QTest::mouseClick(place, Qt::LeftButton, {}, QPoint(8, place->height() / 2));
    }
    // Gives an empty string both when no notice widget exists and when its text is empty, so an
    // empty result means that the member reads nothing.
    QString notice() const
    {
        auto *on = window.findChild<BriefNotice *>(QStringLiteral("chat-notice"));
        return on ? on->text() : QString();
    }
    static QDialog *dialog()
    {
        // The dialog is a window of its own, so it is sought among the application's top-level
        // widgets and not under the fixture's window. Visibility counts as well, because a closed
        // dialog can stay in that list until its deferred deletion has run.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"share-to-chat" && top->isVisible())
                return qobject_cast<QDialog *>(top);
        }
        return nullptr;
    }
    QList<QJsonObject> sends() const { return posted("send"); }

    ShareToChatSheet *shown = nullptr;
};

// Reduces targets to their keys in the same order, so comparing two lists checks order as well as
// content.
QStringList keys(const QList<ShareTarget> &targets)
{
    QStringList out;
    for (const ShareTarget &t : targets)
        out.append(t.key());
    return out;
}

// Builds one direct conversation for the home answer. The number sets both identity and age: n = 3
// gives conversation "d_p3" with peer "p3" and lastAt 997, so a higher n is an older conversation
// and p0 is the newest.
QJsonObject directRow(int n)
{
    const QString id = QStringLiteral("p%1").arg(n);
    return QJsonObject{{QStringLiteral("id"), QString(QStringLiteral("d_") + id)},
                       {QStringLiteral("kind"), QStringLiteral("direct")},
                       {QStringLiteral("title"), id},
                       {QStringLiteral("peer"), chatProfileJson(id, id)},
                       {QStringLiteral("lastAt"), 1000 - n}};
}

// Sets one field of the demo's gold desk room.
void goldDesk(ChatRoutes &routes, const char *key, const QJsonValue &value)
{
    // Qt's JSON types are values: `rooms` and `room` are copies, and a change reaches the routes
    // only because the room is put back into the array and the array back into the home object.
    // Leaving out either step would make the edit vanish without an error.
    QJsonArray rooms = routes.home.value(u"rooms").toArray();
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        QJsonObject room = rooms.at(i).toObject();
        if (room.value(u"id").toString() == u"gold-desk")
            room.insert(QLatin1StringView(key), value);
        rooms.replace(i, room);
    }
    routes.home.insert(QStringLiteral("rooms"), rooms);
}

// Marks the signed-in member as part of the team. The nested object is a copy here too, hence the
// insert at the end.
void onTeam(ChatRoutes &routes)
{
    QJsonObject me = routes.home.value(u"me").toObject();
    me.insert(QStringLiteral("team"), true);
    routes.home.insert(QStringLiteral("me"), me);
}

// A random UUID (version 4) in lower case and without braces: the third group starts with 4 and
// the fourth with 8, 9, a or b. The anchored pattern must match the whole string, so a valid id
// with extra text around it fails.
const QRegularExpression kUuid4(QRegularExpression::anchoredPattern(
    QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". Every run
// builds its own fixture or target, so no row depends on what an earlier one left behind.
class ShareToChatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chatOffOrPausedShowsNoSheet_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("notice");
        // Chat that is off is expected to end silently, while a paused account is told why.
        QTest::newRow("chat off") << QStringLiteral("off") << QString();
        QTest::newRow("paused") << QStringLiteral("paused") << QStringLiteral("Chat is paused for your account.");
    }
    void chatOffOrPausedShowsNoSheet()
    {
        QFETCH(QString, state);
        ShareFixture x([&state](ChatRoutes &routes) {
            if (state == u"off") {
                routes.home.insert(QStringLiteral("enabled"), false);
                // Returning here leaves canSend as it was, so this row tests the "enabled" switch
                // alone.
                return;
            }
            QJsonObject me = routes.home.value(u"me").toObject();
            me.insert(QStringLiteral("canSend"), false);
            routes.home.insert(QStringLiteral("me"), me);
        });
        x.window.show();
        // No input is given, so the task has to finish by itself with false. A sheet that opened
        // would wait for an answer.
        QCOMPARE(runTask(showShareToChat(&x.window, x.chat.get(), QStringLiteral("post-1"), QStringLiteral("Title"))), false);
        QVERIFY(!ShareFixture::dialog());
        QTEST(x.notice(), "notice");
    }

    void placesAreTheOnesTheMemberMayWriteIn_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("topics");
        // A topic is keyed by its room, so the expected topics read "room:" and not something of
        // their own. chatroom-news is absent because this list is for an ordinary member.
        const QStringList memberTopics{QStringLiteral("room:chatroom-general"), QStringLiteral("room:chatroom-bots")};
        const QStringList demoRecent{QStringLiteral("peer:ana-lopez"), QStringLiteral("room:gold-desk"), QStringLiteral("peer:tom-chan")};
        QTest::newRow("demo") << QStringLiteral("demo") << demoRecent << memberTopics;
        // Nine conversations p0 to p8 go in and p0 to p7 are expected: the ninth, the oldest,
        // falls past the limit of eight.
        QStringList eight;
        for (int i = 0; i < 8; ++i)
            eight.append(QStringLiteral("peer:p%1").arg(i));
        QTest::newRow("nine direct chats") << QStringLiteral("nine") << eight << QStringList{};
        // With the announce policy the gold desk can still be read but not written to by an
        // ordinary member, so it drops out of the recent places while the two direct chats stay.
        QTest::newRow("announcements, member") << QStringLiteral("announce")
                                               << QStringList{QStringLiteral("peer:ana-lopez"), QStringLiteral("peer:tom-chan")}
                                               << memberTopics;
        // The same policy seen by the team: the gold desk returns to its old position, and
        // chatroom-news joins the topics between the other two.
        QTest::newRow("announcements, team") << QStringLiteral("announce team") << demoRecent
                                             << QStringList{QStringLiteral("room:chatroom-general"), QStringLiteral("room:chatroom-news"),
                                                            QStringLiteral("room:chatroom-bots")};
        QTest::newRow("room not joined") << QStringLiteral("left")
                                         << QStringList{QStringLiteral("peer:ana-lopez"), QStringLiteral("peer:tom-chan")}
                                         << memberTopics;
        // A direct conversation that names no peer has nobody to send to. It has to be skipped,
        // which leaves exactly the demo's lists.
        QTest::newRow("direct without peer") << QStringLiteral("no peer") << demoRecent << memberTopics;
    }
    void placesAreTheOnesTheMemberMayWriteIn()
    {
        QFETCH(QString, home);
        ShareFixture x([&home](ChatRoutes &routes) {
            if (home == u"nine") {
                QJsonArray items;
                for (int i = 0; i < 9; ++i)
                    items.append(directRow(i));
                routes.home.insert(QStringLiteral("items"), items);
                // Without a chatroom there are no topics at all, which also makes this the row
                // that expects no chatroom heading further down.
                routes.home.remove(QStringLiteral("chatroom"));
            } else if (home.startsWith(u"announce")) {
                goldDesk(routes, "policy", QStringLiteral("announce"));
                // "announce" and "announce team" share the branch for the room's policy; only the
                // second also puts the member on the team.
                if (home.endsWith(u"team"))
                    onTeam(routes);
            } else if (home == u"left") {
                goldDesk(routes, "joined", false);
            } else if (home == u"no peer") {
                QJsonArray items = routes.home.value(u"items").toArray();
                items.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("d_lost")}, {QStringLiteral("kind"), QStringLiteral("direct")}});
                routes.home.insert(QStringLiteral("items"), items);
            }
        });
        const SharePlaces places = SharePlaces::of(x.chat.get());
        QTEST(keys(places.recent), "recent");
        QTEST(keys(places.topics), "topics");

        // The sheet lists the same rows under "Recent" and the chatroom's title.
        ShareToChatSheet *sheet = x.sheet();
        auto *list = sheet->findChild<QWidget *>(QStringLiteral("share-places"));
        QVERIFY(list);
        // A heading may exist only above rows: converting the found pointer to bool and comparing
        // it with the list's emptiness checks both directions, a missing heading and a stray one.
        QCOMPARE(bool(list->findChild<DezText *>(QStringLiteral("share-recent"))), !places.recent.isEmpty());
        QCOMPARE(bool(list->findChild<DezText *>(QStringLiteral("share-chatroom"))), !places.topics.isEmpty());
        for (const ShareTarget &place : places.recent + places.topics)
            QVERIFY2(x.row(place.key()), qPrintable(place.key()));
    }

    void rowsNameThePlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::newRow("member") << QStringLiteral("member") << QStringLiteral("Mia Park") << QStringLiteral("@mia") << QStringLiteral("peer:mia");
        QTest::newRow("team") << QStringLiteral("team") << QStringLiteral("Kelvaro Team") << QStringLiteral("Kelvaro team")
                              << QStringLiteral("peer:team");
        QTest::newRow("room of one") << QStringLiteral("room") << QStringLiteral("Desk") << QStringLiteral("1 members")
                                     << QStringLiteral("room:desk");
        QTest::newRow("topic") << QStringLiteral("topic") << QStringLiteral("Bots") << QStringLiteral("Hosted bots.")
                               << QStringLiteral("room:desk");
    }
    void rowsNameThePlace()
    {
        QFETCH(QString, kind);
        ShareTarget target;
        if (kind == u"member" || kind == u"team") {
            ChatProfile p;
            p.id = kind == u"member" ? QStringLiteral("mia") : QStringLiteral("team");
            p.name = kind == u"member" ? QStringLiteral("Mia Park") : QStringLiteral("Kelvaro Team");
            // Both kinds of profile get the alias, so the team row proves that "Kelvaro team"
            // takes precedence over an alias that is present.
            p.alias = QStringLiteral("@mia");
            p.team = kind == u"team";
            target.profile = p;
        } else {
            ChatRoom room;
            room.id = QStringLiteral("desk");
            room.title = QStringLiteral("Desk");
            room.members = 1;
            target.room = room;
            // A topic is added to the room and does not replace it. Name and line must then come
            // from the topic, while the key still comes from the room: "Bots", "Hosted bots." and
            // "room:desk".
            if (kind == u"topic") {
                ChatTopic topic;
                topic.title = QStringLiteral("Bots");
                topic.line = QStringLiteral("Hosted bots.");
                target.topic = topic;
            }
        }
        QTEST(target.name(), "name");
        QTEST(target.line(), "line");
        QTEST(target.key(), "key");
    }

    void searchFindsMembersButNotTheMemberSelf()
    {
        // Adds an entry that matches the search for "Myself", so an empty result means that the
        // entry was left out and not that nothing matched.
        ShareFixture x([](ChatRoutes &routes) { routes.members.append(chatProfileJson(QStringLiteral("m1"), QStringLiteral("Me Myself"))); });
        ShareToChatSheet *sheet = x.sheet();
        // setText changes the field once, where typed keys would change it letter by letter. The
        // exact list of searches at the end relies on this.
        sheet->searchField()->setText(QStringLiteral("Myself"));
        QTRY_VERIFY(sheet->findChild<QWidget *>(QStringLiteral("share-no-result")));
        QCOMPARE(sheet->findChild<DezText *>(QStringLiteral("share-note"))->text(), ShareToChatSheet::kNoMember);

        sheet->searchField()->setText(QStringLiteral("mia"));
        QTRY_VERIFY(sheet->findChild<QWidget *>(QStringLiteral("share-results")));
        x.tap(QStringLiteral("peer:mia-park"));
        QCOMPARE(sheet->chosen()->key(), QStringLiteral("peer:mia-park"));
        QCOMPARE(sheet->wordsField()->placeholderText(), QStringLiteral("Add a message for Mia Park"));

        // Clearing the text brings the places back; the choice stays.
        sheet->searchField()->clear();
        // No waiting here: the places have to be back as soon as the field is empty, since they
        // need no answer from the server.
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("share-places")));
        QVERIFY(!sheet->memberSearch()->results());
        QCOMPARE(sheet->chosen()->key(), QStringLiteral("peer:mia-park"));
        // Exactly two searches were asked for. Clearing the field must not send a third one with
        // empty text.
        QCOMPARE(x.searches(), (QStringList{QStringLiteral("Myself"), QStringLiteral("mia")}));
    }

    // Both bodies are covered, because the sheet decides between places and search results and
    // either could be rebuilt needlessly.
    void aChatNoticeThatChangesNoRowKeepsTheList_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("body");
        QTest::newRow("the places") << QString() << QStringLiteral("share-places");
        QTest::newRow("no member found") << QStringLiteral("Myself") << QStringLiteral("share-no-result");
    }

    // The chat hears typing frames and receipts all the time: the list the member is choosing
    // from stays as it is, and so does the place chosen.
    void aChatNoticeThatChangesNoRowKeepsTheList()
    {
        QFETCH(QString, search);
        QFETCH(QString, body);
        ShareFixture x([](ChatRoutes &routes) { routes.members.append(chatProfileJson(QStringLiteral("m1"), QStringLiteral("Me Myself"))); });
        ShareToChatSheet *sheet = x.sheet();
        if (!search.isEmpty())
            sheet->searchField()->setText(search);
        // A QPointer turns null when its widget is destroyed, which is how the test notices that
        // the list was replaced.
        QPointer<QWidget> shown;
        QTRY_VERIFY((shown = sheet->findChild<QWidget *>(body)));
        Q_EMIT x.chat->changed();
        // Deferred deletions normally wait for the event loop. Running them now makes sure that a
        // list discarded through deleteLater() is really gone before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown);
        // The pointer alone would miss a second list built beside the first, so the lookup by name
        // must still lead to the same widget.
        QCOMPARE(sheet->findChild<QWidget *>(body), shown.data());
    }

    void aFailedSendKeepsItsIdAndAnotherPlaceDrawsANewOne()
    {
        ShareFixture x;
        ShareToChatSheet *sheet = x.sheet();
        QVERIFY(!sheet->sendButton()->isEnabled()); // nothing chosen yet
        QCOMPARE(sheet->wordsField()->placeholderText(), QStringLiteral("Add a message"));
        x.tap(QStringLiteral("peer:ana-lopez"));
        QVERIFY(sheet->sendButton()->isEnabled());
        // The id exists from the moment a place is chosen, before anything is sent. Every later
        // check compares against this first one.
        const QString first = sheet->shareId();
        QVERIFY(kUuid4.match(first).hasMatch());
        x.tap(QStringLiteral("peer:ana-lopez")); // the chosen row stays chosen, with its id
        QCOMPARE(sheet->shareId(), first);

        const DoubleReply refused =
            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Sharing is paused.")}}, 400);
        // The refusal answers one request only, which is why it is set up again before the second
        // press.
        x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/chat"), refused);
        QTest::keyClicks(sheet->wordsField(), QStringLiteral("Look"));
        sheet->sendButton()->click();
        // Checked straight after the click, without waiting: the sheet must lock itself before the
        // reply arrives, or a quick second press would send twice.
        QVERIFY(sheet->sending() && !sheet->sendButton()->isEnabled());
        sheet->send(); // a second press while sending sends nothing
        x.tap(QStringLiteral("peer:tom-chan")); // nor can another place be chosen meanwhile
        QTRY_VERIFY(!sheet->sending());
        QCOMPARE(sheet->error(), QStringLiteral("Sharing is paused."));
        auto *errorLine = sheet->findChild<DezText *>(QStringLiteral("share-error"));
        QVERIFY(errorLine->isVisibleTo(sheet));
        QCOMPARE(errorLine->text(), QStringLiteral("Sharing is paused."));
        // Still the first place although another was tapped during the send, and the typed words
        // are kept too, so the member can simply press again.
        QCOMPARE(sheet->chosen()->key(), QStringLiteral("peer:ana-lopez"));
        QCOMPARE(sheet->wordsField()->toPlainText(), QStringLiteral("Look"));
        QCOMPARE(x.sends().size(), 1);

        x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/chat"), refused);
        sheet->sendButton()->click();
        // Waits for the second request first. Looking only at sending() could not show that a new
        // request had gone out.
        QTRY_COMPARE(x.sends().size(), 2);
        QTRY_VERIFY(!sheet->sending());
        // The first try and the retry carry the same id, which is what lets the server recognise
        // the second as a repeat.
        QCOMPARE(x.sends().at(0).value(u"id").toString(), first);
        QCOMPARE(x.sends().at(1).value(u"id").toString(), first);

        x.tap(QStringLiteral("peer:tom-chan"));
        QVERIFY(sheet->error().isEmpty());
        // Going back to the first place counts as a new choice: the id belongs to one
        // uninterrupted choice, not to the place, so the old one must not return.
        x.tap(QStringLiteral("peer:ana-lopez"));
        QVERIFY(sheet->shareId() != first);
        QVERIFY(kUuid4.match(sheet->shareId()).hasMatch());
    }

    void titleLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        // A title of spaces and line breaks only is treated like an empty one.
        QTest::newRow("blank") << QStringLiteral(" \n ") << QString();
        QTest::newRow("trimmed") << QStringLiteral("  Gold breakout ") << QStringLiteral("Gold breakout");
    }
    void titleLine()
    {
        QFETCH(QString, title);
        ShareFixture x;
        ShareToChatSheet *sheet = x.sheet(title);
        // The label may be missing when there is no title; a missing label and an empty one both
        // count as nothing shown.
        auto *line = sheet->findChild<DezText *>(QStringLiteral("share-post-title"));
        QTEST(line ? line->text() : QString(), "shown");
    }

    void aSentPostClosesTheDialogWithTrue_data()
    {
        QTest::addColumn<bool>("send");
        QTest::newRow("sent") << true;
        QTest::newRow("closed") << false;
    }
    void aSentPostClosesTheDialogWithTrue()
    {
        QFETCH(bool, send);
        ShareFixture x;
        x.window.show();
        // Has three states: empty while the dialog is open, then false or true. It is shared
        // because the detached task writes to it and may still be running if a failed check ends
        // the test early.
        auto answer = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing and takes all it needs as parameters. A coroutine keeps
        // copies of its parameters in its own frame, whereas captures would live in the temporary
        // lambda and be gone after the first suspension.
        startDetached([](QWidget *context, ChatController *chat, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await showShareToChat(context, chat, QStringLiteral("post-1"), QStringLiteral("Gold breakout"));
        }(&x.window, x.chat.get(), answer));
        QTRY_VERIFY(ShareFixture::dialog());
        QDialog *dialog = ShareFixture::dialog();
        QVERIFY(dialog->maximumWidth() <= 420 && dialog->maximumHeight() <= 580);
        // The sheet was built by showShareToChat, so `shown` is set by hand; tap() needs it.
        x.shown = dialog->findChild<ShareToChatSheet *>();
        if (!send) {
            dialog->findChild<QToolButton *>(QStringLiteral("share-close"))->click();
            QTRY_VERIFY(answer->has_value());
            QCOMPARE(**answer, false);
            QVERIFY(x.sends().isEmpty());
            QVERIFY(x.notice().isEmpty());
            return;
        }
        x.tap(QStringLiteral("room:gold-desk"));
        QTest::keyClicks(x.shown->wordsField(), QStringLiteral("  Look at this  "));
        // Read before the click, because the sheet belongs to a dialog that closes once the post
        // has gone.
        const QString id = x.shown->shareId();
        x.shown->sendButton()->click();
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, true);
        QVERIFY(!ShareFixture::dialog());
        QCOMPARE(x.sends().size(), 1);
        // The whole object is compared, so an additional field fails as surely as a missing one.
        // The body is expected without the spaces typed around it.
        QJsonObject expected{{QStringLiteral("action"), QStringLiteral("send")}, {QStringLiteral("room"), QStringLiteral("gold-desk")},
                             {QStringLiteral("id"), id},                         {QStringLiteral("kind"), QStringLiteral("post")},
                             {QStringLiteral("postId"), QStringLiteral("post-1")}, {QStringLiteral("body"), QStringLiteral("Look at this")}};
        QCOMPARE(x.sends().constFirst(), expected);
        // The notice is waited for because it may appear after the task has given its answer.
        QTRY_COMPARE(x.notice(), QStringLiteral("Sent"));
    }

    // On a phone the places come up in a bottom sheet of 86 % of the height; sending closes it
    // with true, dismissing it with false.
    void onAPhoneTheSheetRisesFromTheBottom_data()
    {
        QTest::addColumn<bool>("send");
        QTest::newRow("sent") << true;
        QTest::newRow("dismissed") << false;
    }
    void onAPhoneTheSheetRisesFromTheBottom()
    {
        QFETCH(bool, send);
        // Set before the fixture and the call, so that everything built afterwards sees a phone.
        setRunningPlatformForTesting(DezPlatform::android);
        // The platform is a global setting. The guard restores it on every way out, including the
        // early return of a failed check; otherwise later tests would run as if on a phone.
        const auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        ShareFixture x;
        x.window.resize(400, 800);
        x.window.show();
        auto answer = std::make_shared<std::optional<bool>>();
        startDetached([](QWidget *context, ChatController *chat, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await showShareToChat(context, chat, QStringLiteral("post-1"), QStringLiteral("Gold breakout"));
        }(&x.window, x.chat.get(), answer));
        QWidget *sheet = nullptr;
        QTRY_VERIFY((sheet = x.window.findChild<QWidget *>(QStringLiteral("share-to-chat"))));
        // The phone's sheet lives inside the window, so no separate dialog may appear.
        QVERIFY(!ShareFixture::dialog());
        QWidget *panel = sheet->parentWidget();
        // The panel takes 0.86 × 800 = 688 pixels and starts at 800 − 688 = 112. The check waits
        // until the panel has reached this place.
        QTRY_COMPARE(panel->geometry(), QRect(0, 800 - 688, 400, 688)); // 86 % of 800, at the bottom
        x.shown = sheet->findChild<ShareToChatSheet *>();
        QVERIFY(x.shown);
        QCOMPARE(x.shown->layout()->contentsMargins().top(), 0); // the drag handle stands above the heading
        if (!send) {
            x.shown->findChild<QToolButton *>(QStringLiteral("share-close"))->click();
            QTRY_VERIFY(answer->has_value());
            QCOMPARE(**answer, false);
            return;
        }
        x.tap(QStringLiteral("room:gold-desk"));
        x.shown->sendButton()->click();
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, true);
        // The answer can come before the sheet has left the window, so its removal is waited for.
        QTRY_VERIFY(!x.window.findChild<QWidget *>(QStringLiteral("share-to-chat")));
        QCOMPARE(x.sends().size(), 1);
        QTRY_COMPARE(x.notice(), QStringLiteral("Sent"));
    }
};

DEZ_TEST_MAIN(ShareToChatTest)
#include "share_to_chat_test.moc"
