/*
 * Drives a real chat header inside a test window and checks its status line, its menu entries, its
 * icon colours and that notices update it in place. Each test slot builds its own HeaderFixture,
 * opens threads by key, wraps a thread in a header and then reads the widgets back by object name.
 * Much of the chat's work finishes on later event loop turns, so the tests poll with the QTRY
 * macros or call settled() before they compare. Opening a menu leaves a popup on screen, which a
 * test has to use or hide before it goes on.
 */
#include "kelvaro_workspace/ui/chat/chat_thread_header.h"

#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include "testing/chat_view_fixture.h"
#include "testing/screen_place.h"
#include "testing/test_main.h"

#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

struct HeaderFixture : ChatViewFixture {
    // The prefix picks the lookup: "room:gold-desk" is cut after five characters and looked up as
    // "gold-desk", and an unknown room gives nullptr. Any other key is dereferenced straight away,
    // so it must name an item the fixture's chat holds.
    ChatThread *open(const QString &key)
    {
        if (key.startsWith(u"room:")) {
            const ChatRoom *room = chat->room(key.mid(5));
            return room ? chat->openRoom(*room) : nullptr;
        }
        return chat->openItem(*chat->item(key));
    }
    ChatThreadHeader *header(ChatThread *thread)
    {
        // The window is the parent and deletes the header with itself. A second call adds another
        // header beside the first, so tests search inside the returned one, not the window.
        auto *made = new ChatThreadHeader(thread, {}, &window);
        made->resize(328, 52);
        window.show();
        return made;
    }
    static QString status(ChatThreadHeader *header)
    {
        // A missing line reads as an empty string, so a polling comparison fails with a readable
        // value instead of dereferencing null.
        auto *line = header->findChild<DezText *>(QStringLiteral("chat-header-status"));
        return line ? line->text() : QString();
    }
    // The conversation menu's entries, dismissed again.
    static QStringList menuOf(ChatThreadHeader *header)
    {
        header->findChild<QToolButton *>(QStringLiteral("chat-header-more"))->click();
        QStringList entries;
        // QTRY_VERIFY leaves its function with a bare return when it fails, which a function
        // returning a list can't hold, hence the void lambda. On a timeout the test is marked
        // failed and the list comes back empty. The popup is still open afterwards: callers pick
        // an entry or hide it.
        [&] { QTRY_VERIFY(!(entries = menuTexts()).isEmpty()); }();
        return entries;
    }
};

// How light the most opaque pixel of an icon is: its ink.
int inkLightness(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(18, 18)).toImage();
    QColor ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // A default QColor is invalid yet reports full alpha, so without the validity check no
            // pixel could ever replace it. After the first pixel only a strictly more opaque one
            // wins, which passes over the faint antialiased edges.
            if (colour.alpha() > ink.alpha() || !ink.isValid())
                ink = colour;
        }
    }
    return ink.lightness();
}

