/*
 * Drives the private fund page's money steps against a test server and checks what the member sees
 * and what gets posted. Each test builds a fund state, hands it to a page fixture, moves the
 * page's state to a step, types or taps by object name, and then reads labels, buttons and the
 * recorded posts. Amounts are typed in dollars but held and sent in cents. The page rebuilds from
 * a timer after a state change, so the tests settle or wait before they look at a new screen. The
 * picture picker is one slot for the whole process, so tests that install one also reset it.
 */
#include "kelvaro_workspace/ui/fund/private_fund_steps.h"

#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_field.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "testing/fund_page_fixture.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

using namespace dez;
using namespace dez::fund_test;

namespace {

// A running contract on `today`: $5,000 invested, the given balance.
FundState contractOn(const QString &today, const std::function<void(QJsonObject &)> &adjust = {})
{
    // The contract is copied out of the view, changed and inserted again at the end, because a
    // QJsonObject is a value: edits to the copy do not reach the view by themselves.
    FundState fund = fundViewIn(QStringLiteral("active"), today, kFundPageNow);
    QJsonObject contract = fund.view.value(u"contract").toObject();
    contract.insert(QStringLiteral("investedCents"), 500000);
    // Balance equal to investment means neither gain nor loss. Tests that need one of these
    // overwrite the balance through `adjust`.
    contract.insert(QStringLiteral("balanceCents"), 500000);
    contract.insert(QStringLiteral("minimumCents"), 300000);
    contract.insert(QStringLiteral("canTakeOut"), true);
    contract.insert(QStringLiteral("lockUntil"), QStringLiteral("2025-12-01"));
    contract.insert(QStringLiteral("bank"), QJsonObject{{QStringLiteral("name"), QStringLiteral("SOK DARA")},
                                                        {QStringLiteral("picture"), fundRecordId(900)}});
    // Runs after the defaults, so a test can replace or remove any of them. With no function given
    // the defaults stand.
    if (adjust)
        adjust(contract);
    fund.view.insert(QStringLiteral("contract"), contract);
    return fund;
}

// Clears the input first, so the text replaces whatever the step had filled in. Real key clicks
// are sent, which makes the step react as it does to a member typing. QVERIFY2 returns from this
// helper only, not from the test that called it.
void type(FundPageFixture &x, const QString &key, const QString &text)
{
    auto *input = x.find<QLineEdit>(key);
    QVERIFY2(input, qPrintable(key));
    input->clear();
    QTest::keyClicks(input, text);
}

// Gives "(none)" for a missing label, so a comparison fails with readable text instead of a null
// pointer.
QString valueAt(FundPageFixture &x, const QString &key)
{
    auto *value = x.find<DezText>(key);
    return value ? value->text() : QStringLiteral("(none)");
}

// A button that is not on the screen counts as one that does not react, so a negative check passes
// in both cases.
bool reacts(FundPageFixture &x, const QString &key)
{
    auto *button = x.find<FundButton>(key);
    return button && button->reacts();
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in `_data` adds.
// Rows carry what is typed and what must then be shown.
class PrivateFundMoneyStepsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { loadDezFonts(); }

    void addedAmountsAreChecked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("after");
        // Maximum and investment are doubles, as JSON numbers are. In the last row the maximum is
        // 3·2^61 and the investment −2^62, so the room between them is 5·2^61, about 1.15e19,
        // while a signed 64-bit integer ends near 9.22e18.
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("invested");
        QTest::newRow("99 cents") << QStringLiteral("0.99") << false << QStringLiteral("—") << 1e6 << 5e5;
        // The smallest amount taken: 100 cents on top of 500000 gives 500100, shown as $5,001.00.
        // The row above, at 99 cents, is refused and shows a dash.
        QTest::newRow("one dollar") << QStringLiteral("1") << true << QStringLiteral("$5,001.00") << 1e6 << 5e5;
        // The rules' maximum of $10,000 here, with $5,000 invested.
        QTest::newRow("up to the maximum") << QStringLiteral("5000") << true << QStringLiteral("$10,000.00") << 1e6 << 5e5;
        // 500001 cents on 500000 makes 1000001, one more than the maximum of 1000000. The row
        // before lands exactly on the maximum and is accepted, so the limit is inclusive.
        QTest::newRow("a cent over") << QStringLiteral("5000.01") << false << QStringLiteral("—") << 1e6 << 5e5;
        QTest::newRow("no amount") << QStringLiteral("1.2.3") << false << QStringLiteral("—") << 1e6 << 5e5;
        // The room left under the maximum is wider than 64 bits hold (the amounts arrive as the
        // server writes them, to 17 figures).
        QTest::newRow("a room past 64 bits") << QStringLiteral("1") << true << QStringLiteral("\u2212$46,116,860,184,273,879.00")
                                             << std::ldexp(3.0, 61) << -std::ldexp(1.0, 62);
    }

