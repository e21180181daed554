/*
 * Runs real sessions against a test server and temporary folders, and checks what the chart was
 * shown, what was kept on the device and what the server holds. Sets are written and compared as
 * short texts such as "a@1 b@2", an id and a price for each drawing. Chart stands for one view and
 * records its callbacks, Device for one repository, and Online supplies the signed-in server. Most
 * cases first let the opening sync settle, then change the set and wait through settled, which
 * covers both the kept copy and the sync behind it.
 */
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_session.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include "testing/held_workers.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The server document that holds the drawings of XAU_USD, the market a Chart opens unless told
// otherwise.
const QString kKey = QStringLiteral("chart-drawings:XAU_USD");

// The time of the anchor is fixed, so two lines with one id differ by price alone.
NativeDrawing line(const QString &id, double price)
{
    return NativeDrawing(id, QStringLiteral("horizontal_line"), {{1700000000.0, price}});
}

QJsonObject lineMap(const QString &id, double price)
{
    return line(id, price).toJson().toObject();
}

// Reads only the first anchor's price, which is all a line has: line("a", 5) becomes "a@5".
QStringList described(const QList<QJsonObject> &set)
{
    QStringList out;
    for (const QJsonObject &map : set)
        out << nativeDrawingMapId(map) + u'@'
                + QString::number(map.value("anchors").toArray().first().toObject().value("price").toDouble());
    return out;
}

// A missing document gives an empty list, because Qt's conversions return empty objects and arrays
// for a value of another type.
QStringList described(const QJsonValue &document)
{
    QList<QJsonObject> maps;
    for (const QJsonValue &map : document.toObject().value("drawings").toArray())
        maps.append(map.toObject());
    return described(maps);
}

// "a@1 b@2" as a list of records.
QList<NativeDrawing> lines(const QString &text)
{
    QList<NativeDrawing> out;
    for (const QString &item : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u'@');
        out.append(line(parts[0], parts[1].toDouble()));
    }
    return out;
}

// Uneven steps give the numbers many digits. 13 strokes make 26,624 points, so about 36 bytes a
// point are enough to pass 950,000.
QList<NativeDrawing> strokes(int count)
{
    QList<NativeDrawing> out;
    for (int s = 0; s < count; ++s) {
        QList<NativeAnchor> points;
        for (int i = 0; i < 2048; ++i)
            points.append({1700000000.0 + i * 60.123, 1.23456789 + i * 0.00000137});
        out.append(NativeDrawing(QStringLiteral("stroke-%1").arg(s), QStringLiteral("brush"), points));
    }
    return out;
}

// A sync delay of 50 ms, short enough for a test to wait out.
NativeMarketDrawingsRepository::Timing quick()
{
    return {50};
}

// One chart view on a market: what the session showed it and told it.
struct Chart {
    // The callbacks capture `this`, so a Chart must stay where it was built. They fall silent once
    // the session is disposed, which its destructor sees to at the latest.
    std::shared_ptr<NativeMarketDrawingsSession> session;
    QList<QStringList> shown;
    QStringList messages;
    bool busy = false;

    Chart(const std::shared_ptr<NativeMarketDrawingsRepository> &repository, const QString &symbol = "XAU_USD")
    {
        session = repository->open(
            "m1", symbol,
            [this](const QList<NativeDrawing> &drawings) {
                QList<QJsonObject> maps;
                for (const NativeDrawing &drawing : drawings)
                    maps.append(drawing.toJson().toObject());
                shown.append(described(maps));
            },
            [this](const QString &message) { messages.append(message); }, [this] { return busy; });
    }
    QStringList drawings() const { return described(session->drawings()); }
};

// Two Devices on one fixture share the server; a support function of its own gives the second a
// separate folder for its kept copies.
struct Device {
    std::shared_ptr<NativeMarketDrawingsRepository> repository;
    explicit Device(StoreFixture &f, std::function<QString()> support = {},
                    NativeMarketDrawingsRepository::Timing timing = quick())
        : repository(std::make_shared<NativeMarketDrawingsRepository>(std::make_shared<DezMarketDrawings>(f.store->api()),
                                                                      timing, std::move(support)))
    {
    }
};

