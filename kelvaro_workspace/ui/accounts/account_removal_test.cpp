/*
 * Drives the account removal view and its dialog against a scripted server and an in-memory secure
 * store, then checks what was sent, what is shown and which receipt stays stored. Opening the view
 * starts its first read, so a stored receipt or a special reply to that read has to be in place
 * before open() is called. From there the tests wait on the event loop until the view settles and
 * compare its state, its visible children and the server's request log. Data-driven tests run one
 * body over rows that differ in a reply, a stored text, an expiry or a way of leaving the dialog.
 */
#include "kelvaro_workspace/ui/accounts/account_removal.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "platform/secure_store.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/trading_accounts_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QPointer>
#include <QDialog>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 60000; // only ends a wait that would never succeed
const QString kId = u"5b0e4c2a-7d1f-4e8a-9c3b-2f6d8a1e4b70"_s;
// Spelled out instead of being asked from the vault, so a changed key format fails these tests
// rather than passing along with them. A receipt stored under the old format would no longer be
// found.
const QString kKey = u"kelvaro.dez.account-removal.v1:m1:"_s + kId;
const QString kUnconfirmed = u"The response is unconfirmed. Check saved progress before doing anything else. This request will not be submitted again automatically."_s;
const QString kVaultUnreadable = u"Saved removal status could not be read. Restore secure storage access before removing an account."_s;

// Members are destroyed in reverse order. The routes work on f's server and so come after f, and
// the view comes after all of them, so that it is gone before the store it points to.
struct RemovalFixture {
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    WorkspaceHostRoutes host{f.server, accounts};
    TradingAccountsRoutes routes{f.server, accounts, host};
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::unique_ptr<AccountRemoval> view;
    // The login has to agree with what the server answers: the view refuses a review whose login
    // differs, as the "another login" row shows.
    QJsonObject account{{u"id"_s, kId}, {u"login"_s, u"81234567"_s}, {u"server"_s, u"Exness-MT5Real8"_s}, {u"broker"_s, u"Exness"_s}};