// What a notice left, taken in: new children show on a queued call, old ones go on deferred deletes.
void settled()
{
    QCoreApplication::processEvents();
    // processEvents does not deliver deferred deletes when no event loop is running, so they are
    // sent by hand. The last call then handles whatever those deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class ChatThreadHeaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theStatusLineSaysWhereOrHowThePeerIs()
    {
        HeaderFixture x;
        ChatThread *gold = x.open(QStringLiteral("room:gold-desk"));
        QCOMPARE(chatThreadStatus(gold), QStringLiteral("64 members"));
        ChatThread *general = x.open(QStringLiteral("room:chatroom-general"));
        // This room has a topic, and its status is the chatroom's name, where the room above shows
        // its member count.
        QVERIFY(general->topic());
        QCOMPARE(chatThreadStatus(general), QStringLiteral("Kelvaro Chatroom"));
        ChatThread *tom = x.open(QStringLiteral("peer:tom-chan"));
        // A peer's thread loads asynchronously; its status is compared only once the load is done.
        QTRY_VERIFY(tom->loaded());
        QCOMPARE(chatThreadStatus(tom), QStringLiteral("@tom-chan"));
        ChatThread *ana = x.open(QStringLiteral("peer:ana-lopez"));
        QTRY_VERIFY(ana->loaded());
        QCOMPARE(chatThreadStatus(ana), QStringLiteral("Active now"));

        // Blocking the peer: the header says so and the online dot goes.
        ChatThreadHeader *header = x.header(ana);
        QCOMPARE(HeaderFixture::status(header), QStringLiteral("Active now"));
        QVERIFY(HeaderFixture::menuOf(header).contains(QStringLiteral("Block member")));
        HeaderFixture::pick(QStringLiteral("Block member"));
        QTRY_COMPARE(HeaderFixture::status(header), QStringLiteral("Blocked"));
        QCOMPARE(x.posted("block").constLast(),
                 (QJsonObject{{QStringLiteral("action"), QStringLiteral("block")}, {QStringLiteral("peer"), QStringLiteral("ana-lopez")}}));
        // With no profile hook set the menu starts with "Mute", so index 1 is the block entry,
        // whose wording has now flipped.
        QCOMPARE(HeaderFixture::menuOf(header).at(1), QStringLiteral("Unblock member"));
        QApplication::activePopupWidget()->hide();
    }

    // The peer typing, a read receipt and a notice of the chat that changes nothing set the
    // header's values; none of its widgets is made anew.
    void noticesSetTheHeaderInPlace()
    {
        HeaderFixture x;
        // The hook is set before the header is made, so that the header has its profile part,
        // which is checked at the end.
        x.chat->openProfile = [](QObject *, const QString &) {};
        ChatThread *ana = x.open(QStringLiteral("peer:ana-lopez"));
        QTRY_VERIFY(ana->loaded());
        ChatThreadHeader *header = x.header(ana);
        QVERIFY(QTest::qWaitForWindowExposed(&x.window));
        QCOMPARE(HeaderFixture::status(header), QStringLiteral("Active now"));
        settled();
        // The baseline is taken after settling; widgets still being shown or deleted from the
        // header's creation would otherwise count as changes.
        const ScreenPlace before = ScreenPlace::of(header);

        ana->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("typing")}});
        QTRY_COMPARE(HeaderFixture::status(header), QStringLiteral("Typing…"));
        settled();
        ScreenPlace::Changes changes = ScreenPlace::of(header).since(before);
        QVERIFY2(changes.untouched(), qPrintable(changes.sentence()));

        ana->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("seen")}, {QStringLiteral("seq"), 1},
                              {QStringLiteral("member"), QStringLiteral("ana-lopez")}});
        // The signal is sent with nothing changed behind it, to show that a bare notice leaves the
        // widgets alone.
        Q_EMIT x.chat->changed();
        settled();
        changes = ScreenPlace::of(header).since(before);
        QVERIFY2(changes.untouched(), qPrintable(changes.sentence()));
        QCOMPARE(header->findChild<QWidget *>(QStringLiteral("chat-header-profile"))->toolTip(), QStringLiteral("View profile"));
        x.chat->openProfile = nullptr;
    }

    // A header made before it is placed takes the theme of the window it is shown in, and
    // follows that window into another theme.
    void theIconsTakeTheThemeOfTheirWindow()
    {
        HeaderFixture x;
        ChatThread *tom = x.open(QStringLiteral("peer:tom-chan"));
        QTRY_VERIFY(tom->loaded());
        // Made without a parent on purpose: the window gets its theme first, and the header has to
        // pick it up when it is moved in.
        auto *header = new ChatThreadHeader(tom);
        installDezTheme(&x.window, dezTheme(true));
        header->setParent(&x.window);
        header->resize(328, 52);
        x.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&x.window));
        const auto moreInk = [header] {
            auto *more = header->findChild<QToolButton *>(QStringLiteral("chat-header-more"));
            return more ? inkLightness(more->icon()) : -1;
        };
        QTRY_VERIFY(moreInk() > 160);
        installDezTheme(&x.window, dezTheme(false));
        // A missing button gives -1, so the lower bound keeps it from passing as dark ink.
        QTRY_VERIFY(moreInk() >= 0 && moreInk() < 100);
    }

    void theMenuOffersWhatTheConversationAllows()
    {
        HeaderFixture x;
        ChatThread *tom = x.open(QStringLiteral("peer:tom-chan"));
        ChatThreadHeader *plain = x.header(tom);
        QVERIFY(!plain->findChild<QWidget *>(QStringLiteral("chat-header-profile")));
        QCOMPARE(HeaderFixture::menuOf(plain), (QStringList{QStringLiteral("Mute"), QStringLiteral("Block member")}));
        QApplication::activePopupWidget()->hide();

        // With a profile page to open: the header and the menu lead there.
        QStringList profiles;
        x.chat->openProfile = [&profiles](QObject *, const QString &id) { profiles.append(id); };
        ChatThreadHeader *header = x.header(tom);
        QWidget *who = header->findChild<QWidget *>(QStringLiteral("chat-header-profile"));
        QVERIFY(who);
        QCOMPARE(who->toolTip(), QStringLiteral("View profile"));
        // The click calls the hook at once and adds the first id; the menu entry picked below adds
        // the second, hence the size of 2.
        QTest::mouseClick(who, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(profiles, QStringList{QStringLiteral("tom-chan")});
        QCOMPARE(HeaderFixture::menuOf(header).constFirst(), QStringLiteral("View profile"));
        HeaderFixture::pick(QStringLiteral("View profile"));
        QTRY_COMPARE(profiles.size(), 2);
        // The hook holds a reference to the local list, which is destroyed before the fixture, so
        // it is cleared while both still exist.
        x.chat->openProfile = nullptr;

        ChatThread *gold = x.open(QStringLiteral("room:gold-desk"));
        ChatThreadHeader *room = x.header(gold);
        QCOMPARE(HeaderFixture::menuOf(room), (QStringList{QStringLiteral("Mute"), QStringLiteral("Leave room")}));
        HeaderFixture::pick(QStringLiteral("Leave room"));
        QTRY_VERIFY(!x.chat->threadFor(QStringLiteral("room:gold-desk")));
        QCOMPARE(x.posted("leave").size(), 1);

        // A room the member has not joined has no menu.
        ChatThread *crypto = x.open(QStringLiteral("room:crypto-corner"));
        QVERIFY(!x.header(crypto)->findChild<QToolButton *>(QStringLiteral("chat-header-more")));
    }
};

// The include that follows brings in the moc output, which a Q_OBJECT class defined in a .cpp file
// needs in order to link.
DEZ_TEST_MAIN(ChatThreadHeaderTest)
#include "chat_thread_header_test.moc"
