/*
 * Checks how AcademyBook parses server items and how AcademyLibrary loads them, renews the media
 * pass and sends reading places, using the real network client against a local server double. A
 * Fixture builds a new server, API and library; a test queues answers on the double, runs the
 * library's tasks to their end with runTask, then compares the library's state with the requests
 * the double logged. An answer has to be queued before the call that fetches it. DezTime is state
 * shared by the whole process, so the fixture resets it at both ends.
 */
#include "kelvaro_workspace/core/academy/academy_library.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "testing/fake_clock.h"
#include "testing/routes/academy_routes.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Both ids are lower case with a 4 opening the third group, the digit that the version rows of
// readsItems_data vary.
const QString kId = QStringLiteral("3f2b8c1e-5d4a-4e7b-9c21-0a6d5e4f3b21");
const QString kOther = QStringLiteral("7a1c9e24-8b3f-4d62-a5e1-2c7f6b9d0e43");

// Gives an item that parses as a book, so a test can change one key and blame a refusal on that
// key alone. The media key is built from the id, so items with different ids also have different
// media.
QJsonObject item(const QString &id = kId, int pages = 12, int page = 0, qint64 readAt = 0)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), QStringLiteral("Reading the retest")},
                       {QStringLiteral("media"), QString(QStringLiteral("a/") + id)},
                       {QStringLiteral("pages"), pages},
                       {QStringLiteral("width"), 1600},
                       {QStringLiteral("height"), 900},
                       {QStringLiteral("page"), page},
                       {QStringLiteral("readAt"), QJsonValue(readAt)}};
}

// Dereferences the parse result unchecked: pass only an object that AcademyBook::from accepts,
// since reading an empty optional is undefined.
AcademyBook book(const QJsonObject &o = item())
{
    return *AcademyBook::from(o);
}

// The library on a real client over the server double's academy.
struct Fixture {
    Fixture()
    {
        // Comes first so that a clock offset observed by an earlier test cannot shift what counts
        // as fresh in this one.
        DezTime::reset();
        started = server.start();
        DezApiOptions options;
        options.origin = server.origin();
        api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                       std::move(options));
        api->setSession(validSession());
        library = std::make_unique<AcademyLibrary>(api.get(), 200);
    }
    ~Fixture() { DezTime::reset(); }
    void load() { runTask(library->load(), 10000); }
    // Loads and places use the same path, so the method is what tells a sent place from a load.
    int progressSent() const { return server.count(QStringLiteral("POST"), QStringLiteral("/api/academy")); }
    // Lists the page numbers of the sent places in the order the double logged them; a body
    // without a number under `page` would show up as 0.
    QList<int> pagesSent() const
    {
        QList<int> pages;
        for (const LoggedRequest &r : server.requests(QStringLiteral("/api/academy"))) {
            if (r.method == u"POST")
                pages.append(r.json().value(u"page").toInt());
        }
        return pages;
    }

    // The declaration order matters. Members are destroyed from the last to the first, so the
    // library goes before the API it holds by raw pointer, and the server outlives both. `routes`
    // takes a reference to `server` and so must follow it.
    FakeClock clock;
    ApiServerDouble server;
    bool started = false;
    AcademyRoutes routes{server};
    std::unique_ptr<DezApi> api;
    std::unique_ptr<AcademyLibrary> library;
};