    RemovalFixture()
    {
        // The same id, login and server as in `account`, so that the default review is accepted.
        accounts.addAccount(kId, u"81234567"_s, u"Exness-MT5Real8"_s);
        f.signIn(kId);
    }
    // Kept apart from the constructor so that a test can first fill the secure store or queue a
    // reply. The empty function means no bot review callback, and passing `secure` keeps the view
    // off the desktop keychain.
    void open()
    {
        view = std::make_unique<AccountRemoval>(f.store.get(), account, std::function<QCoro::Task<>()>(), secure);
        view->resize(560, 700);
        view->show();
    }
    // Finds the first child of this type and name that is not hidden inside the view. The question
    // is put relative to the view, so the view itself need not be on screen. Null stands for
    // missing and hidden alike, which lets a test assert that a control is not offered.
    template<typename T>
    T *find(const QString &name) const
    {
        for (T *w : view->findChildren<T *>(name))
            if (w->isVisibleTo(view.get()))
                return w;
        return nullptr;
    }
    // A missing text reads as empty, so a comparison with an expected text fails instead of
    // dereferencing null.
    QString textOf(const QString &name) const
    {
        auto *t = find<DezText>(name);
        return t ? t->text() : QString();
    }
    // Suits only tests whose first answer is accepted. A refused answer leaves answer() empty, so
    // the tests of refusals wait for error() instead.
    void waitForReview() const { QTRY_VERIFY_WITH_TIMEOUT(view->answer() && !view->loading(), kWait); }
    // Reads and the submission share one path and differ by method. The log's order is kept, so
    // constFirst() is the read made on opening and constLast() the latest one.
    QList<LoggedRequest> reads() const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest &r : f.server.requests(u"/api/accounts/removal"_s))
            if (r.method == u"GET"_s)
                out << r;
        return out;
    }
    // Used both to seed the store and as the expected stored text. That comparison is between
    // strings, so the order of the fields and the absence of spaces count.
    QString receiptText(const QString &requestId) const
    {
        return u"{\"ownerId\":\"m1\",\"accountId\":\""_s + kId + u"\",\"requestId\":\""_s + requestId + u"\"}"_s;
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot named before the suffix.
class AccountRemovalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. An empty result counts as success; if this check fails, Qt Test
    // runs none of the tests.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // Approve, remove once, then the job is followed to its end and the views are read again.
    void anApprovedRemovalIsSentOnceAndFollowed()
    {
        RemovalFixture t;
        t.open();
        t.waitForReview();
        // A loaded review is not enough: confirming also needs the approval.
        QVERIFY(!t.view->canConfirm());
        t.find<QCheckBox>(u"removal-approve"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.view->canConfirm(), kWait);
        // Taken before the click, so that the body of the post and the later reads can be held
        // against the id the view had before submitting.
        const QString requestId = t.view->requestId();
        t.find<QPushButton>(u"removal-submit"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.routes.removalPosts, 1, kWait);
        // The view reads the job at once after the post, so the post need not be the last request.
        QJsonObject body;
        for (const LoggedRequest &r : t.f.server.requests(u"/api/accounts/removal"_s))
            if (r.method == u"POST"_s)
                body = r.json();
        // The whole object is compared, so an extra field fails as surely as a missing one. The
        // review token is the one the server's review carried.
        QCOMPARE(body, (QJsonObject{{u"ownerId"_s, u"m1"_s}, {u"accountId"_s, kId}, {u"requestId"_s, requestId},
                                    {u"confirm"_s, true}, {u"review"_s, QString(u"review-"_s + kId)}}));
        QTRY_VERIFY_WITH_TIMEOUT(!t.view->job().isEmpty(), kWait);
        QVERIFY(!t.secure->entries().contains(kKey)); // confirmed: the receipt is gone
        // Every 5 seconds a read with the request id moves the job on, until it is complete.
        QTRY_COMPARE_WITH_TIMEOUT(t.view->job().value(u"phase").toString(), u"complete"_s, 30000);
        // The expected text is exactly 40 characters long, so only the beginning is pinned and the
        // rest of the sentence may vary.
        QCOMPARE(t.textOf(u"removal-phase-text"_s).left(40), u"The Dez terminal is removed and the slot"_s);
        QVERIFY(t.reads().constLast().query.queryItemValue(u"requestId"_s) == requestId);
        QTRY_VERIFY_WITH_TIMEOUT(t.f.server.count(u"GET"_s, u"/api/accounts/summary"_s) >= 1, kWait);
        // A completed job ends the polling; a timer still running here would go on asking.
        QVERIFY(!t.view->timer().isActive());
        // Counted again at the end, because a repeated post could also have come from the polling
        // that followed the first.
        QCOMPARE(t.routes.removalPosts, 1);
    }

    // A receipt left by an unconfirmed submission blocks a new one until a read returns its job.
    void aHeldReceiptBlocksUntilItsJobIsRead()
    {
        RemovalFixture t;
        const QString requestId = u"0f9c3e1a-1111-4222-8333-444455556666"_s;
        // Stored before the view exists, as the receipt is looked up on opening.
        runTask(t.secure->write(kKey, t.receiptText(requestId)));
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.view->answer() && !t.view->loading(), kWait);
        QCOMPARE(t.view->requestId(), requestId);
        // Even the first read carries the held id rather than a new one, so the server can answer
        // for that very request.
        QCOMPARE(t.reads().constFirst().query.queryItemValue(u"requestId"_s), requestId);
        QVERIFY(t.view->receipt());
        QVERIFY(t.find<DezText>(u"removal-receipt"_s));
        // The button is not merely disabled: with a receipt held it is not offered.
        QVERIFY(!t.find<QPushButton>(u"removal-submit"_s));
        QCOMPARE(t.find<QPushButton>(u"removal-refresh"_s)->text(), u"Check saved progress"_s);
        // The server has the request after all: the next read settles the receipt.
        t.routes.jobs.insert(requestId, QJsonObject{{u"id"_s, requestId}, {u"accountId"_s, kId}, {u"phase"_s, u"cleanup"_s}});
        t.find<QPushButton>(u"removal-refresh"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!t.view->receipt(), kWait);
        QVERIFY(!t.secure->entries().contains(kKey));
        // The receipt was settled by reading alone.
        QCOMPARE(t.routes.removalPosts, 0);
    }

    void aForeignOrOversizedReceiptIsRefused_data()
    {
        QTest::addColumn<QString>("stored");
        // The request id by itself has 2049 characters, and everything around it is valid, so only
        // the length can cause the refusal.
        QTest::newRow("2049 characters") << (u"{\"ownerId\":\"m1\",\"accountId\":\""_s + kId + u"\",\"requestId\":\""_s
                                             + QString(2049, u'a') + u"\"}"_s);
        QTest::newRow("a number as request id")
            << (u"{\"ownerId\":\"m1\",\"accountId\":\""_s + kId + u"\",\"requestId\":7}"_s);
        // The text sits under the key of m1 and names the right account, yet its owner is m2: the
        // contents are checked, not just the key.
        QTest::newRow("another member") << (u"{\"ownerId\":\"m2\",\"accountId\":\""_s + kId + u"\",\"requestId\":\"x\"}"_s);
        QTest::newRow("not JSON") << u"{receipt"_s;
    }
    // A stored text that cannot be accepted stops the view: it may stand for a removal that is
    // still open, so it is neither ignored nor overwritten.
    void aForeignOrOversizedReceiptIsRefused()
    {
        QFETCH(QString, stored);
        RemovalFixture t;
        runTask(t.secure->write(kKey, stored));
        t.open();
        QTRY_COMPARE_WITH_TIMEOUT(t.view->error(), kVaultUnreadable, kWait);
        QVERIFY(!t.view->restored());
        QVERIFY(!t.find<QPushButton>(u"removal-refresh"_s)->isEnabled());
        // The refusal comes before the first read, so the server hears nothing.
        QCOMPARE(t.reads().size(), 0);
        QCOMPARE(t.secure->entries().value(kKey), stored); // left untouched
    }

    // The submission's outcome: confirmed, unclear, refused, or never sent.
    void aSubmissionOutcomeDecidesTheReceipt_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("receiptKept");
        // The number of posts that reached the server, which tells a refused request from one that
        // was never sent.
        QTest::addColumn<int>("posts");
        // The reply succeeds and names the right account, but its id is not the one sent, so it
        // confirms nothing.
        QTest::newRow("an answer of another request") << u"mismatch"_s << kUnconfirmed << true << 1;
        // The server's own text is not shown here: a 503 does not say whether the request was
        // taken.
        QTest::newRow("a server failure") << u"status"_s << kUnconfirmed << true << 1;
        // The connection breaks before any answer: the request went once, and its outcome is open.
        QTest::newRow("a cut connection") << u"cut"_s << kUnconfirmed << true << 1;
        // Unlike the 503, this reply states that the request was not accepted. That settles the
        // outcome, so the receipt is dropped and the server's text is shown.
        QTest::newRow("refused as not accepted") << u"not_accepted"_s << u"This review expired. Refresh it and confirm again."_s
                                                 << false << 1;
        // The receipt is written ahead of the post. When the write fails there is no post at all,
        // hence the count of 0.
        QTest::newRow("the receipt cannot be saved")
            << u"vault"_s
            << u"The removal receipt could not be saved on this device, so nothing was sent. Your account and slot are unchanged. Restore secure storage access and try again."_s
            << false << 0;
    }
    void aSubmissionOutcomeDecidesTheReceipt()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, error);
        QFETCH(bool, receiptKept);
        QFETCH(int, posts);
        RemovalFixture t;
        t.open();
        t.waitForReview();
        const QString requestId = t.view->requestId();
        // The replies are queued after the review has loaded and for POST only, so the reads keep
        // their usual answers.
        if (outcome == u"mismatch")
            t.f.server.routeOnce(u"POST"_s, u"/api/accounts/removal"_s,
                                 DoubleReply::json(QJsonObject{{u"id"_s, u"another"_s}, {u"accountId"_s, kId}, {u"phase"_s, u"queued"_s}}));
        else if (outcome == u"status")
            t.f.server.routeOnce(u"POST"_s, u"/api/accounts/removal"_s,
                                 DoubleReply::json(QJsonObject{{u"error"_s, u"The server is busy."_s}}, 503));
        else if (outcome == u"cut")
            t.f.server.routeOnce(u"POST"_s, u"/api/accounts/removal"_s, DoubleReply().cutOff());
        else if (outcome == u"not_accepted")
            t.f.server.routeOnce(u"POST"_s, u"/api/accounts/removal"_s,
                                 DoubleReply::json(QJsonObject{{u"error"_s, u"This review expired. Refresh it and confirm again."_s},
                                                               {u"setupSubmission"_s, u"not_accepted"_s}},
                                                   409));
        t.view->setApproved(true);
        QVERIFY(t.view->canConfirm());
        // Switched on only now, because opening the view has to read the store successfully first.
        if (outcome == u"vault")
            t.secure->setFailing(true);
        runTask(t.view->submit());
        QTRY_VERIFY_WITH_TIMEOUT(!t.view->submitting() && !t.view->loading(), kWait);
        t.secure->setFailing(false);
        QCOMPARE(t.view->error(), error);
        QCOMPARE(t.f.server.count(u"POST"_s, u"/api/accounts/removal"_s), posts);
        QCOMPARE(t.view->receipt().has_value(), receiptKept);
        QCOMPARE(t.secure->entries().contains(kKey), receiptKept);
        if (receiptKept)
            QCOMPARE(t.secure->entries().value(kKey), t.receiptText(requestId));
        QCOMPARE(t.view->requestId(), requestId); // the next submission, if any, keeps the id
        // No outcome leaves the view ready for a second press, not even the two that keep no
        // receipt.
        QVERIFY(!t.view->canConfirm());
    }

    // The review lasts as the server says, at most 120 seconds, measured from its arrival.
    // The account being removed stands on the blue accent: a faint fill inside a stronger edge.
    void theAccountStandsOnTheAccent()
    {
        RemovalFixture t;
        t.open();
        // Looked up without waiting for the review, so the card has to stand there from the first
        // rendering.
        auto *card = t.find<GlassCard>(u"removal-identity-card"_s);
        QVERIFY(card);
        // QColor compares its stored 16-bit channels exactly. An alpha of 0.07 is kept as 4587 of
        // 65535, while the nearest 8-bit alpha, 18, would be kept as 4626 and not match.
        QColor fill = QColor::fromRgba(0xFF2864ED);
        fill.setAlphaF(0.07);
        QColor edge = QColor::fromRgba(0xFF2864ED);
        edge.setAlphaF(0.24);
        QCOMPARE(card->fillColour(), fill);
        QCOMPARE(card->outlineColour(), edge);
    }

    void theReviewExpires_data()
    {
        QTest::addColumn<qint64>("aheadMs");
        QTest::addColumn<int>("timerMs");
        // With nothing left the interval is 1 ms, not 0, and the review already counts as expired.
        QTest::newRow("at once") << 0LL << 1;
        // 600000 ms remain by the server's times, but the interval is capped at 120000.
        QTest::newRow("ten minutes ahead") << 600000LL << 120000;
        QTest::newRow("a minute ahead") << 60000LL << 60000;
    }
    void theReviewExpires()
    {
        QFETCH(qint64, aheadMs);
        QFETCH(int, timerMs);
        RemovalFixture t;
        // A fixed instant that has nothing to do with the clock of the device running the test.
        // The expected interval can only come from the difference between the two server times,
        // for example 60000 for the last row.
        const qint64 serverTime = 1773014700000;
        t.f.server.routeOnce(u"GET"_s, u"/api/accounts/removal"_s,
                             DoubleReply::json(QJsonObject{{u"ownerId"_s, u"m1"_s},
                                                           {u"account"_s, QJsonObject{{u"id"_s, kId}, {u"login"_s, u"81234567"_s}, {u"server"_s, u"Exness-MT5Real8"_s}}},
                                                           {u"ready"_s, true},
                                                           {u"review"_s, u"r"_s},
                                                           {u"reviewExpiresAt"_s, double(serverTime + aheadMs)},
                                                           {u"serverTime"_s, double(serverTime)}}));
        t.open();
        t.waitForReview();
        // interval() is the span that was set, not what remains of it, so the comparison is exact
        // however long the wait took.
        QCOMPARE(t.view->timer().interval(), timerMs);
        QCOMPARE(t.view->expired(), aheadMs == 0);
        if (aheadMs == 0) {
            QVERIFY(t.find<DezText>(u"removal-expired"_s));
            QVERIFY(!t.find<QCheckBox>(u"removal-approve"_s)->isEnabled());
            // Goes past the disabled box on purpose: canConfirm() has to hold the expiry against
            // an approval set from code as well.
            t.view->setApproved(true);
            QVERIFY(!t.view->canConfirm());
        }
    }

    // An answer that is not about this account is not taken.
    void aReviewOfAnotherAccountIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");
        // The matching account, so that a row using it can fail only by its owner.
        const QJsonObject same{{u"id"_s, kId}, {u"login"_s, u"81234567"_s}, {u"server"_s, u"Exness-MT5Real8"_s}};
        QJsonObject otherLogin = same;
        otherLogin.insert(u"login"_s, u"1"_s);
        QTest::newRow("another member") << QJsonObject{{u"ownerId"_s, u"m2"_s}, {u"account"_s, same}, {u"ready"_s, true}}
                                        << u"This review belongs to a different account."_s;
        // A missing owner is treated like a wrong one, even though the account matches.
        QTest::newRow("no owner") << QJsonObject{{u"account"_s, same}} << u"This review belongs to a different account."_s;
        // This answer carries a job instead of an account, so the job's own accountId has to be
        // checked.
        QTest::newRow("a job of another account")
            << QJsonObject{{u"ownerId"_s, u"m1"_s}, {u"job"_s, QJsonObject{{u"id"_s, u"j"_s}, {u"accountId"_s, u"x"_s}}}}
            << u"This review belongs to a different account."_s;
        // Owner and account id match and only the login differs, which is why the message speaks
        // of a changed account rather than a different one.
        QTest::newRow("another login") << QJsonObject{{u"ownerId"_s, u"m1"_s}, {u"account"_s, otherLogin}}
                                       << u"This account changed. Close the panel and reopen its current details."_s;
    }
    void aReviewOfAnotherAccountIsRefused()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        RemovalFixture t;
        t.f.server.routeOnce(u"GET"_s, u"/api/accounts/removal"_s, DoubleReply::json(answer));
        t.open();
        QTRY_COMPARE_WITH_TIMEOUT(t.view->error(), error, kWait);
        QVERIFY(!t.view->answer());
        // A refused answer starts neither the expiry nor the polling.
        QVERIFY(!t.view->timer().isActive());
    }

    // Signing out while the dialog is open turns it into the changed-account view.
    // The store tells of every resource it reads; a notice that changes nothing of this review
    // leaves it as the member reads it.
    void aStoreNoticeOfAnotherResourceKeepsTheReview()
    {
        RemovalFixture t;
        t.open();
        t.waitForReview();
        // A QPointer turns null when its widget is deleted, which is how a rebuilt view would show
        // itself.
        QPointer<DezText> title = t.find<DezText>(u"removal-title"_s);
        QVERIFY(title);
        t.f.store->updateResource(u"any-view"_s, QJsonObject{{u"changed"_s, true}});
        // Widgets given to deleteLater() go only when this event is handled. Sending it now makes
        // a replaced title vanish before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(title);
        QCOMPARE(t.find<DezText>(u"removal-title"_s), title.data());
    }

    void theDialogEndsWhenTheMemberLeavesIt_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("its close button") << false;
    }

    // Whoever opened the review goes on (the tools page reads its accounts again) once the member
    // has left it, whichever way.
    void theDialogEndsWhenTheMemberLeavesIt()
    {
        QFETCH(bool, escape);
        RemovalFixture t;
        QWidget window;
        window.resize(800, 900);
        window.show();
        // The task is held while the dialog is open and is awaited at the end, since its
        // completion is what the opener waits for.
        auto shown = showAccountRemoval(&window, t.f.store.get(), t.account, {}, t.secure);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QDialog *>(u"accountRemoval"_s)) && dialog->isVisible());
        if (escape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            auto *close = dialog->findChild<QToolButton *>(u"removal-close"_s);
            QTRY_VERIFY(close && close->isEnabled());
            close->click();
        }
        const QPointer<QDialog> held(dialog);
        // The comma expression handles pending deletions on each poll before it looks, so the wait
        // ends when the dialog is destroyed, not merely hidden.
        QTRY_VERIFY((QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), !held));
        runTask(std::move(shown), kWait);
    }

    void aSignOutEndsTheReview()
    {
        RemovalFixture t;
        t.open();
        t.waitForReview();
        QVERIFY(t.view->current());
        // Another member signs in with the same account selected, so only the member can make the
        // review outdated.
        t.f.store->signIn(QJsonObject{{u"id"_s, u"m2"_s}}, kId);
        t.f.store->updateResource(u"any-view"_s, QJsonObject{{u"changed"_s, true}}); // the next store change
        QTRY_VERIFY_WITH_TIMEOUT(t.find<DezText>(u"removal-session-changed"_s), kWait);
        QVERIFY(!t.view->current());
    }
};

// Supplies main(). The moc output is included below because the Q_OBJECT class is declared in this
// source file.
DEZ_TEST_MAIN(AccountRemovalTest)
#include "account_removal_test.moc"
