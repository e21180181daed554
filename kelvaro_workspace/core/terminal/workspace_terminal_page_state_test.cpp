/*
 * Drives TerminalPageState against a test server and a fake clock, checking both what the page
 * shows and what it sends. Each test builds a Page, sets documents or chart replies, opens the
 * page and then awaits loads with runTask. Where the order of answers matters, a reply is held on
 * the server while a RunningTask is in flight and released once the state in between has been
 * checked. Work the page starts by itself, such as a load after setInputs() or a lifecycle event,
 * is awaited with the QTRY macros. The application lifecycle and the sound settings are
 * process-wide, so tests that change them rely on a reset afterwards.
 */
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/chart_study_visibility.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/counting_sound_player.h"
#include "testing/fake_clock.h"

#include "testing/routes/account_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/routes/workspace_terminal_fixture.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kChart = QStringLiteral("/api/mobile/chart");
const QString kDocuments = QStringLiteral("/api/workspace");

QCoro::Task<std::shared_ptr<DezStore>> giveStore(std::shared_ptr<DezStore> store)
{
    co_return store;
}

// A signed-in store of account "acc-1" over the chart and document routes.
struct Page : WorkspaceTerminalFixture {
    // Starts the fixture without opening the page, so a test can still set documents and chart
    // replies that the first load must see.
    explicit Page(bool active = true, std::optional<QJsonObject> setup = std::nullopt) { start(active, std::move(setup)); }
    // The snapshot requests; the history download sends its own pages beside them.
    int posts() const { return int(chartBodies(false).size()); }
    // Needs at least one snapshot request before it: last() on an empty list is undefined.
    QJsonObject lastBody() const { return chartBodies(false).last(); }
    // The fixture's usual answer with each candle moved to one price, so a test can tell from
    // shownPrice() which of several answers reached the screen. The timeframe is fixed to M5, the
    // page's default.
    QJsonObject answer(const QString &instrument, double price) const
    {
        QJsonObject request{{"instrument", instrument}, {"timeframe", "M5"}};
        QJsonObject a = chart.chartAnswer(request);
        // toArray() and toObject() return copies, so the changed candles are gathered in a new
        // array and inserted over the old one.
        QJsonArray candles;
        for (const QJsonValue &c : a.value(u"candles").toArray()) {
            QJsonObject candle = c.toObject();
            // Equal open, high, low and close keep the candle consistent at whatever price is
            // passed.
            for (const char *k : {"open", "high", "low", "close"})
                candle.insert(QLatin1String(k), price);
            candles.append(candle);
        }
        a.insert(QStringLiteral("candles"), candles);
        return a;
    }
    // Reads the page's chart and not the server's reply, so a dropped answer leaves the earlier
    // price. An empty chart gives 0, a price no test here sends.
    double shownPrice() const
    {
        const QList<Bar> bars = chartBars(state->chart());
        return bars.isEmpty() ? 0 : bars.last().close;
    }
};

} // namespace

class TerminalPageStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt runs this after each test function and each data row. The lifecycle is a singleton, so a
    // test that ends in another state would otherwise pass that state on to the next page.
    void cleanup() { AppLifecycle::instance().reset(); }

    // Follows one full first load: stored choices become page state, the page state becomes the
    // request body, and the answer sets cursors, timers and the live price. A second load then
    // shows the cursor going back to the server.
    void prepareReadsTheDocumentsAndLoadsTheChart()
    {
        Page x;
        // The stored values differ from the defaults XAU_USD and M5, so a page that ignored the
        // document would fail. The 7 among the drawings is no object and has to be skipped, which
        // leaves one drawing.
        x.documents.set("preferences", 3,
                        QJsonObject{{"instrument", "EUR_USD"}, {"timeframe", "H1"}, {"tressaneOnChart", true},
                                    {"chart", QJsonObject{{"nativeDrawings", QJsonArray{QJsonObject{{"id", "d1"}}, 7}}}},
                                    {"manual", QJsonObject{{"risk", 1}, {"symbols", QJsonObject{{"XAU_USD", "XAUUSD"}}}}}});
        const QJsonArray rules{QJsonObject{{"id", "r1"}, {"kind", "price"}, {"enabled", true}, {"price", 1}}};
        x.documents.set("workspace", 2, QJsonObject{{"rules", rules}});
        // Turned before opening so that the request has to carry the store's theme, "dark" here.
        x.f.store->toggleTheme();
        x.open();

        QCOMPARE(x.state->instrument(), QStringLiteral("EUR_USD"));
        QCOMPARE(x.state->timeframe(), QStringLiteral("H1"));
        QCOMPARE(x.state->nativeDrawings().size(), 1);
        QCOMPARE(x.posts(), 1);
        const QJsonObject body = x.lastBody();
        QCOMPARE(body.value("instrument").toString(), QStringLiteral("EUR_USD"));
        QCOMPARE(body.value("timeframe").toString(), QStringLiteral("H1"));
        QCOMPARE(body.value("rules").toArray(), rules);
        // No answer has come yet, so there is no cursor to send for r1, although its rule is
        // already in the body.
        QCOMPARE(body.value("cursors").toObject(), QJsonObject());
        QCOMPARE(body.value("theme").toString(), QStringLiteral("dark"));
        // The drawings and the on-chart switches stay in the preferences document and are not part
        // of a snapshot request.
        QVERIFY(!body.contains("chart"));
        QVERIFY(!body.contains("tressaneOnChart"));
        // The account has no trade dock settings of its own: the shared ones without symbols.
        QCOMPARE(body.value("manual").toObject(), (QJsonObject{{"risk", 1}, {"symbols", QJsonObject()}}));
        // The document above holds no settings for these families, yet the request must still
        // carry an object for each of them.
        for (const QString &family : terminalStudyFamilies())
            QVERIFY2(body.value(family).isObject(), qPrintable(family));

        QVERIFY(!x.state->loading());
        QVERIFY(!x.state->chart().isEmpty());
        QVERIFY(!x.state->showingCachedView());
        // The inputs kept with the snapshot equal those the page would send now, so the chart
        // counts as calculated for the current settings.
        QCOMPARE(x.state->chartInputs(), x.state->chartCalculationInputs());
        QCOMPARE(x.state->drawingsRevision(), std::optional<qint64>(1));
        QVERIFY(x.state->livePrice().heldTick());
        // The price rule's cursor goes back with the next request.
        QVERIFY(x.state->alertCursors().contains("r1"));
        QVERIFY(x.state->alertStatus().watching().contains("r1"));
        QVERIFY(x.state->refreshTimer().isActive());
        // kRefreshSeconds in milliseconds: 10 s after a success.
        QCOMPARE(x.state->refreshTimer().interval(), 10000);
        QVERIFY(x.state->liveWindowTimer().isActive());

        runTask(x.state->load());
        QVERIFY(x.lastBody().value("cursors").toObject().contains("r1"));
    }

    void missingChoicesFallBack()
    {
        Page x;
        // The instrument has the wrong type and the timeframe is absent; both cases must end at
        // the defaults.
        x.documents.set("preferences", 1, QJsonObject{{"instrument", 5}});
        x.open();
        QCOMPARE(x.state->instrument(), QStringLiteral("XAU_USD"));
        QCOMPARE(x.state->timeframe(), QStringLiteral("M5"));
    }

    // The chart shows a family's own items once the member switches it on in the terminal, and
    // hides them once it is switched off, read through the preferences the terminal writes.
    void theChartFollowsTheTerminalsFamilySwitches_data()
    {
        // Each row names a family, the chart list its item sits in and one item of that family.
        // The lists mark ownership differently, through "key", "id" or "studyId", so each form
        // needs a row of its own.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QJsonObject>("item");
        QTest::newRow("darevid overlay") << "darevid" << "overlays" << QJsonObject{{"key", "darevidZones:1"}};
        QTest::newRow("darevid candle colours") << "darevid" << "companyBarColors" << QJsonObject{{"studyId", "darevid"}};
        QTest::newRow("toolkit table") << "toolkit" << "companyTables" << QJsonObject{{"id", "toolkit-stats"}};
        QTest::newRow("oscillator pane") << "oscillator" << "companyPanes" << QJsonObject{{"studyId", "oscillator"}};
        QTest::newRow("sideway range") << "sideway" << "companyTables" << QJsonObject{{"id", "sideway-range"}};
    }
    void theChartFollowsTheTerminalsFamilySwitches()
    {
        QFETCH(QString, family);
        QFETCH(QString, list);
        QFETCH(QJsonObject, item);
        Page x;
        x.open();
        const QJsonObject chart{{list, QJsonArray{item}}};
        // Reads prefs() again on each call, so the same one-item chart is filtered with the
        // switches as they stand: 1 item after switching on, 0 after switching off.
        const auto shown = [&] { return chartStudyVisibility(chart, {}, x.state->prefs()).value(list).toArray().size(); };
        x.state->setFamilyOnChart(family, true);
        QCOMPARE(shown(), 1);
        x.state->setFamilyOnChart(family, false);
        QCOMPARE(shown(), 0);
    }

    // An inactive page may show a remembered view but sends no snapshot request. Becoming active
    // makes it take the stored choices again and load.
    void inactivePageShowsTheCachedViewAndLoadsOnceActive()
    {
        Page x(false);
        x.documents.set("preferences", 1, QJsonObject{{"instrument", "GBP_USD"}});
        // A view remembered by an earlier page of this workspace.
        {
            // Shares the store with the page under test and is gone at the end of the block. What
            // it remembered outlives it in the store, which is where the second page finds the
            // GBP_USD view.
            TerminalPageState earlier(x.f.store.get(), std::nullopt, true);
            runTask(earlier.prepare());
        }
        // Counted after the earlier page's own request, so the comparisons below concern the
        // second page alone.
        const int before = x.posts();
        x.open();
        QVERIFY(x.state->showingCachedView());
        QVERIFY(!x.state->chart().isEmpty());
        QCOMPARE(x.posts(), before);
        QVERIFY(!x.state->refreshTimer().isActive());

        // The member chose another market elsewhere meanwhile.
        x.documents.set("preferences", 2, QJsonObject{{"instrument", "USD_JPY"}});
        // The newer choice has to be in the store before setInputs(), because activation takes the
        // instrument from there. Otherwise the request would still ask for GBP_USD.
        runTask(x.f.store->loadDocument("preferences", true));
        x.state->setInputs(std::nullopt, true);
        // setInputs() returns before its load has run, hence the wait for the request and then for
        // the end of loading.
        QTRY_COMPARE(x.posts(), before + 1);
        QCOMPARE(x.lastBody().value("instrument").toString(), QStringLiteral("USD_JPY"));
        QTRY_VERIFY(!x.state->loading());

        // Going off screen keeps the chart, drops the cursors and stops the refresh.
        x.state->setInputs(std::nullopt, false);
        QVERIFY(!x.state->chart().isEmpty());
        QVERIFY(x.state->alertCursors().isEmpty());
        QVERIFY(!x.state->refreshTimer().isActive());
    }

    void aSetupPageNeverLoads()
    {
        Page x(true, QJsonObject{{"candles", QJsonArray()}});
        // Each entry point that could start a load is called in turn, the last with `changed`,
        // which elsewhere overrides a running load. Even so no request of any kind may go out.
        x.state->shown();
        runTask(x.state->prepare());
        runTask(x.state->load({.changed = true}));
        QCOMPARE(x.f.server.requests().size(), 0);
        QVERIFY(!x.state->refreshTimer().isActive());
    }

    // A plain refresh gives way to the load already running and returns at once; only a changed
    // view may overtake it.
    void aLoadDuringAnotherSendsNothing()
    {
        Page x;
        x.open();
        x.f.server.routeOnce("POST", kChart, DoubleReply::json(x.answer("XAU_USD", 2001)).held());
        RunningTask first(x.state->load());
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        runTask(x.state->load());
        // One request from opening and one still held; the second load() added none.
        QCOMPARE(x.posts(), 2);
        x.f.server.releaseAll();
        QVERIFY(first.finish());
        QCOMPARE(x.shownPrice(), 2001.0);
    }

    // Two switches overlap and both answers arrive. The load generation decides which one counts,
    // so the EUR_USD answer must neither be drawn nor end the loading state of the GBP_USD load.
    void onlyTheLastMarketSwitchIsShown()
    {
        Page x;
        x.open();
        // One-time replies are used up in order, so the first load gets 1.1 and the second 1.3.
        // The prices identify the answers.
        x.f.server.routeOnce("POST", kChart, DoubleReply::json(x.answer("EUR_USD", 1.1)).held());
        x.f.server.routeOnce("POST", kChart, DoubleReply::json(x.answer("GBP_USD", 1.3)).held());
        x.state->setInstrument("EUR_USD");
        RunningTask first(x.state->load({.changed = true, .reuseFreshDisplay = true}));
        x.state->setInstrument("GBP_USD");
        RunningTask second(x.state->load({.changed = true, .reuseFreshDisplay = true}));
        QTRY_COMPARE(x.f.server.heldCount(), 2);
        QVERIFY(x.state->chart().isEmpty()); // a changed view starts empty without a remembered view
        // Frees the older request first. Its load finishes, but the chart stays empty and loading
        // stays true because the newer load owns both.
        x.f.server.releaseOne();
        QVERIFY(first.finish());
        QVERIFY(x.state->chart().isEmpty());
        QVERIFY(x.state->loading());
        x.f.server.releaseOne();
        QVERIFY(second.finish());
        QCOMPARE(x.shownPrice(), 1.3);
        QVERIFY(!x.state->loading());

        // Back to the first market within 10 seconds: its remembered view, no request.
        x.state->setInstrument("XAU_USD");
        const int before = x.posts();
        // 9 s is still inside the 10 s limit of reuseFreshDisplay. The refresh is due when the
        // view reaches 10 s, so about 10 - 9 = 1 s remains, and the timer below may hold at most
        // 1000 ms.
        x.clock.advance(9000);
        runTask(x.state->load({.changed = true, .reuseFreshDisplay = true}));
        QCOMPARE(x.posts(), before);
        QVERIFY(x.state->showingCachedView());
        QCOMPARE(x.shownPrice(), 2000.0);
        QVERIFY(x.state->refreshTimer().isActive());
        QVERIFY(x.state->refreshTimer().interval() <= 1000);
    }

    // The session ends while a request is in flight. The request is not cancelled, so its answer
    // must be recognised as belonging to the old session and dropped.
    void signingOutDropsTheAnswer()
    {
        Page x;
        x.open();
        x.f.server.routeOnce("POST", kChart, DoubleReply::json(x.answer("XAU_USD", 2100)).held());
        // The switch puts the remembered view, priced 2000, on screen at once. The held answer is
        // priced 2100, so the price shown tells which one is drawn.
        RunningTask load(x.state->load({.changed = true}));
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        runTask(x.f.store->clearSession());
        x.f.server.releaseAll();
        QVERIFY(load.finish());
        QCOMPARE(x.shownPrice(), 2000.0); // the remembered view the switch showed, not the late answer
        // The late answer must not be written back into the store's remembered views after signing
        // out cleared them.
        QCOMPARE(x.f.store->terminalViews().size(), 0);
        QVERIFY(!x.state->refreshTimer().isActive());
    }

    void failuresKeepTheChartAndBackOff()
    {
        Page x;
        x.open();
        // A lasting route, unlike routeOnce(), so all five loads of the loop fail.
        x.f.server.route("POST", kChart, DoubleReply::json(QJsonObject{{"error", "The chart feed is busy."}}, 503));
        // The wait doubles from the normal 10 s: 20, 40, 80, then 160 is cut to
        // kLongestRefreshSeconds, 120. The second 120 shows that it stays at the limit.
        for (const int seconds : {20, 40, 80, 120, 120}) {
            runTask(x.state->load());
            QCOMPARE(x.state->error(), std::optional<QString>("The chart feed is busy."));
            QVERIFY(!x.state->chart().isEmpty());
            // The chart survives a failure but the cursors do not, since these loads leave
            // preserveAlertCursors off.
            QVERIFY(x.state->alertCursors().isEmpty());
            QCOMPARE(x.state->refreshTimer().interval(), seconds * 1000);
        }
        x.f.server.route("POST", kChart, [&x](const LoggedRequest &r) { return DoubleReply::json(x.chart.chartAnswer(r.json())); });
        runTask(x.state->load());
        QVERIFY(!x.state->error());
        // One success puts the wait straight back to 10 s instead of stepping down from 120.
        QCOMPARE(x.state->refreshTimer().interval(), 10000);

        // An answer without a valid candle fails the same way.
        x.f.server.routeOnce("POST", kChart, DoubleReply::json(QJsonObject{{"candles", QJsonArray{QJsonObject{{"time", "x"}}}}}));
        runTask(x.state->load());
        // The reply had status 200 but its single candle had no usable time, so the page reports
        // its own sentence and keeps the chart it had.
        QCOMPARE(x.state->error(), std::optional<QString>(TerminalPageState::kNoBars));
        QVERIFY(!x.state->chart().isEmpty());
    }

    void refusalsEmptyTheChart_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("402 keeps the sign-in") << 402 << false;
        QTest::newRow("403 keeps the sign-in") << 403 << false;
        QTest::newRow("401 ends the sign-in") << 401 << true;
    }
    // A refusal differs from other failures: chart, cache, archive and remembered views all go,
    // where a 503 would leave the chart up. A 401 also ends the sign-in, which decides whether the
    // page tries again.
    void refusalsEmptyTheChart()
    {
        QFETCH(int, status);
        QFETCH(bool, signedOut);
        Page x;
        x.open();
        // There must be something to lose, or the zero expected after the refusal would prove
        // nothing.
        QCOMPARE(x.f.store->terminalViews().size(), 1);
        // The archive is opened after the answer has been shown, so it may not be there yet when
        // opening returns.
        QTRY_VERIFY(x.state->archive());
        x.f.server.routeOnce("POST", kChart, DoubleReply::json(QJsonObject{{"error", "Choose a plan to open the chart."}}, status));
        runTask(x.state->load());
        QVERIFY(x.state->chartAccessDenied());
        QVERIFY(x.state->chart().isEmpty());
        QVERIFY(x.state->chartCache().isEmpty());
        // The downloaded history is no longer the member's to replay or browse.
        QVERIFY(!x.state->archive());
        QCOMPARE(x.f.store->terminalViews().size(), 0);
        // Compares two booleans: the store is signed out exactly in the rows that expect it.
        QCOMPARE(!x.f.store->signedIn(), signedOut);
        QVERIFY(!x.state->loading());
        if (signedOut) {
            // The sign-in ended: the page keeps the access sentence and waits to be rebuilt.
            QCOMPARE(x.state->error(), std::optional<QString>(TerminalPageState::kNeedsAccess));
            QVERIFY(!x.state->refreshTimer().isActive());
            return;
        }
        QCOMPARE(x.state->error(), std::optional<QString>("Choose a plan to open the chart."));
        // While the member is still signed in, a refusal backs off like a first failure, from 10 s
        // to 20 s, so access gained later is noticed.
        QCOMPARE(x.state->refreshTimer().interval(), 20000);
        // The refusal is not final: the next successful answer lifts it and fills the chart again.
        runTask(x.state->load());
        QVERIFY(!x.state->chartAccessDenied());
        QVERIFY(!x.state->chart().isEmpty());
    }

    // An empty sentence marks the row in which the probe's failure must change nothing. The other
    // two expect the page's own wording, not the server's "No.".
    void probesWhileBrowsingHistory_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("403") << 403 << TerminalPageState::kNeedsAccess;
        QTest::newRow("402") << 402 << freeWithReferralText(QStringLiteral("Terminal"));
        QTest::newRow("500 is ignored") << 500 << QString();
    }
    void probesWhileBrowsingHistory()
    {
        QFETCH(int, status);
        QFETCH(QString, sentence);
        Page x;
        x.open();
        // While history is browsed a refresh must not replace the old candles, so load() sends a
        // GET that only asks whether access still holds.
        x.state->setBrowsingHistory(true);
        x.f.server.routeOnce("GET", kChart, DoubleReply::json(QJsonObject{{"error", "No."}}, status));
        runTask(x.state->load());
        QCOMPARE(x.posts(), 1);
        QCOMPARE(x.f.server.count("GET", kChart), 1);
        // kProbeSeconds in milliseconds, after a refused probe and an ignored one alike.
        QCOMPARE(x.state->refreshTimer().interval(), 60000);
        QCOMPARE(x.state->chartAccessDenied(), !sentence.isEmpty());
        // A refusal also ends browsing, since the candles on screen are no longer the member's to
        // see; a 500 leaves the page where it was.
        QCOMPARE(x.state->browsingHistory(), sentence.isEmpty());
        QCOMPARE(x.state->error().value_or(QString()), sentence);
    }

    void aHistoryPageInFlightPostponesTheRefresh()
    {
        Page x;
        x.open();
        x.state->setHistoryRequestActive(true);
        runTask(x.state->load());
        QCOMPARE(x.posts(), 1);
        // The refresh is put off by 1 s and not by the full 10 s, so it follows soon after the
        // history page is done.
        QCOMPARE(x.state->refreshTimer().interval(), 1000);
        // A changed view does not wait for it.
        runTask(x.state->load({.changed = true}));
        QCOMPARE(x.posts(), 2);
    }

    void anUntradeableQuoteRestsTheLiveCandle()
    {
        Page x;
        // Set before opening, because the first answer already decides whether a live price is
        // held.
        x.chart.tradeable = false;
        x.open();
        QVERIFY(!x.state->livePrice().heldTick());
        // The key of instrument and timeframe is set even without a held price: the live bars
        // still belong to this chart.
        QCOMPARE(x.state->liveBarsKey(), QStringLiteral("XAU_USD:M5"));
    }

    void onlyADetachedApplicationStopsTheChart()
    {
        Page x;
        // Goes through shown() because that is what starts observing the lifecycle; it also runs
        // the first load later, hence the waits.
        x.state->shown();
        QTRY_COMPARE(x.posts(), 1);
        QTRY_VERIFY(x.state->refreshTimer().isActive());
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        QVERIFY(x.state->refreshTimer().isActive());
        AppLifecycle::instance().notify(AppLifecycleState::detached);
        QVERIFY(!x.state->refreshTimer().isActive());
        // Stopping covers more than the timer: a direct load() is refused too until the
        // application resumes.
        runTask(x.state->load());
        QCOMPARE(x.posts(), 1);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QTRY_COMPARE(x.posts(), 2);
        x.state->close();
        QVERIFY(!x.state->refreshTimer().isActive());
        QVERIFY(!x.state->liveWindowTimer().isActive());
        // After close() the same two events that restarted the chart above must have no effect.
        AppLifecycle::instance().notify(AppLifecycleState::detached);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(x.f.laterReadAnswered()); // a load started on resuming would have reached the double
        QCOMPARE(x.posts(), 2);
    }

    // One answer carries three fired rules and three held ones. It must lead to one sound, one
    // save of the workspace document and a toast that sums up the fired rules.
    void firedAlertsAreAnnouncedAndRecorded()
    {
        auto player = std::make_shared<CountingSoundPlayer>();
        setDezSoundPlayer(player);
        setDezSoundsOn(false); // the alert sound plays all the same
        resetDezSoundGaps();
        Page x;
        MemberActivity activity(x.f.store.get());
        // Connected before opening, because the first answer already brings the alerts to
        // announce.
        x.state->alerts().setActivity(&activity);
        // The rules differ where the outcome does: r1 repeats and stays enabled, while r2 and 12
        // fire once and are switched off. The id 12 is a number, so matching must not depend on
        // string ids.
        const QJsonArray rules{QJsonObject{{"id", "r1"}, {"kind", "indicator"}, {"enabled", true}, {"repeat", true}},
                               QJsonObject{{"id", "r2"}, {"kind", "indicator"}, {"enabled", true}},
                               QJsonObject{{"id", 12}, {"kind", "indicator"}, {"enabled", true}},
                               QJsonObject{{"id", "h1"}, {"kind", "indicator"}, {"enabled", true}},
                               QJsonObject{{"id", "h2"}, {"kind", "indicator"}, {"enabled", true}},
                               QJsonObject{{"id", "h3"}, {"kind", "price"}, {"enabled", true}}};
        x.documents.set("workspace", 4, QJsonObject{{"rules", rules}, {"history", QJsonArray{QJsonObject{{"id", "old"}}}}});
        // The cursor's time becomes part of the alert's identity, for example "r1:1700000000" in
        // the history, so the same rule firing at another time is a separate entry.
        auto fired = [](const QJsonValue &id, const QString &message) {
            return QJsonObject{{"id", id}, {"message", message}, {"cursor", QJsonObject{{"time", 1700000000}}}};
        };
        // The spaces around the first message must be trimmed before it becomes the toast's title.
        // h3 is held as well, but as a price rule it stays out of the held announcement.
        x.chart.alerts = {fired("r1", "  Gold crossed up  "), fired("r2", "Second"), fired(12, "Third"),
                          QJsonObject{{"id", "h1"}, {"hold", "Needs the 1h chart."}},
                          QJsonObject{{"id", "h2"}, {"hold", "Needs a live feed."}},
                          QJsonObject{{"id", "h3"}, {"hold", "Price rules pause here."}}};
        x.open();

        QCOMPARE(player->played, QList<DezSound>{DezSound::alert});
        QVERIFY(x.f.store->chartAlertShownHere("n:chart-alert:12:1700000000"));
        QVERIFY(x.f.store->chartAlertShownHere("n:chart-alert:r2:1700000000"));
        // The save runs on after the load, so the revision is awaited: 4 becomes 5 with a single
        // write.
        QTRY_COMPARE(x.documents.revision("workspace"), 5);
        const QJsonObject saved = x.documents.value("workspace").toObject();
        const QJsonArray history = saved.value("history").toArray();
        // Three fired alerts go in front of the one old entry: 3 + 1 = 4, with r1 first and "old"
        // last.
        QCOMPARE(history.size(), 4);
        QCOMPARE(history.at(0).toObject().value("id").toString(), QStringLiteral("r1:1700000000"));
        QCOMPARE(history.at(3).toObject().value("id").toString(), QStringLiteral("old"));
        const QJsonArray after = saved.value("rules").toArray();
        QCOMPARE(after.at(0).toObject().value("enabled").toBool(), true);
        QCOMPARE(after.at(1).toObject().value("enabled").toBool(), false);
        QCOMPARE(after.at(2).toObject().value("enabled").toBool(), false);
        QCOMPARE(x.f.server.count("PUT", kDocuments), 1);
        // The held indicator rules: one toast for both with the first reason, once per page.
        QCOMPARE(x.state->alerts().announcedHeldAlerts(), (QSet<QString>{"h1", "h2"}));
        // Held rules are told before the fired ones, whose toast stays.
        QCOMPARE(activity.toast()->value("title").toString(), QStringLiteral("Chart alert · Gold crossed up"));
        // Three alerts fired; the title takes the first and the body counts the other two.
        QCOMPARE(activity.toast()->value("body").toString(), QStringLiteral("+ 2 more in Chart alerts › History"));
        // The player and the sound switch are global, so both are put back for whatever runs next.
        setDezSoundPlayer({});
        setDezSoundsOn(true);
    }
};

DEZ_TEST_GUILESS_MAIN(TerminalPageStateTest)
#include "workspace_terminal_page_state_test.moc"