    void addedAmountsAreChecked()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, after);
        QFETCH(double, maximum);
        QFETCH(double, invested);
        FundState fund = contractOn(QStringLiteral("2026-01-01"), [invested](QJsonObject &contract) {
            contract.insert(QStringLiteral("investedCents"), invested);
        });
        // The rules sit beside the contract in the view, out of reach of `adjust`, so they are
        // changed here before the fixture takes the fund.
        QJsonObject rules = fund.view.value(u"rules").toObject();
        rules.insert(QStringLiteral("maximumCents"), maximum);
        fund.view.insert(QStringLiteral("rules"), rules);
        FundPageFixture x(std::move(fund));
        x.page->state()->go(FundStep::addMoney);
        x.settle();
        QCOMPARE(x.title(), QStringLiteral("Add money"));
        type(x, QStringLiteral("fund-add-amount"), typed);
        QCOMPARE(valueAt(x, QStringLiteral("fund-add-after")), after);
        // The help belongs to the FundField around the line edit, which is reached as the input's
        // parent.
        auto *field = qobject_cast<FundField *>(x.find<QLineEdit>(QStringLiteral("fund-add-amount"))->parentWidget());
        // On this step the help exists only while the amount is refused, so its mere presence is
        // the check.
        QCOMPARE(bool(field->helpText()), !valid);
        // The tick is given in every row, valid or not, so that the amount alone decides whether
        // the button reacts.
        x.tap(QStringLiteral("fund-add-tick"));
        QCOMPARE(reacts(x, QStringLiteral("fund-add-continue")), valid);
    }

    void addingShowsTheNewLimitAndDate()
    {
        // 31 January is chosen for the month arithmetic: three months later would be 31 April,
        // which does not exist, so the new date falls back to 30 April. The amount below is typed
        // with a thousands comma, which must be read as $1,000.
        FundPageFixture x(contractOn(QStringLiteral("2026-01-31")));
        x.page->state()->go(FundStep::addMoney);
        x.settle();
        type(x, QStringLiteral("fund-add-amount"), QStringLiteral("1,000"));
        // $6,000 invested less its 10%.
        QCOMPARE(valueAt(x, QStringLiteral("fund-add-limit")), QStringLiteral("$5,400.00"));
        const QString dates = x.find<FundWarn>(QStringLiteral("fund-add-dates"))->body()->text();
        QVERIFY2(dates.contains(QStringLiteral("Today your money can be taken out from 1 Dec 2025. After adding, from <b>30 Apr 2026</b>.")),
                 qPrintable(dates));
        // Nothing goes on without the tick.
        QVERIFY(!reacts(x, QStringLiteral("fund-add-continue")));
        x.tap(QStringLiteral("fund-add-tick"));
        QVERIFY(reacts(x, QStringLiteral("fund-add-continue")));
        x.tap(QStringLiteral("fund-add-continue"));
        x.settle();
        QCOMPARE(x.page->state()->step(), FundStep::addPayment);
        QCOMPARE(x.page->state()->addCents(), 100000);
        // Continuing only changes the step and keeps the amount in the state. A post is made
        // later, with the screenshot.
        QVERIFY(x.routes->state().posts.isEmpty());
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-pay-amount"))->text(), QStringLiteral("$1,000.00"));
    }

    void theAmountComesBackFromThePayment_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("typed");
        // The field drops the cents when they are zero, so 700 becomes "7", but otherwise writes
        // two figures: 750 becomes "7.50", and 705 keeps its inner zero as "7.05".
        QTest::newRow("whole") << qint64(700) << QStringLiteral("7");
        QTest::newRow("tenths") << qint64(750) << QStringLiteral("7.50");
        QTest::newRow("cents") << qint64(705) << QStringLiteral("7.05");
    }

    void theAmountComesBackFromThePayment()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, typed);
        FundPageFixture x(contractOn(QStringLiteral("2026-01-01")));
        // The amount is set before the step, because the payment screen reads it from the state
        // when it is built.
        x.page->state()->setAddCents(cents);
        x.page->state()->go(FundStep::addPayment);
        x.settle();
        x.tap(QStringLiteral("fund-back"));
        x.settle();
        QCOMPARE(x.page->state()->step(), FundStep::addMoney);
        QCOMPARE(x.find<QLineEdit>(QStringLiteral("fund-add-amount"))->text(), typed);
        // Only the amount comes back. The tick starts clear, so the member has to agree again
        // before going on.
        QVERIFY(!x.find<FundTick>(QStringLiteral("fund-add-tick"))->isChecked());
    }

    void anAdditionIsReportedWithItsScreenshot()
    {
        // Replaces the file chooser, which would otherwise open a window and wait for a person.
        setFundPicturePicker([] { return fundPagePicture(); });
        FundPageFixture x(contractOn(QStringLiteral("2026-01-01")));
        x.page->state()->setAddCents(12345);
        x.page->state()->go(FundStep::addPayment);
        x.settle();
        x.tap(QStringLiteral("fund-upload"));
        QTRY_COMPARE_WITH_TIMEOUT(x.routes->state().posts.size(), 1, 30000);
        x.settle();
        // An empty picker brings the file chooser back for whatever runs later in this process.
        setFundPicturePicker({});
        const QJsonObject sent = x.routes->state().posts.constFirst();
        // The kind tells an addition from the first transfer: the payment screen for additions
        // passes "add", the deposit screen "first".
        QCOMPARE(sent.value(u"kind").toString(), QStringLiteral("add"));
        QCOMPARE(sent.value(u"amountCents").toInteger(), 12345);
        QCOMPARE(sent.value(u"restart"), QJsonValue(true));
        // Back on the dashboard, the transfer waits for Kelvaro.
        QTRY_COMPARE(x.page->state()->step(), FundStep::main);
        QTRY_VERIFY(x.find(QStringLiteral("fund-pending-deposit")));
        QVERIFY(!reacts(x, QStringLiteral("fund-add")));
    }

    void takeOutAmountsAreChecked_data()
    {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stays");
        QTest::addColumn<bool>("valid");
        // At a gain the investment falls by the full amount taken: $5,000 less $1,000 stays
        // $4,000, though the balance is $6,000.
        QTest::newRow("part at a gain") << qint64(600000) << QStringLiteral("1000") << QStringLiteral("$4,000.00") << true;
        // Taking all $5,000 as a part would leave nothing invested, below the $3,000 minimum, so
        // the member has to choose All for this.
        QTest::newRow("the whole balance") << qint64(500000) << QStringLiteral("5000") << QStringLiteral("—") << false;
        // At a loss the invested amount falls in proportion: $1,000 of $4,000 leaves $3,750.
        QTest::newRow("part at a loss") << qint64(400000) << QStringLiteral("1000") << QStringLiteral("$3,750.00") << true;
        // At a loss $1,700 of $4,000 leaves 2300/4000 of the $5,000 investment, which is $2,875
        // and so under the $3,000 minimum.
        QTest::newRow("under the minimum") << qint64(400000) << QStringLiteral("1700") << QStringLiteral("—") << false;
        QTest::newRow("nothing") << qint64(400000) << QStringLiteral("0") << QStringLiteral("—") << false;
    }

    void takeOutAmountsAreChecked()
    {
        QFETCH(qint64, balance);
        QFETCH(QString, typed);
        QFETCH(QString, stays);
        QFETCH(bool, valid);
        FundPageFixture x(contractOn(QStringLiteral("2026-01-01"), [balance](QJsonObject &contract) {
            contract.insert(QStringLiteral("balanceCents"), double(balance));
        }));
        x.page->state()->go(FundStep::takeOut);
        x.settle();
        QCOMPARE(x.title(), QStringLiteral("Take money out"));
        // The locked alert is on the screen in both cases and only hidden here, so the test asks
        // for its hidden state and not for its absence.
        QVERIFY(x.find(QStringLiteral("fund-take-locked"))->isHidden());
        type(x, QStringLiteral("fund-take-amount"), typed);
        QCOMPARE(valueAt(x, QStringLiteral("fund-take-stays")), stays);
        QCOMPARE(reacts(x, QStringLiteral("fund-take-send")), valid);
        auto *field = qobject_cast<FundField *>(x.find<QLineEdit>(QStringLiteral("fund-take-amount"))->parentWidget());
        // Unlike on the add step, this help stays on screen for valid amounts too. A refused
        // amount only turns it into an error.
        QCOMPARE(field->helpText()->text(), QStringLiteral("At least $3,000 must stay invested, or choose All."));
        QCOMPARE(field->helpIsError(), !valid);
        // Three days after the contract's today, 1 January 2026. It is shown for refused amounts
        // as well.
        QCOMPARE(valueAt(x, QStringLiteral("fund-take-due")), QStringLiteral("Sun 4 Jan 2026"));
        if (!valid)
            return;
        x.tap(QStringLiteral("fund-take-send"));
        QTRY_COMPARE(x.routes->state().posts.size(), 1);
        const QJsonObject sent = x.routes->state().posts.constFirst();
        QCOMPARE(sent.value(u"action").toString(), QStringLiteral("take-out"));
        // Compared as a JSON value, not through toBool(), because a missing key would also read as
        // false there.
        QCOMPARE(sent.value(u"everything"), QJsonValue(false));
        // A fixed figure is enough, since both valid rows type 1000 dollars.
        QCOMPARE(sent.value(u"amountCents").toInteger(), 100000);
        x.settle();
        QTRY_COMPARE(x.page->state()->step(), FundStep::main);
        QTRY_VERIFY(x.find(QStringLiteral("fund-asked")));
    }

    void takingEverythingSendsNoAmount()
    {
        FundPageFixture x(contractOn(QStringLiteral("2026-01-01")));
        x.page->state()->go(FundStep::takeOut);
        x.settle();
        type(x, QStringLiteral("fund-take-amount"), QStringLiteral("12"));
        x.tap(QStringLiteral("fund-take-all"));
        // isVisibleTo() asks whether the field would show if the page did, so the result does not
        // depend on the test window being on screen.
        QVERIFY(!x.find(QStringLiteral("fund-take-amount"))->isVisibleTo(x.page.get()));
        QCOMPARE(valueAt(x, QStringLiteral("fund-take-stays")), QStringLiteral("$0.00"));
        QVERIFY(x.find<QPushButton>(QStringLiteral("fund-take-all"))->isChecked());
        // The typed text waits for Part.
        x.tap(QStringLiteral("fund-take-part"));
        QCOMPARE(x.find<QLineEdit>(QStringLiteral("fund-take-amount"))->text(), QStringLiteral("12"));
        x.tap(QStringLiteral("fund-take-all"));
        x.tap(QStringLiteral("fund-take-send"));
        QTRY_COMPARE(x.routes->state().posts.size(), 1);
        const QJsonObject sent = x.routes->state().posts.constFirst();
        QCOMPARE(sent.value(u"everything"), QJsonValue(true));
        // With everything taken, an amount must be absent altogether, including the 12 that is
        // still in the hidden field.
        QVERIFY(!sent.contains(u"amountCents"));
        x.settle();
        QTRY_VERIFY(x.find(QStringLiteral("fund-asked")));
    }

    void withoutABankQrNothingIsSent()
    {
        setFundPicturePicker([] { return fundPagePicture(); });
        FundPageFixture x(contractOn(QStringLiteral("2026-01-01"), [](QJsonObject &contract) {
            contract.remove(QStringLiteral("bank"));
        }));
        x.page->state()->go(FundStep::takeOut);
        x.settle();
        x.tap(QStringLiteral("fund-take-all"));
        QVERIFY(x.find(QStringLiteral("fund-bank-missing")));
        // All needs no typed amount, so the missing bank is the only thing that holds the button
        // back here.
        QVERIFY(!reacts(x, QStringLiteral("fund-take-send")));
        // The bank step comes back here, which then names the new QR.
        x.tap(QStringLiteral("fund-bank-change"));
        x.settle();
        QCOMPARE(x.page->state()->step(), FundStep::bank);
        type(x, QStringLiteral("fund-bank-name"), QStringLiteral("SOK DARA"));
        x.tap(QStringLiteral("fund-bank-pick"));
        QTRY_VERIFY_WITH_TIMEOUT(x.find(QStringLiteral("fund-bank-picked")), 30000);
        x.settle();
        setFundPicturePicker({});
        x.tap(QStringLiteral("fund-bank-save"));
        // The bank step goes back to the step that opened it, not to the main screen.
        QTRY_COMPARE(x.page->state()->step(), FundStep::takeOut);
        x.settle();
        QTRY_COMPARE(valueAt(x, QStringLiteral("fund-take-bank")), QStringLiteral("SOK DARA"));
        QVERIFY(!x.find(QStringLiteral("fund-bank-missing")));
    }

    void aLockedContractShowsTheFiguresButCannotSend()
    {
        FundPageFixture x(contractOn(QStringLiteral("2026-01-01"), [](QJsonObject &contract) {
            contract.insert(QStringLiteral("canTakeOut"), false);
            contract.insert(QStringLiteral("lockUntil"), QStringLiteral("2026-03-02"));
        }));
        x.page->state()->go(FundStep::takeOut);
        x.settle();
        auto *locked = x.find<FundAlert>(QStringLiteral("fund-take-locked"));
        QVERIFY(!locked->isHidden());
        QCOMPARE(locked->body()->text(), QStringLiteral("Money stays at least 3 months. You can ask from 2 Mar 2026."));
        type(x, QStringLiteral("fund-take-amount"), QStringLiteral("1000"));
        // A lock blocks only the sending. The member can still work out what would stay: $5,000
        // less $1,000.
        QCOMPARE(valueAt(x, QStringLiteral("fund-take-stays")), QStringLiteral("$4,000.00"));
        QVERIFY(!reacts(x, QStringLiteral("fund-take-send")));
    }

    void aRefusedRequestKeepsTheStep()
    {
        FundPageFixture x(contractOn(QStringLiteral("2026-01-01")));
        x.page->state()->go(FundStep::takeOut);
        x.settle();
        type(x, QStringLiteral("fund-take-amount"), QStringLiteral("1000"));
        // The 400 answers one post only, and its error text is what the page shows as the problem.
        x.f.server.routeOnce(QStringLiteral("POST"), kFundPagePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Ask again tomorrow.")}}, 400));
        x.tap(QStringLiteral("fund-take-send"));
        QTRY_VERIFY(x.find(QStringLiteral("fund-problem")));
        x.settle();
        QCOMPARE(x.page->state()->step(), FundStep::takeOut);
        // The typed amount survives the rebuild that brings the alert, because the page puts the
        // same step widget into the new screen.
        QCOMPARE(x.find<QLineEdit>(QStringLiteral("fund-take-amount"))->text(), QStringLiteral("1000"));
    }

    void kelvaroConfirmsTheFirstTransferAndTheDashboardOpens()
    {
        setFundPicturePicker([] { return fundPagePicture(); });
        // The fund begins in the deposit state, so the payment screen opens without a step being
        // set.
        FundState fund = fundViewIn(QStringLiteral("deposit"), QStringLiteral("2026-01-01"), kFundPageNow);
        fund.plays = true;
        fund.confirmAfterMs = 0;
        FundPageFixture x(std::move(fund));
        x.tap(QStringLiteral("fund-upload"));
        QTRY_COMPARE_WITH_TIMEOUT(x.routes->state().posts.size(), 1, 30000);
        x.settle();
        setFundPicturePicker({});
        // Nothing is tapped after the upload: the page has to reach the active state and swap the
        // payment screen for the dashboard on its own.
        QTRY_COMPARE(x.page->state()->view()->state, QStringLiteral("active"));
        QTRY_VERIFY(x.find(QStringLiteral("fund-dashboard")));
        QVERIFY(x.find(QStringLiteral("fund-bars")));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated .moc must be included here
// for the slots to be found.
DEZ_TEST_MAIN(PrivateFundMoneyStepsTest)
#include "private_fund_money_steps_test.moc"
