// Runs the converter program on small clips made with ffmpeg and checks its results with ffprobe.
#include "testing/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <csignal>
#include <sys/resource.h>

namespace {

// The path comes in as a macro from the build and has to be a string literal. The tests start this
// program as a child process, so they judge it by its exit code, its two output channels and the
// files it leaves.
const QString kConverter = QStringLiteral(KELVARO_VIDEO_CONVERT);

// What one run of the converter showed. exitCode stays -1 when the program did not start, did not
// finish in time or crashed, so no expected exit code can match by accident.
struct Run {
    int exitCode = -1;
    QStringList lines; // standard output
    QString errors;    // standard error
};

// Arguments for one generated picture input. The noise itself is added by the filter in h264();
// clips stored as raw video go without it. Input arguments have to stand before the codec options,
// since ffmpeg applies options to the next file named.
QStringList noisyPicture(const QString &size, const QString &rate, const QString &seconds)
{
    // Noise keeps the clip's bitrate well above what the converter would refuse as already small.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size, rate, seconds)};
}

// Arguments for one generated sound input. The closing -ac is meant for the output file, so tone()
// must be the last input in a list: with another -i after it, ffmpeg would apply -ac to that input
// instead.
QStringList tone(int sampleRate, int channels, const QString &seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(sampleRate).arg(seconds),
            QStringLiteral("-ac"), QString::number(channels)};
}

// Output options for the picture. The noise differs from frame to frame, so prediction between
// frames saves little, and the fixed quantizer lets the bitrate grow with it instead of holding it
// down.
QStringList h264(const QString &extra = {})
{
    QStringList arguments{QStringLiteral("-vf"), QStringLiteral("noise=alls=40:allf=t+u"), QStringLiteral("-c:v"),
                          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                          QStringLiteral("-qp"), QStringLiteral("12"), QStringLiteral("-pix_fmt"),
                          QStringLiteral("yuv420p")};
    // Split at every single space, so an option value that contains a space cannot be passed this
    // way. "-f h264" becomes the two arguments that make raw.h264 a bare stream.
    if (!extra.isEmpty())
        arguments << extra.split(u' ');
    return arguments;
}

QStringList aac() { return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k")}; }

// ffprobe writes durations as JSON strings such as "2.000000". A missing field gives an empty
// string and so 0, which callers take as unknown.
double seconds(const QJsonValue &value) { return value.toString().toDouble(); }

// Turns ffprobe's fraction into a number: "60000/1001" gives about 59.94. "0/0", which ffprobe
// writes for an unknown rate, and a missing field both give 0 rather than a division by zero.
double rate(const QJsonValue &value)
{
    const QStringList parts = value.toString().split(u'/');
    return parts.size() == 2 && parts[1].toDouble() != 0 ? parts[0].toDouble() / parts[1].toDouble() : 0;
}

} // namespace

// The clips are made once in initTestCase and only read afterwards; what a test writes goes into a
// folder of its own. A slot ending in _data fills the table for the slot of the same name, which
// Qt Test then runs once per row.
class VideoConvertTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void convertsToSmallMp4_data();
    void convertsToSmallMp4();
    void refusesWithoutOutput_data();
    void refusesWithoutOutput();
    void keepsAnOutputItDidNotWrite_data();
    void keepsAnOutputItDidNotWrite();
    void soundKeepsToItsSourceTimeAcrossAGap();
    void refusesToWriteOverTheInput();
    void failsWhenTheFolderIsMissing();
    void failsWhenTheDiskFillsPartOfTheWay();
    void wrongArgumentCountShowsUsage_data();
    void wrongArgumentCountShowsUsage();

private:
    QString clip(const QString &name) const { return m_clips.filePath(name); }
    QString freshFolder();
    // fileBytes: the most the converter may write into one file, 0 for no limit.
    Run convert(const QStringList &arguments, rlim_t fileBytes = 0);
    QJsonObject probe(const QString &path);
    QJsonObject stream(const QJsonObject &probed, const QString &type);

    // Holds the clips and every output folder, and is deleted with all its content when the test
    // object goes.
    QTemporaryDir m_root;
    // Set in initTestCase. Until then it is the current directory, so clip() gives useful paths
    // only from that point on.
    QDir m_clips;
    int m_folders = 0;
};

