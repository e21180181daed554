/*
 * Drives a trade ticket through reads, quotes, reviews, sends and locks against a server double
 * and a fake clock, with no window. A fixture signs a store in, opens the ticket and records each
 * confirmation it asks for. The tests script an unusual answer, run the ticket's coroutines to
 * their end, then compare what was posted with what the ticket shows. Desk settings the first read
 * depends on, such as symbols or provider, must be set before the ticket opens. Overlaps are made
 * with held answers: a request waits at the server while the test changes the ticket, then it is
 * released.
 */
#include "kelvaro_workspace/core/terminal/native_trade_ticket_state.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "testing/fake_clock.h"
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
const QString kAccount = QStringLiteral("acc-1");
// Reads are GETs and sends are POSTs on this one path, so a request or a one-off reply is told
// apart by its method.
const QString kTrading = QStringLiteral("/api/trading");
const QString kPost = QStringLiteral("POST");
const QString kGet = QStringLiteral("GET");

// Gives a ready answer the task type that the ticket awaits. It waits for nothing itself, so
// whatever must happen during the dialog has to run before this is called.
QCoro::Task<bool> answered(bool value)
{
    co_return value;
}

struct Asked {
    QString title;
    QString text;
    QString button;
};

// A ticket on a signed-in store over the server double's trading desk.
struct TicketFixture {
    FakeClock clock;
    // Declared before the routes, which are built on this store's server, and therefore also
    // destroyed after them.
    StoreFixture store;
    TicketRoutes routes{store.server};
    std::unique_ptr<NativeTradeTicketState> ticket;
    QList<Asked> asked;
    bool confirm = true;
    // Runs while the confirmation is open.
    std::function<void()> whileAsking;
    int displayMs = 3600000; // ticks only where a test asks for them

    TicketFixture()
    {
        DezTime::reset();
        // The lifecycle is one shared instance. A hidden state notified by an earlier test would
        // otherwise still apply when this ticket opens.
        AppLifecycle::instance().reset();
        routes.addAccount(kAccount, kTradingLogin, kTradingServer);
        store.signIn(kAccount);
    }
    ~TicketFixture()
    {
        // The ticket goes first because its confirmation callback reaches into the fields declared
        // after it (asked, confirm, whileAsking). Left to the normal reverse order, those would be
        // destroyed while the ticket still existed.
        ticket.reset();
        AppLifecycle::instance().reset();
    }

    // Opens the ticket on the fixture's store, whatever store the arguments name; the fixture
    // keeps ownership, and a second call replaces the first ticket. The wait ends when neither a
    // busy nor a background read is left, but its result is not checked here, so tests assert the
    // state they need. Pass false for waitLoaded when the first answer is held, since nothing
    // would release it during the wait.
    NativeTradeTicketState *open(NativeTradeTicketArgs args = {}, bool waitLoaded = true)
    {
        args.store = store.store.get();
        if (args.instrument.isEmpty())
            args.instrument = kTradingInstrument;
        TradeTicketTiming timing;
        timing.displayMs = displayMs;
        // Wakes of 20 ms and no gap between reads let a followed order or a pending preview reach
        // its end within a test.
        timing.follow.wakeMs = 20;
        timing.follow.readGapMs = 0;
        ticket = std::make_unique<NativeTradeTicketState>(
            args,
            [this](QString title, QString text, QString button) {
                asked.append(Asked{title, text, button});
                // Runs after the question is recorded and before the answer is given, so a change
                // made here falls exactly between the ticket's checks before the dialog and those
                // after it.
                if (whileAsking)
                    whileAsking();
                return answered(confirm);
            },
            timing);
        ticket->show();
        if (waitLoaded)
            spinUntil([this] { return !ticket->busy() && !ticket->loading(); });
        return ticket.get();
    }

    // A quick-form ticket of an account with one-tap trading on.
    NativeTradeTicketState *openOneTap()
    {
        // Set before the opening because the first read carries this flag to the ticket, and a
        // review then decides by it between a direct send and a preview.
        routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
        NativeTradeTicketArgs args;
        args.quick = true;
        return open(args);
    }

