#include "kelvaro_workspace/core/terminal/chart_position_confirm_state.h"

#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/routes/store_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kConfirmAccount = QStringLiteral("acc-1");

// The confirmation over the trade ticket's desk of the server double, with one gold position.
struct ConfirmDesk {
    ConfirmDesk()
    {
        AppLifecycle::instance().reset();
        routes.addAccount(kConfirmAccount, kTradingLogin, kTradingServer);
        routes.accounts[kConfirmAccount].positions = QJsonArray{held};
        f.signIn(kConfirmAccount);
    }
    ~ConfirmDesk() { AppLifecycle::instance().reset(); }

    // The position as the chart knows it.
    QJsonObject chartPosition() const
    {
        QJsonObject p = held;
        p.insert(QStringLiteral("login"), kTradingLogin);
        p.insert(QStringLiteral("server"), kTradingServer);
        p.insert(QStringLiteral("tickSize"), 0.01);
        p.insert(QStringLiteral("chartInstrument"), kTradingInstrument);
        return p;
    }
    QJsonObject draft(const QString &action, QJsonObject extra = {}) const
    {
        QJsonObject d{{"id", controlRequestId()}, {"action", action}, {"position", chartPosition()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            d.insert(it.key(), it.value());
        return d;
    }
    ChartPositionConfirmState &open(const QJsonObject &draft, OrderFollowTiming follow = {})
    {
        ChartPositionConfirmArgs args;
        args.store = f.store.get();
        args.instrument = kTradingInstrument;
        args.draft = draft;
        args.onChanged = [this](const QJsonObject &d) { edited = d; };
        args.onBusy = [this](bool busy) { busyCalls.append(busy); };
        args.onPositions = [this](const QList<QJsonObject> &p) { refreshed = p; };
        args.canConfirm = [this] { return fresh; };
        state = std::make_unique<ChartPositionConfirmState>(std::move(args), follow);
        return *state;
    }
    QList<QJsonObject> confirms() const
    {
        QList<QJsonObject> out;
        for (const LoggedRequest &r : f.server.requests(QStringLiteral("/api/trading"))) {
            if (r.method == u"POST" && r.json().value(u"action").toString() == u"position-confirm")
                out.append(r.json());
        }
        return out;
    }
    void send(bool recheck = false) { runTask(state->send(recheck)); }

    StoreFixture f;
    TicketRoutes routes{f.server};
    QJsonObject held = TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), 0.1, 2000.5, 4.2, 1990, 2020);
    bool fresh = true;
    QJsonObject edited;
    QList<bool> busyCalls;
    std::optional<QList<QJsonObject>> refreshed;
    std::unique_ptr<ChartPositionConfirmState> state;
};

} // namespace

class ChartPositionConfirmStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decimalsFollowTheTickSize_data()
    {
        QTest::addColumn<QJsonValue>("tick");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("decimals");
        QTest::newRow("0.01") << QJsonValue(0.01) << "XAUUSD" << 2;
        QTest::newRow("0.25") << QJsonValue(0.25) << "XAUUSD" << 2;
        QTest::newRow("1") << QJsonValue(1) << "XAUUSD" << 0;
        QTest::newRow("0.00001") << QJsonValue(0.00001) << "EURUSD" << 5;
        QTest::newRow("none, gold") << QJsonValue() << "XAUUSD" << 3;
        QTest::newRow("none, euro") << QJsonValue() << "EURUSD" << 5;
    }
    void decimalsFollowTheTickSize()
    {
        QFETCH(QJsonValue, tick);
        QFETCH(QString, symbol);
        QFETCH(int, decimals);
        ConfirmDesk x;
        QJsonObject d = x.draft(QStringLiteral("modify"));
        QJsonObject p = d.value(u"position").toObject();
        p.insert(QStringLiteral("tickSize"), tick);
        p.insert(QStringLiteral("symbol"), symbol);
        p.insert(QStringLiteral("stopLoss"), 2345.6);
        d.insert(QStringLiteral("position"), p);
        QCOMPARE(x.open(d).precision(), decimals);
        if (decimals == 3)
            QCOMPARE(x.state->stopText(), QStringLiteral("2345.600"));
    }

    void onlyFiniteNumbersUpToATrillionArePrices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("price");
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("1e13") << "1e13" << false;
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("0 removes") << "0" << true;
        QTest::newRow("blanks around") << "  2001.5 " << true;
        QTest::newRow("1e12") << "1e12" << true;
    }
    void onlyFiniteNumbersUpToATrillionArePrices()
    {
        QFETCH(QString, text);
        QFETCH(bool, price);
        QCOMPARE(ChartPositionConfirmState::price(text).has_value(), price);
    }

    void theSameLevelTypedLongerIsNoChange()
    {
        ConfirmDesk x;
        QJsonObject d = x.draft(QStringLiteral("modify"));
        QJsonObject p = d.value(u"position").toObject();
        p.insert(QStringLiteral("stopLoss"), 2345.67);
        d.insert(QStringLiteral("position"), p);
        ChartPositionConfirmState &s = x.open(d);
        s.setStopText(QStringLiteral("2345.670"));
        QVERIFY(!s.changed());
        QVERIFY(!s.canSubmit());
        QCOMPARE(x.edited.value(u"stopText").toString(), QStringLiteral("2345.670"));
        QCOMPARE(x.edited.value(u"stop").toDouble(), 2345.67);
        s.setTargetText(QStringLiteral("abc"));
        QVERIFY(x.edited.value(u"target").isNull());
        QVERIFY(!s.valid() && s.changed() && !s.canSubmit());
        s.setTargetText(QStringLiteral("2030"));
        QVERIFY(s.canSubmit());
        // Stale broker data holds the send back.
        x.fresh = false;
        QVERIFY(!s.canSubmit());
    }

    void aChangeIsSentOnceAndRefreshesTheChart()
    {
        ConfirmDesk x;
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("modify"), QJsonObject{{"stop", 1995}}));
        QCOMPARE(s.stopText(), QStringLiteral("1995.00"));
        x.send();
        QCOMPARE(x.confirms().size(), 1);
        const QJsonObject body = x.confirms().first();
        QCOMPARE(body.value(u"id"), x.state->args().draft.value(u"id"));
        QCOMPARE(body.value(u"instrument").toString(), kTradingInstrument);
        QCOMPARE(body.value(u"login").toString(), kTradingLogin);
        QCOMPARE(body.value(u"server").toString(), kTradingServer);
        QCOMPARE(body.value(u"confirm"), QJsonValue(true));
        const QJsonObject input = body.value(u"input").toObject();
        QCOMPARE(input.value(u"action").toString(), QStringLiteral("modify"));
        QCOMPARE(input.value(u"symbol").toString(), kTradingSymbol);
        QCOMPARE(input.value(u"stop").toDouble(), 1995.0);
        QCOMPARE(input.value(u"target").toDouble(), 2020.0);
        QVERIFY(!input.contains(u"slippage"));
        QCOMPARE(s.message(), QStringLiteral("SL and TP updated by the broker."));
        QCOMPARE(x.busyCalls, (QList<bool>{true, false}));
        // After the send only a status check is offered, and not for a settled order.
        QVERIFY(s.sent() && !s.canSubmit());
        x.send();
        QCOMPARE(x.confirms().size(), 1);
        QVERIFY(spinUntil([&] { return x.refreshed.has_value(); }));
        QCOMPARE(x.refreshed->size(), 1);
        const QJsonObject fresh = x.refreshed->first();
        QCOMPARE(fresh.value(u"stopLoss").toDouble(), 1995.0);
        QCOMPARE(fresh.value(u"chartInstrument").toString(), kTradingInstrument);
        QCOMPARE(fresh.value(u"login").toString(), kTradingLogin);
        QVERIFY(fresh.value(u"chartBookObservedAt").toDouble() > 0);
        QCOMPARE(fresh.value(u"currency").toString(), QStringLiteral("USD"));
    }

    void aCloseSendsNoLevelsAndTheChosenAllowance()
    {
        ConfirmDesk x;
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("close")));
        QCOMPARE(s.allowance(), 20);
        s.setAllowance(500);
        x.send();
        const QJsonObject input = x.confirms().value(0).value(u"input").toObject();
        QCOMPARE(input.value(u"action").toString(), QStringLiteral("close"));
        QCOMPARE(input.value(u"stop").toDouble(), 0.0);
        QCOMPARE(input.value(u"target").toDouble(), 0.0);
        QCOMPARE(input.value(u"slippage").toInt(), 500);
        QCOMPARE(input.value(u"position").toObject().value(u"identifier").toString(), QStringLiteral("p1"));
        QCOMPARE(s.message(), QStringLiteral("Position closed by the broker."));
        QVERIFY(x.routes.accounts[kConfirmAccount].positions.isEmpty());
    }

    void statusCheckIsOfferedOnlyWhileTheResultIsOpen_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("checkOffered");
        QTest::newRow("partial is final") << "partial" << false;
        QTest::newRow("submitted stays open") << "submitted" << true;
    }
    void statusCheckIsOfferedOnlyWhileTheResultIsOpen()
    {
        QFETCH(QString, status);
        QFETCH(bool, checkOffered);
        ConfirmDesk x;
        x.routes.confirmStatus = status;
        x.routes.confirmMessage = QStringLiteral("Part of it went through.");
        OrderFollowTiming follow;
        follow.deadlineMs = 0; // the follow ends at once with what the answer said
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("close")), follow);
        x.send();
        QVERIFY2(s.message().startsWith(QStringLiteral("Part of it went through.")), qPrintable(s.message()));
        QCOMPARE(s.canSubmit(), checkOffered);
    }

    void aLostAnswerIsCheckedUnderTheSameId_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("after");
        QTest::newRow("a final entry advances it") << "filled" << "filled";
        QTest::newRow("a checking entry leaves it unknown") << "checking" << "unknown";
    }
    void aLostAnswerIsCheckedUnderTheSameId()
    {
        QFETCH(QString, recorded);
        QFETCH(QString, after);
        ConfirmDesk x;
        x.routes.lostSendAnswers = 1;
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("close")));
        x.send();
        QCOMPARE(s.order()->value(u"status").toString(), QStringLiteral("unknown"));
        QVERIFY(s.message().endsWith(u'\n' + ChartPositionConfirmState::kAdvice));
        QVERIFY(s.canSubmit());
        // The desk holds the request under its id; the check reads it instead of sending again.
        QJsonArray history = x.routes.accounts[kConfirmAccount].history;
        QJsonObject entry = history.first().toObject();
        entry.insert(QStringLiteral("status"), recorded);
        history.replace(0, entry);
        x.routes.accounts[kConfirmAccount].history = history;
        x.send(true);
        QCOMPARE(x.confirms().size(), 1);
        QCOMPARE(s.order()->value(u"status").toString(), after);
    }

    // The card sends for the position's account under that account's one lock: it waits while
    // another screen's send is open, and its own lost answer holds the others.
    void theCardSendsUnderTheAccountsLock()
    {
        ConfirmDesk x;
        SendOutcomeLocks *locks = x.f.store->outcomeLocks();
        SendOutcomeLock *lock = locks->lock(kTradingLogin, kTradingServer);
        lock->sending(QStringLiteral("dock-order"), SendOutcomeLock::Send::oneTap);
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("close")));
        QVERIFY(!s.canSubmit());
        x.send();
        QVERIFY(x.confirms().isEmpty());
        QCOMPARE(s.message(), SendOutcomeLock::kNeedsVerification);
        lock->followed(QStringLiteral("dock-order"), QJsonObject{{QStringLiteral("status"), QStringLiteral("filled")}});
        QVERIFY(s.canSubmit());

        x.routes.lostSendAnswers = 1;
        x.send();
        QCOMPARE(x.confirms().size(), 1);
        QVERIFY(locks->open(kTradingLogin, kTradingServer));
        QCOMPARE(lock->id().value_or(QString()), s.args().draft.value(u"id").toString());
    }

    void aCheckOnAnotherAccountFails()
    {
        ConfirmDesk x;
        x.routes.lostSendAnswers = 1;
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("close")));
        x.send();
        x.routes.accounts[kConfirmAccount].login = QStringLiteral("7000001");
        x.send(true);
        QCOMPARE(s.message(), ChartPositionConfirmState::kAccountChanged + u'\n' + ChartPositionConfirmState::kAdvice);
        QCOMPARE(x.confirms().size(), 1);
    }

    void aNewDraftStartsOver()
    {
        ConfirmDesk x;
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("close")));
        s.setAllowance(1000);
        x.send();
        QVERIFY(s.sent());
        ChartPositionConfirmArgs args = s.args();
        args.draft = x.draft(QStringLiteral("close"));
        s.setArgs(args);
        QVERIFY(!s.sent() && !s.busy() && !s.order() && s.message().isEmpty());
        QCOMPARE(s.allowance(), 20);
        // The same draft again keeps what was typed.
        s.setAllowance(100);
        s.setArgs(s.args());
        QCOMPARE(s.allowance(), 100);
    }

    void aSendHeldWhileTheChartMovesOnEndsAndKeepsItsResult()
    {
        bool current = true;
        ConfirmDesk x;
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("close")));
        ChartPositionConfirmArgs args = s.args();
        args.contextCurrent = [&current] { return current; };
        s.setArgs(args);
        const QJsonObject order{{"id", s.args().draft.value(u"id")},
                                {"status", "filled"},
                                {"result", QJsonObject{{"message", "Done."}}}};
        x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/trading"),
                             DoubleReply::json(QJsonObject{{"order", order}}).held());
        QCoro::Task<> sending = s.send(false);
        QVERIFY(spinUntil([&] { return x.f.server.heldCount() == 1; }));
        // The member switches tab while the broker's answer is on its way.
        current = false;
        x.f.server.releaseAll();
        QVERIFY(spinUntil([&] { return !s.busy(); }));
        QCOMPARE(x.busyCalls, (QList<bool>{true, false}));
        // Back on the chart, the card shows what the broker did and offers nothing more to send.
        current = true;
        QCOMPARE(s.message(), QStringLiteral("Position closed by the broker."));
        QVERIFY(!s.canSubmit());
        QCOMPARE(x.confirms().size(), 1);
    }

    void nothingIsSentWhileTheChartMovedOn()
    {
        ConfirmDesk x;
        ChartPositionConfirmState &s = x.open(x.draft(QStringLiteral("close")));
        ChartPositionConfirmArgs args = s.args();
        args.contextCurrent = [] { return false; };
        s.setArgs(args);
        QVERIFY(!s.canSubmit());
        x.send();
        QVERIFY(x.confirms().isEmpty());
        QVERIFY(!s.sent());
    }
};

DEZ_TEST_GUILESS_MAIN(ChartPositionConfirmStateTest)
#include "chart_position_confirm_state_test.moc"
