/*
 * Runs a real store against a local test server, a fake vault and fake preferences, and checks
 * what it sends, what it holds afterwards and how often it notifies. Most tests sign in through
 * StoreFixture, prepare the server's answers, run a save or load to its end and compare requests
 * with resources. Where the order of events matters, a request or cache write is held back, the
 * session is changed meanwhile, and the held work is then released. The preview tests also check
 * that no request leaves at all.
 */
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/research_cache.h"

#include "testing/routes/document_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kPut = QStringLiteral("PUT");
const QString kGet = QStringLiteral("GET");
const QString kDocuments = QStringLiteral("/api/workspace");
const QString kJournal = QStringLiteral("/api/journal");
// The sentences are written out again because the store keeps its own in an unnamed namespace. A
// change of wording there has to be repeated here.
const QString kSessionChanged = QStringLiteral("Your session changed. Reopen the workspace.");
const QString kRulesChanged = QStringLiteral(
    "Saved rules changed in another session. Your draft is kept. Reopen the latest rules before saving.");
const QString kTooLarge =
    QStringLiteral("Chart layouts are too large to sync. Remove an older layout or reduce its drawings first.");

// Runs the task to its end and returns the API error it failed with, or nothing if it succeeded.
// An exception of another type passes through and fails the test.
std::optional<DezApiError> refusalOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const DezApiError &error) {
        return error;
    }
    return std::nullopt;
}

// The same for a task started earlier, whose exception was stored. Call finish() first, so that
// the outcome is known; rethrowing is the way to get at the type behind an exception pointer.
std::optional<DezApiError> refusalOf(const RunningTask &task)
{
    if (!task.failure())
        return std::nullopt;
    try {
        std::rethrow_exception(task.failure());
    } catch (const DezApiError &error) {
        return error;
    }
    return std::nullopt;
}

// The body of a save and the data held for a document have this same shape, so the helper serves
// to check both.
QJsonObject doc(qint64 revision, const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("revision"), revision}, {QStringLiteral("value"), value}};
}

QJsonObject named(const QString &name, const QJsonValue &value)
{
    return QJsonObject{{name, value}};
}

// What a member who never saved "preferences" starts from, with the given entries replaced.
QJsonObject preferenceDefaults(const QJsonObject &replaced = {})
{
    QJsonObject defaults{
        {QStringLiteral("instrument"), QStringLiteral("XAU_USD")}, {QStringLiteral("timeframe"), QStringLiteral("M5")},
        {QStringLiteral("kelvaro"), QJsonObject()},                {QStringLiteral("velmora"), QJsonObject()},
        {QStringLiteral("strategy"), QJsonObject()},               {QStringLiteral("darevid"), QJsonObject()},
        {QStringLiteral("toolkit"), QJsonObject()},                {QStringLiteral("oscillator"), QJsonObject()},
        {QStringLiteral("sideway"), QJsonObject()},                {QStringLiteral("darevidStrategy"), QJsonObject()},
        {QStringLiteral("darevidOnChart"), false},                 {QStringLiteral("darevidEnabled"), false},
        {QStringLiteral("toolkitOnChart"), false},                 {QStringLiteral("toolkitEnabled"), false},
        {QStringLiteral("oscillatorOnChart"), false},              {QStringLiteral("oscillatorEnabled"), false},
        {QStringLiteral("sidewayOnChart"), false},                 {QStringLiteral("sidewayEnabled"), false},
    };
    // Inserting under an existing name overwrites it, so a row lists only what differs from the
    // plain defaults.
    for (auto it = replaced.begin(); it != replaced.end(); ++it)
        defaults.insert(it.key(), it.value());
    return defaults;
}

// Signs in with a chosen presentation config, the source from which the store builds the defaults
// of unsaved preferences.
void signInWith(StoreFixture &f, const QJsonObject &config)
{
    const QJsonObject member{{QStringLiteral("id"), QStringLiteral("m1")}};
    runTask(f.store->attachPresentationSession(config, member, QString(), validSession()));
}

