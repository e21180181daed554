/*
 * Checks what the fund screens show of a contract's past: the ended-contract screen, deposit and
 * money-entry rows, result colours and month labels. Tests of the ended screen take the JSON view
 * from endedFund, change it through a callback, hand it to a page fixture and look widgets up by
 * object name or row label. Row tests build one widget straight from a plain record instead. A
 * slot ending in _data fills the table for the slot of the same name, which Qt Test then runs once
 * per row.
 */
#include "kelvaro_workspace/ui/fund/fund_history.h"

#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "testing/fund_page_fixture.h"
#include "kelvaro_workspace/ui/fund/fund_sections.h"
#include "kelvaro_workspace/ui/fund/fund_test_paint.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QVBoxLayout>

using namespace dez;
using namespace dez::fund_test;

namespace {

// Milliseconds since the epoch, as a double because JSON numbers are doubles. The value is far
// below 2^53, so the cast back to qint64 in the row tests loses nothing.
constexpr double kDecember12 = 1765501200000.0; // 12 Dec 2025, 08:00 at UTC+7

// A payout that is already paid. They share one paid moment, so only id, kind and amount tell two
// of them apart.
QJsonObject endedPayout(int id, const QString &kind, qint64 cents)
{
    return QJsonObject{{QStringLiteral("id"), fundRecordId(id)},
                       {QStringLiteral("kind"), kind},
                       {QStringLiteral("status"), QStringLiteral("paid")},
                       {QStringLiteral("amountCents"), double(cents)},
                       {QStringLiteral("paidAt"), kDecember12}};
}

// The view of a contract that ran from 1 Sep to 12 Dec 2025, with $5,000.00 invested and a balance
// of 0. The callback runs after these defaults are set, so a test can overwrite them or add keys
// to the contract or to the view around it.
FundState endedFund(const std::function<void(QJsonObject &contract, QJsonObject &view)> &adjust)
{
    FundState fund = fundViewIn(QStringLiteral("ended"), QStringLiteral("2026-01-01"), kFundPageNow);
    QJsonObject contract = fund.view.value(u"contract").toObject();
    contract.insert(QStringLiteral("investedCents"), 500000);
    contract.insert(QStringLiteral("balanceCents"), 0);
    contract.insert(QStringLiteral("paidCents"), 12000);
    contract.insert(QStringLiteral("startedOn"), QStringLiteral("2025-09-01"));
    contract.insert(QStringLiteral("endedOn"), QStringLiteral("2025-12-12"));
    adjust(contract, fund.view);
    // QJsonObject holds values, so the contract changed above is a copy and reaches the view only
    // through this insert. For the same reason a "contract" that the callback puts into the view
    // itself is overwritten here.
    fund.view.insert(QStringLiteral("contract"), contract);
    return fund;
}

// Finds a value by the label beside it, taking the first row that matches. A missing row gives
// "(none)", so the comparison fails with a readable text instead of ending in a null pointer.
QString valueOf(QWidget *screen, const QString &label)
{
    for (FundKv *row : screen->findChildren<FundKv *>())
        if (row->labelText()->text() == label)
            return row->valueText()->text();
    return QStringLiteral("(none)");
}

} // namespace

class FundHistoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the fonts are loaded by the time
    // a widget measures its text.
    void initTestCase() { loadDezFonts(); }

    void endReasons_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("loss limit") << QStringLiteral("loss_limit")
                                    << QStringLiteral("The loss passed 10% of your invested amount ($5,000.00), so the contract "
                                                      "ended as the terms say.");
        QTest::newRow("exit") << QStringLiteral("exit") << QStringLiteral("You took all of the money out, so the contract ended.");
        QTest::newRow("owner") << QStringLiteral("owner") << QStringLiteral("The contract was ended by Kelvaro.");
        // A reason the screen does not know and a reason that is absent must both end in the
        // neutral sentence.
        QTest::newRow("unknown") << QStringLiteral("weather") << QStringLiteral("This contract has ended.");
        QTest::newRow("none") << QString() << QStringLiteral("This contract has ended.");
    }

    void endReasons()
    {
        QFETCH(QString, reason);
        QFETCH(QString, sentence);
        FundPageFixture x(endedFund([&](QJsonObject &contract, QJsonObject &) {
            // The empty row leaves the key out altogether, which makes it a contract without a
            // reason rather than one whose reason is an empty text.
            if (!reason.isEmpty())
                contract.insert(QStringLiteral("endReason"), reason);
            // Equal to the investedCents that endedFund sets, so the $5,000.00 of the loss
            // sentence holds whichever of the two is read.
            contract.insert(QStringLiteral("endedInvestedCents"), 500000);
        }));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-ended-reason"))->text(), sentence);
    }

    // None of the payouts has the kind "return". The withdrawal of 480000 cents, equal to the
    // balance at the end, has to stand in for it, while the profit and the small withdrawal remain
    // ordinary payouts.
    void anExitWithoutAReturnShowsTheTakeOutAsReturned()
    {
        FundPageFixture x(endedFund([](QJsonObject &contract, QJsonObject &view) {
            contract.insert(QStringLiteral("endReason"), QStringLiteral("exit"));
            contract.insert(QStringLiteral("endedBalanceCents"), 480000);
            view.insert(QStringLiteral("payouts"), QJsonArray{endedPayout(70, QStringLiteral("profit"), 3000),
                                                              endedPayout(71, QStringLiteral("withdrawal"), 480000),
                                                              endedPayout(72, QStringLiteral("withdrawal"), 1000)});
        }));
        QWidget *returned = x.find(QStringLiteral("fund-returned"));
        QVERIFY(returned);
        QVERIFY(returned->findChild<QWidget *>(QStringLiteral("fund-payout-") + fundRecordId(71)));
        QWidget *others = x.find(QStringLiteral("fund-payouts"));
        // The payout shown as returned must not be listed a second time among the others, or the
        // member would seem to have received it twice.
        QVERIFY(!others->findChild<QWidget *>(QStringLiteral("fund-payout-") + fundRecordId(71)));
        QVERIFY(others->findChild<QWidget *>(QStringLiteral("fund-payout-") + fundRecordId(72)));
        // This amount cannot come from balanceCents, which endedFund sets to 0.
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-ended-balance"))->text(), QStringLiteral("$4,800.00"));
        QCOMPARE(valueOf(x.page->screen(), QStringLiteral("Returned at the end")), QStringLiteral("$4,800.00"));
        // No confirmed transfer: what was invested at the end is what was put in.
        QCOMPARE(valueOf(x.page->screen(), QStringLiteral("Money you put in")), QStringLiteral("$5,000.00"));
        // The figure is the contract's own paidCents, 12000, and not a sum over the listed profit
        // payouts, which would give $30.00 here.
        QCOMPARE(valueOf(x.page->screen(), QStringLiteral("Profit paid to you")), QStringLiteral("$120.00"));
    }

    // The counterpart of the exit test: an ended contract with transfers but without nights or
    // payouts, where the sections with nothing to show must be absent rather than empty.
    void theEndedScreenLeavesOutWhatItHasNot()
    {
        FundPageFixture x(endedFund([](QJsonObject &contract, QJsonObject &view) {
            contract.insert(QStringLiteral("endReason"), QStringLiteral("owner"));
            view.insert(QStringLiteral("deposits"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")},
                                                                           {QStringLiteral("status"), QStringLiteral("confirmed")},
                                                                           {QStringLiteral("amountCents"), 400000},
                                                                           {QStringLiteral("createdAt"), kDecember12}},
                                                               QJsonObject{{QStringLiteral("id"), QStringLiteral("d2")},
                                                                           {QStringLiteral("status"), QStringLiteral("rejected")},
                                                                           {QStringLiteral("amountCents"), 900000},
                                                                           {QStringLiteral("createdAt"), kDecember12}}});
        }));
        // No nights, no payouts: neither section; the balance at the end stands for what was returned.
        QVERIFY(!x.find(QStringLiteral("fund-nights")));
        QVERIFY(!x.find(QStringLiteral("fund-payouts")));
        QVERIFY(!x.find(QStringLiteral("fund-returned")));
        QCOMPARE(valueOf(x.page->screen(), QStringLiteral("Returned at the end")), QStringLiteral("$0.00"));
        // Only the confirmed transfer counts: 400000 cents, without the 900000 of the rejected
        // one. It also goes before the contract's investedCents, which would read $5,000.00.
        QCOMPARE(valueOf(x.page->screen(), QStringLiteral("Money you put in")), QStringLiteral("$4,000.00"));
        // The line is expected in capitals, so the wanted text is raised too. Days have no leading
        // zero: 2025-09-01 reads as 1 Sep 2025.
        QVERIFY(x.shows(QStringLiteral("Private fund · 1 Sep 2025 to 12 Dec 2025").toUpper()));
        x.tap(QStringLiteral("fund-apply-again"));
        // The button has to lead from the ended contract back to the first step, so the page's
        // state is checked and not just the tap.
        QCOMPARE(x.page->state()->step(), FundStep::apply);
    }

    // Today is 2026-01-01 in each run. A start day after today adds "takes part from", while a
    // start day equal to today adds nothing. For a refused transfer the note takes the place of
    // the words "not confirmed".
    void depositRows_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("countsFrom");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("pill");
        QTest::newRow("refused, no note") << QStringLiteral("rejected") << QString() << QString()
                                          << QStringLiteral("Fri 12 Dec 2025 · not confirmed") << QStringLiteral("Not confirmed");
        QTest::newRow("refused with a note") << QStringLiteral("rejected") << QStringLiteral("Wrong amount") << QString()
                                             << QStringLiteral("Fri 12 Dec 2025 · Wrong amount") << QStringLiteral("Not confirmed");
        QTest::newRow("waiting, counts later") << QStringLiteral("waiting") << QString() << QStringLiteral("2026-01-02")
                                               << QStringLiteral("Fri 12 Dec 2025 · takes part from Fri 2 Jan") << QStringLiteral("Waiting");
        QTest::newRow("counts from today") << QStringLiteral("confirmed") << QString() << QStringLiteral("2026-01-01")
                                           << QStringLiteral("Fri 12 Dec 2025") << QStringLiteral("Received");
    }

    void depositRows()
    {
        QFETCH(QString, status);
        QFETCH(QString, note);
        QFETCH(QString, countsFrom);
        QFETCH(QString, subtitle);
        QFETCH(QString, pill);
        FundPageFixture x(QStringLiteral("ended"));
        FundDeposit deposit;
        deposit.id = QStringLiteral("d");
        deposit.status = status;
        deposit.note = note;
        deposit.amountCents = 100;
        deposit.createdAt = qint64(kDecember12);
        // An empty column leaves the field untouched, so the row gets a deposit whose start day
        // was never set.
        if (!countsFrom.isEmpty())
            deposit.countsFrom = countsFrom;
        // The row has no parent, so the unique_ptr owns it. It is declared after the fixture and
        // is therefore destroyed before the page it was made with.
        std::unique_ptr<QWidget> row(fundDepositRow(x.page.get(), deposit, QStringLiteral("2026-01-01")));
        auto *line = qobject_cast<FundRow *>(row.get());
        QCOMPARE(line->subtitleText()->text(), subtitle);
        QCOMPARE(line->findChild<FundPill *>()->label()->text(), pill);
        // Without a picture there is nothing to open.
        QVERIFY(!line->tappable());
    }

    // The day comes from the date if there is one, else from the moment in "at", and with neither
    // a dash stands in its place. Negative amounts use the minus sign U+2212 that fundMoney
    // writes, not a hyphen, so the expected texts must use it too.
    void entries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("date");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("correction up") << QStringLiteral("correction") << qint64(1240) << QStringLiteral("2025-12-12") << qint64(0)
                                       << QStringLiteral("Correction · +$12.40") << QStringLiteral("Fri 12 Dec 2025 · note · Balance after \u2212$5.00")
                                       << true;
        QTest::newRow("correction of nothing") << QStringLiteral("correction") << qint64(0) << QString() << qint64(0)
                                               << QStringLiteral("Correction · $0.00") << QStringLiteral("— · note · Balance after \u2212$5.00")
                                               << false;
        // A take-out is negative but is no loss, so its title keeps the body colour.
        QTest::newRow("taken out, day from the moment") << QStringLiteral("withdrawal") << qint64(-300) << QString()
                                                        << qint64(kDecember12) << QStringLiteral("Money taken out · \u2212$3.00")
                                                        << QStringLiteral("Fri 12 Dec 2025 · note · Balance after \u2212$5.00") << false;
    }

    void entries()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, cents);
        QFETCH(QString, date);
        QFETCH(qint64, at);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, coloured);
        FundEntry entry;
        entry.kind = kind;
        entry.note = QStringLiteral("note");
        entry.amountCents = cents;
        entry.balanceAfterCents = -500;
        entry.at = at;
        if (!date.isEmpty())
            entry.date = date;
        std::unique_ptr<QWidget> section(fundEntries({entry}));
        auto *row = section->findChild<FundRow *>();
        QCOMPARE(row->titleText()->text(), title);
        QCOMPARE(row->subtitleText()->text(), subtitle);
        // Compares with the body colour of the row's own theme instead of a fixed green or red, so
        // the check does not depend on which theme is in force.
        QCOMPARE(row->titleText()->resolvedColour() != dezThemeOf(row).textColour(), coloured);
    }

    // The nights' list and the money entries are made before they have a parent; the window they
    // land in gives the colours of their results.
    void resultsPaintTheThemeOfTheirWindow_data()
    {
        QTest::addColumn<bool>("night");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<quint32>("ink");
        // The wanted inks are the text colours of the dark gain and loss pairs in
        // FundPill::colors. A light-theme green or red would show that the colour was settled
        // before the widget reached its window.
        QTest::newRow("a night's gain") << true << qint64(1240) << 0xFF68CABCu;
        QTest::newRow("a night's loss") << true << qint64(-1240) << 0xFFFF94A5u;
        QTest::newRow("a correction up") << false << qint64(1240) << 0xFF68CABCu;
        QTest::newRow("a correction down") << false << qint64(-1240) << 0xFFFF94A5u;
    }

    void resultsPaintTheThemeOfTheirWindow()
    {
        QFETCH(bool, night);
        QFETCH(qint64, cents);
        QFETCH(quint32, ink);
        QWidget window;
        // The theme sits on the window alone. The widget below is made without a parent and cannot
        // know of it until the layout takes it in.
        installDezTheme(&window, dezTheme(true, true));
        window.resize(600, 400);
        QWidget *made = nullptr;
        DezText *result = nullptr;
        if (night) {
            FundView view;
            view.today = QStringLiteral("2026-01-01");
            FundNight one;
            one.date = QStringLiteral("2025-12-12");
            // The sign of the basis points follows that of the cents, so the percentage and the
            // colour tell the same story.
            one.bps = cents > 0 ? 25 : -25;
            one.resultCents = cents;
            view.nights.append(one);
            made = new FundNights(nullptr, view);
            // The result is recognised by its percent sign, and the view holds a single night to
            // look through.
            for (DezText *text : made->findChildren<DezText *>())
                if (text->text().contains(u'%'))
                    result = text;
        } else {
            FundEntry entry;
            entry.kind = QStringLiteral("correction");
            entry.amountCents = cents;
            entry.date = QStringLiteral("2025-12-12");
            made = fundEntries({entry});
            // For a money entry the amount is part of the row's title, so the title carries the
            // colour.
            result = made->findChild<FundRow *>()->titleText();
        }
        // In the night branch the search may find nothing, and the steps below need a text to look
        // at.
        QVERIFY(result);
        (new QVBoxLayout(&window))->addWidget(made);
        window.show();
        // The colour is judged as painted, and painting needs an exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor shown = test::inkOf(result);
        QVERIFY2(test::nearColour(shown, argb(ink)),
                 qPrintable(shown.name() + QStringLiteral(" painted, ") + argb(ink).name() + QStringLiteral(" wanted")));
    }

    // Deposits and fees drop out. Comparing whole lists also checks that the remaining kinds keep
    // their order.
    void otherEntriesLeaveOutTheRest()
    {
        FundView view;
        for (const char *kind : {"deposit", "correction", "fee", "withdrawal", "return"})
            view.entries.append(FundEntry{QString::fromLatin1(kind)});
        QStringList kinds;
        for (const FundEntry &entry : fundOtherEntries(view))
            kinds.append(entry.kind);
        QCOMPARE(kinds, (QStringList{QStringLiteral("correction"), QStringLiteral("withdrawal"), QStringLiteral("return")}));
    }

    void monthNames_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("label");
        QTest::newRow("this year") << QStringLiteral("2026-01") << QStringLiteral("January");
        QTest::newRow("another year") << QStringLiteral("2025-12") << QStringLiteral("December 2025");
        // There is no month 13, so the text comes back as it was given rather than as an empty or
        // wrong name.
        QTest::newRow("no month") << QStringLiteral("2025-13") << QStringLiteral("2025-13");
    }

    void monthNames()
    {
        QFETCH(QString, month);
        QFETCH(QString, label);
        // Today is fixed in 2026, which is why January stands alone and December carries its year.
        QCOMPARE(fundMonthLabel(month, QStringLiteral("2026-01-01")), label);
    }
};

// The include after this line brings in the meta-object code of the test class. It is needed
// because a class with Q_OBJECT is defined in a source file, and without it the program does not
// link.
DEZ_TEST_MAIN(FundHistoryTest)
#include "fund_history_test.moc"
