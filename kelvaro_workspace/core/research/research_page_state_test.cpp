/*
 * Drives the page state against a local server double, with in-memory preferences and a real
 * research cache in temporary folders. A fixture signs a member in, supplies the rules document
 * and builds opened pages; tests then script the research stream and compare the page, the request
 * received and the files left behind. Cases that act in mid-run wait for the first progress line
 * before they cancel, sign out or destroy the page. View and cache cases open a second page on the
 * same store to see what was kept.
 */
#include "kelvaro_workspace/core/research/research_page_state.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "testing/fake_clock.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kPath = QStringLiteral("/api/mobile/research");

QByteArray line(const QJsonObject &object)
{
    // The line break ends one record of the newline-delimited stream, so the client can read each
    // message as it comes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray progress(const QString &message)
{
    return line({{QStringLiteral("type"), QStringLiteral("progress")}, {QStringLiteral("message"), message}});
}

// The net tells one result from another. Passing Undefined as count leaves the field out
// altogether, which differs from sending null.
QJsonObject result(double net, QJsonValue count = 1000)
{
    QJsonObject r{{QStringLiteral("report"), QJsonObject{{QStringLiteral("net"), net}}},
                  {QStringLiteral("warmup"), 500},
                  {QStringLiteral("first"), 1700000000},
                  {QStringLiteral("last"), 1710000000}};
    if (!count.isUndefined())
        r.insert(QStringLiteral("count"), count);
    return r;
}

QByteArray resultLine(const QJsonObject &r)
{
    return line({{QStringLiteral("type"), QStringLiteral("result")}, {QStringLiteral("result"), r}});
}

// Differs from the document below in rr on purpose: 2 and 3 here against 2.5 there, so a test can
// see which side won the merge.
QJsonObject config()
{
    return QJsonObject{
        {QStringLiteral("strategy"), QJsonObject{{QStringLiteral("balance"), 10000}, {QStringLiteral("rr"), 2}, {QStringLiteral("riskPercent"), 1}}},
        {QStringLiteral("darevidStrategy"), QJsonObject{{QStringLiteral("balance"), 5000}, {QStringLiteral("rr"), 3}}},
    };
}

QJsonObject preferencesDocument()
{
    // Market and timeframe differ from the page's built-in XAU_USD and M5, so finding EUR_USD and
    // H1 proves the document was read.
    return QJsonObject{
        {QStringLiteral("instrument"), QStringLiteral("EUR_USD")},
        {QStringLiteral("timeframe"), QStringLiteral("H1")},
        {QStringLiteral("strategy"), QJsonObject{{QStringLiteral("rr"), 2.5}}},
        {QStringLiteral("darevidStrategy"), QJsonObject{{QStringLiteral("rr"), 2.5}}},
        {QStringLiteral("kelvaro"), QJsonObject{{QStringLiteral("length"), 14}}},
    };
}

// A member signed in on a store over the server double, with a research cache in a fresh
// application-support folder. The clock stands still at 16 December 2026, 12:00 UTC.
struct Fixture {
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc())};
    TempFolders folders;
    ApiServerDouble server;
    // Started while the members are initialised, because the constructor body already asks the
    // server for its origin.
    bool started = server.start();
    DocumentRoutes documents{server};
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<MemoryDevicePreferences> preferences = std::make_shared<MemoryDevicePreferences>();
    std::shared_ptr<ResearchCache> cache = std::make_shared<ResearchCache>();
    // Members are destroyed in reverse order, so the store goes first, while the server double and
    // the folders still exist.
    std::unique_ptr<TestStore> store;

    explicit Fixture(bool signIn = true)
    {
        DezApiOptions options;
        options.origin = server.origin();
        store = std::make_unique<TestStore>(std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), vault, std::move(options)),
                                            preferences, cache);
        // Put in place before signing in, so the document is there from the first request on.
        documents.set(QStringLiteral("preferences"), 3, preferencesDocument());
        if (signIn)
            runTask(store->attachPresentationSession(config(), QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}},
                                                     QStringLiteral("acc-1"), validSession()));
    }
    std::unique_ptr<ResearchPageState> page(const QString &strategy = QStringLiteral("tressane"))
    {
        // Waits for open() to finish, so the view is read and any cached report restored before
        // the test looks at the page.
        auto state = std::make_unique<ResearchPageState>(store.get(), strategy);
        runTask(state->open());
        return state;
    }
    void stream(QList<StreamPiece> pieces) { server.streamRoute(QStringLiteral("POST"), kPath, StreamReply::ndjson(std::move(pieces))); }
    std::optional<QJsonObject> saved(const QString &market, const QString &frame)
    {
        // The id is the one given at sign-in; a report stored for another owner would not be
        // found.
        return runTask(cache->read(QStringLiteral("m1"), market, frame));
    }
    // Counts reports of any market and timeframe, so 0 shows that nothing was written under an
    // unexpected key either.
    int savedFiles() const
    {
        return int(QDir(cache->folder()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
    }
};

} // namespace

