/*
 * Runs the cards against scripted price operations in place of a server and reads the outcome back
 * through the object names of the labels. An operation made by answering logs its label in Asks
 * and, when given a Gate, waits until the test opens it, which lets a test choose whether an
 * answer arrives before or after a change. The QTRY checks keep the event loop turning, so the
 * preview's timer can fire and its coroutine can finish.
 */
#include "kelvaro_workspace/ui/shell/membership_cards.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {

// Holds quote answers until the test lets them go.
class Gate : public QObject {
    Q_OBJECT
public:
    // Releases the operations that are waiting at this moment; one that reaches the gate later
    // needs another call.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

struct Asks {
    // Filled before any wait at a gate, so it shows the order in which operations started, not the
    // order in which they answered.
    QList<QString> asked; // the label of each operation that ran
};

MembershipQuote answering(Asks *asks, QString label, QJsonObject answer, Gate *gate = nullptr)
{
    // A coroutine lambda's captures live in the lambda object, not in the coroutine frame. The
    // inner lambda therefore captures nothing and takes everything as parameters, which are copied
    // into the frame and stay valid if the outer function object goes away during the wait.
    return [asks, label, answer, gate]() -> QCoro::Task<QJsonObject> {
        return [](Asks *a, QString l, QJsonObject reply, QPointer<Gate> g) -> QCoro::Task<QJsonObject> {
            a->asked << l;
            // Without a gate the reply is returned with no wait at all.
            if (g)
                co_await qCoro(g.data(), &Gate::opened);
            co_return reply;
        }(asks, label, answer, gate);
    };
}

// The cards are never shown on screen here, so isVisible would be false throughout; isVisibleTo
// asks whether the label would appear if root did. A hidden label and one that was never created
// both give an empty string.
QString shown(const QWidget *root, const char *name)
{
    const auto *t = root->findChild<DezText *>(QLatin1String(name));
    return t && t->isVisibleTo(root) ? t->text() : QString();
}

} // namespace

class MembershipCardsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the other tests, and a failure here stops them all.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // An empty amount means that the answer must be refused. The rows for 100000000 and 100000001
    // sit on either side of the upper limit.
    void showsOnlyAUsablePrice_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("savings");
        QTest::newRow("fraction of a cent") << QJsonObject{{u"amount"_s, 1999.5}} << QString() << QString();
        QTest::newRow("zero") << QJsonObject{{u"amount"_s, 0}} << QString() << QString();
        QTest::newRow("negative") << QJsonObject{{u"amount"_s, -100}} << QString() << QString();
        QTest::newRow("above a million dollars") << QJsonObject{{u"amount"_s, 100000001}} << QString() << QString();
        QTest::newRow("text") << QJsonObject{{u"amount"_s, u"1999"_s}} << QString() << QString();
        QTest::newRow("a million dollars") << QJsonObject{{u"amount"_s, 100000000}} << u"$1,000,000.00"_s << QString();
        QTest::newRow("with savings") << QJsonObject{{u"amount"_s, 8970}, {u"savings"_s, 250}} << u"$89.70"_s
                                      << u"Includes $2.50 term savings"_s;
        QTest::newRow("zero savings") << QJsonObject{{u"amount"_s, 2990}, {u"savings"_s, 0}} << u"$29.90"_s << QString();
        QTest::newRow("negative savings") << QJsonObject{{u"amount"_s, 2990}, {u"savings"_s, -5}} << u"$29.90"_s << QString();
    }
    void showsOnlyAUsablePrice()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, amount);
        QFETCH(QString, savings);
        Asks asks;
        MembershipPricePreview preview(u"plan-a"_s, 3, 2, answering(&asks, u"a"_s, answer));
        QCOMPARE(shown(&preview, "price-total"), u"Total for 3 months · 2 slots"_s);
        // Checked before the event loop has run, so the timer cannot have fired yet and the
        // loading row must be up from the constructor alone.
        QCOMPARE(shown(&preview, "price-checking"), u"Checking price…"_s);
        QTRY_VERIFY(!preview.loading());
        QCOMPARE(shown(&preview, "price-amount"), amount);
        QCOMPARE(shown(&preview, "price-savings"), savings);
        // Amount and failure text are alternatives: one must be empty exactly when the other is
        // not. The retry button follows the failure text.
        QCOMPARE(shown(&preview, "price-unavailable").isEmpty(), !amount.isEmpty());
        QCOMPARE(preview.retryButton()->isVisibleTo(&preview), amount.isEmpty());
    }

    void aFailedAskOffersARetry()
    {
        Asks asks;
        int calls = 0;
        MembershipQuote failing = [&calls]() -> QCoro::Task<QJsonObject> {
            ++calls;
            return []() -> QCoro::Task<QJsonObject> {
                throw std::runtime_error("refused");
                // Never reached, but co_return is what makes this lambda a coroutine. The
                // exception is therefore kept in the task and comes out where ask awaits it.
                co_return QJsonObject();
            }();
        };
        MembershipPricePreview preview(u"plan-a"_s, 1, 1, failing);
        QCOMPARE(shown(&preview, "price-total"), u"Total for 1 month · 1 slot"_s);
        QTRY_VERIFY(!preview.loading());
        QCOMPARE(shown(&preview, "price-unavailable"), u"Price temporarily unavailable"_s);
        QCOMPARE(calls, 1);
        // Swaps in a working operation under unchanged inputs. It must stay unused until the retry
        // click, which then has to run "b" and not the failing one.
        preview.setInputs(u"plan-a"_s, 1, 1, answering(&asks, u"b"_s, QJsonObject{{u"amount"_s, 2990}}));
        QVERIFY(!preview.loading()); // the same key, term and slots do not ask again
        preview.retryButton()->click();
        QTRY_COMPARE(shown(&preview, "price-amount"), u"$29.90"_s);
        QCOMPARE(asks.asked, QList<QString>{u"b"_s});
    }

    void quickChangesAskOnceAndOnlyTheNewestAnswerCounts()
    {
        Asks asks;
        Gate gate;
        MembershipPricePreview preview(u"plan-a"_s, 1, 1,
                                       answering(&asks, u"first"_s, QJsonObject{{u"amount"_s, 1000}}, &gate));
        // Waits until the first operation is at the gate, so that the changes below overtake an
        // ask that has really started.
        QTRY_COMPARE(asks.asked.size(), 1);
        // The first ask is still out; the term and then the slots change at once.
        preview.setInputs(u"plan-a"_s, 3, 1, answering(&asks, u"term"_s, QJsonObject{{u"amount"_s, 2000}}));
        // Follows the "term" change at once and restarts the timer, so "term" must never appear in
        // the log.
        preview.setInputs(u"plan-a"_s, 3, 2, answering(&asks, u"slots"_s, QJsonObject{{u"amount"_s, 4000}}, &gate));
        // The preview is now at its third refresh while this answer carries the number of the
        // first, so its 1000 cents must be dropped and loading must continue.
        gate.open(); // the first answer comes back after the newer refresh started
        QVERIFY(preview.loading());
        QVERIFY(!preview.price());
        QTRY_COMPARE(asks.asked.size(), 2);
        QCOMPARE(asks.asked.last(), u"slots"_s);
        // The "slots" operation logs its label and goes on to the gate in one step, so once the
        // log holds two entries it is already waiting for this second opening.
        gate.open();
        QTRY_COMPARE(shown(&preview, "price-amount"), u"$40.00"_s);
        QVERIFY(!preview.timer().isActive()); // no further ask is waiting
        QCoreApplication::sendPostedEvents();
        QCOMPARE(asks.asked.size(), 2);
    }

    void anAnswerAfterTheCardWentChangesNothing()
    {
        Asks asks;
        Gate gate;
        auto *preview = new MembershipPricePreview(u"plan-a"_s, 1, 1,
                                                   answering(&asks, u"a"_s, QJsonObject{{u"amount"_s, 1000}}, &gate));
        // The ask has to be under way before the delete; otherwise the destructor would merely
        // stop the timer and no late answer would exist.
        QTRY_COMPARE(asks.asked.size(), 1);
        delete preview;
        gate.open(); // the sanitizer catches a write into the removed card
        // Gives the resumed coroutine a chance to run up to its check of the widget pointer.
        QCoreApplication::processEvents();
    }

    void controlsWithoutTheirActionAreDisabled()
    {
        MembershipPlanCard::Fields fields;
        fields.name = u"Dez Pro"_s;
        fields.baseRate = u"$29.90"_s;
        fields.capacity = u"2 slots"_s;
        fields.buttonLabel = u"Choose Dez Pro"_s;
        fields.months = 12;
        // The card takes a copy, so fields can be extended and used again for the second card.
        MembershipPlanCard bare(fields);
        QVERIFY(!bare.termField()->isEnabled());
        QVERIFY(!bare.fewerButton()->isEnabled());
        QVERIFY(!bare.moreButton()->isEnabled());
        QVERIFY(!bare.chooseButton()->isEnabled());
        QCOMPARE(bare.termField()->currentText(), u"12 months"_s);
        QCOMPARE(shown(&bare, "plan-base-rate"), u"Base rate $29.90 / month · 2 slots"_s);
        QCOMPARE(shown(&bare, "plan-foot"), u"Payment does not connect MT5 or start a Bot."_s);

        QList<int> terms;
        int fewer = 0;
        fields.renewing = true;
        fields.onMonths = [&terms](int m) { terms << m; };
        fields.onFewer = [&fewer] { ++fewer; };
        MembershipPlanCard renewing(fields);
        // Changing the index from code does not emit activated, so the signal is sent by hand as a
        // user's choice would. Index 1 carries 3 months, and the single entry in terms shows that
        // setCurrentIndex added none.
        renewing.termField()->setCurrentIndex(1);
        Q_EMIT renewing.termField()->activated(1);
        renewing.fewerButton()->click();
        QCOMPARE(terms, QList<int>{3});
        QCOMPARE(fewer, 1);
        // onMore is still unset, which shows that each button depends on its own action and not on
        // the others.
        QVERIFY(!renewing.moreButton()->isEnabled());
        QCOMPARE(shown(&renewing, "plan-foot"), u"Your current paid access stays linked. Renew only when you choose."_s);
    }

    void referralAndSummaryCardsFallBack()
    {
        // Neither object holds a name, so the dash is expected. The empty braces pass no callback,
        // which must leave the check button disabled.
        ReferralReviewCard nameless(QJsonObject{{u"trading_account"_s, u"81234567"_s}}, QJsonObject(), {});
        QCOMPARE(shown(&nameless, "referral-name"), u"—"_s);
        QCOMPARE(shown(&nameless, "referral-account"), u"MT5 account 81234567"_s);
        QVERIFY(!nameless.checkButton()->isEnabled());
        int checks = 0;
        // The name exists only in the profile here, and the server adds the second line to the
        // account label.
        ReferralReviewCard named(QJsonObject{{u"trading_account"_s, u"7"_s}, {u"trading_server"_s, u"Exness-MT5Real8"_s}},
                                 QJsonObject{{u"name"_s, u"Dara"_s}}, [&checks] { ++checks; });
        QCOMPARE(shown(&named, "referral-name"), u"Dara"_s);
        QCOMPARE(shown(&named, "referral-account"), u"MT5 account 7\nExness-MT5Real8"_s);
        named.checkButton()->click();
        QCOMPARE(checks, 1);

        // The slot and expiry texts are passed in but must not appear, as those rows exist only
        // for an active membership.
        MembershipSummaryCard inactive(false, u"No active plan"_s, u"0 slots"_s, u"Not available"_s, 0);
        QVERIFY(shown(&inactive, "membership-slots").isEmpty());
        QVERIFY(shown(&inactive, "membership-expiry").isEmpty());
        MembershipSummaryCard active(true, u"Dez Pro"_s, u"2 slots"_s, u"9 Mar 2026 · 14:06 UTC+7"_s, 1);
        QCOMPARE(shown(&active, "membership-slots"), u"2 slots · 1 assigned"_s);
        QCOMPARE(shown(&active, "membership-expiry"), u"Expires 9 Mar 2026 · 14:06 UTC+7"_s);
    }
};

DEZ_TEST_MAIN(MembershipCardsTest)
#include "membership_cards_test.moc"
