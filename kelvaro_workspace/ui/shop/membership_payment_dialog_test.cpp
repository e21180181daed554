/*
 * Drives the payment dialog against a server double, with a clock the tests set by hand and a fake
 * launcher for the payment page. DialogFixture ties these together: a test sets the reply,
 * triggers a check by hand, by timer or by app state, and then compares the visible texts, the
 * timers and the number of requests and paid reports. Timers are fired directly instead of waited
 * for. Checks started by a timer or by the app state run detached, so those tests spin until the
 * result shows, while check() waits for its task.
 */
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "platform/url_launcher.h"
#include "testing/routes/khqr_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <QCoroTimer>

#include <stdexcept>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kInvoice = QStringLiteral("0f8a2c3e-1b2d-4e5f-8a9b-0c1d2e3f4a5b");
const QString kPost = QStringLiteral("POST");
const QString kBilling = QStringLiteral("/api/billing");
// The starting time of the fake clock, in milliseconds. Expiry times are set relative to it, so
// the results do not depend on the real time.
constexpr qint64 kStart = 1773039600000;

// A payment with everything the dialog can show. The expiry 845000 ms after the start reads as
// 14:05, and 123456 cents read as $1,234.56.
MembershipPayment payment(const QString &status = u"pending"_s)
{
    MembershipPayment p;
    p.invoiceId = kInvoice;
    p.status = status;
    p.amountCents = 123456;
    p.expiresAt = kStart + 845000;
    p.qr = u"00020101021229370016abaakhppxxx@abaa01150112345678901235204599953038405406"_s;
    p.checkoutUrl = QUrl(u"https://checkout.payway.com.kh/pay/1"_s);
    return p;
}

// Hands the address to the test and answers as told.
class FakeLauncher : public UrlLauncher {
public:
    // opened and refused return true and false, raises throws, and silent outlasts the dialog's
    // time limit.
    enum class Answer { opened, refused, raises, silent };
    Answer answer = Answer::opened;
    QList<QUrl> asked;

    QCoro::Task<bool> open(QUrl url) override
    {
        asked << url;
        // open() is a coroutine, so the exception is stored in the task and comes out where the
        // dialog awaits it. The dialog catches Failure there, so the matching row passes only if
        // StateError is one.
        if (answer == Answer::raises)
            throw StateError(u"No handler."_s);
        // Thirty seconds is far beyond the 100 ms limit that openingThePage() sets, so the dialog
        // gives up first.
        if (answer == Answer::silent)
            co_await QCoro::sleepFor(std::chrono::seconds(30));
        co_return answer == Answer::opened;
    }
};

// A dialog whose check posts the membership verify to the server double, as the Tools page does.
struct DialogFixture {
    // Declared before the dialog so that it is destroyed after it: the dialog's check uses the
    // store's api.
    StoreFixture f;
    qint64 now = kStart;
    int paidCalls = 0;
    std::unique_ptr<MembershipPaymentDialog> dialog;

    explicit DialogFixture(MembershipPayment shown = payment(), std::optional<PaymentWording> wording = std::nullopt,
                           bool countdown = false)
    {
        f.signIn(QStringLiteral("a1"));
        DezApi *api = f.store->api();
        // The lambdas capture this, so a test can move the clock through d.now and read
        // d.paidCalls, and the fixture must stay where it was built. The check posts kInvoice
        // whatever payment is shown.
        dialog = std::make_unique<MembershipPaymentDialog>(
            std::move(shown), [this] { return now; },
            [api] {
                return api->post(kBilling, QJsonObject{{u"action"_s, u"verify"_s}, {u"id"_s, kInvoice}});
            },
            [this] { ++paidCalls; }, std::move(wording), countdown);
    }

