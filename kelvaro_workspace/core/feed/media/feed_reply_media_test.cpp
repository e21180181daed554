/*
 * Checks how reply media (voice notes, GIFs and memes) are read from JSON, limited, searched for
 * and prepared for sending. Most slots are table driven: a _data slot fills the rows, and the slot
 * of the same name runs once for each row. Searches go to a local server double that the
 * process-wide variable KELVARO_GIF_ORIGIN points at, so a test that sets the variable has to
 * clear it again before the next one runs. The voice note tests make and check real sound, and
 * need ffmpeg and ffprobe on the path.
 */
#include "kelvaro_workspace/core/feed/media/feed_reply_media.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "testing/failure_sentence.h"
#include "testing/routes/gif_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Wraps the text in an array and takes its first element, so that a bare value such as "klipy" in
// quotes can be parsed like an object. Text that does not parse leaves an empty array, and at(0)
// then gives an undefined value rather than an error.
QJsonValue json(const QByteArray &text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// An address that passes every check on its form. The refusal rows below change one part of such
// an address at a time, so a refusal points at that part.
const QString kGif = QStringLiteral("https://static.klipy.com/ii/a1/b2/cat.gif");
const QString kStill = QStringLiteral("https://static.klipy.com/ii/a1/b2/cat.jpg");

// Both addresses are JSON values rather than strings, so that a row can put a number where a text
// belongs.
QJsonObject serviceGif(const QJsonValue &url, const QJsonValue &preview = kStill)
{
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("gif")}, {QStringLiteral("url"), url},
                       {QStringLiteral("preview"), preview}, {QStringLiteral("width"), 320}, {QStringLiteral("height"), 240}};
}

// Makes the first ten bytes of a GIF and fills up with zeros to the wanted size; there is no
// picture data behind them. The version must have at least six characters. A size below ten still
// gives ten bytes, so shorter input has to be cut by the caller.
QByteArray gifHeader(quint16 width, quint16 height, qsizetype size, const char *version = "GIF89a")
{
    QByteArray bytes(version, 6);
    // A GIF stores width and height with the low byte first: 320 is 0x0140 and becomes 0x40, 0x01.
    bytes += char(width & 0xFF);
    bytes += char(width >> 8);
    bytes += char(height & 0xFF);
    bytes += char(height >> 8);
    bytes.append(size - bytes.size(), '\0');
    return bytes;
}

// The "medium" given here comes back as content_filter=medium in the expected search parameters.
FeedGifLibrary library()
{
    return FeedGifLibrary{demoGifKey(), demoGifCustomer(), QStringLiteral("medium")};
}

QJsonObject rendition(const QString &url, int width = 320, int height = 240)
{
    return QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}

QString media(const char *name)
{
    return QStringLiteral("https://static.klipy.com/ii/x/") + QLatin1String(name);
}

// A sound clip made by ffmpeg, as a recorder writes it: AAC in an MP4 box.
QByteArray soundClip(const QString &folder, double seconds, bool movieFirst)
{
    // Length and layout are part of the name, so clips of different shapes do not overwrite each
    // other in one folder: 61.2 seconds with the movie first gives clip-61.2-1.m4a.
    const QString path = folder + QStringLiteral("/clip-%1-%2.m4a").arg(seconds).arg(movieFirst);
    // The lavfi input generates a sine tone, so no sound file has to be kept beside the test.
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:sample_rate=16000:duration=%1").arg(seconds),
                          QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("16k")};
    // By default ffmpeg writes the movie box, which holds the index, after the sound data;
    // faststart moves it to the front. Readers find the index differently in the two layouts, so
    // both are made.
    if (movieFirst)
        arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    // The path goes last because ffmpeg applies the options before an output to that output, and
    // -y keeps it from asking about an existing file.
    arguments << QStringLiteral("-y") << path;
    QProcess maker;
    maker.start(QStringLiteral("ffmpeg"), arguments);
    // An ffmpeg that is not installed, runs for over a minute or reports an error gives an empty
    // array, which the caller must check before using the clip.
    if (!maker.waitForFinished(60000) || maker.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What ffprobe reads of a file: its length in seconds and whether it decodes without an error.
std::pair<double, bool> probe(const QString &folder, const QByteArray &bytes)
{
    // The name is fixed, so a second call in the same folder replaces the first file; Truncate
    // keeps no tail of a longer one.
    const QString path = folder + QStringLiteral("/probe.m4a");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {-1, false};
    // Closing writes out what QFile still buffers. Without it the two programs started next could
    // read a file that is cut short.
    file.close();
    QProcess length;
    length.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                             QStringLiteral("format=duration"), QStringLiteral("-of"),
                                             QStringLiteral("csv=p=0"), path});
    length.waitForFinished(60000);
    QProcess decode;
    // Decodes the whole file and throws the sound away. The length query alone does not decode the
    // sound, so damage in it would go unseen there.
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    decode.waitForFinished(60000);
    // The exit code is not enough, as ffmpeg can report decoding errors and still end with 0. At
    // this log level only errors are printed, so any output counts as a failure.
    return {length.readAllStandardOutput().trimmed().toDouble(),
            decode.exitCode() == 0 && decode.readAllStandardError().trimmed().isEmpty()};
}

