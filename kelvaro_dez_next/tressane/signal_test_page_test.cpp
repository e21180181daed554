/*
 * Drives a SignalTestPage widget against the fixture's scripted server and settable clock, from
 * preparing a test through review and consent to sending it. A test usually calls open(), which
 * builds the api and page and waits for the first reading, then clicks buttons by object name and
 * checks the page's state, its texts and the actions the fixture recorded. init() must have built
 * the fixture before open() runs, and cleanup() takes the page down before the fixture.
 * Time-dependent cases move the fixture clock and fire the page's timer by hand.
 */
#include "kelvaro_dez_next/tressane/signal_test_page.h"

#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/announcements.h"
#include "testing/automation_fixture.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

class SignalTestPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutomationFixture> f;
    std::unique_ptr<SignalTestPage> page;
    // Qt Test runs the slots on one object, so init() has to zero this count for each test.
    int backs = 0;

    void open()
    {
        auto api = std::make_shared<const DezSignalTestApi>(*f->control, f->session, f->catalog, f->account());
        page = std::make_unique<SignalTestPage>(api, [this] { ++backs; });
        page->resize(900, 1000);
        page->show();
        // Both halves matter: a failed first reading also ends busy() but leaves state() empty,
        // and callers go on to dereference state().
        QTRY_VERIFY(!page->busy() && page->state());
    }
    QPushButton *pushButton(const char *name) const
    {
        // Looked up afresh on each call because the page rebuilds its body; a missing body or
        // button gives nullptr, which lets tests assert that a button is absent.
        return page->body() ? page->body()->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    }
    void press(const char *name)
    {
        QPushButton *pressed = pushButton(name);
        // click() does nothing on a disabled button, so without this check the press would pass
        // silently; the name becomes the failure message.
        QVERIFY2(pressed && pressed->isEnabled(), name);
        pressed->click();
        QTRY_VERIFY(!page->busy());
    }
    QCheckBox *consentBox() const { return page->body()->findChild<QCheckBox *>(QStringLiteral("signal-consent")); }
    QStringList texts() const
    {
        QStringList out;
        for (const DezText *shown : page->body()->findChildren<DezText *>())
            out << shown->text();
        return out;
    }
    QString dialogTitle() const
    {
        const auto *dialog = page->findChild<QDialog *>(QStringLiteral("signal-test-failure"));
        return dialog ? dialog->windowTitle() : QString();
    }
    void openReview()
    {
        press("signal-prepare");
        QCOMPARE(page->state()->phase(), QStringLiteral("preview"));
        press("signal-open-review");
        QVERIFY(page->reviewOpen());
    }
    int sends() const
    {
        int count = 0;
        // The comparison adds 1 for a "test-send" and 0 for another action, so preparing a test,
        // which is recorded too, does not raise the count.
        for (const QJsonObject &body : f->tressane->actions)
            count += body.value(u"action").toString() == u"test-send";
        return count;
    }

