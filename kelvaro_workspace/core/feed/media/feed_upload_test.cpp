/*
 * Drives uploadFeedMedia against a local server double and checks the requests it makes, the
 * storage key it gives and the sentence it fails with. Each upload test builds a Fixture, whose
 * routes plan parts of 10 bytes unless the test puts its own replies in front of them. The tests
 * then read the double's request log: POST bodies for begin and complete, PUT counts for the
 * parts. The last test needs no server, as it looks at FeedPicked::preview alone.
 */
#include "kelvaro_workspace/core/feed/media/feed_upload.h"

#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "testing/failure_sentence.h"
#include "testing/routes/api_routes.h"
#include "testing/routes/feed_upload_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Begin, the parts and complete share this path, so the helpers and routes below tell them apart
// by method, and parts by the "part" query item.
const QString kPath = QStringLiteral("/api/kelvaro-feed/media");

ChatOutgoing photo(qint64 size, bool thumb = false)
{
    ChatOutgoing outgoing;
    outgoing.kind = QStringLiteral("image");
    outgoing.name = QStringLiteral("desk.jpg");
    outgoing.mime = QStringLiteral("image/jpeg");
    outgoing.bytes.resize(size);
    // A running alphabet makes the parts differ, so a lost, repeated or swapped one shows when the
    // stored bytes are compared. 25 bytes in parts of 10 give a to j, k to t and u to y.
    for (qint64 i = 0; i < size; ++i)
        outgoing.bytes[i] = char('a' + i % 26);
    outgoing.width = 1200;
    outgoing.height = 800;
    if (thumb)
        outgoing.thumb = QByteArray("small");
    return outgoing;
}