    // Sets the reply for later billing posts. A second call takes over from the first, which
    // expiryOnTheClock() uses to turn pending into paid.
    void answer(const QJsonObject &reply, int status = 200)
    {
        f.server.route(kPost, kBilling, DoubleReply::json(reply, status));
    }
    // Counts the requests that reached the double, so a check the dialog refused is not included.
    int checks() const { return f.server.count(kPost, kBilling); }
    void check(bool manual) { runTask(dialog->_check(manual)); }
    // Fires the timeout signal by name, because QTimer does not let other code emit it and the
    // accessor returns a const timer. The handler runs before this returns, even if the timer is
    // stopped, and the timer's active state changes only if the handler changes it.
    void tick(const QTimer &timer) { QMetaObject::invokeMethod(const_cast<QTimer *>(&timer), "timeout"); }
    DezText *text(const char *name) const { return dialog->findChild<DezText *>(QLatin1StringView(name)); }
    QPushButton *button(const char *name) const { return dialog->findChild<QPushButton *>(QLatin1StringView(name)); }
    // The texts and buttons a member sees, top to bottom.
    QStringList shown() const
    {
        QStringList out;
        // findChildren() goes depth first in the order the widgets were parented, which here
        // matches the order on screen: the scrolled content first, then the two buttons.
        // isVisibleTo() answers for a dialog that was not shown itself.
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(dialog.get()))
                continue;
            if (auto *t = qobject_cast<DezText *>(w); t && !t->text().isEmpty())
                out << t->text();
            else if (auto *b = qobject_cast<QPushButton *>(w))
                out << u'[' + b->text() + u']';
            else if (auto *l = qobject_cast<QLabel *>(w); l && !l->pixmap().isNull())
                out << l->accessibleName();
        }
        return out;
    }
};

} // namespace

class MembershipPaymentDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // Runs after each test function and each data row. The app state and the launcher are global,
    // so a state left hidden would make the poll ticks of later tests return without checking.
    void cleanup()
    {
        AppLifecycle::instance().reset();
        setUrlLauncher({});
    }

    // The expected lists are complete and in order, so a label that wrongly appears fails a row
    // just as a missing one does. The shop flag selects both the shop wording and the countdown.
    void whatItShows_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("shop");
        QTest::addColumn<QStringList>("shown");
        const QString amount = u"$1,234.56 USD"_s;
        QTest::newRow("pending, membership")
            << u"pending"_s << false
            << QStringList{u"Pay with ABA KHQR"_s, amount, u"KHQR payment code"_s,
                           u"Scan with ABA Mobile or a KHQR banking app."_s, u"[Open ABA payment page]"_s,
                           u"[Check payment]"_s, u"[Close]"_s};
        QTest::newRow("pending, shop")
            << u"pending"_s << true
            << QStringList{u"Pay for your decorations"_s, amount, u"KHQR payment code"_s,
                           PaymentWording::shop().scanHint, u"QR expires in 14:05"_s, u"[Open ABA payment page]"_s,
                           PaymentWording::shop().note, u"[I've paid, check now]"_s, u"[Close]"_s};
        // The membership wording has no paid text, so only the title, the amount and the button
        // remain.
        QTest::newRow("arrives paid") << u"paid"_s << false << QStringList{u"Payment confirmed"_s, amount, u"[Done]"_s};
        QTest::newRow("failed, membership")
            << u"failed"_s << false << QStringList{u"Payment not completed"_s, amount, u"[Close]"_s};
        QTest::newRow("failed, shop") << u"failed"_s << true
                                      << QStringList{u"Payment not completed"_s, amount, PaymentWording::shop().failedText,
                                                     u"[Close]"_s};
        // Under review the check button is gone as well, because runCheck() does not accept that
        // status.
        QTest::newRow("review, membership")
            << u"review"_s << false
            << QStringList{u"Payment needs review"_s, amount,
                           u"Check the receipt in Payment history before paying again."_s, u"[Close]"_s};
        // The shop note is missing here because it belongs to a payment that can still be made,
        // while the check button stays for a late confirmation.
        QTest::newRow("expired by the server, shop")
            << u"expired"_s << true
            << QStringList{u"This QR expired"_s, amount, PaymentWording::shop().expiredText, u"[I've paid, check now]"_s,
                           u"[Close]"_s};
    }
    void whatItShows()
    {
        QFETCH(QString, status);
        QFETCH(bool, shop);
        QFETCH(QStringList, shown);
        DialogFixture d(payment(status), shop ? std::optional(PaymentWording::shop()) : std::nullopt, shop);
        QCOMPARE(d.shown(), shown);
        // Polling depends on the status alone, and the countdown also needs to be asked for. A
        // payment that arrives paid is not reported through onPaid, since no check found it.
        QCOMPARE(d.dialog->pollTimer().isActive(), status == u"pending");
        QCOMPARE(d.dialog->countdownTimer().isActive(), status == u"pending" && shop);
        QCOMPARE(d.paidCalls, 0);
    }

    // The dialog draws from the QR text and the checkout address and does not read the deeplink.
    // Without those two, the code, the scan hint and the page button all disappear, while the
    // countdown and the check remain.
    void deepLinkOnlyShowsNoCode()
    {
        MembershipPayment p = payment();
        p.qr.reset();
        p.checkoutUrl.reset();
        p.deeplink = QUrl(u"abamobilebank://pay"_s);
        DialogFixture d(p, PaymentWording::shop(), true);
        QCOMPARE(d.shown(), (QStringList{u"Pay for your decorations"_s, u"$1,234.56 USD"_s, u"QR expires in 14:05"_s,
                                         PaymentWording::shop().note, u"[I've paid, check now]"_s, u"[Close]"_s}));
    }

    // When the image cannot be made, the failure text takes the place of the code. The rest of the
    // dialog keeps working, so the payment can still be checked.
    void codeThatCannotBeDrawn()
    {
        MembershipPayment p = payment();
        p.qr = QString(4096, u'7'); // accepted by the record, beyond any QR version
        DialogFixture d(p);
        QVERIFY(d.shown().contains(PaymentWording::membership().qrFailed));
        QVERIFY(!d.shown().contains(u"KHQR payment code"_s));
        QVERIFY(d.shown().contains(u"[Check payment]"_s));
    }

    // An empty message column stands for no message. Several cases come as a manual and a timer
    // row, because the same answer may leave a message for the member who asked and none for an
    // automatic check.
    void checks_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("polling");
        const QJsonObject pending{{u"status"_s, u"pending"_s}};
        const QJsonObject paid{{u"status"_s, u"paid"_s}};
        // A string that is not among the known statuses. The dialog keeps pending and goes on
        // polling, whoever asked.
        const QJsonObject unknown{{u"status"_s, u"cancelled"_s}};
        const QString none;
        QTest::newRow("manual, pending") << true << 200 << pending << u"pending"_s
                                         << u"ABA has not confirmed this payment yet."_s << true;
        QTest::newRow("timer, pending") << false << 200 << pending << u"pending"_s << none << true;
        QTest::newRow("manual, pending with a message")
            << true << 200 << QJsonObject{{u"status"_s, u"pending"_s}, {u"message"_s, u"ABA is slow today."_s}}
            << u"pending"_s << u"ABA is slow today."_s << true;
        QTest::newRow("timer, paid with a message")
            << false << 200 << QJsonObject{{u"status"_s, u"paid"_s}, {u"message"_s, u"Welcome back."_s}} << u"paid"_s
            << u"Welcome back."_s << false;
        QTest::newRow("manual, paid") << true << 200 << paid << u"paid"_s << none << false;
        QTest::newRow("timer, failed") << false << 200 << QJsonObject{{u"status"_s, u"failed"_s}} << u"failed"_s << none
                                       << false;
        QTest::newRow("manual, unknown status") << true << 200 << unknown << u"pending"_s
                                                << u"Payment status is unavailable. Check again shortly."_s << true;
        QTest::newRow("timer, unknown status") << false << 200 << unknown << u"pending"_s << none << true;
        // Statuses are matched with their case, so PAID neither ends the polling nor reports a
        // payment.
        QTest::newRow("manual, status in capitals")
            << true << 200 << QJsonObject{{u"status"_s, u"PAID"_s}} << u"pending"_s
            << u"Payment status is unavailable. Check again shortly."_s << true;
        // The body says paid on purpose: with status 500 it must not be taken as an answer, so the
        // payment stays pending.
        QTest::newRow("manual, server failure") << true << 500 << paid << u"pending"_s
                                                << u"Payment status is unavailable. Check again shortly."_s << true;
        QTest::newRow("timer, server failure") << false << 500 << paid << u"pending"_s << none << true;
    }
    void checks()
    {
        QFETCH(bool, manual);
        QFETCH(int, httpStatus);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, status);
        QFETCH(QString, message);
        QFETCH(bool, polling);
        DialogFixture d;
        d.answer(answer, httpStatus);
        d.check(manual);
        QCOMPARE(d.checks(), 1);
        QCOMPARE(d.dialog->status(), status);
        QCOMPARE(d.dialog->message().value_or(QString()), message);
        QCOMPARE(d.dialog->pollTimer().isActive(), polling);
        // Only a row that ends paid may report, and it reports once.
        QCOMPARE(d.paidCalls, status == u"paid" ? 1 : 0);
        QCOMPARE(d.button("payment-close")->text(), status == u"paid" ? u"Done"_s : u"Close"_s);
        QVERIFY(!d.dialog->checking());
    }

    // The manual check leaves kNotConfirmed; the timer check gets the same pending answer but
    // resets the message, so an old reply does not linger.
    void timerCheckClearsAnEarlierMessage()
    {
        DialogFixture d;
        d.answer(QJsonObject{{u"status"_s, u"pending"_s}});
        d.check(true);
        QVERIFY(d.dialog->message());
        d.check(false);
        QVERIFY(!d.dialog->message());
        QVERIFY(!d.shown().contains(MembershipPaymentDialog::kNotConfirmed));
    }

    void paidEndsTheChecks()
    {
        DialogFixture d;
        d.answer(QJsonObject{{u"status"_s, u"paid"_s}});
        d.tick(d.dialog->pollTimer());
        // The tick starts its check detached, so the test spins until the answer is handled.
        QVERIFY(spinUntil([&] { return d.paidCalls == 1 && !d.dialog->checking(); }));
        QVERIFY(!d.dialog->pollTimer().isActive());
        // Tries the three ways into a check once more: by hand, by timer and by a return to the
        // foreground. All must stop at the paid status, so the request count stays at 1.
        d.check(true);
        d.tick(d.dialog->pollTimer());
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(d.f.laterReadAnswered()); // a check asked before it has reached the double
        QCOMPARE(d.checks(), 1);
        QCOMPARE(d.paidCalls, 1);
        QVERIFY(d.shown().contains(u"[Done]"_s));
        QVERIFY(!d.shown().contains(u"[Check payment]"_s));
    }

    void oneCheckAtATime()
    {
        DialogFixture d;
        // A held reply keeps the first check waiting until releaseAll(), which gives the test time
        // to look at the dialog in the middle of a check.
        d.f.server.route(kPost, kBilling, DoubleReply::json(QJsonObject{{u"status"_s, u"pending"_s}}).held());
        d.tick(d.dialog->pollTimer());
        QVERIFY(spinUntil([&] { return d.f.server.heldCount() == 1; }));
        // An automatic check also changes and disables the button, because refresh() looks at
        // m_checking and not at who asked.
        QCOMPARE(d.button("payment-check")->text(), u"Checking\u2026"_s);
        QVERIFY(!d.button("payment-check")->isEnabled());
        // Returns at once because runCheck() sees m_checking. If it did ask the server, it would
        // be waiting for a reply that is still held.
        d.check(true); // a second check while one runs does nothing
        d.tick(d.dialog->pollTimer());
        QVERIFY(d.f.laterReadAnswered()); // a check asked before it has reached the double
        QCOMPARE(d.checks(), 1);
        d.f.server.releaseAll();
        QVERIFY(spinUntil([&] { return !d.dialog->checking(); }));
        QCOMPARE(d.button("payment-check")->text(), u"Check payment"_s);
        QVERIFY(d.button("payment-check")->isEnabled());
    }

    void faultThatIsNoFailureGivesTheCheckBack()
    {
        // The fault goes on to whoever runs the check; the member can still check again.
        MembershipPaymentDialog dialog(payment(), [] { return kStart; },
                                       []() -> QCoro::Task<QJsonObject> {
                                           throw std::logic_error("unreadable answer");
                                           // Not reached, but it makes the lambda a coroutine.
                                           // Without it the exception would leave the call itself
                                           // instead of being stored in the task and thrown where
                                           // it is awaited.
                                           co_return QJsonObject();
                                       },
                                       {});
        // logic_error passes the dialog's catch for Failure, so the scope guard in runCheck() is
        // what resets the button here.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, runTask(dialog._check(true)));
        QVERIFY(!dialog.checking());
        auto *check = dialog.findChild<QPushButton *>(u"payment-check"_s);
        QCOMPARE(check->text(), u"Check payment"_s);
        QVERIFY(check->isEnabled());
    }

    // Covers the rounding and the cap: 500 ms rounds up to one second, and 400000000 ms is 400000
    // s, which is cut to 359999 s, or 5999 minutes and 59 seconds.
    void countdown_data()
    {
        QTest::addColumn<qint64>("leftMs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("61 s") << qint64(61000) << u"QR expires in 1:01"_s;
        QTest::newRow("500 ms") << qint64(500) << u"QR expires in 0:01"_s;
        QTest::newRow("845 s") << qint64(845000) << u"QR expires in 14:05"_s;
        QTest::newRow("beyond 100 hours") << qint64(400000000) << u"QR expires in 5999:59"_s;
    }
    void countdown()
    {
        QFETCH(qint64, leftMs);
        QFETCH(QString, shown);
        DialogFixture d(payment(), PaymentWording::shop(), true);
        // Sets the clock back from the expiry, so the row's value is exactly the time left. The
        // longest row puts the clock before kStart, which the dialog does not mind.
        d.now = d.dialog->payment().expiresAt - leftMs;
        d.tick(d.dialog->countdownTimer());
        QCOMPARE(d.text("payment-expires")->text(), shown);
        QVERIFY(d.dialog->countdownTimer().isActive());
    }

    // Expiry on the clock hides what pays but keeps the payment checkable by hand.
    void expiryOnTheClock()
    {
        DialogFixture d(payment(), PaymentWording::shop(), true);
        d.answer(QJsonObject{{u"status"_s, u"pending"_s}});
        // Exactly the expiry time, the first moment that counts as expired.
        d.now = d.dialog->payment().expiresAt;
        d.tick(d.dialog->countdownTimer());
        QVERIFY(!d.dialog->countdownTimer().isActive());
        QCOMPARE(d.shown(), (QStringList{u"This QR expired"_s, u"$1,234.56 USD"_s, PaymentWording::shop().expiredText,
                                         u"[I've paid, check now]"_s, u"[Close]"_s}));
        // The view says expired while the status is still pending, since only an answer from the
        // server changes the status.
        QCOMPARE(d.dialog->status(), u"pending"_s);
        // The poll tick after the expiry makes one last check and then stops the timer, hence one
        // request and an inactive timer.
        d.tick(d.dialog->pollTimer());
        QVERIFY(spinUntil([&] { return d.checks() == 1 && !d.dialog->checking(); }));
        QVERIFY(!d.dialog->pollTimer().isActive());
        // A late confirmation is still found by hand.
        d.answer(QJsonObject{{u"status"_s, u"paid"_s}});
        d.check(true);
        QCOMPARE(d.paidCalls, 1);
        QCOMPARE(d.dialog->status(), u"paid"_s);
    }

    void backgroundAndResume()
    {
        DialogFixture d;
        d.answer(QJsonObject{{u"status"_s, u"pending"_s}});
        // With the app hidden, the poll tick returns before it asks anything.
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        d.tick(d.dialog->pollTimer());
        QVERIFY(d.f.laterReadAnswered()); // a check asked before it has reached the double
        QCOMPARE(d.checks(), 0);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        // No tick is fired here: the return to the foreground starts the check by itself.
        QVERIFY(spinUntil([&] { return d.checks() == 1; }));
    }

    // The fixture keeps the dialog object alive after closing, so it is the m_open flag and not
    // the QPointer that must discard the answer.
    void lateAnswerAfterClosing()
    {
        DialogFixture d;
        d.f.server.route(kPost, kBilling, DoubleReply::json(QJsonObject{{u"status"_s, u"paid"_s}}).held());
        // Keeps the check running while the test goes on, so the dialog can be closed between the
        // question and the answer.
        RunningTask running(d.dialog->_check(true));
        QVERIFY(spinUntil([&] { return d.f.server.heldCount() == 1; }));
        d.button("payment-close")->click();
        QVERIFY(!d.dialog->pollTimer().isActive());
        d.f.server.releaseAll();
        QVERIFY(running.finish());
        QCOMPARE(d.paidCalls, 0);
        QCOMPARE(d.dialog->status(), u"pending"_s);
        // Closing cut the connection to the app state, so coming back to the foreground asks
        // nothing and the count stays at 1.
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(d.f.laterReadAnswered()); // a check asked before it has reached the double
        QCOMPARE(d.checks(), 1);
    }

    // A membership checkout on the double, read as the Tools page reads it, then paid by hand.
    void checkoutToConfirmation()
    {
        StoreFixture f;
        f.signIn(u"a1"_s);
        // Set up before the checkout is posted, on the same start time as the dialog's clock, so
        // the QR does not expire during the test.
        KhqrRoutes khqr(f.server, kStart);
        const QJsonObject answer = runTask(f.store->api()->post(
            kBilling, QJsonObject{{u"action"_s, u"checkout"_s}, {u"plan"_s, u"desk"_s}, {u"amountCents"_s, 1900}}));
        auto read = MembershipPayment::fromCheckout(answer, 1900);
        QVERIFY(read);
        QVERIFY(read->qr && read->checkoutUrl);
        // The first verify is answered with pending and the second with paid, which the two checks
        // below follow.
        khqr.invoice(read->invoiceId)->paidAfterChecks = 2;
        DezApi *api = f.store->api();
        const QString id = read->invoiceId;
        int paidCalls = 0;
        // Built without DialogFixture, because the fixture verifies kInvoice and this test needs
        // the invoice the checkout has just created.
        MembershipPaymentDialog dialog(
            *read, [] { return kStart; },
            [api, id] { return api->post(kBilling, QJsonObject{{u"action"_s, u"verify"_s}, {u"id"_s, id}}); },
            [&paidCalls] { ++paidCalls; });
        runTask(dialog._check(true));
        QCOMPARE(dialog.message(), std::optional(MembershipPaymentDialog::kNotConfirmed));
        runTask(dialog._check(true));
        QCOMPARE(dialog.status(), u"paid"_s);
        QCOMPARE(paidCalls, 1);
        // The history row of the same invoice no longer offers a payment to make.
        const QJsonObject billing = runTask(f.store->api()->get(kBilling));
        const auto row = MembershipPayment::fromReceipt(billing.value(u"receipts"_s).toArray().first().toObject());
        QVERIFY(row);
        QCOMPARE(row->status, u"paid"_s);
    }

    // The answer travels through the table as an int and is cast back in the test. The three
    // failing rows expect the same message, since runOpen() treats refusal, exception and timeout
    // alike.
    void openingThePage_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("failed");
        QTest::newRow("opened") << int(FakeLauncher::Answer::opened) << false;
        QTest::newRow("refused") << int(FakeLauncher::Answer::refused) << true;
        QTest::newRow("raises") << int(FakeLauncher::Answer::raises) << true;
        QTest::newRow("no answer in time") << int(FakeLauncher::Answer::silent) << true;
    }
    void openingThePage()
    {
        QFETCH(int, answer);
        QFETCH(bool, failed);
        auto launcher = std::make_shared<FakeLauncher>();
        launcher->answer = FakeLauncher::Answer(answer);
        // Must be in place before the click, which asks the launcher straight away. The test keeps
        // its own shared pointer to read the recorded addresses.
        setUrlLauncher(launcher);
        DialogFixture d;
        d.dialog->setOpenLimit(100);
        d.button("payment-open-page")->click();
        if (launcher->answer == FakeLauncher::Answer::silent) {
            // The click returns as soon as the launcher starts to wait, so the opening state can
            // be read without spinning.
            QVERIFY(d.dialog->opening());
            QVERIFY(!d.button("payment-open-page")->isEnabled());
            d.button("payment-open-page")->click(); // one opening at a time
        }
        QVERIFY(spinUntil([&] { return !d.dialog->opening(); }));
        // Compares the whole list, so the second click in the silent row would show up as a second
        // address.
        QCOMPARE(launcher->asked, QList<QUrl>{d.dialog->payment().checkoutUrl.value()});
        QCOMPARE(d.dialog->message().value_or(QString()),
                 failed ? PaymentWording::membership().openFailed : QString());
    }

    void expiredCodeOpensNoPage()
    {
        auto launcher = std::make_shared<FakeLauncher>();
        setUrlLauncher(launcher);
        DialogFixture d;
        // No refresh follows the change of the clock, and _open() is called directly, so the
        // refusal comes from runOpen() itself and not from a hidden button.
        d.now = d.dialog->payment().expiresAt + 1;
        runTask(d.dialog->_open());
        QVERIFY(launcher->asked.isEmpty());
    }
};

DEZ_TEST_MAIN(MembershipPaymentDialogTest)
#include "membership_payment_dialog_test.moc"