    // Bodies of the sends in the order they were logged; an empty action takes them all. A send
    // counts even when the reply was a failure, so a 502 still shows up as one send. Callers use
    // value(0), which yields an empty object when nothing was sent, so the comparison fails
    // instead of reading past the list.
    QList<QJsonObject> posted(const QString &action = {}) const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &r : store.server.requests(kTrading)) {
            if (r.method == kPost && (action.isEmpty() || r.json().value(u"action").toString() == action))
                bodies.append(r.json());
        }
        return bodies;
    }
    int reads() const { return store.server.count(kGet, kTrading); }

    // The quote pipe of the ticket's market has taken its socket: frames sent now reach the ticket.
    bool quotesKept() const
    {
        // The pipe is looked up by instrument, login, server and symbol together, so one opened
        // for another symbol does not count. An open socket is not enough either: the pipe itself
        // must report that it is connected, or a frame sent now could be missed.
        const QuotePipe *pipe = tradingQuotes(store.store->api())->pipe(kTradingInstrument, kTradingLogin, kTradingServer,
                                                                        kTradingSymbol);
        return pipe && pipe->state() == StreamPipe::State::connected;
    }
    DoubleSocket *quoteSocket() const
    {
        for (DoubleSocket *s : store.server.sockets(kTradingStreamPath)) {
            // Sockets on the same path that ask for a channel are skipped, as are closed ones, so
            // that a test's frame goes to the plain quote stream.
            if (s->isOpen() && !s->handshake().query.hasQueryItem(QStringLiteral("channel")))
                return s;
        }
        return nullptr;
    }

    // Prepares a review and requires that one is there. A failed check leaves only this helper:
    // the test is marked as failed, but its remaining lines still run.
    void reviewed()
    {
        runTask(ticket->review());
        QVERIFY(!ticket->reviewed().isEmpty());
    }
};
} // namespace

