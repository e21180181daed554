/*
 * Drives the terminal page state through drags, table actions, selections and chart switches, then
 * reads back the draft each one leaves. A test builds a desk, puts one gold position into the open
 * positions, makes a gesture with that map and checks the stored draft or whether it may be
 * confirmed. Gestures are compared with the open positions, so the book has to be set first, and
 * set again when a test moves a level at the broker. Ages come from the fixture's clock, so a row
 * can grow old without any waiting.
 */
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/routes/workspace_terminal_fixture.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace dez;
using namespace dez::testing;

namespace {

// Login and server are used both for the billing account and for the position maps, so the chart's
// identity and the rows name the same account.
const QString kReviewLogin = QStringLiteral("5001234");
const QString kReviewServer = QStringLiteral("Kelvaro-Live");

// A sheet that closes as soon as it opens. As the coroutine is separate, the callback returning it
// stays a plain function and records its arguments during the call.
QCoro::Task<> sheetClosedAtOnce()
{
    co_return;
}

// A signed-in terminal of account "acc-1" whose billing names its broker login, so the page has a
// broker chart identity; the dock's positions are set directly.
struct ReviewDesk : WorkspaceTerminalFixture {
    ReviewDesk()
    {
        start(true);
        f.store->updateResource(QStringLiteral("billing"),
                                QJsonObject{{QStringLiteral("accounts"),
                                             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")},
                                                                    {QStringLiteral("login"), kReviewLogin},
                                                                    {QStringLiteral("server"), kReviewServer}}}}});
    }
    // A gold position as the trade dock reports it, observed `ageMs` ago.
    QJsonObject position(double stop = 1990, double target = 2020, qint64 ageMs = 1000,
                         QJsonValue tick = QJsonValue(0.01)) const
    {
        // The observation time is counted back from the fixture's clock, so the default row is
        // 1000 ms old and advancing the clock ages it further.
        QJsonObject p{{"ticket", 880101},      {"identifier", "p1"},       {"symbol", "XAUUSD"},
                      {"side", "buy"},         {"openPrice", 2000.5},      {"volume", 0.1},
                      {"stopLoss", stop},      {"takeProfit", target},     {"login", kReviewLogin},
                      {"server", kReviewServer},     {"chartInstrument", "XAU_USD"},
                      {"chartBookObservedAt", double(clock.nowMillis() - ageMs)}};
        // Passing an undefined tick leaves the key out altogether, which is how a test gets a
        // position without a tick size.
        if (!tick.isUndefined())
            p.insert(QStringLiteral("tickSize"), tick);
        return p;
    }
    // Both optionals are dereferenced unchecked, so the map must be readable and the page must
    // have a broker identity at the time of the call.
    NativeBrokerPosition broker(const QJsonObject &map)
    {
        return *NativeBrokerPosition::read(map, *state->nativeBrokerIdentity());
    }
    void drag(const QJsonObject &map, NativeProtectionLevel level, double price)
    {
        state->reviewNativeProtection(NativeProtectionReview{broker(map), level, price});
    }
    // Sends an action with default options, so it carries no protection values: a close makes a
    // draft and anything else opens the sheet. The task is run to its end before the caller goes
    // on.
    void tableAction(const QJsonObject &map, const QString &action)
    {
        const PositionActionOptions options;
        runTask(state->positionAction(map, action, options));
    }
    // With no draft this gives an empty object, so tests that care about the difference ask
    // positionDraft itself.
    QJsonObject draft() const { return state->positionDraft().value_or(QJsonObject()); }
};

} // namespace

class TerminalPositionReviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lifecycle object is shared by the whole process, so it is reset after each test to keep
    // state from reaching the next.
    void cleanup() { AppLifecycle::instance().reset(); }

    // The first drag leaves the broker's stop of 1990 and a target of 2031. The second finds the
    // terms unchanged, carries 2031 and its text over, and replaces only the stop with 1985.25.
    void asecondStopDragKeepsTheFirstTargetAndGetsANewId()
    {
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        x.drag(held, NativeProtectionLevel::takeProfit, 2031);
        const QJsonObject first = x.draft();
        QCOMPARE(first.value(u"targetText").toString(), QStringLiteral("2031.0"));
        x.drag(held, NativeProtectionLevel::stopLoss, 1985.25);
        const QJsonObject second = x.draft();
        QVERIFY(second.value(u"id").toString() != first.value(u"id").toString());
        QCOMPARE(second.value(u"id").toString().size(), 36);
        QCOMPARE(second.value(u"action").toString(), QStringLiteral("modify"));
        QCOMPARE(second.value(u"target").toDouble(), 2031.0);
        QCOMPARE(second.value(u"targetText").toString(), QStringLiteral("2031.0"));
        QCOMPARE(second.value(u"stop").toDouble(), 1985.25);
        QCOMPARE(second.value(u"stopText").toString(), QStringLiteral("1985.25"));
        QVERIFY(x.state->positionDraftShown());
        // The row is 1 s old and its terms still match the book, so the dragged levels do not
        // stand in the way of confirming.
        QVERIFY(x.state->nativeDraftCanConfirm());
        const std::optional<NativeProtectionDraft> drawn = x.state->nativeProtectionDraft();
        QVERIFY(drawn && drawn->stop == 1985.25 && drawn->target == 2031.0);
    }

    // The field's text is what the confirmation shows and sends: a price carrying the binary tail
    // of a tick product is written as the decimal it stands for.
    void aDraggedPriceIsWrittenWithoutItsBinaryTail_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        // Prices are built as a tick count times a tick size, so the product may carry rounding.
        // The last row, 403 * 5.0, is exactly 2015 and checks the added ".0" instead.
        QTest::newRow("gold target") << int(NativeProtectionLevel::takeProfit) << 201010 * 0.01 << "2010.1";
        QTest::newRow("gold stop") << int(NativeProtectionLevel::stopLoss) << 199508 * 0.01 << "1995.08";
        QTest::newRow("five-digit stop") << int(NativeProtectionLevel::stopLoss) << 108404 * 0.00001 << "1.08404";
        QTest::newRow("whole target") << int(NativeProtectionLevel::takeProfit) << 403 * 5.0 << "2015.0";
    }
    void aDraggedPriceIsWrittenWithoutItsBinaryTail()
    {
        QFETCH(int, level);
        QFETCH(double, price);
        QFETCH(QString, text);
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        const auto dragged = NativeProtectionLevel(level);
        x.drag(held, dragged, price);
        // Only the dragged level gets a text, so the key to read depends on the row.
        const QString key = dragged == NativeProtectionLevel::stopLoss ? QStringLiteral("stopText") : QStringLiteral("targetText");
        QCOMPARE(x.draft().value(key).toString(), text);
    }

    // After the broker's stop moves from 1990 to 1992 the pending target of 2031 must not survive.
    // The next drag takes the target 2020 from the book, without a text, and sets only the stop to
    // 1988.
    void aStopMovedAtTheBrokerStartsFromTheBrokersLevels()
    {
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        x.drag(held, NativeProtectionLevel::takeProfit, 2031);
        const QJsonObject moved = x.position(1992);
        x.state->setOpenPositions({moved});
        // The old draft no longer matches the book: it cannot be confirmed.
        QVERIFY(!x.state->nativeDraftCanConfirm());
        // The drag has to use the moved row: the old one has other terms than the book and would
        // be refused before any draft was made.
        x.drag(moved, NativeProtectionLevel::stopLoss, 1988);
        QCOMPARE(x.draft().value(u"target").toDouble(), 2020.0);
        QVERIFY(!x.draft().contains(u"targetText"));
        QCOMPARE(x.draft().value(u"stop").toDouble(), 1988.0);
    }

    void onlyACloseGoesWithoutATickSize_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("drafted");
        QTest::newRow("close") << "close" << true;
        QTest::newRow("modify") << "modify" << false;
    }
    void onlyACloseGoesWithoutATickSize()
    {
        QFETCH(QString, action);
        QFETCH(bool, drafted);
        ReviewDesk x;
        // The undefined last argument drops the tick size, and the age of 1000 ms keeps freshness
        // from deciding the result.
        const QJsonObject held = x.position(1990, 2020, 1000, QJsonValue::Undefined);
        x.state->setOpenPositions({held});
        x.state->reviewNativePosition(x.broker(held), action);
        QCOMPARE(x.state->positionDraft().has_value(), drafted);
    }

    // The rule holds for the table's drafts as it does for the chart's.
    void onlyBrokerDataYoungerThanTwentySecondsMakesADraft_data()
    {
        QTest::addColumn<bool>("table");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("drafted");
        // 19 s and 21 s lie on either side of the limit, for both ways of making a draft. The age
        // of -1 marks a row whose observation time is set to 0.
        QTest::newRow("chart, 19 s") << false << 19000LL << true;
        QTest::newRow("chart, 21 s") << false << 21000LL << false;
        QTest::newRow("table, 19 s") << true << 19000LL << true;
        QTest::newRow("table, 21 s") << true << 21000LL << false;
        QTest::newRow("table, never observed") << true << -1LL << false;
    }
    void onlyBrokerDataYoungerThanTwentySecondsMakesADraft()
    {
        QFETCH(bool, table);
        QFETCH(qint64, ageMs);
        QFETCH(bool, drafted);
        ReviewDesk x;
        // The marker -1 is raised to 0 here, so it does not put the observation time in the
        // future; the next step then overwrites that time.
        QJsonObject held = x.position(1990, 2020, std::max<qint64>(ageMs, 0));
        if (ageMs < 0)
            held.insert(QStringLiteral("chartBookObservedAt"), 0);
        x.state->setOpenPositions({held});
        if (table)
            x.tableAction(held, QStringLiteral("close"));
        else
            x.state->reviewNativePosition(x.broker(held), QStringLiteral("close"));
        QCOMPARE(x.state->positionDraft().has_value(), drafted);
    }

    // The row starts at age 0, so advancing by 20000 ms puts it exactly on the limit, which no
    // longer counts as fresh. The context stays current, because age is not part of that check.
    void aDraftAgesOutOfConfirmation()
    {
        ReviewDesk x;
        const QJsonObject held = x.position(1990, 2020, 0);
        x.state->setOpenPositions({held});
        x.tableAction(held, QStringLiteral("close"));
        QVERIFY(x.state->nativeDraftCanConfirm());
        x.clock.advance(20000);
        QVERIFY(!x.state->nativeDraftCanConfirm());
        QVERIFY(x.state->nativeDraftContextCurrent());
    }

    void aDragToANegativeOrEndlessPriceDoesNothing_data()
    {
        QTest::addColumn<double>("price");
        QTest::newRow("negative") << -1.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }
    // The position itself is fresh and matches the book, so the price alone is what stops the
    // draft.
    void aDragToANegativeOrEndlessPriceDoesNothing()
    {
        QFETCH(double, price);
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        x.drag(held, NativeProtectionLevel::stopLoss, price);
        QVERIFY(!x.state->positionDraft());
    }

    void tableModifyOpensTheSheetAndCoversThePageUntilItCloses()
    {
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        QJsonObject opened;
        QString openedAction;
        bool coveredWhileOpen = false;
        // The callback captures locals by reference, which works because tableAction runs the task
        // to its end before they go out of scope. Reading covered inside it shows that the page
        // was covered before the sheet was asked for.
        x.state->openPositionSheet = [&](QJsonObject position, QString action) -> QCoro::Task<> {
            opened = position;
            openedAction = action;
            coveredWhileOpen = x.state->covered();
            return sheetClosedAtOnce();
        };
        x.tableAction(held, QStringLiteral("modify"));
        QCOMPARE(opened, held);
        QCOMPARE(openedAction, QStringLiteral("modify"));
        QVERIFY(coveredWhileOpen);
        QVERIFY(!x.state->covered());
        QVERIFY(!x.state->positionDraft());
    }

    void tableCloseDraftsACloseWithoutAnAnchor()
    {
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        x.tableAction(held, QStringLiteral("close"));
        const QJsonObject draft = x.draft();
        QCOMPARE(draft.value(u"action").toString(), QStringLiteral("close"));
        QCOMPARE(draft.value(u"position").toObject(), held);
        // The key is present with a null value; a missing key would be undefined, for which isNull
        // is false.
        QVERIFY(draft.value(u"anchorY").isNull());
        QVERIFY(!draft.contains(u"stop"));
        QVERIFY(x.state->positionDraftShown());
        // While a request is being sent, a new gesture is ignored.
        x.state->setPositionBusy(true);
        x.state->reviewNativePosition(x.broker(held), QStringLiteral("modify"));
        x.tableAction(held, QStringLiteral("close"));
        // Each new draft gets a new id, so an equal id proves that neither gesture replaced it.
        QCOMPARE(x.draft().value(u"id"), draft.value(u"id"));
        // Closing also clears the busy flag set above, not just the draft and its identity.
        x.state->closePositionDraft();
        QVERIFY(!x.state->positionDraft() && !x.state->positionBusy() && !x.state->positionDraftIdentity());
    }

    void switchesWaitForARunningPositionActionAndDropTheDraft_data()
    {
        QTest::addColumn<bool>("timeframe");
        QTest::newRow("market") << false;
        QTest::newRow("timeframe") << true;
    }
    void switchesWaitForARunningPositionActionAndDropTheDraft()
    {
        QFETCH(bool, timeframe);
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        x.tableAction(held, QStringLiteral("close"));
        QVERIFY(x.state->positionDraft());
        // Each call runs the switch task to its end, so the checks after it see the final state.
        auto switchChart = [&] {
            runTask(timeframe ? x.state->frame(QStringLiteral("H1")) : x.state->selectInstrument(QStringLiteral("EUR_USD")));
        };
        auto switched = [&] {
            return timeframe ? x.state->timeframe() == u"H1" : x.state->instrument() == u"EUR_USD";
        };
        // The confirmation card is sending: the chart stays where it is, with the card's draft.
        x.state->setPositionBusy(true);
        // The test does not expect this request to be taken up later; it asks again once the busy
        // flag is cleared.
        switchChart();
        QVERIFY(!switched());
        QVERIFY(x.state->positionDraft());
        // Once it is done, the switch drops the draft of the chart it leaves.
        x.state->setPositionBusy(false);
        switchChart();
        QVERIFY(switched());
        QVERIFY(!x.state->positionDraft());
        QVERIFY(!x.state->positionDraftIdentity());
    }

    void pickingAnotherPositionDropsThePendingChange_data()
    {
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("kept");
        // Selecting the drafted ticket keeps the change, and while a request is being sent even
        // another ticket leaves it in place.
        QTest::newRow("another position") << false << false << false;
        QTest::newRow("the same position") << true << false << true;
        QTest::newRow("another, while sending") << false << true << true;
    }
    void pickingAnotherPositionDropsThePendingChange()
    {
        QFETCH(bool, same);
        QFETCH(bool, busy);
        QFETCH(bool, kept);
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        x.drag(held, NativeProtectionLevel::stopLoss, 1980);
        QVERIFY(x.state->positionDraft());
        x.state->setPositionBusy(busy);
        // The selected ticket is text while the position holds the number 880101, so the row with
        // the same position also covers that comparison. 880102 is not in the book, and selecting
        // it does not require that.
        x.state->nativePositionSelected(same ? QStringLiteral("880101") : QStringLiteral("880102"));
        QCOMPARE(x.state->positionDraft().has_value(), kept);
        QCOMPARE(x.state->positionDraftIdentity().has_value(), kept);
    }

    void hiddenPositionsHideTheChartsDraftButNotTheTables()
    {
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        x.drag(held, NativeProtectionLevel::stopLoss, 1980);
        // Hiding positions leaves the draft stored but makes its context not current, and
        // confirming and drawing both depend on that context.
        x.state->setManual(QJsonObject{{"showPositions", false}});
        QVERIFY(x.state->positionDraft());
        QVERIFY(!x.state->nativeDraftContextCurrent());
        QVERIFY(!x.state->nativeDraftCanConfirm());
        QVERIFY(!x.state->nativeProtectionDraft());
        // A refreshed book is not taken for a draft that is not current.
        x.state->confirmedPositions({});
        QCOMPARE(x.state->openPositions().size(), 1);
        // The table's close replaces the chart's draft and clears the chart flag, so the hidden
        // positions no longer matter.
        x.tableAction(held, QStringLiteral("close"));
        QVERIFY(x.state->nativeDraftContextCurrent());
        QVERIFY(x.state->nativeDraftCanConfirm());
    }

    void aDraftOfAnotherAccountStaysStoredButHidden()
    {
        ReviewDesk x;
        const QJsonObject held = x.position();
        x.state->setOpenPositions({held});
        x.tableAction(held, QStringLiteral("close"));
        // Only the login changes, so the page's identity no longer equals the one bound to the
        // draft. The position in the book is untouched, which leaves the identity as the reason
        // for hiding it.
        x.f.store->updateResource(QStringLiteral("billing"),
                                  QJsonObject{{QStringLiteral("accounts"),
                                               QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")},
                                                                      {QStringLiteral("login"), QStringLiteral("7000001")},
                                                                      {QStringLiteral("server"), kReviewServer}}}}});
        QVERIFY(x.state->positionDraft());
        QVERIFY(!x.state->positionDraftShown());
        QVERIFY(!x.state->nativeDraftCanConfirm());
    }
};

// The moc file included after this is needed because the test class with Q_OBJECT is declared in a
// source file, not in a header.
DEZ_TEST_GUILESS_MAIN(TerminalPositionReviewTest)
#include "workspace_terminal_position_review_test.moc"