// One server double with its own client and storage, built anew wherever a test needs clean
// counts. Members are destroyed in reverse order, so api goes before the server and the routes.
struct Fixture {
    Fixture()
    {
        QVERIFY(server.start());
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = std::make_shared<MemoryVault>();
        options.limits.uploadHeadersMs = 1500; // a held part counts as unanswered
        api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                       std::move(options));
        api->setSession(validSession());
        // With 10 bytes a part, the sizes in the tests read directly as part counts: 25 bytes are
        // three parts, 45 are five.
        routes.partBytes = 10;
        // Finished files land in this fixture's media, where the tests look them up by storage
        // key.
        routes.media = &media;
        uploads = &addFeedUploadRoutes(server, routes);
    }
    QString upload(const ChatOutgoing &outgoing, FeedUploadOptions options = {}, const QString &use = QStringLiteral("post"))
    {
        // The coroutine gets a bare pointer to api, which holds because runTask hands back the key
        // before the fixture can go away.
        return runTask(uploadFeedMedia(api.get(), outgoing, use, std::move(options)));
    }
    QString failure(const ChatOutgoing &outgoing, FeedUploadOptions options = {})
    {
        // The options are moved into the one upload this makes; the key is dropped, since just the
        // sentence of the DezApiError matters.
        return failureSentence<DezApiError>([&] { upload(outgoing, std::move(options)); });
    }
    // Counts each PUT that reached the server, so repeated attempts and the thumbnail count as
    // well as the file's parts.
    int puts() const { return server.count(QStringLiteral("PUT"), kPath); }
    // Bodies in the order they were logged: begin comes first, and after a full upload complete
    // comes last.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &request : server.requests(kPath))
            if (request.method == u"POST")
                bodies.append(request.json());
        return bodies;
    }

    ApiServerDouble server;
    MediaRoutes media;
    FeedUploadRoutes routes;
    FeedUploadRoutes *uploads = nullptr;
    std::unique_ptr<DezApi> api;
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. The class is declared in a .cpp, so its moc output has to be included at
// the end.
class FeedUploadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Progress after part n is n / (parts + 1), which keeps the last step for complete. 25 bytes
    // give 1/4, 2/4, 3/4 and then 1.0. The row of exactly 10 bytes guards the rounding: 10 / 10
    // with no remainder is one part, with no empty second one.
    void partsCarryTheWholeFile_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<double>>("progress");
        QTest::newRow("one part") << 7LL << QList<double>{0.5, 1.0};
        QTest::newRow("exactly one part") << 10LL << QList<double>{0.5, 1.0};
        QTest::newRow("three parts, the last short") << 25LL << QList<double>{0.25, 0.5, 0.75, 1.0};
    }
    void partsCarryTheWholeFile()
    {
        QFETCH(qint64, size);
        QFETCH(QList<double>, progress);
        Fixture f;
        QList<double> heard;
        FeedUploadOptions options;
        options.onProgress = [&heard](double share) { heard.append(share); };
        const ChatOutgoing outgoing = photo(size);
        const QString key = f.upload(outgoing, options, QStringLiteral("story"));
        QCOMPARE(key, f.uploads->stored.constLast());
        QCOMPARE(f.media.feedFiles.value(key).bytes, outgoing.bytes);
        QCOMPARE(heard, progress);

        const QJsonObject begin = f.posts().constFirst();
        QCOMPARE(begin.value(u"use").toString(), QStringLiteral("story"));
        QCOMPARE(begin.value(u"kind").toString(), QStringLiteral("image"));
        QCOMPARE(begin.value(u"bytes").toInteger(), size);
        QCOMPARE(begin.value(u"width").toInteger(), 1200);
        // A photo has no duration, and an unset value is left out of begin altogether.
        QVERIFY(!begin.contains(u"durationMs"));
        QVERIFY(!begin.contains(u"thumb")); // no thumbnail, none offered
        const QJsonObject complete = f.posts().constLast();
        // Progress has one entry more than there are parts, so more than two entries means several
        // parts. The part list goes with complete in that case alone.
        QCOMPARE(complete.contains(u"parts"), progress.size() > 2);
        for (const LoggedRequest &request : f.server.requests(kPath)) {
            if (request.method != u"PUT")
                continue;
            QVERIFY(request.query.queryItemValue(QStringLiteral("part")) != u"thumb");
        }
    }

    void aThumbnailGoesOnlyWhenTheServerWantsIt_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::newRow("wanted") << true;
        QTest::newRow("not wanted") << false;
    }
    void aThumbnailGoesOnlyWhenTheServerWantsIt()
    {
        QFETCH(bool, wanted);
        Fixture f;
        const QJsonObject plan{{QStringLiteral("upload"), QStringLiteral("u9")}, {QStringLiteral("parts"), 1},
                               {QStringLiteral("partBytes"), 100}, {QStringLiteral("thumb"), wanted}};
        // The two single-use POST replies answer in the order they are added: this plan for begin,
        // the media key for complete. A part size of 100 covers the 5 bytes in one part.
        f.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(plan));
        f.server.route(QStringLiteral("PUT"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("etag"), 7}}));
        // A refused preview leaves the media without one.
        f.server.route(QStringLiteral("PUT"), kPath, DoubleReply::json(QJsonObject{}, 500),
                       QUrlQuery(QStringLiteral("part=thumb")));
        f.server.routeOnce(QStringLiteral("POST"), kPath,
                           DoubleReply::json(QJsonObject{{QStringLiteral("media"), QStringLiteral("feed/k1")}}));
        QCOMPARE(f.upload(photo(5, true)), QStringLiteral("feed/k1"));
        // Begin offers the thumbnail in both rows; the "thumb" value in the plan decides whether
        // it is sent.
        QCOMPARE(f.posts().constFirst().value(u"thumb"), QJsonValue(true));
        // One PUT for the file and, when wanted, one for the thumbnail. The thumbnail's 500 is
        // swallowed and not tried again, so the count stays at 2 and the upload still gives its
        // key.
        QCOMPARE(f.puts(), wanted ? 2 : 1);
    }

    // Each plan breaks one condition of the check that follows begin. 25 bytes in parts of 10 need
    // 25 / 10 + 1 = 3 parts: a fourth would start at byte 30, and two would stop at byte 20. In
    // the last row the count of 1 would be right, so the bound in planNumber is what refuses it.
    void unusablePlansAreRefusedBeforeAnyPart_data()
    {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<qint64>("size");
        const auto plan = [](QJsonValue parts, QJsonValue partBytes) {
            return QJsonObject{{QStringLiteral("upload"), QStringLiteral("u1")},
                               {QStringLiteral("parts"), parts},
                               {QStringLiteral("partBytes"), partBytes}};
        };
        QTest::newRow("no parts") << plan(0, 10) << 25LL;
        QTest::newRow("part size as text") << plan(3, QStringLiteral("10")) << 25LL;
        QTest::newRow("parts past the end") << plan(4, 10) << 25LL;
        QTest::newRow("short of the end") << plan(2, 10) << 25LL;
        QTest::newRow("no upload id") << QJsonObject{{QStringLiteral("parts"), 3}, {QStringLiteral("partBytes"), 10}} << 25LL;
        // Anything beyond 2^53 reads as 0 and fails as "no parts" does; the bound is tested before
        // the conversion, as 1e300 does not fit a qint64.
        QTest::newRow("parts past any whole number") << plan(1e300, 10) << 25LL;
        // The file and one part of the largest size the server could name pass the end of the numbers.
        QTest::newRow("one part of nearly the largest size") << plan(1, 9223372036854774784.0) << 2000LL;
    }
    void unusablePlansAreRefusedBeforeAnyPart()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(qint64, size);
        Fixture f;
        f.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(plan));
        QCOMPARE(f.failure(photo(size)), QStringLiteral("Attach it again."));
        // The refusal has to come before the first PUT, not after some parts are already stored.
        QCOMPARE(f.puts(), 0);
    }

    void unansweredPartsAreSentAgainRefusedOnesAreNot()
    {
        Fixture f;
        const QUrlQuery second(QStringLiteral("part=2"));
        // Two held replies use up two of the three attempts for part 2; the third reaches the
        // ordinary route and succeeds.
        f.server.routeOnce(QStringLiteral("PUT"), kPath, DoubleReply::json(QJsonObject{}).held(), second);
        f.server.routeOnce(QStringLiteral("PUT"), kPath, DoubleReply::json(QJsonObject{}).held(), second);
        const ChatOutgoing outgoing = photo(25);
        const QString key = f.upload(outgoing);
        QCOMPARE(f.media.feedFiles.value(key).bytes, outgoing.bytes);
        // One PUT for part 1, three for part 2 and one for part 3.
        QCOMPARE(f.puts(), 5);

        // A 500 is an answer, so part 2 is not repeated: two PUTs in all, and the server's own
        // sentence reaches the caller.
        Fixture refused;
        refused.server.routeOnce(QStringLiteral("PUT"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Storage is full.")}}, 500),
                                 second);
        QCOMPARE(refused.failure(photo(25)), QStringLiteral("Storage is full."));
        QCOMPARE(refused.puts(), 2);

        // With all three attempts unanswered, the error of the last one is passed on and no fourth
        // PUT follows.
        Fixture silent;
        for (int i = 0; i < 3; ++i)
            silent.server.routeOnce(QStringLiteral("PUT"), kPath, DoubleReply::json(QJsonObject{}).held());
        QCOMPARE(silent.failure(photo(5)), QStringLiteral("The upload is taking too long. Check your connection."));
        QCOMPARE(silent.puts(), 3);
    }

    void aCancelStopsAfterThePartInFlight()
    {
        Fixture f;
        FeedUploadOptions options;
        // The question is asked after each finished part. It is false after part 1 and true after
        // part 2, so three of the five parts for 45 bytes are never sent.
        options.cancelled = [&f] { return f.puts() >= 2; };
        QCOMPARE(f.failure(photo(45), options), QStringLiteral("Cancelled."));
        QCOMPARE(f.puts(), 2);
        QCOMPARE(f.posts().size(), 1); // nothing more is said about the abandoned upload
    }

    // The plan and the part go through, but the answer to complete names no media. An empty key
    // must become a failure, or a post could be published pointing at nothing.
    void aCompleteWithoutMediaAsksToAttachAgain()
    {
        Fixture f;
        f.server.routeOnce(QStringLiteral("POST"), kPath,
                           DoubleReply::json(QJsonObject{{QStringLiteral("upload"), QStringLiteral("u1")},
                                                         {QStringLiteral("parts"), 1},
                                                         {QStringLiteral("partBytes"), 10}}));
        f.server.route(QStringLiteral("PUT"), kPath, DoubleReply::json(QJsonObject{}));
        f.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{}));
        QCOMPARE(f.failure(photo(5)), QStringLiteral("Attach it again."));
    }

    void aPreviewIsTheThumbnailOfAVideoAndAPhotoItself()
    {
        FeedPicked picked{photo(3), std::nullopt};
        QCOMPARE(picked.preview(), std::optional<QByteArray>(picked.outgoing.bytes));
        // From here the same bytes count as a video's. They can't serve as a picture, so the
        // preview stays empty until a thumbnail is set.
        picked.outgoing.kind = QStringLiteral("video");
        QCOMPARE(picked.preview(), std::optional<QByteArray>());
        picked.outgoing.thumb = QByteArray("poster");
        QCOMPARE(picked.preview(), std::optional<QByteArray>(QByteArray("poster")));
    }
};

DEZ_TEST_GUILESS_MAIN(FeedUploadTest)
#include "feed_upload_test.moc"