// Runs once before all tests; if a check fails here, Qt Test runs none of them. The order matters:
// the turned clip and the joined transport stream are built from clips that must be complete
// first. ffmpeg has to be on the search path.
void VideoConvertTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("clips")));
    m_clips = QDir(m_root.filePath(QStringLiteral("clips")));
    // Checked early, so a converter that was not built shows up here and not as an exit code of -1
    // in every test.
    QVERIFY(QFile::exists(kConverter));

    const QString s2 = QStringLiteral("2");
    const QString s1 = QStringLiteral("1");
    // Each entry is a file name and the ffmpeg arguments that go before it. The extension picks
    // the container unless -f does. The odd-sized clip is raw video because libx264 refuses odd
    // sizes in yuv420p.
    const QList<std::pair<QString, QStringList>> clips{
        {QStringLiteral("sound.mp4"), noisyPicture(QStringLiteral("640x360"), QStringLiteral("25"), s2)
                                          + tone(48000, 2, s2) + h264() + aac()},
        {QStringLiteral("silent.mp4"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("30"), s1) + h264()},
        {QStringLiteral("odd.nut"), noisyPicture(QStringLiteral("333x187"), QStringLiteral("25"), s1)
                                        + tone(44100, 1, s1)
                                        + QStringList{QStringLiteral("-c:v"), QStringLiteral("rawvideo"),
                                                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                                      QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}},
        // Half a second of the sound is missing: its stamps jump from 0.8 s to 1.3 s.
        {QStringLiteral("gap.nut"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("25"), s2)
                                        + tone(48000, 2, s2)
                                        + QStringList{QStringLiteral("-af"),
                                                      QStringLiteral("aselect='not(between(t,0.8,1.3))'"),
                                                      QStringLiteral("-c:v"), QStringLiteral("rawvideo"),
                                                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                                      QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}},
        {QStringLiteral("portrait.mp4"), noisyPicture(QStringLiteral("720x1440"), QStringLiteral("10"), s1) + h264()},
        {QStringLiteral("fast.mp4"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("120000/1001"), s1)
                                         + h264()},
        {QStringLiteral("sixty.mp4"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("60000/1001"), s1)
                                          + h264()},
        {QStringLiteral("low-rate-sound.mp4"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("25"), s1)
                                                   + tone(22050, 1, s1) + h264() + aac()},
        {QStringLiteral("surround.mp4"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("25"), s1)
                                             + tone(48000, 6, s1) + h264() + aac()},
        {QStringLiteral("small.mp4"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"),
                                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("sine=sample_rate=48000:duration=2"), QStringLiteral("-c:v"),
                                       QStringLiteral("libx264"), QStringLiteral("-b:v"), QStringLiteral("100k"),
                                       QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                                       QStringLiteral("64k")}},
        // Plain enough to make quickly, large enough that the new file passes 100 kB part of the way.
        {QStringLiteral("long.mp4"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=6"),
                                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                      QStringLiteral("ultrafast"), QStringLiteral("-qp"), QStringLiteral("20"),
                                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}},
        {QStringLiteral("raw.h264"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("25"), s1)
                                         + h264(QStringLiteral("-f h264"))},
        {QStringLiteral("sound-only.m4a"), tone(48000, 2, s1) + aac()},
        {QStringLiteral("part-44100.ts"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("25"), s1)
                                              + tone(44100, 2, s1) + h264() + aac()},
        {QStringLiteral("part-48000.ts"), noisyPicture(QStringLiteral("320x240"), QStringLiteral("25"), s1)
                                              + tone(48000, 2, s1) + h264() + aac()},
    };
    // Made side by side: each is small, and together they start quickly.
    std::vector<std::unique_ptr<QProcess>> makers;
    for (const auto &[name, arguments] : clips) {
        auto maker = std::make_unique<QProcess>();
        // Lets ffmpeg's own complaints appear in the test's output, where they explain a non-zero
        // exit code below.
        maker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        maker->start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                           QStringLiteral("error"), QStringLiteral("-y")}
                                                   + arguments + QStringList{clip(name)});
        // A QProcess can be neither copied nor moved, so the vector holds pointers and the running
        // process objects stay where they are.
        makers.push_back(std::move(maker));
    }
    // The waits come one after the other while the processes run together, so the loop takes about
    // as long as the slowest. waitForFinished answers false for a process whose end was already
    // noticed, but no event loop runs in between, so a maker that has exited still counts as
    // running until its own wait.
    for (auto &maker : makers) {
        QVERIFY(maker->waitForFinished(60000));
        QCOMPARE(maker->exitCode(), 0);
    }

    // A clip turned by its display matrix.
    QProcess turn;
    // Copies the streams without encoding them again, so the pictures are those of silent.mp4,
    // which converts without trouble. That makes the turn the only reason for the refusal expected
    // of turned.mp4.
    turn.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-y"), QStringLiteral("-i"), clip(QStringLiteral("silent.mp4")), QStringLiteral("-c"),
                QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"),
                clip(QStringLiteral("turned.mp4"))});
    QVERIFY(turn.waitForFinished(30000));
    QCOMPARE(turn.exitCode(), 0);

    // The file is closed when the lambda returns, so its content is written out before anything
    // reads it. A failed QVERIFY leaves only the lambda, but still marks initTestCase as failed.
    auto write = [this](const QString &name, const QByteArray &content) {
        QFile file(clip(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // Sound that changes its sample rate half way: two transport streams one after the other.
    QFile first(clip(QStringLiteral("part-44100.ts")));
    QFile second(clip(QStringLiteral("part-48000.ts")));
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    // A transport stream is a run of self-contained packets with no header for the whole file, so
    // joining the bytes gives a readable file: one second with 44100 Hz sound, then one with 48000
    // Hz.
    write(QStringLiteral("changes.ts"), first.readAll() + second.readAll());
    // Lists of other files: their content must never reach the new file.
    write(QStringLiteral("playlist.m3u8"),
          "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
              + clip(QStringLiteral("part-48000.ts")).toUtf8() + "\n#EXT-X-ENDLIST\n");
    // Names a clip that exists and converts on its own, so a refusal cannot come from the listed
    // file being absent or unreadable.
    write(QStringLiteral("list.ffconcat"),
          "ffconcat version 1.0\nfile '" + clip(QStringLiteral("sound.mp4")).toUtf8() + "'\n");
    write(QStringLiteral("notes.txt"), "not a video\n");
}

// Gives each caller an empty folder: out-1, out-2 and so on, counted across all tests and rows.
// The checks on what a folder holds after a run rely on nothing else having written there.
QString VideoConvertTest::freshFolder()
{
    const QString name = QStringLiteral("out-%1").arg(++m_folders);
    QDir(m_root.path()).mkpath(name);
    return m_root.filePath(name);
}

// Runs the converter to its end and collects what it printed. QProcess keeps reading both channels
// while it waits, so the child does not block on a full pipe.
Run VideoConvertTest::convert(const QStringList &arguments, rlim_t fileBytes)
{
    QProcess process;
    // The modifier runs in the child between fork and exec, so the test program itself keeps its
    // limits. Both the ignored signal and the limit survive exec and are in force when the
    // converter starts.
    if (fileBytes > 0)
        process.setChildProcessModifier([fileBytes] {
            // Writing past the limit then fails with EFBIG, as on a full disk, rather than ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are the same, so an ordinary process cannot raise its soft limit
            // again.
            const rlimit limit{fileBytes, fileBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    process.start(kConverter, arguments);
    Run run;
    // Without an end within two minutes, or when the program could not be started, the untouched
    // Run with exitCode -1 goes back. Destroying the QProcess kills a child that is still running.
    if (!process.waitForFinished(120000))
        return run;
    // After a crash the process has no meaningful exit code, so -1 stands in for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Dropping empty parts removes the one after the final newline: "progress 0\ndone 640 360
    // 2000\n" gives two lines, not three.
    run.lines = output.split(u'\n', Qt::SkipEmptyParts);
    // Splitting hides a missing final newline, so it is marked by an extra line. Output ending in
    // "done 640 360 2000" without a newline then has "<unterminated>" as its last line and fails
    // the comparison with the done line.
    if (!output.isEmpty() && !output.endsWith(u'\n'))
        run.lines << QStringLiteral("<unterminated>");
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Asks ffprobe for the container and its streams as JSON. A failure or timeout gives an empty
// object; fields looked up in it read as empty strings or 0, so comparisons with real values fail
// rather than crash.
QJsonObject VideoConvertTest::probe(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                              QStringLiteral("json"), QStringLiteral("-show_format"),
                                              QStringLiteral("-show_streams"), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Finds the first stream of the given codec_type in a probe() result. An empty object means there
// is none, which the rows without sound count on.
QJsonObject VideoConvertTest::stream(const QJsonObject &probed, const QString &type)
{
    const QJsonArray streams = probed.value(QStringLiteral("streams")).toArray();
    for (const QJsonValue &value : streams)
        if (value.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return value.toObject();
    return {};
}

void VideoConvertTest::convertsToSmallMp4_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("frameRate");
    QTest::addColumn<int>("sampleRate"); // 0: no sound stream
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("knownDuration");

    QTest::newRow("stereo 48000 Hz, not scaled") << "sound.mp4" << 640 << 360 << 25.0 << 48000 << 2 << true;
    QTest::newRow("no sound: H.264 alone") << "silent.mp4" << 320 << 240 << 30.0 << 0 << 0 << true;
    // Both sizes go down to the next even number, 333 to 332 and 187 to 186, as 4:2:0 pictures
    // store colour at half the width and height.
    QTest::newRow("odd sizes, mono 44100 Hz") << "odd.nut" << 332 << 186 << 25.0 << 44100 << 1 << true;
    // The longer side sets the scale: 1440 becomes 1280, a factor of 8/9, and 720 times 8/9 is
    // 640.
    QTest::newRow("portrait scaled to 1280 high") << "portrait.mp4" << 640 << 1280 << 10.0 << 0 << 0 << true;
    QTest::newRow("120000/1001 comes down to 30/1") << "fast.mp4" << 320 << 240 << 30.0 << 0 << 0 << true;
    QTest::newRow("60000/1001 stays") << "sixty.mp4" << 320 << 240 << 60000.0 / 1001 << 0 << 0 << true;
    // A bare H.264 stream has no container to state its length, so there is nothing to measure
    // progress against.
    QTest::newRow("unknown duration: no progress, done with 0") << "raw.h264" << 320 << 240 << 25.0 << 0 << 0
                                                                << false;
}

// Converts one clip, then checks three things in turn: the lines printed during the run, the new
// file as ffprobe sees it, and the folder it was written to. Expected lengths come from probing
// the source, not from the table.
void VideoConvertTest::convertsToSmallMp4()
{
    QFETCH(QString, source);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, frameRate);
    QFETCH(int, sampleRate);
    QFETCH(int, channels);
    QFETCH(bool, knownDuration);

    const QString folder = freshFolder();
    const QString output = QDir(folder).filePath(QStringLiteral("small.mp4"));
    const Run run = convert({clip(source), output});
    // Compared before the exit code, so that a failing run reports the converter's own message
    // first.
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.exitCode, 0);

    const QJsonObject original = probe(clip(source));
    // Whole milliseconds, rounded down. The 1e-6 makes up for binary rounding: a product that
    // comes out as 1000.9999999999 still gives 1001, where floor alone would give 1000.
    const qint64 sourceMs = knownDuration ? qint64(std::floor(seconds(original[QStringLiteral("format")]
                                                                           .toObject()[QStringLiteral("duration")])
                                                                  * 1000 + 1e-6))
                                          : 0;
    // last() below must not be called on an empty list.
    QVERIFY(!run.lines.isEmpty());
    QCOMPARE(run.lines.last(), QStringLiteral("done %1 %2 %3").arg(width).arg(height).arg(sourceMs));
    // Starting below zero lets "progress 0" pass the strict rise demanded in the loop.
    int last = -1;
    const QStringList progress = run.lines.mid(0, run.lines.size() - 1);
    for (const QString &line : progress) {
        QVERIFY2(line.startsWith(QStringLiteral("progress ")), qPrintable(line));
        const int percent = line.mid(9).toInt();
        // Each percentage must be higher than the one before, so repeats fail too. 100 is not
        // allowed: the end is told by the done line alone.
        QVERIFY2(percent > last && percent <= 99, qPrintable(line));
        last = percent;
    }
    QCOMPARE(progress.isEmpty(), !knownDuration);
    if (knownDuration)
        QVERIFY(progress.first() == QStringLiteral("progress 0"));

    const QJsonObject converted = probe(output);
    // ffprobe names the whole family of formats its demuxer handles, so this is the name an MP4
    // file gets.
    QCOMPARE(converted[QStringLiteral("format")].toObject()[QStringLiteral("format_name")].toString(),
             QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));
    const QJsonObject picture = stream(converted, QStringLiteral("video"));
    QCOMPARE(picture[QStringLiteral("codec_name")].toString(), QStringLiteral("h264"));
    QCOMPARE(picture[QStringLiteral("profile")].toString(), QStringLiteral("Main"));
    QCOMPARE(picture[QStringLiteral("pix_fmt")].toString(), QStringLiteral("yuv420p"));
    QCOMPARE(picture[QStringLiteral("width")].toInt(), width);
    QCOMPARE(picture[QStringLiteral("height")].toInt(), height);
    const double outputRate = rate(picture[QStringLiteral("avg_frame_rate")]);
    // The average depends on how the last frame's length is counted, hence the 5 percent. At 30
    // frames a second that allows 28.5 to 31.5, far from the 119.88 of fast.mp4.
    QVERIFY2(std::abs(outputRate - frameRate) < frameRate * 0.05, qPrintable(QString::number(outputRate)));

    const int frames = picture[QStringLiteral("nb_frames")].toString().toInt();
    const double expectedFrames = seconds(picture[QStringLiteral("duration")]) * frameRate;
    // Two seconds at 25 frames a second should hold 50 frames, and 49 to 51 pass. Lost or doubled
    // pictures show up here.
    QVERIFY2(std::abs(frames - expectedFrames) <= 1, qPrintable(QString::number(frames)));
    // The picture lasts as long as the source's, within one frame.
    const double sourcePicture = seconds(stream(original, QStringLiteral("video"))[QStringLiteral("duration")]);
    const double outputPicture = seconds(picture[QStringLiteral("duration")]);
    // At 25 frames a second the two may differ by 0.041 s: one frame of 0.04 s and a millisecond
    // for rounding. A source length of 0 means ffprobe gave none, and then only a lower bound can
    // be checked.
    if (sourcePicture > 0)
        QVERIFY2(std::abs(outputPicture - sourcePicture) <= 1.0 / frameRate + 1e-3,
                 qPrintable(QStringLiteral("%1 against %2").arg(outputPicture).arg(sourcePicture)));
    else
        QVERIFY(outputPicture > 0.9); // the raw stream is one second long

    const QJsonObject sound = stream(converted, QStringLiteral("audio"));
    if (sampleRate == 0) {
        QVERIFY(sound.isEmpty());
        // Rules out any further stream of another kind as well, not just sound.
        QCOMPARE(converted[QStringLiteral("streams")].toArray().size(), 1);
    } else {
        QCOMPARE(sound[QStringLiteral("codec_name")].toString(), QStringLiteral("aac"));
        QCOMPARE(sound[QStringLiteral("sample_rate")].toString().toInt(), sampleRate);
        QCOMPARE(sound[QStringLiteral("channels")].toInt(), channels);
        const double soundBitrate = sound[QStringLiteral("bit_rate")].toString().toDouble();
        // In bits per second. The same band has to fit both the mono and the stereo rows.
        QVERIFY2(soundBitrate > 60000 && soundBitrate < 130000, qPrintable(QString::number(soundBitrate)));
    }
    // Only the finished file is left in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("small.mp4")});
}

// Every row expects exit code 2, the code for input the converter will not take, and the exact
// message. The number in brackets is part of the compared text.
void VideoConvertTest::refusesWithoutOutput_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("already small") << "small.mp4" << 2 << "This video is already small (0x00000000)";
    QTest::newRow("turned") << "turned.mp4" << 2 << "A turned video is sent as it is (0x00000000)";
    QTest::newRow("22050 Hz sound") << "low-rate-sound.mp4" << 2
                                    << "This sound format cannot be converted (0x00000000)";
    QTest::newRow("six channels") << "surround.mp4" << 2 << "This sound format cannot be converted (0x00000000)";
    QTest::newRow("sound only") << "sound-only.m4a" << 2 << "There is no picture in this file (0x00000000)";
    QTest::newRow("not media") << "notes.txt" << 2 << "This file cannot be read (0xbebbb1b7)";
    // No clip of this name is made in initTestCase, and none may be added.
    QTest::newRow("missing input") << "missing.mp4" << 2 << "This file cannot be read (0xfffffffe)";
    QTest::newRow("playlist") << "playlist.m3u8" << 2 << "This file cannot be read (0x00000000)";
    QTest::newRow("concatenation script") << "list.ffconcat" << 2 << "This file cannot be read (0x00000000)";
    // clip(".") is the folder of clips itself: it exists and can be opened, but is not a regular
    // file.
    QTest::newRow("a folder") << "." << 2 << "This file cannot be read (0x00000000)";
    QTest::newRow("sound changes half way") << "changes.ts" << 2
                                            << "This video changes format part of the way (0x00000000)";
}

void VideoConvertTest::refusesWithoutOutput()
{
    QFETCH(QString, source);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString folder = freshFolder();
    const Run run = convert({clip(source), QDir(folder).filePath(QStringLiteral("small.mp4"))});
    // The whole error channel must be this one line, so anything else printed there, such as a
    // decoder's warning, fails the test.
    QCOMPARE(run.errors, message + u'\n');
    QCOMPARE(run.exitCode, exitCode);
    // Progress lines are allowed, since changes.ts is only refused once its second half is
    // reached. A done line is not.
    QVERIFY(run.lines.isEmpty() || !run.lines.last().startsWith(QStringLiteral("done")));
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // found.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void VideoConvertTest::keepsAnOutputItDidNotWrite_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("refused before writing") << "small.mp4" << 2;
    QTest::newRow("stopped after writing began") << "changes.ts" << 2;
}

// Puts a file at the output path first and expects its content back unchanged after a failed run,
// whether the converter stopped before or after it began to write.
void VideoConvertTest::keepsAnOutputItDidNotWrite()
{
    QFETCH(QString, source);
    QFETCH(int, exitCode);
    const QString folder = freshFolder();
    const QString output = QDir(folder).filePath(QStringLiteral("small.mp4"));
    {
        // The inner scope closes this file, so its four bytes are on disk before the converter
        // starts.
        QFile existing(output);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    const Run run = convert({clip(source), output});
    QCOMPARE(run.exitCode, exitCode);
    QFile existing(output);
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("kept"));
    // One name only: the earlier file is still there and no partly written one stands beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("small.mp4")});
}

void VideoConvertTest::soundKeepsToItsSourceTimeAcrossAGap()
{
    const QString output = QDir(freshFolder()).filePath(QStringLiteral("small.mp4"));
    const Run run = convert({clip(QStringLiteral("gap.nut")), output});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject converted = probe(output);
    const double picture = seconds(stream(converted, QStringLiteral("video"))[QStringLiteral("duration")]);
    const double sound = seconds(stream(converted, QStringLiteral("audio"))[QStringLiteral("duration")]);
    // Had the converter simply joined the sound around the gap, it would last about 1.5 s against
    // 2 s of picture.
    QVERIFY2(std::abs(sound - picture) < 0.05, qPrintable(QStringLiteral("%1 against %2").arg(sound).arg(picture)));

    // The missing half second is silence where the source had none, and the tone comes back on time.
    QProcess listen;
    // silencedetect reports through ffmpeg's log at its normal level, so unlike the other calls
    // this one must not lower the level to errors. The decoded output is thrown away.
    listen.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), output,
                                            QStringLiteral("-af"), QStringLiteral("silencedetect=n=-50dB:d=0.2"),
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    QVERIFY(listen.waitForFinished(30000));
    const QString heard = QString::fromUtf8(listen.readAllStandardError());
    const QRegularExpressionMatch start = QRegularExpression(QStringLiteral("silence_start: ([0-9.]+)")).match(heard);
    const QRegularExpressionMatch end = QRegularExpression(QStringLiteral("silence_end: ([0-9.]+)")).match(heard);
    QVERIFY2(start.hasMatch() && end.hasMatch(), qPrintable(heard));
    // The edges cannot be exact: an AAC frame of 1024 samples lasts about 21 ms at 48000 Hz. The
    // 0.05 s leaves room for two of them.
    QVERIFY2(std::abs(start.captured(1).toDouble() - 0.8) < 0.05, qPrintable(start.captured(1)));
    QVERIFY2(std::abs(end.captured(1).toDouble() - 1.3) < 0.05, qPrintable(end.captured(1)));
}

void VideoConvertTest::refusesToWriteOverTheInput()
{
    const QString folder = freshFolder();
    const QString input = QDir(folder).filePath(QStringLiteral("input.mp4"));
    // Works on a copy, because a converter that did overwrite its input would otherwise spoil the
    // clip for other tests.
    QVERIFY(QFile::copy(clip(QStringLiteral("sound.mp4")), input));
    const qint64 size = QFileInfo(input).size();
    const QString sameFileOtherName = QDir(folder).filePath(QStringLiteral("link.mp4"));
    QVERIFY(QFile::link(input, sameFileOtherName));

    // Three ways to reach one file: the same path, a symbolic link, and a path that goes up and
    // back down through the folder's name. Comparing the path text would catch only the first.
    for (const QString &output : {input, sameFileOtherName, QDir(folder).filePath(QStringLiteral("../%1/input.mp4")
                                                                                       .arg(QDir(folder).dirName()))}) {
        const Run run = convert({input, output});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.errors, QStringLiteral("The new file cannot replace the file being read (0x00000000)\n"));
        QCOMPARE(QFileInfo(input).size(), size);
    }
    // The input must still be readable with both its picture and its sound, which an equal size
    // alone does not show.
    QCOMPARE(probe(input)[QStringLiteral("streams")].toArray().size(), 2);
}

void VideoConvertTest::failsWhenTheFolderIsMissing()
{
    const Run run = convert({clip(QStringLiteral("silent.mp4")), m_root.filePath(QStringLiteral("nowhere/small.mp4"))});
    // Trouble with writing gives 1, while input that is refused gives 2.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors, QStringLiteral("The new file cannot be written (0xfffffffe)\n"));
    QVERIFY(run.lines.isEmpty());
}

// Lets the converter write at most 102400 bytes into one file, so that it fails in the middle of
// its work and has to clear up what it has written.
void VideoConvertTest::failsWhenTheDiskFillsPartOfTheWay()
{
    const QString folder = freshFolder();
    const Run run = convert({clip(QStringLiteral("long.mp4")), QDir(folder).filePath(QStringLiteral("small.mp4"))},
                            100 * 1024);
    // The number is the error as 32 bits in two's complement: EFBIG is 27 on Linux, and -27 is
    // 0xffffffe5.
    QCOMPARE(run.errors, QStringLiteral("Writing stopped part of the way (0xffffffe5)\n")); // EFBIG
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!run.lines.isEmpty());
    // Progress as the last line shows that the run was under way when it failed and that no done
    // line followed.
    QVERIFY2(run.lines.last().startsWith(QStringLiteral("progress ")), qPrintable(run.lines.last()));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// None of these names stands for a real file, so the usage message can only appear if the
// arguments are counted before a file is opened.
void VideoConvertTest::wrongArgumentCountShowsUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("one") << QStringList{QStringLiteral("a.mp4")};
    QTest::newRow("three") << QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mp4"), QStringLiteral("c.mp4")};
}

void VideoConvertTest::wrongArgumentCountShowsUsage()
{
    QFETCH(QStringList, arguments);
    const Run run = convert(arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors, QStringLiteral("usage: kelvaro_video_convert <input> <output.mp4> (0x00000000)\n"));
    QVERIFY(run.lines.isEmpty());
}

// Supplies the main function that runs the class. The include after it is needed because a class
// with Q_OBJECT is defined in this source file and not in a header.
DEZ_TEST_GUILESS_MAIN(VideoConvertTest)
#include "video_convert_test.moc"