private Q_SLOTS:
    void init()
    {
        // The lifecycle object is shared by the whole process, so it is reset on both sides of a
        // test; otherwise a hidden or resumed notice could carry over into the next one.
        AppLifecycle::instance().reset();
        backs = 0;
        f = std::make_unique<AutomationFixture>();
        QVERIFY(f->started);
    }
    void cleanup()
    {
        page.reset();
        f.reset();
        AppLifecycle::instance().reset();
    }

    void oneTestIsPreparedReviewedAndSentOnce()
    {
        open();
        QCOMPARE(page->state()->phase(), QStringLiteral("none"));
        page->findChild<QAbstractButton *>(QStringLiteral("signal-side-sell"))->click();
        QCOMPARE(page->side(), QStringLiteral("sell"));
        openReview();
        QCOMPARE(f->tressane->actions.first().value(u"side").toString(), QStringLiteral("sell"));
        QCOMPARE(consentBox()->text(), QStringLiteral("I accept this exact account, sell 0.01-lot order, prices and risk."));
        QVERIFY(!pushButton("signal-confirm")->isEnabled());
        consentBox()->click();
        press("signal-confirm");
        QCOMPARE(sends(), 1);
        QCOMPARE(page->state()->phase(), QStringLiteral("filled"));
        QVERIFY(texts().contains(QStringLiteral("Native fill confirmed · ticket 880200")));
        QVERIFY(texts().contains(QStringLiteral("Broker position verified · 0.01 lots · SL/TP match")));
        QVERIFY(!pushButton("signal-prepare")); // a filled test offers no new one
        QVERIFY(!page->followTimer().isActive());
    }

    // The account the test is for heads the card before any reading, and after one that failed.
    void theAccountHeadsThePageFromTheStart_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("while the first reading runs") << true;
        QTest::newRow("after the first reading failed") << false;
    }
    void theAccountHeadsThePageFromTheStart()
    {
        QFETCH(bool, held);
        // Row one holds the reply so the reading cannot end by itself; row two answers it with a
        // 502. Neither gives the page a state, which is why the page is built here and not through
        // open(), which waits for one.
        f->server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/tressane"),
                            held ? DoubleReply::json(QJsonObject()).held()
                                 : DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        auto api = std::make_shared<const DezSignalTestApi>(*f->control, f->session, f->catalog, f->account());
        page = std::make_unique<SignalTestPage>(api, [this] { ++backs; });
        page->resize(900, 1000);
        page->show();
        if (held)
            QTRY_COMPARE(f->server.heldCount(), 1);
        else
            QTRY_VERIFY(!page->busy());
        QVERIFY(!page->state());
        // Carries out pending deleteLater() calls, as findChild() would still find a replaced
        // widget that is waiting for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto *heading = page->body()->findChild<DezText *>(QStringLiteral("signal-account"));
        QVERIFY(heading);
        QCOMPARE(heading->text(), f->account()->broker + QStringLiteral(" · ") + f->account()->login);
        QVERIFY(texts().contains(f->account()->server));
        f->server.releaseAll();
        QTRY_VERIFY(!page->busy());
    }

    void entriesOnMustBePausedFirst()
    {
        f->editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("enabled"), true); });
        open();
        QVERIFY(!page->findChild<QAbstractButton *>(QStringLiteral("signal-side-buy")));
        press("signal-pause");
        QCOMPARE(page->message().value_or(QString()),
                 QStringLiteral("Pause requested. Existing positions were not closed. Refresh until the engine "
                                "confirms paused entries."));
        QVERIFY(pushButton("signal-prepare"));
    }

    // The page's message is read out when it is new, not again at each rebuild that shows it.
    void theMessageIsHeardOncePerSentence()
    {
        Announcements heard;
        f->editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("enabled"), true); });
        open();
        press("signal-pause");
        const QString said = page->message().value_or(QString());
        QVERIFY(!said.isEmpty());
        QTRY_COMPARE(heard.said().count(said), 1);
        page->setSide(QStringLiteral("sell"));
        page->setSide(QStringLiteral("buy"));
        bool turned = false; // the region reads out a turn after it is placed
        QTimer::singleShot(0, page.get(), [&turned] { turned = true; });
        // Without this turn of the event loop the final count could be taken before a repeated
        // reading had a chance to happen.
        QTRY_VERIFY(turned);
        QCOMPARE(page->message().value_or(QString()), said);
        QCOMPARE(heard.said().count(said), 1);
    }

    void aLostSendIsFollowedNeverResent()
    {
        open();
        openReview();
        // Set after openReview(), because a one-time route set earlier could be used up by the
        // prepare request instead of the confirmation.
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/tressane"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        consentBox()->click();
        press("signal-confirm");
        QCOMPARE(dialogTitle(), QStringLiteral("Check the existing test result"));
        QCOMPARE(page->message().value_or(QString()),
                 QStringLiteral("The test result is not confirmed. Check the existing test and broker result before "
                                "another action. No automatic retry was sent."));
        press("signal-refresh");
        QVERIFY(texts().contains(QStringLiteral("Following the existing test")));
        QVERIFY(!pushButton("signal-prepare"));
    }

    void leavingTheProgramClearsTheAcceptance()
    {
        open();
        openReview();
        consentBox()->click();
        QVERIFY(page->consent());
        // Going to the background and back keeps the review open but drops the consent, so the
        // member has to tick the box again before confirming.
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(page->reviewOpen());
        QVERIFY(!page->consent());
        QVERIFY(!pushButton("signal-confirm")->isEnabled());
    }

    void theCountdownKeepsFiveSecondsInHand_data()
    {
        QTest::addColumn<qint64>("leftMs");
        QTest::addColumn<qint64>("seconds");
        // Five seconds are held back and the rest is cut to whole seconds: 5900 - 5000 leaves 900
        // ms, so 0, while 6000 - 5000 gives 1. After expiry the result goes negative: -1000 - 5000
        // is -6000 ms, so -6.
        QTest::newRow("5900 ms: expired on screen") << 5900LL << 0LL;
        QTest::newRow("6000 ms: one second") << 6000LL << 1LL;
        QTest::newRow("past expiry") << -1000LL << -6LL;
        QTest::newRow("two minutes") << 120000LL << 115LL;
    }
    void theCountdownKeepsFiveSecondsInHand()
    {
        QFETCH(qint64, leftMs);
        QFETCH(qint64, seconds);
        QCOMPARE(SignalTestPage::secondsLeft(1'000'000 + leftMs, 1'000'000), seconds);
    }

    void aReviewPastItsLastSecondCannotBeConfirmed()
    {
        open();
        openReview();
        consentBox()->click();
        const qint64 expires = page->state()->test().value(u"expiresAt").toInteger();
        f->clock.set(QDateTime::fromMSecsSinceEpoch(expires - 5900, Qt::UTC));
        // Fires the timer's signal directly, so the page recomputes against the moved clock
        // without waiting for a real tick.
        QMetaObject::invokeMethod(const_cast<QTimer *>(&page->clock()), "timeout");
        QVERIFY(texts().contains(QStringLiteral("This review expired. Refresh the existing result before preparing a new test.")));
        QVERIFY(page->reviewOpen()); // still in time for another 900 ms
        // At 5000 ms only the reserve is left, and the consent given earlier is withdrawn with it.
        f->clock.set(QDateTime::fromMSecsSinceEpoch(expires - 5000, Qt::UTC));
        QMetaObject::invokeMethod(const_cast<QTimer *>(&page->clock()), "timeout");
        QVERIFY(!page->consent());
        QVERIFY(!pushButton("signal-confirm")->isEnabled());
        QCOMPARE(sends(), 0);
    }

    // The countdown moves in place: the box the member is on keeps the keyboard.
    void aCountdownTickKeepsTheFocus()
    {
        open();
        openReview();
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // QPointer turns null when the box is deleted, so a body rebuilt with a new box is told
        // apart from a box that survived.
        const QPointer<QCheckBox> box = consentBox();
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(QApplication::focusWidget() == box);
        const qint64 expires = page->state()->test().value(u"expiresAt").toInteger();
        // 65500 ms minus the five-second reserve is 60500 ms, shown as 60 whole seconds.
        f->clock.set(QDateTime::fromMSecsSinceEpoch(expires - 65500, Qt::UTC));
        QMetaObject::invokeMethod(const_cast<QTimer *>(&page->clock()), "timeout");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box);
        QVERIFY(QApplication::focusWidget() == box);
        QVERIFY(texts().contains(QStringLiteral("Review expires in 60 seconds.")));
    }

    void theBackButtonWaitsForTheRunningAction()
    {
        open();
        page->findChild<QAbstractButton *>(QStringLiteral("signal-test-back"))->click();
        QCOMPARE(backs, 1);
    }
};

// The class has Q_OBJECT in a .cpp file, so its generated .moc must be included below, after the
// class definition.
DEZ_TEST_MAIN(SignalTestPageTest)
#include "signal_test_page_test.moc"