// A global, because a Qt message handler is a plain function pointer and cannot capture a test's
// local list.
QStringList g_messages;
// Only stores the text, so nothing is printed while this handler is installed.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages.append(text);
}
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in `_data` fills the table
// for the slot it is named after, which then runs once per row.
class AcademyLibraryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A row replaces one key of item() with `value`. `field` and `read` matter only when the item
    // is kept; refused rows leave them empty and 0.
    void readsItems_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("read");
        // A book may have 1 to 200 pages. A count outside that range refuses the whole item
        // instead of being clamped.
        QTest::newRow("200 pages") << "pages" << QJsonValue(200) << true << "pages" << qint64(200);
        QTest::newRow("201 pages") << "pages" << QJsonValue(201) << false << "" << qint64(0);
        QTest::newRow("0 pages") << "pages" << QJsonValue(0) << false << "" << qint64(0);
        // Fractions are rounded, not cut: 12.5 becomes 13. Rounding halves to even would give 12.
        QTest::newRow("12.5 pages") << "pages" << QJsonValue(12.5) << true << "pages" << qint64(13);
        // Casting a double this large to a 64-bit integer is undefined in C++, so the range has to
        // be checked before the conversion.
        QTest::newRow("pages beyond 64 bits") << "pages" << QJsonValue(1e300) << false << "" << qint64(0);
        QTest::newRow("pages as text") << "pages" << QJsonValue(QStringLiteral("12")) << false << "" << qint64(0);
        QTest::newRow("width 15") << "width" << QJsonValue(15) << false << "" << qint64(0);
        QTest::newRow("width 16") << "width" << QJsonValue(16) << true << "width" << qint64(16);
        QTest::newRow("height 4097") << "height" << QJsonValue(4097) << false << "" << qint64(0);
        QTest::newRow("height 4096") << "height" << QJsonValue(4096) << true << "height" << qint64(4096);
        // Unlike the page count, a bad place never costs the reader the item: 250 is pulled back
        // to the last page, 12, and -3 up to 0.
        QTest::newRow("page beyond the book") << "page" << QJsonValue(250) << true << "page" << qint64(12);
        QTest::newRow("negative page") << "page" << QJsonValue(-3) << true << "page" << qint64(0);
        QTest::newRow("page beyond 64 bits") << "page" << QJsonValue(-1e30) << true << "page" << qint64(0);
        // 9.3e18 is just above the largest signed 64-bit value, about 9.22e18. The time then reads
        // as 0 and the item stays.
        QTest::newRow("readAt of a huge number") << "readAt" << QJsonValue(9.3e18) << true << "readAt" << qint64(0);
        QTest::newRow("audio kind") << "kind" << QJsonValue(QStringLiteral("audio")) << false << "" << qint64(0);
        // Null counts as no kind at all, so the item is a book and `video` reads 0, while an
        // unknown kind such as audio is refused.
        QTest::newRow("null kind is a book") << "kind" << QJsonValue(QJsonValue::Null) << true << "video" << qint64(0);
        QTest::newRow("blank title") << "title" << QJsonValue(QStringLiteral("   ")) << false << "" << qint64(0);
        QTest::newRow("upper-case id") << "id" << QJsonValue(kId.toUpper()) << false << "" << qint64(0);
        // Only the version digit differs from kId, so the refusal comes from that digit and not
        // from the length or the grouping.
        QTest::newRow("id version 0") << "id" << QJsonValue(QStringLiteral("3f2b8c1e-5d4a-0e7b-9c21-0a6d5e4f3b21"))
                                      << false << "" << qint64(0);
        QTest::newRow("id version 9") << "id" << QJsonValue(QStringLiteral("3f2b8c1e-5d4a-9e7b-9c21-0a6d5e4f3b21"))
                                      << false << "" << qint64(0);
        // A media key that climbs out of `a/` refuses the item.
        QTest::newRow("media outside its folder") << "media" << QJsonValue(QStringLiteral("a/../../etc/passwd-000000000000000"))
                                                  << false << "" << qint64(0);
        // In many regular expressions `$` also matches just before a final line break. This row
        // and the next hold the check to the entire string.
        QTest::newRow("id with a final line break") << "id" << QJsonValue(kId + u'\n') << false << "" << qint64(0);
        QTest::newRow("media with a final line break") << "media" << QJsonValue(QStringLiteral("a/") + kId + u'\n') << false
                                                       << "" << qint64(0);
        // Only a JSON true makes a draft. The text "true" reads as false, and the item is still
        // kept.
        QTest::newRow("draft true") << "draft" << QJsonValue(true) << true << "draft" << qint64(1);
        QTest::newRow("draft as text") << "draft" << QJsonValue(QStringLiteral("true")) << true << "draft" << qint64(0);
    }
    void readsItems()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, kept);
        QFETCH(QString, field);
        QFETCH(qint64, read);
        QJsonObject o = item();
        o.insert(key, value);
        const std::optional<AcademyBook> b = AcademyBook::from(o);
        QCOMPARE(b.has_value(), kept);
        // A refused row ends here, because there is no book whose fields could be read.
        if (!b)
            return;
        // The flags widen to 0 or 1 so that a single integer column can cover every field.
        const QHash<QString, qint64> fields{{QStringLiteral("pages"), b->pages},   {QStringLiteral("width"), b->width},
                                           {QStringLiteral("height"), b->height}, {QStringLiteral("page"), b->page},
                                           {QStringLiteral("readAt"), b->readAt}, {QStringLiteral("video"), b->video},
                                           {QStringLiteral("draft"), b->draft}};
        // QHash::value gives 0 for an unknown name, so a row that expects 0 proves something only
        // if its `field` is spelled as in the table above.
        QCOMPARE(fields.value(field), read);
    }

    // For a video, `pages` has a far higher ceiling than for a book: 14400 is accepted and 14401
    // refused. Both the book and the video limits are inclusive.
    void readsVideoLengths()
    {
        QJsonObject video = item(kId, 14400);
        video.insert(QStringLiteral("kind"), QStringLiteral("video"));
        QVERIFY(AcademyBook::from(video)->video);
        video.insert(QStringLiteral("pages"), 14401);
        QVERIFY(!AcademyBook::from(video));
        // Absent optional keys fall back to 0 and an empty text rather than refusing the item.
        QJsonObject missing = item();
        missing.remove(QStringLiteral("page"));
        missing.remove(QStringLiteral("description"));
        QCOMPARE(AcademyBook::from(missing)->page, 0);
        QCOMPARE(AcademyBook::from(missing)->description, QString());
    }

    void loadsItemsAndPass()
    {
        Fixture x;
        QVERIFY(x.started);
        // A width of 3 is under the minimum of 16, so this item is dropped while its neighbour
        // stays: two are sent and one is held.
        QJsonObject broken = item(kOther);
        broken.insert(QStringLiteral("width"), 3);
        x.routes.setBooks({item(), broken});
        int notes = 0;
        QObject::connect(x.library.get(), &AcademyLibrary::changed, [&notes] { ++notes; });
        x.load();
        QVERIFY(x.library->books());
        QCOMPARE(x.library->books()->size(), 1);
        QVERIFY(!x.library->notOpen());
        QVERIFY(!x.library->loading());
        QVERIFY(x.library->passFresh());
        // One successful load emits `changed` exactly twice. Adding or merging a signal in load()
        // breaks this count.
        QCOMPARE(notes, 2);
        // The key sits in the query as `a%2F<id>%2Fp3`. QUrl would leave a raw slash in a query as
        // it is, so the `%2F` shows that the key was encoded before it was added. book() is parsed
        // separately from the library's copy, so the address depends on the item's values and not
        // on which object is passed.
        QCOMPARE(x.library->pageUri(book(), 3).query(QUrl::FullyEncoded),
                 QStringLiteral("k=a%2F") + kId + QStringLiteral("%2Fp3&t=") + x.routes.pass());
        QVERIFY(x.library->coverUri(book()).toString(QUrl::FullyEncoded).startsWith(x.server.origin()
                                                                                    + QStringLiteral("/api/academy/media?k=")));
    }

    void keepsTheFirstItemOfAnId()
    {
        Fixture x;
        // The third item repeats kId with other numbers. The first one wins, so the count is 2 and
        // kId keeps its 12 pages.
        x.routes.setBooks({item(kId, 12, 2), item(kOther, 12, 4), item(kId, 30, 25)});
        x.load();
        QVERIFY(x.library->books());
        QCOMPARE(x.library->books()->size(), 2);
        const AcademyBook first = x.library->books()->at(0);
        QCOMPARE(first.pages, 12);
        // A place is kept per id: a second item of the id would read the first one's place.
        x.library->turned(first, 7);
        for (const AcademyBook &b : *x.library->books())
            QCOMPARE(x.library->placeOf(b), b.id == kId ? 7 : 4);
    }

    // Each row is the `media` part of an answer that arrives without a usable pass. In the last
    // row the test also replaces the list of books with a number.
    void answersWithoutAUsablePass_data()
    {
        QTest::addColumn<QJsonValue>("media");
        QTest::newRow("no expiry") << QJsonValue(QJsonObject{{QStringLiteral("pass"), QStringLiteral("p")}});
        QTest::newRow("empty pass") << QJsonValue(QJsonObject{{QStringLiteral("pass"), QString()},
                                                              {QStringLiteral("passExpiresAt"), 4e12}});
        QTest::newRow("expiry beyond 64 bits") << QJsonValue(QJsonObject{{QStringLiteral("pass"), QStringLiteral("p")},
                                                                         {QStringLiteral("passExpiresAt"), 1e300}});
        QTest::newRow("books not a list") << QJsonValue(QJsonValue::Null);
    }
    void answersWithoutAUsablePass()
    {
        QFETCH(QJsonValue, media);
        Fixture x;
        x.routes.setBooks({item()});
        x.load();
        // The first load supplied a good pass; this address records it for comparison after the
        // bad answer.
        const QString held = x.library->pageUri(book(), 1).toString();
        // Wrapping the tag in a QByteArray makes this a comparison of text; two plain char
        // pointers would be compared by address.
        x.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/academy"),
                           DoubleReply::json(QJsonObject{{QStringLiteral("books"), QTest::currentDataTag() == QByteArray("books not a list")
                                                                                       ? QJsonValue(7)
                                                                                       : QJsonValue(QJsonArray{QJsonValue(item())})},
                                                         {QStringLiteral("media"), media}}));
        x.load();
        // An answer that came through but cannot be used means "not open", which is kept apart
        // from a failed request: no error is set.
        QVERIFY(x.library->notOpen());
        QVERIFY(!x.library->error());
        // The pass held from before stays in the addresses.
        QCOMPARE(x.library->pageUri(book(), 1).toString(), held);
    }

    void failedLoadKeepsItems()
    {
        Fixture x;
        x.routes.setBooks({item()});
        x.load();
        // routeOnce replaces a single answer, so the first load succeeds and only the second one
        // fails.
        x.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/academy"),
                           DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Academy is resting.")}}, 503));
        x.load();
        // After a 503 the earlier items remain beside the error, and `loading` is cleared so that
        // another attempt can start.
        QCOMPARE(x.library->books()->size(), 1);
        QVERIFY(x.library->error());
        QVERIFY(!x.library->loading());
        QVERIFY(!x.library->notOpen());
        Fixture empty;
        // A library without an API must still finish its load with a message. books() stays unset,
        // which differs from a loaded but empty list.
        empty.library = std::make_unique<AcademyLibrary>(nullptr);
        empty.load();
        QCOMPARE(empty.library->error().value_or(QString()), QStringLiteral("The Academy could not be opened. Try again."));
        QVERIFY(!empty.library->books());
    }

    void passFreshnessFollowsTheServerClock()
    {
        Fixture x;
        // The device runs ten minutes ahead of the server that set the expiry.
        DezTime::observe(QJsonValue(double(x.clock.nowMillis() - 600000)), x.clock.now());
        QCOMPARE(DezTime::offsetMillis(), -600000);
        // Server time is the device's time minus 600000 ms. The pass expires 300001 ms after that,
        // which leaves one millisecond more than the five minutes required. Measured by the
        // device's own clock it would already have expired 299999 ms ago, so using the wrong clock
        // fails the first check.
        const qint64 serverNow = DezTime::nowMillis();
        x.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/academy"),
                           DoubleReply::json(QJsonObject{{QStringLiteral("books"), QJsonArray()},
                                                         {QStringLiteral("media"),
                                                          QJsonObject{{QStringLiteral("pass"), QStringLiteral("p")},
                                                                      {QStringLiteral("passExpiresAt"), serverNow + 300001}}}}));
        x.load();
        QVERIFY(x.library->passFresh());
        // The fake clock moves only when told to, so this single step lands exactly on the limit
        // of 300000 ms left, however long the request took.
        x.clock.advance(1);
        QVERIFY2(!x.library->passFresh(), "exactly five minutes left is not fresh");
    }

    void renewalsShareOneRequest()
    {
        Fixture x;
        x.routes.setPassLife(200000); // every pass is stale as soon as it comes
        x.load();
        QVERIFY(!x.library->passFresh());
        const int before = x.routes.passesIssued();
        // QCoro tasks start running when they are called, so the second renewal finds the first
        // one still in flight and joins it: two calls, one pass issued.
        auto first = x.library->renewPass();
        auto second = x.library->renewPass();
        // Both return false although the request succeeded, because the new pass has 200000 ms to
        // live, less than the five minutes that count as fresh.
        QCOMPARE(runTask(std::move(first), 5000), false);
        QCOMPARE(runTask(std::move(second), 5000), false);
        QCOMPARE(x.routes.passesIssued(), before + 1);
        x.routes.setPassLife(3600000);
        QVERIFY(runTask(x.library->renewPass(), 5000));
        // The pass from the line before is fresh now, so this call returns true without a request
        // and the total stays at before + 2.
        QVERIFY(runTask(x.library->renewPass(), 5000));
        QCOMPARE(x.routes.passesIssued(), before + 2);
        // The argument `true` forces a request even while the held pass is fresh.
        QVERIFY(runTask(x.library->renewPass(true), 5000));
        QCOMPARE(x.routes.passesIssued(), before + 3);
    }

    void sendsPlacesInBatches()
    {
        Fixture x;
        x.routes.setBooks({item(kId, 12, 2)});
        x.load();
        const AcademyBook b = x.library->books()->first();
        int notes = 0;
        QObject::connect(x.library.get(), &AcademyLibrary::changed, [&notes] { ++notes; });
        // Three turns that must do nothing: the place already held, a page below 1 and a page past
        // the 12th. None emits a signal.
        x.library->turned(b, 2); // the present place
        x.library->turned(b, 0);
        x.library->turned(b, 13);
        QCOMPARE(notes, 0);
        // Each real turn notifies at once, but only the last place matters to the server: three
        // signals, one request carrying page 5.
        x.library->turned(b, 3);
        x.library->turned(b, 4);
        x.library->turned(b, 5);
        QCOMPARE(notes, 3);
        QCOMPARE(x.library->placeOf(b), 5);
        // No flush has been called yet, so the library has to send this place by itself.
        QVERIFY(spinUntil([&x] { return x.progressSent() == 1; }));
        runTask(x.library->flush(), 5000); // a place still waiting to go goes now
        QCOMPARE(x.pagesSent(), QList<int>{5});
        QCOMPARE(x.routes.books().first().value(u"page").toInt(), 5);
        // Nothing is left to send, so flushing again adds no request.
        runTask(x.library->flush(), 5000);
        QCOMPARE(x.progressSent(), 1);
    }

    void keepsAPlaceTurnedDuringItsSend()
    {
        Fixture x;
        x.routes.setBooks({item()});
        x.load();
        const AcademyBook b = x.library->books()->first();
        DoubleReply held = DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        // A held reply stays open until releaseAll, which freezes the first send in mid-flight.
        held.hold = true;
        x.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/academy"), held);
        x.library->turned(b, 3);
        auto sending = x.library->flush();
        // Wait until the server has page 3. Turning to page 4 earlier could replace 3 before it
        // was sent, and the test would miss the overlap.
        QVERIFY(spinUntil([&x] { return x.server.heldCount() == 1; }));
        x.library->turned(b, 4);
        auto again = x.library->flush(); // waits for the send in flight, then sends what is left
        // Must come before the tasks are awaited, since the first flush cannot finish while its
        // reply is held.
        x.server.releaseAll();
        runTask(std::move(sending), 5000);
        runTask(std::move(again), 5000);
        // The reply for page 3 must not clear page 4, which was turned to meanwhile. The extra
        // parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(x.pagesSent(), (QList<int>{3, 4}));
    }

    // `sends` counts the requests after two flushes. A 400 or 404 drops the place, so the second
    // flush has nothing to send; a 500 keeps it for another try.
    void dropsOnlyRefusedPlaces_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("sends");
        QTest::newRow("404 is not repeated") << 404 << 1;
        QTest::newRow("400 is not repeated") << 400 << 1;
        QTest::newRow("500 is repeated") << 500 << 2;
    }
    void dropsOnlyRefusedPlaces()
    {
        QFETCH(int, status);
        QFETCH(int, sends);
        Fixture x;
        x.routes.setBooks({item()});
        x.load();
        x.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/academy"),
                           DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("No.")}}, status));
        x.library->turned(x.library->books()->first(), 3);
        runTask(x.library->flush(), 5000);
        runTask(x.library->flush(), 5000);
        QCOMPARE(x.progressSent(), sends);
    }

    void choosesTheItemToContinue()
    {
        Fixture x;
        const QString third = QStringLiteral("c5e0d7a2-1f94-4b38-8e6c-9d2a4b7f1c65");
        // kId has not been started and kOther is finished at 12 of 12, so the third item is chosen
        // although it has the oldest read time.
        x.routes.setBooks({item(kId, 12, 0, 500), item(kOther, 12, 12, 900), item(third, 12, 3, 100)});
        x.load();
        QCOMPARE(x.library->current()->id, third);
        // With equal read times, the item listed first is chosen.
        x.routes.setBooks({item(kId, 12, 4, 700), item(third, 12, 3, 700)});
        x.load();
        QCOMPARE(x.library->current()->id, kId);
        // A place turned on this device outranks an older server time.
        x.library->turned(x.library->books()->at(1), 5);
        QCOMPARE(x.library->current()->id, third);
        // What remains is one item not begun and one read to its end, so there is nothing to
        // continue.
        x.routes.setBooks({item(kId, 12, 0), item(kOther, 12, 12)});
        runTask(x.library->flush(), 5000);
        x.load();
        QVERIFY(!x.library->current());
    }

    void endsCleanly()
    {
        Fixture x;
        x.routes.setBooks({item()});
        x.load();
        const AcademyBook b = x.library->books()->first();
        x.library->turned(b, 6);
        DoubleReply late = DoubleReply::json(QJsonObject{{QStringLiteral("books"), QJsonArray()}});
        // The delay keeps the load in flight while dispose() runs, so its answer arrives at a
        // library that has already ended.
        late.delayMs = 300;
        x.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/academy"), late);
        auto loading = x.library->load();
        x.library->dispose();
        // A turn after dispose() is ignored. Only page 6, turned to before it, reaches the server.
        x.library->turned(b, 7);
        runTask(std::move(loading), 5000);
        // The late answer held an empty list. One item left and `loading` still true show that
        // nothing was changed after dispose().
        QCOMPARE(x.library->books()->size(), 1);
        QVERIFY(x.library->loading());
        QVERIFY(spinUntil([&x] { return x.progressSent() == 1; }));
        QCOMPARE(x.pagesSent(), QList<int>{6});
    }

    void neverLogsTheMediaPass()
    {
        Fixture x;
        x.routes.setBooks({item()});
        g_messages.clear();
        // The handler must be put back before any check runs: a failing QVERIFY returns at once
        // and would leave it installed for later tests.
        const QtMessageHandler earlier = qInstallMessageHandler(keepMessage);
        x.load();
        const AcademyBook b = x.library->books()->first();
        x.library->pageUri(b, 1);
        x.library->videoUri(b);
        runTask(x.library->renewPass(true), 5000);
        // A failed send takes the error path as well, where a message is more likely to be
        // written.
        x.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/academy"),
                           DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("No.")}}, 500));
        x.library->turned(b, 2);
        runTask(x.library->flush(), 5000);
        qInstallMessageHandler(earlier);
        // The search proves something only as long as the passes of the double contain the text
        // `pass-`.
        for (const QString &message : std::as_const(g_messages))
            QVERIFY2(!message.contains(QStringLiteral("pass-")), qPrintable(message));
    }
};

// Timers and network replies need a running event loop. The moc include that follows is required
// because the Q_OBJECT class is defined in this .cpp.
DEZ_TEST_GUILESS_MAIN(AcademyLibraryTest)
#include "academy_library_test.moc"
