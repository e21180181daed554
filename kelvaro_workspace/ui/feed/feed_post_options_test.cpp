/*
 * Drives FeedItemDialog against a server double and checks the bodies it posts, the state it shows
 * and what its caller receives. Fixture supplies a signed-in store, a feed with two posts and a
 * visible parent window. Some tests build the dialog directly, others go through feedOptions to
 * check the awaited result. Held replies keep a request in flight until releaseAll, which gives a
 * test time to press again, dismiss the dialog or change the session.
 */
#include "kelvaro_workspace/ui/feed/feed_post_options.h"

#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Written out here instead of read from FeedItemDialog::kPath, so a changed path in the dialog
// makes these tests fail.
const QString kPath = QStringLiteral("/api/kelvaro-feed");
const QString kTheirs = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
const QString kMine = QStringLiteral("1b2c3d4e-5f6a-4b7c-9d8e-9fa0b1c2d3e4");

// Member order matters. feed is initialised from store.server, so store comes first; parent comes
// last, so it is destroyed first and takes any dialog still open with it while the store exists.
struct Fixture {
    Fixture()
    {
        store.signIn();
        parent.resize(800, 600);
        parent.show();
    }
    // The bodies of the POSTs logged for the feed path, in log order. Other methods on the same
    // path are left out, so the size counts the dialogs' own sends.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> sent;
        for (const LoggedRequest &request : store.server.requests(kPath))
            if (request.method == u"POST")
                sent.append(request.json());
        return sent;
    }

    StoreFixture store;
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        r.memberName = QStringLiteral("Mara");
        // The first post belongs to t1 and the second to the signed-in m1. The second starts with
        // 4 comments, which is where the 3 expected after removing one comes from.
        r.posts = {QJsonObject{{QStringLiteral("id"), kTheirs}, {QStringLiteral("authorId"), QStringLiteral("t1")},
                               {QStringLiteral("commentCount"), 2}},
                   QJsonObject{{QStringLiteral("id"), kMine}, {QStringLiteral("authorId"), QStringLiteral("m1")},
                               {QStringLiteral("commentCount"), 4}}};
        return r;
    }());
    QWidget parent;
};

