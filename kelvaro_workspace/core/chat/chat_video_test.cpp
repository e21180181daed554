/*
 * Drives the video preparer with a shell script in the converter's place, once with the real
 * converter, and the opener with a local server and a recording launcher. The script follows what
 * the preparer expects of a converter: two arguments, progress and done lines on standard output,
 * a file written at the second argument, and an exit code. The fixture's picked clip has 3057
 * bytes, and the rows are built around that size: 500 bytes count as smaller, 9000 do not. The
 * opener test replaces the process-wide launcher and media files and resets them at its end.
 */
#include "kelvaro_workspace/core/chat/chat_video.h"

#include "kelvaro_workspace/core/chat/chat_media_files.h"
#include "kelvaro_workspace/core/chat/mp4_clean.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/url_launcher.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace dez;
using dez::testing::runTask;

namespace {

// Big-endian, as MP4 box sizes are. The casts keep the low eight bits of each shift, so 3008
// (0x0BC0) becomes 00 00 0B C0.
QByteArray be32(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// The size counts its own four bytes and the four of the type, so an empty body still gives 8.
// Calls nest, since a finished box can be the body of another; type needs at least four
// characters.
QByteArray box(const char *type, const QByteArray &body)
{
    return be32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

// A picked QuickTime file whose movie carries the place it was filmed.
QByteArray pickedClip()
{
    // The explicit 8 keeps the zero bytes, at which a plain literal would end. The sizes are 16
    // for ftyp, 33 for moov (8 around a udta of 8 + 17) and 3008 for mdat, 3057 in all.
    return box("ftyp", QByteArray("qt  \0\0\0\0", 8)) + box("moov", box("udta", "GPS +11.55+104.91"))
        + box("mdat", QByteArray(3000, 'm'));
}

struct Fixture {
    testing::TempFolders folders;
    QString picked;

    Fixture()
    {
        picked = QDir(folders.support()).filePath(QStringLiteral("trip.MOV"));
        QFile file(picked);
        if (file.open(QIODevice::WriteOnly))
            file.write(pickedClip());
    }

    // A converter of our own making: it writes the lines, makes an output of outputBytes (none
    // when negative), sleeps when asked and ends with the exit code.
    QString converter(const QString &lines, int outputBytes, int exitCode, int sleepSeconds = 0) const
    {
        const QString path = QDir(folders.support()).filePath(QStringLiteral("fake_convert"));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // The lines become a printf format in single quotes, so they must hold neither % nor a
        // quote; printf makes the line ends, which is why callers write \\n. Any argument count
        // but two ends with 9, and the text on the error output must not affect the result.
        QString text = QStringLiteral("#!/bin/sh\n[ $# -eq 2 ] || exit 9\nprintf '%1'\necho ignored >&2\n").arg(lines);
        // 0 makes an empty file and a negative number makes none. The zero bytes are turned into
        // c, so a test can compare the result with QByteArray(outputBytes, 'c').
        if (outputBytes >= 0)
            text += QStringLiteral("head -c %1 /dev/zero | tr '\\000' c > \"$2\"\n").arg(outputBytes);
        if (sleepSeconds)
            text += QStringLiteral("sleep %1\n").arg(sleepSeconds);
        text += QStringLiteral("exit %1\n").arg(exitCode);
        script.write(text.toUtf8());
        // Closed before it runs, as Linux refuses to execute a file that is still open for
        // writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QStringList outputsLeft() const
    {
        return QDir(folders.temporary()).entryList({QStringLiteral("kelvaro-video-*")}, QDir::Files);
    }
};

} // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

class ChatVideoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void converterOutcomes_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("outputBytes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<std::optional<qint64>>("width");
        QTest::addColumn<std::optional<qint64>>("durationMs");
        // A typed value, since a row's type must match its column's and std::nullopt has a type of
        // its own.
        const std::optional<qint64> none;
        QTest::newRow("converted with sizes") << "progress 50\\ndone 720 1280 15023\\n" << 500 << 0 << true
                                              << std::optional<qint64>(720) << std::optional<qint64>(15023);
        // The last done line replaces the first, and its fields are read one by one: x leaves the
        // width empty while 15023 still arrives, and the 1 of the earlier line does not fill the
        // gap.
        QTest::newRow("later done line wins") << "done 1 1 1\\ndone x 1280 15023\\n" << 500 << 0 << true << none
                                              << std::optional<qint64>(15023);
        QTest::newRow("converted without done") << "" << 500 << 0 << true << none << none;
        // 9000 bytes against the 3057 picked: converting gained nothing, and the sizes on the done
        // line are dropped with the output.
        QTest::newRow("output not smaller") << "done 720 1280 15023\\n" << 9000 << 0 << false << none << none;
        QTest::newRow("empty output") << "" << 0 << 0 << false << none << none;
        QTest::newRow("no output") << "" << -1 << 0 << false << none << none;
        QTest::newRow("refused") << "" << 500 << 2 << false << none << none;
        QTest::newRow("other exit code") << "" << 500 << 3 << false << none << none;
    }
    void converterOutcomes()
    {
        QFETCH(QString, lines);
        QFETCH(int, outputBytes);
        QFETCH(int, exitCode);
        QFETCH(bool, converted);
        Fixture f;
        WindowsChatVideo preparer(f.converter(lines, outputBytes, exitCode));
        const ChatOutgoing video = runTask(preparer.prepare(f.picked, QStringLiteral("trip.MOV"), [](double) {}));
        QCOMPARE(video.kind, QStringLiteral("video"));
        if (converted) {
            QCOMPARE(video.name, QStringLiteral("trip.mp4"));
            QCOMPARE(video.mime, QStringLiteral("video/mp4"));
            QCOMPARE(video.bytes, QByteArray(outputBytes, 'c'));
            QTEST(video.width, "width");
            QTEST(video.durationMs, "durationMs");
        } else {
            // The picked file goes, without the place it was filmed.
            QCOMPARE(video.name, QStringLiteral("trip.MOV"));
            QCOMPARE(video.mime, QStringLiteral("video/quicktime"));
            // Blanking overwrites the place inside its box and cuts nothing out. The equal length
            // matters because MP4 chunk offsets count from the start of the file and would miss
            // the movie data if it moved.
            QCOMPARE(video.bytes.size(), pickedClip().size());
            QVERIFY(!video.bytes.contains("GPS"));
            QVERIFY(!video.width && !video.height && !video.durationMs);
        }
        QCOMPARE(f.outputsLeft(), QStringList());
    }

    void progressLinesReachTheCallback()
    {
        Fixture f;
        // Only the word, one space and one number count: 5 becomes 0.05, while the missing,
        // non-numeric, doubled and double-spaced values are skipped. The end of the conversion
        // adds no 1.0 of its own, which would be a fourth value in the list.
        WindowsChatVideo preparer(f.converter(
            QStringLiteral("progress 5\\nprogress 42\\nprogress\\nprogress x\\nprogress 5 6\\nprogress  7\\nprogress 99\\n"), 10, 0));
        QList<double> progress;
        runTask(preparer.prepare(f.picked, QStringLiteral("trip.MOV"), [&](double p) { progress.append(p); }));
        QCOMPARE(progress, QList<double>({0.05, 0.42, 0.99}));
    }

    void failedOrHungConversionsAreReported_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("sleepSeconds");
        // Exit code 1 is reported to the user, unlike 2 and 3 above, which fall back to the picked
        // file.
        QTest::newRow("failed") << 1 << 0;
        QTest::newRow("hung") << 0 << 30;
    }
    void failedOrHungConversionsAreReported()
    {
        QFETCH(int, exitCode);
        QFETCH(int, sleepSeconds);
        Fixture f;
        // The hung row sleeps 30 seconds against this limit of 1500 ms, so the limit has to end
        // it.
        WindowsChatVideo preparer(f.converter(QString(), 10, exitCode, sleepSeconds), 1500);
        try {
            runTask(preparer.prepare(f.picked, QStringLiteral("trip.MOV"), [](double) {}));
            QFAIL("no failure");
        } catch (const FormatError &error) {
            QCOMPARE(error.sentence(), QStringLiteral("This video could not be prepared."));
        }
        // Both rows write their 10 bytes before going wrong, and that file must be gone too.
        QCOMPARE(f.outputsLeft(), QStringList());
    }

    void withoutAConverterThePickedFileGoes()
    {
        Fixture f;
        WindowsChatVideo preparer(QDir(f.folders.support()).filePath(QStringLiteral("missing")));
        const ChatOutgoing video = runTask(preparer.prepare(f.picked, QStringLiteral("trip.MOV"), [](double) {}));
        QCOMPARE(video.name, QStringLiteral("trip.MOV"));
        QCOMPARE(video.mime, QStringLiteral("video/quicktime"));
        // The type follows the display name, not the path: clip has no extension and gets
        // video/mp4, although the file is trip.MOV.
        const ChatOutgoing plain = runTask(PlainChatVideo::prepare(f.picked, QStringLiteral("clip")));
        QCOMPARE(plain.mime, QStringLiteral("video/mp4"));
        QCOMPARE(WindowsChatVideo::mp4Name(QStringLiteral("clip")), QStringLiteral("clip.mp4"));
        QCOMPARE(WindowsChatVideo::mp4Name(QStringLiteral(".clip")), QStringLiteral(".clip.mp4"));
    }

    void aVideoTooLargeToSendIsNotRead()
    {
        Fixture f;
        WindowsChatVideo preparer(QDir(f.folders.support()).filePath(QStringLiteral("missing")));
        try {
            // The limit applies to a video sent as it is, which the missing converter forces here:
            // 3057 bytes against 1024.
            runTask(preparer.prepare(f.picked, QStringLiteral("trip.MOV"), [](double) {}, 1024));
            QFAIL("no failure");
        } catch (const ChatVideoTooLarge &error) {
            QCOMPARE(error.sentence(), QStringLiteral("This video is too large to send. The limit is 1 KB."));
        }
    }

    void theConverterShrinksARealClip()
    {
        Fixture f;
        const QString clip = QDir(f.folders.support()).filePath(QStringLiteral("clip.mp4"));
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Noise keeps the clip's bitrate well above what the converter leaves as it is.
        maker.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=320x240:rate=25:duration=1"), QStringLiteral("-vf"),
                     QStringLiteral("noise=alls=40:allf=t+u"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                     QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-qp"), QStringLiteral("12"),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-metadata"),
                     QStringLiteral("title=Filmed at home"), clip});
        QVERIFY(maker.waitForFinished(60000));
        QCOMPARE(maker.exitCode(), 0);
        WindowsChatVideo preparer(QStringLiteral(KELVARO_VIDEO_CONVERT));
        QList<double> progress;
        const ChatOutgoing video =
            runTask(preparer.prepare(clip, QStringLiteral("clip.MOV"), [&](double p) { progress.append(p); }), 120000);
        // The name comes from the clip.MOV given to prepare, not from the path. It also shows that
        // the conversion was used, as a fallback would keep .MOV.
        QCOMPARE(video.name, QStringLiteral("clip.mp4"));
        QCOMPARE(video.mime, QStringLiteral("video/mp4"));
        QVERIFY(video.bytes.size() < QFileInfo(clip).size());
        QCOMPARE(video.width, std::optional<qint64>(320));
        QCOMPARE(video.height, std::optional<qint64>(240));
        QVERIFY(video.durationMs && *video.durationMs > 900 && *video.durationMs < 1100);
        QVERIFY(!progress.isEmpty());
        QByteArray bytes = video.bytes;
        QVERIFY(cleanMp4(bytes)); // the feed cleans it next: the converter's output is accepted
        QCOMPARE(f.outputsLeft(), QStringList());
    }

    void receivedVideosOpenInTheSystemPlayer()
    {
        // Records each path before answering, so opened counts the attempts and not the successes.
        struct Launcher : UrlLauncher {
            QStringList opened;
            bool takes = true;
            QCoro::Task<bool> openFile(QString path) override
            {
                opened.append(path);
                co_return takes;
            }
        };
        Fixture f;
        testing::ServerDouble server;
        QVERIFY(server.start());
        // The literal is split after \x18 because the f of ftyp is a hex digit and would be read
        // into the escape. The length 16 keeps the zero bytes and equals clip.bytes below.
        server.route(QStringLiteral("GET"), QStringLiteral("/api/chat/media"),
                     testing::DoubleReply::text(QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0", 16), 200, "video/mp4"));
        NetworkHttpClient http;
        setChatMediaFiles(std::make_shared<TemporaryChatMediaFiles>(&http));
        auto launcher = std::make_shared<Launcher>();
        setUrlLauncher(launcher);
        ChatAttachment clip;
        clip.key = QStringLiteral("media/clip1");
        clip.mime = QStringLiteral("video/mp4");
        clip.bytes = 16;
        const QUrl address(server.origin() + QStringLiteral("/api/chat/media?k=media/clip1&t=pass"));
        runTask(chatVideoOpener().open(QStringLiteral("m1"), address, clip));
        QCOMPARE(launcher->opened.size(), 1);
        QVERIFY(launcher->opened.first().endsWith(QStringLiteral("/clip1.mp4")));
        launcher->takes = false;
        QString sentence;
        try {
            runTask(chatVideoOpener().open(QStringLiteral("m1"), address, clip));
        } catch (const Failure &failure) {
            sentence = failure.sentence();
        }
        QCOMPARE(sentence, QStringLiteral("No player opened the video."));
        // A file of no known video type is never handed to the system.
        clip.mime = QStringLiteral("application/x-sh");
        sentence.clear();
        try {
            runTask(chatVideoOpener().open(QStringLiteral("m1"), address, clip));
        } catch (const Failure &failure) {
            sentence = failure.sentence();
        }
        QCOMPARE(sentence, QStringLiteral("No player opened the video."));
        // The two are the first opening and the one the launcher refused; this attempt added none.
        QCOMPARE(launcher->opened.size(), 2);
        // Nor is one that is named a video and is not one.
        server.route(QStringLiteral("GET"), QStringLiteral("/api/chat/media"), testing::DoubleReply::text("#!/bin/sh\nrm -rf ~\n"));
        ChatAttachment disguised = clip;
        disguised.key = QStringLiteral("media/clip2");
        disguised.mime = QStringLiteral("video/mp4");
        // The script has exactly 19 bytes (9 + 1 + 8 + 1), so a wrong size cannot be the reason
        // for the refusal.
        disguised.bytes = 19;
        sentence.clear();
        try {
            runTask(chatVideoOpener().open(QStringLiteral("m1"),
                                           QUrl(server.origin() + QStringLiteral("/api/chat/media?k=media/clip2&t=pass")),
                                           disguised));
        } catch (const Failure &failure) {
            sentence = failure.sentence();
        }
        QCOMPARE(sentence, QStringLiteral("No player opened the video."));
        QCOMPARE(launcher->opened.size(), 2);
        // Both are process-wide, and the media files were given a pointer to http, which ends with
        // this function.
        setUrlLauncher({});
        setChatMediaFiles({});
    }
};

DEZ_TEST_MAIN(ChatVideoTest)
#include "chat_video_test.moc"
