/*
 * Drives the private fund page against a test server: a test opens the page in a named starting
 * state, clicks or types into widgets found by object name, and checks the texts, the current step
 * and the requests the server recorded. Where a state needs a special detail, a callback edits the
 * view's JSON before the page is used. The page rebuilds its widgets after actions and reads, so
 * tests call settle() or poll with a QTRY macro, then look the widget up again instead of trusting
 * an old pointer. The picture picker and the platform override outlive a fixture, so a test that
 * sets one also resets it. A few tests call a helper such as fundTermsText() directly, without a
 * page.
 */
#include "kelvaro_workspace/ui/fund/private_fund_page.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_field.h"
#include "kelvaro_workspace/ui/fund/private_fund_steps.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "testing/fund_page_fixture.h"
#include "kelvaro_workspace/ui/fund/fund_thumb.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "testing/routes/fund_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace dez;
using namespace dez::testing;

using namespace dez::fund_test;

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data is not a
// test of its own: it supplies the rows for the slot with the same name before the suffix, which
// then runs once per row. Fixtures are local to a slot, so pages and recorded requests do not
// carry over from one test or row to the next.
class PrivateFundPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the pages are laid out and measured with
    // these fonts from the start.
    void initTestCase() { loadDezFonts(); }

    void lockedScreenOffersToApply()
    {
        FundPageFixture x(QStringLiteral("locked"));
        auto *apply = x.find<FundButton>(QStringLiteral("fund-apply"));
        QVERIFY(apply);
        QCOMPARE(apply->text(), QStringLiteral("Apply"));
        QVERIFY(!x.find(QStringLiteral("fund-declined")));
        QVERIFY(x.shows(QStringLiteral("$5,000")) && x.shows(QStringLiteral("3 months +")));
        // The desktop shell names the page itself.
        QVERIFY(!x.find(QStringLiteral("fund-title")));
        x.tap(QStringLiteral("fund-apply"));
        QCOMPARE(x.page->state()->step(), FundStep::apply);
    }

    void theDesktopLockedCardKeepsItsButtonAtTheLeft()
    {
        FundPageFixture x(QStringLiteral("locked"));
        auto *apply = x.find<FundButton>(QStringLiteral("fund-apply"));
        QWidget *title = x.find(QStringLiteral("fund-locked-title"));
        QVERIFY(apply && title);
        // Layout requests are posted events. Until they have run, the button and the title have no
        // final geometry, and the positions and widths compared below would mean nothing.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Left-aligned with the card's texts, at the button's own width rather than across the card.
        QCOMPARE(apply->mapTo(x.page.get(), QPoint()).x(), title->mapTo(x.page.get(), QPoint()).x());
        QVERIFY2(apply->width() == apply->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 for %2").arg(apply->width()).arg(apply->sizeHint().width())));
    }

    void declinedApplicationOffersToApplyAgain()
    {
        FundPageFixture x(QStringLiteral("locked"), [](QJsonObject &view) {
            view.insert(QStringLiteral("application"),
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("app-1")},
                                    {QStringLiteral("status"), QStringLiteral("declined")},
                                    // 12 Dec 2025 at UTC+7; the decision came later
                                    {QStringLiteral("createdAt"), 1765501200000.0}});
        });
        // The declined application changes the label, not the button: it is the same fund-apply
        // widget that the locked screen uses for a first application.
        QCOMPARE(x.find<FundButton>(QStringLiteral("fund-apply"))->text(), QStringLiteral("Apply again"));
        auto *declined = x.find<FundAlert>(QStringLiteral("fund-declined"));
        QVERIFY(declined);
        // The day comes from createdAt: 1765501200000 ms is 01:00 UTC on 12 Dec 2025, which is
        // 08:00 at UTC+7.
        QCOMPARE(declined->body()->text(), QStringLiteral("Your application of 12 Dec 2025 was declined. You can apply again."));
    }

    void appliedScreenWithoutChatDoesNotMentionIt()
    {
        FundPageFixture x(QStringLiteral("applied"));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-applied-line"))->text(), QStringLiteral("Kelvaro is reading your application."));
        QVERIFY(!x.find(QStringLiteral("fund-open-chat")));
        QVERIFY(!x.find(QStringLiteral("fund-chat")));
        QVERIFY(x.shows(QStringLiteral("+855 12 345 678")));
    }

    void withdrawingAsksFirst_data()
    {
        // A row names the button to press in the dialog and the number of requests that must have
        // reached the server afterwards: 0 for keeping the application, 1 for withdrawing it.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("sent");
        QTest::newRow("kept") << QStringLiteral("fund-keep") << 0;
        QTest::newRow("withdrawn") << QStringLiteral("fund-confirm") << 1;
    }

    void withdrawingAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, sent);
        FundPageFixture x(QStringLiteral("applied"));
        x.tap(QStringLiteral("fund-withdraw-application"));
        QDialog *dialog = nullptr;
        // The dialog may open after tap() has returned, so it is polled for. The assignment inside
        // the macro keeps the pointer that was found, and the second pair of parentheses lets the
        // assignment serve as the condition.
        QTRY_VERIFY((dialog = x.page->window()->findChild<QDialog *>(QStringLiteral("fund-confirm-dialog"))));
        QPushButton *button = dialog->findChild<QPushButton *>(answer);
        QVERIFY(button);
        button->click();
        // Settling comes before the count, because an expected count of 0 matches at once and
        // would not notice a request sent a moment later.
        x.settle();
        QTRY_COMPARE(x.routes->state().posts.size(), sent);
        if (sent) {
            // The request has to name the application being withdrawn. Afterwards the page is back
            // at the locked screen, recognised by its apply button.
            QCOMPARE(x.routes->state().posts.constFirst().value(u"id").toString(), fundRecordId(1));
            QTRY_VERIFY(x.find(QStringLiteral("fund-apply")));
        }
    }

    void firstPaymentShowsWhereToPay()
    {
        FundPageFixture x(QStringLiteral("deposit"));
        QCOMPARE(x.title(), QStringLiteral("Payment"));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-title"))->text(), QStringLiteral("Payment"));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-pay-amount"))->text(), QStringLiteral("$25,000.00"));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-pay-account"))->text(), QStringLiteral("KELVARO CAPITAL LTD"));
        auto *qr = x.find<FundThumb>(QStringLiteral("fund-pay-qr"));
        QVERIFY(qr);
        // The QR code appears as a picture only some time after the screen is built, so its state
        // is polled instead of checked once.
        QTRY_COMPARE(qr->shows(), FundThumb::Shows::picture);
        QVERIFY(x.find(QStringLiteral("fund-upload")));
        // Before a screenshot is sent there is no prompt for the member's own bank QR.
        // uploadedScreenshotWaitsForKelvaro checks that the prompt appears afterwards.
        QVERIFY(x.find(QStringLiteral("fund-bank-missing")) == nullptr);
    }

    void withoutWhereToPayThereIsNoUpload()
    {
        // Without the pay object there is no account to transfer to. Offering an upload then would
        // let a member report a payment that had nowhere to go.
        FundPageFixture x(QStringLiteral("deposit"), [](QJsonObject &view) { view.remove(QStringLiteral("pay")); });
        QVERIFY(x.find(QStringLiteral("fund-pay-missing")));
        QVERIFY(!x.find(QStringLiteral("fund-upload")));
        QVERIFY(!x.find(QStringLiteral("fund-pay-qr")));
    }

    // A planned first deposit the fund's rules do not allow is neither shown as the sum to
    // transfer nor reported.
    void aPlannedDepositOutsideTheRulesIsNotOffered_data()
    {
        // Amounts are cents held as doubles, the way JSON carries them, so that a fraction of a
        // cent can be tried at all: 2500000.5 is $25,000.00 and half a cent, and 100.0 is one
        // dollar.
        QTest::addColumn<double>("planned");
        QTest::newRow("under the minimum") << 100.0;
        QTest::newRow("over the maximum") << 10000000001.0;
        QTest::newRow("no whole cent") << 2500000.5;
        QTest::newRow("nothing") << 0.0;
    }
    void aPlannedDepositOutsideTheRulesIsNotOffered()
    {
        QFETCH(double, planned);
        // A working picker is installed so that the empty list of posts checked below cannot be
        // explained by no picture having been picked.
        setFundPicturePicker([] { return fundPagePicture(); });
        FundPageFixture x(QStringLiteral("deposit"), [planned](QJsonObject &view) {
            // value() returns a copy, so the changed contract has to be inserted into the view
            // again for the change to count.
            QJsonObject contract = view.value(u"contract").toObject();
            contract.insert(QStringLiteral("plannedCents"), planned);
            view.insert(QStringLiteral("contract"), contract);
        });
        QCOMPARE(x.title(), QStringLiteral("Payment"));
        QVERIFY(!x.find(QStringLiteral("fund-upload")));
        QVERIFY(!x.find(QStringLiteral("fund-pay-amount")));
        QVERIFY(x.shows(PrivateFundState::kUnreadable));
        // With no button to tap, the send is started directly on the state. The state must refuse
        // the amount by itself and not rely on the screen hiding the upload.
        const qint64 cents = x.page->state()->view()->contract->plannedCents;
        runTask(x.page->state()->sendScreenshot(cents, QStringLiteral("first")));
        x.settle();
        // Cleared before the remaining checks, because a failing QVERIFY returns from the test at
        // once and would leave the picker installed for the tests after it.
        setFundPicturePicker({});
        QVERIFY(x.routes->state().posts.isEmpty());
        QCOMPARE(x.page->state()->actionError().value_or(QString()), PrivateFundState::kUnreadable);
    }

    void uploadedScreenshotWaitsForKelvaro()
    {
        setFundPicturePicker([] { return fundPagePicture(); });
        FundPageFixture x(QStringLiteral("deposit"));
        x.tap(QStringLiteral("fund-upload"));
        // Picking the picture, posting it and rebuilding the page all lie behind this one tap, so
        // the wait is longer than the macro's usual five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(x.find(QStringLiteral("fund-sent-screenshot")), 30000);
        x.settle();
        setFundPicturePicker({});
        QCOMPARE(x.routes->state().posts.size(), 1);
        QCOMPARE(x.routes->state().posts.constFirst().value(u"kind").toString(), QStringLiteral("first"));
        // 2500000 cents is the $25,000.00 that the payment screen shows as the sum to transfer.
        // The member types no amount here.
        QCOMPARE(x.routes->state().posts.constFirst().value(u"amountCents").toInteger(), 2500000);
        auto *thumb = x.find<FundThumb>(QStringLiteral("fund-sent-screenshot"));
        QTRY_COMPARE(thumb->shows(), FundThumb::Shows::picture);
        QVERIFY(x.find(QStringLiteral("fund-upload-again")));
        // No bank QR yet: the payouts need one.
        QVERIFY(x.find(QStringLiteral("fund-bank-missing")));
        x.tap(QStringLiteral("fund-bank-change"));
        QCOMPARE(x.page->state()->step(), FundStep::bank);
    }

    void rejectedScreenshotIsReported()
    {
        FundPageFixture x(QStringLiteral("deposit"), [](QJsonObject &view) {
            view.insert(QStringLiteral("deposits"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("dep-1")},
                                               {QStringLiteral("status"), QStringLiteral("rejected")},
                                               {QStringLiteral("amountCents"), 2500000},
                                               {QStringLiteral("createdAt"), 1765501200000.0}}});
        });
        auto *rejected = x.find<FundAlert>(QStringLiteral("fund-rejected"));
        QVERIFY(rejected);
        // The sentence spells out the rejected record: 2500000 cents reads as $25,000.00, and
        // createdAt gives the day.
        QCOMPARE(rejected->body()->text(), QStringLiteral("Kelvaro could not confirm the $25,000.00 you reported on 12 Dec 2025. "
                                                          "Upload the transfer screenshot again."));
    }

    void actionFailureComesFirstUntilTheStepChanges()
    {
        FundPageFixture x(QStringLiteral("applied"));
        // Prepares a refusal for the next POST. Its error text is what the page has to show word
        // for word.
        x.f.server.routeOnce(QStringLiteral("POST"), kFundPagePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Try later.")}}, 400));
        // The action is started on the state itself, which skips the confirmation dialog. What
        // matters here is how the page presents a failure.
        runTask(x.page->state()->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("withdraw-application")},
                                                 {QStringLiteral("id"), fundRecordId(1)}}));
        x.settle();
        auto *problem = x.find<FundAlert>(QStringLiteral("fund-problem"));
        QVERIFY(problem);
        QCOMPARE(problem->body()->text(), QStringLiteral("Try later."));
        QLayout *column = problem->parentWidget()->layout();
        // The search is limited to direct children because a card nested deeper would not belong
        // to this column and would have no index in it to compare with.
        auto *card = problem->parentWidget()->findChildren<FundCard *>(Qt::FindDirectChildrenOnly).constFirst();
        QVERIFY(column->indexOf(problem) < column->indexOf(card));
        // Going to a step drops the stored failure, so the message does not follow the member to a
        // screen it has nothing to do with.
        x.page->state()->go(FundStep::main);
        x.settle();
        QVERIFY(!x.find(QStringLiteral("fund-problem")));
    }

    void refreshWaitsForTheReadAndShowsItsFailure()
    {
        FundPageFixture x(QStringLiteral("locked"));
        QVERIFY(x.find<QToolButton>(QStringLiteral("fund-refresh"))->isEnabled());
        // The reply is held back until releaseAll(), which freezes the page between request and
        // answer. Otherwise the progress state could pass before the checks below see it.
        x.f.server.routeOnce(QStringLiteral("GET"), kFundPagePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Offline.")}}, 503).held());
        x.tap(QStringLiteral("fund-refresh"));
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        // Both conditions are needed: with a rebuild still pending, the widgets found would be
        // those of the state before the refresh.
        QTRY_VERIFY(!x.page->rebuildPending() && x.find(QStringLiteral("fund-progress")));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("fund-refresh"))->isEnabled());
        x.f.server.releaseAll();
        x.settle();
        QVERIFY(x.find(QStringLiteral("fund-unread")));
        // A failed refresh keeps the view read earlier. The failure is shown together with the
        // usual screen, so the member can still apply.
        QVERIFY(x.find(QStringLiteral("fund-apply")));
        QVERIFY(!x.find(QStringLiteral("fund-progress")));
    }

    void pullingThePhonePageDownReadsItAgain()
    {
        // The override is set before the page is built, so that the page is laid out for a phone
        // from the start. The guard on the next line takes it back even when a failing check
        // returns early.
        setRunningPlatformForTesting(DezPlatform::android);
        const auto desktopAgain = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        FundPageFixture x(FundPageFixture::stateOf(QStringLiteral("locked"), {}), QSize(390, 800));
        auto *scroll = x.find<QScrollArea>(QStringLiteral("fund-scroll"));
        QVERIFY(scroll);
        x.f.server.routeOnce(QStringLiteral("GET"), kFundPagePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Offline.")}}, 503).held());
        QWidget *viewport = scroll->viewport();
        const QPointF at(viewport->width() / 2.0, 20);
        // The page already stands at its top, so upward wheel steps have nothing to scroll and
        // count as a pull. An angle delta of 120 is one notch of a common wheel, which makes three
        // notches 360 in total.
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &up);
        }
        // The request waits at the server, which shows that the pull itself started a read before
        // any answer came.
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        x.f.server.releaseAll();
        x.settle();
        QVERIFY(x.find(QStringLiteral("fund-unread")));
    }

    void firstFailedReadOffersToTryAgain()
    {
        StoreFixture f;
        f.signIn();
        // The answer is proper JSON but carries a state the page cannot use, and that counts as a
        // failed read just as a server error does. With no earlier view to fall back on, the
        // screen holds the message and a retry button instead of the usual content.
        f.server.route(QStringLiteral("GET"), kFundPagePath,
                       DoubleReply::json(QJsonObject{{QStringLiteral("state"), QStringLiteral("paused")}}));
        PrivateFundPage page(f.store.get());
        QTRY_VERIFY_WITH_TIMEOUT(page.state()->loadError() && !page.rebuildPending(), 30000);
        QVERIFY(page.screen()->findChild<QWidget *>(QStringLiteral("fund-retry")));
        QCOMPARE(page.screen()->findChild<DezText *>(QStringLiteral("fund-line"))->text(), PrivateFundState::kUnreadable);
    }

    void applicationFollowsEachKeystroke()
    {
        FundPageFixture x(QStringLiteral("locked"));
        x.page->state()->go(FundStep::apply);
        x.settle();
        QCOMPARE(x.title(), QStringLiteral("Apply"));
        auto *phone = x.find<QLineEdit>(QStringLiteral("fund-apply-phone"));
        auto *telegram = x.find<QLineEdit>(QStringLiteral("fund-apply-telegram"));
        auto *amount = x.find<QLineEdit>(QStringLiteral("fund-apply-amount"));
        QVERIFY(phone && telegram && amount);
        QVERIFY(!x.find<FundButton>(QStringLiteral("fund-apply-send"))->reacts());
        // A single digit is judged at once: the field turns to an error while typing, without
        // waiting for the send button. The further digits complete the number and remove the help
        // text.
        QTest::keyClicks(phone, QStringLiteral("1"));
        auto *phoneField = qobject_cast<FundField *>(phone->parentWidget());
        QVERIFY(phoneField->helpIsError());
        QTest::keyClicks(phone, QStringLiteral("2 345 678"));
        QVERIFY(!phoneField->helpText());
        QTest::keyClicks(telegram, QStringLiteral("@sokdara"));
        // 4,999.99 is 499999 cents, one below the minimum of 500000. The 5,000 typed later is
        // exactly the minimum and is accepted, so the limit is inclusive.
        QTest::keyClicks(amount, QStringLiteral("4,999.99"));
        auto *amountField = qobject_cast<FundField *>(amount->parentWidget());
        QVERIFY(amountField->helpIsError());
        // The hint keeps its wording whether or not the amount is wrong. What changes is whether
        // it is marked as an error.
        QCOMPARE(amountField->helpText()->text(), QStringLiteral("From $5,000. You can add more later."));
        amount->clear();
        QTest::keyClicks(amount, QStringLiteral("5,000"));
        QVERIFY(!amountField->helpIsError());
        // A rebuild of the page keeps what was typed.
        runTask(x.page->state()->load());
        x.settle();
        QCOMPARE(x.find<QLineEdit>(QStringLiteral("fund-apply-phone"))->text(), QStringLiteral("12 345 678"));
        x.tap(QStringLiteral("fund-apply-send"));
        QTRY_COMPARE(x.routes->state().posts.size(), 1);
        const QJsonObject body = x.routes->state().posts.constFirst();
        QCOMPARE(body.value(u"phone").toString(), QStringLiteral("12 345 678"));
        // The typed 5,000 goes out as 500000 cents, while the phone number keeps the spaces it was
        // typed with.
        QCOMPARE(body.value(u"amountCents").toInteger(), 500000);
        x.settle();
        QTRY_VERIFY(x.find(QStringLiteral("fund-withdraw-application")));
        // This wording is chosen when the server's answer has its chat flag set. Without the flag
        // the notice does not mention a chat.
        QTRY_COMPARE(x.page->notice()->text(), QStringLiteral("Application sent. It is in your chat with the Founder."));
    }

    void termsAreAgreedWithTheTick()
    {
        FundPageFixture x(QStringLiteral("terms"));
        QCOMPARE(x.title(), QStringLiteral("Terms"));
        QVERIFY(x.find(QStringLiteral("fund-terms-loss-limit")));
        QVERIFY(!x.find<FundButton>(QStringLiteral("fund-terms-agree"))->reacts());
        x.tap(QStringLiteral("fund-terms-tick"));
        // The rebuilt tick eases from the box it replaced.
        QCOMPARE(x.find<FundTick>(QStringLiteral("fund-terms-tick"))->look(), 0.0);
        // look() moves from 0.0 for an empty box to 1.0 for a full tick, so the value 0.0 above
        // shows that the movement starts from the old state.
        QTRY_COMPARE(x.find<FundTick>(QStringLiteral("fund-terms-tick"))->look(), 1.0);
        QTRY_VERIFY(x.find<FundButton>(QStringLiteral("fund-terms-agree")) && x.find<FundButton>(QStringLiteral("fund-terms-agree"))->reacts());
        x.tap(QStringLiteral("fund-terms-agree"));
        QTRY_COMPARE(x.routes->state().posts.size(), 1);
        // The agreement names the version that was on the screen, so the server can tell which
        // text the member accepted.
        QCOMPARE(x.routes->state().posts.constFirst().value(u"version").toInteger(), 3);
        x.settle();
        QTRY_COMPARE(x.title(), QStringLiteral("Payment"));
    }

    void unpublishedTermsOfferNoAgreement()
    {
        FundPageFixture x(QStringLiteral("terms"), [](QJsonObject &view) {
            // A version number alone does not make terms published: a body of blank lines yields
            // no paragraphs, and there is nothing to agree to.
            view.insert(QStringLiteral("terms"), QJsonObject{{QStringLiteral("version"), 4}, {QStringLiteral("body"), QStringLiteral("\n \n")}});
        });
        QVERIFY(x.find(QStringLiteral("fund-terms-missing")));
        QVERIFY(!x.find(QStringLiteral("fund-terms-tick")));
        QVERIFY(!x.find(QStringLiteral("fund-terms-agree")));
    }

    void termsParagraphsAreNumberedAndHeaded_data()
    {
        // A row gives the raw paragraph, whether it must become the highlighted loss limit box,
        // and the text expected: rich text for an ordinary paragraph, the title line for the box.
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<QString>("shown");
        // The number 2 moves to a label of its own, so it is absent from the expected text. "Fees"
        // becomes the bold heading, and its colon turns into a full stop.
        QTest::newRow("number and heading") << QStringLiteral("2. Fees: 20% of each night's profit.") << false
                                            << QStringLiteral("<b>Fees.</b> 20% of each night's profit.");
        // Not numbered: the short first sentence becomes the heading.
        QTest::newRow("three digits are no number") << QStringLiteral("123. Fees: none") << false
                                                    << QStringLiteral("<b>123.</b> Fees: none");
        // The number 4 and the heading are joined by a middle dot. The upper case shows that the
        // words are recognised in any case.
        QTest::newRow("loss limit in any case") << QStringLiteral("4) LOSS LIMIT: the contract ends.") << true
                                                << QStringLiteral("4 · LOSS LIMIT");
    }

    void termsParagraphsAreNumberedAndHeaded()
    {
        QFETCH(QString, paragraph);
        QFETCH(bool, alert);
        QFETCH(QString, shown);
        // The returned widget has no parent, so the test owns it and frees it.
        std::unique_ptr<QWidget> text(fundTermsText(FundTerms{1, paragraph}));
        if (alert) {
            auto *box = text->findChild<FundAlert *>(QStringLiteral("fund-terms-loss-limit"));
            QVERIFY(box);
            QVERIFY(box->findChild<FundEyebrow *>());
            // Both sides are put in upper case, so the check does not depend on the letter case
            // the eyebrow uses for display.
            QCOMPARE(box->findChild<FundEyebrow *>()->label()->text().toUpper(), shown.toUpper());
        } else {
            auto *label = text->findChild<QLabel *>(QStringLiteral("fund-terms-paragraph"));
            QVERIFY(label);
            QCOMPARE(label->text(), shown);
        }
    }

    void agreedTermsReadAsTheTermsStepShowsThem()
    {
        FundPageFixture x(QStringLiteral("active"));
        x.page->readTerms();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = x.page->window()->findChild<QDialog *>(QStringLiteral("fund-agreed-terms"))));
        QStringList paragraphs;
        // The loss limit paragraph is an alert, not a label with this name. It is therefore absent
        // from the list and checked separately below.
        for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("fund-terms-paragraph")))
            paragraphs.append(label->text());
        QCOMPARE(paragraphs, (QStringList{QStringLiteral("<b>Money.</b> Kelvaro trades the money you put in."),
                                          QStringLiteral("<b>Fees.</b> 20% of each night's profit.")}));
        QVERIFY(dialog->findChild<FundAlert *>(QStringLiteral("fund-terms-loss-limit")));
        QCOMPARE(dialog->findChild<DezText *>(QStringLiteral("fund-agreed-version"))->text(), QStringLiteral("Version 3 of the terms."));
        dialog->close();
    }

    // A chat frame of any conversation and a busy change leave the member where they were.
    void theDashboardStaysWhereTheMemberScrolled()
    {
        FundState fund = FundPageFixture::stateOf(QStringLiteral("active"), {});
        // Forty runs of history make the dashboard much taller than the 500 pixel window, so that
        // there is something to scroll.
        fundRunHistory(fund, 40);
        FundPageFixture x(std::move(fund), QSize(900, 500));
        ChatController chat(x.f.store.get());
        // Replaces the fixture's page with one that is given the chat controller, so that the
        // signal emitted below has this page to reach.
        x.page = std::make_unique<PrivateFundPage>(x.f.store.get(), &chat);
        x.page->resize(900, 500);
        x.page->show();
        x.settle();
        QScrollArea *scroll = x.page->screen()->findChild<QScrollArea *>();
        // A range above 200 puts the middle at least 100 pixels from either end, so a jump to the
        // top or the bottom cannot pass for staying in place.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 200);
        const int middle = scroll->verticalScrollBar()->maximum() / 2;
        scroll->verticalScrollBar()->setValue(middle);
        // These pointers become null when their widget is deleted. They reveal a rebuild even if
        // the new screen looks exactly like the old one.
        const QPointer<QWidget> screen(x.page->screen());
        const QPointer<FundButton> add = x.find<FundButton>(QStringLiteral("fund-add"));
        QVERIFY(add);
        Q_EMIT chat.changed(); // what a typing or read frame of another conversation tells
        // A rebuild asked for by the signal would be queued. The queue is run first, so that the
        // checks see its effect and not just its absence so far.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!x.page->rebuildPending());
        QVERIFY(screen && x.page->screen() == screen.data());
        QVERIFY(add);
        QCOMPARE(scroll->verticalScrollBar()->value(), middle);
        // A read changes what the buttons may do; the place stays.
        x.reload();
        QScrollArea *after = x.page->screen()->findChild<QScrollArea *>();
        // The scroll area is looked up anew, and its value is polled because a new one can take
        // the old position only once its layout has given it a range.
        QTRY_COMPARE(after->verticalScrollBar()->value(), middle);
    }

    void aRebuildKeepsTheDecodedThumbnails()
    {
        FundPageFixture x(QStringLiteral("active"), [](QJsonObject &view) {
            QJsonObject contract = view.value(u"contract").toObject();
            contract.insert(QStringLiteral("bank"), QJsonObject{{QStringLiteral("name"), QStringLiteral("SOK DARA")},
                                                                {QStringLiteral("picture"), fundRecordId(900)}});
            view.insert(QStringLiteral("contract"), contract);
        });
        FundThumb *before = x.page->screen()->findChild<FundThumb *>();
        QVERIFY(before);
        QTRY_COMPARE_WITH_TIMEOUT(before->shows(), FundThumb::Shows::picture, 30000);
        // QImage gives images that share the same unmodified data the same cache key. An equal key
        // after the rebuild proves that the decoded picture was handed on and not decoded again.
        const qint64 decoded = before->image().cacheKey();
        const QPointer<FundThumb> gone(before);
        x.reload();
        // Waits until the old thumbnail is really deleted, so that the next lookup cannot return
        // it and compare a widget with itself.
        QTRY_VERIFY(!gone);
        FundThumb *after = x.page->screen()->findChild<FundThumb *>();
        QVERIFY(after);
        QTRY_COMPARE(after->shows(), FundThumb::Shows::picture);
        QCOMPARE(after->image().cacheKey(), decoded);
    }

    // A picked file may be slow to read (a network folder, a pipe): the window keeps answering.
    void aPickedFileIsReadAwayFromTheWindow()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("slow.png"));
        // A named pipe stands in for a slow file: a reader stays blocked until the other end is
        // opened and written. mkfifo() returns 0 on success.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Atomic, because the window's thread sets it from the timer while the writer thread polls
        // it.
        std::atomic<bool> answered{false};
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&answered] { answered = true; });
        tick.start(10);
        // The bytes come only once the window has answered an event, or after a long wait.
        std::atomic<bool> answeredBeforeTheBytes{false};
        std::thread writer([&answered, &answeredBeforeTheBytes, path] {
            // Waits at most 500 times 10 ms, about five seconds. If the read blocked the window,
            // the timer could never fire. The writer then writes anyway with the flag still false,
            // so the test fails instead of hanging.
            for (int waited = 0; waited < 500 && !answered; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            answeredBeforeTheBytes = bool(answered);
            // The stream is a temporary, so it closes at the end of the statement. The reader gets
            // its end of file from that and can finish.
            std::ofstream(QFile::encodeName(path).constData(), std::ios::binary) << "picture";
        });
        const std::optional<QByteArray> bytes = runTask(readPickedFundPicture(path), 30000);
        // Joined before the checks, since a failing check returns from the test, and destroying a
        // thread that can still be joined ends the whole program.
        writer.join();
        QVERIFY(answeredBeforeTheBytes);
        QCOMPARE(bytes, std::optional<QByteArray>(QByteArrayLiteral("picture")));
    }

    void bankQrIsSavedAndTheStepReturns()
    {
        setFundPicturePicker([] { return fundPagePicture(); });
        FundPageFixture x(QStringLiteral("deposit"));
        // The step given here is the one to return to after saving, which the check near the end
        // relies on.
        x.page->state()->openBank(FundStep::main);
        x.settle();
        QCOMPARE(x.title(), QStringLiteral("Add your bank QR"));
        auto *name = x.find<QLineEdit>(QStringLiteral("fund-bank-name"));
        // One letter is below the shortest name accepted, so the error shows at once. The rest of
        // the name removes it.
        QTest::keyClicks(name, QStringLiteral("S"));
        QVERIFY(qobject_cast<FundField *>(name->parentWidget())->helpIsError());
        QTest::keyClicks(name, QStringLiteral("OK DARA"));
        QVERIFY(!x.find<FundButton>(QStringLiteral("fund-bank-save"))->reacts()); // no picture yet
        x.tap(QStringLiteral("fund-bank-pick"));
        QTRY_VERIFY_WITH_TIMEOUT(x.find(QStringLiteral("fund-bank-picked")), 30000);
        x.settle();
        setFundPicturePicker({});
        QCOMPARE(x.find<FundButton>(QStringLiteral("fund-bank-pick"))->text(), QStringLiteral("Choose another picture"));
        x.tap(QStringLiteral("fund-bank-save"));
        QTRY_COMPARE(x.routes->state().posts.size(), 1);
        QCOMPARE(x.routes->state().posts.constFirst().value(u"name").toString(), QStringLiteral("SOK DARA"));
        x.settle();
        QTRY_COMPARE(x.page->state()->step(), FundStep::main);
        // The saved bank must be in the view the page now holds, not just in the request that was
        // sent.
        QVERIFY(x.page->state()->view()->contract->bank);
    }

    void signedOutStoreShowsTheFundClosed()
    {
        // signIn() is left out on purpose: the page must say that the fund is closed without
        // asking the server, hence the count of 0 requests.
        StoreFixture f;
        PrivateFundPage page(f.store.get());
        QCOMPARE(page.screen()->findChild<DezText *>(QStringLiteral("fund-line"))->text(),
                 QStringLiteral("The private fund is not open yet."));
        QCOMPARE(f.server.requests(kFundPagePath).size(), 0);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its generated code has to be included here,
// after the full declaration.
DEZ_TEST_MAIN(PrivateFundPageTest)
#include "private_fund_page_test.moc"