// Lets a whole reply be a column of a test table and be fetched back by type.
Q_DECLARE_METATYPE(dez::testing::StreamReply)

class ResearchPageStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnTheDocumentWithoutASavedView()
    {
        Fixture x;
        QVERIFY(x.started);
        auto page = x.page();
        QCOMPARE(page->instrument(), QStringLiteral("EUR_USD"));
        QCOMPARE(page->timeframe(), QStringLiteral("H1"));
        // With no saved view the period stays the constructor's: twelve months back from the fixed
        // clock's day.
        QCOMPARE(page->start(), QDate(2025, 12, 16));
        QCOMPARE(page->end(), QDate(2026, 12, 16));
        QCOMPARE(page->section(), 0);
        QCOMPARE(page->tradeFilter(), QStringLiteral("All"));
        QVERIFY(!page->result());
        // Finding no report is no failure, so the member is told nothing.
        QVERIFY(!page->notice());
    }

    void opensOnTheSavedView_data()
    {
        QTest::addColumn<QJsonObject>("view");
        QTest::addColumn<int>("section");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QString>("instrument");
        // There are four sections, 0 to 3, so 7 becomes 3.
        QTest::newRow("a section beyond the last") << QJsonObject{{QStringLiteral("section"), 7}} << 3 << QDate(2025, 12, 16) << "EUR_USD";
        // Cut to -2 first, then raised to 0.
        QTest::newRow("a negative section") << QJsonObject{{QStringLiteral("section"), -2.5}} << 0 << QDate(2025, 12, 16) << "EUR_USD";
        // "soon" is dropped for the default start while the section beside it still counts, cut
        // from 1.9 to 1: one bad field does not void the view.
        QTest::newRow("a start that is no date")
            << QJsonObject{{QStringLiteral("start"), QStringLiteral("soon")}, {QStringLiteral("section"), 1.9}} << 1 << QDate(2025, 12, 16)
            << "EUR_USD";
        // The view's market wins over the EUR_USD of the rules document.
        QTest::newRow("a market of its own")
            << QJsonObject{{QStringLiteral("instrument"), QStringLiteral("AUD_USD")}, {QStringLiteral("start"), QStringLiteral("2024-03-01")}}
            << 0 << QDate(2024, 3, 1) << "AUD_USD";
    }
    void opensOnTheSavedView()
    {
        QFETCH(QJsonObject, view);
        Fixture x;
        // Saved before the page is made, since open() is what reads it.
        x.store->saveResearchView(view);
        auto page = x.page();
        QTEST(page->section(), "section");
        QTEST(page->start(), "start");
        QTEST(page->instrument(), "instrument");
    }

    void aRunSendsTheInputsFollowsProgressAndKeepsTheLastResult()
    {
        Fixture x;
        // Two result lines in one stream: the later one is expected to stand.
        x.stream({{0, progress(QStringLiteral("Downloading"))}, {30, progress(QStringLiteral("Simulating"))},
                  {30, resultLine(result(1))}, {30, resultLine(result(2))}});
        auto page = x.page();
        QStringList seen;
        // Connected after opening, so only the run's own changes are seen.
        connect(page.get(), &ResearchPageState::changed, page.get(), [&seen, &page] {
            const QString message = page->progress().value(QStringLiteral("message")).toString();
            // The signal also follows changes other than progress, which leave the last message in
            // place; repeats are therefore skipped.
            if (!message.isEmpty() && (seen.isEmpty() || seen.last() != message))
                seen << message;
        });
        runTask(page->_run());
        QCOMPARE(seen, (QStringList{QStringLiteral("Downloading"), QStringLiteral("Simulating")}));
        QVERIFY(!page->running());
        QVERIFY(!page->error());
        QCOMPARE(page->result().value_or(QJsonObject()), result(2));
        // The run moves the calendar to the month of the period's start: 16 December 2025 gives 1
        // December.
        QCOMPARE(page->calendarMonth().value_or(QDate()), QDate(2025, 12, 1));

        QCOMPARE(x.server.streamed().size(), 1);
        const LoggedRequest &sent = x.server.streamed().first();
        QCOMPARE(sent.header("accept"), QByteArray("application/x-ndjson"));
        const QJsonObject body = sent.json();
        QCOMPARE(body.value(u"companyStrategy"), QJsonValue(QStringLiteral("tressane")));
        // The rr of 2.5 comes from the member's document, the balance and risk from the
        // configuration beneath it.
        QCOMPARE(body.value(u"strategy").toObject(),
                 (QJsonObject{{QStringLiteral("balance"), 10000}, {QStringLiteral("rr"), 2.5}, {QStringLiteral("riskPercent"), 1}}));
        QCOMPARE(body.value(u"instrument"), QJsonValue(QStringLiteral("EUR_USD")));
        QCOMPARE(body.value(u"start"), QJsonValue(QStringLiteral("2025-12-16")));
        QCOMPARE(body.value(u"end"), QJsonValue(QStringLiteral("2026-12-16")));
        // An entry the page itself never reads still reaches the server, because the request
        // starts from the whole document.
        QCOMPARE(body.value(u"kelvaro"), QJsonValue(QJsonObject{{QStringLiteral("length"), 14}}));

        const std::optional<QJsonObject> kept = x.saved(QStringLiteral("EUR_USD"), QStringLiteral("H1"));
        QVERIFY(kept);
        QCOMPARE(kept->value(u"result").toObject(), result(2));
        // The cached inputs equal the body that was sent, which is what a later page compares with
        // its own.
        QCOMPARE(kept->value(u"inputs").toObject(), body);
        // Shows that the view is saved after the month has moved, not before.
        QCOMPARE(x.store->researchView().value(u"calendarMonth"), QJsonValue(QStringLiteral("2025-12-01T00:00:00.000")));
    }

    void aFailedRunShowsItsSentence_data()
    {
        QTest::addColumn<StreamReply>("reply");
        QTest::addColumn<QString>("sentence");
        // A stream may end in good order and still lack its result; that counts as a failure.
        QTest::newRow("progress only") << StreamReply::ndjson({{0, progress(QStringLiteral("a"))}})
                                       << "Research ended before the complete result arrived. Please try again.";
        QTest::newRow("an error line")
            << StreamReply::ndjson({{0, line({{QStringLiteral("type"), QStringLiteral("error")},
                                               {QStringLiteral("message"), QStringLiteral("No history for this market.")}})}})
            << "No history for this market.";
        QTest::newRow("an error line without message")
            << StreamReply::ndjson({{0, line({{QStringLiteral("type"), QStringLiteral("error")}})}}) << "Research did not complete.";
        // Refused before any streaming: the status is 503 and the body is one JSON object whose
        // error text is shown to the member.
        StreamReply refused;
        refused.status = 503;
        refused.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        refused.pieces.append({0, line({{QStringLiteral("error"), QStringLiteral("Research is paused for upkeep.")}})});
        QTest::newRow("a refusal") << refused << "Research is paused for upkeep.";
        StreamReply cut = StreamReply::ndjson({{0, progress(QStringLiteral("a"))}});
        // Promises 4000 bytes and breaks off after one short line, so the client sees a cut
        // connection and not a normal end.
        cut.headers.append({QByteArrayLiteral("Content-Length"), QByteArrayLiteral("4000")});
        cut.end = StreamReply::End::BreakOff;
        // The star stands for a sentence that is not fixed here; the test then checks only its
        // form.
        QTest::newRow("a broken connection") << cut << "*";
    }
    void aFailedRunShowsItsSentence()
    {
        QFETCH(StreamReply, reply);
        QFETCH(QString, sentence);
        Fixture x;
        x.server.streamRoute(QStringLiteral("POST"), kPath, reply);
        auto page = x.page();
        runTask(page->_run());
        QVERIFY(page->error());
        if (sentence == u"*") {
            // The transport's own sentence, never the text of an exception.
            QVERIFY(page->error()->endsWith(u'.'));
            QVERIFY(!page->error()->contains(QStringLiteral("Error")));
        } else {
            QCOMPARE(*page->error(), sentence);
        }
        QVERIFY(!page->running());
        QVERIFY(!page->result());
        // A failed run leaves no file, so an incomplete report cannot be restored later.
        QCOMPARE(x.savedFiles(), 0);
    }

    void theSampleWorkspaceSendsNothing()
    {
        Fixture x(false);
        x.store->startPreview();
        // Not opened on purpose: the refusal must come from _run() itself, before anything is
        // sent.
        ResearchPageState page(x.store.get(), QStringLiteral("tressane"));
        runTask(page._run());
        QCOMPARE(page.error().value_or(QString()), QStringLiteral("Sign in to run research with provider history."));
        QVERIFY(!page.running());
        QVERIFY(x.server.streamed().isEmpty());
    }

    void aCancelKeepsTheReportFromBefore()
    {
        Fixture x;
        // A first complete run supplies the report, on screen and in the cache, that the cancel
        // must leave alone.
        x.stream({{0, resultLine(result(1))}});
        auto page = x.page();
        runTask(page->_run());
        QCOMPARE(page->result().value_or(QJsonObject()), result(1));

        // The second result is held back behind the progress line, so the cancel falls between the
        // two.
        x.stream({{0, progress(QStringLiteral("a"))}, {60000, resultLine(result(2))}});
        // Starts the run without waiting for it, which leaves the test free to act while it is
        // under way.
        RunningTask run(page->_run());
        QTRY_COMPARE(page->progress().value(u"message"), QJsonValue(QStringLiteral("a")));
        page->_cancel();
        // Checked before the run is awaited: _cancel() sets sentence, flag and progress at once
        // and does not wait for the request to end.
        QCOMPARE(page->error().value_or(QString()), QStringLiteral("Research cancelled. No partial result was saved."));
        QVERIFY(!page->running());
        QVERIFY(page->progress().isEmpty());
        QVERIFY(run.finish()); // the request was aborted, not answered
        QCOMPARE(page->result().value_or(QJsonObject()), result(1));
        // Checked again after the run has ended, because the aborted request must not put its own
        // failure over the cancel sentence.
        QCOMPARE(page->error().value_or(QString()), QStringLiteral("Research cancelled. No partial result was saved."));
        // The device copy is still the first result too.
        QCOMPARE(x.saved(QStringLiteral("EUR_USD"), QStringLiteral("H1"))->value(u"result").toObject(), result(1));
    }

    void signingOutDropsTheResultWithoutAMessage()
    {
        Fixture x;
        x.stream({{0, progress(QStringLiteral("a"))}, {400, resultLine(result(2))}});
        auto page = x.page();
        RunningTask run(page->_run());
        QTRY_COMPARE(page->progress().value(u"message"), QJsonValue(QStringLiteral("a")));
        // The page stays open and the generation unchanged, so only the check on the signed-in
        // member can turn the result away.
        runTask(x.store->clearSession());
        QVERIFY(run.finish());
        QVERIFY(!page->result());
        QVERIFY(!page->error());
        // The dropped run still clears its running flag, or the page would look busy for good.
        QVERIFY(!page->running());
        QCOMPARE(x.savedFiles(), 0);
    }

    void leavingDuringARunAbortsItAndSavesTheView()
    {
        Fixture x;
        x.stream({{0, progress(QStringLiteral("a"))}, {60000, resultLine(result(2))}});
        auto page = x.page();
        // Gives the view a market other than the document's, so the saved one can be recognised
        // below.
        page->_changed([](ResearchInputs &inputs) { inputs.instrument = QStringLiteral("GBP_USD"); });
        RunningTask run(page->_run());
        QTRY_COMPARE(page->progress().value(u"message"), QJsonValue(QStringLiteral("a")));
        // Destroying the page runs dispose(), which saves the view and aborts the request.
        page.reset();
        // The coroutine outlives the page and must still end without touching it.
        QVERIFY(run.finish());
        QCOMPARE(x.store->researchView().value(u"instrument"), QJsonValue(QStringLiteral("GBP_USD")));
        QCOMPARE(x.savedFiles(), 0);
    }

    void aResultWithoutCountIsShownButNotKept()
    {
        Fixture x;
        // The result lacks its count but is complete in other respects.
        x.stream({{0, resultLine(result(3, QJsonValue(QJsonValue::Undefined)))}});
        auto page = x.page();
        runTask(page->_run());
        QCOMPARE(page->result().value_or(QJsonObject()), result(3, QJsonValue(QJsonValue::Undefined)));
        // Leaving such a result out of the cache is no failed save, so no notice appears.
        QVERIFY(!page->notice());
        QCOMPARE(x.savedFiles(), 0);
        // A second page on the same store confirms that there is nothing to restore.
        auto again = x.page();
        QVERIFY(!again->result());
    }

    // The dates mark a restored report on both pages; on the Darevid page its final target and
    // partial closes do too. Nothing else of the document does.
    void aRestoredReportIsComparedOnTheInputsThatShapeTheRun_data()
    {
        // Each row replaces one key of the saved inputs and says whether the opened page must then
        // mark the report; an empty key leaves the inputs as they were.
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("changed");
        // Starts from the settings the Darevid page itself would merge, balance 5000 and rr 2.5,
        // so the extra entry is the only difference.
        const auto darevid = [](QJsonObject extra) {
            QJsonObject s{{QStringLiteral("balance"), 5000}, {QStringLiteral("rr"), 2.5}};
            for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
                s.insert(it.key(), it.value());
            return QJsonValue(s);
        };
        QTest::newRow("the same inputs") << "tressane" << QString() << QJsonValue() << false;
        // Differs from the merged settings only in rr, 3 against 2.5, which does not count for
        // this strategy.
        QTest::newRow("another final target on Tressane") << "tressane" << "strategy" << QJsonValue(QJsonObject{{QStringLiteral("balance"), 10000}, {QStringLiteral("rr"), 3}, {QStringLiteral("riskPercent"), 1}}) << false;
        QTest::newRow("another start") << "tressane" << "start" << QJsonValue(QStringLiteral("2025-06-01")) << true;
        QTest::newRow("another end") << "tressane" << "end" << QJsonValue(QStringLiteral("2026-12-01")) << true;
        QTest::newRow("other indicator inputs") << "tressane" << "kelvaro" << QJsonValue(QJsonObject{{QStringLiteral("length"), 20}}) << false;
        QTest::newRow("the same inputs on Darevid") << "kelvaro-premium" << QString() << QJsonValue() << false;
        QTest::newRow("another start on Darevid") << "kelvaro-premium" << "start" << QJsonValue(QStringLiteral("2025-06-01")) << true;
        QTest::newRow("another final target on Darevid") << "kelvaro-premium" << "strategy" << darevid({{QStringLiteral("rr"), 3}}) << true;
        QTest::newRow("partial closes on Darevid") << "kelvaro-premium" << "strategy" << darevid({{QStringLiteral("partialEnabled"), true}}) << true;
        QTest::newRow("partial levels on Darevid") << "kelvaro-premium" << "strategy"
            << darevid({{QStringLiteral("partialLevels"), QJsonArray{QJsonObject{{QStringLiteral("rr"), 1}, {QStringLiteral("percent"), 50}}}}}) << true;
        // Saved 6000 against 5000 now, but the balance is not among the compared settings.
        QTest::newRow("another balance on Darevid") << "kelvaro-premium" << "strategy" << darevid({{QStringLiteral("balance"), 6000}}) << false;
        // The comparison reads the saved request's "strategy" entry, where the merged Darevid
        // settings are; the document's own "darevidStrategy" entry beside it is ignored.
        QTest::newRow("the other strategy's entry on Darevid") << "kelvaro-premium" << "darevidStrategy" << QJsonValue(QJsonObject{{QStringLiteral("rr"), 4}}) << false;
        QTest::newRow("other indicator inputs on Darevid") << "kelvaro-premium" << "kelvaro" << QJsonValue(QJsonObject{{QStringLiteral("length"), 20}}) << false;
    }
    void aRestoredReportIsComparedOnTheInputsThatShapeTheRun()
    {
        QFETCH(QString, strategy);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        Fixture x;
        // A short-lived page supplies the very inputs a run would send. It must open first, or the
        // request would lack the document's market and timeframe.
        QJsonObject inputs = x.page(strategy)->request();
        if (!key.isEmpty())
            inputs.insert(key, value);
        // Must match reportMarket() for the strategy, or the page would look under another key and
        // find nothing.
        const QString market = strategy == u"kelvaro-premium" ? QStringLiteral("EUR_USD:kelvaro-premium") : QStringLiteral("EUR_USD");
        // Written between the two pages, because only the second one is meant to restore it.
        runTask(x.cache->write(QStringLiteral("m1"), market, QStringLiteral("H1"), inputs, result(7)));
        auto page = x.page(strategy);
        QCOMPARE(page->result().value_or(QJsonObject()), result(7));
        QCOMPARE(page->notice().value_or(QString()), QStringLiteral("Saved report restored on this device. Run again for updated market data."));
        QTEST(page->inputsChanged(), "changed");
        // After opening, another market restores nothing and marks the report.
        page->_changed([](ResearchInputs &in) { in.instrument = QStringLiteral("XAU_USD"); });
        // The report stays on screen after the change and is only marked.
        QCOMPARE(page->result().value_or(QJsonObject()), result(7));
        QVERIFY(page->inputsChanged());
    }

    void anotherTimeframesReportIsNotRestored()
    {
        Fixture x;
        // Two near misses for a page on EUR_USD and H1: the right market with another timeframe,
        // then the right timeframe under the other strategy's market key.
        runTask(x.cache->write(QStringLiteral("m1"), QStringLiteral("EUR_USD"), QStringLiteral("M5"), QJsonObject(), result(7)));
        runTask(x.cache->write(QStringLiteral("m1"), QStringLiteral("EUR_USD:kelvaro-premium"), QStringLiteral("H1"), QJsonObject(), result(8)));
        auto page = x.page();
        QVERIFY(!page->result());
        QVERIFY(!page->notice());
    }

    void aDamagedReportSaysSo()
    {
        Fixture x;
        // No report has been saved yet, so the folder may not exist.
        QVERIFY(QDir().mkpath(x.cache->folder()));
        // The name comes from the cache's own key, so the read finds this file and does not report
        // it as missing.
        QFile file(QDir(x.cache->folder()).filePath(ResearchCache::key(QStringLiteral("m1"), QStringLiteral("EUR_USD"), QStringLiteral("H1"))
                                                    + QStringLiteral(".json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // JSON that stops in mid-object, so it cannot be parsed.
        file.write("{\"owner\":");
        file.close();
        auto page = x.page();
        QVERIFY(!page->result());
        // Unlike a missing report, a damaged one is mentioned to the member.
        QCOMPARE(page->notice().value_or(QString()), QStringLiteral("Saved report could not be restored. You can run research again."));
    }

    void theDarevidViewLivesBesideTheTressaneView()
    {
        Fixture x;
        {
            auto tressane = x.page();
            // Stored at once by the setter, and again when the block ends and the page is
            // destroyed.
            tressane->setSection(2);
        }
        {
            auto darevid = x.page(QStringLiteral("kelvaro-premium"));
            // The other page's section 2 is not taken over; without a view of its own this page
            // starts at 0.
            QCOMPARE(darevid->section(), 0);
            darevid->_changed([](ResearchInputs &in) { in.timeframe = QStringLiteral("M15"); });
        }
        auto tressane = x.page();
        QCOMPARE(tressane->section(), 2);
        // The M15 chosen on the Darevid page must not leak into this view.
        QCOMPARE(tressane->timeframe(), QStringLiteral("H1"));
        // This save rebuilds the outer view, so the check below shows that the nested Darevid view
        // is carried along.
        tressane->_saveView();
        QCOMPARE(x.store->researchView().value(u"darevidView").toObject().value(u"timeframe"), QJsonValue(QStringLiteral("M15")));
        // A fresh Darevid page reads its own timeframe back from the nested view.
        QCOMPARE(x.page(QStringLiteral("kelvaro-premium"))->timeframe(), QStringLiteral("M15"));
    }
};

DEZ_TEST_GUILESS_MAIN(ResearchPageStateTest)
#include "research_page_state_test.moc"
