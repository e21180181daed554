/*
 * Drives the conversation list the way a member would, by typing, clicking, holding rows and
 * picking from menus, while a server double answers the controller's requests. The data starts as
 * a JSON home that a test edits through change() or the fixture's constructor; the view builds
 * named widgets from what the controller holds, and the checks read those widgets, the posted
 * requests and the keys of opened conversations. ListFixture keeps the shared state, and its
 * show() has to run before the helpers that search the view. Replies and menus arrive through the
 * event loop, so checks on them retry with the QTRY macros, while plain checks pin down what must
 * hold at once. A slot ending in _data supplies rows of input and expected values to the slot of
 * the same name.
 */
#include "kelvaro_workspace/ui/chat/chat_list_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_member_search.h"
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/chat_view_fixture.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QPointer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The chat home with Ana's conversation muted.
void muteAna(QJsonObject &home)
{
    // Qt's JSON classes are values: the array and each entry taken out here are copies, so an edit
    // reaches the home only through the replace and the final insert.
    QJsonArray items = home.value(u"items").toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject entry = items.at(i).toObject();
        // Ana is matched by the id d_ana, not by position, so the order of the items can change;
        // entries that don't match are written back as they were.
        if (entry.value(u"id").toString() == u"d_ana")
            entry.insert(QStringLiteral("muted"), true);
        items.replace(i, entry);
    }
    // Inserting under a key that exists replaces its value, so the home still has one items array.
    home.insert(QStringLiteral("items"), items);
}

// A list view in the fixture's window that notes every conversation it opened.
struct ListFixture : ChatViewFixture {
    using ChatViewFixture::ChatViewFixture;
    // Builds the view under test and shows it. Until this has run, view is null and itemKeys(),
    // previewOf(), notes() and menuOf() would dereference it. An empty onTopics makes the topics
    // open inside the view; a callable one runs in their place.
    ChatListView *show(std::function<void()> onTopics = {})
    {
        // The window is the parent and so owns the view; view is a plain pointer that nobody
        // deletes. The open callback stores the key and not the thread, so a check made later
        // doesn't depend on the thread still being there.
        view = new ChatListView(chat.get(), [this](ChatThread *thread) { opened.append(thread->key()); }, std::move(onTopics),
                                &window);
        view->resize(window.size());
        // Shown after the view was added: a child created before its window is shown becomes
        // visible with it, while one added later would need a show() of its own.
        window.show();
        return view;
    }
    // Keys of the rows in the order findChildren meets them, which follows the order the rows were
    // added. It needs the conversations on display: during a search there may be no chat-list
    // widget to look in.
    QStringList itemKeys() const
    {
        QStringList out;
        const auto *list = view->findChild<QWidget *>(QStringLiteral("chat-list"));
        for (const ChatListItem *item : list->findChildren<ChatListItem *>())
            out.append(item->item().key());
        return out;
    }
    // The text of a row's second line. A missing row, a missing line and an empty line all come
    // back as an empty string, so an expected empty text alone doesn't prove that the row exists.
    QString previewOf(const QString &key) const
    {
        auto *item = view->findChild<ChatListItem *>(QStringLiteral("chat-item-") + key);
        auto *line = item ? item->findChild<DezText *>(QStringLiteral("chat-item-preview")) : nullptr;
        return line ? line->text() : QString();
    }
    // The texts of the notes a member would see, in widget order. isVisibleTo asks whether a note
    // would show if the view did, so a hidden note is left out even though it is still a child.
    QStringList notes() const
    {
        QStringList out;
        for (const DezText *text : view->findChildren<DezText *>(QStringLiteral("chat-note-text"))) {
            if (text->isVisibleTo(view))
                out.append(text->text());
        }
        return out;
    }
    // Looked up in the window rather than in the view, so the notice is found wherever in the
    // window it was placed; an empty string means there is none.
    QString notice() const
    {
        auto *shown = window.findChild<BriefNotice *>(QStringLiteral("chat-notice"));
        return shown ? shown->text() : QString();
    }
    // Opens the menu of a row and waits for it.
    void menuOf(const QString &key)
    {
        auto *item = view->findChild<ChatListItem *>(QStringLiteral("chat-item-") + key);
        // A failed QVERIFY leaves just this helper, and the calling test runs on to its next
        // statement; the test is still marked as failed.
        QVERIFY(item);
        // showMenu completes only when the choice has run, so waiting for it here would never let
        // the test pick one. It is started on its own, and the next line waits for the popup
        // instead.
        startDetached(item->showMenu(item->mapToGlobal(QPoint(10, 10))));
        QTRY_VERIFY(QApplication::activePopupWidget());
    }
    // The dialog is a window of its own, so it is searched among the application's top-level
    // widgets and not below the view. The visibility check skips a dialog that has closed but is
    // not deleted yet; null means none is open.
    static QDialog *newRoomDialog()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"chat-new-room-dialog" && top->isVisible())
                return qobject_cast<QDialog *>(top);
        }
        return nullptr;
    }

    // Null until show() has run.
    ChatListView *view = nullptr;
    // Keys of the opened conversations, oldest first; comparing the whole list also proves that
    // nothing else was opened.
    QStringList opened;
};

