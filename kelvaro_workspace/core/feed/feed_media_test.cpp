/*
 * Exercises media parsing and the pass book against a test server and a clock set by hand. The
 * parsing tests need neither; the others build a Fixture, which signs a store in, fetches its book
 * and registers the media routes. Some tests feed answers straight to learn() to pin limits and
 * expiry, while others go through ensure() to check sharing, retrying and dropping of reads. Time
 * moves only when a test assigns the fixture's clock, so the margin can be checked to the
 * millisecond.
 */
#include "kelvaro_workspace/core/feed/feed_media.h"

#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const qint64 kNow = 1'800'000'000'000;

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonObject answer(const QJsonObject &media)
{
    return QJsonObject{{QStringLiteral("media"), media}};
}

// The "&" in the key is deliberate: unencoded, it would split the query of an address. The result
// is dereferenced directly, so kind and key must stay acceptable to FeedMedia::of.
FeedMedia photo(bool thumb = false)
{
    return *FeedMedia::of(QJsonObject{{QStringLiteral("kind"), QStringLiteral("image")},
                                      {QStringLiteral("key"), QStringLiteral("feed/p&1")},
                                      {QStringLiteral("thumb"), thumb}});
}

struct Fixture {
    Fixture()
    {
        // The clock is shared by the whole process and this lambda captures the fixture, so the
        // destructor has to reset it; a later now() would otherwise read a destroyed object.
        FeedMediaBook::setNow([this] { return now; });
        store.signIn();
        book = FeedMediaBook::of(store.store.get());
    }
    ~Fixture() { FeedMediaBook::setNow({}); }
    int passReads() const
    {
        int reads = 0;
        // Only requests carrying mediaPass=1 count; other reads of the same feed path are left
        // out.
        for (const LoggedRequest &request : store.server.requests(QStringLiteral("/api/kelvaro-feed")))
            reads += request.query.queryItemValue(QStringLiteral("mediaPass")) == u"1" ? 1 : 0;
        return reads;
    }

    qint64 now = kNow;
    StoreFixture store;
    // Declared after the store because its initializer uses the store's server. The photo limit of
    // 6 differs from the built-in 4, which shows whether a served limit was taken.
    MediaRoutes &routes = addMediaRoutes(store.server, [] {
        MediaRoutes r;
        r.feedPassExpiresAt = kNow + 3600000;
        r.feedLimits = QJsonObject{{QStringLiteral("photos"), 6}};
        return r;
    }());
    FeedMediaBook *book = nullptr;
};

} // namespace

class FeedMediaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itemsAreReadTolerantly()
    {
        QVERIFY(!FeedMedia::of(json(R"({"kind": "gif", "key": "k"})")));
        QVERIFY(!FeedMedia::of(json(R"({"kind": "image", "key": ""})")));
        QVERIFY(!FeedMedia::of(QJsonValue(QStringLiteral("image"))));
        // Each field has an unexpected type: the numeric key becomes text, the byte count loses
        // its fraction, the duration given as text counts as missing, and the text "true" is not a
        // boolean.
        const auto video = FeedMedia::of(json(R"({"kind": "video", "key": 42, "bytes": 10.7, "durationMs": "900", "thumb": "true"})"));
        QVERIFY(video);
        QCOMPARE(video->key, QStringLiteral("42"));
        QCOMPARE(video->bytes, 10);
        QVERIFY(!video->durationMs);
        QVERIFY(!video->thumb);
        // The bare number and the audio item are skipped without spoiling the list, and the two
        // accepted items keep their order.
        const QJsonArray list{QJsonValue(json(R"({"kind": "image", "key": "a"})")), QJsonValue(7),
                              QJsonValue(json(R"({"kind": "audio", "key": "b"})")),
                              QJsonValue(json(R"({"kind": "video", "key": "c"})"))};
        const QList<FeedMedia> read = FeedMedia::listOf(list);
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.last().key, QStringLiteral("c"));
        QVERIFY(FeedMedia::listOf(QJsonValue(json("{}"))).isEmpty());
    }

    void lengths_data()
    {
        QTest::addColumn<QJsonValue>("durationMs");
        QTest::addColumn<QString>("length");
        // A null value here makes the test leave the field out altogether, so this row covers a
        // missing duration.
        QTest::newRow("none") << QJsonValue() << "";
        QTest::newRow("zero") << QJsonValue(0) << "0:00";
        QTest::newRow("65 s") << QJsonValue(65000) << "1:05";
        QTest::newRow("over an hour") << QJsonValue(3725000) << "62:05";
    }
    void lengths()
    {
        QFETCH(QJsonValue, durationMs);
        QJsonObject item = json(R"({"kind": "video", "key": "v"})");
        if (!durationMs.isUndefined() && !durationMs.isNull())
            item.insert(QStringLiteral("durationMs"), durationMs);
        QTEST(FeedMedia::of(item)->length(), "length");
    }

    void learningTakesAPassAndItsLimits()
    {
        Fixture f;
        QSignalSpy changes(f.book, &FeedMediaBook::changed);
        // Neither map has a usable pass, so learn() returns before storing anything and the signal
        // count stays at zero.
        f.book->learn(answer(json(R"({"photos": 9})")));
        f.book->learn(answer(json(R"({"pass": "", "photos": 9})")));
        QCOMPARE(f.book->photos(), 4); // limits without a pass are ignored
        // 2.9 is truncated to 2, while the image limit given as text is not a number and falls
        // back to the built-in figure.
        f.book->learn(answer(json(R"({"pass": "p1", "photos": 2.9, "videoBytes": 0, "storyVideoMs": -5, "imageBytes": "6"})")));
        QCOMPARE(f.book->photos(), 2);
        QCOMPARE(f.book->videoBytes(), 0); // the server's word, also at or below zero
        QCOMPARE(f.book->imageBytes(), 8388608);
        QCOMPARE(f.book->storyVideoMs(), -5);
        // Without an expiry the pass lasts an hour: ready for 55 minutes.
        QCOMPARE(f.book->passExpiresAt(), kNow + 3600000);
        // The pass runs out at 3600000 and the margin is 300000. One millisecond before 3300000
        // leaves 300001, which is enough; at 3300000 exactly 300000 is left, and the comparison is
        // strict.
        f.now = kNow + 3300000 - 1;
        QVERIFY(f.book->ready());
        f.now = kNow + 3300000;
        QVERIFY(!f.book->ready());
        QCOMPARE(changes.size(), 1);
        f.book->learn(answer(QJsonObject{{QStringLiteral("pass"), QStringLiteral("p1")}, {QStringLiteral("passExpiresAt"), kNow + 400000}}));
        QCOMPARE(changes.size(), 1); // the same pass with a new expiry tells nobody
        QCOMPARE(f.book->passExpiresAt(), kNow + 400000);
        f.book->learn(answer(json(R"({"pass": "p2"})")));
        QCOMPARE(changes.size(), 2);
        // Figures beyond any whole number of 64 bits are no figures: the usual ones apply.
        f.book->learn(answer(json(R"({"pass": "p3", "passExpiresAt": 1e300, "videoBytes": -1e300})")));
        // The clock still stands at kNow + 3300000, so the fallback hour ends at kNow + 6900000:
        // it counts from the moment of learning.
        QCOMPARE(f.book->passExpiresAt(), f.now + 3600000);
        QCOMPARE(f.book->videoBytes(), 104857600);
    }

    void readinessHasAFiveMinuteMargin()
    {
        Fixture f;
        // Exactly the margin is not enough; the next answer adds one millisecond and is.
        f.book->learn(answer(QJsonObject{{QStringLiteral("pass"), QStringLiteral("p")}, {QStringLiteral("passExpiresAt"), kNow + 300000}}));
        QVERIFY(!f.book->ready());
        f.book->learn(answer(QJsonObject{{QStringLiteral("pass"), QStringLiteral("p")}, {QStringLiteral("passExpiresAt"), kNow + 300001}}));
        QVERIFY(f.book->ready());
    }

    void callersAtOnceShareOnePassRead()
    {
        Fixture f;
        // All ten calls are made before any is awaited. QCoro tasks start at once, so the first
        // call begins the read and the others find it pending.
        std::vector<QCoro::Task<>> waits;
        for (int i = 0; i < 10; ++i)
            waits.push_back(f.book->ensure());
        for (auto &wait : waits)
            runTask(std::move(wait));
        QCOMPARE(f.passReads(), 1);
        QVERIFY(f.book->ready());
        QCOMPARE(f.book->pass(), QStringLiteral("feed-pass-1"));
        QCOMPARE(f.book->photos(), 6);
        runTask(f.book->ensure());
        QCOMPARE(f.passReads(), 1); // still ready: no read
    }

    void aFailedReadChangesNothingAndMayBeTriedAgain()
    {
        Fixture f;
        // The failing reply is served once, so the second ensure() reaches the normal route. The
        // first still ends without an error and leaves no pass, and its pending slot is free for
        // the retry.
        f.store.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Down.")}}, 503));
        runTask(f.book->ensure());
        QVERIFY(!f.book->ready());
        QVERIFY(!f.book->uri(photo()));
        runTask(f.book->ensure());
        QVERIFY(f.book->ready());
    }

    void anAnswerForAnEarlierMemberIsDropped()
    {
        Fixture f;
        // The held reply keeps the read open, which gives the test time to change the member in
        // between.
        f.store.server.route(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"),
                             DoubleReply::json(answer(json(R"({"pass": "old-member"})"))).held(),
                             QUrlQuery(QStringLiteral("mediaPass=1")));
        auto reading = f.book->ensure();
        // Runs the event loop until the request has reached the server, so that the sign-in below
        // falls in the middle of the read.
        QTRY_COMPARE(f.store.server.heldCount(), 1);
        f.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        // This call also makes the book notice the new member and drop its pending read. The
        // earlier waiter keeps its own copy of the shared task, so it can still finish once the
        // reply is released.
        QCOMPARE(FeedMediaBook::of(f.store.store.get()), f.book);
        f.store.server.releaseAll();
        runTask(std::move(reading));
        QCOMPARE(f.book->pass(), QString());
    }

    void addressesCarryTheKeyAndThePass()
    {
        Fixture f;
        QVERIFY(!f.book->uri(photo()));
        // The pass ran out a millisecond ago and contains a "+", so one answer covers both expiry
        // and encoding.
        f.book->learn(answer(QJsonObject{{QStringLiteral("pass"), QStringLiteral("p+1")}, {QStringLiteral("passExpiresAt"), kNow - 1}}));
        const auto expired = f.book->uri(photo(true), true);
        QVERIFY(expired); // an expired pass still gives an address; callers ensure first
        QCOMPARE(expired->path(), QStringLiteral("/api/kelvaro-feed/media"));
        const QUrlQuery query(*expired);
        // Full decoding must give back the original key and pass, which proves that "&" and "+"
        // travelled as data.
        QCOMPARE(query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded), QStringLiteral("feed/p&1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded), QStringLiteral("p+1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("thumb")), QStringLiteral("1"));
        // A preview is requested only if the caller wants one and the media has one; each of these
        // lines lacks one half.
        QVERIFY(!QUrlQuery(*f.book->uri(photo(false), true)).hasQueryItem(QStringLiteral("thumb")));
        QVERIFY(!QUrlQuery(*f.book->uri(photo(true), false)).hasQueryItem(QStringLiteral("thumb")));
    }

    void anOwnerChangeForgetsThePass()
    {
        Fixture f;
        runTask(f.book->ensure());
        QVERIFY(f.book->ready());
        // The photo limit was 6 after the read; going back to 4 shows that the limits are
        // forgotten along with the pass, though the book object stays the same.
        f.store.store->startPreview();
        FeedMediaBook *book = FeedMediaBook::of(f.store.store.get());
        QCOMPARE(book, f.book);
        QCOMPARE(book->pass(), QString());
        QCOMPARE(book->photos(), 4);
    }
};

DEZ_TEST_MAIN(FeedMediaTest)
#include "feed_media_test.moc"
