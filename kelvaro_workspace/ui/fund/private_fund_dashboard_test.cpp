/*
 * Checks the dashboard of a running contract by feeding it JSON-shaped fund views and reading back
 * the widgets built from them. Most tests change a view through a callback, hand it to a page
 * fixture, look widgets up by object name and compare their text, geometry or state. Where a tap
 * matters, the test follows it into the page's state or the requests posted to the fixture's
 * routes. Two tests call plain functions on bar geometry and bar order, and another does so for
 * the words of a night. Layout tests first have to bring a widget to an exact width, because the
 * page adds space of its own around it.
 */
#include "kelvaro_workspace/ui/fund/private_fund_dashboard.h"

#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_history.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "testing/fund_page_fixture.h"
#include "kelvaro_workspace/ui/fund/fund_sections.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QMenu>
#include <QScrollArea>

#include <cmath>

using namespace dez;
using namespace dez::fund_test;

namespace {

// The history is written before `adjust` runs, so whatever a test inserts replaces the generated
// entry of that key. With the order reversed, a test's own `nights` or `payouts` could be
// overwritten by the generated ones.
FundState runningFund(int nights, const std::function<void(QJsonObject &)> &adjust = {})
{
    FundState fund = fundViewIn(QStringLiteral("active"), QStringLiteral("2026-01-01"), kFundPageNow);
    fundRunHistory(fund, nights);
    if (adjust)
        adjust(fund.view);
    return fund;
}

// `toObject()` returns a copy, so the changed contract has to be inserted back or the edit is
// lost. Passing `QJsonValue::Undefined` takes the key out, which is how a test shows a contract
// that lacks an optional term.
void setContract(QJsonObject &view, const QString &key, const QJsonValue &value)
{
    QJsonObject contract = view.value(u"contract").toObject();
    if (value.isUndefined())
        contract.remove(key);
    else
        contract.insert(key, value);
    view.insert(QStringLiteral("contract"), contract);
}

// Amounts are in cents and `bps` in hundredths of a percent, so 40 reads as 0.40%. The balance is
// the same $25,000.00 whatever the result, so nights made here don't add up to a running balance
// and shouldn't be used to test one.
QJsonObject night(const QString &date, qint64 bps, qint64 result, qint64 fee = 0, qint64 payout = 0, const QString &note = {})
{
    return QJsonObject{{QStringLiteral("date"), date},         {QStringLiteral("bps"), double(bps)},
                       {QStringLiteral("resultCents"), double(result)}, {QStringLiteral("feeCents"), double(fee)},
                       {QStringLiteral("payoutCents"), double(payout)}, {QStringLiteral("balanceAfterCents"), 2500000},
                       {QStringLiteral("note"), note}};
}

// The amount and report date are fixed, so payouts made here differ only by id, status, kind and
// proof. The date 2025-12-30 is also the one tests give a night that should belong to the payout.
QJsonObject payout(int id, const QString &status, const QString &kind = QStringLiteral("profit"), bool picture = true)
{
    QJsonObject item{{QStringLiteral("id"), fundRecordId(id)},
                     {QStringLiteral("kind"), kind},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("amountCents"), 1200},
                     {QStringLiteral("reportDate"), QStringLiteral("2025-12-30")}};
    // Only a paid record carries a payment time and, if wanted, a picture. For another status the
    // `picture` argument has no effect.
    if (status == u"paid") {
        item.insert(QStringLiteral("paidAt"), 1767139200000.0);
        if (picture)
            item.insert(QStringLiteral("picture"), fundRecordId(900));
    }
    return item;
}

// The widget's top left in the coordinates of another.
QPoint placeIn(const QWidget *widget, const QWidget *in)
{
    // `mapTo` needs `in` to be an ancestor of `widget`, so two siblings are compared by mapping
    // both into a common parent such as the dashboard or the hero.
    return widget->mapTo(in, QPoint(0, 0));
}

} // namespace

class PrivateFundDashboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once ahead of the other tests. Several of them compare text-dependent widths and size
    // hints, so the fonts must be there before the first page is laid out.
    void initTestCase() { loadDezFonts(); }

    void barsMeetTheLineAtTheSameScale_data()
    {
        // The expected rectangles are for a canvas of 100 by 58. Two bars of 47.5 with a gap of 5
        // fill the width, so the second starts at 52.5. Below the line there are 58 - 35.96 - 2 =
        // 20.04 px to use, and a loss of 50 against a largest value of 100 takes 20.04 * 0.5 =
        // 10.02 of them.
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<QList<QRectF>>("bars");
        // Zero line at 35.96 of 58: the gain reaches 2 px from the top, the loss half the room below.
        QTest::newRow("loss and gain") << QList<qint64>{-50, 100}
                                       << QList<QRectF>{QRectF(0, 35.96, 47.5, 10.02), QRectF(52.5, 2, 47.5, 33.96)};
        // With a largest value of 0 there is no scale to divide by. A flat night still gets the
        // least height of 3 px and counts as a gain, so it stands on the line: 35.96 - 3 = 32.96.
        QTest::newRow("all flat") << QList<qint64>{0, 0}
                                  << QList<QRectF>{QRectF(0, 32.96, 47.5, 3), QRectF(52.5, 32.96, 47.5, 3)};
        // To scale, the loss would be 20.04 / 1000, about 0.02 px, and could not be seen. The
        // least height applies downwards too, so the bar still starts at the line.
        QTest::newRow("a tiny loss keeps 3 px") << QList<qint64>{1000, -1}
                                                << QList<QRectF>{QRectF(0, 2, 47.5, 33.96), QRectF(52.5, 35.96, 47.5, 3)};
        QTest::newRow("none") << QList<qint64>{} << QList<QRectF>{};
    }

    void barsMeetTheLineAtTheSameScale()
    {
        QFETCH(QList<qint64>, values);
        QFETCH(QList<QRectF>, bars);
        const QList<QRectF> drawn = FundBars::barsIn(values, QSizeF(100, 58));
        // The count is compared first because the loop indexes `drawn` by the size of `bars`; a
        // shorter result would otherwise be read past its end.
        QCOMPARE(drawn.size(), bars.size());
        for (qsizetype i = 0; i < bars.size(); ++i) {
            // Edges are compared within 1e-9 because products such as 0.62 * 58 are not exact in
            // floating point.
            QVERIFY2(qAbs(drawn[i].top() - bars[i].top()) < 1e-9 && qAbs(drawn[i].height() - bars[i].height()) < 1e-9
                         && qAbs(drawn[i].left() - bars[i].left()) < 1e-9 && qAbs(drawn[i].width() - bars[i].width()) < 1e-9,
                     qPrintable(QStringLiteral("bar %1").arg(i)));
        }
    }

    void barsShowTheNewestNightsOldestFirst()
    {
        QList<FundNight> nights;
        // The nights go in newest first, as the view holds them: 3, 2, 1. Asking for 2 takes 3 and
        // 2 and turns them round to 2, 3, while asking for 30 gives the three there are, without
        // padding.
        for (int bps : {3, 2, 1})
            nights.append(FundNight{QStringLiteral("2025-12-0") + QString::number(bps), {}, bps});
        QCOMPARE(fundBarValues(nights, 2), (QList<qint64>{2, 3}));
        QCOMPARE(fundBarValues(nights, 30), (QList<qint64>{1, 2, 3}));
    }

    void theLastNightStandsBesideTheHeroFrom980_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside");
        QTest::newRow("979") << 979 << false;
        QTest::newRow("980") << 980 << true;
    }

    void theLastNightStandsBesideTheHeroFrom980()
    {
        QFETCH(int, width);
        QFETCH(bool, beside);
        FundPageFixture x(runningFund(8));
        auto *dashboard = x.find<FundWidthSwitch>(QStringLiteral("fund-dashboard"));
        QVERIFY(dashboard);
        // The page's own margins and scroll bar lie around the dashboard: the page is widened
        // until the dashboard itself has the width.
        for (int tries = 0; tries < 8 && dashboard->width() != width; ++tries) {
            x.page->resize(x.page->width() + width - dashboard->width(), 900);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(dashboard->width(), width);
        QCOMPARE(dashboard->wide(), beside);
        QTRY_VERIFY(x.find(QStringLiteral("fund-last-night")));
        QWidget *hero = x.find(QStringLiteral("fund-hero"));
        QWidget *last = x.find(QStringLiteral("fund-last-night"));
        QWidget *nights = x.find(QStringLiteral("fund-nights"));
        QWidget *bank = x.find(QStringLiteral("fund-bank-card"));
        // Geometry is only worth reading once both cards are visible, since a widget not yet laid
        // out still reports its old place and size.
        QTRY_VERIFY(last->isVisible() && hero->isVisible());
        const QPoint heroAt = placeIn(hero, dashboard);
        const QPoint lastAt = placeIn(last, dashboard);
        if (beside) {
            // The side column has a fixed 372 px and a gap of 14, which at 980 leaves at most 594
            // for the hero. Equal tops show that the two cards share a row.
            QCOMPARE(lastAt.y(), heroAt.y());
            QCOMPARE(last->width(), 372);
            QCOMPARE(lastAt.x(), heroAt.x() + hero->width() + 14);
            // The side column stands beside the reports.
            QCOMPARE(bank->width(), 372);
            QCOMPARE(placeIn(bank, dashboard).x(), lastAt.x());
            // The reports must begin above the bank card's lower edge. Together with the equal
            // left edges checked just before, this tells a column at the side from a card placed
            // further down the page.
            QCOMPARE(placeIn(nights, dashboard).y() < placeIn(bank, dashboard).y() + bank->height(), true);
        } else {
            QVERIFY(lastAt.y() > heroAt.y() + hero->height());
            // Stacked, the card has to fill the dashboard, so the fixed width of the side column
            // must not be left on it.
            QCOMPARE(last->width(), width);
            QVERIFY(placeIn(bank, dashboard).y() > placeIn(nights, dashboard).y() + nights->height());
        }
    }

    void theHeroStandsSideBySideFromACardOf560_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("559") << 559 << false;
        QTest::newRow("560") << 560 << true;
    }

    void theHeroStandsSideBySideFromACardOf560()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        // The page starts at 700, near the width wanted for the card, so that few passes are
        // needed to reach 559 or 560. These two widths lie on either side of the switch and pin it
        // to the pixel.
        FundPageFixture x(runningFund(8), QSize(700, 900));
        QWidget *hero = x.find(QStringLiteral("fund-hero"));
        auto *inner = x.find<FundWidthSwitch>(QStringLiteral("fund-hero-inner"));
        QVERIFY(hero && inner);
        // The page's margins and scroll bar lie around the card: the page is narrowed until the
        // card itself has the width. The card's own width decides, whatever its inset.
        for (int tries = 0; tries < 8 && hero->width() != width; ++tries) {
            x.page->resize(x.page->width() + width - hero->width(), 900);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(hero->width(), width);
        // Polled rather than read once, because the arrangement follows from the inner widget's
        // own resize, which can come after the card has its width.
        QTRY_COMPARE(inner->wide(), wide);
    }

    void theHeroTopLineKeepsItsGapsAndWrapsOnlyWhenNeeded_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide page") << 1200;
        // A width of 0 is a marker, not a size: the page then opens at 700 and is resized until
        // the card measures 560, the narrowest at which the hero stands side by side.
        QTest::newRow("card of 560") << 0;
        QTest::newRow("narrow page") << 700;
    }

    void theHeroTopLineKeepsItsGapsAndWrapsOnlyWhenNeeded()
    {
        QFETCH(int, width);
        FundPageFixture x(runningFund(8), QSize(width ? width : 700, 900));
        QWidget *hero = x.find(QStringLiteral("fund-hero"));
        if (!width) {
            for (int tries = 0; tries < 8 && hero->width() != 560; ++tries) {
                x.page->resize(x.page->width() + 560 - hero->width(), 900);
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            QTRY_COMPARE(hero->width(), 560);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QWidget *add = x.find(QStringLiteral("fund-add"));
        QWidget *take = x.find(QStringLiteral("fund-take"));
        QWidget *refresh = x.find(QStringLiteral("fund-refresh"));
        QWidget *active = nullptr;
        // Leaves `active` at the last pill found in the hero. A further pill added to the hero
        // after this one would be measured instead, and the line arithmetic below would be wrong.
        for (auto *pill : hero->findChildren<FundPill *>())
            active = pill;
        QVERIFY(add && take && refresh && active);
        const QPoint addAt = placeIn(add, hero), takeAt = placeIn(take, hero), refreshAt = placeIn(refresh, hero);
        // The gaps are measured from the right edge of one button to the left edge of the next, so
        // they hold whatever width the labels take.
        QCOMPARE(takeAt.x() - (addAt.x() + add->width()), 8);
        QCOMPARE(refreshAt.x() - (takeAt.x() + take->width()), 4);
        // Nothing of the line is squeezed, nor leaves the card.
        for (QWidget *item : {add, take, active, static_cast<QWidget *>(hero->findChild<FundEyebrow *>())})
            QVERIFY2(item->width() >= item->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 < %2").arg(item->width()).arg(item->sizeHint().width())));
        QVERIFY2(refreshAt.x() + refresh->width() <= hero->width(),
                 qPrintable(QString::number(refreshAt.x() + refresh->width())));
        // The buttons share the line with the eyebrow exactly when both groups fit on it.
        const QMarginsF inset = static_cast<FundCard *>(hero)->inset();
        // The width left for content once the card's inset is taken off both sides. The cast above
        // relies on the hero being a `FundCard`.
        const int inner = hero->width() - int(std::lround(inset.left() + inset.right()));
        const int activeRight = placeIn(active, hero).x() + active->width() - int(std::lround(inset.left()));
        // The room one line would take: the end of the left group, a gap of at least 12, then the
        // span from the first button to the refresh button. If the left group ended at 250 and the
        // buttons spanned 280, 542 would be needed; a content width of 540 would wrap them and 542
        // would not.
        const int needed = activeRight + 12 + (refreshAt.x() + refresh->width() - addAt.x());
        // The buttons count as being on the line if they start above the pill's lower edge.
        // Wrapped, they start below it. The check runs both ways, so wrapping too early fails as
        // well as wrapping too late.
        const bool oneLine = addAt.y() < placeIn(active, hero).y() + active->height();
        QVERIFY2(oneLine == (needed <= inner), qPrintable(QStringLiteral("%1 of %2").arg(needed).arg(inner)));
    }

    void aNarrowedDashboardGivesTheLastNightItsWidthBack()
    {
        FundPageFixture x(runningFund(8), QSize(1200, 900));
        auto *dashboard = x.find<FundWidthSwitch>(QStringLiteral("fund-dashboard"));
        QTRY_VERIFY(dashboard->wide());
        // Starts wide, so the card has already been given its 372 px when the page shrinks. A page
        // opened narrow would not show whether that width is released again.
        x.page->resize(700, 900);
        QTRY_VERIFY(!dashboard->wide());
        QWidget *last = x.find(QStringLiteral("fund-last-night"));
        QTRY_COMPARE(last->width(), dashboard->width());
    }

    void heroFigures_data()
    {
        QTest::addColumn<bool>("endsUnder");
        QTest::addColumn<int>("figures");
        QTest::newRow("with the loss limit") << true << 4;
        QTest::newRow("without") << false << 3;
    }

    void heroFigures()
    {
        QFETCH(bool, endsUnder);
        QFETCH(int, figures);
        FundPageFixture x(runningFund(5, [endsUnder](QJsonObject &view) {
            // The key is removed rather than set to 0, since a limit of zero would still be a term
            // of the contract.
            if (!endsUnder)
                setContract(view, QStringLiteral("endsUnderCents"), QJsonValue::Undefined);
        }));
        int found = 0;
        // Figures are named from 0 upwards without gaps, so the first name not found is also their
        // number.
        while (x.find(QStringLiteral("fund-figure-") + QString::number(found)))
            ++found;
        QCOMPARE(found, figures);
    }

    // Two server amounts whose sum passes what 64 bits hold: the sum is held at the edge.
    void profitSoFarHoldsToTheRange()
    {
        FundPageFixture x(runningFund(1, [](QJsonObject &view) {
            // Both amounts are 2^62, which a double holds exactly. Their sum, 2^63, is one more
            // than the largest `qint64`, 9223372036854775807, and a plain addition would overflow.
            setContract(view, QStringLiteral("profitCents"), std::ldexp(1.0, 62));
            setContract(view, QStringLiteral("feeCents"), std::ldexp(1.0, 62));
        }));
        QString shown;
        // If no row has this label, `shown` stays empty and the comparison fails, so a renamed row
        // cannot pass unnoticed. The last two digits of the largest value are the cents, hence the
        // .07.
        for (FundKv *row : x.page->screen()->findChildren<FundKv *>())
            if (row->labelText()->text() == u"Profit so far")
                shown = row->valueText()->text();
        QCOMPARE(shown, QStringLiteral("+$92,233,720,368,547,758.07"));
    }

    void noNightsYet()
    {
        // Given only a status, the fixture has no nights to show. The bars and the last-night line
        // must then be absent altogether, not drawn empty, and the reports show their empty state
        // without a month chooser.
        FundPageFixture x(QStringLiteral("active"));
        QVERIFY(!x.find(QStringLiteral("fund-bars")));
        QVERIFY(!x.find(QStringLiteral("fund-last-line")));
        QVERIFY(x.shows(QStringLiteral("No report yet")));
        QVERIFY(x.find(QStringLiteral("fund-nights-empty")));
        QVERIFY(!x.find(QStringLiteral("fund-nights-month")));
    }

    void moneyButtons_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("canTakeOut");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("addReacts");
        QTest::addColumn<bool>("takeReacts");
        QTest::addColumn<double>("takeOpacity");
        // The two buttons are blocked by different things: a waiting transfer stops only adding,
        // while a lock or an open request stops only taking out. Opacity tells the last two apart,
        // as only the open request fades the button.
        QTest::newRow("open") << false << true << false << true << true << 1.0;
        QTest::newRow("a transfer waits") << true << true << false << false << true << 1.0;
        // Locked: the date stays readable.
        QTest::newRow("locked") << false << false << false << true << false << 1.0;
        QTest::newRow("already asked") << false << true << true << true << false << 0.45;
    }

    void moneyButtons()
    {
        QFETCH(bool, pending);
        QFETCH(bool, canTakeOut);
        QFETCH(bool, asked);
        QFETCH(bool, addReacts);
        QFETCH(bool, takeReacts);
        QFETCH(double, takeOpacity);
        FundPageFixture x(runningFund(5, [&](QJsonObject &view) {
            setContract(view, QStringLiteral("canTakeOut"), canTakeOut);
            // The lock date is the same in each row, and only `canTakeOut` changes. The button
            // therefore has to follow the flag and not work the lock out from the date.
            setContract(view, QStringLiteral("lockUntil"), QStringLiteral("2026-03-02"));
            if (pending)
                view.insert(QStringLiteral("deposit"), QJsonObject{{QStringLiteral("id"), QStringLiteral("d")},
                                                                   {QStringLiteral("status"), QStringLiteral("waiting")},
                                                                   {QStringLiteral("amountCents"), 100000},
                                                                   {QStringLiteral("createdAt"), 1767139200000.0}});
            // The request carries both `everything` and an amount of $50.00, so that the test can
            // tell which of the two the card prefers.
            if (asked)
                view.insert(QStringLiteral("withdrawal"), QJsonObject{{QStringLiteral("id"), QStringLiteral("w")},
                                                                      {QStringLiteral("dueOn"), QStringLiteral("2026-01-04")},
                                                                      {QStringLiteral("everything"), true},
                                                                      {QStringLiteral("amountCents"), 5000},
                                                                      {QStringLiteral("createdAt"), 1767225600000.0}});
        }));
        auto *add = x.find<FundButton>(QStringLiteral("fund-add"));
        auto *take = x.find<FundButton>(QStringLiteral("fund-take"));
        QCOMPARE(add->reacts(), addReacts);
        QCOMPARE(take->reacts(), takeReacts);
        QCOMPARE(take->opacity(), takeOpacity);
        QCOMPARE(bool(x.find(QStringLiteral("fund-pending-deposit"))), pending);
        QCOMPARE(bool(x.find(QStringLiteral("fund-upload-again"))), pending);
        // A locked button keeps full opacity, so the muted label is what marks it as unavailable.
        if (!canTakeOut)
            QCOMPARE(take->labelColour(), dezThemeOf(take).mutedColour());
        if (asked) {
            // Everything asked shows so, even with an amount.
            QCOMPARE(x.find<DezText>(QStringLiteral("fund-asked-amount"))->text(), QStringLiteral("All of it"));
            QVERIFY(x.shows(QStringLiteral("Sun 4 Jan 2026")));
        }
        if (addReacts) {
            // An amount left from an earlier visit is planted first. Tapping the button must clear
            // it as well as change the step, or the form would open with the old 700 in it.
            x.page->state()->setAddCents(700);
            x.tap(QStringLiteral("fund-add"));
            QCOMPARE(x.page->state()->step(), FundStep::addMoney);
            QCOMPARE(x.page->state()->addCents(), 0);
        }
    }

    void aCancelledRequestIsSentAfterTheQuestion()
    {
        // There is no `everything` here, so the card falls back to the amount, and 5000 cents show
        // as $50.00.
        FundPageFixture x(runningFund(5, [](QJsonObject &view) {
            view.insert(QStringLiteral("withdrawal"), QJsonObject{{QStringLiteral("id"), QStringLiteral("w-1")},
                                                                  {QStringLiteral("dueOn"), QStringLiteral("2026-01-04")},
                                                                  {QStringLiteral("amountCents"), 5000},
                                                                  {QStringLiteral("createdAt"), 1767225600000.0}});
        }));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-asked-amount"))->text(), QStringLiteral("$50.00"));
        x.tap(QStringLiteral("fund-take-cancel"));
        QDialog *dialog = nullptr;
        // The dialog is looked for under the page's window and polled, as it need not exist the
        // moment the tap returns. The extra parentheses keep the assignment inside the macro's
        // condition.
        QTRY_VERIFY((dialog = x.page->window()->findChild<QDialog *>(QStringLiteral("fund-confirm-dialog"))));
        dialog->findChild<QPushButton *>(QStringLiteral("fund-confirm"))->click();
        // Exactly one post, with the id of the shown request, proves that the confirmation sends
        // the cancellation once and for the right record.
        QTRY_COMPARE(x.routes->state().posts.size(), 1);
        QCOMPARE(x.routes->state().posts.constFirst().value(u"action").toString(), QStringLiteral("take-out-cancel"));
        QCOMPARE(x.routes->state().posts.constFirst().value(u"id").toString(), QStringLiteral("w-1"));
        x.settle();
        QTRY_VERIFY(!x.find(QStringLiteral("fund-asked")));
    }

    void notices_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("firstStatus");
        QTest::addColumn<bool>("rejectedShown");
        // The refusal notice depends on the first transfer in the list and on whether one is
        // waiting. A later confirmed transfer or a new one in progress makes the old refusal out
        // of date.
        QTest::newRow("refused and nothing waits") << false << QStringLiteral("rejected") << true;
        QTest::newRow("refused but another waits") << true << QStringLiteral("rejected") << false;
        QTest::newRow("refused earlier, confirmed since") << false << QStringLiteral("confirmed") << false;
    }

    void notices()
    {
        QFETCH(bool, pending);
        QFETCH(QString, firstStatus);
        QFETCH(bool, rejectedShown);
        FundPageFixture x(runningFund(5, [&](QJsonObject &view) {
            QJsonArray deposits = view.value(u"deposits").toArray();
            // Transfers are listed newest first, so each `prepend` adds a later one. Both carry
            // the same `createdAt`, which leaves their place in the list as the only sign of which
            // is newer.
            deposits.prepend(QJsonObject{{QStringLiteral("id"), QStringLiteral("old")},
                                         {QStringLiteral("status"), QStringLiteral("rejected")},
                                         {QStringLiteral("amountCents"), 100},
                                         {QStringLiteral("createdAt"), 1767139200000.0}});
            if (firstStatus == u"confirmed")
                deposits.prepend(QJsonObject{{QStringLiteral("id"), QStringLiteral("new")},
                                             {QStringLiteral("status"), QStringLiteral("confirmed")},
                                             {QStringLiteral("amountCents"), 100},
                                             {QStringLiteral("createdAt"), 1767139200000.0}});
            view.insert(QStringLiteral("deposits"), deposits);
            if (pending)
                view.insert(QStringLiteral("deposit"), QJsonObject{{QStringLiteral("id"), QStringLiteral("d")},
                                                                   {QStringLiteral("amountCents"), 100000},
                                                                   {QStringLiteral("createdAt"), 1767139200000.0}});
            // This refusal has a note of its own and is separate from a rejected transfer. It is
            // expected in each row, also where the rejected notice stays away.
            view.insert(QStringLiteral("lastRefusal"), QJsonObject{{QStringLiteral("note"), QStringLiteral("The QR was unreadable.")}});
            setContract(view, QStringLiteral("waitingCents"), 100000);
        }));
        QCOMPARE(bool(x.find(QStringLiteral("fund-rejected"))), rejectedShown);
        QCOMPARE(x.find<FundAlert>(QStringLiteral("fund-refusal"))->body()->text(), QStringLiteral("The QR was unreadable."));
        QVERIFY(x.shows(QStringLiteral("$1,000.00 of your balance starts with the next report.")));
        // A transfer not yet confirmed brings the list of transfers to the side.
        QCOMPARE(bool(x.find(QStringLiteral("fund-deposits"))), true);
    }

    void confirmedTransfersAreListedInTheContract()
    {
        // The generated history holds only confirmed transfers, so no separate list appears and
        // the total moves to a row of the contract card. Only the start of that row's value is
        // compared, up to the separator.
        FundPageFixture x(runningFund(5));
        QVERIFY(!x.find(QStringLiteral("fund-deposits")));
        auto *contract = x.find(QStringLiteral("fund-contract"));
        QVERIFY(contract);
        bool listed = false;
        for (FundKv *row : contract->findChildren<FundKv *>())
            listed = listed || (row->labelText()->text() == u"Money you put in" && row->valueText()->text().startsWith(u"$25,000.00 · "));
        QVERIFY(listed);
    }

    void lastNightPaidPill_data()
    {
        QTest::addColumn<QString>("payoutKind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("pill");
        QTest::newRow("paid") << QStringLiteral("profit") << QStringLiteral("paid") << QStringLiteral("Paid");
        QTest::newRow("due") << QStringLiteral("profit") << QStringLiteral("due") << QStringLiteral("To be paid");
        // The payout is paid, but it is a withdrawal. It must not make the night's profit look
        // paid, so the row stays without a pill.
        QTest::newRow("no matching profit payout") << QStringLiteral("withdrawal") << QStringLiteral("paid") << QString();
    }

    void lastNightPaidPill()
    {
        QFETCH(QString, payoutKind);
        QFETCH(QString, status);
        QFETCH(QString, pill);
        FundPageFixture x(runningFund(1, [&](QJsonObject &view) {
            // The night and the payout share the date 2025-12-30 but not the amount, 6400 against
            // 1200 cents. The pill is still expected, so the amounts need not agree for the two to
            // belong together.
            view.insert(QStringLiteral("nights"), QJsonArray{night(QStringLiteral("2025-12-30"), 40, 10000, 1600, 6400)});
            view.insert(QStringLiteral("payouts"), QJsonArray{payout(5, status, payoutKind)});
        }));
        QWidget *card = x.find(QStringLiteral("fund-last-night"));
        FundPill *found = nullptr;
        for (FundKv *row : card->findChildren<FundKv *>())
            if (row->labelText()->text() == u"Paid to your bank")
                found = row->findChild<FundPill *>();
        // A missing pill reads as an empty string, so the row that expects none uses the same
        // comparison and no null pointer is followed.
        QCOMPARE(found ? found->label()->text() : QString(), pill);
        QVERIFY(x.shows(QStringLiteral("\u2212$16.00")));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-last-line"))->text(), QStringLiteral("Last night +0.40% · +$100.00"));
    }

    void nightWords_data()
    {
        QTest::addColumn<qint64>("result");
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<qint64>("payout");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("table");
        // What the fee and the payout leave of the result went into refilling an earlier loss: 500
        // - 60 - 240 = 200, shown as $2.00. The next row has 300 - 60 - 240 = 0, so the table has
        // nothing to add.
        QTest::newRow("refilled first") << qint64(500) << qint64(60) << qint64(240) << QString() << QStringLiteral("Paid out $2.40")
                                        << QStringLiteral("$2.00 refilled the loss first");
        QTest::newRow("all paid out") << qint64(300) << qint64(60) << qint64(240) << QString() << QStringLiteral("Paid out $2.40")
                                      << QString();
        QTest::newRow("refill only") << qint64(300) << qint64(0) << qint64(0) << QString()
                                     << QStringLiteral("Refills the loss, no payout") << QStringLiteral("Refills the loss: no fee, no payout");
        QTest::newRow("loss") << qint64(-300) << qint64(0) << qint64(0) << QString() << QStringLiteral("No payout")
                              << QStringLiteral("Loss: no payout");
        QTest::newRow("flat") << qint64(0) << qint64(0) << qint64(0) << QString() << QStringLiteral("No payout") << QString();
        // Same figures as the flat row above, so only the note can turn the words into those of a
        // refill.
        QTest::newRow("a flat night noted as a refill") << qint64(0) << qint64(0) << qint64(0) << QStringLiteral("Refills 2 Dec")
                                                        << QStringLiteral("Refills the loss, no payout")
                                                        << QStringLiteral("Refills the loss: no fee, no payout");
    }

    void nightWords()
    {
        QFETCH(qint64, result);
        QFETCH(qint64, fee);
        QFETCH(qint64, payout);
        QFETCH(QString, note);
        QFETCH(QString, list);
        QFETCH(QString, table);
        // `bps` is 10 throughout, even for the loss of 300 cents, so the words have to come from
        // the result in money and not from the rate.
        const FundNight night{QStringLiteral("2025-12-01"), note, 10, result, fee, payout, 0};
        QCOMPARE(fundNightWords(night, false), list);
        QCOMPARE(fundNightWords(night, true), table);
    }

    void monthsAreChosenAndKeptAcrossReads()
    {
        FundPageFixture x(runningFund(1, [](QJsonObject &view) {
            view.insert(QStringLiteral("nights"), QJsonArray{night(QStringLiteral("2026-01-02"), 10, 100),
                                                             night(QStringLiteral("2025-12-31"), -10, -100),
                                                             night(QStringLiteral("2025-12-30"), 0, 0)});
        }));
        auto *nights = x.find<FundNights>(QStringLiteral("fund-nights"));
        // Three nights give two months: a month is listed once however many nights it has, the
        // newest first.
        QCOMPARE(nights->months(), (QStringList{QStringLiteral("2026-01"), QStringLiteral("2025-12")}));
        QCOMPARE(nights->shownMonth(), QStringLiteral("2026-01"));
        QVERIFY(nights->findChild<QWidget *>(QStringLiteral("fund-night-2026-01-02")));
        QWidget *chooser = nights->findChild<QWidget *>(QStringLiteral("fund-nights-month"));
        QTest::mouseClick(chooser, Qt::LeftButton, {}, chooser->rect().center());
        QTRY_VERIFY(nights->menu());
        QStringList names;
        for (QAction *item : nights->menu()->actions())
            names.append(item->text());
        // The month of 2026 is named alone, while the one from 2025 carries its year, so that
        // equal month names of different years can be told apart.
        QCOMPARE(names, (QStringList{QStringLiteral("January"), QStringLiteral("December 2025")}));
        // Triggering an action from code does not close the popup, so the menu is closed by hand
        // before the list is checked.
        nights->menu()->actions().at(1)->trigger();
        nights->menu()->close();
        QTRY_VERIFY(nights->findChild<QWidget *>(QStringLiteral("fund-night-2025-12-31")));
        QVERIFY(!nights->findChild<QWidget *>(QStringLiteral("fund-night-2026-01-02")));
        x.reload();
        // The widget is looked up again because a reload may have replaced the one `nights` points
        // to. The chosen month therefore has to be kept outside the widget for this to hold.
        QCOMPARE(x.find<FundNights>(QStringLiteral("fund-nights"))->shownMonth(), QStringLiteral("2025-12"));
        // A view without that month shows the newest again.
        x.routes->state().view.insert(QStringLiteral("nights"), QJsonArray{night(QStringLiteral("2026-01-02"), 10, 100)});
        x.reload();
        nights = x.find<FundNights>(QStringLiteral("fund-nights"));
        QCOMPARE(nights->shownMonth(), QStringLiteral("2026-01"));
        // One month only: a plain pill without a menu.
        chooser = nights->findChild<QWidget *>(QStringLiteral("fund-nights-month"));
        QVERIFY(chooser->toolTip().isEmpty());
    }

    void theTableTakesOverAt690_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("table");
        QTest::newRow("689") << 689 << false;
        QTest::newRow("690") << 690 << true;
    }

    void theTableTakesOverAt690()
    {
        QFETCH(int, width);
        QFETCH(bool, table);
        FundPageFixture x(runningFund(1, [](QJsonObject &view) {
            view.insert(QStringLiteral("nights"), QJsonArray{night(QStringLiteral("2025-12-30"), 40, 10000, 1600, 6400)});
            view.insert(QStringLiteral("payouts"), QJsonArray{payout(5, QStringLiteral("due"))});
        }));
        // Built without the page around it, so that `resize` sets its width directly and no
        // margins need correcting. It is declared after `x` and so destroyed before it, while the
        // page it was given still exists.
        FundNights nights(x.page.get(), *x.page->state()->view());
        nights.resize(width, 400);
        nights.show();
        QTRY_COMPARE(nights.showsTable(), table);
        QWidget *row = nights.findChild<QWidget *>(QStringLiteral("fund-night-2025-12-30"));
        QVERIFY(row);
        // The unpaid profit shows in the table's note in place of the words.
        QCOMPARE(bool(row->findChild<FundPill *>()), table);
        // The column headings belong to the table only. The row itself keeps its object name in
        // both forms, which lets one lookup serve the two widths.
        QCOMPARE(bool(nights.findChild<QWidget *>(QStringLiteral("fund-nights-head"))), table);
    }

    void payoutsShowThreeUntilAskedForAll_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("link");
        QTest::newRow("four") << 4 << 3 << true;
        QTest::newRow("three") << 3 << 3 << false;
    }

    void payoutsShowThreeUntilAskedForAll()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(bool, link);
        FundPageFixture x(runningFund(1, [count](QJsonObject &view) {
            QJsonArray payouts;
            for (int i = 0; i < count; ++i)
                payouts.append(payout(50 + i, QStringLiteral("paid")));
            view.insert(QStringLiteral("payouts"), payouts);
        }));
        // Finds the card anew at each call, since showing all payouts or reloading may replace it
        // and a kept pointer could dangle.
        const auto shown = [&x] {
            return int(x.find(QStringLiteral("fund-payouts"))->findChildren<FundRow *>().size());
        };
        QCOMPARE(shown(), rows);
        auto *all = x.find<QPushButton>(QStringLiteral("fund-payouts-all"));
        QCOMPARE(bool(all), link);
        // With three payouts there is no link, `all` is null, and the rest of the test would
        // follow it.
        if (!link)
            return;
        QCOMPARE(all->text(), QStringLiteral("Show all 4 payouts"));
        all->click();
        QTRY_COMPARE(shown(), 4);
        // The expanded list must survive a fresh read of the data, or rows would fold away while
        // someone is looking at them.
        x.reload();
        QCOMPARE(shown(), 4);
    }

    void onlyAPaidPayoutWithProofOpens_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("opens");
        // The rows differ in status and picture. Both a paid status and a picture are needed
        // before the row can be tapped, as there is nothing to open otherwise.
        QTest::newRow("paid with proof") << QStringLiteral("paid") << true << true;
        QTest::newRow("paid without") << QStringLiteral("paid") << false << false;
        QTest::newRow("to be paid") << QStringLiteral("due") << false << false;
    }

    void onlyAPaidPayoutWithProofOpens()
    {
        QFETCH(QString, status);
        QFETCH(bool, picture);
        QFETCH(bool, opens);
        FundPageFixture x(runningFund(1, [&](QJsonObject &view) {
            view.insert(QStringLiteral("payouts"), QJsonArray{payout(60, status, QStringLiteral("profit"), picture)});
        }));
        auto *row = x.find<FundRow>(QStringLiteral("fund-payout-") + fundRecordId(60));
        QVERIFY(row);
        QCOMPARE(row->tappable(), opens);
        // The subtitle comes from the report date and the pill from the payment time, a day apart
        // here, so mixing up the two would show.
        QCOMPARE(row->subtitleText()->text(), QStringLiteral("Report of Tue 30 Dec"));
        QCOMPARE(row->findChild<FundPill *>()->label()->text(), status == u"paid" ? QStringLiteral("Paid 31 Dec") : QStringLiteral("To be paid"));
    }

    void theBankCardOpensTheBankStep()
    {
        FundPageFixture x(runningFund(3));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-bank-card-name"))->text(), QStringLiteral("SOK DARA"));
        x.tap(QStringLiteral("fund-bank-change"));
        QCOMPARE(x.page->state()->step(), FundStep::bank);
        // The bank step can be reached from more than one place, so the step to return to is
        // stored on opening it. From the dashboard that is the main screen.
        QCOMPARE(x.page->state()->bankReturn(), FundStep::main);
    }
};

// The test class has `Q_OBJECT` in a source file, so the `.moc` must be included after it; without
// that its meta-object would be undefined at link time.
DEZ_TEST_MAIN(PrivateFundDashboardTest)
#include "private_fund_dashboard_test.moc"
