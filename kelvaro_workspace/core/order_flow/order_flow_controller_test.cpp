/*
 * Runs OrderFlowController through its public calls and checks what comes out: state, message,
 * messages sent to the server, and the chart data worked out from frames. Tests on LocalRig pass
 * frames straight to accept() or acceptText() and open no socket. Tests on Rig go through the
 * access check, the stream and the settings file against a ServerDouble. Both rigs use a
 * ManualFlowTime, so timeouts, pings and debounces move when a test calls advance(), while network
 * and file work needs the event loop to turn, which is why such checks wait in spinUntil(). For
 * Rig the order is: change routes or files, start(), then send frames.
 */
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "platform/dez_origin.h"
#include "kelvaro_workspace/core/server/socket_caps.h"
#include "testing/fake_clock.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// Rig registers its socket route under this path and looks the opened sockets up by it, so both
// uses have to name the same one.
const QString kStream = QStringLiteral("/api/order-flow/stream");
const QString kReconnectingText = QStringLiteral("Gold market data is reconnecting.");

QJsonObject v2Document(qint64 at, const QJsonArray &bars = {}, const QJsonArray &tape = {})
{
    // Tests that need other keys, such as heat, strongLevels or from, insert them into the
    // returned object before framing it.
    return flowDocument(at, bars, tape);
}

SocketScript sendingOnOpen(const QString &frame)
{
    // With the frame in the script the server sends it as the socket opens, so a test need not
    // catch the moment after a reconnect to send it by hand.
    SocketScript script;
    script.framesOnOpen = {frame};
    return script;
}