// Signed in, with the server's workspace documents and this device's support folder.
struct Online {
    // The order matters: the routes refer to the fixture's server, so they are built after it and
    // destroyed before it.
    TempFolders folders;
    StoreFixture f;
    DocumentRoutes documents{f.server};
    Online() { f.signIn("acc-1"); }
};

// Stores the answer outside the coroutine, so a test can look at a flush that has not ended yet.
QCoro::Task<> flushInto(std::shared_ptr<NativeMarketDrawingsSession> session, std::optional<bool> *out)
{
    auto flushing = session->flush(); // named: g++ 12 may destroy a co_await temporary twice
    *out = co_await std::move(flushing);
}

// Flushes, then waits for the sync the flush left running behind it.
bool settled(const Chart &chart)
{
    // The result of the flush is held until the sync has ended, so the wait takes place even when
    // the copy could not be kept.
    const bool kept = runTask(chart.session->flush());
    return QTest::qWaitFor([&] { return !chart.session->isSyncing(); }) && kept;
}

// Counts requests, not successes: a write refused or answered with a conflict is included.
int writes(const StoreFixture &f)
{
    return f.server.count("PUT", "/api/workspace");
}

} // namespace

class MarketDrawingsSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoDevicesKeepBothEdits()
    {
        Online online;
        StoreFixture &f = online.f;
        DocumentRoutes &documents = online.documents;
        QTemporaryDir otherSupport;
        // Both devices start from revision 3, so whichever writes second does so with an outdated
        // revision.
        documents.set(kKey, 3, QJsonObject{{"version", 1}, {"drawings", QJsonArray{lineMap("a", 1), lineMap("b", 1)}}});
        // Only flush sends, so the order of the two writers is the test's.
        const NativeMarketDrawingsRepository::Timing byFlush{60000};
        Device here(f, {}, byFlush);
        Device there(f, [&] { return otherSupport.path(); }, byFlush);
        Chart one(here.repository);
        Chart two(there.repository);
        QTRY_COMPARE(one.drawings(), (QStringList{"a@1", "b@1"}));
        QTRY_COMPARE(two.drawings(), (QStringList{"a@1", "b@1"}));
        QCOMPARE(one.shown.last(), (QStringList{"a@1", "b@1"}));

        // Each device edits a different drawing and the second also adds c. Against the base a@1
        // b@1 the merge can therefore take a@5 from one, and b@7 and c@1 from the other.
        one.session->save(lines("a@5 b@1"));
        two.session->save(lines("a@1 b@7 c@1"));
        QVERIFY(settled(one));
        // The second writer's write meets 409, pulls, merges and writes again.
        QVERIFY(settled(two));
        // Revision 4 is the first device's write, 5 the merged write of the second.
        QCOMPARE(documents.revision(kKey), 5);
        QCOMPARE(described(documents.value(kKey)), (QStringList{"a@5", "b@7", "c@1"}));
        QCOMPARE(two.shown.last(), (QStringList{"a@5", "b@7", "c@1"}));

        // The first device still stands at 4, so a report of 5 makes it pull.
        one.session->refresh(5);
        QTRY_COMPARE(one.drawings(), (QStringList{"a@5", "b@7", "c@1"}));
        // One write of the first device, the second's rejected one and its repeat. The refresh
        // adds none, because after the pull nothing differs.
        QCOMPARE(writes(f), 3);

        // Kept on this device: the next chart of the market starts from the merged set.
        one.session->dispose();
        Chart again(here.repository);
        // value(0) gives an empty list while nothing has been shown yet, so the check can be
        // repeated until the first callback.
        QTRY_COMPARE(again.shown.value(0), (QStringList{"a@5", "b@7", "c@1"}));
    }

    void mergesASaveMadeBeforeTheKeptCopyWasRead_data()
    {
        QTest::addColumn<QStringList>("saves");
        QTest::addColumn<QStringList>("merged");
        // The kept copy holds a@1 b@1.
        QTest::newRow("a kept drawing deleted meanwhile stays deleted") << QStringList{"a@1 b@1", "a@1"} << QStringList{"a@1"};
        QTest::newRow("a new drawing joins the kept ones") << QStringList{"c@1"} << QStringList{"a@1", "b@1", "c@1"};
        QTest::newRow("the saved version of a drawing wins") << QStringList{"a@1 b@1", "b@4"} << QStringList{"b@4"};
        QTest::newRow("edited, others never shown") << QStringList{"b@4"} << QStringList{"a@1", "b@4"};
    }
    // Each row goes through pendingSave: the chart saves before the event loop has run, so the
    // session cannot have read its copy yet.
    void mergesASaveMadeBeforeTheKeptCopyWasRead()
    {
        QFETCH(QStringList, saves);
        QFETCH(QStringList, merged);
        TempFolders folders;
        auto repository = std::make_shared<NativeMarketDrawingsRepository>(); // this device only
        NativeMarketDrawingsKept kept;
        kept.drawings = {lineMap("a", 1), lineMap("b", 1)};
        // Puts the copy in place before the session exists; the condition always answers that this
        // write is the newest.
        runTask(repository->writeKept("m1", "XAU_USD", kept, [] { return true; }));

        Chart chart(repository);
        QVERIFY(!chart.session->isOpened());
        for (const QString &save : saves)
            chart.session->save(lines(save));
        // Waits for the opening, which merges the last save and keeps the result. Without a server
        // nothing else can change the set.
        QVERIFY(runTask(chart.session->flush()));
        QCOMPARE(chart.drawings(), merged);
        const auto reread = runTask(repository->readKept("m1", "XAU_USD"));
        QVERIFY(reread);
        QCOMPARE(described(reread->drawings), merged);
    }

    // A copy kept while flush waits for an older one is the one flush answers for.
    void flushAnswersForTheNewestKeptCopy()
    {
        TempFolders folders;
        auto repository = std::make_shared<NativeMarketDrawingsRepository>(); // this device only
        Chart chart(repository);
        runTask(chart.session->flush()); // opened
        // While the workers are held, no kept copy can be finished, so the flush below stays
        // waiting for as long as the test needs.
        std::optional<HeldWorkers> workers(std::in_place);
        chart.session->save(lines("a@1"));
        std::optional<bool> flushed;
        RunningTask flushing(flushInto(chart.session, &flushed));
        QCoreApplication::processEvents();
        QVERIFY(!flushing.done()); // waiting for a@1 to be kept
        // Raises the keep generation from 1 to 2 while flush waits on the first write, so flush
        // has to go round again. If it answered after the first write, it would speak for a@1.
        chart.session->save(lines("a@2"));
        workers.reset();
        QVERIFY(flushing.finish());
        QVERIFY(flushed && *flushed);
        const auto reread = runTask(repository->readKept("m1", "XAU_USD"));
        QVERIFY(reread);
        QCOMPARE(described(reread->drawings), QStringList{"a@2"});
    }

    void adoptsEachDrawingOnce()
    {
        Online online;
        StoreFixture &f = online.f;
        DocumentRoutes &documents = online.documents;
        Device device(f);
        Chart chart(device.repository);
        // a@2 is dropped, since the first map of an id is the one adopted.
        chart.session->adopt(lines("a@1 a@2 b@1")); // queued until the kept copy is read
        QVERIFY(settled(chart));
        QCOMPARE(chart.drawings(), (QStringList{"a@1", "b@1"}));

        // a and b were adopted before, so a@3 does not overwrite a@1. Only c is new, and its first
        // version counts.
        chart.session->adopt(lines("a@3 b@1 c@1 c@2"));
        QCOMPARE(chart.drawings(), (QStringList{"a@1", "b@1", "c@1"}));
        chart.session->save(lines("a@1 b@1")); // the member deletes c
        chart.session->adopt(lines("c@1"));    // an old layout offers it again
        QVERIFY(settled(chart));
        QCOMPARE(described(documents.value(kKey)), (QStringList{"a@1", "b@1"}));
        const auto kept = runTask(device.repository->readKept("m1", "XAU_USD"));
        QVERIFY(kept);
        // c stays on the list although it was deleted; that is what turned away the second offer.
        QCOMPARE(kept->adopted, (QSet<QString>{"a", "b", "c"}));
    }

    // A switch of market or timeframe flushes the chart: it must not wait for a slow server.
    void flushWaitsOnlyForTheKeptCopy()
    {
        Online online;
        StoreFixture &f = online.f;
        DocumentRoutes &documents = online.documents;
        // With a delay of 60,000 ms the timer cannot fire during the test, so only the flush can
        // have sent the write.
        Device device(f, {}, NativeMarketDrawingsRepository::Timing{60000});
        Chart chart(device.repository);
        QVERIFY(settled(chart));
        // The held reply leaves the write open until releaseAll, so flush can return only if it
        // does not wait for the server.
        f.server.routeOnce("PUT", "/api/workspace", DoubleReply::json(QJsonObject{{"revision", 1}}).held());
        chart.session->save(lines("a@1")); // its sync is a minute away
        QVERIFY(runTask(chart.session->flush()));
        // The write goes out behind the flush, so it may reach the server a little later than
        // flush returns.
        QTRY_COMPARE(f.server.heldCount(), 1); // the write went out and is still unanswered
        QVERIFY(chart.session->isSyncing());
        const auto kept = runTask(device.repository->readKept("m1", "XAU_USD"));
        QVERIFY(kept);
        QCOMPARE(described(kept->drawings), QStringList{"a@1"});
        f.server.releaseAll();
        QTRY_VERIFY(!chart.session->isSyncing());
        const QList<LoggedRequest> sent = f.server.requests("/api/workspace");
        QCOMPARE(sent.last().method, QStringLiteral("PUT"));
        QCOMPARE(described(sent.last().json().value("value")), QStringList{"a@1"});
        QVERIFY(documents.value(kKey).isNull() || described(documents.value(kKey)).isEmpty()); // the held answer stood in
    }

    // A failed sync says nothing and waits: the set stays on this device until the next change,
    // refresh, flush or dispose sends it.
    void aFailedSyncEndsQuietly()
    {
        Online online;
        StoreFixture &f = online.f;
        DocumentRoutes &documents = online.documents;
        bool down = false;
        // Captures `down` by reference: the test switches the failure on and off without replacing
        // the route, and requests it does not fail go on to the document routes.
        f.server.route("PUT", "/api/workspace", [&](const LoggedRequest &) {
            return down ? DoubleReply::json(QJsonObject{{"error", "Unavailable"}}, 500) : DoubleReply::passedOn();
        });
        Device device(f);
        Chart chart(device.repository);
        QVERIFY(settled(chart));

        down = true;
        chart.session->save(lines("a@1"));
        QTRY_COMPARE(writes(f), 1);
        // Still true although the server failed, since settled reports the kept copy and the end
        // of the sync, not its success.
        QVERIFY(settled(chart));
        QCOMPARE(chart.messages, QStringList{});
        QCOMPARE(described(documents.value(kKey)), QStringList{});
        const auto kept = runTask(device.repository->readKept("m1", "XAU_USD"));
        QVERIFY(kept);
        QCOMPARE(described(kept->drawings), QStringList{"a@1"});

        down = false;
        // The new change starts the next sync. A write carries the whole set, so a@1, which failed
        // before, arrives together with b@1.
        chart.session->save(lines("a@1 b@1"));
        QTRY_COMPARE(described(documents.value(kKey)), (QStringList{"a@1", "b@1"}));
        QCOMPARE(chart.messages, QStringList{});
    }

    void refusalsStopWritingUntilTheSetChanges_data()
    {
        // After a refusal for size a changed set is written again. A set from a newer app blocks
        // the session, so there a change is kept on the device only.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("writesAfterAChange");
        QTest::newRow("413") << "413" << "The drawings are too large." << true;
        QTest::newRow("over 950,000 bytes") << "large" << NativeMarketDrawingsSession::kTooLarge << true;
        QTest::newRow("a newer server set") << "newer" << NativeMarketDrawingsSession::kNewer << false;
    }
    // Each cause must give its sentence exactly once, stop further writes of the same set and
    // leave the kept copy working.
    void refusalsStopWritingUntilTheSetChanges()
    {
        QFETCH(QString, cause);
        QFETCH(QString, sentence);
        QFETCH(bool, writesAfterAChange);
        Online online;
        StoreFixture &f = online.f;
        DocumentRoutes &documents = online.documents;
        Device device(f);
        Chart chart(device.repository);
        QVERIFY(settled(chart));
        QList<NativeDrawing> set = lines("a@1");
        if (cause == "413")
            f.server.routeOnce("PUT", "/api/workspace", DoubleReply::json(QJsonObject{{"error", sentence}}, 413));
        else if (cause == "newer")
            documents.set(kKey, 1, QJsonObject{{"version", 2}, {"drawings", QJsonArray()}});
        else
            set += strokes(13); // hand-drawn strokes of 2048 points each, well over 950,000 bytes
        chart.session->save(set);
        if (cause == "newer")
            chart.session->refresh(1);
        QVERIFY(settled(chart));
        QCOMPARE(chart.messages, QStringList{sentence});
        QVERIFY(!described(documents.value(kKey)).contains(QStringLiteral("a@1")));
        const int sent = writes(f);
        // Revision 0 is not ahead of the session and the refusal still stands, so the unsent set
        // alone must not start a sync.
        chart.session->refresh(0);
        QVERIFY(settled(chart));
        QCOMPARE(writes(f), sent);

        // A different set lifts the refusal; whether it is also sent depends on the cause.
        chart.session->save(lines("b@1"));
        QVERIFY(settled(chart));
        QCOMPARE(described(documents.value(kKey)) == QStringList{"b@1"}, writesAfterAChange);
        QCOMPARE(writes(f) > sent, writesAfterAChange);
        const auto kept = runTask(device.repository->readKept("m1", "XAU_USD"));
        QVERIFY(kept);
        // Holds in all rows, the blocked session included.
        QCOMPARE(described(kept->drawings), QStringList{"b@1"});
    }

    void aPullWhileTheChartIsBusyWaits()
    {
        Online online;
        StoreFixture &f = online.f;
        DocumentRoutes &documents = online.documents;
        Device device(f);
        Chart chart(device.repository);
        QVERIFY(settled(chart));
        documents.set(kKey, 4, QJsonObject{{"version", 1}, {"drawings", QJsonArray{lineMap("s", 1)}}});
        chart.busy = true;
        chart.session->refresh(4);
        // The first GET belongs to the opening sync, the second to this refresh. Its answer has to
        // arrive, or the empty set below would prove nothing.
        QTRY_COMPARE(f.server.count("GET", "/api/workspace"), 2);
        QVERIFY(settled(chart));
        QVERIFY(chart.drawings().isEmpty());
        chart.busy = false;
        chart.session->save({}); // unchanged, but owed a pull: at once
        QTRY_COMPARE(chart.drawings(), QStringList{"s@1"});
        QCOMPARE(chart.shown.last(), QStringList{"s@1"});
    }

    // The four drawings must come in one callback, not one after another, and the sync must end
    // without a message.
    void theDemoShowsItsMarketDrawings()
    {
        TempFolders folders;
        StoreFixture f;
        f.signIn("acc-1");
        TerminalRoutes terminal(f.server, "m1");
        addWorkspaceChartDemo(f.server, terminal);
        Device device(f);
        Chart chart(device.repository);
        QTRY_COMPARE(chart.shown.size(), 1);
        QCOMPARE(chart.shown.first().size(), 4);
        QVERIFY(settled(chart));
        QCOMPARE(chart.messages, QStringList{});
    }

    void disposeSendsOnlyWhatIsUnsent_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("a save waiting") << true;
        QTest::newRow("nothing unsent") << false;
    }
    // The Chart leaves its scope right after dispose, so the remaining write can only come from
    // the coroutine that holds State.
    void disposeSendsOnlyWhatIsUnsent()
    {
        QFETCH(bool, changed);
        Online online;
        StoreFixture &f = online.f;
        DocumentRoutes &documents = online.documents;
        auto repository = std::make_shared<NativeMarketDrawingsRepository>(std::make_shared<DezMarketDrawings>(f.store->api()),
                                                                           NativeMarketDrawingsRepository::Timing{60000});
        {
            Chart chart(repository);
            QVERIFY(settled(chart));
            if (changed)
                chart.session->save(lines("a@1")); // its sync is a minute away
            chart.session->dispose();
        } // the session goes; its last sync goes on
        QTRY_COMPARE(writes(f), changed ? 1 : 0);
        // The check above passes at once when 0 writes are expected; the pause gives a surplus
        // write time to show up.
        QTest::qWait(300);
        QCOMPARE(writes(f), changed ? 1 : 0);
        QCOMPARE(described(documents.value(kKey)), changed ? QStringList{"a@1"} : QStringList{});
    }
};

// The moc file is included after this because the Q_OBJECT class is declared in a source file, not
// in a header.
DEZ_TEST_GUILESS_MAIN(MarketDrawingsSessionTest)
#include "market_drawings_session_test.moc"