// Lets a waiting write go on.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// A research cache that records what it is asked to keep, and can fail or wait.
class RecordingCache : public ResearchCache {
public:
    // Notes the owner and market of each write and ignores the report. The switches are read as
    // the write runs: holding once on entry, failing only after any wait.
    QCoro::Task<> write(QString owner, QString market, QString, QJsonObject, QJsonObject, JsonNumberTokens) override
    {
        if (holding) {
            // Counted before the wait begins, so a test can spin until a write has really arrived.
            // The count is never lowered.
            ++waiting;
            // Clearing the holding switch does not wake a write that already waits here; only the
            // signal does.
            co_await qCoro(&gate, &Gate::opened);
        }
        if (failing)
            throw ResearchCacheError(ResearchCache::kTooLargeSentence);
        written.append(owner + u':' + market);
    }

    // Entries read "owner:market", in the order in which the writes were completed.
    QStringList written;
    bool failing = false;
    bool holding = false;
    int waiting = 0;
    Gate gate;
};
} // namespace

class DezStoreDocumentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void documentValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("revision"); // -1: never loaded
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<QJsonObject>("expected");

        const QJsonObject noConfig;
        // Nothing is loaded in this row, so the store has no data for the key and answers with an
        // empty object.
        QTest::newRow("workspace before any load") << QStringLiteral("workspace") << qint64(-1) << QJsonValue()
                                                   << noConfig << QJsonObject();
        QTest::newRow("preferences never saved") << QStringLiteral("preferences") << qint64(0)
                                                 << QJsonValue(QJsonValue::Null) << noConfig << preferenceDefaults();
        // The preset replaces instrument and timeframe, and "kelvaro" is taken over as it stands.
        // "toolkit" is text instead of a map, so the expected defaults keep an empty object for
        // it.
        const QJsonObject config{
            {QStringLiteral("tressaneDefaultPreset"),
             QJsonObject{{QStringLiteral("instrument"), QStringLiteral("EUR_USD")}, {QStringLiteral("timeframe"), QStringLiteral("H1")}}},
            {QStringLiteral("kelvaro"), named(QStringLiteral("length"), 14)},
            {QStringLiteral("toolkit"), QStringLiteral("not a map")},
        };
        QTest::newRow("preferences never saved, with a preset")
            << QStringLiteral("preferences") << qint64(0) << QJsonValue(QJsonValue::Null) << config
            << preferenceDefaults(QJsonObject{{QStringLiteral("instrument"), QStringLiteral("EUR_USD")},
                                              {QStringLiteral("timeframe"), QStringLiteral("H1")},
                                              {QStringLiteral("kelvaro"), named(QStringLiteral("length"), 14)}});
        QTest::newRow("preferences saved") << QStringLiteral("preferences") << qint64(1)
                                           << QJsonValue(named(QStringLiteral("instrument"), QStringLiteral("GBP_USD")))
                                           << config << named(QStringLiteral("instrument"), QStringLiteral("GBP_USD"));
        // A null value at revision 3 was saved on purpose as far as the store can tell, so it must
        // not bring the defaults back.
        QTest::newRow("preferences saved as null") << QStringLiteral("preferences") << qint64(3)
                                                   << QJsonValue(QJsonValue::Null) << config << QJsonObject();
        // A list is valid JSON but no map; the reader gets an empty object instead of an error.
        QTest::newRow("value not a map") << QStringLiteral("chart-settings") << qint64(2)
                                         << QJsonValue(QJsonArray{1, 2}) << noConfig << QJsonObject();
    }

    void documentValues()
    {
        QFETCH(QString, key);
        QFETCH(qint64, revision);
        QFETCH(QJsonValue, value);
        QFETCH(QJsonObject, config);
        QFETCH(QJsonObject, expected);

        StoreFixture f;
        QVERIFY(f.started);
        DocumentRoutes documents(f.server);
        // The config has to be in place before document() is called, as the defaults are built
        // from it on reading.
        signInWith(f, config);
        // Three cases: -1 skips the load, 0 loads a document the server was never given, and a
        // higher number puts the value on the server first.
        if (revision >= 0) {
            if (revision > 0)
                documents.set(key, revision, value);
            runTask(f.store->loadDocument(key));
            const QList<LoggedRequest> reads = f.server.requests(kDocuments);
            QCOMPARE(reads.size(), 1);
            // The server sees the bare key; the "doc:" prefix belongs to the store's table alone.
            QCOMPARE(reads.first().query.queryItemValue(QStringLiteral("key")), key);
        }
        QCOMPARE(f.store->document(key), expected);
        // Reading a document enters its key in the table even when it was never loaded.
        QCOMPARE(f.store->resourceKeys().last(), QStringLiteral("doc:") + key);
    }

    // Two saves started together must leave one after the other, each on the revision its
    // predecessor produced. If both went out on 4, the second would conflict with the first.
    void savesOfOneKeyFollowEachOther()
    {
        StoreFixture f;
        QVERIFY(f.started);
        DocumentRoutes documents(f.server);
        f.signIn();
        documents.set(QStringLiteral("chart-settings"), 4, named(QStringLiteral("grid"), 0));
        runTask(f.store->loadDocument(QStringLiteral("chart-settings")));

        // Both tasks are started before either is finished, so the second really has to queue.
        RunningTask first(f.store->saveDocument(QStringLiteral("chart-settings"), named(QStringLiteral("grid"), 1)));
        RunningTask second(f.store->saveDocument(QStringLiteral("chart-settings"), named(QStringLiteral("grid"), 2)));
        QVERIFY(first.finish());
        QVERIFY(second.finish());
        QVERIFY(!first.failure());
        QVERIFY(!second.failure());

        // The second went out on the revision the first one's answer gave.
        const QList<LoggedRequest> saves = f.server.requests(kDocuments).mid(1);
        QCOMPARE(saves.size(), 2);
        QCOMPARE(saves[0].json(), doc(4, named(QStringLiteral("grid"), 1)));
        QCOMPARE(saves[1].json(), doc(5, named(QStringLiteral("grid"), 2)));
        // Two accepted saves took the server from 4 over 5 to 6.
        QCOMPARE(documents.revision(QStringLiteral("chart-settings")), 6);
        // The resource holds the last answer with the value that was sent.
        const auto held = f.store->resource(QStringLiteral("doc:chart-settings"));
        QCOMPARE(held->data()->value(QStringLiteral("revision")).toInteger(), 6);
        QCOMPARE(f.store->document(QStringLiteral("chart-settings")), named(QStringLiteral("grid"), 2));
        QVERIFY(held->loadedAt());
    }

    void failedSaveKeepsTheHeldDocument_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("changed in another session") << 409;
        QTest::newRow("server failure") << 500;
    }

    // A refused save must leave no trace in the store: same data, no notification, no reload of
    // its own. The second half shows that the failure does not block the chain for the key.
    void failedSaveKeepsTheHeldDocument()
    {
        QFETCH(int, status);
        StoreFixture f;
        QVERIFY(f.started);
        DocumentRoutes documents(f.server);
        f.signIn();
        documents.set(QStringLiteral("preferences"), 4, named(QStringLiteral("risk"), 1));
        runTask(f.store->loadDocument(QStringLiteral("preferences")));
        QString sentence = DocumentRoutes::kConflict;
        if (status == 409) {
            // The server moves on to 5 while the store still holds 4, so the save goes out on an
            // outdated revision.
            documents.set(QStringLiteral("preferences"), 5, named(QStringLiteral("risk"), 3));
        } else {
            sentence = QStringLiteral("The workspace could not be saved.");
            // The failing answer serves a single request, so the retry further down reaches the
            // ordinary route again.
            f.server.routeOnce(kPut, kDocuments, DoubleReply::json(named(QStringLiteral("error"), sentence), status));
        }
        const int told = f.notifications;

        const auto refused = refusalOf(f.store->saveDocument(QStringLiteral("preferences"), named(QStringLiteral("risk"), 2)));
        QVERIFY(refused);
        QCOMPARE(refused->status(), status);
        QCOMPARE(refused->message(), sentence);
        // Revision 4 and the old value are still held, although the refused save carried a risk of
        // 2.
        QCOMPARE(f.store->resource(QStringLiteral("doc:preferences"))->data(), std::optional(doc(4, named(QStringLiteral("risk"), 1))));
        QCOMPARE(f.server.count(kGet, kDocuments), 1); // the store reloads nothing itself
        QCOMPARE(f.notifications, told);

        // A screen that retries reloads, applies its edit to the fresh document and saves again
        // on the same chain.
        runTask(f.store->loadDocument(QStringLiteral("preferences"), true));
        QJsonObject edited = f.store->document(QStringLiteral("preferences"));
        edited.insert(QStringLiteral("risk"), 2);
        runTask(f.store->saveDocument(QStringLiteral("preferences"), edited));
        // Server and store agree on the edited value, so the retry was accepted.
        QCOMPARE(documents.value(QStringLiteral("preferences")), QJsonValue(edited));
        QCOMPARE(f.store->document(QStringLiteral("preferences")), edited);
    }

    // The bound counts UTF-8 bytes of the compact text and is itself still allowed, so the rows
    // sit exactly on it and one byte above.
    void workspaceSizeBound_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("sent");
        // {"a":"...","version":1} adds 20 bytes to the text.
        const qsizetype fits = DezStore::kMostWorkspaceBytes - 20;
        // With the 20 bytes around it, this text comes to the bound exactly.
        QTest::newRow("exactly the bound") << QString(fits, u'x') << true;
        QTest::newRow("one byte over") << QString(fits + 1, u'x') << false;
        // The accented letter is one character but two bytes: fits - 2 plus 2 is fits again.
        QTest::newRow("two-byte letter at the bound") << QString(fits - 2, u'x') + QStringLiteral("\u00e9") << true;
        // Here the text has only as many characters as would fit, yet fits - 1 plus 2 bytes is one
        // too many. A count of characters would let it pass.
        QTest::newRow("two-byte letter one byte over") << QString(fits - 1, u'x') + QStringLiteral("\u00e9") << false;
    }

    void workspaceSizeBound()
    {
        QFETCH(QString, layout);
        QFETCH(bool, sent);
        StoreFixture f;
        QVERIFY(f.started);
        DocumentRoutes documents(f.server);
        f.signIn();
        const QJsonObject value = named(QStringLiteral("a"), layout);

        const auto refused = refusalOf(f.store->saveDocument(QStringLiteral("workspace"), value));
        if (sent) {
            QVERIFY(!refused);
            const QList<LoggedRequest> saves = f.server.requests(kDocuments);
            QCOMPARE(saves.size(), 1);
            // Nothing was loaded before, so the save goes out on revision 0.
            QCOMPARE(saves.first().json(), doc(0, value)); // without the measured "version"
        } else {
            QVERIFY(refused);
            QCOMPARE(refused->status(), 413);
            QCOMPARE(refused->message(), kTooLarge);
            // The refusal comes from the store itself, before any request.
            QCOMPARE(f.server.count(kPut, kDocuments), 0);
        }
    }

    // The store compares the expected revision with the one it holds, not with the server's. An
    // undefined "held" means that the store has no data for the key, which counts as 0.
    void expectedRevision_data()
    {
        QTest::addColumn<QJsonValue>("held");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("sent");
        QTest::newRow("saved in another session") << QJsonValue(6) << qint64(5) << false;
        QTest::newRow("the edited revision") << QJsonValue(6) << qint64(6) << true;
        // The held 6.7 is cut to 6, so an expected 6 matches and 6 is what gets sent.
        QTest::newRow("held revision truncated") << QJsonValue(6.7) << qint64(6) << true;
        QTest::newRow("nothing held") << QJsonValue(QJsonValue::Undefined) << qint64(0) << true;
        QTest::newRow("nothing held, edited elsewhere") << QJsonValue(QJsonValue::Undefined) << qint64(1) << false;
    }

    void expectedRevision()
    {
        QFETCH(QJsonValue, held);
        QFETCH(qint64, expected);
        QFETCH(bool, sent);
        StoreFixture f;
        QVERIFY(f.started);
        DocumentRoutes documents(f.server);
        f.signIn();
        if (!held.isUndefined()) {
            // Puts the revision straight into the store without a load, so a save is the first
            // request the server sees.
            f.store->updateResource(QStringLiteral("doc:preferences"),
                                    QJsonObject{{QStringLiteral("revision"), held}, {QStringLiteral("value"), QJsonObject()}});
            // The server has to stand at 6 as well, or it would refuse the saves that are meant to
            // go through.
            documents.set(QStringLiteral("preferences"), 6, QJsonObject());
        }

        const auto refused = refusalOf(
            f.store->saveDocument(QStringLiteral("preferences"), named(QStringLiteral("risk"), 2), expected));
        if (sent) {
            QVERIFY(!refused);
            // The body carries the revision as a whole number, also where 6.7 was held.
            QCOMPARE(f.server.requests(kDocuments).first().json().value(QStringLiteral("revision")), QJsonValue(expected));
        } else {
            QVERIFY(refused);
            QCOMPARE(refused->status(), 409);
            // This is the store's own sentence and not the server's conflict message, which
            // together with the missing PUT shows where the refusal came from.
            QCOMPARE(refused->message(), kRulesChanged);
            QCOMPARE(f.server.count(kPut, kDocuments), 0);
        }
    }

    // Covers both places where a save can meet a sign-out. The one already at the server ends
    // without an error and without storing its answer; the one still queued fails, as it was never
    // sent.
    void saveAnsweringAfterSignOut()
    {
        StoreFixture f;
        QVERIFY(f.started);
        DocumentRoutes documents(f.server);
        f.signIn();
        documents.set(QStringLiteral("workspace"), 2, named(QStringLiteral("layouts"), 1));
        runTask(f.store->loadDocument(QStringLiteral("workspace")));
        // Keeps hold of the resource from before the sign-out, so that a late write into it would
        // be noticed.
        const auto before = f.store->resource(QStringLiteral("doc:workspace"));
        const std::optional<QJsonObject> held = before->data();

        documents.holdSaves(true);
        RunningTask sending(f.store->saveDocument(QStringLiteral("workspace"), named(QStringLiteral("layouts"), 2)));
        RunningTask queued(f.store->saveDocument(QStringLiteral("workspace"), named(QStringLiteral("layouts"), 3)));
        // One held request, not two: the second save waits in the chain until the first is done.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        runTask(f.store->clearSession());
        // Counted after the sign-out, which may notify on its own. From here on neither save may.
        const int told = f.notifications;
        f.server.releaseAll();

        QVERIFY(sending.finish());
        QVERIFY(!sending.failure()); // completes quietly
        QCOMPARE(before->data(), held);
        // The table of the ended session is gone, and the late answer has not brought the document
        // back.
        QVERIFY(!f.store->resource(QStringLiteral("doc:workspace"))->data());
        QVERIFY(queued.finish());
        const auto refused = refusalOf(queued);
        QVERIFY(refused);
        QCOMPARE(refused->message(), kSessionChanged);
        QCOMPARE(refused->status(), 0);
        // Only the first save ever reached the server.
        QCOMPARE(f.server.count(kPut, kDocuments), 1);
        QCOMPARE(f.notifications, told);
    }

    void expiredSessionSignsTheStoreOut_data()
    {
        QTest::addColumn<bool>("reflection");
        QTest::newRow("document save") << false;
        QTest::newRow("journal reflection") << true;
    }

    // A 401 on either kind of save has to sign the store out and still reach the caller with the
    // server's own message.
    void expiredSessionSignsTheStoreOut()
    {
        QFETCH(bool, reflection);
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        const DoubleReply expired = DoubleReply::json(named(QStringLiteral("error"), QStringLiteral("Session expired.")), 401);
        f.server.route(kPut, kDocuments, expired);
        f.server.route(QStringLiteral("POST"), kJournal, expired);

        const auto refused = refusalOf(
            reflection ? f.store->saveReflection(QJsonObject{{QStringLiteral("id"), QStringLiteral("e1")}})
                       : f.store->saveDocument(QStringLiteral("preferences"), QJsonObject()));
        QVERIFY(refused);
        QCOMPARE(refused->status(), 401);
        QCOMPARE(refused->message(), QStringLiteral("Session expired."));
        QVERIFY(!f.store->signedIn());
        // The stored session is cleared once, not again on the way out.
        QCOMPARE(f.vault->clears, 1);
        // A refused reflection throws before the reload, so the journal is not requested.
        QCOMPARE(f.server.count(kGet, kJournal), 0);
    }

    // The preview goes through the same revision check as a real save: 2 is held and 2 expected,
    // so it passes and 3 is held afterwards.
    void previewSaveCountsTheRevision()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.store->startPreview();
        f.store->updateResource(QStringLiteral("doc:chart-settings"), doc(2, named(QStringLiteral("grid"), 1)));
        const int told = f.notifications;
        runTask(f.store->saveDocument(QStringLiteral("chart-settings"), named(QStringLiteral("grid"), 2), 2));
        QCOMPARE(f.store->resource(QStringLiteral("doc:chart-settings"))->data(), std::optional(doc(3, named(QStringLiteral("grid"), 2))));
        QCOMPARE(f.notifications, told + 1);
        // Neither the start of the preview nor the save may contact the server.
        QVERIFY(f.server.requests().isEmpty());
    }

    void previewReflection_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("ids");
        // The sample journal holds a single entry, "preview-note". Saving under that id leaves one
        // entry, and any other id puts a second one in front.
        QTest::newRow("replaces the entry of its id") << QStringLiteral("preview-note") << QStringList{QStringLiteral("preview-note")};
        QTest::newRow("a new entry goes first")
            << QStringLiteral("n2") << QStringList{QStringLiteral("n2"), QStringLiteral("preview-note")};
    }

    void previewReflection()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, ids);
        FakeClock clock;
        StoreFixture f;
        QVERIFY(f.started);
        f.store->startPreview();
        const int told = f.notifications;
        const QJsonObject entry{{QStringLiteral("id"), id}, {QStringLiteral("note"), QStringLiteral("Kept my stop.")},
                                {QStringLiteral("revision"), 4}};
        runTask(f.store->saveReflection(entry));

        // No journal was loaded before, so the save itself had to fetch the sample data before
        // adding to it.
        const QJsonObject journal = *f.store->resource(QStringLiteral("journal"))->data();
        // The journal is rebuilt from its entries alone, and no other field is carried over.
        QCOMPARE(journal.keys(), QStringList{QStringLiteral("entries")});
        const QList<QJsonObject> entries = objects(journal.value(QStringLiteral("entries")));
        QStringList shown;
        for (const QJsonObject &e : entries)
            shown.append(e.value(QStringLiteral("id")).toString());
        QCOMPARE(shown, ids);
        QCOMPARE(entries.first().value(QStringLiteral("note")), QJsonValue(QStringLiteral("Kept my stop.")));
        // The entry came in with revision 4, and the preview counts it up as a server would.
        QCOMPARE(entries.first().value(QStringLiteral("revision")), QJsonValue(5));
        // The time is taken from the fake clock, which makes an exact comparison possible.
        QCOMPARE(entries.first().value(QStringLiteral("updatedAt")), QJsonValue(clock.nowMillis()));
        QCOMPARE(f.notifications, told + 1);
        QVERIFY(f.server.requests().isEmpty());
    }

    void reflectionReloadsTheJournal_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("kept") << 200;
        QTest::newRow("refused") << 500;
    }

    // The journal shown after a save comes from a second request and not from the answer to the
    // POST. After a refusal that second request must not happen.
    void reflectionReloadsTheJournal()
    {
        QFETCH(int, status);
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        const QJsonObject journal{{QStringLiteral("entries"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("e1")},
                                                                                     {QStringLiteral("revision"), 2}}}}};
        f.server.route(kGet, kJournal, DoubleReply::json(journal));
        // Both rows get the same body. With status 200 its "error" text has no effect, as the
        // store does not read the answer.
        f.server.route(QStringLiteral("POST"), kJournal,
                       DoubleReply::json(named(QStringLiteral("error"), QStringLiteral("The note was not saved.")), status));
        const QJsonObject entry{{QStringLiteral("id"), QStringLiteral("e1")}, {QStringLiteral("revision"), 1}};

        const auto refused = refusalOf(f.store->saveReflection(entry));
        // The entry is sent as given. Its revision stays 1, whereas the preview would have counted
        // it up.
        QCOMPARE(f.server.requests(kJournal).first().json(), entry);
        if (status == 200) {
            QVERIFY(!refused);
            QCOMPARE(f.server.count(kGet, kJournal), 1);
            // The store now holds the server's journal with the entry at revision 2, not the entry
            // that was posted.
            QCOMPARE(f.store->resource(QStringLiteral("journal"))->data(), std::optional(journal));
        } else {
            QVERIFY(refused);
            QCOMPARE(refused->message(), QStringLiteral("The note was not saved."));
            QCOMPARE(f.server.count(kGet, kJournal), 0);
        }
    }

    void researchViewLivesInTheMemberPreferences()
    {
        StoreFixture f;
        const QJsonObject view{{QStringLiteral("market"), QStringLiteral("XAU_USD")}};
        // Ignored without an error, and the check of the write count below shows that nothing was
        // queued for the device either.
        f.store->saveResearchView(view); // no owner: nothing to keep it under
        QCOMPARE(f.store->researchView(), QJsonObject());
        QCOMPARE(f.preferences->writes, 0);

        // The member's stored research view is text instead of a map, so it has to read as empty.
        // "theme" stands for settings that saving the view must leave alone.
        const QJsonObject saved{{QStringLiteral("members"),
                                 QJsonObject{{QStringLiteral("m1"), QJsonObject{{QStringLiteral("research"), QStringLiteral("not a map")},
                                                                                {QStringLiteral("theme"), 2}}}}}};
        f.signIn(QString(), saved);
        QCOMPARE(f.store->researchView(), QJsonObject());
        const int told = f.notifications;
        f.store->saveResearchView(view);
        QCOMPARE(f.store->researchView(), view);
        QCOMPARE(f.notifications, told);
        // The write to the device follows a little later, so the test waits for it; the view
        // itself could be read back at once.
        QVERIFY(spinUntil([&] { return f.preferences->writes == 1; }));
        const QJsonObject entry = object(object(f.preferences->stored.value(QStringLiteral("members"))).value(QStringLiteral("m1")));
        QCOMPARE(entry.value(QStringLiteral("research")), QJsonValue(view));
        QCOMPARE(entry.value(QStringLiteral("theme")), QJsonValue(2)); // the rest of the entry stays
    }

    // Report writes share one chain, and each belongs to the owner and session of the moment it
    // was asked for. The steps build on one another through the same store and cache, so their
    // order matters.
    void researchWritesTakeTurns()
    {
        auto cache = std::make_shared<RecordingCache>();
        DezApiOptions options;
        options.origin = QStringLiteral("http://127.0.0.1:9"); // never asked: the cache is all this test uses
        options.tradingVault = std::make_shared<MemoryVault>();
        auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), options);
        TestStore store(std::move(api), std::make_shared<MemoryDevicePreferences>(), cache);
        const QJsonObject result{{QStringLiteral("count"), 3}, {QStringLiteral("report"), QJsonObject()}};

        // Without a signed-in member the report is dropped and the call still succeeds.
        runTask(store.saveResearch(QStringLiteral("XAU_USD"), QStringLiteral("M5"), {}, result));
        QVERIFY(cache->written.isEmpty()); // no owner

        store.signIn(named(QStringLiteral("id"), QStringLiteral("m1")));
        cache->failing = true;
        // The cache's error reaches the caller. The writes that follow show that a failed one does
        // not block the chain.
        QVERIFY_THROWS_EXCEPTION(ResearchCacheError,
                                 runTask(store.saveResearch(QStringLiteral("XAU_USD"), QStringLiteral("M5"), {}, result)));
        cache->failing = false;

        // A write queued behind a running one is dropped when the session changes before its turn.
        cache->holding = true;
        // The two writes are for different markets and still take turns, so just one of them can
        // be waiting in the cache.
        RunningTask running(store.saveResearch(QStringLiteral("EUR_USD"), QStringLiteral("M5"), {}, result));
        RunningTask queued(store.saveResearch(QStringLiteral("GBP_USD"), QStringLiteral("M5"), {}, result));
        QVERIFY(spinUntil([&] { return cache->waiting == 1; }));
        // The new sign-in comes while the first write is inside the cache and the second has not
        // had its turn.
        store.signIn(named(QStringLiteral("id"), QStringLiteral("m2")));
        // Switched off before the signal, so that writes after this one run straight through.
        cache->holding = false;
        Q_EMIT cache->gate.opened();
        QVERIFY(running.finish());
        QVERIFY(queued.finish());
        QVERIFY(!queued.failure());
        // The running write had passed its session check and is kept under m1, the owner when it
        // was asked for. The queued one is missing, and it did not turn up under m2.
        QCOMPARE(cache->written, QStringList{QStringLiteral("m1:EUR_USD")});

        // The chain goes on working for the new member after a dropped write.
        runTask(store.saveResearch(QStringLiteral("XAU_USD"), QStringLiteral("H1"), {}, result));
        QCOMPARE(cache->written.last(), QStringLiteral("m2:XAU_USD"));
    }
};

// Gate and the test class declare Q_OBJECT in this source file, so the moc output has to be
// included at its end, after both are defined.
DEZ_TEST_GUILESS_MAIN(DezStoreDocumentsTest)
#include "dez_store_documents_test.moc"