// Opens a dialog with the same delete-on-close setting feedOptions uses. A test can then hold it
// in a QPointer and take the pointer turning null as proof that it closed.
FeedItemDialog *shown(FeedItemDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace

class FeedPostOptionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachItemSendsItsOwnBody_data()
    {
        // An empty commentId stands for the post itself. closes tells whether success ends the
        // dialog, as for a removal or a block, or leaves it open with a confirmation, as for a
        // report.
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("commentId");
        QTest::addColumn<bool>("block");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("closes");
        QTest::newRow("report a post") << false << QString() << false << "report" << false;
        QTest::newRow("report a comment") << false << "c7" << false << "report" << false;
        QTest::newRow("remove an own comment") << true << "c7" << false << "delete" << true;
        QTest::newRow("remove an own post") << true << QString() << false << "delete" << true;
        QTest::newRow("block a comment's author") << false << "c7" << true << "block" << true;
    }
    void eachItemSendsItsOwnBody()
    {
        QFETCH(bool, mine);
        QFETCH(QString, commentId);
        QFETCH(bool, block);
        QFETCH(QString, action);
        QFETCH(bool, closes);
        Fixture x;
        // The dialog tells a post from a comment by whether the optional is set, so an empty
        // string has to become nullopt and not an optional holding an empty string.
        const std::optional<QString> comment = commentId.isEmpty() ? std::nullopt : std::optional(commentId);
        QPointer dialog = shown(new FeedItemDialog(x.store.store.get(), QStringLiteral("m1"), mine ? kMine : kTheirs, comment,
                                                   mine, &x.parent));
        // Taken while the dialog is alive; the closing rows read it after the dialog has been
        // deleted.
        const auto outcome = dialog->outcome();
        const QString word = comment ? QStringLiteral("comment") : QStringLiteral("post");
        QCOMPARE(dialog->titleText(), mine ? QString(QStringLiteral("Remove your ") + word + u'?') : QString(QStringLiteral("Report ") + word));
        // An own item never offers a block; another member's never a removal.
        QCOMPARE(dialog->blockButton()->isVisible(), !mine);
        QCOMPARE(dialog->confirmButton()->text(), mine ? QStringLiteral("Remove") : QStringLiteral("Send report"));
        if (block)
            QTest::mouseClick(dialog->blockButton(), Qt::LeftButton);
        else
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The click only starts the request, so the log is polled until the POST arrives.
        QTRY_COMPARE(x.posts().size(), 1);
        const QJsonObject body = x.posts().constFirst();
        QCOMPARE(body.value(u"action").toString(), action);
        QCOMPARE(body.value(u"postId").toString(), mine ? kMine : kTheirs);
        QCOMPARE(body.contains(u"commentId"), comment.has_value());
        if (comment)
            QCOMPARE(body.value(u"commentId").toString(), *comment);
        // The reason belongs to a report alone. The field is untouched in this test, so its value
        // is the starting "spam".
        QCOMPARE(body.contains(u"reason"), action == u"report");
        if (action == u"report")
            QCOMPARE(body.value(u"reason").toString(), QStringLiteral("spam"));
        if (closes) {
            // Deletion on close is deferred to the event loop, hence the polling. By then the
            // shared outcome must hold the server's answer.
            QTRY_VERIFY(!dialog);
            QVERIFY(outcome->has_value());
            if (action == u"block")
                QVERIFY((*outcome)->value(u"blocked").toBool());
            // The own post had 4 comments, and removing c7 leaves 3.
            if (action == u"delete" && comment)
                QCOMPARE((*outcome)->value(u"commentCount").toInt(), 3);
        } else {
            QTRY_VERIFY(dialog->sent());
            QCOMPARE(dialog->titleText(), QStringLiteral("Report sent"));
            QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Done"));
            QVERIFY(!dialog->confirmButton()->isVisible());
            QVERIFY(!dialog->blockButton()->isVisible());
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(!dialog);
            QVERIFY(!outcome->has_value()); // "Done" gives the caller nothing to change
        }
    }

    void chosenReasonIsSentAndAQuickSecondPressSendsNothing()
    {
        Fixture x;
        // Held back so that the busy state lasts long enough to be checked; the route serves one
        // request.
        x.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        QPointer dialog = shown(new FeedItemDialog(x.store.store.get(), QStringLiteral("m1"), kTheirs, std::nullopt, false, &x.parent));
        QComboBox *reason = dialog->reasonField();
        QCOMPARE(reason->count(), 4);
        QCOMPARE(reason->itemText(2), QStringLiteral("Personal information"));
        // setCurrentIndex does not emit activated, which is the signal the dialog listens to, so
        // the next line emits it by hand. Index 2 is "Personal information", sent as "privacy".
        reason->setCurrentIndex(2);
        Q_EMIT reason->activated(2);
        // The first call sets busy before it returns, so the second one stops at the guard without
        // waiting for the server.
        dialog->submit();
        dialog->submit();
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        QVERIFY(dialog->busy());
        QVERIFY(!dialog->confirmButton()->isEnabled());
        QVERIFY(!dialog->reasonField()->isEnabled());
        x.store.server.releaseAll();
        QTRY_VERIFY(dialog->sent());
        dialog->submit(); // only "Done" remains
        QVERIFY(x.store.laterReadAnswered()); // a second report sent now has reached the double by then
        QCOMPARE(x.posts().size(), 1);
        QCOMPARE(x.posts().constFirst().value(u"reason").toString(), QStringLiteral("privacy"));
    }

    void aRefusalShowsItsSentenceAndTheMemberCanSendAgain()
    {
        Fixture x;
        // One refusal with status 429; the second submit below falls through to the ordinary feed
        // route.
        x.store.server.routeOnce(QStringLiteral("POST"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Reports are paused for a moment.")}}, 429));
        QPointer dialog = shown(new FeedItemDialog(x.store.store.get(), QStringLiteral("m1"), kTheirs, std::nullopt, false, &x.parent));
        dialog->submit();
        QTRY_COMPARE(dialog->error(), QStringLiteral("Reports are paused for a moment."));
        QVERIFY(dialog->notice()->isVisible());
        QCOMPARE(dialog->notice()->text(), dialog->error());
        QVERIFY(!dialog->busy());
        QVERIFY(!dialog->sent());
        dialog->submit();
        QTRY_VERIFY(dialog->sent());
        // submit clears the old sentence before it sends, so nothing of the refusal remains beside
        // the confirmation.
        QVERIFY(dialog->error().isEmpty());
        // The refused attempt was answered by the one-time route and left no report in the feed,
        // so only the second is counted.
        QCOMPARE(x.feed.reports.size(), 1);
    }

    // A click outside the dialog dismisses it, also while its request is in flight: the caller
    // hears nothing and the request still completes.
    void aClickOutsideDismisses_data()
    {
        QTest::addColumn<bool>("sending");
        QTest::newRow("idle") << false;
        QTest::newRow("a report in flight") << true;
    }
    void aClickOutsideDismisses()
    {
        QFETCH(bool, sending);
        Fixture x;
        // Used only by the row that sends; the idle row leaves it waiting.
        x.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        auto opening = feedOptions(&x.parent, x.store.store.get(), QStringLiteral("m1"), kTheirs, false);
        // Two layers of optional: the outer is set once the awaited task has finished, the inner
        // is the answer it gave. A dismissal must end with the outer set and the inner empty.
        auto outcome = std::make_shared<std::optional<std::optional<QJsonObject>>>();
        // Task and result are parameters, not captures. A coroutine keeps its parameters in its
        // own frame, while the captures would go with the temporary lambda.
        RunningTask waiting([](QCoro::Task<std::optional<QJsonObject>> task,
                               std::shared_ptr<std::optional<std::optional<QJsonObject>>> out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        }(std::move(opening), outcome));
        QPointer<FeedItemDialog> dialog;
        // The dialog is a child of the context's window, here the parent itself, so findChild
        // reaches it. It must be visible before a click outside can dismiss it.
        QTRY_VERIFY((dialog = x.parent.findChild<FeedItemDialog *>()) && dialog->isVisible());
        if (sending) {
            dialog->submit();
            QTRY_COMPARE(x.store.server.heldCount(), 1);
        }
        // The dialog is centred, but on a small screen it could cover this corner; the click then
        // goes to the opposite one, (795, 595) in a window of 800 by 600.
        QPoint outside(5, 5);
        if (dialog->frameGeometry().contains(x.parent.mapToGlobal(outside)))
            outside = QPoint(x.parent.width() - 5, x.parent.height() - 5);
        // Through the window system, as a member's click comes.
        QTest::mouseClick(x.parent.windowHandle(), Qt::LeftButton, {}, outside);
        // Either state will do, as the dialog is hidden first and deleted a little later.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        // The caller's task must end here, before the held reply is released.
        QVERIFY(waiting.finish());
        QVERIFY(outcome->has_value() && !outcome->value().has_value());
        x.store.server.releaseAll();
        QTRY_COMPARE(x.store.server.heldCount(), 0);
        // Dismissing does not withdraw a report already sent, and an idle dialog has sent nothing.
        QCOMPARE(x.posts().size(), sending ? 1 : 0);
    }

    void anAnswerAfterDismissalOrSessionChangeIsDropped()
    {
        Fixture x;
        // Dismissed while in flight: the caller hears nothing, the request still completes.
        x.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        // An own post, so the request is a removal. Its answer would normally close the dialog and
        // reach the caller, which makes a dropped answer visible here.
        auto opening = feedOptions(&x.parent, x.store.store.get(), QStringLiteral("m1"), kMine, true);
        auto outcome = std::make_shared<std::optional<std::optional<QJsonObject>>>();
        RunningTask waiting([](QCoro::Task<std::optional<QJsonObject>> task,
                               std::shared_ptr<std::optional<std::optional<QJsonObject>>> out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        }(std::move(opening), outcome));
        QTRY_VERIFY(x.parent.findChild<FeedItemDialog *>());
        FeedItemDialog *dialog = x.parent.findChild<FeedItemDialog *>();
        dialog->submit();
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        dialog->reject();
        QVERIFY(waiting.finish());
        QVERIFY(outcome->has_value() && !outcome->value().has_value());
        x.store.server.releaseAll(); // the request completes all the same; its answer goes nowhere
        QTRY_COMPARE(x.store.server.heldCount(), 0);
        QVERIFY(!outcome->value().has_value());

        // The session changed while the request ran: no confirmation, only the controls return.
        x.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        QPointer other = shown(new FeedItemDialog(x.store.store.get(), QStringLiteral("m1"), kTheirs, std::nullopt, false, &x.parent));
        other->submit();
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        // The dialog was opened for m1. Once the store belongs to m2, send gives back the controls
        // without a confirmation and without an error.
        x.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        x.store.server.releaseAll();
        QTRY_VERIFY(!other->busy());
        QVERIFY(!other->sent());
        QCOMPARE(other->titleText(), QStringLiteral("Report post"));
        other->submit(); // another member's store sends nothing for this dialog
        QVERIFY(x.store.laterReadAnswered()); // a report sent now has reached the double by then
        QCOMPARE(x.store.server.heldCount(), 0);
        // One removal from the first half and one report from the second; the submit after the
        // session change adds none.
        QCOMPARE(x.posts().size(), 2);
    }
};

DEZ_TEST_MAIN(FeedPostOptionsTest)
#include "feed_post_options_test.moc"
