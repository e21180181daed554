/*
 * Checks the three-way merge of chart drawings and the reading and writing of one market's set
 * over a fake server. The merge tests build small sets with line(), merge them, and flatten the
 * result with described() so that content and order are compared in one step. The document tests
 * sign in on a store fixture and serve the workspace documents through DocumentRoutes. They follow
 * the revision number from an empty market through a write to a conflict, then check which failure
 * type each unreadable value raises.
 */
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/failure_sentence.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A horizontal line at a price: the price tells the versions apart.
QJsonObject line(const QString &id, double price)
{
    // The anchor time is the same for every line, so two maps with the same id differ in nothing
    // but their price.
    return NativeDrawing(id, QStringLiteral("horizontal_line"), {{1700000000.0, price}}).toJson().toObject();
}

// Turns a set into texts such as "a@2", the id and the first anchor's price. The list keeps the
// set's order, so a comparison also fails when the merge puts a drawing in the wrong place.
QStringList described(const QList<QJsonObject> &set)
{
    QStringList out;
    for (const QJsonObject &map : set)
        out << nativeDrawingMapId(map) + u'@' + QString::number(map.value("anchors").toArray().first().toObject().value("price").toDouble());
    return out;
}

} // namespace

class MarketDrawingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the last synced set, the set here, the set there and the expected result. The
    // expected order is the remote list first, then the drawings that only the local list holds.
    void mergesByIdWithTheSyncedBase_data()
    {
        QTest::addColumn<QList<QJsonObject>>("base");
        QTest::addColumn<QList<QJsonObject>>("local");
        QTest::addColumn<QList<QJsonObject>>("remote");
        QTest::addColumn<QStringList>("merged");
        const QJsonObject a = line("a", 1), a2 = line("a", 2), b = line("b", 1), c = line("c", 1);
        // Compared with the base, a changed here, b changed there and c is new there, so each
        // side's edit survives: a@2 from local, b@5 and c@1 from remote.
        QTest::newRow("both edited other drawings") << QList{a, b} << QList{a2, b} << QList{a, line("b", 5), c}
                                                    << QStringList{"a@2", "b@5", "c@1"};
        // b is the same on all sides. Since a still matches the base on the remote side, the local
        // deletion wins.
        QTest::newRow("deleted here, unchanged there") << QList{a, b} << QList{b} << QList{a, b} << QStringList{"b@1"};
        // An edit beats a deletion: a went from 1 to 2 there, so it comes back although it is gone
        // here.
        QTest::newRow("deleted here, changed there") << QList{a, b} << QList{b} << QList{a2, b} << QStringList{"a@2", "b@1"};
        // The same rule the other way round. The remote list no longer has a place for a, so the
        // kept drawing goes after b.
        QTest::newRow("deleted there, changed here") << QList{a, b} << QList{a2, b} << QList{b} << QStringList{"b@1", "a@2"};
        QTest::newRow("deleted there, unchanged here") << QList{a, b} << QList{a, b} << QList{b} << QStringList{"b@1"};
        // With an empty base a missing drawing can't be told from a deleted one, so nothing is
        // removed. Both sides hold a with different prices, and the local one wins.
        QTest::newRow("no base: the union") << QList<QJsonObject>{} << QList{a2, c} << QList{a, b}
                                            << QStringList{"a@2", "b@1", "c@1"};
        // A list holding an id twice counts once, with its later map, in its first place.
        QTest::newRow("repeated ids") << QList<QJsonObject>{} << QList{c, line("c", 4)} << QList{a, b, line("a", 3)}
                                      << QStringList{"a@3", "b@1", "c@4"};
    }
    void mergesByIdWithTheSyncedBase()
    {
        QFETCH(QList<QJsonObject>, base);
        QFETCH(QList<QJsonObject>, local);
        QFETCH(QList<QJsonObject>, remote);
        QFETCH(QStringList, merged);
        const NativeDrawingMerge merge = mergeNativeDrawingSets(base, local, remote);
        QCOMPARE(described(merge.drawings), merged);
        // No row comes near the limit on the size of a set, so nothing may be counted as dropped.
        QCOMPARE(merge.dropped, 0);
    }

    // 999 remote and 4 local drawings make 1003. The remote ones fill the first 999 places, l0
    // takes the last one, and l1 to l3 are the three counted as dropped.
    void keepsTheFirstThousand()
    {
        QList<QJsonObject> remote;
        QList<QJsonObject> local;
        for (int i = 0; i < 999; ++i)
            remote.append(line(QStringLiteral("r%1").arg(i), 1));
        for (int i = 0; i < 4; ++i)
            local.append(line(QStringLiteral("l%1").arg(i), 1));
        const NativeDrawingMerge merge = mergeNativeDrawingSets({}, local, remote);
        QCOMPARE(merge.drawings.size(), 1000);
        QCOMPARE(merge.dropped, 3);
        QCOMPARE(nativeDrawingMapId(merge.drawings.last()), QStringLiteral("l0"));
    }

    void readsAndWritesTheMarketDocument()
    {
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        DocumentRoutes documents(f.server);
        DezMarketDrawings server(f.store->api());
        QCOMPARE(DezMarketDrawings::documentKey("XAU_USD"), QStringLiteral("chart-drawings:XAU_USD"));

        // A market with nothing stored reads as an empty set at revision 0 and does not fail. That
        // 0 is also the revision to pass to the first write.
        const NativeMarketDrawingsRead empty = runTask(server.read("XAU_USD"));
        QVERIFY(empty.drawings.isEmpty());
        QCOMPARE(empty.revision, 0);
        // The write names the revision it builds on and returns the new one, here 0 and then 1.
        QCOMPARE(runTask(server.write("XAU_USD", 0, {line("a", 1)})), 1);
        // Taken straight after the write, so the last request is the one that carried the set.
        const QJsonObject sent = f.server.requests("/api/workspace").last().json();
        QCOMPARE(sent.value("revision").toInteger(), 0);
        QCOMPARE(sent.value("value").toObject().value("version").toInt(), 1);
        const NativeMarketDrawingsRead read = runTask(server.read("XAU_USD"));
        QCOMPARE(read.revision, 1);
        QCOMPARE(described(read.drawings), QStringList{"a@1"});

        // The document now stands at revision 1, so a second write based on 0 is out of date and
        // must fail as a conflict.
        QCOMPARE(failureSentence<NativeMarketDrawingsConflict>([&] { runTask(server.write("XAU_USD", 0, {})); }),
                 NativeMarketDrawingsConflict().sentence());
        // This write names the current revision, so the 413 reply is what makes it fail. The
        // server's own error text must reach the caller unchanged.
        f.server.routeOnce("PUT", "/api/workspace", DoubleReply::json(QJsonObject{{"error", "The drawings are too large."}}, 413));
        QCOMPARE(failureSentence<NativeMarketDrawingsRefused>([&] { runTask(server.write("XAU_USD", 1, {})); }),
                 QStringLiteral("The drawings are too large."));
    }

    // The newer column picks the expected failure: true for NativeMarketDrawingsUnreadable, false
    // for a FormatError.
    void refusesSetsItCannotRead_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("newer");
        QTest::newRow("version 2") << QJsonValue(QJsonObject{{"version", 2}, {"drawings", QJsonArray()}}) << true;
        // The version is known and the list is there, but one entry is not an object. The whole
        // set is refused, and the entry is not skipped.
        QTest::newRow("a drawing that is no map") << QJsonValue(QJsonObject{{"version", 1}, {"drawings", QJsonArray{5}}}) << true;
        // Without a drawings list the value is no set at all, which is a different failure from a
        // set that can't be read.
        QTest::newRow("no list") << QJsonValue(QJsonObject{{"version", 1}}) << false;
        QTest::newRow("a text") << QJsonValue("drawings") << false;
    }
    void refusesSetsItCannotRead()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, newer);
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        DocumentRoutes documents(f.server);
        documents.set("chart-drawings:EUR_USD", 4, value);
        DezMarketDrawings server(f.store->api());
        if (newer)
            QCOMPARE(failureSentence<NativeMarketDrawingsUnreadable>([&] { runTask(server.read("EUR_USD")); }),
                     NativeMarketDrawingsUnreadable().sentence());
        else
            QCOMPARE(failureSentence<FormatError>([&] { runTask(server.read("EUR_USD")); }), QStringLiteral("Not a set of chart drawings"));
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output has to be included at the end
// of this same file.
DEZ_TEST_GUILESS_MAIN(MarketDrawingsTest)
#include "market_drawings_test.moc"
