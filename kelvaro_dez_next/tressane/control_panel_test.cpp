/*
 * Drives a live panel through its buttons, check boxes and timers, and checks both what it shows
 * and what reached the fixture's server. init() gives each case a new fixture; the case then
 * builds the panel, through open() or by hand, and finds widgets by object name. Timers are fired
 * by hand instead of waited for, so a two-minute countdown passes in one loop. The controls are
 * coroutines, so a press is followed by a QTRY_ wait on busy(), reviewOpen() or selecting() before
 * results are compared.
 */
#include "kelvaro_dez_next/tressane/control_panel.h"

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

namespace {
// Has to match, character for character, the sentence confirmStart() throws when its second
// reading differs from the review.
const QString kReviewedChanged = QStringLiteral("The reviewed account, balance or settings changed. No Start was sent. Review again.");

// timeout is a private signal that code outside QTimer cannot emit, so it is invoked by name. The
// connected slots run before this returns, while the timer's own schedule stays as it was. The
// const_cast is needed because the panel hands its timers out as const.
void fire(const QTimer &timer)
{
    QMetaObject::invokeMethod(const_cast<QTimer *>(&timer), "timeout");
}
} // namespace

class TressaneControlPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutomationFixture> f;
    // Declared after the fixture, so that member destruction, like cleanup(), takes the panel down
    // before the client it was built on.
    std::unique_ptr<TressaneControlPanel> panel;
    int changes = 0;

    // Loads the settings first, as a host would, then shows the panel and returns once its first
    // full reading is in. Fixture answers that the first reading should see must be edited before
    // this call.
    void open(bool reviewStartOnOpen)
    {
        const TressaneSettings settings = runTask(f->control->load(f->session, f->catalog, f->account()));
        panel = std::make_unique<TressaneControlPanel>(
            *f->control, f->session, f->catalog, settings, [this](const TressaneSettings &) { ++changes; },
            reviewStartOnOpen);
        panel->resize(640, 900);
        panel->show();
        // busy() starts out false, so controlState() is what tells a finished reading from one
        // that has not begun.
        QTRY_VERIFY(!panel->busy() && panel->controlState());
    }
    // Searches again on each call, because the body is built anew on every change and a kept
    // pointer could outlive its button. Null means the card does not show that button, which the
    // cases use to check absence.
    QPushButton *pushButton(const char *name) const
    {
        return panel->body() ? panel->body()->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    }
    // Insists on an enabled button: click() on a disabled one does nothing, and the case would
    // fail later at a less telling place.
    void press(const char *name)
    {
        QPushButton *pressed = pushButton(name);
        QVERIFY2(pressed && pressed->isEnabled(), name);
        pressed->click();
    }
    // A click toggles, so calling this on a box already ticked would clear it; the consent() check
    // catches that and proves the tick reached the panel.
    void tick(const char *name = "control-consent")
    {
        auto *box = panel->body()->findChild<QCheckBox *>(QLatin1String(name));
        QVERIFY(box && box->isEnabled());
        box->click();
        QVERIFY(panel->consent());
    }
    // Collects the DezText labels of the present body only; captions that a QPushButton paints
    // itself are not among them.
    QStringList texts() const
    {
        QStringList out;
        for (const DezText *shown : panel->body()->findChildren<DezText *>())
            out << shown->text();
        return out;
    }
    // Looks under the panel and not under body(), which is replaced on every change. Empty when no
    // outcome dialog exists.
    QString dialogTitle() const
    {
        const auto *dialog = panel->findChild<QDialog *>(QStringLiteral("tressane-start-outcome"));
        return dialog ? dialog->windowTitle() : QString();
    }

