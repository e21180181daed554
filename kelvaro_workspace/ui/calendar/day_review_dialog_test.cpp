/*
 * Builds the day review as real widgets and reads back the texts, colours and children it ends up
 * with. One group of tests makes a DayReviewDialog straight from Trade values, which needs no
 * store. The other signs in to a StoreFixture, puts a history answer under one resource key and
 * watches how DayReviewPanel turns loading, new answers, an account change and errors into a
 * review or an alert sentence. The platform accessibility and the animation switch are shared by
 * the whole process, so cleanup() puts both back between tests.
 */
#include "kelvaro_workspace/ui/calendar/day_review_dialog.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/trade_tile.h"
#include "testing/recording_painter.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kDay = QStringLiteral("2026-03-04");
// The store is filled and the panel is built under this same key; with two different keys the
// panel would go on waiting for its answer.
const QString kKey = QStringLiteral("history:review");
const QString kPath = QStringLiteral("/api/mobile/review");

// Commission is zero here, so the net of such a trade is its profit plus its swap. Passing
// std::nullopt as the swap leaves one part of the result unknown, which is how a test gets a
// pending review.
Trade trade(const QString &ticket, std::optional<double> profit, std::optional<double> swap = 0.0)
{
    Trade t;
    t.ticket = ticket;
    t.symbol = QStringLiteral("EURUSD");
    t.side = QStringLiteral("Buy");
    t.day = kDay;
    t.closedAt = kDay + QStringLiteral("T10:00:00");
    t.lots = 0.5;
    t.profit = profit;
    t.commission = 0.0;
    t.swap = swap;
    return t;
}

QJsonObject history(const QJsonArray &trades)
{
    return QJsonObject{{QStringLiteral("trades"), trades},
                       {QStringLiteral("complete"), true},
                       {QStringLiteral("currency"), QStringLiteral("USD")}};
}

// The commission of -1 keeps net and profit apart: a profit of 25 has to appear as +24.00. Trades
// made here share one ticket, and tests that put several into an answer expect them to be counted
// separately.
QJsonObject tradeJson(const QString &day, double profit)
{
    return QJsonObject{{QStringLiteral("ticket"), QStringLiteral("7")}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                       {QStringLiteral("day"), day},         {QStringLiteral("closedAt"), QString(day + QStringLiteral("T09:00:00"))},
                       {QStringLiteral("lots"), 0.2},         {QStringLiteral("profit"), profit},
                       {QStringLiteral("commission"), -1.0}, {QStringLiteral("swap"), 0.0}};
}

bool showsText(const QWidget *root, const QString &text)
{
    // isVisibleTo() asks whether the label would show if root were shown, so a hidden label with
    // the right words does not count. The text has to match in full.
    for (const DezText *t : root->findChildren<DezText *>()) {
        if (t->text() == text && t->isVisibleTo(root))
            return true;
    }
    return false;
}

} // namespace

class DayReviewDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the tests and skips them if it fails. The row layout checked
    // below depends on text sizes, so the fonts have to be there first.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // Runs after each test and each data row, also when a check has failed and left the test
    // early, so a large text scale or a forced animation setting cannot leak into the next one.
    void cleanup()
    {
        DayReviewDialog::setAnimationsDisabled(std::nullopt);
        setPlatformAccessibility({});
    }

    void metricsTakeTwoRowsForLargeText_data()
    {
        // The last two rows stand on either side of the limit: 12 points times 1.25 is exactly 15
        // and still keeps one row, while 12 times 1.3 is 15.6 and needs two.
        QTest::addColumn<double>("textScale");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("plain text") << 1.0 << true;
        QTest::newRow("12 points grown to 15") << 1.25 << true;
        QTest::newRow("12 points grown past 15") << 1.3 << false;
    }

    void metricsTakeTwoRowsForLargeText()
    {
        QFETCH(double, textScale);
        QFETCH(bool, oneRow);
        // The scale is in force before the dialog is built, so its first layout already uses it.
        PlatformAccessibility scaled;
        scaled.textScale = textScale;
        setPlatformAccessibility(scaled);
        DayReviewDialog dialog(kDay, QStringLiteral("USD"), {}, true, ResourceState{});
        dialog.resize(520, 800);
        dialog.show();
        QTRY_VERIFY(!dialog.metrics().isEmpty());
        const QList<DezText *> cells = dialog.findChildren<DezText *>(QStringLiteral("day-review-metric"));
        // Delivers the pending layout requests, so that the cells stand at their final places
        // before they are compared.
        QCoreApplication::sendPostedEvents();
        // Mapped to the dialog, because positions relative to different parents could not be
        // compared.
        auto top = [&](DezText *cell) { return cell->mapTo(&dialog, QPoint()).y(); };
        QCOMPARE(top(cells.at(0)) == top(cells.at(3)), oneRow);
    }

    // An empty day in a complete history has a known net of zero, so it reads 0.00 and not the
    // dash of a pending day. The second metric is still a dash, and there is no trade list to
    // open.
    void quietDay()
    {
        DayReviewDialog dialog(kDay, QStringLiteral("USD"), {}, true, ResourceState{});
        dialog.resize(520, 800);
        dialog.show();
        QVERIFY(showsText(&dialog, QStringLiteral("A quiet day")));
        QCOMPARE(dialog.dayText(), QStringLiteral("Wednesday, March 4, 2026"));
        QCOMPARE(dialog.netText(), QStringLiteral("0.00 USD"));
        QCOMPARE(dialog.metrics(), (QStringList{QStringLiteral("0"), QStringLiteral("—"), QStringLiteral("0 / 0 / 0"),
                                                QStringLiteral("0.00")}));
        QCOMPARE(dialog.toneColour(), QColor::fromRgba(0xFF2864ED));
        QVERIFY(!dialog.tradesButton());
        QVERIFY(!dialog.celebrating());
    }

    void pendingReviewShowsWhatIsKnown()
    {
        // The missing swap makes the net unknown, although the profit of 40 is known. The trade
        // count and the 0.50 lots do not depend on the swap and stay readable, and a profit alone
        // must not start the celebration.
        DayReviewDialog dialog(kDay, QStringLiteral("USD"), {trade(QStringLiteral("1"), 40, std::nullopt)}, true,
                               ResourceState{});
        dialog.show();
        QVERIFY(showsText(&dialog, QStringLiteral("Review pending")));
        QCOMPARE(dialog.netText(), QStringLiteral("—"));
        QCOMPARE(dialog.metrics(), (QStringList{QStringLiteral("1"), QStringLiteral("—"), QStringLiteral("—"),
                                                QStringLiteral("0.50")}));
        QVERIFY(!dialog.celebrating());
    }

    void focusFollowsTheTradeToggle()
    {
        // The two losses add up to -100.00, and ticket 31 with -80 is the larger one, so the focus
        // sentence has to name it.
        DayReviewDialog dialog(kDay, QStringLiteral("EUR"), {trade(QStringLiteral("31"), -80), trade(QStringLiteral("32"), -20)},
                               true, ResourceState{});
        dialog.resize(520, 900);
        dialog.show();
        QCOMPARE(dialog.netText(), QStringLiteral("-100.00 EUR"));
        QCOMPARE(dialog.toneColour(), QColor::fromRgba(0xFFC3465B));
        QVERIFY(!dialog.findChild<DezText *>(QStringLiteral("day-review-focus")));
        QCOMPARE(dialog.tradesButton()->text(), QStringLiteral("Review trades"));
        dialog.tradesButton()->click();
        auto *focus = dialog.findChild<DezText *>(QStringLiteral("day-review-focus"));
        QVERIFY(focus);
        QCOMPARE(focus->text(), QStringLiteral("Start with your largest loss: EURUSD, ticket #31. Compare its entry, exit "
                                               "and position size with your plan."));
        QCOMPARE(dialog.findChildren<TradeTile *>().size(), 2);
        QCOMPARE(dialog.tradesButton()->text(), QStringLiteral("Hide trades"));
        dialog.tradesButton()->click();
        // findChild() also finds hidden widgets, so closing the list has to take the focus text
        // and the tiles out of the dialog, not just hide them.
        QVERIFY(!dialog.findChild<DezText *>(QStringLiteral("day-review-focus")));
        QVERIFY(dialog.findChildren<TradeTile *>().isEmpty());
    }

    void celebration_data()
    {
        QTest::addColumn<bool>("animationsOff");
        QTest::newRow("animations on") << false;
        QTest::newRow("animations off") << true;
    }
    void celebration()
    {
        QFETCH(bool, animationsOff);
        // Both rows set the switch explicitly, so the result does not depend on the machine's own
        // animation setting; cleanup() hands the choice back with std::nullopt.
        DayReviewDialog::setAnimationsDisabled(animationsOff);
        DayReviewDialog dialog(kDay, QStringLiteral("USD"), {trade(QStringLiteral("1"), 1234.5)}, true, ResourceState{});
        dialog.show();
        QCOMPARE(dialog.netText(), QStringLiteral("+1,234.50 USD"));
        QCOMPARE(dialog.celebrating(), !animationsOff);
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("day-review-badge")));
        // Rebuilt with new data: the celebration is not started again.
        dialog.setData(kDay, QStringLiteral("USD"), {trade(QStringLiteral("1"), 1234.5)}, true, ResourceState{});
        // Hiding and showing sends another show event after the rebuild. It must leave the state
        // as it was: celebrating with animations on, not celebrating with them off.
        dialog.hide();
        dialog.show();
        QCOMPARE(dialog.celebrating(), !animationsOff);
    }

    void confettiFollowsTheSameCourse()
    {
        // Records the rectangles painted at one progress value. The drawing has to depend on
        // progress alone: 0.4 gives the same 45 pieces twice, 0.5 gives different ones, and both
        // ends of the course draw nothing.
        auto record = [](double progress) {
            RecordingPaintDevice device(QSize(500, 700));
            QPainter p(&device);
            ConfettiPainter{progress}.paint(p, QSizeF(500, 700));
            p.end();
            QList<QRectF> pieces;
            for (const RecordedPaint &call : device.calls())
                pieces.append(call.rect);
            return pieces;
        };
        QCOMPARE(record(0.4).size(), 45);
        QCOMPARE(record(0.4), record(0.4));
        QVERIFY(record(0.4) != record(0.5));
        QVERIFY(record(0).isEmpty());
        QVERIFY(record(1).isEmpty());
    }

    void panelFollowsTheStore()
    {
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        DayReviewPanel panel(kDay, kKey, f.store.get());
        panel.show();
        QCOMPARE(panel.alertText(), QStringLiteral("History is loading."));

        // The alert turns into the review once the answer is there.
        f.store->updateResource(kKey, history(QJsonArray{tradeJson(kDay, 25), tradeJson(QStringLiteral("2026-03-05"), -9)}));
        // Of the two trades in the answer only the first has the panel's day, so the count is 1
        // and the net is 25 - 1 = 24; the loss of March 5 must not enter.
        QVERIFY(panel.review());
        QCOMPARE(panel.review()->metrics().constFirst(), QStringLiteral("1"));
        QCOMPARE(panel.review()->netText(), QStringLiteral("+24.00 USD"));
        panel.review()->setShowTrades(true);

        // Another answer keeps the dialog and its toggle.
        DayReviewDialog *before = panel.review();
        f.store->updateResource(kKey, history(QJsonArray{tradeJson(kDay, 25), tradeJson(kDay, 5)}));
        // The pointers are compared, not just the contents: a new dialog with the same texts would
        // have lost the open trade list.
        QCOMPARE(panel.review(), before);
        QVERIFY(before->showTrades());
        QCOMPARE(before->metrics().constFirst(), QStringLiteral("2"));

        // Another account: never the other account's data.
        f.store->setAccount(QStringLiteral("acc-2"));
        QVERIFY(!panel.review());
        QCOMPARE(panel.alertText(), QStringLiteral("Open History for the selected account."));
    }

    // A store notice that changes nothing of the day (another resource loaded, a clock, a chat
    // frame) leaves the review as the member reads it: the same cards, the trades open, the place.
    void aStoreNoticeOfNothingNewKeepsTheReview()
    {
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        DayReviewPanel panel(kDay, kKey, f.store.get());
        panel.resize(520, 500);
        panel.show();
        f.store->updateResource(kKey, history(QJsonArray{tradeJson(kDay, 25), tradeJson(kDay, -9), tradeJson(kDay, 5)}));
        QVERIFY(panel.review());
        panel.review()->setShowTrades(true);
        // A QPointer turns null when its tile is deleted, so a rebuild is noticed even if equal
        // tiles take the place of the old ones.
        QList<QPointer<TradeTile>> tiles;
        for (TradeTile *tile : panel.review()->findChildren<TradeTile *>())
            tiles.append(tile);
        // Without this check an empty list would let the loop below pass without testing anything.
        QVERIFY(!tiles.isEmpty());
        Q_EMIT f.store->changed();
        // Tiles given to deleteLater() live on until this event is delivered; without it a rebuild
        // could go unseen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<TradeTile> &tile : tiles)
            QVERIFY(tile);
        QCOMPARE(panel.review()->findChildren<TradeTile *>().size(), tiles.size());
    }

    void panelJudgesTheResourceError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("review");
        QTest::newRow("403 blocks the held data") << 403 << false;
        QTest::newRow("409 blocks") << 409 << false;
        QTest::newRow("503 keeps the held data") << 503 << true;
    }
    void panelJudgesTheResourceError()
    {
        QFETCH(int, status);
        QFETCH(bool, review);
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(history(QJsonArray{tradeJson(kDay, 10)})));
        runTask(f.store->load(kKey, kPath));
        // The route is replaced after a first successful load, so the second load meets the error
        // while the store still holds data. The panel is built after both and has to judge the
        // state it finds.
        f.server.route(QStringLiteral("GET"), kPath,
                       DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("History is not open to you.")}},
                                         status));
        runTask(f.store->load(kKey, kPath, DezLoadOptions{false, true}));
        DayReviewPanel panel(kDay, kKey, f.store.get());
        panel.show();
        QCOMPARE(bool(panel.review()), review);
        if (!review) {
            QCOMPARE(panel.alertText(), QStringLiteral("History is not open to you."));
            return;
        }
        // With a 503 the earlier answer stays readable, but the stamp has to say that it is a
        // saved snapshot.
        const DataStamp *stamp = panel.review()->findChild<DataStamp *>();
        QVERIFY(stamp->text().endsWith(QStringLiteral(" · Saved snapshot")));
    }

    void showsOverTheWindowUntilClosed()
    {
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        f.store->updateResource(kKey, history(QJsonArray{tradeJson(kDay, 25)}));
        QWidget window;
        window.resize(1000, 800);
        window.show();
        RunningTask showing(showDayReview(&window, kDay, kKey, f.store.get()));
        QWidget *overlay = window.findChild<QWidget *>(QStringLiteral("day-review-overlay"));
        QVERIFY(overlay && overlay->isVisible());
        QVERIFY(!showing.done());
        // The window is 1000 by 800, so a point 5 pixels from its corner lies on the overlay and
        // beside the panel.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5)); // outside the panel
        QVERIFY(showing.finish());

        // Opening the review again on the same window checks that the first closing left it
        // usable, and then tries the other way out, the continue button.
        RunningTask again(showDayReview(&window, kDay, kKey, f.store.get()));
        auto *panel = window.findChild<DayReviewPanel *>();
        QVERIFY(panel && panel->review());
        panel->review()->continueButton()->click();
        QVERIFY(again.finish());
    }
};

// The test class has Q_OBJECT inside a source file, so its moc output has to be included after the
// class.
DEZ_TEST_MAIN(DayReviewDialogTest)
#include "day_review_dialog_test.moc"