QJsonObject frameObject(const QString &text)
{
    // Text that is not a JSON object comes back as an empty object, so a badly built frame would
    // reach accept() as {} instead of failing here.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QCoro::Task<bool> granted(bool open)
{
    // The controller awaits its access check, so the plain flag has to be wrapped in a task. The
    // flag is taken by value and read when the check is asked for.
    co_return open;
}

QCoro::Task<std::unique_ptr<QWebSocket>> noSocket()
{
    throw OrderFlowServerError(QStringLiteral("no socket in this test"));
    // Not reached, but a co_return makes this function a coroutine. Without it the exception would
    // leave the call itself instead of arriving where the task is awaited.
    co_return std::unique_ptr<QWebSocket>();
}

// A store whose writes fail, to see what the member is told.
class FailingPreferences : public FlowPreferences {
public:
    // An empty object stands for a member who has saved nothing, so the failing writes are the one
    // thing out of the ordinary.
    QCoro::Task<QJsonObject> read() override { co_return QJsonObject(); }
    QCoro::Task<> write(QJsonObject) override
    {
        // Counted before the throw, so that failed attempts are counted as well and a test can
        // tell one try from several.
        ++writes;
        throw Failure(QStringLiteral("disk full"));
        // Keeps the function a coroutine, as in noSocket(), so the failure arrives through the
        // awaited task.
        co_return;
    }
    int writes = 0;
};

// A controller without network, for what it does with frames it is given.
struct LocalRig {
    std::shared_ptr<ManualFlowTime> time = std::make_shared<ManualFlowTime>();
    // Read through a lambda at the time the controller asks, so a test can end the session after
    // the controller was built.
    bool current = true;
    bool access = true;
    std::shared_ptr<FlowPreferences> preferences = std::make_shared<MemoryFlowPreferences>();
    // Has to stay the last member. Its initialiser passes on preferences and time, which must be
    // built by then, and its lambdas read access and current through this, which must outlive it.
    // For the same reason a rig must not be copied or moved.
    OrderFlowController controller{[this] { return granted(access); }, [] { return noSocket(); }, preferences,
                                   [this] { return current; }, time};
};

// The member's controller against the server double.
class Rig {
public:
    Rig()
    {
        // A failed QVERIFY would return from the constructor and let the test run on against no
        // server; qFatal ends the process.
        if (!server.start())
            qFatal("the server double did not start");
        // The server has to be running first, since its origin is asked for here. The destructor
        // puts the default back.
        DezOrigin::set(server.origin());
        session = flowSession();
        // The lambda reads the member when it is called, not now. A test that assigns another
        // session later therefore changes what the api and the controller see.
        api = std::make_shared<DoubleOrderFlowServer>([this] { return session; });
        // The starting point is a member with open access and a socket that sends nothing by
        // itself. Tests that need something else route the same path again before the next
        // request.
        routeFlowAccess(server, flowAccessAnswer());
        server.socketRoute(kStream, {});
    }
    ~Rig()
    {
        // Destroyed by hand before the members go. The updated handler writes to updates and
        // states, which are declared after the controller and would otherwise be destroyed before
        // it.
        controller.reset();
        // The origin is shared by the process, so leaving it would point the next test at a server
        // that is gone.
        DezOrigin::set(DezOrigin::kDefault);
    }

    void make(const QString &workspace = QStringLiteral("member-1"))
    {
        // The workspace names the member's settings file. Tests that open FileFlowPreferences with
        // "member-1" therefore read and write the same file as this controller.
        controller = OrderFlowController::member(api, [this] { return session; }, workspace, time);
        QObject::connect(controller.get(), &OrderFlowController::updated, [this] {
            // Counts each signal, while states grows on a change alone. Signals seen as loading,
            // loading, ready give three updates but the two states loading and ready.
            ++updates;
            if (states.isEmpty() || states.last() != controller->state())
                states.append(controller->state());
        });
    }

    // Starts and waits until the first connect has ended.
    void start()
    {
        // Tests that must prepare something on the controller or its file first call make()
        // themselves; the others get it here.
        if (!controller)
            make();
        runTask(controller->start());
    }

    QList<DoubleSocket *> sockets() const { return server.sockets(kStream); }
    // After a reconnect this is the new socket. The close code of an older one must be read before
    // the next attempt, or through sockets().
    DoubleSocket *socket() const { return sockets().isEmpty() ? nullptr : sockets().last(); }

    // The messages of one type that the client sent on the newest socket.
    QList<QJsonObject> sent(const QString &type) const
    {
        // Stays empty when no socket was opened, so a test may ask for messages at any time. It
        // looks at the newest socket, so a reconnect starts the counts again from nothing.
        QList<QJsonObject> out;
        if (auto *s = socket()) {
            for (const QJsonObject &m : s->receivedJson()) {
                if (m.value(u"type").toString() == type)
                    out.append(m);
            }
        }
        return out;
    }

    // Moves time on, then lets the network deliver what that caused.
    void advance(qint64 ms, int settleMs = 30)
    {
        // The manual clock runs the timers that are due. The spin then waits real milliseconds
        // with a condition that stays false, which gives messages time to travel. Checks that
        // nothing was sent depend on that wait.
        time->advance(ms);
        spinUntil([] { return false; }, settleMs);
    }

    // Whole seconds until the next connect begins (at most a minute).
    int secondsToNextAttempt()
    {
        // Steps one second at a time, because a single long step could not tell when the attempt
        // began. A wait of 4 s leaves isBusy() false after steps 1 to 3 and true after step 4, so
        // 4 is returned. The attempt is then allowed to finish in real time, so the next call
        // measures the following wait from its start.
        for (int s = 1; s <= 60; ++s) {
            time->advance(1000);
            if (controller->isBusy()) {
                spinUntil([this] { return !controller->isBusy(); }, 5000);
                return s;
            }
        }
        // No attempt within a minute. It equals no delay a test expects, so the comparison fails
        // instead of hanging.
        return -1;
    }

    void send(const QString &text)
    {
        // Needs a socket, so call it after start() has opened one; unlike sent() it does not
        // check.
        socket()->send(text);
    }

    TempFolders folders;
    FakeClock clock;
    ServerDouble server;
    std::shared_ptr<ManualFlowTime> time = std::make_shared<ManualFlowTime>();
    // Read by the api and the controller through lambdas each time they ask. Assigning it is how a
    // test changes who is signed in.
    std::optional<DezSession> session;
    std::shared_ptr<DoubleOrderFlowServer> api;
    std::unique_ptr<OrderFlowController> controller;
    int updates = 0;
    QStringList states; // each state the watchers saw, once per change
};

// The strong-levels object of a document at `at` seconds or later, with demand or supply levels of M5.
QJsonObject strongLevels(const QList<QPair<QString, double>> &levels, bool bull = true)
{
    // The given number is the bottom of a level and the top lies 100 above: 265000 gives a level
    // from 265000 to 265100. Times here are in seconds, so confirmedAt 950 shows up as 950000 in
    // the controller's zone areas.
    QJsonArray list;
    for (const auto &level : levels) {
        list.append(QJsonObject{{QStringLiteral("instrumentId"), QStringLiteral("wx_6t9319q4")},
                                {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                                {QStringLiteral("id"), level.first},
                                {QStringLiteral("bull"), bull},
                                {QStringLiteral("timeframeSeconds"), 300},
                                {QStringLiteral("top"), level.second + 100},
                                {QStringLiteral("bottom"), level.second},
                                {QStringLiteral("from"), 900},
                                {QStringLiteral("confirmedAt"), 950},
                                {QStringLiteral("confluenceTimeframes"), QJsonArray{300}},
                                {QStringLiteral("reasons"), QJsonArray{QStringLiteral("Displacement")}}});
    }
    // With an empty list the object is still enabled and ready, which says that there are no
    // levels now. That differs from a document without the key, which leaves the levels as they
    // were.
    return QJsonObject{{QStringLiteral("enabled"), true},
                       {QStringLiteral("instrumentId"), QStringLiteral("wx_6t9319q4")},
                       {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                       {QStringLiteral("mode"), QStringLiteral("scalping")},
                       {QStringLiteral("state"), QStringLiteral("ready")},
                       {QStringLiteral("asOf"), 1000},
                       {QStringLiteral("levels"), list},
                       {QStringLiteral("coverage"),
                        QJsonArray{QJsonObject{{QStringLiteral("timeframeSeconds"), 300},
                                               {QStringLiteral("completedBars"), 300},
                                               {QStringLiteral("state"), QStringLiteral("ready")}}}}};
}

// n one-second bars from `from`, all priced, at 100..120 closing at 110.
QJsonArray pricedBars(int n, qint64 from = 1000)
{
    // Bar i starts at from + i * 1000, so pricedBars(30) covers 1000 to 30000 and pricedBars(700)
    // ends at 700000. The hunt test counts on these times.
    QJsonArray bars;
    for (int i = 0; i < n; ++i)
        bars.append(QJsonObject{{QStringLiteral("at"), from + i * 1000}, {QStringLiteral("open"), 110},
                                {QStringLiteral("high"), 120},   {QStringLiteral("low"), 100},
                                {QStringLiteral("close"), 110}});
    return bars;
}

// A tape print cell: id, time, price, quantity in steps, side (1 buy).
QJsonArray tapePrint(qint64 id, qint64 at, double quantity, int side = 1)
{
    // Quantities are in thousandths: 25000 is 25 XAU. To put a single print into a list, wrap it
    // in QJsonValue, as QJsonArray{array} may be taken as a copy of the array instead of a list
    // holding it.
    return QJsonArray{id, at, 265000, quantity, side};
}

// The error state may already have passed when a test looks, so the recorded history is searched
// instead. For loading, error, reconnecting the error is at 1 and the reconnecting after it at 2,
// which passes. A reconnecting that came before the error does not count, and a missing one gives
// -1, which is not above the error's place.
bool errorThenReconnecting(const QStringList &states)
{
    const qsizetype error = states.lastIndexOf(QStringLiteral("error"));
    return error >= 0 && states.indexOf(QStringLiteral("reconnecting"), error) > error;
}
} // namespace

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in _data, once per row. The tests build their rig or controller in the body, so no controller is
// carried from one test to the next.
class OrderFlowControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accessCheck_data()
    {
        // A row says what to change in an answer that would open the studio, which key to take
        // out, and whether it still opens. One thing differs at a time, so a failing row names its
        // cause.
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<bool>("opens");
        // Has to equal the serverTime in accessCheck(), or the rows at the edge of the window
        // would test another distance.
        const qint64 now = 1773014700000;
        QTest::newRow("open") << QJsonObject{} << QString() << true;
        // The end of the window must lie after the server's time: at equal times nothing is left
        // of it, so the answer is refused.
        QTest::newRow("equal times") << QJsonObject{{QStringLiteral("effectiveAccessUntil"), now}} << QString() << false;
        QTest::newRow("window over") << QJsonObject{{QStringLiteral("effectiveAccessUntil"), now - 1}} << QString() << false;
        QTest::newRow("external missing") << QJsonObject{} << QStringLiteral("external") << false;
        QTest::newRow("external not a boolean") << QJsonObject{{QStringLiteral("external"), QStringLiteral("no")}} << QString() << false;
        // As numbers these two times would leave a window of 60 seconds. The row is refused for
        // their type alone.
        QTest::newRow("times as text") << QJsonObject{{QStringLiteral("serverTime"), QString::number(now)},
                                                      {QStringLiteral("effectiveAccessUntil"), QString::number(now + 60000)}}
                                       << QString() << false;
        QTest::newRow("canOpen as text") << QJsonObject{{QStringLiteral("canOpen"), QStringLiteral("true")}} << QString() << false;
        QTest::newRow("canOpen false") << QJsonObject{{QStringLiteral("canOpen"), false}} << QString() << false;
        QTest::newRow("canOpen missing") << QJsonObject{} << QStringLiteral("canOpen") << false;
        QTest::newRow("serverTime missing") << QJsonObject{} << QStringLiteral("serverTime") << false;
    }

    void accessCheck()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, removed);
        QFETCH(bool, opens);
        LocalRig rig;
        // An answer that opens: 60 seconds remain between the server's time and the end of the
        // access. The row's changes are laid over it.
        QJsonObject answer{{QStringLiteral("canOpen"), true},
                           {QStringLiteral("external"), false},
                           {QStringLiteral("serverTime"), qint64(1773014700000)},
                           {QStringLiteral("effectiveAccessUntil"), qint64(1773014700000 + 60000)},
                           {QStringLiteral("state"), QStringLiteral("active")}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            answer.insert(it.key(), it.value());
        answer.remove(removed);
        QCOMPARE(rig.controller.applyAccess(answer), opens);
        // The answer is kept as it came even when it is refused, so it stays available beside the
        // decision.
        QCOMPARE(rig.controller.access(), answer);
    }

    void accessWindowIsMeasuredOnTheMonotonicClock()
    {
        LocalRig rig;
        // The window is the difference of two server times, 6000 - 1000 = 5000 ms, counted from
        // this call. The device's date plays no part, and a server clock that is far off does no
        // harm.
        QVERIFY(rig.controller.applyAccess(QJsonObject{{QStringLiteral("canOpen"), true},
                                                       {QStringLiteral("external"), true},
                                                       {QStringLiteral("serverTime"), 1000},
                                                       {QStringLiteral("effectiveAccessUntil"), 6000}}));
        rig.time->advance(4999);
        // Access alone does not make the studio ready; without a frame it stays loading until the
        // window ends at 5000.
        QCOMPARE(rig.controller.state(), QStringLiteral("loading"));
        rig.time->advance(1);
        QCOMPARE(rig.controller.state(), QStringLiteral("restricted"));
        QCOMPARE(*rig.controller.message(), QStringLiteral("Your Studio access expired. Refresh to check your current access."));
        // A later refused answer cancels a window granted before it.
        QVERIFY(rig.controller.applyAccess(QJsonObject{{QStringLiteral("canOpen"), true},
                                                       {QStringLiteral("external"), true},
                                                       {QStringLiteral("serverTime"), 1000},
                                                       {QStringLiteral("effectiveAccessUntil"), 2000}}));
        // An empty answer has no canOpen and is refused. The window of 1000 ms granted just before
        // must not remain scheduled, or it would later report expired access over the refusal.
        QVERIFY(!rig.controller.applyAccess(QJsonObject{}));
        QCOMPARE(rig.time->scheduledCount(), 0);
    }

    void accessMessages_data()
    {
        // A QJsonValue, not a string, so that the last row can put a JSON null into the answer.
        QTest::addColumn<QJsonValue>("state");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("membership") << QJsonValue(QStringLiteral("membership_required"))
                                    << QStringLiteral("Order Flow Studio is free once a trading account under our referral is approved. "
                                                      "Add your account in Trading Accounts, or choose a plan in Plans & Billing.");
        QTest::newRow("receipt") << QJsonValue(QStringLiteral("receipt_review"))
                                 << QStringLiteral("Your Studio payment needs verification. Your saved receipt is retained.");
        QTest::newRow("region") << QJsonValue(QStringLiteral("region_unavailable"))
                                << QStringLiteral("Studio is not available in your current region.");
        QTest::newRow("licensing") << QJsonValue(QStringLiteral("licensing_review"))
                                   << QStringLiteral("Live Studio access is not available yet.");
        QTest::newRow("scheduled") << QJsonValue(QStringLiteral("paid_term_scheduled"))
                                   << QStringLiteral("Your Studio access is recorded and will open on its scheduled date.");
        // With no state to explain the refusal the general sentence is shown.
        QTest::newRow("none") << QJsonValue() << QStringLiteral("Studio access is unavailable. Refresh to check your current access.");
    }

    void accessMessages()
    {
        QFETCH(QJsonValue, state);
        QFETCH(QString, sentence);
        Rig rig;
        QJsonObject refused = flowAccessAnswer({{QStringLiteral("canOpen"), false}});
        // Inserted apart from the other change because the row holds a ready QJsonValue, which may
        // be null.
        refused.insert(QStringLiteral("state"), state);
        routeFlowAccess(rig.server, refused);
        rig.start();
        QCOMPARE(rig.controller->state(), QStringLiteral("restricted"));
        QCOMPARE(*rig.controller->message(), sentence);
        // The access check comes before the socket: a refused member does not reach the stream.
        QVERIFY(rig.sockets().isEmpty());
    }

    void restrictionHoldsUntilRefresh()
    {
        Rig rig;
        // Replaces the open answer that Rig set up, so it has to come before start().
        routeFlowAccess(rig.server, flowAccessAnswer({{QStringLiteral("canOpen"), false}}));
        rig.start();
        QCOMPARE(rig.server.count(QStringLiteral("GET"), QStringLiteral("/api/order-flow")), 1);
        runTask(rig.controller->connect()); // refused while restricted
        // A minute is twice the longest back-off, so a retry still scheduled would show up as a
        // second request.
        rig.advance(60000);
        QCOMPARE(rig.server.count(QStringLiteral("GET"), QStringLiteral("/api/order-flow")), 1);

        routeFlowAccess(rig.server, flowAccessAnswer());
        // Asking for a refresh is what lifts the restriction: it checks access again and, with an
        // open answer, goes on to open the stream in the same task.
        runTask(rig.controller->refreshAccess());
        QCOMPARE(rig.server.count(QStringLiteral("GET"), QStringLiteral("/api/order-flow")), 2);
        QCOMPARE(rig.sockets().size(), 1);
        const LoggedRequest handshake = rig.socket()->handshake();
        // The handshake must carry the member's session itself and name the instrument, since the
        // stream is a request of its own beside the access check.
        QCOMPARE(handshake.header("cookie"), QByteArray("better-auth.session_token=flow-session-1"));
        QCOMPARE(handshake.query.queryItemValue(QStringLiteral("instrument")), QStringLiteral("wx_6t9319q4"));
        // An open socket is not enough for ready; that takes an accepted snapshot.
        QCOMPARE(rig.controller->state(), QStringLiteral("loading"));
    }

    void refusedRefreshEndsTheLiveSocket()
    {
        Rig rig;
        rig.start();
        QVERIFY(rig.socket() && rig.socket()->isOpen());
        // The socket is open and stays so until the controller reads this answer and ends it.
        routeFlowAccess(rig.server, flowAccessAnswer({{QStringLiteral("canOpen"), false}}));
        runTask(rig.controller->refreshAccess());
        QCOMPARE(rig.controller->state(), QStringLiteral("restricted"));
        // Half a JSON object would count as unreadable on a live stream and lead through error to
        // reconnecting. Here the state must remain restricted, as the next checks show.
        rig.send(QStringLiteral("{\"type\":")); // what is still in flight moves nothing
        QVERIFY(spinUntil([&] { return !rig.socket()->isOpen(); }));
        // The client closes with 4003 when access ends, the same code the server uses to tell it
        // so.
        QCOMPARE(rig.socket()->closeCode(), 4003);
        rig.advance(60000);
        QCOMPARE(rig.controller->state(), QStringLiteral("restricted"));
        QCOMPARE(rig.sockets().size(), 1);
    }

    void refreshWhileBusyDoesNothing()
    {
        Rig rig;
        // The reply is held back, which keeps the first access check pending and the controller
        // busy for as long as the test needs.
        rig.server.route(QStringLiteral("GET"), QStringLiteral("/api/order-flow"),
                         DoubleReply::json(flowAccessAnswer()).held());
        rig.make();
        // Started without waiting. start() of the rig would wait for the task, which cannot end
        // before releaseAll() below.
        startDetached(rig.controller->start());
        QVERIFY(spinUntil([&] { return rig.server.heldCount() == 1; }));
        QVERIFY(rig.controller->isBusy());
        // Both calls return at once without a request of their own. If they queued up or ran
        // beside the first, the count below would be more than 1.
        runTask(rig.controller->refreshAccess());
        runTask(rig.controller->connect());
        rig.server.releaseAll();
        QVERIFY(spinUntil([&] { return !rig.controller->isBusy(); }));
        QCOMPARE(rig.server.count(QStringLiteral("GET"), QStringLiteral("/api/order-flow")), 1);
        QCOMPARE(rig.sockets().size(), 1);
    }

    void refusalsOfTheServerRestrict_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("restricted");
        // 401 and 403 say something about the member, so trying again would not help. 500 says
        // something about the server, so the controller keeps trying.
        QTest::newRow("401") << 401 << true;
        QTest::newRow("403") << 403 << true;
        QTest::newRow("500") << 500 << false;
    }

    void refusalsOfTheServerRestrict()
    {
        QFETCH(int, status);
        QFETCH(bool, restricted);
        Rig rig;
        // An empty body is enough here: the decision rests on the status.
        routeFlowAccess(rig.server, QJsonObject{}, status);
        rig.start();
        if (restricted) {
            QCOMPARE(rig.controller->state(), QStringLiteral("restricted"));
            QCOMPARE(*rig.controller->message(),
                     QStringLiteral("Studio access needs review. Sign in again or refresh your current access."));
        } else {
            QCOMPARE(rig.controller->state(), QStringLiteral("reconnecting"));
            QCOMPARE(*rig.controller->message(), kReconnectingText);
        }
    }

    void backOffUntilAFrameIsAccepted()
    {
        Rig rig;
        // The access check itself fails, so these attempts open no socket. That is why the count
        // of sockets at the end is 2.
        routeFlowAccess(rig.server, QJsonObject{}, 503);
        rig.start();
        QList<int> delays;
        for (int i = 0; i < 7; ++i)
            delays.append(rig.secondsToNextAttempt());
        // The wait doubles from 1 second and stops at 30: after 16 would come 32, which is cut to
        // 30 and stays there. The failed start() leads to the first wait of 1.
        QCOMPARE(delays, (QList<int>{1, 2, 4, 8, 16, 30, 30}));
        QCOMPARE(rig.controller->state(), QStringLiteral("reconnecting"));

        routeFlowAccess(rig.server, flowAccessAnswer());
        rig.server.socketRoute(kStream, sendingOnOpen(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000))));
        // A server that answers again does not shorten the wait already running, so the attempt
        // that succeeds still comes after 30 seconds.
        QCOMPARE(rig.secondsToNextAttempt(), 30);
        QVERIFY(spinUntil([&] { return rig.controller->state() == u"ready"; }));
        rig.socket()->close(1000);
        QVERIFY(spinUntil([&] { return rig.controller->state() == u"reconnecting"; }));
        // The accepted snapshot has set the back-off to its beginning. Otherwise a stream that had
        // been up and closed once would wait 30 seconds again.
        QCOMPARE(rig.secondsToNextAttempt(), 1);
        QCOMPARE(rig.sockets().size(), 2);
    }

    void quietStreamIsPingedThenDropped()
    {
        Rig rig;
        rig.start();
        // One millisecond short of the quiet period, to show that the ping comes at 10 seconds and
        // not before.
        rig.advance(9999);
        QVERIFY(rig.sent(QStringLiteral("ping")).isEmpty());
        rig.advance(1);
        // The ping travels over a real socket, so the server may see it a little after the timer
        // has fired.
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("ping")).size() == 1; }));
        // Silence now lasts 29999 ms since the connect. The next millisecond makes it 30000, and
        // the client gives the stream up.
        rig.advance(19999);
        QVERIFY(rig.socket()->isOpen());
        rig.advance(1);
        QVERIFY(spinUntil([&] { return !rig.socket()->isOpen(); }));
        // One ping for the whole silence: the pings do not repeat while no answer comes. Read
        // before the reconnect, as sent() then looks at the new socket.
        QCOMPARE(rig.sent(QStringLiteral("ping")).size(), 1);
        QCOMPARE(rig.controller->state(), QStringLiteral("reconnecting"));
        QCOMPARE(*rig.controller->message(), kReconnectingText);
        QCOMPARE(rig.secondsToNextAttempt(), 1);
    }

    void anyMessageStartsANewQuietPeriod()
    {
        Rig rig;
        rig.start();
        rig.advance(10000);
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("ping")).size() == 1; }));
        rig.send(QStringLiteral(R"({"type":"pong"})"));
        // Gives the pong time to arrive before the clock moves on. Otherwise the quiet period
        // would still run from the connect.
        spinUntil([] { return false; }, 50);
        QCOMPARE(rig.controller->state(), QStringLiteral("loading")); // a pong changes nothing else
        rig.advance(10000);
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("ping")).size() == 2; }));
        // 25 seconds after the pong, but 35 after the connect. The socket stays open because the
        // 30 seconds are counted from the last message.
        rig.advance(15000);
        QVERIFY(rig.socket()->isOpen());
    }

    void simulatedStreamIsNeverPingedOrDropped()
    {
        Rig rig;
        // Marked as simulated in the frame itself, so the controller learns it from the snapshot
        // and not from the connect.
        rig.server.socketRoute(kStream, sendingOnOpen(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000), {},
                                                                   QStringLiteral("simulated"))));
        rig.start();
        QVERIFY(spinUntil([&] { return rig.controller->state() == u"ready"; }));
        QCOMPARE(rig.controller->dataState(), QStringLiteral("simulated"));
        // Twice the 30 seconds after which a silent live stream is dropped.
        rig.advance(60000);
        QVERIFY(rig.socket()->isOpen());
        QVERIFY(rig.sent(QStringLiteral("ping")).isEmpty());
    }

    void framesAreAcknowledgedAndGapsResynced()
    {
        Rig rig;
        rig.start();
        // Before any snapshot an update cannot be placed.
        rig.send(flowFrame(QStringLiteral("update"), 2, 3, v2Document(1000), 2));
        // The update builds on sequence 2, but nothing is held to build on. The client asks for a
        // new start instead of applying it.
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("resync")).size() == 1; }));
        rig.send(flowFrame(QStringLiteral("snapshot"), 2, 5, v2Document(1000)));
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("ack")).size() == 1; }));
        QCOMPARE(rig.sent(QStringLiteral("ack")).first().value(u"sequence").toInt(), 5);
        // Compares the text as sent, so the names, their order and the missing spaces are fixed as
        // well.
        QCOMPARE(rig.socket()->received().last(), QStringLiteral(R"({"type":"ack","sequence":5})"));
        const int revision = rig.controller->series().revision();
        // Builds on 6 while the controller holds 5, so one frame is missing. Applying it would
        // leave a hole in the picture; the revision must stay as it is.
        rig.send(flowFrame(QStringLiteral("update"), 2, 7, v2Document(2000), 6));
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("resync")).size() == 2; }));
        QCOMPARE(rig.controller->series().revision(), revision);
        // Builds on 5, which is what is held. It is applied although a resync was asked for just
        // before, so that request does not block frames that fit.
        rig.send(flowFrame(QStringLiteral("update"), 2, 6, v2Document(2000), 5));
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("ack")).size() == 2; }));
        QCOMPARE(rig.sent(QStringLiteral("ack")).last().value(u"sequence").toInt(), 6);
        QCOMPARE(rig.controller->series().revision(), revision + 1);
    }

    void aForeignInstrumentIsRefused()
    {
        Rig rig;
        rig.start();
        QJsonObject other = v2Document(1000);
        // The document is otherwise well formed; the instrument's id alone makes it unacceptable.
        other.insert(QStringLiteral("instrument"), flowInstrument(QStringLiteral("wx_other")));
        rig.send(flowFrame(QStringLiteral("snapshot"), 2, 1, other));
        QVERIFY(spinUntil([&] { return errorThenReconnecting(rig.states); }));
        // The message of the error stays while the state has moved on to reconnecting, so the
        // member can still read why the chart stopped.
        QCOMPARE(*rig.controller->message(), QStringLiteral("This instrument is unavailable."));
        QVERIFY(!rig.controller->snapshot());
        QVERIFY(spinUntil([&] { return !rig.socket()->isOpen(); }));
        // 1008 tells the server that the message broke the rules of the stream. Compare 4003,
        // which is about access.
        QCOMPARE(rig.socket()->closeCode(), 1008);
        QCOMPARE(rig.secondsToNextAttempt(), 1);
        QCOMPARE(rig.sockets().size(), 2);
    }

    void unreadableMessages_data()
    {
        QTest::addColumn<int>("kind");
        // The code differs by who stops the message: 1008 when the controller has read or measured
        // it, 1009 when the socket refuses it for its size.
        QTest::addColumn<int>("closeCode");
        QTest::newRow("not json") << 0 << 1008;
        QTest::newRow("over the limit") << 1 << 1008;
        QTest::newRow("payload of the wrong structure") << 2 << 1008;
        QTest::newRow("a bar at a price too large to step through") << 3 << 1008;
        QTest::newRow("over the socket's cap") << 4 << 1009; // closed by the socket before it is held
    }

    void unreadableMessages()
    {
        QFETCH(int, kind);
        Rig rig;
        rig.start();
        if (kind == 0) {
            // Cut off in the middle, so the parser fails before there is any type to look at.
            rig.send(QStringLiteral("{\"type\":"));
        } else if (kind == 1) {
            QString text = flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000));
            // Spaces after the object are still valid JSON, so the frame is refused for its length
            // and not its content. One character fewer is read, as aFrameAtTheLimitIsRead() shows.
            text += QString(OrderFlowController::kFrameLimit + 1 - text.size(), u' ');
            rig.send(text);
        } else if (kind == 2) {
            QJsonObject doc = v2Document(1000);
            // The frame parses and its envelope is in order; a text where the tape's list belongs
            // makes the payload unreadable.
            doc.insert(QStringLiteral("tape"), QStringLiteral("not a list"));
            rig.send(flowFrame(QStringLiteral("snapshot"), 2, 1, doc));
        } else if (kind == 4) {
            // Over the limit of the socket itself, so the content does not matter and plain spaces
            // do.
            rig.send(QString(kOrderFlowIncomingBytes + 1, u' '));
        } else {
            // At 1e16 neighbouring doubles lie 2 apart, so adding 1 gives the same number back. A
            // loop stepping from low to high by 1 would not come to its end.
            const QJsonArray bars{QJsonObject{{QStringLiteral("at"), 1000}, {QStringLiteral("open"), 265100},
                                              {QStringLiteral("high"), 1e16}, {QStringLiteral("low"), 265100},
                                              {QStringLiteral("close"), 265100}}};
            rig.send(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000, bars)));
        }
        QVERIFY(spinUntil([&] { return errorThenReconnecting(rig.states); }));
        QCOMPARE(*rig.controller->message(), QStringLiteral("Gold view could not be read. Reconnecting safely."));
        QVERIFY(spinUntil([&] { return !rig.socket()->isOpen(); }));
        // QTEST takes the expected value from the column of that name in the current row.
        QTEST(rig.socket()->closeCode(), "closeCode");
        QCOMPARE(rig.secondsToNextAttempt(), 1);
    }

    void framesThatAreNoObjectAreIgnored_data()
    {
        QTest::addColumn<QString>("frame");
        // Each row is valid JSON but no object, so it has no type to act on. It is passed over,
        // unlike text that cannot be parsed, which ends the stream.
        QTest::newRow("number") << QStringLiteral("5");
        QTest::newRow("text") << QStringLiteral("\"snapshot\"");
        QTest::newRow("null") << QStringLiteral("null");
        QTest::newRow("list") << QStringLiteral("[1,2]");
    }

    void framesThatAreNoObjectAreIgnored()
    {
        QFETCH(QString, frame);
        Rig rig;
        rig.start();
        rig.send(frame);
        // Messages of one socket arrive in order, so when this snapshot has made the state ready,
        // the odd frame before it has been dealt with.
        rig.send(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000)));
        QVERIFY(spinUntil([&] { return rig.controller->state() == u"ready"; }));
        // The history is searched because an error that was followed by ready would no longer be
        // the current state.
        QVERIFY(!rig.states.contains(QStringLiteral("error")));
        QVERIFY(rig.socket()->isOpen());
    }

    void aFrameAtTheLimitIsRead()
    {
        Rig rig;
        rig.start();
        QString text = flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000));
        // Filled up to exactly the limit, which is still allowed. With unreadableMessages() this
        // fixes the edge from both sides.
        text += QString(OrderFlowController::kFrameLimit - text.size(), u' ');
        rig.send(text);
        QVERIFY(spinUntil([&] { return rig.controller->state() == u"ready"; }));
    }

    void serverCloses_data()
    {
        QTest::addColumn<int>("code");
        // 4003 means the member's access has ended and is treated apart. The other codes, a normal
        // close among them, mean the stream has to be opened again.
        QTest::newRow("4003") << 4003;
        QTest::newRow("normal") << 1000;
        QTest::newRow("going away") << 1001;
        QTest::newRow("4000") << 4000;
    }

    void serverCloses()
    {
        QFETCH(int, code);
        Rig rig;
        rig.start();
        rig.send(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000)));
        QVERIFY(spinUntil([&] { return rig.controller->state() == u"ready"; }));
        rig.socket()->close(code);
        QVERIFY(spinUntil([&] { return rig.controller->state() != u"ready"; }));
        if (code == 4003) {
            QCOMPARE(rig.controller->state(), QStringLiteral("restricted"));
            QCOMPARE(*rig.controller->message(), QStringLiteral("Studio access needs review. Refresh to check your access."));
            // With access gone the picture is taken away as well; while reconnecting it stays.
            QVERIFY(!rig.controller->snapshot());
            // No retry follows a restriction, so after a minute the first socket is still the
            // last.
            rig.advance(60000);
            QCOMPARE(rig.sockets().size(), 1);
        } else {
            QCOMPARE(rig.controller->state(), QStringLiteral("reconnecting"));
            QVERIFY(rig.controller->snapshot()); // the last picture stays while reconnecting
            QCOMPARE(rig.secondsToNextAttempt(), 1);
            QCOMPARE(rig.sockets().size(), 2);
            // The second socket is open by now, but the state changes only with an accepted frame.
            QCOMPARE(rig.controller->state(), QStringLiteral("reconnecting"));
        }
    }

    void disposeWhileTheSocketOpens()
    {
        Rig rig;
        rig.make();
        // No count of updates can be -1, so the last comparison fails if the signal never came and
        // dispose() was not called.
        int updatesAfterDispose = -1;
        // The server reports the socket while start() is still on its way, so dispose() falls in
        // the middle of the connect.
        QObject::connect(&rig.server, &ServerDouble::socketOpened, [&](DoubleSocket *) {
            rig.controller->dispose();
            updatesAfterDispose = rig.updates;
        });
        runTask(rig.controller->start());
        // The socket did come to be; the controller must close it when it arrives instead of
        // keeping it or leaving it open.
        QCOMPARE(rig.sockets().size(), 1);
        QVERIFY(spinUntil([&] { return !rig.socket()->isOpen(); }));
        QCOMPARE(rig.socket()->closeCode(), 4003);
        // After dispose() nobody may be told of changes: the rest of the connect has to end
        // without another signal.
        QCOMPARE(rig.updates, updatesAfterDispose);
    }

    void sessionEndRestrictsOnTheNextTick()
    {
        Rig rig;
        rig.start();
        // Somebody else is signed in now. No server answer announces it, so the controller has to
        // notice by comparing sessions as time passes.
        rig.session = flowSession(QStringLiteral("another-session"));
        rig.advance(1000);
        QCOMPARE(rig.controller->state(), QStringLiteral("restricted"));
        QCOMPARE(*rig.controller->message(), QStringLiteral("Sign in again to check Studio access."));
        QVERIFY(spinUntil([&] { return !rig.socket()->isOpen(); }));
        QCOMPARE(rig.socket()->closeCode(), 4003);
    }

    void frameAfterTheSessionEnded()
    {
        LocalRig rig;
        // The frame itself is in order, so the refusal comes from the ended session alone. It is
        // checked per frame and does not wait for the next tick.
        rig.current = false;
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000))));
        QCOMPARE(rig.controller.state(), QStringLiteral("restricted"));
        QCOMPARE(*rig.controller.message(), QStringLiteral("Refresh your current Studio access before continuing."));
    }

    void viewRequestsAreDebounced()
    {
        Rig rig;
        rig.start();
        // A connect asks for the view by itself, with the same 150 ms wait. It is waited out here
        // so that it is not counted with the requests below.
        rig.advance(150); // the request made on connecting
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("view")).size() == 1; }));
        rig.controller->setViewBarCount(41);
        rig.controller->setViewPriceRows(100);
        rig.controller->setPinnedTo(12001);
        // Ten requests 10 ms apart. Each starts the wait of 150 ms again, so none of the first
        // nine is sent.
        for (int i = 0; i < 10; ++i) {
            rig.controller->requestView();
            rig.time->advance(10);
        }
        // Set after the last request and still found in the message, so the options are read when
        // it is sent and not when it was asked for.
        rig.controller->settings().timeframe = 5000;
        rig.controller->setViewHeatColumns(361);
        rig.advance(139); // the last call was 10 ms ago
        QCOMPARE(rig.sent(QStringLiteral("view")).size(), 1);
        // 10 + 139 + 1 = 150 ms after the last request: now the one message for the whole series
        // goes out.
        rig.advance(1);
        QVERIFY(spinUntil([&] { return rig.sent(QStringLiteral("view")).size() == 2; }));
        // Some values are sent coarser than they were set: 41 bars become 60, 361 heat columns
        // become 420, and the pin at 12001 becomes 15000, the end of its 5000 ms bar. The 100
        // price rows go out unchanged.
        QCOMPARE(rig.socket()->received().last(),
                 QStringLiteral(R"({"type":"view","options":{"protocol":2,"timeframe":5000,"group":10,"ratio":300,)"
                                R"("stack":3,"minQuantity":"1","valueArea":70,"profile":"session","heatGroup":2,)"
                                R"("strongLevels":true,"levelMode":"scalping","levelTimeframes":[300000,900000],)"
                                R"("barCount":60,"priceRows":100,"to":15000,"rows":true,"heatColumns":420}})"));
    }

    void protocolOneUpdatesMerge()
    {
        LocalRig rig;
        // In protocol 1 bars and heat rows are objects that carry their own time, and the document
        // itself is what updates are merged into.
        QJsonObject snapshot{
            {QStringLiteral("instrument"), flowInstrument()},
            {QStringLiteral("timeframe"), 1000},
            {QStringLiteral("group"), 10},
            {QStringLiteral("at"), 3000},
            {QStringLiteral("note"), QStringLiteral("kept")},
            {QStringLiteral("bars"), QJsonArray{QJsonObject{{QStringLiteral("at"), 1000}, {QStringLiteral("buy"), 1}},
                                                QJsonObject{{QStringLiteral("at"), 2000}, {QStringLiteral("buy"), 2}}}},
            {QStringLiteral("heat"), QJsonArray{QJsonObject{{QStringLiteral("at"), 1000}}, QJsonObject{{QStringLiteral("at"), 2000}}}},
        };
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 0, 4, snapshot)));
        QCOMPARE(rig.controller.state(), QStringLiteral("ready"));
        // barTimes lists the bars the result shall have. 1000 is not in it and goes, 2000 is kept
        // from the snapshot, 3000 comes from this update. heatFrom drops the rows before 2000, and
        // the row at 3000 is added to the one that stays.
        const QJsonObject update{
            {QStringLiteral("at"), 4000},
            {QStringLiteral("barTimes"), QJsonArray{2000, 3000, 9000}},
            {QStringLiteral("bars"), QJsonArray{QJsonObject{{QStringLiteral("at"), 3000}, {QStringLiteral("buy"), 3}},
                                                QJsonObject{{QStringLiteral("at"), 8000}, {QStringLiteral("buy"), 8}}}},
            {QStringLiteral("heat"), QJsonArray{QJsonObject{{QStringLiteral("at"), 3000}}}},
            {QStringLiteral("heatFrom"), 2000},
        };
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 0, 5, update, 4)));
        const QJsonObject merged = *rig.controller.snapshot();
        // A key the update does not mention keeps its value from the snapshot.
        QCOMPARE(merged.value(u"note").toString(), QStringLiteral("kept"));
        QCOMPARE(merged.value(u"at").toInt(), 4000);
        QJsonArray barTimes;
        for (const QJsonValue &bar : merged.value(u"bars").toArray())
            barTimes.append(bar.toObject().value(u"at"));
        QCOMPARE(barTimes, (QJsonArray{2000, 3000})); // 8000 is not in barTimes, 9000 has no bar
        QJsonArray heatTimes;
        for (const QJsonValue &row : merged.value(u"heat").toArray())
            heatTimes.append(row.toObject().value(u"at"));
        QCOMPARE(heatTimes, (QJsonArray{2000, 3000}));
        // The series has to follow the merged document, since the chart data is taken from it.
        QCOMPARE(rig.controller.series().bars().at(3000).buy, 3.0);

        // Without barTimes the document has no bars left.
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 0, 6, QJsonObject{{QStringLiteral("at"), 5000}}, 5)));
        QVERIFY(rig.controller.snapshot()->value(u"bars").toArray().isEmpty());
    }

    void aDeepBookIsReadInAWorkerWhileLaterFramesWait()
    {
        LocalRig rig;
        QJsonArray heat;
        // 300 columns of 400 levels are 120000 levels, enough for the frame to be read outside the
        // calling thread.
        for (int c = 0; c < 300; ++c) {
            QJsonArray levels;
            // The bids run from 264000 in steps of 2 and end at 264000 + 199 * 2 = 264398; the
            // asks begin at 264400. These two make the quote checked at the end.
            for (int l = 0; l < 400; ++l)
                levels.append(QJsonArray{264000 + l * 2, 1000, l < 200 ? QStringLiteral("bid") : QStringLiteral("ask")});
            heat.append(QJsonObject{{QStringLiteral("at"), 1000 + c * 1000}, {QStringLiteral("levels"), levels}});
        }
        const QJsonObject snapshot{
            {QStringLiteral("instrument"), flowInstrument()},
            {QStringLiteral("timeframe"), 1000},
            {QStringLiteral("group"), 10},
            {QStringLiteral("at"), 300000},
            {QStringLiteral("bars"), QJsonArray{QJsonObject{{QStringLiteral("at"), 1000}, {QStringLiteral("buy"), 1}}}},
            {QStringLiteral("heat"), heat},
        };
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 0, 4, snapshot)));
        QVERIFY(rig.controller.series().columns().empty()); // the window is not held while it is read
        const QJsonObject update{
            {QStringLiteral("at"), 301000},
            {QStringLiteral("barTimes"), QJsonArray{1000, 2000}},
            {QStringLiteral("bars"), QJsonArray{QJsonObject{{QStringLiteral("at"), 2000}, {QStringLiteral("buy"), 2}}}},
        };
        // Builds on sequence 4, which is still being read. It has to wait its turn: applied now it
        // would find no base, or be overwritten when the snapshot is done.
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 0, 5, update, 4)));
        // The bar at 2000 comes from the update alone, so its presence shows that both frames have
        // been applied, in order.
        QVERIFY(spinUntil([&] { return rig.controller.series().bars().count(2000) == 1; }));
        QCOMPARE(rig.controller.state(), QStringLiteral("ready"));
        // The update brings no heat, so the 300 columns of the snapshot stay.
        QCOMPARE(rig.controller.series().columns().size(), size_t(300));
        QCOMPARE(rig.controller.series().quotes().at(1000), (FlowQuote{264398, 264400}));
        QCOMPARE(rig.controller.series().bars().at(1000).buy, 1.0);
    }

    void protocolTwoKeepsTheNewestTape()
    {
        LocalRig rig;
        QJsonArray old;
        // The tape runs from the newest print to the oldest, here ids 59 down to 0.
        for (int i = 59; i >= 0; --i)
            old.append(QJsonArray{i, 1000 + i, 100, 1, 1});
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000, {}, old))));
        QCOMPARE(rig.controller.snapshot()->value(u"tape").toArray().size(), 60);
        QJsonArray fresh;
        // 80 newer prints, ids 139 down to 60, so that together with the 60 held there are 140.
        for (int i = 139; i >= 60; --i)
            fresh.append(QJsonArray{i, 1000 + i, 100, 1, 0});
        QJsonObject update = v2Document(2000, {}, fresh);
        update.insert(QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000}, {QStringLiteral("group"), 2}});
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 2, 2, update, 1)));
        const QJsonArray tape = rig.controller.snapshot()->value(u"tape").toArray();
        // The tape is cut at 100: the 80 new prints and then the 20 newest of the old, ids 59 to
        // 40.
        QCOMPARE(tape.size(), 100);
        // Prints come in as arrays and are kept as objects with names, so readers of the document
        // need not know the order of the cells.
        QCOMPARE(tape.first().toObject().value(u"id").toInt(), 139);
        QCOMPARE(tape.at(79).toObject().value(u"id").toInt(), 60);
        QCOMPARE(tape.at(80).toObject().value(u"id").toInt(), 59);
        QCOMPARE(tape.last().toObject().value(u"id").toInt(), 40);
        // The series holds the heat, so it is not kept in the document a second time.
        QVERIFY(!rig.controller.snapshot()->contains(u"heat"));
        QCOMPARE(rig.controller.series().heatRevision(), 1);
    }

    void protocolTwoUpdateAfterProtocolOneIsResynced()
    {
        // Without a socket nothing is sent, but the update must not be applied.
        LocalRig rig;
        QJsonObject snapshot = v2Document(1000);
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 0, 1, snapshot)));
        // Framed with 0 and held as protocol 1, so the documents so far are of the older
        // structure.
        QCOMPARE(rig.controller.series().protocol(), 1);
        const int revision = rig.controller.series().revision();
        // The sequence fits, 2 on base 1, so the change of protocol is the single reason to refuse
        // it. Its parts could not be merged into a protocol 1 document.
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 2, 2, v2Document(2000), 1)));
        QCOMPARE(rig.controller.series().revision(), revision);
        QCOMPARE(rig.controller.series().protocol(), 1);
    }

    void wallsAndTheLargeBubbleFollowTheFrames()
    {
        LocalRig rig;
        // One column of 40 price rows at an even strength of 10. Rows 30 to 33 are raised to 200
        // and stand out as a wall.
        QByteArray bytes(40, char(10));
        for (int r = 30; r < 34; ++r)
            bytes[r] = char(200);
        const QJsonArray bars{QJsonObject{{QStringLiteral("at"), 5000}, {QStringLiteral("close"), 111},
                                          {QStringLiteral("bubbles"), QJsonArray{QJsonValue(QJsonArray{0, 111, 900, 1})}}}};
        QJsonObject doc = v2Document(5000, bars);
        doc.insert(QStringLiteral("heat"),
                   QJsonObject{{QStringLiteral("span"), 1000},
                               {QStringLiteral("group"), 1},
                               {QStringLiteral("columns"), QJsonArray{QJsonValue(QJsonArray{5000, 100, QString::fromLatin1(bytes.toBase64())})}},
                               {QStringLiteral("quotes"), QJsonArray{QJsonValue(QJsonArray{5000, 110, 112})}}});
        // The column starts at price 100 with a group of 1, so row 30 is price 130, where the wall
        // must begin. It lies above the quotes 110 and 112 and is therefore no bid.
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1, doc)));
        const QList<FlowWall> &walls = rig.controller.walls();
        QCOMPARE(walls.size(), 1);
        QCOMPARE(walls.first().low, 130);
        QVERIFY(!walls.first().bid);
        QCOMPARE(&rig.controller.walls(), &walls); // nothing changed: the same list
        // The one column is at 5000, so a chart pinned to 2000 has nothing to find walls in.
        // Taking the pin away must bring the wall back.
        rig.controller.setPinnedTo(2000);
        QVERIFY(rig.controller.walls().isEmpty()); // no heat that early
        rig.controller.setPinnedTo(std::nullopt);
        QCOMPARE(rig.controller.walls().size(), 1);

        // Infinity means that no bubble counts as large. The size is worked out from the bubbles
        // at hand, and one gives nothing to compare with.
        QVERIFY(std::isinf(rig.controller.largeBubble())); // one bubble decides nothing by itself
        // Written straight into the settings, so the frame below is what brings the new size into
        // use. 2 units are 2000 in the steps of the tape.
        rig.controller.settings().bubbleLarge = 2;
        QJsonObject update = v2Document(6000, bars);
        update.insert(QStringLiteral("from"), 5000);
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 2, 2, update, 1)));
        QCOMPARE(rig.controller.largeBubble(), 2000.0);
    }

    // A whole number the levels ask for, written as a real (300.0, 3e2), makes them unavailable,
    // whichever reader takes the frame, until a frame brings levels written whole.
    void levelsWithAWholeNumberWrittenAsARealAreUnavailable_data()
    {
        // The text as flowFrame() writes it and the text to put in its place. The difference
        // exists in the text alone; as numbers 300 and 3e2 are equal.
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("written");
        QTest::newRow("bars of history") << R"("completedBars":300)" << R"("completedBars":300.0)";
        QTest::newRow("a timeframe in an exponent") << R"("timeframeSeconds":300)" << R"("timeframeSeconds":3e2)";
        QTest::newRow("an agreeing timeframe") << R"("confluenceTimeframes":[300])" << R"("confluenceTimeframes":[300.0])";
    }
    void levelsWithAWholeNumberWrittenAsARealAreUnavailable()
    {
        QFETCH(QString, whole);
        QFETCH(QString, written);
        // The two protocols are read in different ways and have to agree on this.
        for (const int protocol : {2, 1}) {
            LocalRig rig;
            const auto levelsFrame = [&](const QString &type, qint64 sequence, qint64 at, bool real) {
                QJsonObject doc = v2Document(at);
                doc.insert(QStringLiteral("strongLevels"), strongLevels({{QStringLiteral("z1"), 265000}}));
                QString text = flowFrame(type, protocol, sequence, doc, type == u"update" ? std::optional<qint64>(sequence - 1) : std::nullopt);
                // If the frame did not contain the text, the replacement would change nothing and
                // the test would say nothing about reals.
                QVERIFY(text.contains(whole));
                if (real)
                    text.replace(whole, written);
                // Given as text, because decoding the frame to an object here could lose how the
                // number was written.
                rig.controller.acceptText(text);
            };
            levelsFrame(QStringLiteral("snapshot"), 1, 1000000, true);
            // Unusable levels do not spoil the frame: the rest of it is taken and the state is
            // ready.
            QCOMPARE(rig.controller.state(), QStringLiteral("ready"));
            QVERIFY2(rig.controller.zoneAreas().isEmpty(), qPrintable(QString::number(protocol)));
            // An update that leaves the levels as they were keeps them unavailable.
            rig.controller.acceptText(flowFrame(QStringLiteral("update"), protocol, 2, v2Document(1001000), 1));
            QCOMPARE(rig.controller.state(), QStringLiteral("ready"));
            QVERIFY(rig.controller.zoneAreas().isEmpty());
            levelsFrame(QStringLiteral("update"), 3, 1002000, false);
            // One frame with whole numbers brings the levels back without a new snapshot.
            QCOMPARE(rig.controller.zoneAreas().size(), 1);
        }
    }

    void zonesAndLargeTradesAreTakenFromEachFrame()
    {
        LocalRig rig;
        QJsonObject doc = v2Document(1000000, {}, QJsonArray{tapePrint(2, 999000, 25000), tapePrint(1, 998000, 100)});
        doc.insert(QStringLiteral("strongLevels"), strongLevels({{QStringLiteral("z1"), 265000}}));
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1, doc)));
        // Top and bottom, demand, the timeframe in seconds, then confirmedAt 950 s as 950000 ms,
        // and the time at which the level was last seen in a document.
        QCOMPARE(rig.controller.zoneAreas(), (QList<FlowZoneArea>{{265100, 265000, true, 300, 950000, 1000000}}));
        QCOMPARE(rig.controller.largeTrades().size(), 1); // 25 XAU passes the 20 of the settings
        QCOMPARE(rig.controller.largeTradeAlerts(), 0); // the first look at the tape never alerts

        // The level leaves the documents and stays remembered; a new large print alerts once.
        QJsonObject update = v2Document(1001000, {}, QJsonArray{QJsonValue(tapePrint(3, 1000500, 30000, 0))});
        update.insert(QStringLiteral("strongLevels"), strongLevels({}));
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 2, 2, update, 1)));
        QCOMPARE(rig.controller.zoneAreas().size(), 1);
        // Still the time of the first frame: the second no longer contained the level, so it must
        // not count as a sighting.
        QCOMPARE(rig.controller.zoneAreas().first().seenAt, 1000000);
        QCOMPARE(rig.controller.largeTrades().size(), 2);
        // 30 XAU passes the size of 20, and the print was not on the tape before.
        QCOMPARE(rig.controller.largeTradeAlerts(), 1);
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 2, 3, v2Document(1002000), 2)));
        // A frame without new prints leaves the count alone; the large ones held have already been
        // alerted.
        QCOMPARE(rig.controller.largeTradeAlerts(), 1);

        // A new size rebuilds the list from the tape as it stands, without alerting.
        rig.controller.setLargeTrade(0.05);
        QCOMPARE(rig.controller.settings().largeTrade, 0.05);
        // 0.05 XAU is 50 steps, so the print of 100 now counts too: 25000, 30000 and 100 make
        // three.
        QCOMPARE(rig.controller.largeTrades().size(), 3);
        QCOMPARE(rig.controller.largeTradeAlerts(), 1);
        rig.controller.setLargeTrade(5000);
        // A size of 5000 is cut to the largest allowed, 1000 XAU. The biggest print here has 30,
        // so none remains.
        QCOMPARE(rig.controller.settings().largeTrade, 1000.0);
        QVERIFY(rig.controller.largeTrades().isEmpty());

        rig.controller.setBubbleLarge(2);
        // The setter applies the size at once, where a value written into settings() waited for
        // the next frame.
        QCOMPARE(rig.controller.largeBubble(), 2000.0);
        rig.controller.setBubbleLarge(std::nan(""));
        // NaN would make each later comparison false, so it is stored as 0.
        QCOMPARE(rig.controller.settings().bubbleLarge, 0.0);
    }

    void aProtocolOneTapeIsScannedWhole()
    {
        LocalRig rig;
        // Protocol 1 names the fields of a print and gives the side as a word, where tapePrint()
        // builds the cells of protocol 2.
        const auto print = [](qint64 id, qint64 at, double quantity) {
            return QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("at"), at},
                               {QStringLiteral("price"), 265000},
                               {QStringLiteral("quantity"), quantity},
                               {QStringLiteral("side"), QStringLiteral("sell")}};
        };
        QJsonObject snapshot{{QStringLiteral("instrument"), flowInstrument()},
                             {QStringLiteral("timeframe"), 1000},
                             {QStringLiteral("group"), 10},
                             {QStringLiteral("at"), 3000},
                             {QStringLiteral("tape"), QJsonArray{print(2, 2000, 30000), print(1, 1000, 10)}}};
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 0, 1, snapshot)));
        QCOMPARE(rig.controller.largeTrades().size(), 1);
        // Each snapshot repeats the whole tape. Print 2 comes again and must not be counted twice;
        // print 3 is new and large.
        snapshot.insert(QStringLiteral("tape"), QJsonArray{print(3, 2500, 40000), print(2, 2000, 30000)});
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 0, 2, snapshot)));
        QCOMPARE(rig.controller.largeTrades().size(), 2);
        // The first tape does not alert, and of the second only print 3 is new.
        QCOMPARE(rig.controller.largeTradeAlerts(), 1);
    }

    void theAlertSoundFollowsTheDeviceClock()
    {
        // The device clock, apart from the ManualFlowTime in the rig: advancing one does not move
        // the other.
        FakeClock clock;
        LocalRig rig;
        QVERIFY(rig.controller.takeAlertSound());
        // At least 30 seconds must lie between two sounds. The refused call at 29999 does not
        // start the wait again, or the one a millisecond later would fail too.
        clock.advance(29999);
        QVERIFY(!rig.controller.takeAlertSound());
        clock.advance(1);
        QVERIFY(rig.controller.takeAlertSound());
    }

    void thePausedTapeIsFrozen()
    {
        LocalRig rig;
        rig.controller.accept(frameObject(
            flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000, {}, QJsonArray{QJsonValue(tapePrint(1, 900, 10))}))));
        rig.controller.toggleTape();
        QVERIFY(rig.controller.tapePaused());
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 2, 2,
                                                    v2Document(2000, {}, QJsonArray{QJsonValue(tapePrint(2, 1900, 10))}), 1)));
        // The second print is in the document by now; the list shown is a copy from the moment of
        // the pause.
        QCOMPARE(rig.controller.tape().size(), 1);
        rig.controller.toggleTape();
        // Nothing was lost during the pause: going on shows the print that arrived in between,
        // first because it is newest.
        QCOMPARE(rig.controller.tape().size(), 2);
        QCOMPARE(rig.controller.tape().first().value(u"id").toInt(), 2);
    }

    void theHuntIsWorkedOutAgainOnlyWhenItsInputsChange()
    {
        LocalRig rig;
        QJsonArray bars = pricedBars(30);
        bars.append(QJsonObject{{QStringLiteral("at"), 31000}, {QStringLiteral("open"), 110}}); // unpriced: left out
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(31000, bars))));
        // Studies are compared by address. The same address means the last result was handed out
        // again, another that it was worked out anew.
        const FlowHuntStudy *first = &rig.controller.hunt();
        QCOMPARE(first->bars.size(), 30);
        QCOMPARE(&rig.controller.hunt(), first);

        // A pin moving within one bar keeps the study; into the next bar it does not.
        rig.controller.setPinnedTo(20500);
        const FlowHuntStudy *pinned = &rig.controller.hunt();
        // Bars start at 1000, 2000 and so on, so those up to 20000 lie before a pin at 20500:
        // twenty of them.
        QCOMPARE(pinned->bars.size(), 20); // the bars before the pin
        // Still between the bars at 20000 and 21000, so the same bars take part. At 21500 the bar
        // at 21000 joins and makes 21.
        rig.controller.setPinnedTo(20900);
        QCOMPARE(&rig.controller.hunt(), pinned);
        rig.controller.setPinnedTo(21500);
        QCOMPARE(rig.controller.hunt().bars.size(), 21);

        rig.controller.setPinnedTo(std::nullopt);
        const FlowHuntStudy *live = &rig.controller.hunt();
        // Changed without telling the controller, so hunt() itself has to compare the settings it
        // last used.
        rig.controller.settings().setups = false;
        QVERIFY(&rig.controller.hunt() != live);

        // At most the last 600 bars are studied.
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 2, v2Document(700000, pricedBars(700)))));
        QCOMPARE(rig.controller.hunt().bars.size(), 600);
        // Of the bars from 1000 to 700000 the first 100 are left out, so the study begins at
        // 101000.
        QCOMPARE(rig.controller.hunt().bars.first().at, 101000);
    }

    void showATrade_data()
    {
        QTest::addColumn<bool>("viewport");
        QTest::addColumn<qint64>("tradeAt");
        QTest::addColumn<qint64>("pinnedTo"); // -1: live
        // The server's time is 1,000,000 and the timeframe 5 s: a right edge before 995,000 pins.
        QTest::newRow("40 bars: a third past an old trade") << false << qint64(928333) << qint64(994999);
        // The edge is put a third of the visible span past the trade. 40 bars of 5000 ms are
        // 200000 ms, a third is 66666: 928333 + 66666 = 994999 pins, and one millisecond later
        // gives 995000, which stays live.
        QTest::newRow("40 bars: a recent trade stays live") << false << qint64(928334) << qint64(-1);
        // 300 wide at 10 per bar is 30 bars or 150000 ms, a third is 50000: 944999 + 50000 =
        // 994999 pins, 945000 does not.
        QTest::newRow("the visible 30 bars: old") << true << qint64(944999) << qint64(994999);
        QTest::newRow("the visible 30 bars: recent") << true << qint64(945000) << qint64(-1);
    }

    void showATrade()
    {
        QFETCH(bool, viewport);
        QFETCH(qint64, tradeAt);
        QFETCH(qint64, pinnedTo);
        LocalRig rig;
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1, v2Document(1000000))));
        // Without this call no viewport is known, and the rows for 40 bars test the span assumed
        // then.
        if (viewport)
            rig.controller.setViewport(FlowViewport{0, 300, 10, 1000000, 5000});
        const FlowBigTrade trade{tradeAt, 265000, 30000, true};
        const int revision = rig.controller.viewportRevision();
        rig.controller.showTrade(trade);
        // -1 stands for no pin, matching the rows that stay live.
        QCOMPARE(rig.controller.pinnedTo().value_or(-1), pinnedTo);
        QCOMPARE(rig.controller.shownTrade(), std::optional<FlowBigTrade>(trade));
        // The chart watches this number to know it has to move. It must rise once even if the
        // chart stays live.
        QCOMPARE(rig.controller.viewportRevision(), revision + 1);
        // Going back to live clears the pin and the marked trade together, and moves the chart
        // once more.
        rig.controller.live();
        QVERIFY(!rig.controller.pinnedTo());
        QVERIFY(!rig.controller.shownTrade());
        QCOMPARE(rig.controller.viewportRevision(), revision + 2);
    }

    void chartActions()
    {
        LocalRig rig;
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1,
                                                    v2Document(1000000, {}, QJsonArray{QJsonValue(tapePrint(1, 990000, 25000))}))));
        // Leaves both a pin and a marked trade behind, so the actions below can be seen to clear
        // them.
        const auto pin = [&rig] {
            rig.controller.setPinnedTo(500000);
            rig.controller.showTrade(FlowBigTrade{1000, 265000, 30000, false});
        };
        int revision = rig.controller.viewportRevision();

        pin();
        // Switched on first, to show that choosing a preset switches it off.
        rig.controller.settings().fitStrongLevels = true;
        rig.controller.preset(QStringLiteral("Intraday"));
        QCOMPARE(rig.controller.settings().timeframe, 60000);
        QCOMPARE(rig.controller.settings().secondaryA, 300000);
        QCOMPARE(rig.controller.settings().secondaryB, 900000);
        QCOMPARE(rig.controller.settings().levelTimeframes, (QList<qint64>{900000, 3600000}));
        QVERIFY(!rig.controller.settings().fitStrongLevels);
        QVERIFY(!rig.controller.pinnedTo());
        QVERIFY(!rig.controller.shownTrade());
        rig.controller.preset(QStringLiteral("Swing"));
        QCOMPARE(rig.controller.settings().preset, QStringLiteral("Swing"));
        // Back from the 60000 of the preset before, so nothing of that one is left in the
        // timeframe.
        QCOMPARE(rig.controller.settings().timeframe, 5000);
        QCOMPARE(rig.controller.settings().levelMode(), QStringLiteral("scalping"));

        pin();
        rig.controller.setTimeframe(900000);
        QCOMPARE(rig.controller.settings().timeframe, 900000);
        QVERIFY(!rig.controller.pinnedTo());
        QVERIFY(!rig.controller.shownTrade());

        rig.controller.applyView(QStringLiteral("Full"));
        QCOMPARE(rig.controller.settings().view(), QStringLiteral("Full"));

        // Reset gives the settings of a new member and moves the chart, but keeps what was seen.
        rig.controller.toggleTape();
        pin();
        // Taken again after pin(), which moves the chart itself; otherwise the step of reset()
        // could not be counted.
        revision = rig.controller.viewportRevision();
        rig.controller.reset();
        QCOMPARE(rig.controller.settings(), FlowSettings());
        QVERIFY(!rig.controller.pinnedTo());
        QVERIFY(!rig.controller.shownTrade());
        // The pause and the large trades are no settings: they describe what the member is looking
        // at, and a reset leaves them.
        QVERIFY(rig.controller.tapePaused());
        QCOMPARE(rig.controller.largeTrades().size(), 1);
        QCOMPARE(rig.controller.viewportRevision(), revision + 1);

        rig.controller.recenterChart();
        QCOMPARE(rig.controller.viewportRevision(), revision + 2);

        const int priceRevision = rig.controller.priceRevision();
        rig.controller.showPrice(265100);
        rig.controller.showPrice(265100);
        // The same price twice counts twice, so asking again after scrolling away brings the chart
        // back.
        QCOMPARE(rig.controller.priceRevision(), priceRevision + 2);
        QCOMPARE(rig.controller.shownPrice(), std::optional<double>(265100));
    }

    void protocolTwoBarsOfTheDocumentFollowTheWindow()
    {
        LocalRig rig;
        QJsonArray bars{QJsonObject{{QStringLiteral("at"), 1000}}, QJsonObject{{QStringLiteral("at"), 2000}}};
        QJsonObject snapshot = v2Document(1000, bars);
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1, snapshot)));
        QCOMPARE(rig.controller.snapshotBars().size(), 2);
        QVERIFY(!rig.controller.snapshot()->contains(u"bars")); // the series holds them
        // The update holds one bar and says from 2000: bars before that leave the window. 1000
        // goes, 2000 stays, 3000 is added.
        QJsonObject update = v2Document(2000, QJsonArray{QJsonObject{{QStringLiteral("at"), 3000}}});
        update.insert(QStringLiteral("from"), 2000);
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("update"), 2, 2, update, 1)));
        QJsonArray times;
        for (const QJsonValue &bar : rig.controller.snapshotBars())
            times.append(bar.toObject().value(u"at"));
        QCOMPARE(times, (QJsonArray{2000, 3000}));
        QCOMPARE(rig.controller.snapshotBarTimes(), (QList<double>{2000, 3000}));
    }

    void dataState()
    {
        LocalRig rig;
        // Before the first frame there is nothing to judge, so it is neither live nor stale.
        QCOMPARE(rig.controller.dataState(), QStringLiteral("loading"));
        QJsonObject doc = v2Document(50000);
        rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 1, doc)));
        QCOMPARE(rig.controller.dataState(), QStringLiteral("live"));
        // Recent means at most 8 seconds before the server's time: 50000 - 8000 = 42000 is in, one
        // millisecond earlier is out.
        QVERIFY(rig.controller.isRecent(42000));
        QVERIFY(!rig.controller.isRecent(41999));
        rig.controller.setPinnedTo(40000);
        // A pinned chart shows the past, however fresh the stream is.
        QCOMPARE(rig.controller.dataState(), QStringLiteral("recorded"));
        rig.controller.setPinnedTo(std::nullopt);
        rig.time->advance(5001);
        QCOMPARE(rig.controller.dataState(), QStringLiteral("stale")); // no frame for 5 s, even with a fresh book
        // The time of the last document plus what has passed since: 50000 + 5001.
        QCOMPARE(rig.controller.serverNow(), 55001);

        // Starts from a new document on each call and changes one key, so no case inherits the one
        // before. A snapshot needs no base, so the same sequence can be sent again.
        const auto stateOf = [&](const QString &key, const QJsonValue &value) {
            QJsonObject d = v2Document(60000);
            d.insert(key, value);
            rig.controller.accept(frameObject(flowFrame(QStringLiteral("snapshot"), 2, 2, d)));
            return rig.controller.dataState();
        };
        QCOMPARE(stateOf(QStringLiteral("tradeState"), QStringLiteral("region_unavailable")), QStringLiteral("region"));
        QCOMPARE(stateOf(QStringLiteral("tradeState"), QStringLiteral("closed")), QStringLiteral("reconnecting"));
        // The text "true" is not the boolean and does not make the book ready.
        QCOMPARE(stateOf(QStringLiteral("bookReady"), QStringLiteral("true")), QStringLiteral("synchronizing"));
        // 60000 - 54999 = 5001 ms is too old for the book; at 55000 it is exactly 5000, which
        // still passes.
        QCOMPARE(stateOf(QStringLiteral("lastBookReceivedAt"), 54999), QStringLiteral("stale"));
        QCOMPARE(stateOf(QStringLiteral("lastBookReceivedAt"), 55000), QStringLiteral("live"));
    }

    void layoutIsRestoredFromTheMemberFile()
    {
        Rig rig;
        rig.make();
        FileFlowPreferences file(QStringLiteral("member-1"));
        // Written before start(), since that is when the controller reads the layout.
        runTask(file.write(QJsonObject{{QStringLiteral("timeframe"), 60000}, {QStringLiteral("view"), 4}}));
        rig.start();
        QCOMPARE(rig.controller->settings().timeframe, 60000);
        QVERIFY(!rig.controller->message());
    }

    void layoutThatCannotBeRestored()
    {
        Rig rig;
        rig.make();
        FileFlowPreferences file(QStringLiteral("member-1"));
        QFile raw(file.path());
        QVERIFY(raw.open(QIODevice::WriteOnly));
        // Cut off after a readable timeframe. The default of 5000 checked below shows that nothing
        // is taken from a file that does not parse.
        raw.write("{\"timeframe\":60000,");
        raw.close();
        rig.start();
        QCOMPARE(rig.controller->settings().timeframe, 5000);
        QCOMPARE(*rig.controller->message(), QStringLiteral("Layout could not be restored."));
        QCOMPARE(rig.sockets().size(), 1); // the stream opens all the same
    }

    void settingsAreSavedDebouncedAndOnDispose()
    {
        Rig rig;
        rig.start();
        FileFlowPreferences file(QStringLiteral("member-1"));
        rig.controller->settings().timeframe = 60000;
        rig.controller->changed(false);
        // Less than the 300 ms of the debounce, so the first change is still unsaved when the
        // second one comes.
        rig.time->advance(200);
        rig.controller->settings().group = 20;
        rig.controller->changed(false);
        rig.advance(299);
        // 499 ms after the first change but 299 after the second: the wait starts again with each
        // change, so nothing is on disk yet.
        QCOMPARE(runTask(file.read()), QJsonObject());
        rig.advance(1);
        QVERIFY(spinUntil([&] { return runTask(file.read()).value(u"group").toInt() == 20; }));
        // One write carries both changes, as the whole settings are saved and not just the last
        // one altered.
        QCOMPARE(runTask(file.read()).value(u"timeframe").toInt(), 60000);

        rig.controller->settings().group = 30;
        // No time is advanced after this change. dispose() has to save by itself what the debounce
        // still holds back.
        rig.controller->dispose();
        QVERIFY(spinUntil([&] { return runTask(file.read()).value(u"group").toInt() == 30; }));
    }

    // A studio closed while its last debounced save is still being written, and opened again at
    // once, reads what it was closed with: the first read must not come between the two writes.
    void theStudioOpenedAgainReadsTheSettingsItWasClosedWith()
    {
        Rig rig;
        rig.start();
        FileFlowPreferences file(QStringLiteral("member-1"));
        rig.controller->settings().group = 20;
        rig.controller->changed(false);
        rig.time->advance(300); // the debounced save is now being written
        rig.controller->settings().group = 30;
        rig.controller->dispose();
        // Read once and without waiting. Trying again until 30 turned up would hide a read that
        // came between the two writes.
        QCOMPARE(runTask(file.read()).value(u"group").toInt(), 30);
    }

    void failedSaveIsShown()
    {
        auto time = std::make_shared<ManualFlowTime>();
        auto preferences = std::make_shared<FailingPreferences>();
        // Built by hand because the controller in LocalRig already holds its own preferences by
        // the time a test can reach it.
        OrderFlowController controller([] { return granted(true); }, [] { return noSocket(); }, preferences,
                                       [] { return true; }, time);
        controller.changed();
        time->advance(300);
        // The save is awaited by the controller itself, so its failure comes back through the
        // event loop and not from advance().
        QVERIFY(spinUntil([&] { return controller.message().has_value(); }));
        QCOMPARE(*controller.message(), QStringLiteral("Workspace settings could not be saved on this device."));
        // A failed save is reported and not tried again on its own.
        QCOMPARE(preferences->writes, 1);
    }
};

// The class has Q_OBJECT inside a .cpp, so the output of moc has to be included after it, as the
// line below does.
DEZ_TEST_GUILESS_MAIN(OrderFlowControllerTest)
#include "order_flow_controller_test.moc"
