/*
 * Runs the confirmed close-all of a bot suite against a server double and checks how it shares the
 * account's send lock with other senders. A fixture signs a store in and starts confirmSuiteStop
 * as a coroutine, which leaves either a result or a refusal sentence behind. The tests take the
 * lock before or during the review, press the sheet's confirming button where one is needed, and
 * then read the lock, the outcome and the commands the double received. The fixture must outlive
 * the run, because the coroutine holds a bare pointer to it.
 */
#include "kelvaro_workspace/ui/bots/suite_reviews.h"

#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
const QString kAccount = u"acc-1"_s;
const QString kLogin = u"5550001"_s;
const QString kServer = u"Kelvaro-Demo"_s;
const QString kBot = u"tavio-quick-scalp"_s;
const QString kLicense = u"0b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s;
const QString kSuitePath = u"/api/bots/suite"_s;
const QString kDockSend = u"0c0c0c0c-1111-4222-8333-444444444444"_s;

QJsonObject runningSuite()
{
    return QJsonObject{{u"accountId"_s, kAccount}, {u"engineId"_s, u"engine-1"_s}, {u"generation"_s, 1},
                       {u"installed"_s, true},     {u"ready"_s, true},             {u"healthy"_s, true},
                       {u"pending"_s, false},      {u"selected"_s, kBot},          {u"mode"_s, u"active"_s}};
}

// The close-all of a running Tavio Bot over the double, with the account's send lock.
struct CloseAll {
    // The routes take f.server, so f has to be declared first. The window is declared after the
    // store and so is destroyed before it.
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    BotRoutes bots{f.server, accounts};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::optional<QJsonObject> result;
    QString refusal;

    CloseAll()
    {
        accounts.addAccount(kAccount, kLogin, kServer);
        bots.addLicense(kAccount, kBot, kLicense, 2, BotRoutes::quickScalpSettings());
        bots.addSuite(runningSuite());
        f.signIn(kAccount);
        window->resize(600, 600);
        window->show();
    }
    SendOutcomeLock *lock() const { return f.store->outcomeLocks()->lock(kLogin, kServer); }
    QStringList actions() const
    {
        QStringList out;
        for (const QJsonObject &body : bots.suiteCommands)
            out << body.value(u"action"_s).toString();
        return out;
    }
    QDialog *sheet() const
    {
        // A hidden dialog can still be a child of the window, so visibility decides. Null means no
        // review is open yet, which lets QTRY_VERIFY wait on this call.
        for (QDialog *d : window->findChildren<QDialog *>(u"bot-sheet-dialog"_s)) {
            if (d->isVisible())
                return d;
        }
        return nullptr;
    }
    static QCoro::Task<> run(CloseAll *self)
    {
        try {
            // A DezApiError thrown in here ends up in refusal, and result then stays empty.
            self->result = co_await confirmSuiteStop(self->window.get(), self->f.store.get(), kLogin, kServer,
                                                     runningSuite(), self->bots.license(kLicense), {});
        } catch (const DezApiError &e) {
            self->refusal = e.sentence();
        }
    }
};
} // namespace

class SuiteReviewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closeAllWaitsForTheAccountsOpenSend_data()
    {
        QTest::addColumn<bool>("whileReviewing");
        QTest::newRow("held before the review") << false;
        QTest::newRow("taken while the review is open") << true;
    }
    // A one-tap order of the dock on the same account is still open: nothing closes at market,
    // and the card says why in the lock's own words.
    void closeAllWaitsForTheAccountsOpenSend()
    {
        QFETCH(bool, whileReviewing);
        CloseAll c;
        if (!whileReviewing)
            c.lock()->sending(kDockSend, SendOutcomeLock::Send::oneTap);
        RunningTask running(CloseAll::run(&c));
        if (whileReviewing) {
            QTRY_VERIFY(c.sheet());
            // The sheet is already open here, so a lock check made just before the review would
            // miss this send. A check after the button press has to catch it.
            c.lock()->sending(kDockSend, SendOutcomeLock::Send::oneTap);
            c.sheet()->findChild<QPushButton *>(u"bot-sheet-true"_s)->click();
        }
        QVERIFY(running.finish());
        QCOMPARE(c.refusal, SendOutcomeLock::kNeedsVerification);
        QVERIFY(!c.actions().contains(u"stop-confirm"_s));
        // The refused close-all has neither released nor replaced the dock's own hold.
        QCOMPARE(c.lock()->id(), std::optional<QString>(kDockSend));
    }

    void closeAllHoldsTheLockUntilItsOutcomeIsKnown_data()
    {
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("applied") << false;
        QTest::newRow("answer lost") << true;
    }
    // From the confirmation on, no other screen of the account sends; a lost answer keeps it so.
    void closeAllHoldsTheLockUntilItsOutcomeIsKnown()
    {
        QFETCH(bool, answerLost);
        CloseAll c;
        std::optional<QString> heldWhileSending;
        // After an applied close the lock is free again, so its id has to be caught while the send
        // is open. The window as context ends the connection along with it.
        QObject::connect(c.lock(), &SendOutcomeLock::changed, c.window.get(), [&c, &heldWhileSending] {
            if (c.lock()->open())
                heldWhileSending = c.lock()->id();
        });
        RunningTask running(CloseAll::run(&c));
        QTRY_VERIFY(c.sheet());
        // Set up once the sheet is showing, so that the 502 meets the confirmation and not a
        // request made on the way to the review.
        if (answerLost)
            c.f.server.routeOnce(u"POST"_s, kSuitePath, DoubleReply::json(QJsonObject{{u"error"_s, u"gateway"_s}}, 502));
        c.sheet()->findChild<QPushButton *>(u"bot-sheet-true"_s)->click();
        QVERIFY(running.finish());
        QVERIFY(heldWhileSending);
        // With the answer lost the lock still reports an open send and there is no result; with
        // the close applied the lock is free and the result is there.
        QCOMPARE(c.lock()->open(), answerLost);
        QCOMPARE(c.result.has_value(), !answerLost);
        if (answerLost)
            QCOMPARE(c.lock()->id(), heldWhileSending);
    }
};

DEZ_TEST_MAIN(SuiteReviewsTest)
#include "suite_reviews_test.moc"
