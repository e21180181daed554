/*
 * Drives a real TerminalPage through its widgets and its state object while an in-process server
 * double answers its HTTP requests and feeds its quote stream. init builds the chain the page runs
 * on, from clock and server through client and transport to the API object, and cleanup takes it
 * down from the page backwards. A test usually edits the routes first, opens the page, acts by
 * click, event or a task run to its end, then compares what the page shows with what the server
 * was asked. Waiting is done on observable state, and time that matters to expiry or quote age
 * comes from the fake clock.
 */
#include "kelvaro_dez_next/terminal/terminal_page.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/terminal/chart_canvas.h"
#include "kelvaro_dez_next/terminal/chart_card.h"
#include "kelvaro_dez_next/terminal/review_dialog.h"
#include "kelvaro_dez_next/terminal/study_settings.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/rebuild_keeps.h"
#include "testing/test_main.h"
#include "testing/transport_later_read.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNativeGestureEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::terminal;
using namespace dez::testing;

namespace {
// The order lock is looked up by kLogin and kServer, the trade journal by kMember and kAccount, so
// a test that prepares either must use the matching pair.
const QString kAccount = QStringLiteral("acc-1");
const QString kMember = QStringLiteral("member-1");
const QString kLogin = QStringLiteral("5001");
const QString kServer = QStringLiteral("Kel-Live");
// Stands for an engine other than the one in TerminalRoutes::kGeneration; it only has to differ
// from that value for frames, states and saved requests to count as another engine's.
const QString kNewGeneration = QStringLiteral("11111111-2222-4333-8444-555555555555");
} // namespace

// Qt Test runs every private slot as a test, with init before and cleanup after it. A slot with a
// _data twin runs once per row, and init and cleanup surround each row too, so no row sees the
// page or server of the one before.
class TerminalPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // The trade journal is a file, which one test writes directly, so the folders are made before
    // the API object in init and dropped after it in cleanup.
    std::unique_ptr<TempFolders> folders;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<TerminalRoutes> routes;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezTerminalApi> api;
    // The API object's check in init compares against this pointer when it is called, not against
    // a copy. Putting another session here therefore changes at once which session counts as the
    // current one.
    std::shared_ptr<const AuthSession> session;
    AccountCatalog catalog;
    DezAccountRef account;
    // Shared with the page by openPage, so a test can hold the account's lock from outside as
    // another screen would. openPageWithoutSeed passes none.
    std::shared_ptr<SendOutcomeLocks> locks = std::make_shared<SendOutcomeLocks>();
    std::unique_ptr<TerminalPage> page;
    // Counts calls of the page's back action, as trades does for the trade action; both return to
    // 0 in init.
    int backs = 0;
    int trades = 0;

    // Borrowed from the page: the pointer is good only between opening the page and cleanup.
    TerminalPageState *state() const { return page->state(); }

    // A shown page whose first state and chart have arrived.
    void openPage(int width = 1200)
    {
        // Routes, saved journal entries and held locks must be in place before this call, because
        // the page starts reading once it is opened.
        page = std::make_unique<TerminalPage>(*api, session, catalog, account, [this] { ++backs; }, [this] { ++trades; }, locks);
        page->resize(width, 900);
        page->show();
        // Three waits, since the account state, the chart and the book load finish separately.
        // Without the last one a test's own loadBook or click could meet the opening load still
        // under way.
        QTRY_VERIFY(state()->state().has_value());
        QTRY_VERIFY(state()->chart().has_value());
        QTRY_VERIFY(!state()->bookLoading());
    }
    // A shown page whose first state arrived while its chart seed was refused.
    void openPageWithoutSeed()
    {
        // The GET on this path is the seed with the study defaults, the POST is the chart itself.
        // Only the next GET is refused, so a later refresh gets the normal answer.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/mobile/chart"),
                          DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("busy")}}, 500)
                              .date(clock->now()));
        page = std::make_unique<TerminalPage>(*api, session, catalog, account, [] {}, [] {});
        page->resize(1200, 900);
        page->show();
        // Only the account state is awaited here: with the seed refused there is no chart to wait
        // for.
        QTRY_VERIFY(state()->state().has_value());
    }
    // Sends the frame again until it shows: a socket the server holds may not be the client's yet.
    // The pause between sends only paces them; the wait ends on what shows.
    static void resendUntil(const std::function<void()> &send, const std::function<bool()> &shown)
    {
        // The loop gives up silently after 60 seconds, so a caller has to check the result itself,
        // as primeStream does with its comparison.
        for (QDeadlineTimer deadline(60000); !shown() && !deadline.hasExpired();) {
            send();
            spinUntil(shown, 50);
        }
    }
    // Sends good quotes until the page shows one.
    void primeStream(double bid = 2001)
    {
        // The default bid of 2001 differs from the 2000 that the account state carries, so a price
        // on the page tells which of the two sources it came from.
        QTRY_VERIFY(!server->sockets(kTradingStreamPath).isEmpty());
        resendUntil([&] { server->sockets(kTradingStreamPath).last()->sendJson(quote(bid)); },
                    [&] { return state()->liveQuote().value(u"bid").toDouble() == bid; });
        QCOMPARE(state()->liveQuote().value(u"bid").toDouble(), bid);
    }
    // Sends once and does not wait for any effect. It relies on primeStream having run before,
    // which proves that the newest socket is really connected to the page.
    void sendFrame(const QJsonObject &frame)
    {
        QTRY_VERIFY(!server->sockets(kTradingStreamPath).isEmpty());
        server->sockets(kTradingStreamPath).last()->sendJson(frame);
    }
    // Builds a frame that the page accepts by default: current engine, gold, no age. Each argument
    // spoils one of these. The ask is the bid plus 0.5, so a bid of 2020.5 must show as an ask of
    // 2021.000.
    QJsonObject quote(double bid, qint64 ageMs = 0, const QString &generation = TerminalRoutes::kGeneration,
                      const QString &symbol = QStringLiteral("XAUUSD"))
    {
        // The sequence is raised before use, so the first frame of a test carries 1 and each later
        // one a higher number. The age is taken off the fake clock's time: ageMs 20000 stamps the
        // frame 20 seconds in the past.
        QJsonObject frame = quoteFrame(++sequence, clock->nowMillis() - ageMs, symbol, kLogin, kServer);
        frame.insert(QStringLiteral("generation"), generation);
        // QJsonObject::value hands back a copy, so the changed quote has to be put back into the
        // market and the market back into the frame; leaving out either insert would send the
        // unchanged prices.
        QJsonObject market = frame.value(u"market").toObject();
        QJsonObject q = market.value(u"quote").toObject();
        q.insert(QStringLiteral("bid"), bid);
        q.insert(QStringLiteral("ask"), bid + 0.5);
        market.insert(QStringLiteral("quote"), q);
        frame.insert(QStringLiteral("market"), market);
        return frame;
    }
    // Restarts at 0 in init, together with the new server and page.
    qint64 sequence = 0;

    ChartCard *card() const { return page->chartCard(); }
    // The setting keys of a study settings form, top to bottom, from one of its controls.
    static QStringList controlOrder(const QWidget *control)
    {
        // Walks the layout that holds the given control, not the child list, because the layout's
        // order is what the member sees. The key is the text before the last colon of an object
        // name: "a:b:c" would give "a:b".
        QStringList keys;
        const QLayout *column = control->parentWidget()->layout();
        for (int i = 0; i < column->count(); ++i) {
            // An item that is a spacer or a nested layout has no widget and gives null here;
            // widgets without a colon in their name, such as plain captions, are passed over too.
            const QWidget *shown = column->itemAt(i)->widget();
            if (shown && shown->objectName().contains(u':'))
                keys.append(shown->objectName().left(shown->objectName().lastIndexOf(u':')));
        }
        return keys;
    }
    ChartCanvas *canvas() const { return page->chartCard()->canvas(); }
    // Seed and chart share this path, so the answer is meaningful once a chart POST has followed
    // the seed's GET, which holds after openPage.
    QJsonObject lastChartRequest() const { return server->requests(QStringLiteral("/api/mobile/chart")).last().json(); }
    // The last argument is the set of buttons held during the event: a move with the left button
    // is a drag, a move with none is hovering. sendEvent delivers before it returns, so the state
    // can be compared on the next line.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        // Qt reports no triggering button for a move, only the held ones, hence NoButton there and
        // the left button for press and release.
        QMouseEvent event(type, at, canvas()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &event);
    }
    // Sends only an angle delta; the pixel delta stays empty, as with a plain mouse wheel. A
    // negative dy turns the wheel towards the member.
    void wheel(int dy)
    {
        const QPointF at(100, 100);
        QWheelEvent event(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas(), &event);
    }
    // The chart reloads once the card's control ran and its answer arrived.
    void waitForChart(int requestsBefore)
    {
        // The count must be taken before the control is used. Waiting for chartLoading alone could
        // pass before the request had even started, with the old chart still in place.
        QTRY_VERIFY(server->count(QStringLiteral("POST"), QStringLiteral("/api/mobile/chart")) > requestsBefore);
        QTRY_VERIFY(!state()->chartLoading());
    }
    // Counts POSTs only, so the seed's GET on the same path does not disturb a before-and-after
    // comparison.
    int chartPosts() const { return server->count(QStringLiteral("POST"), QStringLiteral("/api/mobile/chart")); }