// Keeps the search pointed at its own server for as long as it lives. The variable belongs to the
// whole process, so two of these must not overlap: the second would redirect the first, and
// whichever ends first would clear the setting for both.
struct GifService {
    GifService(GifRoutes routes = demoGifs())
    {
        // The server starts before its origin is read for the setting below.
        server.start();
        addGifRoutes(server, std::move(routes));
        qputenv("KELVARO_GIF_ORIGIN", server.origin().toUtf8());
    }
    // The body of a destructor runs before the members are destroyed, so the setting is gone
    // before the server it names.
    ~GifService() { qunsetenv("KELVARO_GIF_ORIGIN"); }
    // Call it only after a request has arrived, since constLast() needs a list that is not empty.
    LoggedRequest last() const { return server.requests().constLast(); }

    ServerDouble server;
};

} // namespace

// Lets the optional travel as a table column through QVariant. The macro specialises a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<FeedReplyMedia>)

class FeedReplyMediaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replyMediaIsReadByItsForm_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<FeedReplyMedia>>("expected");
        const auto none = std::optional<FeedReplyMedia>();
        // The row gives 1200.9 ms and a width of 9. The expected value holds 1200 and no width, so
        // fractions are cut off and a voice note takes no picture size.
        FeedReplyMedia voice;
        voice.voice = true;
        voice.key = QStringLiteral("feed/r/voice-1");
        voice.mime = QStringLiteral("audio/mp4");
        voice.bytes = 5120;
        voice.durationMs = 1200;
        QTest::newRow("voice note")
            << json(R"({"kind":"voice","key":"feed/r/voice-1","durationMs":1200.9,"mime":"audio/mp4","bytes":5120,"width":9})")
            << std::optional(voice);
        // Cut to whole milliseconds, 0.4 becomes 0, and a voice note without a length is refused.
        QTest::newRow("voice under a millisecond") << json(R"({"kind":"voice","key":"k","durationMs":0.4})") << none;
        QTest::newRow("voice without a key") << json(R"({"kind":"voice","durationMs":1200})") << none;
        // The number 7 is not turned into the text "7"; a value of the wrong type counts as no
        // key.
        QTest::newRow("voice with a key that is a number") << json(R"({"kind":"voice","key":7,"durationMs":1200})") << none;
        // Height, address and duration stay at their defaults here although the row gives all
        // three: the height of -4 is dropped, and a GIF that has a key uses neither an address nor
        // a length.
        FeedReplyMedia stored;
        stored.key = QStringLiteral("feed/r/gif-1");
        stored.mime = QStringLiteral("image/gif");
        stored.bytes = 900;
        stored.width = 320;
        // replace() minds the case, so it fills in the value URL and leaves the lower-case name
        // "url" alone.
        QTest::newRow("stored GIF, its addresses ignored")
            << json(QByteArray(R"({"kind":"gif","key":"feed/r/gif-1","mime":"image/gif","bytes":900,"width":320,"height":-4,"url":"URL","durationMs":500})")
                        .replace("URL", kGif.toUtf8()))
            << std::optional(stored);
        FeedReplyMedia service;
        service.url = kGif;
        service.preview = kStill;
        service.width = 320;
        service.height = 240;
        QTest::newRow("service GIF") << QJsonValue(serviceGif(kGif)) << std::optional(service);
        // The ending is compared without regard to case, but the address is kept as it was
        // written, so the expected copy holds CAT.GIF and not a lower-case form.
        QTest::newRow("upper-case extension") << QJsonValue(serviceGif(media("CAT.GIF"))) << std::optional([&] {
            FeedReplyMedia m = service;
            m.url = media("CAT.GIF");
            return m;
        }());
        QTest::newRow("still picture as the animation") << QJsonValue(serviceGif(kStill)) << none;
        // The reverse of the row before is accepted: a GIF may serve as its own still, while a
        // .jpg may not stand in for the animation.
        QTest::newRow("animation as the still") << QJsonValue(serviceGif(kGif, kGif)) << std::optional([&] {
            FeedReplyMedia m = service;
            m.preview = kGif;
            return m;
        }());
        QTest::newRow("query") << QJsonValue(serviceGif(QString(kGif + QStringLiteral("?a=1")))) << none;
        QTest::newRow("fragment") << QJsonValue(serviceGif(QString(kGif + QStringLiteral("#x")))) << none;
        // 443 is the default port of https, so this names the same place as an accepted address.
        // It is refused all the same, because the written form counts.
        QTest::newRow("port") << QJsonValue(serviceGif(QStringLiteral("https://static.klipy.com:443/a.gif"))) << none;
        QTest::newRow("user") << QJsonValue(serviceGif(QStringLiteral("https://u@static.klipy.com/a.gif"))) << none;
        QTest::newRow("plain http") << QJsonValue(serviceGif(QStringLiteral("http://static.klipy.com/a.gif"))) << none;
        // Unlike the ending, the host is matched exactly as written, although host names
        // themselves ignore case.
        QTest::newRow("upper-case host") << QJsonValue(serviceGif(QStringLiteral("https://STATIC.klipy.com/a.gif"))) << none;
        QTest::newRow("other host") << QJsonValue(serviceGif(QStringLiteral("https://klipy.com.evil.io/a.gif"))) << none;
        QTest::newRow("climbs up") << QJsonValue(serviceGif(QStringLiteral("https://static.klipy.com/a/../b.gif"))) << none;
        QTest::newRow("percent sign") << QJsonValue(serviceGif(QStringLiteral("https://static.klipy.com/a%20b.gif"))) << none;
        QTest::newRow("slash after the last dot") << QJsonValue(serviceGif(QStringLiteral("https://static.klipy.com/a.gif/")))
                                                  << none;
        // The address has 25 characters up to the slash, 372 letters and 4 for the ending, 401 in
        // all. Everything else about it is acceptable, so only its length can refuse it.
        QTest::newRow("401 characters")
            << QJsonValue(serviceGif(QString(QStringLiteral("https://static.klipy.com/") + QString(372, u'a') + QStringLiteral(".gif"))))
            << none;
        QTest::newRow("address that is not a text") << QJsonValue(serviceGif(5)) << none;
        QTest::newRow("other kind") << json(R"({"kind":"image","key":"k"})") << none;
        QTest::newRow("not a map") << QJsonValue(QStringLiteral("gif")) << none;
    }
    void replyMediaIsReadByItsForm()
    {
        QFETCH(QJsonValue, value);
        QTEST(FeedReplyMedia::of(value), "expected");
    }

    // The setting that points the GIF service elsewhere (the demo's double) also names where its
    // pictures are; any other address of that host stays refused.
    void theSettingsOwnHostServesPictures_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");
        const QByteArray local("http://127.0.0.1:45678");
        // Nothing listens on this port and nothing has to, as the test judges the address and
        // sends no request.
        QTest::newRow("the setting's origin") << local << QStringLiteral("http://127.0.0.1:45678/ii/demo/gif-1/md.gif") << true;
        QTest::newRow("without the setting") << QByteArray() << QStringLiteral("http://127.0.0.1:45678/ii/demo/gif-1/md.gif") << false;
        // Scheme, host and port must all match the setting. This row and the next two each change
        // one of them.
        QTest::newRow("another port") << local << QStringLiteral("http://127.0.0.1:45679/ii/demo/gif-1/md.gif") << false;
        QTest::newRow("no port") << local << QStringLiteral("http://127.0.0.1/ii/demo/gif-1/md.gif") << false;
        QTest::newRow("https on that host") << local << QStringLiteral("https://127.0.0.1:45678/ii/demo/gif-1/md.gif") << false;
        QTest::newRow("a query") << local << QStringLiteral("http://127.0.0.1:45678/ii/demo/gif-1/md.gif?x=1") << false;
        // Plain http is taken for the loopback address but not for another host. The setting is
        // ignored here, so its own pictures are refused too.
        QTest::newRow("a setting that is not safe") << QByteArray("http://10.0.0.5:45678")
                                                    << QStringLiteral("http://10.0.0.5:45678/ii/demo/gif-1/md.gif") << false;
        // The setting adds a place for pictures; it does not replace the service's own hosts.
        QTest::newRow("the service's hosts still") << local << kGif << true;
    }
    void theSettingsOwnHostServesPictures()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, address);
        QFETCH(bool, taken);
        if (setting.isEmpty())
            qunsetenv("KELVARO_GIF_ORIGIN");
        else
            qputenv("KELVARO_GIF_ORIGIN", setting);
        // The answer is kept and the variable cleared before the comparison, because a failing
        // QCOMPARE returns at once and would leave the setting behind for later tests.
        const bool accepted = feedGifAddress(address).has_value();
        qunsetenv("KELVARO_GIF_ORIGIN");
        QCOMPARE(accepted, taken);
    }

    // The double's own service names its pictures on its origin and serves them.
    void theDoublesGifsAreItsOwnPictures()
    {
        // GifService does not fit here: it takes its routes before its server runs, while these
        // routes must name the origin, which is read after the start.
        ServerDouble server;
        QVERIFY(server.start());
        addGifRoutes(server, demoGifs(server.origin()));
        qputenv("KELVARO_GIF_ORIGIN", server.origin().toUtf8());
        const FeedGifPage page = runTask(searchFeedGifs(library(), QString(), FeedGifKind::gifs, 1));
        const FeedGifPage memes = runTask(searchFeedGifs(library(), QString(), FeedGifKind::memes, 1));
        // Both searches are done by now, and the pictures are fetched by full address below, so
        // the setting can go before the first check that may return early.
        qunsetenv("KELVARO_GIF_ORIGIN");
        QVERIFY(!page.picks.isEmpty());
        QVERIFY(!memes.picks.isEmpty());
        NetworkHttpClient client;
        for (const FeedGifPick &pick : {page.picks.constFirst(), memes.picks.constFirst()}) {
            for (const QString &address : {pick.url, pick.preview, pick.small}) {
                QVERIFY2(address.startsWith(server.origin()), qPrintable(address));
                HttpRequest request;
                request.url = QUrl(address);
                const HttpResponse answer = runTask(client.send(request));
                QCOMPARE(answer.status, 200);
                // A status of 200 would also fit an error page; a picture that decodes shows that
                // the body is an image.
                QVERIFY2(!QImage::fromData(answer.body).isNull(), qPrintable(address));
            }
        }
    }

    void voiceLengthText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Lengths are rounded to the nearest second, halves upwards: 1499 ms shows 0:01 and 1500
        // ms shows 0:02. Rounding comes before the split into minutes, so 59500 ms becomes 60
        // seconds and then 1:00, not 0:60.
        QTest::newRow("0") << qint64(0) << QStringLiteral("0:00");
        QTest::newRow("1499") << qint64(1499) << QStringLiteral("0:01");
        QTest::newRow("1500") << qint64(1500) << QStringLiteral("0:02");
        QTest::newRow("59500") << qint64(59500) << QStringLiteral("1:00");
        QTest::newRow("65000") << qint64(65000) << QStringLiteral("1:05");
        // There is no hours part: 3600 seconds stay 60 minutes.
        QTest::newRow("an hour") << qint64(3600000) << QStringLiteral("60:00");
    }
    void voiceLengthText()
    {
        QFETCH(qint64, ms);
        QTEST(feedVoiceLength(ms), "text");
    }

    void replyLimitsComeFromTheMediaMap_data()
    {
        QTest::addColumn<QJsonValue>("media");
        QTest::addColumn<bool>("replies");
        QTest::addColumn<qint64>("voiceMs");
        QTest::addColumn<qint64>("gifBytes");
        QTest::addColumn<bool>("gifs");
        // With nothing learnt the limits fall back to 60 seconds and 4 MB (4 * 1024 * 1024 =
        // 4194304), but replies() stays false, so a limit can be read even when media replies are
        // off.
        QTest::newRow("none learnt") << json("{}") << false << qint64(60000) << qint64(4194304) << false;
        // What counts is that both numbers are there, not their size: a GIF limit of 0 is kept as
        // 0 and replies() is still true.
        QTest::newRow("both numbers, no service")
            << json(R"({"voiceMs":90000.7,"gifBytes":0})") << true << qint64(90000) << qint64(0) << false;
        // A text is not read as a number, so the voice length falls back to 60000 and replies()
        // turns false. The valid GIF limit beside it is still used.
        QTest::newRow("voice length as a text") << json(R"({"voiceMs":"90000","gifBytes":100})") << false << qint64(60000)
                                                << qint64(100) << false;
        // A negative length is passed on unchanged, so users of voiceMs() cannot count on a
        // positive value.
        QTest::newRow("with the service")
            << json(R"({"voiceMs":-5,"gifBytes":1,"gifs":{"source":"klipy","key":"abcdefgh","customer":"c_1-2345"}})") << true
            << qint64(-5) << qint64(1) << true;
    }
    void replyLimitsComeFromTheMediaMap()
    {
        QFETCH(QJsonValue, media);
        StoreFixture store;
        store.signIn();
        FeedMediaBook *book = FeedMediaBook::of(store.store.get());
        QJsonObject map = media.toObject();
        map.insert(QStringLiteral("pass"), QStringLiteral("p1"));
        // The row for nothing learnt must reach the book as an empty map, so the pass that was
        // just added is taken out again.
        if (media.toObject().isEmpty())
            map = {};
        book->learn(QJsonObject{{QStringLiteral("media"), map}});
        const FeedReplyLimits limits(*book);
        QTEST(limits.replies(), "replies");
        QTEST(limits.voiceMs(), "voiceMs");
        QTEST(limits.gifBytes(), "gifBytes");
        // No row sets this limit, so it is the same 2 MB (2 * 1024 * 1024) for all of them.
        QCOMPARE(limits.voiceBytes(), qint64(2097152));
        QTEST(limits.gifs().has_value(), "gifs");
    }

    void gifServiceSettings_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("filter"); // empty: none
        QTest::newRow("medium") << json(R"({"source":"klipy","key":"Abc_def-12","customer":"cust0001","filter":"medium"})")
                                << QStringLiteral("medium");
        // Only "medium" is kept as it is; "low" becomes "high" instead of making the settings
        // invalid.
        QTest::newRow("any other filter is high")
            << json(R"({"source":"klipy","key":"Abc_def-12","customer":"cust0001","filter":"low"})") << QStringLiteral("high");
        QTest::newRow("another service") << json(R"({"source":"tenor","key":"Abc_def-12","customer":"cust0001"})") << QString();
        QTest::newRow("short key") << json(R"({"source":"klipy","key":"Abc","customer":"cust0001"})") << QString();
        // The key becomes a part of the request path, where a slash would lead to another address.
        QTest::newRow("key with a slash") << json(R"({"source":"klipy","key":"Abc/../def","customer":"cust0001"})")
                                          << QString();
        // The digits would be as long as the accepted "cust0001", so it is the type that refuses
        // this customer.
        QTest::newRow("customer not a text") << json(R"({"source":"klipy","key":"Abc_def-12","customer":12345678})")
                                             << QString();
        QTest::newRow("not a map") << json(R"("klipy")") << QString();
    }
    void gifServiceSettings()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, filter);
        const auto settings = FeedGifLibrary::of(value);
        QCOMPARE(settings.has_value(), !filter.isEmpty());
        if (settings)
            QCOMPARE(settings->filter, filter);
    }

    void gifFilesAreJudgedByTheirHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("failure"); // empty: accepted
        const qint64 limit = 4194304;
        // The limit itself is still allowed; the row with one more byte is the first to fail.
        QTest::newRow("exactly the limit") << gifHeader(320, 240, limit) << limit << QString();
        // Ten bytes are the shortest header that can be judged: six for the version and two each
        // for width and height. 65535 is the largest height that fits in two bytes.
        QTest::newRow("an older GIF") << gifHeader(1, 65535, 10, "GIF87a") << limit << QString();
        QTest::newRow("a byte over the limit")
            << gifHeader(320, 240, limit + 1) << limit << QStringLiteral("This GIF is too large. The limit is 4 MB.");
        // The sentence gives whole megabytes, rounded down, so a limit of 1000 bytes reads as 0
        // MB.
        QTest::newRow("a limit below a megabyte")
            << gifHeader(320, 240, 2000) << qint64(1000) << QStringLiteral("This GIF is too large. The limit is 0 MB.");
        // The last byte of the height is cut off. gifHeader cannot make this by itself, as it
        // writes ten bytes at least.
        QTest::newRow("nine bytes") << gifHeader(320, 240, 10).left(9) << limit << QStringLiteral("Choose a GIF.");
        QTest::newRow("zero width") << gifHeader(0, 240, 100) << limit << QStringLiteral("Choose a GIF.");
        // The length is given because the literal holds zero bytes, at which it would otherwise
        // end. With 12 bytes the input is long enough, so its signature is what refuses it.
        QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\0", 12) << limit << QStringLiteral("Choose a GIF.");
    }
    void gifFilesAreJudgedByTheirHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, limit);
        QFETCH(QString, failure);
        try {
            const ChatOutgoing gif = prepareFeedGif(bytes, limit);
            // Reaching this line means that nothing was thrown, so a row that expects a failure
            // has to fail here.
            QVERIFY2(failure.isEmpty(), "accepted");
            QCOMPARE(gif.kind, QStringLiteral("image"));
            QCOMPARE(gif.name, QStringLiteral("reply.gif"));
            QCOMPARE(gif.mime, QStringLiteral("image/gif"));
            QCOMPARE(gif.bytes, bytes);
            // Reads the width back from bytes 6 and 7: 0x40 | 0x01 << 8 is 64 + 256 = 320. The
            // casts matter because a plain char may be signed and would turn bytes from 0x80 up
            // into negative numbers.
            QCOMPARE(gif.width, std::optional<qint64>(quint8(bytes[6]) | quint8(bytes[7]) << 8));
            QVERIFY(!gif.durationMs);
        } catch (const FormatError &error) {
            QCOMPARE(error.sentence(), failure);
        }
    }

    void voiceNotesAreCleanedAndCutToTheLimit_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("movieFirst");
        QTest::addColumn<qint64>("maxMs");
        QTest::newRow("short note") << 3.0 << false << qint64(60000);
        // Over the limit by 1.2 seconds, so the sound has to be cut. The two layouts are cut
        // separately, since the index sits at different ends of the file.
        QTest::newRow("61.2 s, movie last") << 61.2 << false << qint64(60000);
        QTest::newRow("61.2 s, movie first") << 61.2 << true << qint64(60000);
    }
    void voiceNotesAreCleanedAndCutToTheLimit()
    {
        QFETCH(double, seconds);
        QFETCH(bool, movieFirst);
        QFETCH(qint64, maxMs);
        TempFolders folders;
        const QString folder = folders.temporary();
        ChatOutgoing recorded;
        recorded.kind = QStringLiteral("voice");
        recorded.name = QStringLiteral("voice-message.m4a");
        recorded.bytes = soundClip(folder, seconds, movieFirst);
        QVERIFY2(!recorded.bytes.isEmpty(), "ffmpeg made no clip");
        // For the 3 second clip this claims 2700 ms. A note that merely repeated the claim would
        // be about 300 ms off what it plays and fail the check for 100 ms below.
        recorded.durationMs = qint64(seconds * 1000) - 300; // the recorder's stopwatch runs a little short
        // The size limit is exactly the size of the recording, so it is met and only the time
        // limit can cut.
        const ChatOutgoing voice = runTask(prepareFeedVoice(recorded, recorded.bytes.size(), maxMs));
        QCOMPARE(voice.kind, QStringLiteral("voice"));
        QCOMPARE(voice.name, QStringLiteral("voice-note.m4a"));
        QCOMPARE(voice.mime, QStringLiteral("audio/mp4"));
        QVERIFY(voice.durationMs);
        QVERIFY(*voice.durationMs <= maxMs);
        const auto [played, decodes] = probe(folder, voice.bytes);
        QVERIFY(decodes);
        // What the note says is what it plays, to the tenth of a second.
        QVERIFY2(std::abs(played * 1000 - double(*voice.durationMs)) < 100,
                 qPrintable(QStringLiteral("plays %1 s, says %2 ms").arg(played).arg(*voice.durationMs)));
        // Guards against cutting too much, which the checks above would let through: a 61.2 second
        // clip must still play more than 59800 ms, and a 3 second clip more than 2800 ms.
        QVERIFY(played * 1000 > double(std::min<qint64>(qint64(seconds * 1000), maxMs)) - 200);
    }

    void voiceNotesThatCannotBeSentSaySo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("failure");
        // These bytes are no MP4 either, yet the sentence is about the size, so the size is
        // checked before the content is read. The next row is exactly at the limit and gets as far
        // as the content.
        QTest::newRow("a byte too large") << QByteArray(101, 'x') << qint64(100)
                                          << QStringLiteral("This voice note is too large to send.");
        QTest::newRow("not an MP4") << QByteArray(100, 'x') << qint64(100) << QStringLiteral("This voice note could not be prepared.");
    }
    void voiceNotesThatCannotBeSentSaySo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxBytes);
        ChatOutgoing recorded;
        recorded.kind = QStringLiteral("voice");
        recorded.bytes = bytes;
        recorded.durationMs = 2000;
        QTEST(failureSentence<Failure>([&] { runTask(prepareFeedVoice(recorded, maxBytes, 60000)); }), "failure");
    }

    void searchesAskTheServiceAsItExpects_data()
    {
        QTest::addColumn<QString>("query");
        // The kind is carried as an int, which Qt Test knows as a column type, and is cast back
        // for the call.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parameters");
        const QString base = QStringLiteral("/api/v1/") + demoGifKey();
        // Spaces are trimmed first, so this query is empty: the search asks for trending GIFs and
        // sends no q. The list of formats goes out for GIFs but not for memes, as the next row
        // shows.
        QTest::newRow("trending GIFs for spaces")
            << QStringLiteral("   ") << int(FeedGifKind::gifs) << base + QStringLiteral("/gifs/trending")
            << QStringLiteral("page=2&per_page=24&customer_id=demo-customer-01&content_filter=medium&format_filter=gif,webp,jpg");
        QTest::newRow("memes search")
            << QStringLiteral(" bull ") << int(FeedGifKind::memes) << base + QStringLiteral("/static-memes/search")
            << QStringLiteral("page=2&per_page=24&q=bull&customer_id=demo-customer-01&content_filter=medium");
        QTest::newRow("a query that looks like parameters")
            << QStringLiteral("a&customer_id=x+1%41#") << int(FeedGifKind::gifs) << base + QStringLiteral("/gifs/search")
            << QStringLiteral("page=2&per_page=24&q=a&customer_id=x+1%41#&customer_id=demo-customer-01&content_filter=medium&"
                              "format_filter=gif,webp,jpg");
    }
    void searchesAskTheServiceAsItExpects()
    {
        QFETCH(QString, query);
        QFETCH(int, kind);
        QFETCH(QString, parameters);
        GifService service;
        runTask(searchFeedGifs(library(), query, FeedGifKind(kind), 2));
        const LoggedRequest request = service.last();
        QTEST(request.path, "path");
        QStringList sent;
        // Joins the decoded pairs in the order they were sent, so the comparison covers the order
        // of the parameters as well as their values.
        for (const auto &item : request.query.queryItems(QUrl::FullyDecoded))
            sent << item.first + u'=' + item.second;
        // The joined text cannot settle this row: it reads the same whether customer_id=x was part
        // of the words or a parameter of its own. The pairs are looked at one by one instead.
        if (QTest::currentDataTag() == QByteArray("a query that looks like parameters")) {
            // The member's words arrive as one value, whole.
            QCOMPARE(request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), query);
            // Had the words been split at the ampersand, a second customer_id would be listed
            // here.
            QCOMPARE(request.query.allQueryItemValues(QStringLiteral("customer_id")), QStringList{demoGifCustomer()});
            return;
        }
        QCOMPARE(sent.join(u'&'), parameters);
        QVERIFY(!request.hasHeader("Cookie"));
    }

    void resultsKeepTheRenditionsAReplyNeeds()
    {
        GifRoutes routes;
        routes.key = demoGifKey();
        // The title is a JSON value so that an entry can carry a number as its title.
        const auto item = [](const char *id, const QJsonObject &file, const QJsonValue &title = QStringLiteral("t")) {
            return QJsonObject{{QStringLiteral("id"), QLatin1String(id)}, {QStringLiteral("title"), title}, {QStringLiteral("file"), file}};
        };
        // Seven entries leave three picks. The ad, the entry with nothing but an hd size, the one
        // 4001 wide and the bare text are dropped without failing the page. The one that is too
        // wide does not fall back to its smaller GIF.
        routes.gifs = QJsonArray{
            QJsonObject{{QStringLiteral("type"), QStringLiteral("ad")}, {QStringLiteral("file"), gifItem(QStringLiteral("a"), {}).value(u"file")}},
            item("jpg-md", QJsonObject{{QStringLiteral("md"), QJsonObject{{QStringLiteral("gif"), rendition(media("1.gif"))},
                                                                          {QStringLiteral("jpg"), rendition(media("1.jpg"))}}},
                                       {QStringLiteral("sm"), QJsonObject{{QStringLiteral("webp"), rendition(media("1s.webp"))}}}}),
            item("no-jpg", QJsonObject{{QStringLiteral("xs"), QJsonObject{{QStringLiteral("gif"), rendition(media("2.gif"), 100, 80)}}}},
                 QJsonValue(7)),
            item("hd-only", QJsonObject{{QStringLiteral("hd"), QJsonObject{{QStringLiteral("gif"), rendition(media("3.gif"))}}}}),
            item("too-wide", QJsonObject{{QStringLiteral("md"), QJsonObject{{QStringLiteral("gif"), rendition(media("4.gif"), 4001)}}},
                                         {QStringLiteral("sm"), QJsonObject{{QStringLiteral("gif"), rendition(media("4s.gif"))}}}}),
            item("bad-address", QJsonObject{{QStringLiteral("md"), QJsonObject{{QStringLiteral("gif"), rendition(QStringLiteral("https://evil.io/5.gif"))},
                                                                               {QStringLiteral("webp"), rendition(media("5.webp"))}}},
                                            {QStringLiteral("sm"), QJsonObject{{QStringLiteral("gif"), rendition(media("5s.gif"))}}}}),
            QJsonValue(QStringLiteral("not an item")),
        };
        GifService service(routes);
        const FeedGifPage page = runTask(searchFeedGifs(library(), QString(), FeedGifKind::gifs, 1));
        QCOMPARE(page.picks.size(), 3);
        QCOMPARE(page.picks[0].url, media("1.gif"));
        QCOMPARE(page.picks[0].preview, media("1.jpg"));
        QCOMPARE(page.picks[0].small, media("1s.webp"));
        QCOMPARE(page.picks[1].url, media("2.gif"));
        QCOMPARE(page.picks[1].preview, media("2.gif")); // no still: the small one
        // The title was the number 7. It becomes empty, and the entry is kept.
        QCOMPARE(page.picks[1].title, QString());
        QCOMPARE(page.picks[1].width, qint64(100));
        // The GIF of this entry lies on a host that is not accepted. The webp of the same md size
        // is tried before the GIF of the smaller sm size, so 5.webp wins over 5s.gif.
        QCOMPARE(page.picks[2].url, media("5.webp")); // the next format of the size
        // Title and small picture are left out of the JSON, as they serve the picker and not the
        // reply.
        QCOMPARE(page.picks[0].json(),
                 (QJsonObject{{QStringLiteral("url"), media("1.gif")}, {QStringLiteral("preview"), media("1.jpg")},
                              {QStringLiteral("width"), 320}, {QStringLiteral("height"), 240}}));
        QCOMPARE(page.picks[0].json().keys().size(), 4);
        QVERIFY(page.picks[0].media().library());
        QVERIFY(!page.hasNext);
    }

    void memesUseTheirStillRenditions()
    {
        GifService service;
        const FeedGifPage page = runTask(searchFeedGifs(library(), QStringLiteral("chart"), FeedGifKind::memes, 1));
        QCOMPARE(page.picks.size(), 1);
        QCOMPARE(page.picks[0].title, QStringLiteral("Me checking the chart"));
        QVERIFY(page.picks[0].url.endsWith(QStringLiteral("/md.png")));
        QVERIFY(page.picks[0].small.endsWith(QStringLiteral("/sm.webp")));
        // A meme's preview is its small picture, while a GIF takes a jpg for it when there is one.
        QCOMPARE(page.picks[0].preview, page.picks[0].small);
    }

    void furtherPagesAreReportedOnlyByTrue_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasNext");
        QTest::newRow("true") << QByteArray(R"({"data":{"data":[],"has_next":true}})") << true;
        // Only the JSON value true announces a further page; the text "true" does not.
        QTest::newRow("as a text") << QByteArray(R"({"data":{"data":[],"has_next":"true"}})") << false;
        QTest::newRow("missing") << QByteArray(R"({"data":{"data":[]}})") << false;
    }
    void furtherPagesAreReportedOnlyByTrue()
    {
        QFETCH(QByteArray, body);
        GifService service;
        // Set after the service has added its own routes, so that this body is answered in place
        // of the demo's trending list. An empty query leads to that path.
        service.server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/") + demoGifKey() + QStringLiteral("/gifs/trending"),
                             DoubleReply::text(body, 200, "application/json"));
        QTEST(runTask(searchFeedGifs(library(), QString(), FeedGifKind::gifs, 1)).hasNext, "hasNext");
    }

    // The service's answer is held whole before it is read: one far longer than a page is refused.
    void searchAnswersHaveACap_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the cap") << kFeedGifAnswerBytes << true;
        QTest::newRow("one byte over") << kFeedGifAnswerBytes + 1 << false;
    }
    void searchAnswersHaveACap()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, read);
        GifService service;
        QByteArray body(R"({"data":{"data":[],"has_next":true}})");
        // JSON allows spaces after its end, so the padded body stays valid at any length and the
        // rows differ in nothing but size.
        body.append(QByteArray(bytes - body.size(), ' '));
        service.server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/") + demoGifKey() + QStringLiteral("/gifs/trending"),
                             DoubleReply::text(body, 200, "application/json"));
        QString failure;
        // Starts as false and the body says true, so a true afterwards shows that the answer was
        // read to the end.
        bool hasNext = false;
        try {
            hasNext = runTask(searchFeedGifs(library(), QString(), FeedGifKind::gifs, 1)).hasNext;
        } catch (const Failure &e) {
            failure = e.sentence();
        }
        QCOMPARE(hasNext, read);
        QCOMPARE(failure, read ? QString() : QStringLiteral("GIFs could not be loaded. Try again."));
    }

    void gifTitlesDropInvisibles()
    {
        GifRoutes routes;
        routes.key = demoGifKey();
        routes.gifs = QJsonArray{QJsonObject{
            {QStringLiteral("id"), QStringLiteral("g1")},
            {QStringLiteral("title"), QStringLiteral("dance\u202E\u200B party\n")},
            {QStringLiteral("file"), QJsonObject{{QStringLiteral("md"), QJsonObject{{QStringLiteral("gif"), rendition(media("1.gif"))}}},
                                                 {QStringLiteral("sm"), QJsonObject{{QStringLiteral("webp"), rendition(media("1s.webp"))}}}}}}};
        GifService service(routes);
        const FeedGifPage page = runTask(searchFeedGifs(library(), QString(), FeedGifKind::gifs, 1));
        QCOMPARE(page.picks.size(), 1);
        QCOMPARE(page.picks[0].title, QStringLiteral("dance party"));
    }

    void failedSearchesSayWhatFailed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        const QString gifs = QStringLiteral("GIFs could not be loaded. Try again.");
        // The body is a valid empty list, so only the status can make this search fail.
        QTest::newRow("error status") << int(FeedGifKind::gifs) << QByteArray(R"({"data":{"data":[]}})") << 500 << gifs;
        QTest::newRow("not JSON") << int(FeedGifKind::gifs) << QByteArray("<html>") << 200 << gifs;
        // The byte 0xFF never occurs in UTF-8, so the text is broken although its JSON structure
        // is sound.
        QTest::newRow("not UTF-8") << int(FeedGifKind::gifs) << QByteArray("{\"data\":{\"data\":[\"\xff\"]}}") << 200 << gifs;
        // The inner data is an object where a list belongs. An empty list would count as a page
        // without picks, not as a failure.
        QTest::newRow("no list") << int(FeedGifKind::memes) << QByteArray(R"({"data":{"data":{}}})") << 200
                                 << QStringLiteral("Memes could not be loaded. Try again.");
        QTest::newRow("no outer object") << int(FeedGifKind::gifs) << QByteArray(R"({"data":[]})") << 200 << gifs;
    }
    void failedSearchesSayWhatFailed()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        GifService service;
        service.server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/") + demoGifKey() + u'/'
                                 + feedGifPath(FeedGifKind(kind)) + QStringLiteral("/trending"),
                             DoubleReply::text(body, status, "application/json"));
        QTEST(failureSentence<Failure>([&] { runTask(searchFeedGifs(library(), QString(), FeedGifKind(kind), 1)); }), "failure");
    }

    void aSearchThatGetsNoAnswerNeverShowsTheKey()
    {
        // The fetch function is shared by the whole program and is replaced through the reference
        // returned here. The copy is needed to put the real one back.
        FeedGifFetch kept = feedGifFetch();
        QUrl asked;
        // There is no co_await or co_return in the body, so this is a plain function and throws as
        // soon as it is called, before any task exists. The error text holds the full address, key
        // included.
        feedGifFetch() = [&asked](QUrl address) -> QCoro::Task<FeedGifAnswer> {
            asked = address;
            throw HttpError(HttpError::Kind::Timeout, address.toString());
        };
        const QString sentence = failureSentence<Failure>([] { runTask(searchFeedGifs(library(), QStringLiteral("x"), FeedGifKind::gifs, 1)); });
        // Put back before the checks, because a failing one returns early and later searches would
        // then keep timing out.
        feedGifFetch() = kept;
        QCOMPARE(sentence, QStringLiteral("GIFs could not be loaded. Try again."));
        // Shows that the address in the error did carry the key; without this the sentence above
        // would prove little.
        QVERIFY(asked.path().contains(demoGifKey()));
        QCOMPARE(asked.scheme(), QStringLiteral("https"));
        QCOMPARE(asked.host(), QStringLiteral("api.klipy.com"));
    }

    void anUnsafeServiceSettingIsNotUsed_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("origin");
        QTest::newRow("unset") << QByteArray() << QStringLiteral("https://api.klipy.com");
        // Plain http is accepted for the loopback address, which is what lets the server double
        // stand in for the service.
        QTest::newRow("loopback") << QByteArray("http://127.0.0.1:9") << QStringLiteral("http://127.0.0.1:9");
        QTest::newRow("plain http elsewhere") << QByteArray("http://gifs.example.com") << QStringLiteral("https://api.klipy.com");
        // The scheme would do, but a setting has to be a bare origin. With a path it is ignored as
        // a whole and the default is used, not cut down to its host.
        QTest::newRow("with a path") << QByteArray("https://gifs.example.com/x") << QStringLiteral("https://api.klipy.com");
    }
    void anUnsafeServiceSettingIsNotUsed()
    {
        QFETCH(QByteArray, setting);
        if (setting.isEmpty())
            qunsetenv("KELVARO_GIF_ORIGIN");
        else
            qputenv("KELVARO_GIF_ORIGIN", setting);
        const QString origin = feedGifOrigin();
        qunsetenv("KELVARO_GIF_ORIGIN");
        QTEST(origin, "origin");
    }
};

// The .moc file is included after the class because a Q_OBJECT class declared in a .cpp file gets
// its meta-object code there, and that code needs the full class.
DEZ_TEST_GUILESS_MAIN(FeedReplyMediaTest)
#include "feed_reply_media_test.moc"