// Clicks close to the left edge at half height, so a row 60 pixels high is hit at (8, 30). A null
// row fails the check and is not clicked.
void clickRow(QWidget *row)
{
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, row->height() / 2));
}

// Makes an item without going through the server. Plain C strings keep the data rows short; they
// are read as Latin-1, so they should stay within that character set.
ChatInboxItem inboxItem(const char *kind, const char *room, const char *sender, const char *preview)
{
    ChatInboxItem item;
    item.kind = QString::fromLatin1(kind);
    // An empty room leaves the field as the item was constructed, which is how a direct
    // conversation is told from one in a room.
    if (*room)
        item.room = QString::fromLatin1(room);
    item.lastSender = QString::fromLatin1(sender);
    item.lastPreview = QString::fromLatin1(preview);
    return item;
}

} // namespace

// QtTest runs each private slot as a test of its own, once per data row where there is a _data
// slot. Each builds its own fixture, so requests, opened keys and settings don't carry over from
// one test to the next.
class ChatListViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theListShowsConversationsChatroomAndRooms()
    {
        // No edit to the home here: names, counts and texts expected below are those of the
        // fixture's default data.
        ListFixture x;
        ChatListView *view = x.show();
        // The chatroom's topic rooms stay out of the list; the inbox order stays.
        QCOMPARE(x.itemKeys(), (QStringList{QStringLiteral("peer:ana-lopez"), QStringLiteral("room:gold-desk"),
                                            QStringLiteral("peer:tom-chan")}));
        QCOMPARE(x.previewOf(QStringLiteral("peer:ana-lopez")), QStringLiteral("Did you see the gold breakout?"));
        // The sender is the member, so the line begins with "You: "; Ana's line above has no
        // prefix because in a direct chat the peer is already named by the title.
        QCOMPARE(x.previewOf(QStringLiteral("peer:tom-chan")), QStringLiteral("You: Thanks, that helped a lot."));
        QCOMPARE(x.previewOf(QStringLiteral("room:gold-desk")), QStringLiteral("Kelvaro Team: Watching 2,410 as support into London."));
        QVERIFY(view->findChild<ChatGroupRow *>()->isVisibleTo(view));
        QVERIFY(view->findChild<DezText *>(QStringLiteral("chat-rooms-heading")));
        // A room not joined yet has a widget named after its id, chat-room- and crypto-corner,
        // while joined ones are chat-item- and the conversation's key. The two prefixes tell which
        // part of the list a room is in.
        auto *crypto = view->findChild<QWidget *>(QStringLiteral("chat-room-crypto-corner"));
        QVERIFY(crypto);
        QCOMPARE(crypto->findChild<DezText *>(QStringLiteral("chat-room-line"))->text(),
                 QStringLiteral("350 members · BTC and ETH swing setups."));
        QVERIFY(view->findChild<QToolButton *>(QStringLiteral("chat-new-room")));
        QVERIFY(view->findChild<QToolButton *>(QStringLiteral("chat-profile")));
        QCOMPARE(view->searchField()->placeholderText(), QStringLiteral("Search members"));

        // Unread rows are bold; a muted one shows its mark and no count, even with unread messages.
        auto *ana = view->findChild<ChatListItem *>(QStringLiteral("chat-item-peer:ana-lopez"));
        QCOMPARE(ana->findChild<DezText *>(QStringLiteral("chat-row-title"))->resolvedStyle().weight, 700);
        QVERIFY(ana->findChild<ChatRowEnd *>()->findChild<ChatCount *>());
        x.change(muteAna);
        // Looked up again because the change rebuilds the list: the row found before may be
        // deleted, and it was made from the item as it was before the muting.
        ana = view->findChild<ChatListItem *>(QStringLiteral("chat-item-peer:ana-lopez"));
        QVERIFY(ana->item().muted);
        QVERIFY(ana->findChild<QWidget *>(QStringLiteral("chat-row-muted")));
        QVERIFY(!ana->findChild<ChatRowEnd *>()->findChild<ChatCount *>());
    }

    // The member's own id is m1. In a direct chat that sender turns into "You: ", while in a room
    // the sender is printed as it stands, so the same m1 gives "m1: Hi".
    void previewLines_data()
    {
        QTest::addColumn<ChatInboxItem>("item");
        QTest::addColumn<QString>("line");
        QTest::newRow("direct, mine") << inboxItem("direct", "", "m1", "Hi") << QStringLiteral("You: Hi");
        QTest::newRow("direct, the peer's") << inboxItem("direct", "", "ana-lopez", "Hi") << QStringLiteral("Hi");
        QTest::newRow("direct, none yet") << inboxItem("direct", "", "", "") << QString();
        QTest::newRow("room, the sender's") << inboxItem("room", "gold-desk", "Ana", "Hi") << QStringLiteral("Ana: Hi");
        QTest::newRow("room, the member's own") << inboxItem("room", "gold-desk", "m1", "Hi") << QStringLiteral("m1: Hi");
        QTest::newRow("room, no sender") << inboxItem("room", "gold-desk", "", "Hi") << QStringLiteral("Hi");
        // The item itself carries no member count: it comes from the controller's rooms. gold-desk
        // is listed with 64 members; the id gone in the next row matches no room and counts as 0.
        QTest::newRow("room, none yet") << inboxItem("room", "gold-desk", "", "") << QStringLiteral("Room · 64 members");
        QTest::newRow("room not listed") << inboxItem("room", "gone", "", "") << QStringLiteral("Room · 0 members");
    }
    void previewLines()
    {
        QFETCH(ChatInboxItem, item);
        // The preview is worked out from the controller and the item alone, so the plain fixture
        // is enough and no list is shown.
        ChatViewFixture x;
        QTEST(chatListPreview(x.chat.get(), item), "line");
    }

    void searchShowsMembersAndATapOpensOne()
    {
        ListFixture x;
        ChatListView *view = x.show();
        QTest::keyClicks(view->searchField(), QStringLiteral("  "));
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("chat-list"))); // only spaces: still the list
        // The field now holds two spaces followed by "te". The request log checked below has
        // exactly one entry, so neither the spaces nor the single "t" on the way were sent as
        // searches of their own.
        QTest::keyClicks(view->searchField(), QStringLiteral("te"));
        QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("chat-member-kelvaro-team")));
        QCOMPARE(x.searches(), QStringList{QStringLiteral("te")}); // sent trimmed
        auto *team = view->findChild<QWidget *>(QStringLiteral("chat-member-kelvaro-team"));
        // The line below the name depends on the profile: the team's account reads "Kelvaro team",
        // while an ordinary member such as mia-park below shows the id with an @ in front.
        QCOMPARE(team->findChild<DezText *>(QStringLiteral("chat-member-line"))->text(), QStringLiteral("Kelvaro team"));
        QVERIFY(team->findChild<ChatTeamMark *>());

        // setText replaces the whole text in one step, so the earlier "te" doesn't become part of
        // this search.
        view->searchField()->setText(QStringLiteral("mia"));
        QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("chat-member-mia-park")));
        auto *mia = view->findChild<QWidget *>(QStringLiteral("chat-member-mia-park"));
        QCOMPARE(mia->findChild<DezText *>(QStringLiteral("chat-member-line"))->text(), QStringLiteral("@mia-park"));
        clickRow(mia);
        QCOMPARE(x.opened, QStringList{QStringLiteral("peer:mia-park")});
        // Opening a result ends the search: the field is emptied at once, and the conversations
        // come back in place of the results.
        QVERIFY(view->searchField()->text().isEmpty());
        QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("chat-list")));
        QVERIFY(x.chat->threadFor(QStringLiteral("peer:mia-park")));
    }

    // The same check for both bodies the view can show. "zzz" matches nobody, so its results hold
    // a note and no member rows.
    void aNoticeThatChangesNothingKeepsTheListAndItsHeader_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("body");
        QTest::newRow("the conversations") << QString() << QStringLiteral("chat-list");
        QTest::newRow("no member found") << QStringLiteral("zzz") << QStringLiteral("chat-search-results");
    }

    // Chat notices arrive all the time (typing, receipts, other rooms): the list the member reads or
    // searches stays as it is, with its header.
    void aNoticeThatChangesNothingKeepsTheListAndItsHeader()
    {
        QFETCH(QString, search);
        QFETCH(QString, body);
        ListFixture x;
        ChatListView *view = x.show();
        if (!search.isEmpty())
            view->searchField()->setText(search);
        // A QPointer turns null when its widget is deleted, which is how a rebuild is noticed: a
        // new widget of the same name would satisfy a lookup but not this pointer.
        QPointer<QWidget> shown;
        // The assignment sits inside the condition so that each retry looks the body up anew.
        // Waiting for searching() to end matters as well: an answer arriving later would rebuild
        // the body for a good reason and spoil the check.
        QTRY_VERIFY((shown = view->findChild<QWidget *>(body)) && !view->memberSearch()->searching());
        QPointer<QWidget> header = view->findChild<QWidget *>(QStringLiteral("chat-list-header"));
        QVERIFY(header);
        // The signal is sent by hand with the controller's data untouched, so whatever the view
        // rebuilt in response would be rebuilt for nothing.
        Q_EMIT x.chat->changed();
        // deleteLater takes effect only when its event is delivered. Delivering those events now
        // makes a replaced widget vanish before the checks; without this the pointers could still
        // be set after a rebuild.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown);
        QVERIFY(header);
    }

    // The results of a search show members, not conversations: a conversation read or muted meanwhile
    // leaves them where the member reads them.
    void aConversationsNewsKeepsTheSearchResults()
    {
        ListFixture x;
        ChatListView *view = x.show();
        view->searchField()->setText(QStringLiteral("zzz"));
        QPointer<QWidget> shown;
        QTRY_VERIFY((shown = view->findChild<QWidget *>(QStringLiteral("chat-search-results")))
                    && !view->memberSearch()->searching());
        // This time the data does change, but in a part the results don't show, so the body must
        // stay.
        x.change(muteAna);
        // Makes sure that the controller still holds conversations, so the results were not kept
        // merely because there was no news to show.
        QVERIFY(x.chat->conversations().size() > 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown);
        // Back from the search, the list shows the news.
        view->searchField()->clear();
        ChatListItem *ana = nullptr;
        // The muting was left out of the display during the search but not lost: the row made on
        // the way back has the new state.
        QTRY_VERIFY((ana = view->findChild<ChatListItem *>(QStringLiteral("chat-item-peer:ana-lopez"))) && ana->item().muted);
    }

    // Both cases end in the results body with a single note: an answer without members and a
    // failed request must read differently, or a member would take an outage for an unknown name.
    void searchNotes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        QTest::newRow("nobody") << 200 << QStringLiteral("zzz") << ChatListView::kNoMember;
        QTest::newRow("failed") << 503 << QStringLiteral("ana") << ChatMemberSearch::kFailed;
    }
    void searchNotes()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, note);
        ListFixture x;
        // The failing reply is tied to view=members because the home is read from the same path;
        // without the query it could be spent on a read of the home. It is set before the typing
        // that triggers the request.
        if (status != 200)
            x.f.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/chat"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Down")}}, status),
                                 QUrlQuery(QStringLiteral("view=members")));
        ChatListView *view = x.show();
        view->searchField()->setText(text);
        QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("chat-search-results")) && !view->memberSearch()->searching());
        QCOMPARE(x.notes(), QStringList{note});
    }

    // The wording depends on the chatroom: with one on display the list isn't wholly empty, so the
    // note speaks of private chats only. After a failed load the server's own sentence takes the
    // place of either.
    void emptyListNotes_data()
    {
        QTest::addColumn<bool>("chatroom");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("with the chatroom") << true << false
                                           << QStringList{QStringLiteral("No private chats yet. Search for a member to start one.")};
        QTest::newRow("without the chatroom") << false << false
                                              << QStringList{QStringLiteral("No conversations yet. Search for a member to start one.")};
        QTest::newRow("load failed") << true << true << QStringList{QStringLiteral("Chat is resting.")};
    }
    void emptyListNotes()
    {
        QFETCH(bool, chatroom);
        QFETCH(bool, failed);
        ListFixture x;
        // Empties the conversations. With the chatroom, entries whose room starts with "chatroom-"
        // are kept on purpose: they are topics and not rows of the list, so the note must appear
        // in spite of them. Without it, both the topics and the chatroom itself go.
        x.change([chatroom](QJsonObject &home) {
            QJsonArray topicRows;
            for (const QJsonValue &entry : home.value(u"items").toArray()) {
                if (chatroom && entry.toObject().value(u"room").toString().startsWith(u"chatroom-"))
                    topicRows.append(entry);
            }
            home.insert(QStringLiteral("items"), topicRows);
            if (!chatroom)
                home.remove(QStringLiteral("chatroom"));
        });
        // The error has to be in the controller before the view is made, so that the first build
        // already shows it. The reply is used once, which leaves the next read free to succeed.
        if (failed) {
            x.f.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/chat"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Chat is resting.")}}, 503));
            runTask(x.chat->refresh());
            QVERIFY(!x.chat->error().isEmpty());
        }
        ChatListView *view = x.show();
        QTEST(x.notes(), "notes");
        auto *retry = view->findChild<QPushButton *>(QStringLiteral("chat-note-action"));
        // The button belongs to the failure alone: the notes on an empty list have no action.
        QCOMPARE(bool(retry), failed);
        if (failed) {
            QCOMPARE(retry->text(), QStringLiteral("Try again"));
            // Counted before the click, since reads have already been made; only a higher number
            // afterwards proves that the button asked again.
            const int reads = x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/chat"));
            retry->click();
            QTRY_VERIFY(x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/chat")) > reads);
            QTRY_VERIFY(x.chat->error().isEmpty());
            // The second read succeeds, so the error note gives way to the ordinary one for an
            // empty list without another call to show().
            QTRY_COMPARE(x.notes(), QStringList{QStringLiteral("No private chats yet. Search for a member to start one.")});
        }
    }

    void ownMenuOffersReportsToModeratorsOnly_data()
    {
        QTest::addColumn<bool>("moderator");
        QTest::addColumn<QStringList>("offered");
        const QStringList basic{QStringLiteral("Your name and picture"), QStringLiteral("Blocked members")};
        QTest::newRow("moderator") << true << (basic + QStringList{QStringLiteral("Reported messages")});
        QTest::newRow("member") << false << basic;
    }
    void ownMenuOffersReportsToModeratorsOnly()
    {
        QFETCH(bool, moderator);
        // The permission is set while the fixture is being built, so the first header the view
        // makes already follows it.
        ListFixture x([moderator](ChatRoutes &routes) { routes.home.insert(QStringLiteral("canModerate"), moderator); });
        ChatListView *view = x.show();
        // The same permission decides on the button for new rooms, so a plain member loses both it
        // and the reports entry.
        QCOMPARE(bool(view->findChild<QToolButton *>(QStringLiteral("chat-new-room"))), moderator);
        view->findChild<QToolButton *>(QStringLiteral("chat-profile"))->click();
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTEST(ListFixture::menuTexts(), "offered");
        ListFixture::pick(QStringLiteral("Your name and picture"));
        // The menu was an active popup too, so the name is checked as well: only that tells the
        // profile popup from a menu still closing.
        QTRY_VERIFY(QApplication::activePopupWidget() && QApplication::activePopupWidget()->objectName() == u"chat-profile");
        QApplication::activePopupWidget()->close();
    }

    // Viewing a profile needs the controller's openProfile hook, so without it the entry is left
    // out. A room never offers it, even with the hook set, and is left rather than removed.
    void itemMenuOffersWhatFits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("profileHook");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("direct") << QStringLiteral("peer:ana-lopez") << true
                                << QStringList{QStringLiteral("View profile"), QStringLiteral("Mute"), QStringLiteral("Remove from list")};
        QTest::newRow("direct, no profiles") << QStringLiteral("peer:ana-lopez") << false
                                             << QStringList{QStringLiteral("Mute"), QStringLiteral("Remove from list")};
        QTest::newRow("room") << QStringLiteral("room:gold-desk") << true
                              << QStringList{QStringLiteral("Mute"), QStringLiteral("Leave room")};
    }
    void itemMenuOffersWhatFits()
    {
        QFETCH(QString, key);
        QFETCH(bool, profileHook);
        ListFixture x;
        // An empty function is enough: the entry depends on the hook being set, and nothing is
        // picked in this test. It is in place before the menu opens.
        if (profileHook)
            x.chat->openProfile = [](QObject *, const QString &) {};
        x.show();
        x.menuOf(key);
        QTEST(ListFixture::menuTexts(), "offered");
        QApplication::activePopupWidget()->close();
    }

    // A touch screen has no secondary click: holding a row opens its menu, and the hold is no tap.
    void holdingARowOpensItsMenuAndOpensNothing()
    {
        ListFixture x;
        x.show();
        auto *item = x.view->findChild<ChatListItem *>(QStringLiteral("chat-item-peer:ana-lopez"));
        QVERIFY(item);
        // Press without release: the button stays down for the whole time that the menu is open.
        QTest::mousePress(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
        auto *hold = item->findChild<QTimer *>(QStringLiteral("chat-hold"));
        QVERIFY(hold && hold->isActive());
        // Fires the timer's signal directly instead of waiting for its interval, so the test is
        // quick and doesn't depend on how long a hold has to be.
        QMetaObject::invokeMethod(hold, "timeout");
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(ListFixture::menuTexts(), (QStringList{QStringLiteral("Mute"), QStringLiteral("Remove from list")}));
        QApplication::activePopupWidget()->close();
        // This release would complete a tap if no hold had come before it. It must open nothing,
        // or lifting the finger from the menu's row would also enter the conversation.
        QTest::mouseRelease(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
        QVERIFY(x.opened.isEmpty());
    }

    // Each row gives the whole body expected in the request. The prefix of the key decides the
    // field: peer:ana-lopez is sent as peer, room:gold-desk as room, both without the prefix.
    void itemMenuChoicesReachTheController_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("posted");
        QTest::newRow("mute") << QStringLiteral("peer:ana-lopez") << QStringLiteral("Mute") << QStringLiteral("mute")
                              << QStringLiteral(R"({"action": "mute", "peer": "ana-lopez", "muted": true})");
        QTest::newRow("hide") << QStringLiteral("peer:tom-chan") << QStringLiteral("Remove from list") << QStringLiteral("hide")
                              << QStringLiteral(R"({"action": "hide", "peer": "tom-chan"})");
        QTest::newRow("leave") << QStringLiteral("room:gold-desk") << QStringLiteral("Leave room") << QStringLiteral("leave")
                               << QStringLiteral(R"({"action": "leave", "room": "gold-desk"})");
    }
    void itemMenuChoicesReachTheController()
    {
        QFETCH(QString, key);
        QFETCH(QString, choice);
        QFETCH(QString, action);
        QFETCH(QString, posted);
        ListFixture x;
        x.show();
        x.menuOf(key);
        ListFixture::pick(choice);
        QTRY_COMPARE(x.posted(action.toLatin1().constData()).size(), 1);
        // Compared as JSON objects, so the order of the fields doesn't matter, but a missing or
        // additional field fails.
        QCOMPARE(x.posted(action.toLatin1().constData()).constFirst(), QJsonDocument::fromJson(posted.toUtf8()).object());
        // The controller read the home again: the list follows.
        if (action == u"mute")
            QTRY_VERIFY(x.view->findChild<ChatListItem *>(QStringLiteral("chat-item-") + key)
                        && x.view->findChild<ChatListItem *>(QStringLiteral("chat-item-") + key)->item().muted);
        else
            QTRY_VERIFY(!x.itemKeys().contains(key));
    }

    void aRefusedChoiceShowsItsSentenceAndViewProfileClosesThePanel()
    {
        ListFixture x;
        QStringList profiles;
        x.chat->openProfile = [&profiles](QObject *, const QString &id) { profiles.append(id); };
        // The panel starts open so that the check after the choice can show that viewing a profile
        // closed it.
        x.chat->setPanelOpen(true);
        x.show();
        x.menuOf(QStringLiteral("peer:ana-lopez"));
        ListFixture::pick(QStringLiteral("View profile"));
        QTRY_COMPARE(profiles, QStringList{QStringLiteral("ana-lopez")});
        QVERIFY(!x.chat->panelOpen());

        // Set after the profile part and just before the choice it is meant for, since it answers
        // a single POST.
        x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/chat"),
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Muting is paused.")}}, 503));
        x.menuOf(QStringLiteral("peer:ana-lopez"));
        ListFixture::pick(QStringLiteral("Mute"));
        QTRY_COMPARE(x.notice(), QStringLiteral("Muting is paused."));
        // A refusal leaves the controller's item as it was: the row must not claim a muting that
        // the server didn't accept.
        QVERIFY(!x.chat->item(QStringLiteral("peer:ana-lopez"))->muted);
    }

    void theChatroomRowShowsTopicsInsideThePanel()
    {
        ListFixture x;
        ChatListView *view = x.show();
        clickRow(view->findChild<ChatGroupRow *>());
        QVERIFY(view->topicsShown());
        // Found by type below the view, which shows that the topics opened inside it and not in a
        // window of their own.
        auto *topics = view->findChild<ChatTopicsView *>();
        QTRY_VERIFY(topics && topics->isVisible());
        topics->findChild<QToolButton *>(QStringLiteral("chatroom-back"))->click();
        // Going back removes the topics view altogether instead of hiding it, hence the lookup
        // that has to come back empty.
        QTRY_VERIFY(!view->findChild<ChatTopicsView *>());
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("chat-list"))->isVisible());

        // With a topics action (the phone page) the action runs instead.
        ListFixture y;
        int topicsAsked = 0;
        ChatListView *page = y.show([&topicsAsked] { ++topicsAsked; });
        clickRow(page->findChild<ChatGroupRow *>());
        // Exactly one call, and no topics view inside: the action replaces the built-in display
        // and doesn't run in addition to it.
        QCOMPARE(topicsAsked, 1);
        QVERIFY(!page->findChild<ChatTopicsView *>());
    }

    void joinOpensTheRoomJoined()
    {
        ListFixture x;
        ChatListView *view = x.show();
        auto *row = view->findChild<QWidget *>(QStringLiteral("chat-room-crypto-corner"));
        auto *join = row->findChild<QPushButton *>(QStringLiteral("chat-join"));
        join->click();
        // Checked right after the click, before the event loop runs again: the button must be off
        // while the request is still under way. Joining later rebuilds the list, after which this
        // pointer should no longer be used.
        QVERIFY(!join->isEnabled()); // one press, one join
        QTRY_COMPARE(x.opened, QStringList{QStringLiteral("room:crypto-corner")});
        QCOMPARE(x.posted("join").size(), 1);
        // The joined room moves from one part of the list to the other: it gains a conversation
        // row and, as checked next, loses its row among the rooms to join.
        QTRY_VERIFY(x.itemKeys().contains(QStringLiteral("room:crypto-corner")));
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("chat-room-crypto-corner")));
    }

    // The limits cut and don't refuse: 70 letters are sent as the first 60 and 320 as the first
    // 300. Spaces around a name go out untouched. An empty name is sent as well, and it is the
    // server's answer that refuses it.
    void newRoomDialogSendsWhatWasTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("about");
        QTest::addColumn<bool>("announce");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentAbout");
        const QString longName = QString(70, u'n');
        const QString longAbout = QString(320, u'a');
        QTest::newRow("long texts cut") << longName << longAbout << true << QString() << QString(60, u'n') << QString(300, u'a');
        QTest::newRow("as typed") << QStringLiteral(" Desk ") << QString() << false << QString() << QStringLiteral(" Desk ") << QString();
        QTest::newRow("empty name refused") << QString() << QString() << false << QStringLiteral("Give the room a name.")
                                            << QString() << QString();
    }
    void newRoomDialogSendsWhatWasTyped()
    {
        QFETCH(QString, name);
        QFETCH(QString, about);
        QFETCH(bool, announce);
        QFETCH(QString, refusal);
        ListFixture x;
        if (!refusal.isEmpty())
            x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/chat"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), refusal}}, 400));
        ChatListView *view = x.show();
        view->findChild<QToolButton *>(QStringLiteral("chat-new-room"))->click();
        QTRY_VERIFY(ListFixture::newRoomDialog());
        QDialog *dialog = ListFixture::newRoomDialog();
        auto *title = dialog->findChild<QLineEdit *>(QStringLiteral("chat-room-title"));
        // The name field takes the focus by itself, so a member can type as soon as the dialog is
        // open.
        QTRY_VERIFY(title->hasFocus());
        QTest::keyClicks(title, name);
        // Inserted in one piece, as a paste would be, so the limit of 300 has to hold for a whole
        // block of text and not just for single keys.
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("chat-room-description"))->insertPlainText(about);
        dialog->findChild<QCheckBox *>(QStringLiteral("chat-room-announce"))->setChecked(announce);
        dialog->findChild<QPushButton *>(QStringLiteral("chat-room-create"))->click();
        QTRY_COMPARE(x.posted("room-create").size(), 1);
        const QJsonObject sent = x.posted("room-create").constFirst();
        QCOMPARE(sent.value(u"action").toString(), QStringLiteral("room-create"));
        QTEST(sent.value(u"title").toString(), "sentName");
        QTEST(sent.value(u"description").toString(), "sentAbout");
        // The checkbox travels as a word: ticked becomes announce, unticked becomes open.
        QCOMPARE(sent.value(u"policy").toString(), announce ? QStringLiteral("announce") : QStringLiteral("open"));
        if (!refusal.isEmpty())
            QTRY_COMPARE(x.notice(), refusal);
    }

    void cancelSendsNothing()
    {
        ListFixture x;
        ChatListView *view = x.show();
        view->findChild<QToolButton *>(QStringLiteral("chat-new-room"))->click();
        QTRY_VERIFY(ListFixture::newRoomDialog());
        QDialog *dialog = ListFixture::newRoomDialog();
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("chat-room-title")), QStringLiteral("Desk"));
        dialog->findChild<QPushButton *>(QStringLiteral("chat-room-cancel"))->click();
        // The dialog has to be gone before the request log is read, because the view's code that
        // waits for it goes on only after it has closed.
        QTRY_VERIFY(!ListFixture::newRoomDialog());
        runTask(x.chat->refresh()); // a request after the dialog: a room made on cancel would be in the log before it
        // Counts every POST to the chat and not just room-create, so no other action may slip out
        // on cancel either.
        QCOMPARE(x.f.server.count(QStringLiteral("POST"), QStringLiteral("/api/chat")), 0);
    }
};

// The test class is declared with Q_OBJECT in a .cpp, so the code that moc generates for it is
// included below, where the class is already complete.
DEZ_TEST_MAIN(ChatListViewTest)
#include "chat_list_view_test.moc"