private Q_SLOTS:
    void init()
    {
        // A fresh set for every test, because a send left open by one test would hold the ticket
        // of the next.
        locks = std::make_shared<SendOutcomeLocks>();
        // The lifecycle and the clock are shared by the whole process, so what an earlier test did
        // to them has to be undone before anything here reads them.
        AppLifecycle::instance().reset();
        DezClock::reset();
        clock = std::make_unique<FakeClock>(QDateTime::currentDateTimeUtc());
        folders = std::make_unique<TempFolders>();
        server = std::make_unique<ServerDouble>();
        // The server has to run before its origin is known, and the origin has to be set before
        // the client objects below send anything.
        QVERIFY(server->start());
        DezOrigin::set(server->origin());
        routes = std::make_unique<TerminalRoutes>(*server, kMember);
        routes->addAccount(kAccount, kLogin, kServer);
        // Without a route for the stream the page could not open its socket, and primeStream would
        // wait in vain.
        server->socketRoute(kTradingStreamPath, SocketScript{});
        net = std::make_unique<NetworkHttpClient>();
        transport = std::make_unique<DezTransport>(*net);
        // Valid for one day on the fake clock, far beyond the seconds that the tests advance it.
        session = std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{kMember, QStringLiteral("dara@example.com"), QString()}, clock->now().addDays(1)});
        // A session is current only if it is the very object held in the test's member; one with
        // equal contents does not count. The lambda captures this, so it follows the member when a
        // test replaces it.
        api = std::make_unique<DezTerminalApi>(*transport, std::make_unique<FileTradeJournal>(),
                                               [this](const AuthSession *s) { return s == session.get(); });
        account = std::make_shared<const DezAccount>(DezAccount{kAccount, kLogin, kServer, QStringLiteral("Kel"), true, true});
        catalog = AccountCatalog{kMember, {account}, true, false};
        backs = trades = 0;
        sequence = 0;
    }
    void cleanup()
    {
        // The page goes first because it uses the API object until its end, and each object after
        // it is released before the one it was built on: API, transport, client. The server and
        // its routes follow once no client can call them.
        page.reset();
        api.reset();
        transport.reset();
        net.reset();
        routes.reset();
        server.reset();
        folders.reset();
        clock.reset();
        AppLifecycle::instance().reset();
    }

    void firstGoldStateTurnsTheUntouchedStopIntoFivePriceUnits()
    {
        QJsonObject preferences{{QStringLiteral("kelvaro"), QJsonObject{{QStringLiteral("length"), 34}}}};
        // Set before the page opens, since the saved settings are read on opening. They name a
        // length for one study only, which lets the test see both a saved value and a default.
        server->route(QStringLiteral("GET"), QStringLiteral("/api/workspace"),
                      DoubleReply::json(QJsonObject{{QStringLiteral("value"), preferences}}).date(clock->now()));
        openPage();
        QCOMPARE(state()->stopField(), QStringLiteral("500"));
        QCOMPARE(page->stopInput()->text(), QStringLiteral("500"));
        // The member's saved settings win over the defaults, entry by entry.
        QCOMPARE(state()->kelvaroSettings().value(u"length").toInt(), 34);
        // Nothing was saved for this study, so it keeps the default 14 while the other one takes
        // 34.
        QCOMPARE(state()->velmoraSettings().value(u"length").toInt(), 14);
        // The merged settings must also reach the server, not just the form: the chart request
        // carries 34 as well.
        const QJsonObject sent = server->requests(QStringLiteral("/api/mobile/chart")).last().json();
        QCOMPARE(sent.value(u"kelvaro").toObject().value(u"length").toInt(), 34);
        QCOMPARE(sent.value(u"theme").toString(), QStringLiteral("light"));

        // A later state, or an edited field, leaves the field as it is.
        state()->setStopField(QStringLiteral("5000"));
        // Brings a second account state. Had the page applied its default stop to each state, the
        // typed 5000 would fall back to 500 here.
        runTask(state()->loadBook());
        QCOMPARE(state()->stopField(), QStringLiteral("5000"));
        QCOMPARE(page->ticketNotice(), QString());
        QVERIFY(page->reviewBuyButton()->isEnabled());
        // Once loaded, the chart is set to reload after a minute, on a timer of its own beside the
        // book's refresh.
        QCOMPARE(state()->chartArmedMs(), std::optional<int>(60000));
    }

    void refreshPeriodFollowsRequestStreamAndAccess()
    {
        openPage();
        // Without a live stream the book is polled every 5 seconds, since polling is then the only
        // source of prices.
        QCOMPARE(state()->refreshArmedMs(), std::optional<int>(5000));
        primeStream();
        QVERIFY(state()->streamConnected());
        // The period is compared after another book load, which arms the timer anew with the
        // stream now up: 15000 in place of 5000.
        runTask(state()->loadBook());
        QCOMPARE(state()->refreshArmedMs(), std::optional<int>(15000));

        // A preview awaiting review keeps the period; a submitted request is followed every second.
        runTask(state()->prepare(QStringLiteral("buy")));
        QVERIFY(state()->intent() && state()->intent()->reviewed());
        QCOMPARE(state()->refreshArmedMs(), std::optional<int>(15000));
        // Must be set before submit, which takes the order's status from this answer. "submitted"
        // is not final, so the page has to keep asking what became of it.
        routes->submitStatus = QStringLiteral("submitted");
        // Submitting needs the opened review and the consent in this order; the steps stand in for
        // the dialog's clicks.
        QVERIFY(state()->openReview());
        state()->setConsent(true);
        runTask(state()->submit());
        QCOMPARE(state()->intent()->status(), QStringLiteral("submitted"));
        QCOMPARE(state()->refreshArmedMs(), std::optional<int>(1000));

        // One refusal with status 403. The page must note the refused access and show its general
        // sentence, not the server's own "Plan required.".
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/trading"),
                          DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Plan required.")}}, 403)
                              .date(clock->now()));
        runTask(state()->loadBook());
        QVERIFY(state()->accessRefused());
        QCOMPARE(page->ticketError(), QStringLiteral("Dez could not complete this request. Please try again."));
        // The request still followed wins over the refusal.
        QCOMPARE(state()->refreshArmedMs(), std::optional<int>(1000));
    }

    void quoteFramesOfAnotherEngineSymbolOrAgeChangeNothing_data()
    {
        QTest::addColumn<QString>("generation");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("shown");
        // Only this row's frame may be shown; each other row changes one thing about it. The
        // symbol row differs by a single trailing letter, so a match on the beginning of the name
        // would let it through.
        QTest::newRow("this engine") << TerminalRoutes::kGeneration << QStringLiteral("XAUUSD") << 0LL << true;
        QTest::newRow("another engine") << kNewGeneration << QStringLiteral("XAUUSD") << 0LL << false;
        QTest::newRow("another symbol") << TerminalRoutes::kGeneration << QStringLiteral("XAUUSDm") << 0LL << false;
        QTest::newRow("queued 20 s") << TerminalRoutes::kGeneration << QStringLiteral("XAUUSD") << 20000LL << false;
    }
    void quoteFramesOfAnotherEngineSymbolOrAgeChangeNothing()
    {
        QFETCH(QString, generation);
        QFETCH(QString, symbol);
        QFETCH(qint64, ageMs);
        QFETCH(bool, shown);
        // 999 pixels is the widest compact layout, and its prices are compared in both the dock
        // and the ticket.
        openPage(999);
        QCOMPARE(page->dockPrices().first, QStringLiteral("2000.000"));
        primeStream();
        // The final quote alone would not show whether the tested frame was displayed for a
        // moment, so every new bid is recorded on the way. An empty quote reads as 0 and is left
        // out, as are repeats.
        QList<double> seen;
        connect(state(), &TerminalPageState::changed, this, [&seen, this] {
            const double bid = state()->liveQuote().value(u"bid").toDouble();
            if (bid > 0 && (seen.isEmpty() || seen.last() != bid))
                seen << bid;
        });
        // 2010.25 and 2020.5 have exact binary forms, so looking for them by equality in the list
        // is sound.
        sendFrame(quote(2010.25, ageMs, generation, symbol));
        // A good frame after the one under test: once it is shown, the first had its turn.
        sendFrame(quote(2020.5, 0, TerminalRoutes::kGeneration, QStringLiteral("XAUUSD")));
        QTRY_COMPARE(state()->liveQuote().value(u"bid").toDouble(), 2020.5);
        QCOMPARE(seen.contains(2010.25), shown);
        QCOMPARE(page->dockPrices().first, QStringLiteral("2020.500"));
        QCOMPARE(page->ticketPrices().second, QStringLiteral("2021.000"));
    }

    void aNewEngineGenerationClearsTheLiveQuoteAndListensAgain()
    {
        openPage();
        primeStream(2042);
        // The engine id stands in three answers. All of them change together, so that the next
        // load sees one consistent new engine and not a mixture.
        routes->generation = kNewGeneration;
        routes->accounts.editRemote(kAccount, [](QJsonObject &remote) { remote.insert(QStringLiteral("generation"), kNewGeneration); });
        routes->accounts.editSuite(kAccount, [](QJsonObject &suite) { suite.insert(QStringLiteral("generation"), kNewGeneration); });
        runTask(state()->loadBook());
        QCOMPARE(state()->state()->generation(), kNewGeneration);
        // A quote of the old engine says nothing about the new one. The ticket returns to the
        // 2000.000 of the account state instead of keeping 2042.
        QVERIFY(state()->liveQuote().isEmpty());
        QCOMPARE(page->ticketPrices().first, QStringLiteral("2000.000"));
        // The new engine's quotes reach the page over the stream opened for it.
        QTRY_COMPARE(server->sockets(kTradingStreamPath).size(), 2);
        // The new id is passed explicitly: with the default argument the frame would belong to the
        // old engine and be dropped, and the wait would run to its deadline.
        resendUntil([&] { server->sockets(kTradingStreamPath).last()->sendJson(quote(2050, 0, kNewGeneration)); },
                    [&] { return !state()->liveQuote().isEmpty(); });
        QCOMPARE(state()->liveQuote().value(u"bid").toDouble(), 2050.0);
    }

    void aFailedSeedIsAskedAgainOnRefreshAndTheChartFollows()
    {
        openPageWithoutSeed();
        QVERIFY(!state()->seed());
        // The server's word "busy" does not reach the member. The error line gives the general
        // sentence, the empty chart area its own hint.
        QCOMPARE(page->chartCard()->errorText(), QStringLiteral("Dez could not complete this request. Please try again."));
        QCOMPARE(page->chartCard()->placeholder(), QStringLiteral("Chart unavailable. Refresh to try again."));
        // One refresh must fetch the seed again and then load the chart, without the page being
        // opened anew; both texts disappear with the answer.
        runTask(state()->refresh());
        QTRY_VERIFY(state()->chart().has_value());
        QCOMPARE(page->chartCard()->placeholder(), QString());
        QCOMPARE(page->chartCard()->errorText(), QString());
    }

    void messageGivesEverySentence_data()
    {
        // The number picks the exception type in the test below: 0 is AuthFailure, 1 is
        // FormatError, 2 is StateError.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("expected");
        QTest::newRow("auth failure") << 0 << QStringLiteral("Sign in again.") << QStringLiteral("Sign in again.");
        QTest::newRow("format error") << 1 << QStringLiteral("Broker quote belongs to another symbol.")
                                      << QStringLiteral("Broker quote belongs to another symbol.");
        // An empty sentence would leave the member a blank error line, so it is replaced by the
        // general one. The last row's "socket" is replaced as well, because a StateError's text is
        // not meant for display.
        QTest::newRow("format error without words") << 1 << QString() << TerminalPageState::kGeneric;
        QTest::newRow("anything else") << 2 << QStringLiteral("socket") << TerminalPageState::kGeneric;
    }
    void messageGivesEverySentence()
    {
        QFETCH(int, kind);
        QFETCH(QString, sentence);
        QFETCH(QString, expected);
        std::exception_ptr failure = kind == 0 ? std::make_exception_ptr(AuthFailure(sentence))
            : kind == 1                       ? std::make_exception_ptr(FormatError(sentence))
                                              : std::make_exception_ptr(StateError(sentence));
        QCOMPARE(TerminalPageState::message(failure), expected);
    }

    void ticketRefusesBadInputBeforeSending_data()
    {
        // A row fills either lots or identifier. The null one tells the test which path to take:
        // an ordinary order, or the close of a position.
        QTest::addColumn<QString>("lots");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("sentence");
        const QString native = QStringLiteral("Refresh this position\u2019s native identity before reviewing a close.");
        QTest::newRow("letters for lots") << QStringLiteral("abc") << QString() << QStringLiteral("Lots is not a number.");
        // 0.015 lies within the range but is one and a half steps of 0.01, so a check of the
        // limits alone would accept it.
        QTest::newRow("lots off the step") << QStringLiteral("0.015") << QString()
                                           << QStringLiteral("Use 0.01\u2013100.0 lots in steps of 0.01.");
        QTest::newRow("identifier 0") << QString() << QStringLiteral("0") << native;
        // A leading zero is refused although the number could be read as 12. The next row has 21
        // digits, more than the 20 that an unsigned 64-bit number can need.
        QTest::newRow("identifier 012") << QString() << QStringLiteral("012") << native;
        QTest::newRow("identifier of 21 digits") << QString() << QStringLiteral("123456789012345678901") << native;
    }
    void ticketRefusesBadInputBeforeSending()
    {
        QFETCH(QString, lots);
        QFETCH(QString, identifier);
        QFETCH(QString, sentence);
        openPage();
        // Taken after opening, so the comparison at the end covers the refused attempt alone.
        const int posts = server->count(QStringLiteral("POST"), QStringLiteral("/api/trading"));
        if (identifier.isNull()) {
            state()->setLotsField(lots);
            runTask(state()->prepare(QStringLiteral("buy")));
        } else {
            // Ticket, symbol and side are all usable, which leaves the identifier as the reason
            // for the refusal.
            const QJsonObject position{{QStringLiteral("ticket"), 9}, {QStringLiteral("identifier"), identifier},
                                       {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                       {QStringLiteral("side"), QStringLiteral("buy")}};
            runTask(state()->prepare(QStringLiteral("buy"), position));
        }
        QCOMPARE(page->ticketError(), sentence);
        // A refusal has to clear the busy mark too, or the member could not correct the input and
        // try again.
        QVERIFY(!state()->busy());
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")), posts);
    }

    void previewLocksTheTicketUntilItIsCancelled()
    {
        openPage();
        QTest::mouseClick(page->reviewSellButton(), Qt::LeftButton);
        // The request can be known before the work around it has ended, so both are awaited before
        // the locked fields are compared.
        QTRY_VERIFY(state()->intent().has_value());
        QTRY_VERIFY(!state()->busy());
        // From here until the cancel, the request owns the ticket: a changed lot size, side or
        // market would no longer match what the broker was asked to preview.
        QVERIFY(state()->pending());
        QVERIFY(!page->lotsInput()->isEnabled());
        QVERIFY(!page->reviewBuyButton()->isEnabled());
        QVERIFY(!page->marketSelector()->isEnabled());
        QTRY_VERIFY(page->openReviewButton()->isVisibleTo(page.get()));
        // The frame keeps its back button but offers neither Home nor Trade.
        QVERIFY(page->scaffold()->leadingButton()->toolTip() == QStringLiteral("Back to account"));
        for (const ScaffoldEntry &entry : page->scaffold()->currentPlan().visible)
            QVERIFY(entry.section != DezSection::home && entry.section != DezSection::trade);
        // Choosing another market while the request is followed does nothing.
        runTask(state()->changeMarket(QStringLiteral("EUR_USD")));
        // The call bypasses the disabled selector, which shows that the state itself refuses the
        // change and does not depend on the widget.
        QCOMPARE(state()->instrument(), QStringLiteral("XAU_USD"));

        QTest::mouseClick(page->cancelReviewButton(), Qt::LeftButton);
        QTRY_VERIFY(!state()->intent().has_value());
        // Cancelling is a request as well; the ticket is compared only when that has ended.
        QTRY_VERIFY(!state()->busy());
        QVERIFY(!state()->pending());
        QVERIFY(page->lotsInput()->isEnabled());
        QVERIFY(page->reviewBuyButton()->isEnabled());
    }

    // A review makes the page's frame again while it runs and once it ends: the field the member
    // typed in and the place they scrolled to stay.
    void aReviewKeepsTheFieldAndThePlace()
    {
        openPage();
        // Wide but low, so that the content is taller than the window and there is a scroll
        // position to lose.
        page->resize(1200, 520);
        RebuildKeeps keeps;
        keeps.screen = page.get();
        // The field is named by its key and not by pointer, so the check can find it again after
        // the frame was made anew.
        keeps.field = kitKey(page->lotsInput());
        keeps.typed = QStringLiteral("0"); // 0.010 lots, a lot size the ticket sends
        keeps.sections = false;
        keeps.rebuilds = {
            {QStringLiteral("a review and its cancel"),
             [this] {
                 page->reviewSellButton()->click();
                 // Waits for the preview to settle before cancelling, so the sequence covers both
                 // frame changes: the one that locks the ticket and the one that frees it.
                 QTRY_VERIFY(state()->pending() && !state()->busy());
                 page->cancelReviewButton()->click();
                 QTRY_VERIFY(!state()->intent().has_value() && !state()->busy() && !state()->pending());
             }},
        };
        checkRebuildKeeps(keeps);
    }

    void reviewCountsDownWithdrawsConsentAndSubmits()
    {
        openPage();
        runTask(state()->prepare(QStringLiteral("buy")));
        QTest::mouseClick(page->openReviewButton(), Qt::LeftButton);
        ReviewDialog *dialog = page->reviewDialog();
        QVERIFY(dialog);
        const qint64 expiresAt = state()->intent()->expiresAt();
        // The remaining time is rounded up: 90200 ms is 90.2 seconds and reads as 91. At exactly
        // the expiry time nothing is left, and the review already counts as expired.
        QCOMPARE(ReviewDialog::countdown(expiresAt, expiresAt - 90200), QStringLiteral("Expires in 91 seconds"));
        QCOMPARE(ReviewDialog::countdown(expiresAt, expiresAt),
                 QStringLiteral("Review expired. Cancel and prepare a fresh broker review."));
        QVERIFY(dialog->lines().contains(QStringLiteral("risk: 50 USD")));
        QVERIFY(dialog->lines().contains(QStringLiteral("entry: 2000.3")));
        // Confirming needs consent, and the button names the side so that the member sees what the
        // click will do.
        QVERIFY(!dialog->confirmButton()->isEnabled());
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Confirm buy"));

        dialog->consentBox()->click();
        QVERIFY(dialog->confirmButton()->isEnabled());
        // Consent belongs to what the member is looking at. Once the app has been out of sight,
        // the box is cleared and has to be ticked again.
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(!dialog->consentBox()->isChecked());
        QVERIFY(!dialog->confirmButton()->isEnabled());

        // Coming back to the front also reads the book again; that load must end before the order
        // is confirmed.
        QTRY_VERIFY(!state()->bookLoading());
        dialog->consentBox()->click();
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(state()->intent()->status(), QStringLiteral("filled"));
        // The dialog may be deleted or merely hidden after the submit. The page holds it by a
        // guarded pointer, which turns null on deletion, so both endings are accepted.
        QTRY_VERIFY(!page->reviewDialog() || !page->reviewDialog()->isVisible());
        QTRY_VERIFY(!state()->busy());
        QVERIFY(!state()->pending());
        // One POST for the preview and one for the submit; consenting twice must not send the
        // order twice.
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 2);
    }

    // The account's lock holds this ticket while another screen's send waits, and this page's
    // submit holds the other screens until its journal lets the request go.
    void theTicketSendsUnderTheAccountsLock()
    {
        // The lock is found by login and server rather than by account id, so every screen that
        // trades on this account meets the same one.
        SendOutcomeLock *lock = locks->lock(kLogin, kServer);
        lock->sending(QStringLiteral("dock-order"), SendOutcomeLock::Send::oneTap);
        openPage();
        QTRY_VERIFY(!page->reviewBuyButton()->isEnabled());
        runTask(state()->prepare(QStringLiteral("buy")));
        // The refusal comes before anything is sent, although prepare was called directly and not
        // through the disabled button.
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 0);
        QCOMPARE(state()->bookError().value_or(QString()), SendOutcomeLock::kNeedsVerification);
        // A final status for the same id frees the account. The page then reads the book again and
        // enables its buttons.
        lock->followed(QStringLiteral("dock-order"), QJsonObject{{QStringLiteral("status"), QStringLiteral("filled")}});
        runTask(state()->loadBook());
        QTRY_VERIFY(page->reviewBuyButton()->isEnabled());

        runTask(state()->prepare(QStringLiteral("buy")));
        QVERIFY(state()->openReview());
        state()->setConsent(true);
        // A 502 leaves it unknown whether the order reached the broker. Such a send must stay
        // locked, since a second attempt could place the order twice.
        server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/trading"), DoubleReply::json(QJsonObject{}, 502).date(clock->now()));
        runTask(state()->submit());
        QVERIFY(locks->open(kLogin, kServer));
        // The lock now carries this page's own request id, so other screens wait for exactly that
        // request.
        QCOMPARE(lock->id().value_or(QString()), state()->intent()->id());
    }

    void expiredReviewOffersOnlyTheWayBack()
    {
        openPage();
        runTask(state()->prepare(QStringLiteral("buy")));
        page->review();
        ReviewDialog *dialog = page->reviewDialog();
        dialog->consentBox()->click();
        // Moves the fake clock 31 seconds on, past the preview's expiry, without the test having
        // to wait that long.
        clock->advance(31000);
        // The dialog's one-second repaint reads the clock.
        QTRY_COMPARE(dialog->countdownText(), QStringLiteral("Review expired. Cancel and prepare a fresh broker review."));
        QVERIFY(!dialog->confirmButton()->isEnabled());
        QVERIFY(!dialog->consentBox()->isEnabled());
        // Going back must remain possible, or an expired review could not be left.
        QVERIFY(dialog->backButton()->isEnabled());
        // Called past the disabled button: the state checks the expiry itself, and the count stays
        // at the one POST of the preview.
        runTask(state()->submit());
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 1);
        QTRY_VERIFY(!page->openReviewButton()->isVisibleTo(page.get())); // the page's one-second repaint
    }

    void savedRequestsThatCannotBeFollowedLeaveTheBookShown_data()
    {
        QTest::addColumn<QString>("generation");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("serverStatus"); // empty: the server has no record of it
        QTest::addColumn<bool>("readable");
        const QString current = TerminalRoutes::kGeneration;
        // The two rows of another engine cannot be continued on the current one, whether the
        // server lacks the request or reports it as filled. The third row is of the current
        // engine, but its preview is missing on the server.
        QTest::newRow("earlier engine's preview") << kNewGeneration << "preview" << "" << true;
        QTest::newRow("earlier engine's filled submit") << kNewGeneration << "submit" << "filled" << true;
        QTest::newRow("preview the server never got") << current << "preview" << "" << true;
        QTest::newRow("entry of another version") << current << "submit" << "" << false;
    }
    // The book shows whatever the journal holds; the entry goes once the server read shows it
    // can never become an order, and one nobody can read only when the member refreshes.
    void savedRequestsThatCannotBeFollowedLeaveTheBookShown()
    {
        QFETCH(QString, generation);
        QFETCH(QString, stage);
        QFETCH(QString, serverStatus);
        QFETCH(bool, readable);
        const QString id = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
        QJsonObject entry{{QStringLiteral("id"), id},
                          {QStringLiteral("generation"), generation},
                          {QStringLiteral("createdAt"), clock->nowMillis()},
                          {QStringLiteral("stage"), stage}};
        // An entry with this version cannot be read, so the page cannot tell what it was. It is
        // kept and locks the ticket until the member refreshes.
        if (!readable)
            entry.insert(QStringLiteral("version"), 2);
        // Written past the journal object and before the page opens, as if left by an earlier run
        // of the app.
        QFile file(FileTradeJournal::file());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{FileTradeJournal::key(kMember, kAccount), entry}}).toJson());
        file.close();
        if (!serverStatus.isEmpty()) {
            // Stored in the account's history, where the page's read looks for the saved id. Rows
            // with an empty status skip this, so their read finds no record.
            QJsonObject record = routes->previewRecord(id, QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}});
            record.insert(QStringLiteral("generation"), generation);
            record.insert(QStringLiteral("status"), serverStatus);
            routes->history.insert(kAccount, QJsonArray{record});
        }
        // Gives the raw saved value, so that even an entry the journal cannot interpret can be
        // compared with what was written.
        const auto saved = [this] { return runTask(api->journal().stored(kMember, kAccount)); };

        openPage();
        QVERIFY(page->ticketNotice().isEmpty());
        if (!readable) {
            QVERIFY(state()->pending());
            QCOMPARE(state()->bookError(), std::optional<QString>(QStringLiteral("The saved request needs review.")));
            QVERIFY(!page->reviewBuyButton()->isEnabled());
            // Opening the page must leave the unreadable entry exactly as it was, because it might
            // stand for an order that was really sent.
            QCOMPARE(saved(), std::optional<QJsonValue>(entry));
            // The member's own refresh is what lets it go; afterwards all four rows meet in the
            // same end state below.
            page->refreshButton()->click();
            QTRY_VERIFY(!state()->pending());
        }
        QVERIFY(!state()->pending());
        QCOMPARE(state()->bookError(), std::nullopt);
        QCOMPARE(saved(), std::nullopt);
        QVERIFY(page->reviewBuyButton()->isEnabled());
        // Clearing a saved request needs reads only; neither a preview nor a submit may go out for
        // it.
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 0);
    }

    void dismissingTheReviewSettlesAPreviewTheServerLacks_data()
    {
        QTest::addColumn<bool>("serverKeeps");
        QTest::newRow("the server has no record of it") << false;
        QTest::newRow("the server holds it") << true;
    }
    // Going back from the review reads the server: a preview it lacks can never be confirmed and
    // no longer locks the ticket, while one it holds stays open for another look.
    void dismissingTheReviewSettlesAPreviewTheServerLacks()
    {
        QFETCH(bool, serverKeeps);
        openPage();
        runTask(state()->prepare(QStringLiteral("buy")));
        page->review();
        ReviewDialog *dialog = page->reviewDialog();
        QVERIFY(dialog);
        // Preparing put the preview into this history. Removing it makes the server answer the
        // next read as if the preview had not arrived.
        if (!serverKeeps)
            routes->history.remove(kAccount);
        // Leaving the dialog starts a book load, and the outcome for the preview is known only
        // when that load has ended.
        QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
        QTRY_VERIFY(!state()->bookLoading());
        QVERIFY(!state()->review());
        const auto saved = runTask(api->journal().read(kMember, kAccount));
        if (serverKeeps) {
            QVERIFY(state()->pending());
            QVERIFY(state()->intent() && state()->intent()->reviewed());
            QVERIFY(page->openReviewButton()->isVisibleTo(page.get()));
            // The journal keeps the entry as long as the request is open, so a restart of the app
            // could still find it.
            QVERIFY(saved.has_value());
        } else {
            QVERIFY(!state()->pending());
            QVERIFY(!state()->intent());
            QCOMPARE(state()->bookError(), std::nullopt);
            QCOMPARE(saved, std::nullopt);
            QVERIFY(page->reviewBuyButton()->isEnabled());
        }
        // Only the preview was posted. Going back does not send a cancel, whichever way the row
        // ends.
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 1);
    }

    void layoutChangesAtAThousandPixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The limit itself belongs to the wide layout, and one pixel less gives the tabs.
        QTest::newRow("1000") << 1000 << true;
        QTest::newRow("999") << 999 << false;
    }
    void layoutChangesAtAThousandPixels()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        openPage(width);
        QCOMPARE(page->wide(), wide);
        QCOMPARE(page->tabButtons().first()->isVisibleTo(page.get()), !wide);
        if (!wide) {
            // The second tab holds the ticket. In the compact layout one panel replaces the other,
            // so the chart must be hidden, not just moved.
            QTest::mouseClick(page->tabButtons().at(1), Qt::LeftButton);
            QCOMPARE(state()->tab(), 1);
            QVERIFY(page->reviewBuyButton()->isVisibleTo(page.get()));
            QVERIFY(!page->chartCard()->isVisibleTo(page.get()));
        }
    }

    void reviewCloseOnlyForThePositionsOfThisSymbol()
    {
        // Set before opening, so that the first account state already carries both positions.
        routes->editTrading = [](QJsonObject &answer) {
            const auto position = [](const char *symbol, int ticket) {
                return QJsonObject{{QStringLiteral("ticket"), ticket}, {QStringLiteral("identifier"), ticket},
                                   {QStringLiteral("symbol"), QLatin1String(symbol)}, {QStringLiteral("side"), QStringLiteral("sell")},
                                   {QStringLiteral("volume"), 0.2}, {QStringLiteral("stopLoss"), 2010},
                                   {QStringLiteral("takeProfit"), 1990}};
            };
            answer.insert(QStringLiteral("positions"), QJsonArray{position("XAUUSD", 123), position("EURUSD", 124)});
        };
        openPage();
        const QList<QPushButton *> closes = page->reviewCloseButtons();
        QCOMPARE(closes.size(), 2);
        // The page trades one market at a time, gold here, so the EURUSD position is listed but
        // cannot be closed from this page.
        QVERIFY(closes.at(0)->isEnabled());
        QVERIFY(!closes.at(1)->isEnabled());
        QTRY_VERIFY(page->shownTexts().contains(QStringLiteral("#123 \u00b7 SL 2010 \u00b7 TP 1990")));
        QTest::mouseClick(closes.at(0), Qt::LeftButton);
        QTRY_VERIFY(state()->intent().has_value());
        const QJsonObject input = server->requests(QStringLiteral("/api/trading")).last().json().value(u"input").toObject();
        // A close travels the same way as an order but names the position; the ticket number
        // proves that the right row was used.
        QCOMPARE(input.value(u"action").toString(), QStringLiteral("close"));
        QCOMPARE(input.value(u"position").toObject().value(u"ticket").toInt(), 123);
        QCOMPARE(input.value(u"slippage").toInt(), 20);
        page->review();
        // The same dialog serves both cases, so its title and button have to say that this is a
        // close.
        QCOMPARE(page->reviewDialog()->windowTitle(), QStringLiteral("Review position close"));
        QCOMPARE(page->reviewDialog()->confirmButton()->text(), QStringLiteral("Confirm close"));
        QVERIFY(page->reviewDialog()->lines().contains(QStringLiteral("XAUUSD \u00b7 0.1 lots \u00b7 #123")));
    }

    // A short window scrolls the book: its rows keep their height instead of overlapping.
    void positionRowsKeepTheirHeightInAShortWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1200;
        QTest::newRow("compact") << 800;
    }
    void positionRowsKeepTheirHeightInAShortWindow()
    {
        QFETCH(int, width);
        routes->editTrading = [](QJsonObject &answer) {
            QJsonArray positions;
            // Six rows are more than 520 pixels of height can show beside the rest of the page,
            // which forces the choice between scrolling and squeezing.
            for (int ticket = 1; ticket <= 6; ++ticket)
                positions.append(QJsonObject{{QStringLiteral("ticket"), ticket}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                             {QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("volume"), 0.1},
                                             {QStringLiteral("stopLoss"), 1990}, {QStringLiteral("takeProfit"), 2010}});
            answer.insert(QStringLiteral("positions"), positions);
        };
        openPage(width);
        page->resize(width, 520);
        if (width < 1000)
            QTest::mouseClick(page->tabButtons().at(2), Qt::LeftButton);
        // The rows must exist first: with none found, the count of squeezed rows would be 0 and
        // prove nothing.
        QTRY_COMPARE(page->findChildren<QWidget *>(QStringLiteral("position-row")).size(), 6);
        const auto squeezed = [this] {
            int rows = 0;
            // Adds 1 for a visible row lower than its own smallest useful height. Hidden rows are
            // ignored because their size says nothing.
            for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("position-row")))
                rows += row->isVisible() && row->height() < row->minimumSizeHint().height();
            return rows;
        };
        // Layouts settle over a few event-loop turns; a squeezed row stays squeezed.
        QCoreApplication::sendPostedEvents();
        QTRY_COMPARE(squeezed(), 0);
    }

    void leavingTheFrontDropsTheLoadInFlight()
    {
        openPage();
        // The answer is held back so that the load is certainly still open when the app leaves the
        // front.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/trading"),
                          DoubleReply::json(routes->tradingAnswer(kAccount, QStringLiteral("XAUUSD"))).held());
        const auto before = state()->state()->receivedAt();
        // Started without waiting: running the task to its end would block here, as its answer
        // comes only with releaseAll.
        startDetached(state()->loadBook());
        QTRY_COMPARE(server->heldCount(), 1);
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        // The load counts as over at once, without its answer, and no further refresh is armed
        // while the page is out of sight.
        QVERIFY(!state()->bookLoading());
        QVERIFY(!state()->streaming());
        QCOMPARE(state()->refreshArmedMs(), std::nullopt);
        server->releaseAll();
        QVERIFY(testing::laterReadAnswered(*server, *net)); // the released answer has arrived
        QCoreApplication::sendPostedEvents();
        // The late answer arrived and was dropped: the state is still the one from before.
        QCOMPARE(state()->state()->receivedAt(), before);
        // Moves the time on so that the state loaded after the return carries a different
        // receivedAt.
        clock->advance(1000);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QTRY_VERIFY(state()->state()->receivedAt() != before);
        QTRY_VERIFY(state()->streaming());
    }

    void zoomButtonsStepWithinTheirLimits_data()
    {
        QTest::addColumn<bool>("in");
        QTest::addColumn<QList<double>>("steps");
        // Each click divides the 90 bars by 1.3: 69.23, 53.25 and so on to 24.24. The next would
        // be 18.65 and is held at 20. Outwards it multiplies: 334.16 would become 434.41 and stops
        // at 400. The repeated last value shows that the limit holds.
        QTest::newRow("in") << true << QList<double>{69.23, 53.25, 40.96, 31.51, 24.24, 20, 20};
        QTest::newRow("out") << false << QList<double>{117, 152.1, 197.73, 257.05, 334.16, 400, 400};
    }
    void zoomButtonsStepWithinTheirLimits()
    {
        QFETCH(bool, in);
        QFETCH(QList<double>, steps);
        openPage();
        QToolButton *button = in ? card()->zoomInButton() : card()->zoomOutButton();
        for (double expected : steps) {
            button->click();
            // The listed steps are rounded to two decimals, hence the tolerance; the view itself
            // keeps the unrounded value.
            QVERIFY2(std::abs(state()->visibleBars() - expected) < 0.01, qPrintable(QString::number(state()->visibleBars())));
        }
        // Moves everything the reset has to restore, since after zooming alone the offset and
        // crosshair would already be at their resting values.
        state()->setRightOffset(5);
        state()->setCrosshair(QPointF(3, 3));
        card()->resetButton()->click();
        QCOMPARE(state()->visibleBars(), 90.0);
        QCOMPARE(state()->rightOffset(), 0.0);
        QVERIFY(!state()->crosshair());
    }

    void gesturesMoveTheViewWithoutRebuildingThePage()
    {
        openPage();
        // Attached after opening, so the changes caused by loading are not counted, only those a
        // gesture would cause.
        QSignalSpy pageChanges(state(), &TerminalPageState::changed);
        // A delta of zero falls on the zoom-in side: 90 x 0.88 = 79.2 bars. The turn of -120 then
        // multiplies by 1.12 and gives 88.704, not 90, so the two steps do not undo each other.
        wheel(0);
        QCOMPARE(state()->visibleBars(), 90 * 0.88);
        wheel(-120); // towards the member: zoom out
        QCOMPARE(state()->visibleBars(), 90 * 0.88 * 1.12);
        card()->resetButton()->click();

        const double most = terminal::ChartGeometry::maximumOffset(state()->chart()->bars().size(), QSizeF(canvas()->size()), 90);
        // If every bar fitted on the canvas the largest offset would be 0, and the drags below
        // could not show that they stop at it.
        QVERIFY(most > 0);
        const QPointF start(200, 100);
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Dragging right uncovers older bars, and 5000 pixels go well beyond the limit. The drag
        // back the other way ends at 0, the newest bar.
        mouse(QEvent::MouseMove, start + QPointF(5000, 0), Qt::LeftButton);
        QCOMPARE(state()->rightOffset(), most);
        mouse(QEvent::MouseMove, start - QPointF(5000, 0), Qt::LeftButton);
        QCOMPARE(state()->rightOffset(), 0.0);
        const double step = canvas()->painter()->geometry().step();
        // The distance counts from the previous move, not from the press: three bar widths from
        // the last point give 3, although the pointer is still far left of where it was pressed.
        mouse(QEvent::MouseMove, start - QPointF(5000, 0) + QPointF(3 * step, 0), Qt::LeftButton);
        QCOMPARE(state()->rightOffset(), 3.0);
        mouse(QEvent::MouseButtonRelease, start, Qt::NoButton);

        mouse(QEvent::MouseMove, QPointF(120, 80), Qt::NoButton);
        QCOMPARE(state()->crosshair(), std::optional<QPointF>(QPointF(120, 80)));
        QCOMPARE(canvas()->painter()->crosshair(), std::optional<QPointF>(QPointF(120, 80)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(canvas(), &leave);
        QVERIFY(!state()->crosshair());
        // Only the canvas followed: the rest of the page was not rebuilt.
        QCOMPARE(pageChanges.size(), 0);
    }

    void aTouchpadPinchScalesTheVisibleBars()
    {
        openPage();
        QCOMPARE(state()->visibleBars(), 90.0);
        const QPointF at(200, 100);
        const auto pinch = [&](Qt::NativeGestureType type, double value) {
            // The value of a zoom event is the change, not the total: 0.5 means a factor of 1.5.
            // So 90 / 1.5 = 60 bars, and a further 0.2 gives 60 / 1.2 = 50.
            QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, canvas()->mapToGlobal(at),
                                      value, QPointF());
            QApplication::sendEvent(canvas(), &event);
        };
        pinch(Qt::BeginNativeGesture, 0);
        pinch(Qt::ZoomNativeGesture, 0.5); // the steps add up: 1.5, then 1.5 x 1.2
        QCOMPARE(state()->visibleBars(), 60.0);
        pinch(Qt::ZoomNativeGesture, 0.2);
        QCOMPARE(state()->visibleBars(), 50.0);
        pinch(Qt::EndNativeGesture, 0);
        // Ending the gesture keeps the view that was reached.
        QCOMPARE(state()->visibleBars(), 50.0);
    }

    void aCrosshairMoveKeepsThePictureAndItsLabels()
    {
        openPage();
        // Grabbing forces a paint, so the cache is filled before its counters are read.
        canvas()->grab();
        const int pictures = canvas()->paintCache().pictures();
        const int placements = canvas()->paintCache().labels().placements();
        QVERIFY(pictures >= 1);
        // The crosshair is drawn over the cached chart. If a move threw the cache away, the next
        // grab would raise the counters, and every pointer move would cost a full redraw.
        for (const QPointF at : {QPointF(120, 80), QPointF(160, 95), QPointF(300, 140)}) {
            mouse(QEvent::MouseMove, at, Qt::NoButton);
            QCOMPARE(canvas()->painter()->crosshair(), std::optional<QPointF>(at));
            canvas()->grab();
        }
        QCOMPARE(canvas()->paintCache().pictures(), pictures);
        QCOMPARE(canvas()->paintCache().labels().placements(), placements);
    }

    void longPressHoldsTheCrosshairUntilItEnds()
    {
        openPage();
        mouse(QEvent::MouseButtonPress, QPointF(150, 90), Qt::LeftButton);
        // Nothing moves after the press; the crosshair appears by itself once the button has been
        // held long enough.
        QTRY_COMPARE(state()->crosshair(), std::optional<QPointF>(QPointF(150, 90)));
        mouse(QEvent::MouseMove, QPointF(170, 60), Qt::LeftButton);
        QCOMPARE(state()->crosshair(), std::optional<QPointF>(QPointF(170, 60)));
        // After a long press the same movement leads the crosshair instead of dragging the chart,
        // so the offset stays 0.
        QCOMPARE(state()->rightOffset(), 0.0);
        mouse(QEvent::MouseButtonRelease, QPointF(170, 60), Qt::NoButton);
        QVERIFY(!state()->crosshair());
    }

    void studyRowsHideRemoveAndComeBack()
    {
        openPage();
        QVERIFY(!card()->addStudiesButton()->isVisibleTo(card()));
        // Read anew before every click that reloads the chart, because waitForChart compares
        // against it.
        int posts = chartPosts();
        card()->eyeButton(QStringLiteral("kelvaro"))->click();
        waitForChart(posts);
        QCOMPARE(lastChartRequest().value(u"kelvaroEnabled"), QJsonValue(false));
        QCOMPARE(card()->eyeButton(QStringLiteral("kelvaro"))->toolTip(), QStringLiteral("Show Kelvaro Concept"));
        // Hiding a study keeps its row, so that the eye can bring it back; only removing takes the
        // row away.
        QVERIFY(card()->studyRow(QStringLiteral("kelvaro"))->isVisibleTo(card()));

        for (const QString &key : {QStringLiteral("kelvaro"), QStringLiteral("velmora")}) {
            posts = chartPosts();
            card()->removeButton(key)->click();
            waitForChart(posts);
            QVERIFY(!card()->studyRow(key)->isVisibleTo(card()));
        }
        QCOMPARE(lastChartRequest().value(u"velmoraEnabled"), QJsonValue(false));
        // The button appears when no study is left on the chart and goes again once they are back.
        QVERIFY(card()->addStudiesButton()->isVisibleTo(card()));
        posts = chartPosts();
        card()->addStudiesButton()->click();
        waitForChart(posts);
        QVERIFY(card()->studyRow(QStringLiteral("kelvaro"))->isVisibleTo(card()));
        QVERIFY(card()->studyRow(QStringLiteral("velmora"))->isVisibleTo(card()));
        QVERIFY(!card()->addStudiesButton()->isVisibleTo(card()));
        // Kelvaro stays hidden: only a study both shown and on the chart is asked for.
        QCOMPARE(lastChartRequest().value(u"kelvaroEnabled"), QJsonValue(false));
        QCOMPARE(lastChartRequest().value(u"velmoraEnabled"), QJsonValue(true));
    }

    void layersFollowTheirStudy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kelvaro");
        QTest::addColumn<bool>("velmora");
        QTest::addColumn<bool>("drawn");
        // The three values are the layer's name, then whether each study is shown. With both
        // studies on, this layer is still left out.
        QTest::newRow("custom never") << "custom:levels" << true << true << false;
        // The name has no colon after the study's name, so the match is on its beginning and not
        // on a prefix up to a colon.
        QTest::newRow("velmora shown") << "velmoraProfile" << false << true << true;
        QTest::newRow("velmora hidden") << "velmora:delta" << true << false << false;
        QTest::newRow("strategy always") << "strategy:entry" << false << false << true;
        QTest::newRow("trade always") << "trade:1" << false << false << true;
        QTest::newRow("review orders always") << "reviewOrders:2" << false << false << true;
        // A name that fits no other rule follows the first switch, so it is hidden here although
        // the other study is shown.
        QTest::newRow("anything else is the concept study") << "orders:zone" << false << true << false;
        QTest::newRow("concept shown") << "levels:pdh" << true << false << true;
    }
    void layersFollowTheirStudy()
    {
        QFETCH(QString, name);
        QFETCH(bool, kelvaro);
        QFETCH(bool, velmora);
        // QTEST compares the result with the named column of the current row.
        QTEST(visibleLayer(name, kelvaro, velmora), "drawn");
    }

    void painterGetsTheShownLayersAndThisSymbolsPositions()
    {
        routes->editChart = [](const QJsonObject &, QJsonObject &answer) {
            QJsonArray overlays;
            // One overlay for each kind of rule: not drawn, tied to either study, and always
            // drawn.
            for (const char *key : {"custom:a", "velmora:b", "strategy:c", "levels:d"})
                overlays.append(QJsonObject{{QStringLiteral("key"), QLatin1String(key)},
                                            {QStringLiteral("type"), QStringLiteral("text")},
                                            {QStringLiteral("points"), QJsonArray()},
                                            {QStringLiteral("properties"), QJsonObject()}});
            answer.insert(QStringLiteral("overlays"), overlays);
            answer.insert(QStringLiteral("shapes"), QJsonArray{QJsonObject{{QStringLiteral("group"), QStringLiteral("levels")}},
                                                                QJsonObject{{QStringLiteral("group"), QStringLiteral("trade")}}});
        };
        routes->editTrading = [](QJsonObject &answer) {
            answer.insert(QStringLiteral("positions"),
                          QJsonArray{QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}, {QStringLiteral("ticket"), 1}},
                                     QJsonObject{{QStringLiteral("symbol"), QStringLiteral("EURUSD")}, {QStringLiteral("ticket"), 2}}});
        };
        openPage();
        const auto keys = [this] {
            QStringList out;
            for (const dez::ChartOverlay &o : canvas()->painter()->overlays())
                out.append(o.key);
            return out;
        };
        // The custom layer is filtered out while the order of the others is kept, as later ones
        // are drawn over earlier ones.
        QCOMPARE(keys(), (QStringList{QStringLiteral("velmora:b"), QStringLiteral("strategy:c"), QStringLiteral("levels:d")}));
        // Shapes follow their group as overlays follow their key: with the study hidden the
        // "levels" shape goes and the "trade" shape stays, which leaves 1 below.
        QCOMPARE(canvas()->painter()->chart().value(u"shapes").toArray().size(), 2);
        QCOMPARE(canvas()->painter()->positions().size(), 1);
        QCOMPARE(canvas()->painter()->positions().first().value(u"ticket").toInt(), 1);
        QCOMPARE(canvas()->painter()->precision(), 3);
        QCOMPARE(canvas()->painter()->studies().value(u"kelvaroEnabled"), QJsonValue(true));

        const int posts = chartPosts();
        card()->eyeButton(QStringLiteral("kelvaro"))->click();
        waitForChart(posts);
        QCOMPARE(keys(), (QStringList{QStringLiteral("velmora:b"), QStringLiteral("strategy:c")}));
        QCOMPARE(canvas()->painter()->chart().value(u"shapes").toArray().size(), 1);
        QCOMPARE(canvas()->painter()->studies().value(u"kelvaroEnabled"), QJsonValue(false));
        // A new frame with the same switches brings its own layers.
        routes->editChart = [](const QJsonObject &, QJsonObject &answer) {
            answer.insert(QStringLiteral("overlays"),
                          QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("trade:z")},
                                                 {QStringLiteral("type"), QStringLiteral("text")},
                                                 {QStringLiteral("points"), QJsonArray()},
                                                 {QStringLiteral("properties"), QJsonObject()}}});
        };
        // The switches did not change this time, so a filtered list remembered by its switches
        // alone would still show the old layers.
        runTask(state()->loadChart());
        QCOMPARE(keys(), QStringList{QStringLiteral("trade:z")});
    }

    void studySettingsWaitForTheSeedAndReloadWithTheAnswer()
    {
        // Given to the seed, because the form builds its fields from these defaults and cannot
        // open without them.
        routes->chartDefaults.insert(QStringLiteral("velmora"), QJsonObject{{QStringLiteral("profileBins"), 24},
                                                                            {QStringLiteral("mode"), QStringLiteral("Regular")}});
        openPageWithoutSeed();
        QVERIFY(!card()->settingsButton(QStringLiteral("velmora"))->isEnabled());
        runTask(state()->refresh());
        QTRY_VERIFY(state()->chart().has_value());
        QTRY_VERIFY(card()->settingsButton(QStringLiteral("velmora"))->isEnabled());

        const int posts = chartPosts();
        card()->settingsButton(QStringLiteral("velmora"))->click();
        StudySettings *dialog = nullptr;
        // The dialog may be found as a child of the page or as the active modal window; the
        // assignment inside the condition keeps whichever appears first.
        QTRY_VERIFY((dialog = page->findChild<StudySettings *>()) || (dialog = qobject_cast<StudySettings *>(QApplication::activeModalWidget())));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Velmora Order Flow"));
        dialog->input(QStringLiteral("profileBins"))->setText(QStringLiteral("501"));
        // A refused value keeps the dialog open and sends nothing; 501 is outside what this field
        // takes, 48 is inside.
        QVERIFY(!dialog->apply());
        QCOMPARE(chartPosts(), posts);
        dialog->input(QStringLiteral("profileBins"))->setText(QStringLiteral("48"));
        QVERIFY(dialog->apply());
        waitForChart(posts);
        QCOMPARE(state()->velmoraSettings().value(u"profileBins"), QJsonValue(48));
        QCOMPARE(lastChartRequest().value(u"velmora").toObject().value(u"profileBins"), QJsonValue(48));
    }

    void studySettingsFollowTheOrderTheServerWroteTheDefaultsIn()
    {
        // Neither sorted nor reversed: the form must show the answer's own order.
        const QByteArray defaults = R"({"kelvaro":{"length":20},"strategy":{},)"
                                    R"("velmora":{"profileBins":24,"mode":"Regular","ema":true,"anchor":"Session"}})";
        // Sent as raw text, because QJsonObject keeps its keys sorted and would lose the written
        // order before it left the server.
        server->route(QStringLiteral("GET"), QStringLiteral("/api/mobile/chart"),
                      DoubleReply::text(defaults, 200, QByteArrayLiteral("application/json")).date(clock->now()));
        openPage();
        QTRY_VERIFY(card()->settingsButton(QStringLiteral("velmora"))->isEnabled());
        card()->settingsButton(QStringLiteral("velmora"))->click();
        StudySettings *dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<StudySettings *>()) || (dialog = qobject_cast<StudySettings *>(QApplication::activeModalWidget())));
        const QStringList written{QStringLiteral("profileBins"), QStringLiteral("mode"), QStringLiteral("ema"), QStringLiteral("anchor")};
        QCOMPARE(controlOrder(dialog->input(QStringLiteral("profileBins"))), written);
        // A reset builds the form again, in the same order.
        dialog->resetDefaults();
        QCOMPARE(controlOrder(dialog->input(QStringLiteral("profileBins"))), written);
        // Closes the form without applying, so that it is gone before cleanup deletes the page.
        dialog->reject();
    }

    void settingsAppliedDuringAChartLoadGoWithTheNextOne()
    {
        openPage();
        card()->settingsButton(QStringLiteral("kelvaro"))->click();
        StudySettings *dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<StudySettings *>()));
        // The periodic reload starts while the dialog is open, and its answer is slow.
        const QJsonObject frame = routes->chartAnswer(QJsonObject{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                                                                  {QStringLiteral("timeframe"), QStringLiteral("M1")}});
        // Holds the answer so that the settings are certainly applied while this load is still
        // running.
        server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/mobile/chart"),
                          DoubleReply::json(frame).date(clock->now()).held());
        const int posts = chartPosts();
        startDetached(state()->loadChart());
        QTRY_COMPARE(server->heldCount(), 1);
        dialog->input(QStringLiteral("length"))->setText(QStringLiteral("33"));
        QVERIFY(dialog->apply());
        QTRY_COMPARE(state()->kelvaroSettings().value(u"length"), QJsonValue(33));
        server->releaseAll();
        // Two requests: the held one, sent with the old length, and one more that follows because
        // the settings changed meanwhile. Without the second, the chart would show the old
        // settings until the next periodic reload.
        QTRY_COMPARE(chartPosts(), posts + 2);
        QTRY_VERIFY(!state()->chartLoading());
        QCOMPARE(lastChartRequest().value(u"kelvaro").toObject().value(u"length"), QJsonValue(33));
    }

    void aNewSessionStartsThePageOver()
    {
        openPage();
        QCOMPARE(backs, 0);
        const int reads = server->count(QStringLiteral("GET"), QStringLiteral("/api/mobile/chart"));
        // The same session object means an ordinary rebuild by the account home, so nothing is
        // loaded again.
        page->reopen(session, catalog, account);
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/api/mobile/chart")), reads);
        // Equal contents but a new object, which counts as a new session. The member is replaced
        // before reopen, since the API object's check looks at it when the page's requests go out.
        session = std::make_shared<const AuthSession>(*session);
        page->reopen(session, catalog, account);
        // The old state is dropped at once, before the new answer arrives, so nothing of the
        // former session stays on show.
        QVERIFY(!state()->state());
        QTRY_VERIFY(state()->state().has_value());
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/api/mobile/chart")), reads + 1);
    }
};

DEZ_TEST_MAIN(TerminalPageTest)
#include "terminal_page_test.moc"