// A slot ending in _data fills the table for the slot it is named after, which then runs once for
// each row. Each run builds its own fixture, so no ticket, store or request log passes from one
// row to the next.
class NativeTradeTicketStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstReadChoosesTheBrokerSymbol_data()
    {
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QString>("symbol");
        // The exact name wins although XAUUSDm stands first in the list. Without an exact match a
        // lone symbol is taken because there is nothing to choose, while two leave the choice to
        // the member.
        QTest::newRow("instrument without underscore listed") << QStringList{"XAUUSDm", "XAUUSD"} << "XAUUSD";
        QTest::newRow("exactly one other") << QStringList{"GOLD"} << "GOLD";
        QTest::newRow("two others") << QStringList{"GOLD", "XAUUSDm"} << "";
    }
    void firstReadChoosesTheBrokerSymbol()
    {
        QFETCH(QStringList, symbols);
        QFETCH(QString, symbol);
        TicketFixture f;
        f.routes.symbols = symbols;
        auto *t = f.open();
        QCOMPARE(t->symbol(), symbol);
        // Holds in the row without a chosen symbol too: the account's answer was taken, and only
        // the quote pipe has to wait for a symbol.
        QVERIFY(t->fresh());
        QVERIFY(t->error() == std::nullopt);
        QCOMPARE(f.store.server.requests(kTrading).first().header("x-dez-account-id"), kAccount.toUtf8());
        // Only a known symbol opens the quote pipe.
        QCOMPARE(!t->quoteKey().isEmpty(), !symbol.isEmpty());
    }

    void answerOfAnotherAccountKeepsTheTicketStale()
    {
        TicketFixture f;
        NativeTradeTicketArgs args;
        args.login = QStringLiteral("7777777");
        auto *t = f.open(args);
        QCOMPARE(t->error(), NativeTradeTicketState::kAccountChanged);
        QCOMPARE(t->bookError(), NativeTradeTicketState::kAccountChanged);
        QVERIFY(!t->fresh());
        // From here on the desk answers with the very login the ticket was opened for. The mark
        // stays all the same: once an answer for another account has been seen, a later matching
        // one does not make this ticket fresh again.
        f.routes.accounts[kAccount].login = QStringLiteral("7777777");
        runTask(t->load());
        QVERIFY(t->accountChanged());
        QVERIFY(!t->fresh());
    }

    void readFailuresLandInTheMessageLine_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("server failure") << 503 << true;
        QTest::newRow("session refused") << 401 << false;
    }
    void readFailuresLandInTheMessageLine()
    {
        QFETCH(int, status);
        QFETCH(bool, signedIn);
        TicketFixture f;
        f.store.server.routeOnce(kGet, kTrading,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Broker busy")}}, status));
        auto *t = f.open();
        QVERIFY(t->error().has_value());
        QCOMPARE(t->bookError(), t->error());
        QVERIFY(!t->busy());
        // Both failures fill the message line, but only the 401 also ends the store's session;
        // after a 503 the member stays signed in.
        QCOMPARE(f.store.store->signedIn(), signedIn);
    }

    void savedPositionsStayWhileTheBookIsNotReady()
    {
        TicketFixture f;
        f.routes.accounts[kAccount].positions = QJsonArray{TicketRoutes::position("p1", "buy", 0.1, 1990, 5)};
        auto *t = f.open();
        QVERIFY(t->bookCurrent());
        // Changes the answers from the second read on, so the ticket already holds one position
        // when the book stops being ready.
        f.routes.editTrading = [](QJsonObject &answer) {
            answer.insert(QStringLiteral("bookReady"), false);
            answer.insert(QStringLiteral("positions"), QJsonValue::Null);
            answer.insert(QStringLiteral("bookError"), QStringLiteral("Broker book is syncing"));
        };
        runTask(t->load());
        // Null positions mean that the book is unknown, not that it is empty. The saved position
        // stays visible, while the book error and bookCurrent() keep it from passing as current.
        QCOMPARE(t->trading().value(u"positions").toArray().size(), 1);
        QCOMPARE(t->bookError(), QStringLiteral("Broker book is syncing"));
        QVERIFY(!t->bookCurrent());
    }

    void symbolChangedDuringReadDropsTheAnswer()
    {
        TicketFixture f;
        f.routes.symbols = {QStringLiteral("GOLD"), QStringLiteral("GOLDm")};
        QJsonObject answer = f.routes.tradingAnswer(kAccount, QString());
        // With two symbols and no exact match the ticket opens without a symbol, so this held
        // answer belongs to the empty choice.
        f.store.server.routeOnce(kGet, kTrading, DoubleReply::json(answer).held());
        auto *t = f.open({}, false);
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        t->chooseSymbol(QStringLiteral("GOLDm")); // its own read waits for the one in flight
        f.store.server.releaseAll();
        QVERIFY(spinUntil([&] { return !t->loading(); }));
        // The released answer was requested before GOLDm was chosen, so nothing of it is kept, not
        // even the parts that would be the same for both symbols.
        QVERIFY(t->trading().isEmpty());
        runTask(t->load());
        QCOMPARE(f.store.server.requests(kTrading).last().query.queryItemValue(QStringLiteral("symbol")),
                 QStringLiteral("GOLDm"));
        QVERIFY(t->fresh());
    }

    void quoteFramesCountOnlyWhenTaken_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<qint64>("quoteAgeMs");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a live quote") << "XAUUSD" << 0LL << true;
        QTest::newRow("another symbol") << "EURUSD" << 0LL << false;
        // The symbol is right here, but the quote is 60 s older than the clock. Taking it would
        // put an old price on the ticket with a new time of receipt.
        QTest::newRow("a quote the merge refuses as old") << "XAUUSD" << 60000LL << false;
    }
    void quoteFramesCountOnlyWhenTaken()
    {
        QFETCH(QString, symbol);
        QFETCH(qint64, quoteAgeMs);
        QFETCH(bool, taken);
        TicketFixture f;
        auto *t = f.open();
        QVERIFY(spinUntil([&] { return f.quoteSocket() != nullptr; }));
        QTRY_VERIFY(f.quotesKept());
        const QDateTime before = *t->receivedAt();
        // The clock has to move before the frame is sent. Otherwise receivedAt would be the same
        // for the first read and for a taken frame, and the wait below could not tell them apart.
        f.clock.advance(9000);
        QJsonObject frame = quoteFrame(1, f.clock.nowMillis() - quoteAgeMs, symbol);
        QJsonObject market = frame.value(u"market").toObject();
        QJsonObject quote = market.value(u"quote").toObject();
        // The desk itself bids 2000, so finding 2005.5 in the trading state proves that it came
        // from this frame.
        quote.insert(QStringLiteral("bid"), 2005.5);
        market.insert(QStringLiteral("quote"), quote);
        market.insert(QStringLiteral("positions"), QJsonArray());
        frame.insert(QStringLiteral("market"), market);
        int redraws = 0;
        connect(t, &NativeTradeTicketState::changed, [&] { ++redraws; });
        f.quoteSocket()->sendJson(frame);
        if (taken) {
            QTRY_VERIFY(*t->receivedAt() > before);
        } else {
            // A refused frame leaves no trace; the answer to a ping sent after it shows it was read.
            QVERIFY(f.quoteSocket()->pingAnswered());
        }
        QCOMPARE(*t->receivedAt() > before, taken);
        QCOMPARE(t->trading().value(u"quote").toObject().value(u"bid").toDouble() == 2005.5, taken);
        f.clock.advance(2000); // 11 s after the read: only a taken frame keeps the quote fresh
        QCOMPARE(t->fresh(), taken);
    }

    void reviewRequest_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<bool>("oneTap");
        QTest::addColumn<QString>("action");
        // A direct send needs three things at once: the own route, the account's one-tap flag and
        // the quick form. Each of the other rows takes away exactly one of them and must fall back
        // to a preview, which places nothing until the member submits it.
        QTest::newRow("own route, one-tap, quick form") << "dez" << true << true << "quick";
        QTest::newRow("own route, one-tap off") << "dez" << true << false << "preview";
        QTest::newRow("own route, one-tap, full form") << "dez" << false << true << "preview";
        QTest::newRow("other route, one-tap") << "mt5" << true << true << "preview";
    }
    void reviewRequest()
    {
        QFETCH(QString, provider);
        QFETCH(bool, quick);
        QFETCH(bool, oneTap);
        QFETCH(QString, action);
        TicketFixture f;
        f.routes.provider = provider;
        f.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), oneTap);
        NativeTradeTicketArgs args;
        args.quick = quick;
        auto *t = f.open(args);
        // The full form refuses a review without a stop; the quick form sizing by lots goes
        // through without one.
        if (!quick)
            t->setText(TicketField::stop, QStringLiteral("1990"));
        runTask(t->review(QStringLiteral("sell")));
        const QList<QJsonObject> sent = f.posted();
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first();
        QCOMPARE(body.value(u"action").toString(), action);
        // On the own route the body is bound to an id, a login and a server. On the other route
        // the id is absent, and login and server read as empty strings.
        QCOMPARE(body.contains(QStringLiteral("id")), provider == u"dez");
        QCOMPARE(body.value(u"login").toString(), provider == u"dez" ? kTradingLogin : QString());
        QCOMPARE(body.value(u"server").toString(), provider == u"dez" ? kTradingServer : QString());
        // A one-tap send carries the consent in its body and opens no dialog, because the member
        // was asked when one-tap trading was switched on. A preview must not carry it.
        QCOMPARE(body.value(u"confirm") == QJsonValue(true), action == u"quick");
        QVERIFY(f.asked.isEmpty());
        const QJsonObject input = body.value(u"input").toObject();
        QCOMPARE(input.value(u"side").toString(), QStringLiteral("sell"));
        QCOMPARE(input.value(u"slippage").toInteger(), 20);
        if (action == u"quick") {
            QVERIFY(t->reviewed().isEmpty());
            QVERIFY(t->error().value_or(QString()).startsWith(QStringLiteral("Order filled.")));
            QVERIFY(!t->unresolved());
        } else {
            QVERIFY(!t->reviewed().isEmpty());
            // The fake clock has stood still since the preview was made, so its whole life of 30 s
            // is left.
            QCOMPARE(t->reviewSecondsLeft(), 30);
        }
    }

    void quickLotsWithoutProtectionSendsZeroes()
    {
        TicketFixture f;
        NativeTradeTicketArgs args;
        args.quick = true;
        auto *t = f.open(args);
        QCOMPARE(t->sizing(), QStringLiteral("lots"));
        runTask(t->review(QStringLiteral("buy")));
        const QJsonObject input = f.posted().value(0).value(u"input").toObject();
        // The default of -1 tells a missing field from a sent zero: the quick form has to send
        // both zeroes explicitly.
        QCOMPARE(input.value(u"stop").toDouble(-1), 0.0);
        QCOMPARE(input.value(u"target").toDouble(-1), 0.0);
        QCOMPARE(input.value(u"protection").toString(), QStringLiteral("manual"));
    }

    void reviewRefusesWithoutUsableStopOrTarget_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QString>("sizing");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("buyTarget");
        QTest::addColumn<QString>("message");
        const QString noStop = NativeTradeTicketState::kNoStop;
        // A typed 0 counts as no stop. The quick form may leave the stop out when sizing by lots,
        // but not when sizing by risk, so the same form is refused here.
        QTest::newRow("risk sizing with stop 0") << true << "percent" << "0" << "" << noStop;
        QTest::newRow("full form without stop") << false << "lots" << "" << "" << noStop;
        // The bid is 2000, so a buy target of 1999 lies on the losing side; the message allows
        // 2000.01 at the lowest. An optional target is still checked once it is filled in.
        QTest::newRow("quick lots, take profit under the bid")
            << true << "lots" << "" << "1999" << "Take profit for Buy must be above Bid by at least 0.01.";
    }
    void reviewRefusesWithoutUsableStopOrTarget()
    {
        QFETCH(bool, quick);
        QFETCH(QString, sizing);
        QFETCH(QString, stop);
        QFETCH(QString, buyTarget);
        QFETCH(QString, message);
        TicketFixture f;
        NativeTradeTicketArgs args;
        args.quick = quick;
        auto *t = f.open(args);
        t->selectSizing(sizing);
        t->setText(TicketField::stop, stop);
        t->setText(TicketField::buyTarget, buyTarget);
        runTask(t->review(QStringLiteral("buy")));
        QCOMPARE(t->error(), message);
        QVERIFY(f.posted().isEmpty());
    }

    void quickStopDistanceBecomesAPrice()
    {
        TicketFixture f;
        NativeTradeTicketArgs args;
        args.quick = true;
        auto *t = f.open(args);
        t->selectSizing(QStringLiteral("percent"));
        t->setText(TicketField::stop, QStringLiteral("150"));
        // In the quick form the stop is a distance in points, not a price: 150 points of 0.01 are
        // 1.5. A buy counts down from the ask, 2000.3 - 1.5 = 1998.8, and a sell counts up from
        // the bid, 2000 + 1.5 = 2001.5.
        QCOMPARE(*t->stopFor(QStringLiteral("buy")), 2000.3 - 1.5);
        QCOMPARE(*t->stopFor(QStringLiteral("sell")), 2000 + 1.5);
    }

    void amountIsRememberedPerSizing()
    {
        TicketFixture f;
        auto *t = f.open();
        // Each sizing has a start amount of its own and gets back what was last typed under it.
        // The 75 entered for cash must never turn into 75 lots when the sizing changes.
        t->selectSizing(QStringLiteral("cash"));
        QCOMPARE(t->text(TicketField::amount), QStringLiteral("10"));
        t->setText(TicketField::amount, QStringLiteral("75"));
        t->selectSizing(QStringLiteral("lots"));
        QCOMPARE(t->text(TicketField::amount), QStringLiteral("1"));
        t->selectSizing(QStringLiteral("cash"));
        QCOMPARE(t->text(TicketField::amount), QStringLiteral("75"));
        t->selectSizing(QStringLiteral("equity"));
        QCOMPARE(t->text(TicketField::amount), QStringLiteral("1"));
    }

    void targetsStartFromTheAccountSettings()
    {
        TicketFixture f;
        // Stored before the ticket opens, because the fields are filled from the settings at the
        // first show. The targets are kept per account id.
        f.store.store->updateResource(
            QStringLiteral("doc:preferences"),
            QJsonObject{{QStringLiteral("key"), QStringLiteral("preferences")},
                        {QStringLiteral("revision"), 3},
                        {QStringLiteral("value"),
                         QJsonObject{{QStringLiteral("manualAccounts"),
                                      QJsonObject{{kAccount, QJsonObject{{QStringLiteral("buyTargetPrice"), 2350},
                                                                         {QStringLiteral("sellTargetPrice"), QJsonValue::Null}}}}}}}});
        auto *t = f.open();
        // A whole number is shown with one decimal, while a null target leaves its field blank
        // rather than showing 0.
        QCOMPARE(t->text(TicketField::buyTarget), QStringLiteral("2350.0"));
        QCOMPARE(t->text(TicketField::sellTarget), QString());
        QVERIFY(t->protectionOpen());
    }

    void previewOnItsWayIsDroppedAfterAnEdit()
    {
        TicketFixture f;
        auto *t = f.open();
        t->setText(TicketField::stop, QStringLiteral("1990"));
        f.store.server.routeOnce(kPost, kTrading,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("order"),
                                                                previewOrderRecord("r1", "g", {}, f.clock.nowMillis(), 2000, 0.3)}})
                                     .held());
        RunningTask running(t->review());
        // Waits until the request has reached the server. An edit made earlier would come before
        // the review was sent, and there would be no late answer to drop.
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        t->setText(TicketField::amount, QStringLiteral("2"));
        f.store.server.releaseAll();
        QVERIFY(running.finish());
        // The preview was worked out for the old amount. Keeping it would let the member confirm
        // an order that no longer matches the form.
        QVERIFY(t->reviewed().isEmpty());
        QVERIFY(!t->busy());
    }

    void pendingPreviewIsFollowed_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("becomes a preview") << "preview" << "";
        QTest::newRow("refused") << "rejected" << "The broker refused the review.";
    }
    void pendingPreviewIsFollowed()
    {
        QFETCH(QString, end);
        QFETCH(QString, message);
        TicketFixture f;
        // The desk first answers with a pending order, which later turns into the state set as
        // pendingEnd. The review follows it and returns only when it has become a preview or been
        // refused.
        f.routes.pendingPreviews = true;
        f.routes.pendingEnd = end;
        auto *t = f.open();
        t->setText(TicketField::stop, QStringLiteral("1990"));
        runTask(t->review());
        if (message.isEmpty()) {
            QCOMPARE(t->reviewed().value(u"status").toString(), QStringLiteral("preview"));
            QCOMPARE(t->reviewed().value(u"broker").toString(), QStringLiteral("Kelvaro Markets"));
        } else {
            QVERIFY(t->reviewed().isEmpty());
            QCOMPARE(t->error(), message);
        }
    }

    void submitConfirmsThenFollowsTheOrder()
    {
        TicketFixture f;
        auto *t = f.open();
        t->setText(TicketField::stop, QStringLiteral("1990"));
        f.reviewed();
        // Read before the submit, since the ticket no longer holds the review once the order has
        // gone out.
        const QString id = t->reviewed().value(u"id").toString();
        runTask(t->submit(t->reviewed().value(u"plan").toObject()));
        QCOMPARE(f.asked.size(), 1);
        QCOMPARE(f.asked.first().title, QStringLiteral("Place this order?"));
        QCOMPARE(f.asked.first().button, QStringLiteral("Place order"));
        QCOMPARE(f.asked.first().text,
                 QStringLiteral("BUY XAUUSD \u00B7 1 lots\nAccount #5001234 \u00B7 Kelvaro-Demo\n"
                                "Market price (indicative) 2000.3\nStop 1990 \u00B7 Target 2010.3\nPlanned risk 50.00 USD\n"
                                "Market price may change; SL / TP stay fixed. Risk-based lots can decrease but never increase."));
        const QJsonObject sent = f.posted(QStringLiteral("submit")).value(0);
        // The submit reuses the id of the review, which ties the placed order to the one the
        // member was shown.
        QCOMPARE(sent.value(u"id").toString(), id);
        QCOMPARE(sent.value(u"confirm"), QJsonValue(true));
        QCOMPARE(sent.value(u"login").toString(), kTradingLogin);
        QVERIFY(t->error().value_or(QString()).startsWith(QStringLiteral("Order filled.")));
        QVERIFY(!t->unresolved());
        QVERIFY(t->reviewed().isEmpty());
        QVERIFY(!t->busy());
    }

    void failedSendStaysLockedUntilItsResultIsRead_data()
    {
        QTest::addColumn<bool>("oneTap");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("placed"); // the order reached the broker all the same
        // Two ways of sending times three failures give six rows. In each the ticket cannot know
        // whether an order exists, and only the lost answer hides one that was really placed.
        for (const bool oneTap : {true, false}) {
            const char *kind = oneTap ? "one-tap" : "submit";
            QTest::addRow("%s, gateway failed before the desk", kind) << oneTap << "gateway" << false;
            QTest::addRow("%s, answer lost after the fill", kind) << oneTap << "lost" << true;
            QTest::addRow("%s, answer without an order", kind) << oneTap << "no order" << false;
        }
    }
    void failedSendStaysLockedUntilItsResultIsRead()
    {
        QFETCH(bool, oneTap);
        QFETCH(QString, failure);
        QFETCH(bool, placed);
        TicketFixture f;
        f.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), oneTap);
        NativeTradeTicketArgs args;
        args.quick = oneTap;
        auto *t = f.open(args);
        if (!oneTap) {
            t->setText(TicketField::stop, QStringLiteral("1990"));
            f.reviewed();
        }
        // The failure is set up after the review, because the preview is a POST on the same path
        // and would use up the one-off reply.
        if (failure == u"gateway")
            f.store.server.routeOnce(kPost, kTrading, DoubleReply::json(QJsonObject{}, 502));
        else if (failure == u"lost")
            f.routes.lostSendAnswers = 1;
        else
            f.store.server.routeOnce(kPost, kTrading, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        const QJsonObject plan = t->reviewed().value(u"plan").toObject();
        runTask(oneTap ? t->review(QStringLiteral("buy")) : t->submit(plan));
        QCOMPARE(t->error(), SendOutcomeLock::kNeedsVerification);
        QVERIFY(t->unresolved());
        QVERIFY(!t->busy());
        // The demo desk has no command channel to refuse a second send: the ticket itself holds it.
        const int sent = f.posted().size();
        runTask(t->review(QStringLiteral("buy")));
        // Sends of all actions are counted here, so not even a preview may leave a locked ticket.
        QCOMPARE(f.posted().size(), sent);
        QCOMPARE(f.posted(oneTap ? QStringLiteral("quick") : QStringLiteral("submit")).size(), 1);
        // A read that shows the order settles it; one that does not leaves the ticket locked.
        runTask(t->load());
        QCOMPARE(t->unresolved(), !placed);
        // Checked means that a read since the send came back without the order. When the read
        // shows the order, the lock is settled and there is nothing left for the member to
        // dismiss.
        QCOMPARE(t->outcomeChecked(), !placed);
        QCOMPARE(t->trading().value(u"positions").toArray().size(), placed ? 1 : 0);
    }

    void lockEndsByTheMemberOnlyAfterAFreshRead()
    {
        TicketFixture f;
        auto *t = f.openOneTap();
        f.store.server.routeOnce(kPost, kTrading, DoubleReply::json(QJsonObject{}, 502));
        runTask(t->review(QStringLiteral("buy")));
        QVERIFY(t->outcomeOpen());
        QVERIFY(!t->canDismissOutcome()); // nothing was read since the send
        // Called although it is not allowed yet: the dismissal must refuse by itself, without a
        // question, and not rely on a view to hide its button.
        runTask(t->dismissOutcome());
        QVERIFY(f.asked.isEmpty());
        runTask(t->load());
        QVERIFY(t->canDismissOutcome());
        f.confirm = false;
        const int reads = f.reads();
        runTask(t->dismissOutcome());
        QCOMPARE(f.reads(), reads + 1); // reads once more before asking
        QCOMPARE(f.asked.size(), 1);
        QCOMPARE(f.asked.first().title, QStringLiteral("Unlock this ticket?"));
        QCOMPARE(f.asked.first().button, QStringLiteral("Unlock ticket"));
        QVERIFY(t->unresolved());
        f.confirm = true;
        runTask(t->dismissOutcome());
        QVERIFY(!t->unresolved());
        QVERIFY(t->error() == std::nullopt);
        runTask(t->review(QStringLiteral("buy")));
        // The failed send counts as the first. The second could leave only because the member had
        // ended the lock.
        QCOMPARE(f.posted(QStringLiteral("quick")).size(), 2);
        QVERIFY(!t->unresolved());
    }

    void oneTapRefusedByTheServerLeavesTheTicketOpen()
    {
        TicketFixture f;
        auto *t = f.openOneTap();
        f.store.server.routeOnce(
            kPost, kTrading, DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Market closed")}}, 422));
        runTask(t->review(QStringLiteral("buy")));
        QCOMPARE(t->error(), QStringLiteral("Market closed"));
        // A 422 with a reason is a known outcome: the order was refused. So the ticket takes no
        // lock and the member can try again at once, unlike after a 502, where the result stays
        // open.
        QVERIFY(!t->unresolved());
        QVERIFY(!t->outcomeOpen());
    }

    void anotherSymbolStopsTheOldQuoteAtOnce()
    {
        TicketFixture f;
        f.routes.symbols = {QStringLiteral("XAUUSD"), QStringLiteral("XAUUSDm")};
        auto *t = f.openOneTap();
        QVERIFY(t->fresh());
        f.store.server.routeOnce(kGet, kTrading, DoubleReply::json(f.routes.tradingAnswer(kAccount, QString())).held());
        RunningTask background(t->load(true));
        QVERIFY(spinUntil([&] { return f.store.server.heldCount() == 1; }));
        t->chooseSymbol(QStringLiteral("XAUUSDm")); // its own read waits for the one in flight
        QVERIFY(!t->fresh());
        QVERIFY(t->quoteKey().isEmpty());
        // With one-tap on, this would go out without any question. It must send nothing, because
        // the ticket has no quote for the new symbol yet.
        runTask(t->review(QStringLiteral("buy")));
        QVERIFY(f.posted().isEmpty());
        f.store.server.releaseAll();
        QVERIFY(background.finish());
        QVERIFY(!t->fresh()); // the old symbol's answer is dropped
        runTask(t->load());
        QVERIFY(t->fresh());
        QCOMPARE(t->trading().value(u"quote").toObject().value(u"symbol").toString(), QStringLiteral("XAUUSDm"));
    }

    void submitChecksAgainAfterTheDialog_data()
    {
        QTest::addColumn<qint64>("dialogMs");
        QTest::addColumn<qint64>("lifetimeMs");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("message");
        // After 31 s the review (30 s) has lapsed and the quote is stale as well; the expected
        // message shows that the lapsed review is the one reported.
        QTest::newRow("review expired meanwhile") << 31000LL << 30000LL << false << NativeTradeTicketState::kReviewExpired;
        // The review lives 120 s here, so after 12 s only the age of the quote can stop the send.
        QTest::newRow("quote went stale meanwhile") << 12000LL << 120000LL << false << NativeTradeTicketState::kQuoteNotFresh;
        QTest::newRow("review withdrawn meanwhile") << 0LL << 30000LL << true << "";
    }
    void submitChecksAgainAfterTheDialog()
    {
        QFETCH(qint64, dialogMs);
        QFETCH(qint64, lifetimeMs);
        QFETCH(bool, replaced);
        QFETCH(QString, message);
        TicketFixture f;
        // Set before the review is prepared, because the preview gets its lifetime from the desk
        // when it is made.
        f.routes.previewLifetimeMs = lifetimeMs;
        auto *t = f.open();
        t->setText(TicketField::stop, QStringLiteral("1990"));
        f.reviewed();
        f.whileAsking = [&] {
            f.clock.advance(dialogMs);
            if (replaced)
                t->setText(TicketField::stop, QStringLiteral("1991"));
        };
        runTask(t->submit(t->reviewed().value(u"plan").toObject()));
        QVERIFY(f.posted(QStringLiteral("submit")).isEmpty());
        if (!message.isEmpty())
            QCOMPARE(t->error(), message);
    }

    void declinedConfirmationSendsNothing()
    {
        TicketFixture f;
        auto *t = f.open();
        t->setText(TicketField::stop, QStringLiteral("1990"));
        f.reviewed();
        f.confirm = false;
        runTask(t->submit(t->reviewed().value(u"plan").toObject()));
        QVERIFY(f.posted(QStringLiteral("submit")).isEmpty());
        // Declining is not withdrawing: the prepared review stays, and the member can still submit
        // it until it expires.
        QVERIFY(!t->reviewed().isEmpty());
    }

    void accountSwitchesAreConfirmedAndBound_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("title");
        // The third column is the state before the switch, so false here means that one-tap is
        // being turned on. This is the one row that asks first.
        QTest::newRow("one-tap on") << "one-tap" << "instantEnabled" << false << "Enable one-tap trading?";
        QTest::newRow("one-tap off") << "one-tap" << "instantEnabled" << true << "";
        QTest::newRow("manual trading resumed") << "manual-access" << "enabled" << false << "";
        QTest::newRow("manual trading paused") << "manual-access" << "enabled" << true << "";
    }
    void accountSwitchesAreConfirmedAndBound()
    {
        QFETCH(QString, action);
        QFETCH(QString, flag);
        QFETCH(bool, on);
        QFETCH(QString, title);
        TicketFixture f;
        f.routes.accounts[kAccount].manual.insert(flag, on);
        auto *t = f.open();
        runTask(action == u"one-tap" ? t->oneTap() : t->access());
        QCOMPARE(f.asked.size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty())
            QCOMPARE(f.asked.first().title, title);
        const QJsonObject sent = f.posted(action).value(0);
        QCOMPARE(sent.value(u"enabled"), QJsonValue(!on));
        // The consent follows the new state: turning something on sends confirm as true, turning
        // it off sends false.
        QCOMPARE(sent.value(u"confirm"), QJsonValue(!on));
        QCOMPARE(sent.value(u"login").toString(), kTradingLogin);
        QCOMPARE(sent.value(u"server").toString(), kTradingServer);
        // An id of 36 characters is the length of a UUID written without braces.
        QCOMPARE(sent.value(u"id").toString().size(), 36);
        QCOMPARE(t->manual().value(flag), QJsonValue(!on));
        QVERIFY(!t->busy());
    }

    void declinedSwitchSendsNothing()
    {
        TicketFixture f;
        f.routes.accounts[kAccount].manual.insert(QStringLiteral("enabled"), false);
        auto *t = f.open();
        f.confirm = false;
        runTask(t->oneTap());
        QCOMPARE(f.asked.size(), 1);
        QVERIFY(f.posted().isEmpty());
    }

    void reviewIsWithdrawn_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("pause") << "pause";
        QTest::newRow("deactivation") << "deactivation";
        QTest::newRow("an edit") << "edit";
        QTest::newRow("cancel") << "cancel";
    }
    void reviewIsWithdrawn()
    {
        QFETCH(QString, by);
        TicketFixture f;
        auto *t = f.open();
        t->setText(TicketField::stop, QStringLiteral("1990"));
        f.reviewed();
        if (by == u"pause") {
            // A pause takes effect within the call: the timer, the quote pipe and the review are
            // gone before the next line, with no turn of the event loop.
            AppLifecycle::instance().notify(AppLifecycleState::hidden);
            QVERIFY(!t->displayRunning());
            QVERIFY(t->quoteKey().isEmpty());
        } else if (by == u"deactivation") {
            // Starts from the ticket's present arguments so that only the visibility changes and
            // nothing else can be the cause of the withdrawal.
            NativeTradeTicketArgs args = t->args();
            args.active = false;
            t->setArgs(args);
            QVERIFY(!t->displayRunning());
        } else if (by == u"edit") {
            // Even a field that moves neither stop nor target counts, because the review was
            // prepared from the whole form.
            t->setText(TicketField::commission, QStringLiteral("1"));
        } else {
            t->cancelReview();
        }
        QVERIFY(t->reviewed().isEmpty());
    }

    void resumeReadsAgainInTheBackground()
    {
        TicketFixture f;
        auto *t = f.open();
        const int before = f.reads();
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        // Loading is set as soon as the lifecycle notifies, so the read must be checked here
        // before the event loop can finish it.
        QVERIFY(t->loading());
        QVERIFY(!t->busy()); // a background read never shows the busy state
        QVERIFY(spinUntil([&] { return !t->loading(); }));
        QCOMPARE(f.reads(), before + 1);
        QVERIFY(t->displayRunning());
    }

    void displayTicksReloadByRoute_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("every");
        QTest::newRow("own route without a live pipe") << "dez" << 2;
        QTest::newRow("another route") << "mt5" << 10;
    }
    void displayTicksReloadByRoute()
    {
        QFETCH(QString, provider);
        QFETCH(int, every);
        TicketFixture f;
        f.routes.provider = provider;
        // Keeps the quote pipe from connecting. On the own route the display timer then has to
        // fetch prices by reading again.
        f.store.server.socketRoute(kTradingStreamPath, SocketScript{{}, {}, {}, true, {}}); // the pipe stays down
        f.displayMs = 15;
        auto *t = f.open();
        const int first = f.reads();
        // Stops one tick short of the reload, at tick 1 for the own route and tick 9 for the
        // other, to show that no read comes early. The ticks run in real time, 15 ms apart.
        QVERIFY(spinUntil([&] { return t->ticks() >= every - 1; }));
        QCOMPARE(f.reads(), first);
        QVERIFY(spinUntil([&] { return f.reads() > first; }));
        QVERIFY(t->ticks() >= every);
        // The key names the pipe the ticket wants, not a live connection, so on the own route it
        // is set even though the pipe is down.
        QVERIFY(!t->quoteKey().isEmpty() || provider != u"dez");
    }
};

DEZ_TEST_GUILESS_MAIN(NativeTradeTicketStateTest)
#include "native_trade_ticket_state_test.moc"
