/*
 * Opens the moderation dialogs over a fixture window, with a server double giving the answers, and
 * compares what a dialog shows with what was posted. The dialogs run as detached tasks, so a test
 * can go on clicking and reading while one is open. Where the waiting state matters, an answer is
 * held before the step that asks for it, the request count is noted, and the answer is let go once
 * the count has risen. Widgets are found by object name, so those names are part of what is
 * tested.
 */
#include "kelvaro_workspace/ui/chat/chat_moderation_dialogs.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Reads and actions share this path: a list is a GET told apart by its "view" query, an action is
// a POST told apart by its body.
const QString kModerationPath = QStringLiteral("/api/chat");

// Text that does not parse gives an empty object instead of an error, so a slip in an expected
// literal shows up as a comparison with {}.
QJsonObject fromText(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The demo chat of member "m1" read into a controller, with the chat actions of the double, and
// a window the dialogs open over.
struct DialogFixture {
    DialogFixture()
    {
        // The lifecycle object is shared by the whole process, so it is reset before and after
        // each fixture to keep one test's state out of the next.
        AppLifecycle::instance().reset();
        home = &addDemoChat(f.server, QStringLiteral("m1"));
        f.signIn();
        chat = std::make_unique<ChatController>(f.store.get());
        runTask(chat->start());
        window.resize(800, 600);
        window.show();
    }
    ~DialogFixture()
    {
        // The dialog was given the raw controller pointer, and the window that owns it is
        // destroyed only after this body. Without this delete an open dialog would outlive the
        // controller reset below.
        if (ChatLoadedDialog *open = dialog())
            delete open;
        chat.reset();
        AppLifecycle::instance().reset();
    }
    // Searches below the window on each call, so it gives null before a dialog has opened and
    // again once it is deleted. The tests use that null as proof of closing.
    ChatLoadedDialog *dialog() const { return window.findChild<ChatLoadedDialog *>(); }
    // Reads the widget's own hidden flag, not its visibility on screen, and gives false when there
    // is no dialog or no widget of that name.
    bool shows(const char *name) const
    {
        ChatLoadedDialog *open = dialog();
        return open && open->findChild<QWidget *>(QString::fromUtf8(name)) && !open->findChild<QWidget *>(QString::fromUtf8(name))->isHidden();
    }
    // Needs an open dialog. A key that is not found gives null, which is how the tests see that a
    // row has gone.
    QPushButton *button(const QString &key) const { return dialog()->findChild<QPushButton *>(key); }
    // Counts over the whole request log, which also holds the earlier reads, so callers compare
    // with a count they took before.
    int asked(const char *view) const
    {
        int n = 0;
        for (const LoggedRequest &r : f.server.requests(kModerationPath))
            n += r.query.queryItemValue(QStringLiteral("view")) == QLatin1String(view);
        return n;
    }
    // Lets the held answer go once its request has come.
    void release(const char *view, int before)
    {
        // The comparison is strict: with a count of 1 taken before the click, this waits for the
        // second request. A wait that runs out returns from here with nothing released.
        QTRY_VERIFY(asked(view) > before);
        f.server.releaseAll();
    }
    // The list of a view is held until the test lets it go.
    void holdNext(const char *view, const QJsonObject &answer)
    {
        // Must be set up before the step that sends the request. The route names the view, so
        // reads of another list are not the ones held.
        DoubleReply reply = DoubleReply::json(answer);
        reply.hold = true;
        f.server.routeOnce(QStringLiteral("GET"), kModerationPath, reply, QUrlQuery(QStringLiteral("view=") + QString::fromUtf8(view)));
    }
    QList<QJsonObject> posted(const char *action) const { return postedChatActions(f.server, QString::fromLatin1(action)); }

    // Declared first and so destroyed last, because the controller is built on its store.
    StoreFixture f;
    ChatRoutes *home = nullptr;
    std::unique_ptr<ChatController> chat;
    QWidget window;
};

} // namespace

class ChatModerationDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blockedMembersAreUnblockedAndTheListReadAgain()
    {
        DialogFixture x;
        // The demo chat already blocks "spam-bot-77". With a second member one row is left after
        // the first unblock, to be refused later.
        x.home->blocks.append(fromText(R"({"id": "tom-chan", "name": "Tom Chan", "alias": "@tom"})"));
        x.holdNext("blocks", QJsonObject{{QStringLiteral("items"), x.home->blocks}});
        startDetached(showChatBlockedDialog(&x.window, x.chat.get()));
        QTRY_VERIFY(x.dialog());
        QCOMPARE(x.dialog()->windowTitle(), QStringLiteral("Blocked members"));
        // The held answer keeps the dialog in this state; an immediate one could replace the
        // spinner before the check ran.
        QVERIFY(x.shows("chat-loaded-spinner")); // until the first answer
        x.release("blocks", 0);
        QTRY_VERIFY(x.shows("chat-loaded-rows"));
        QVERIFY(x.button(QStringLiteral("chat-unblock-spam-bot-77")));
        QVERIFY(x.button(QStringLiteral("chat-unblock-tom-chan")));
        QVERIFY(x.button(QStringLiteral("chat-loaded-retry"))->isHidden());

        // While the list is read again the old rows stay; then the member is gone.
        x.holdNext("blocks", fromText(R"({"items": [{"id": "tom-chan", "name": "Tom Chan"}]})"));
        // Taken before the click, so that the release below waits for the reload and is not
        // satisfied by the first read.
        const int reads = x.asked("blocks");
        x.button(QStringLiteral("chat-unblock-spam-bot-77"))->click();
        QTRY_COMPARE(x.posted("unblock").size(), 1);
        QCOMPARE(x.posted("unblock").constFirst(), fromText(R"({"action": "unblock", "peer": "spam-bot-77"})"));
        // The post has gone through and the reload is held, so the row still found next is the old
        // one kept on show.
        QTRY_VERIFY(x.dialog()->loading());
        QVERIFY(x.button(QStringLiteral("chat-unblock-spam-bot-77")));
        x.release("blocks", reads);
        QTRY_VERIFY(!x.dialog()->loading());
        QTRY_VERIFY(!x.button(QStringLiteral("chat-unblock-spam-bot-77")));
        QVERIFY(x.button(QStringLiteral("chat-unblock-tom-chan")));

        // A refused unblock puts its sentence in place of the list.
        x.f.server.routeOnce(QStringLiteral("POST"), kModerationPath,
                             DoubleReply::json(fromText(R"({"error": "Try again in a minute."})"), 429));
        x.button(QStringLiteral("chat-unblock-tom-chan"))->click();
        QTRY_VERIFY(x.shows("chat-loaded-error"));
        // The sentence comes from the "error" field of the answer, not from the status 429.
        QCOMPARE(x.dialog()->findChild<DezText *>(QStringLiteral("chat-loaded-error"))->text(), QStringLiteral("Try again in a minute."));
        QVERIFY(!x.shows("chat-loaded-rows"));
        QVERIFY(!x.button(QStringLiteral("chat-loaded-retry"))->isHidden());
    }

    void emptyAndFailedLists()
    {
        DialogFixture x;
        x.home->blocks = {};
        bool closed = false;
        // The pointers are passed as parameters because a coroutine keeps copies of those in its
        // frame. Captures would live in the lambda object, which is gone at the end of this
        // statement while the dialog is still open.
        startDetached([](QWidget *context, ChatController *chat, bool *flag) -> QCoro::Task<> {
            co_await showChatBlockedDialog(context, chat);
            *flag = true;
        }(&x.window, x.chat.get(), &closed));
        QTRY_VERIFY(x.shows("chat-loaded-empty"));
        QCOMPARE(x.dialog()->findChild<DezText *>(QStringLiteral("chat-loaded-empty"))->text(), QStringLiteral("You have not blocked anyone."));
        x.button(QStringLiteral("chat-loaded-close"))->click();
        QTRY_VERIFY(closed);
        // The first dialog must be gone before the next opens, since dialog() returns whichever
        // one it finds.
        QTRY_VERIFY(!x.dialog());

        // A first read that fails: only the error and the two actions; "Try again" reads again.
        x.f.server.routeOnce(QStringLiteral("GET"), kModerationPath, DoubleReply::json(fromText(R"({"error": "Reports are resting."})"), 503),
                             QUrlQuery(QStringLiteral("view=reports")));
        startDetached(showChatReportsDialog(&x.window, x.chat.get()));
        QTRY_VERIFY(x.shows("chat-loaded-error"));
        QCOMPARE(x.dialog()->findChild<DezText *>(QStringLiteral("chat-loaded-error"))->text(), QStringLiteral("Reports are resting."));
        QVERIFY(!x.button(QStringLiteral("chat-loaded-retry"))->isHidden());
        x.holdNext("reports", QJsonObject{{QStringLiteral("items"), x.home->reports}});
        // The failed read is already in the count, so the release waits for the one "Try again"
        // sends.
        const int reads = x.asked("reports");
        x.button(QStringLiteral("chat-loaded-retry"))->click();
        // There are no rows to keep after a failed first read, so this reload goes back to the
        // spinner, unlike the reload after an unblock.
        QTRY_VERIFY(x.shows("chat-loaded-spinner"));
        QVERIFY(x.button(QStringLiteral("chat-loaded-retry"))->isHidden());
        x.release("reports", reads);
        QTRY_VERIFY(x.shows("chat-loaded-rows"));
    }

    void closingWhileALoadWaitsLeavesNothing()
    {
        DialogFixture x;
        x.holdNext("reports", QJsonObject{{QStringLiteral("items"), x.home->reports}});
        startDetached(showChatReportsDialog(&x.window, x.chat.get()));
        QTRY_VERIFY(x.dialog());
        // A guarded pointer turns null when the dialog is deleted, so the wait below checks
        // deletion and not just hiding.
        QPointer<ChatLoadedDialog> open = x.dialog();
        open->reject();
        QTRY_VERIFY(!open);
        x.release("reports", 0);
        QVERIFY(x.f.laterReadAnswered()); // the late answer has been read by then
        QVERIFY(!x.dialog());
    }

    // Covers three kinds of failure: an API error keeps its sentence, a standard exception loses
    // its leading "Exception: ", and a thrown value that is no exception, here 42, gets the
    // general sentence.
    void failureTexts()
    {
        QCOMPARE(ChatLoadedDialog::failureText(std::make_exception_ptr(DezApiError(QStringLiteral("No access.")))),
                 QStringLiteral("No access."));
        QCOMPARE(ChatLoadedDialog::failureText(std::make_exception_ptr(std::runtime_error("Exception: broken pipe"))),
                 QStringLiteral("broken pipe"));
        QCOMPARE(ChatLoadedDialog::failureText(std::make_exception_ptr(42)),
                 QStringLiteral("This could not be loaded. Check your connection."));
    }

    void reportsShowWhatWasSaidAndTakeDecisions()
    {
        DialogFixture x;
        startDetached(showChatReportsDialog(&x.window, x.chat.get()));
        QTRY_VERIFY(x.shows("chat-loaded-rows"));
        QCOMPARE(x.dialog()->windowTitle(), QStringLiteral("Reported messages"));
        QWidget *scam = x.dialog()->findChild<QWidget *>(QStringLiteral("chat-report-rep-1"));
        QWidget *spam = x.dialog()->findChild<QWidget *>(QStringLiteral("chat-report-rep-2"));
        QVERIFY(scam && spam);
        // Searched below the report's own widget, because both rows use the same object names for
        // their parts.
        QCOMPARE(scam->findChild<DezText *>(QStringLiteral("chat-report-title"))->text(),
                 QStringLiteral("Scam or asking for money · Fast Profits 77 (@spam-bot-77)"));
        QCOMPARE(scam->findChild<DezText *>(QStringLiteral("chat-report-where"))->text(),
                 QStringLiteral("In a room · reported by Ana Lopez · \u201CAsks everyone to send USDT.\u201D"));
        QCOMPARE(spam->findChild<DezText *>(QStringLiteral("chat-report-where"))->text(),
                 QStringLiteral("In a private chat · reported by Tom Chan"));
        // The reported line is marked; a picture reads with its label.
        int marked = 0;
        // A line without the property reads as false and adds 0, so a sum of 1 means exactly one
        // line is marked.
        for (QWidget *line : scam->findChildren<QWidget *>(QStringLiteral("chat-report-line")))
            marked += line->property("reported").toBool();
        QCOMPARE(marked, 1);
        QCOMPARE(spam->findChild<DezText *>(QStringLiteral("chat-report-said"))->text(), QStringLiteral("[Photo] "));

        x.dialog()->findChild<QPushButton *>(QStringLiteral("chat-report-pause-rep-1"))->click();
        QTRY_COMPARE(x.posted("moderate").size(), 1);
        // The whole body is compared, so a missing or additional field fails too. Pausing sends 7
        // days, while the dismissal further down sends no "days" at all.
        QCOMPARE(x.posted("moderate").constFirst(),
                 fromText(R"({"action": "moderate", "report": "rep-1", "resolution": "suspended", "days": 7})"));
        QTRY_VERIFY(!x.dialog()->findChild<QWidget *>(QStringLiteral("chat-report-rep-1")));

        x.f.server.routeOnce(QStringLiteral("POST"), kModerationPath, DoubleReply::json(fromText(R"({"error": "Already decided."})"), 409));
        x.dialog()->findChild<QPushButton *>(QStringLiteral("chat-report-dismiss-rep-2"))->click();
        QTRY_VERIFY(x.shows("chat-loaded-error"));
        QCOMPARE(x.dialog()->findChild<DezText *>(QStringLiteral("chat-loaded-error"))->text(), QStringLiteral("Already decided."));
        QCOMPARE(x.posted("moderate").constLast(), fromText(R"({"action": "moderate", "report": "rep-2", "resolution": "dismissed"})"));
    }

    void aDecisionUnderWayTakesNoSecondPress()
    {
        DialogFixture x;
        startDetached(showChatReportsDialog(&x.window, x.chat.get()));
        QTRY_VERIFY(x.shows("chat-loaded-rows"));
        // The answer is held so that the buttons can be checked while the decision is still under
        // way.
        DoubleReply held = DoubleReply::json(fromText(R"({"error": "Already decided."})"), 409);
        held.hold = true;
        x.f.server.routeOnce(QStringLiteral("POST"), kModerationPath, held);
        QPushButton *pause = x.button(QStringLiteral("chat-report-pause-rep-1"));
        QPushButton *remove = x.button(QStringLiteral("chat-report-remove-rep-1"));
        QPushButton *other = x.button(QStringLiteral("chat-report-dismiss-rep-2"));
        QTest::mouseClick(pause, Qt::LeftButton);
        QTest::mouseClick(pause, Qt::LeftButton);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_COMPARE(x.posted("moderate").size(), 1);
        QVERIFY(!pause->isEnabled() && !remove->isEnabled());
        QVERIFY(other->isEnabled()); // another report's row is its own
        x.f.server.releaseAll();
        QTRY_VERIFY(x.shows("chat-loaded-error"));
        // Counted again after the answer, to catch a second request that was only waiting for the
        // first to finish.
        QCOMPARE(x.posted("moderate").size(), 1); // one suspension asked for, whatever was pressed
    }
};

DEZ_TEST_MAIN(ChatModerationDialogsTest)

#include "chat_moderation_dialogs_test.moc"