private Q_SLOTS:
    // AppLifecycle is one instance for the whole process, so a hidden state left by an earlier
    // case would otherwise carry over into the next panel.
    void init()
    {
        AppLifecycle::instance().reset();
        changes = 0;
        f = std::make_unique<AutomationFixture>();
        QVERIFY(f->started);
    }
    void cleanup()
    {
        panel.reset();
        f.reset();
        AppLifecycle::instance().reset();
    }

    // Follows one Start from the automatic review to the confirmed result. Pause comes before the
    // last refresh because the card offers no Start review while entries are on.
    void aReviewOnOpenStartsOnceAfterTheConfirmedEnable()
    {
        open(true);
        QTRY_VERIFY(panel->reviewOpen());
        QCOMPARE(panel->secondsLeft(), TressaneControlPanel::kStartReviewSeconds);
        QVERIFY(!panel->pollTimer().isActive()); // no polling under an open review
        QVERIFY(texts().contains(QStringLiteral("Automatic entries · Review")));
        QVERIFY(!pushButton("control-enable")->isEnabled());
        tick();
        press("control-enable");
        QTRY_VERIFY(!panel->busy() && !panel->reviewOpen());
        // confirmStart() reads the account again before the Start and its status after it, yet the
        // Start is the one request with a body.
        QCOMPARE(f->bodies().size(), 1);
        QCOMPARE(f->bodies().first().value(u"action").toString(), QStringLiteral("start"));
        // The double's engine confirms at once, so the waiting line is settled by the same answer.
        QCOMPARE(panel->message(), std::nullopt);
        // This value comes from the status reading after the Start, since sendStart() does not
        // look at the answer to its POST.
        QCOMPARE(panel->settings().answer().value(u"enabled"), QJsonValue(true));
        // Entries on: only Pause, its note and the refresh stay.
        QVERIFY(!pushButton("control-review-start"));
        QVERIFY(!pushButton("control-select"));
        QVERIFY(pushButton("control-pause"));
        QVERIFY(pushButton("control-refresh"));
        // Refreshing never opens the review on its own again.
        press("control-pause");
        QTRY_VERIFY(!panel->busy());
        press("control-refresh");
        QTRY_VERIFY(!panel->busy());
        QVERIFY(!panel->reviewOpen());
    }

    void aReviewOnOpenWaitsForNoBlocker()
    {
        // Set before open(), so the very first reading already carries the pending flag.
        f->editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("pending"), true); });
        open(true);
        QVERIFY(!panel->reviewOpen());
        QVERIFY(!pushButton("control-review-start")->isEnabled()); // pending answer
    }

    // At a sign-out the home and its client go while the panel's overlay closes a turn later:
    // a poll or a press meanwhile reaches no client and sends nothing.
    void aPanelWhoseClientWentSendsNothing_data()
    {
        QTest::addColumn<bool>("press");
        QTest::newRow("poll") << false;
        QTest::newRow("review start") << true;
    }
    void aPanelWhoseClientWentSendsNothing()
    {
        // QFETCH declares a local bool named press that hides the method, hence this->press below.
        QFETCH(bool, press);
        open(false);
        const int requests = f->server.requests().size();
        // Clears the panel's QPointer to the client. The server stays up, so a stray request would
        // still be counted.
        f->control.reset();
        if (press)
            this->press("control-review-start");
        else
            fire(panel->pollTimer());
        // Checked without a wait: the panel has to be idle again by the time the click or timeout
        // returns.
        QVERIFY(!panel->busy());
        QCOMPARE(f->server.requests().size(), requests);
    }

    void aStartReviewRunsOutAfterTwoMinutes()
    {
        open(false);
        press("control-review-start");
        QTRY_VERIFY(panel->reviewOpen() && !panel->busy());
        // Consent is given first, so that the check below shows the expiry withdrawing it.
        tick();
        for (int i = 0; i < TressaneControlPanel::kStartReviewSeconds; ++i)
            fire(panel->expiryTimer());
        QVERIFY(panel->expired());
        QVERIFY(!panel->consent());
        QVERIFY(!panel->expiryTimer().isActive());
        QVERIFY(texts().contains(
            QStringLiteral("This Start review expired. No Start was sent. Refresh it to check the account again.")));
        // An expired review has no enable button at all, while the consent box stays visible but
        // disabled.
        QVERIFY(!pushButton("control-enable"));
        QVERIFY(!panel->body()->findChild<QCheckBox *>(QStringLiteral("control-consent"))->isEnabled());
        press("control-refresh-review");
        QTRY_VERIFY(panel->reviewOpen() && !panel->busy() && !panel->expired());
        QCOMPARE(f->posts(), 0);
    }

    // The countdown moves in place: the box the member is on keeps the keyboard.
    void aCountdownTickKeepsTheFocus()
    {
        open(false);
        press("control-review-start");
        QTRY_VERIFY(panel->reviewOpen() && !panel->busy());
        // Keyboard focus takes effect only in an active window, so the window has to be active
        // before setFocus().
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        // The QPointer turns null if the box is deleted, which is how a rebuilt body would show.
        const QPointer<QCheckBox> box = panel->body()->findChild<QCheckBox *>(QStringLiteral("control-consent"));
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(QApplication::focusWidget() == box);
        for (int i = 0; i < 3; ++i)
            fire(panel->expiryTimer());
        // Runs pending deleteLater() calls now; without this a replaced box could still be alive
        // and the next check would pass wrongly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box);
        QVERIFY(QApplication::focusWidget() == box);
        // Three ticks from 120 leave 117 in the sentence.
        QVERIFY(texts().contains(QStringLiteral("Review valid for ")
                                 + QString::number(TressaneControlPanel::kStartReviewSeconds - 3)
                                 + QStringLiteral(" seconds. Account and limits are checked again before Start.")));
    }

    void aStartRefusedBeforeSendingSaysItWasNotSent()
    {
        open(false);
        press("control-review-start");
        QTRY_VERIFY(panel->reviewOpen() && !panel->busy());
        // Changes the book between review and confirmation. confirmStart() reads the balance
        // again, finds it different from the reviewed one and stops before the journal entry and
        // the POST.
        f->editBook([](QJsonObject &book) {
            QJsonObject account = book.value(u"account").toObject();
            account.insert(QStringLiteral("balance"), 1000.01);
            book.insert(QStringLiteral("account"), account);
        });
        tick();
        press("control-enable");
        QTRY_VERIFY(!panel->busy());
        QCOMPARE(panel->message().value_or(QString()), kReviewedChanged);
        QCOMPARE(dialogTitle(), QStringLiteral("Start was not sent"));
        QCOMPARE(f->posts(), 0);
    }

    void aLostStartSaysItsResultIsNotConfirmed()
    {
        open(false);
        press("control-review-start");
        QTRY_VERIFY(panel->reviewOpen() && !panel->busy());
        // Only the next POST gets the 502. The readings before it succeed, so the failure falls
        // inside sendStart(), where confirmStart() can no longer tell whether the engine acted. A
        // second POST would raise the count below to 2.
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/tressane"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        tick();
        press("control-enable");
        QTRY_VERIFY(!panel->busy());
        QCOMPARE(dialogTitle(), QStringLiteral("Start result not confirmed"));
        QCOMPARE(f->posts(), 1); // never sent again on its own
    }

    // After readings 1 to 19 the next poll is due in 1000 ms; after the 20th the panel falls back
    // to 15000 ms although the engine is still pending.
    void aPendingEngineIsReadEverySecondTwentyTimes()
    {
        open(false);
        QCOMPARE(panel->pollTimer().interval(), TressaneControlPanel::kSlowPollMs);
        f->editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("pending"), true); });
        for (int read = 1; read <= TressaneControlPanel::kFastPolls; ++read) {
            QVERIFY(panel->pollTimer().isActive());
            fire(panel->pollTimer());
            QTRY_COMPARE(panel->statusPolls(), read);
            // The timer is armed again only after the reading ends, so its interval is compared
            // after this wait.
            QTRY_VERIFY(panel->pollTimer().isActive());
            QCOMPARE(panel->pollTimer().interval(),
                     read < TressaneControlPanel::kFastPolls ? TressaneControlPanel::kFastPollMs
                                                             : TressaneControlPanel::kSlowPollMs);
        }
        // The first answer that is no longer pending brings the count back to 0.
        f->editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("pending"), false); });
        fire(panel->pollTimer());
        QTRY_COMPARE(panel->statusPolls(), 0);
    }

    void hidingStopsPollingAndReturningReadsAgain()
    {
        open(false);
        QVERIFY(panel->pollTimer().isActive());
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        QVERIFY(!panel->pollTimer().isActive());
        // controls() reads "/api/bots" and refreshStatus() does not, so one more of these shows
        // that returning makes a full reading and not just a status poll.
        const int reads = f->server.count(QStringLiteral("GET"), QStringLiteral("/api/bots"));
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QTRY_COMPARE(f->server.count(QStringLiteral("GET"), QStringLiteral("/api/bots")), reads + 1);
        QTRY_VERIFY(!panel->busy() && panel->pollTimer().isActive());
    }

    void aDifferentSavedStrategyShowsOnlyItsSentence()
    {
        f->editAnswer([](QJsonObject &a) {
            QJsonObject configuration = a.value(u"configuration").toObject();
            configuration.insert(QStringLiteral("customDez"), QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}});
            a.insert(QStringLiteral("configuration"), configuration);
        });
        const TressaneSettings settings = runTask(f->control->load(f->session, f->catalog, f->account()));
        panel = std::make_unique<TressaneControlPanel>(*f->control, f->session, f->catalog, settings,
                                                       TressaneControlPanel::OnChanged(), false);
        panel->show();
        QTRY_VERIFY(!panel->busy());
        // Compares the whole list, so one extra label on the card fails the case.
        QCOMPARE(texts(), QStringList{QStringLiteral("This account uses a different saved strategy. Review its existing "
                                                     "controls before changing it.")});
    }

    void selectingTressaneKeepsEntriesPaused()
    {
        f.reset(); // one fixture at a time: each owns the device clock and the folders
        f = std::make_unique<AutomationFixture>(false);
        open(false);
        press("control-select");
        // The first press only opens the review; the selection is posted after the consent and the
        // second press.
        QTRY_VERIFY(panel->selecting() && !panel->busy());
        QCOMPARE(panel->secondsLeft(), TressaneControlPanel::kSelectionReviewSeconds);
        QVERIFY(!pushButton("control-confirm-select")->isEnabled());
        tick();
        press("control-confirm-select");
        QTRY_VERIFY(!panel->busy() && !panel->selecting());
        QCOMPARE(panel->message().value_or(QString()), QStringLiteral("Tressane selected · entries paused."));
        QCOMPARE(f->bots->selections.size(), 1);
        QVERIFY(texts().contains(QStringLiteral("Last confirmed selection: Tressane. Start checks the engine again.")));
    }

    // The panel's outcome is read out when it is new, not again at each poll that shows it.
    void theMessageIsHeardOncePerSentence()
    {
        f.reset();
        f = std::make_unique<AutomationFixture>(false);
        // Listens before the panel exists, so nothing said while it is built is missed.
        Announcements heard;
        open(false);
        press("control-select");
        QTRY_VERIFY(panel->selecting() && !panel->busy());
        tick();
        press("control-confirm-select");
        QTRY_VERIFY(!panel->busy() && !panel->selecting());
        const QString said = QStringLiteral("Tressane selected · entries paused.");
        QCOMPARE(panel->message().value_or(QString()), said);
        QTRY_COMPARE(heard.said().count(said), 1);
        for (int poll = 0; poll < 2; ++poll) {
            QTRY_VERIFY(panel->pollTimer().isActive());
            // The count must grow before the next check; otherwise the sentence could be counted
            // before the poll had redrawn the card.
            const int reads = f->server.count(QStringLiteral("GET"), QStringLiteral("/api/tressane"));
            fire(panel->pollTimer());
            QTRY_VERIFY(f->server.count(QStringLiteral("GET"), QStringLiteral("/api/tressane")) > reads && !panel->busy());
            QCoreApplication::processEvents();
        }
        // The sentence is still on the card, so the single announcement is not due to the message
        // having been cleared.
        QCOMPARE(panel->message().value_or(QString()), said);
        QCOMPARE(heard.said().count(said), 1);
    }

    void aSelectionReviewRunsOutAfterThirtySeconds()
    {
        f.reset();
        f = std::make_unique<AutomationFixture>(false);
        open(false);
        press("control-select");
        QTRY_VERIFY(panel->selecting() && !panel->busy());
        tick();
        for (int i = 0; i < TressaneControlPanel::kSelectionReviewSeconds; ++i)
            fire(panel->expiryTimer());
        QVERIFY(texts().contains(QStringLiteral("This selection review expired. Cancel and refresh it.")));
        QVERIFY(!pushButton("control-confirm-select")->isEnabled());
        // Expiry leaves the selection review open and unusable; it takes Cancel to close it, and
        // nothing has been sent by then.
        press("control-cancel");
        QVERIFY(!panel->selecting());
        QVERIFY(f->bots->selections.isEmpty());
    }
};

// The test class is declared in a .cpp, so moc's output is included below it to supply the code
// behind Q_OBJECT.
DEZ_TEST_MAIN(TressaneControlPanelTest)
#include "control_panel_test.moc"
