/*
 * Runs pickFeedPhotos and pickFeedVideo against a fake picker and a fake video preparer, so no
 * dialog opens and no video is converted. Pictures and MP4 movies are built in memory by the
 * helpers at the top. A test queues files in the fixture, may teach the store's media book its
 * limits, runs one pick to its end and then compares the notice, the picked items and what the
 * fakes recorded. The fixture installs both fakes through global setters, so only one may exist at
 * a time. Slots ending in _data supply the rows for the slot of the same name.
 */
#include "kelvaro_workspace/core/feed/media/feed_media_pick.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chat/chat_video.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "testing/failure_sentence.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The noisy variant barely compresses, which lets a small picture go over a byte limit; the smooth
// gradient stays small. The fixed seed gives the same pixels on each run.
QByteArray png(int width, int height, bool noisy = false)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, noisy ? random.generate() : qRgb(x % 256, y % 256, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picker's name is set to a word no test expects: results such as "c.jpg" for "/p/c.png" show
// that the name of a photo comes from its path. No size is told, only the bytes.
FeedPickedFile given(const QString &path, const QByteArray &bytes)
{
    return FeedPickedFile{path, QStringLiteral("ignored"), std::nullopt, bytes};
}

// Big-endian, as MP4 stores its numbers: 1000 becomes 00 00 03 E8. The length is passed explicitly
// because zero bytes would otherwise end the array early.
QByteArray be32(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// The size field of an MP4 box counts its own 8 header bytes, so the 64-byte body of "mdat" is
// written as 72.
QByteArray box(const char *type, const QByteArray &body)
{
    return be32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

// A small MP4 movie of the given length (time scale 1000) and picture size.
QByteArray movie(quint32 durationMs, quint32 width, quint32 height)
{
    // Version 0 layout: version and flags, created, modified, time scale, duration, then 80 bytes
    // that stay zero. At a scale of 1000 units a second the duration is plainly milliseconds.
    const QByteArray mvhd = box("mvhd", QByteArray(4, '\0') + be32(0) + be32(0) + be32(1000) + be32(durationMs) + QByteArray(80, '\0'));
    // The 40 bytes ahead of the matrix in a version 0 track header. Their number must hold, since
    // the matrix and the picture size are found by position.
    QByteArray tkhd = QByteArray(4, '\0') + QByteArray(20, '\0') + QByteArray(16, '\0');
    const quint32 one = 0x00010000;
    // The identity matrix, meaning no rotation or scaling, so width and height are not swapped.
    // Its last entry is a 2.30 fixed-point one, hence 0x40000000 and not 0x00010000.
    tkhd += be32(one) + be32(0) + be32(0) + be32(0) + be32(one) + be32(0) + be32(0) + be32(0) + be32(0x40000000);
    // Width and height are 16.16 fixed point: 640 is stored as 0x02800000.
    tkhd += be32(width << 16) + be32(height << 16);
    const QByteArray trak = box("trak", box("tkhd", tkhd) + box("mdia", QByteArray()));
    return box("ftyp", QByteArray("isom\0\0\0\0", 8)) + box("moov", mvhd + trak) + box("mdat", QByteArray(64, 'm'));
}

// Answers at once with whatever the test has queued. An empty clip stands for a member who closed
// the picker without choosing.
class QueuedPicker : public FeedMediaPicker {
public:
    QCoro::Task<QList<FeedPickedFile>> photos(int max) override
    {
        // The maximum is only recorded, not applied, so a test can hand over too many pictures and
        // see the code under test cut the list.
        asked.append(max);
        co_return pictures;
    }
    QCoro::Task<std::optional<FeedPickedFile>> video() override { co_return clip; }

    QList<FeedPickedFile> pictures;
    std::optional<FeedPickedFile> clip;
    QList<int> asked;
};

// Stands in for the converter: it hands back the scripted result, or throws when a failure text is
// set. It never opens the path, so tests can name videos that do not exist.
class ScriptedPreparer : public ChatVideoPreparer {
public:
    QCoro::Task<ChatOutgoing> prepare(QString path, QString name, std::function<void(double)> onProgress,
                                      std::optional<qint64> maxBytes) override
    {
        ++calls;
        limit = maxBytes;
        // Reported before the failure is thrown, so even a failing run has given one progress
        // value.
        if (onProgress)
            onProgress(0.5);
        if (!failure.isEmpty())
            throw FormatError(failure);
        ChatOutgoing video = result;
        // The name comes from the caller, which lets a test see that the picker's name reached the
        // preparer.
        video.name = name;
        co_return video;
    }

    ChatOutgoing result;
    QString failure;
    int calls = 0;
    std::optional<qint64> limit;
};

// Holds everything one test needs. The setters are given the addresses of its own members, so it
// must outlive each pick it starts.
struct Fixture {
    Fixture()
    {
        store.signIn();
        setFeedMediaPicker(&picker);
        setFeedVideoPreparer(&preparer);
        preparer.result.kind = QStringLiteral("video");
        preparer.result.mime = QStringLiteral("video/mp4");
    }
    ~Fixture()
    {
        // The destructor body runs before the members are destroyed, so the global pointers are
        // cleared while both fakes still exist.
        setFeedMediaPicker(nullptr);
        setFeedVideoPreparer(nullptr);
    }
    // Wraps the given limits in a "media" object with a pass and teaches it to the store's book. A
    // limit left out is not set here, so the book answers with its own default.
    void limits(const QJsonObject &limits)
    {
        QJsonObject media = limits;
        media.insert(QStringLiteral("pass"), QStringLiteral("p1"));
        FeedMediaBook::of(store.store.get())->learn(QJsonObject{{QStringLiteral("media"), media}});
    }
    FeedPickResult photos(int max) { return runTask(pickFeedPhotos(store.store.get(), max)); }
    FeedPickResult video(bool story = false)
    {
        return runTask(pickFeedVideo(store.store.get(), [this](double share) { progress.append(share); }, story));
    }
    // Gives a size but no bytes: the size is all that can be judged before the preparer runs.
    void clip(qint64 size)
    {
        picker.clip = FeedPickedFile{QStringLiteral("/videos/trip.mov"), QStringLiteral("trip.mov"), size, std::nullopt};
    }

    StoreFixture store;
    QueuedPicker picker;
    ScriptedPreparer preparer;
    QList<double> progress;
};

} // namespace

class FeedMediaPickTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void photosArePreparedAndKeptInOrder()
    {
        Fixture f;
        // Widths run from 40 to 44, so a width tells which picture is which. The fourth and last
        // one kept is therefore 43 wide.
        for (int i = 0; i < 5; ++i)
            f.picker.pictures.append(given(QStringLiteral("/pictures/chart\\%1.png").arg(i), png(40 + i, 30)));
        const FeedPickResult result = f.photos(4);
        QCOMPARE(f.picker.asked, QList<int>{4});
        QCOMPARE(result.notice, QString());
        QCOMPARE(result.picked.size(), 4); // a picker that gives more: the first four
        // The name is the platform's last path segment; a backslash belongs to it.
        QCOMPARE(result.picked.first().outgoing.name, QStringLiteral("chart\\0.jpg"));
        QCOMPARE(result.picked.last().outgoing.width, std::optional<qint64>(43));
        QCOMPARE(result.picked.first().outgoing.mime, QStringLiteral("image/jpeg"));
        QVERIFY(!result.picked.first().media);
    }

    void picturesThatFailAreLeftOutWithANotice()
    {
        Fixture f;
        // The unreadable one sits in the middle, which shows that the picture after it is still
        // taken and the order kept.
        f.picker.pictures = {given(QStringLiteral("/p/a.png"), png(20, 20)), given(QStringLiteral("/p/b.png"), "not a picture"),
                             given(QStringLiteral("/p/c.png"), png(20, 20))};
        const FeedPickResult result = f.photos(4);
        QCOMPARE(result.notice, QStringLiteral("A picture could not be read, so it was left out."));
        QCOMPARE(result.picked.size(), 2);
        QCOMPARE(result.picked.last().outgoing.name, QStringLiteral("c.jpg"));
    }

    void photosOverTheLimitAreLeftOut()
    {
        Fixture f;
        // Eight times the limit is refused before it is read: the path does not even exist.
        f.picker.pictures = {FeedPickedFile{QStringLiteral("/nowhere/huge.png"), QStringLiteral("huge.png"),
                                            70LL * 1024 * 1024, std::nullopt}};
        FeedPickResult result = f.photos(4);
        // The default limit is 8 MB and eight times that is 64 MB, so the 70 MB the picker reports
        // is enough to refuse it.
        QCOMPARE(result.notice, QStringLiteral("A photo was too large. The limit is 8.0 MB."));
        QVERIFY(result.picked.isEmpty());

        // Prepared and then held to the limit.
        f.limits(QJsonObject{{QStringLiteral("imageBytes"), 2000}});
        // The told 3000 bytes are over the limit of 2000 but far below eight times it, so this
        // picture is read and prepared first. Its noise keeps the result above 2000 bytes. The
        // small one behind it must still get through.
        f.picker.pictures = {FeedPickedFile{QStringLiteral("/p/noise.png"), QStringLiteral("noise.png"), 3000, png(60, 60, true)},
                             given(QStringLiteral("/p/small.png"), png(8, 8))};
        result = f.photos(4);
        QCOMPARE(result.notice, QStringLiteral("A photo was too large. The limit is 2 KB."));
        QCOMPARE(result.picked.size(), 1);
        QCOMPARE(result.picked.first().outgoing.name, QStringLiteral("small.jpg"));
    }

    void photosAreReadFromTheDiskWhenThePickerGivesOnlyAPath()
    {
        Fixture f;
        TempFolders folders;
        const QString path = QDir(folders.support()).filePath(QStringLiteral("desk.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png(32, 24));
        file.close();
        // Neither size nor bytes are given, so the path is the only source. The height of 24
        // proves that the file on disk was decoded.
        f.picker.pictures = {FeedPickedFile{path, QStringLiteral("desk.png"), std::nullopt, std::nullopt}};
        const FeedPickResult result = f.photos(1);
        QCOMPARE(result.picked.size(), 1);
        QCOMPARE(result.picked.first().outgoing.height, std::optional<qint64>(24));
    }

    // However large the server's photo limit, a picked file is read no further than the picker's own
    // limit, and one said to be larger is refused unread.
    void theReadIsBoundedWhateverTheServersLimit_data()
    {
        QTest::addColumn<qint64>("imageBytes");
        // The size the picker claims in bytes; -1 means it claims none.
        QTest::addColumn<qint64>("told");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("picked");
        // Eight times it is past the largest 64-bit figure.
        const qint64 most = 9000000000000000000LL;
        QTest::newRow("near the 64-bit limit, a small file") << most << qint64(-1) << QString() << 1;
        QTest::newRow("near the 64-bit limit, a file said to be 30 MB")
            << most << 30LL * 1024 * 1024 << QStringLiteral("A photo was too large. The limit is 25.0 MB.") << 0;
        // Eight gigabytes still fit in 64 bits, so this row tests the 25 MB cap on its own,
        // without the overflow of the rows above.
        QTest::newRow("a gigabyte, a file said to be 30 MB")
            << (1LL << 30) << 30LL * 1024 * 1024 << QStringLiteral("A photo was too large. The limit is 25.0 MB.") << 0;
    }
    void theReadIsBoundedWhateverTheServersLimit()
    {
        QFETCH(qint64, imageBytes);
        QFETCH(qint64, told);
        QFETCH(QString, notice);
        QFETCH(int, picked);
        Fixture f;
        TempFolders folders;
        const QString path = QDir(folders.support()).filePath(QStringLiteral("desk.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png(32, 24));
        file.close();
        f.limits(QJsonObject{{QStringLiteral("imageBytes"), imageBytes}});
        // The file on disk is small and readable in all rows. Where 30 MB is told, reading it
        // would give a pick, so an empty result shows that the claim alone decided.
        f.picker.pictures = {FeedPickedFile{path, QStringLiteral("desk.png"), told < 0 ? std::nullopt : std::optional(told), std::nullopt}};
        const FeedPickResult result = f.photos(1);
        QCOMPARE(result.notice, notice);
        QCOMPARE(result.picked.size(), picked);
    }

    void videosAreHeldToTheirLimits_data()
    {
        QTest::addColumn<bool>("story");
        QTest::addColumn<QJsonObject>("limits");
        QTest::addColumn<quint32>("durationMs");
        QTest::addColumn<qint64>("extraBytes");
        QTest::addColumn<QString>("notice");
        const QJsonObject none;
        // One second under the default of 5 minutes, which is 300000 ms.
        QTest::newRow("post within limits") << false << none << 299000u << 0LL << "";
        QTest::newRow("post of 6 minutes") << false << none << 360000u << 0LL << "A video runs up to 5 minutes.";
        QTest::newRow("post over a 90 s limit")
            << false << QJsonObject{{QStringLiteral("videoMs"), 90000}} << 91000u << 0LL << "A video runs up to 1 minutes.";
        QTest::newRow("story of 61 s") << true << none << 61000u << 0LL
                                       << "A story video runs up to 60 seconds. Trim it, or share it as a post.";
        // The movie alone takes 312 bytes and the free box 408 more, 720 against a limit of 300.
        // One second is well within the length limit, so only the size can refuse it.
        QTest::newRow("story too large once prepared")
            << true << QJsonObject{{QStringLiteral("storyVideoBytes"), 300}} << 1000u << 400LL
            << "This video is too large. The limit is 1 KB.";
    }
    void videosAreHeldToTheirLimits()
    {
        QFETCH(bool, story);
        QFETCH(QJsonObject, limits);
        QFETCH(quint32, durationMs);
        QFETCH(qint64, extraBytes);
        QFETCH(QString, notice);
        Fixture f;
        f.limits(limits);
        // The picked file counts 1000 bytes, over the 300 of the last row, and is still prepared:
        // that limit holds for the prepared video.
        f.clip(1000);
        // A free box at the end makes it larger and still one movie.
        f.preparer.result.bytes = movie(durationMs, 640, 360) + (extraBytes ? box("free", QByteArray(extraBytes, '\0')) : QByteArray());
        const FeedPickResult result = f.video(story);
        QCOMPARE(result.notice, notice);
        QCOMPARE(result.picked.size(), notice.isEmpty() ? 1 : 0);
        // Expected in the refused rows too, since length and final size are checked only after the
        // preparer has run.
        QCOMPARE(f.progress, QList<double>{0.5});
        // The preparer must be told the limit of the right kind, story or post, as the store's
        // book states it.
        QCOMPARE(f.preparer.limit, std::optional<qint64>(story ? FeedMediaBook::of(f.store.store.get())->storyVideoBytes()
                                                               : FeedMediaBook::of(f.store.store.get())->videoBytes()));
        if (notice.isEmpty()) {
            const ChatOutgoing &video = result.picked.first().outgoing;
            // The gaps are filled from the movie itself.
            QCOMPARE(video.durationMs, std::optional<qint64>(durationMs));
            QCOMPARE(video.width, std::optional<qint64>(640));
            QCOMPARE(video.height, std::optional<qint64>(360));
            QCOMPARE(video.name, QStringLiteral("trip.mov"));
        }
    }

    void videosThatCannotBePreparedGiveANotice_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<std::optional<qint64>>("reportedMs");
        const QString unprepared = QStringLiteral("This video could not be prepared. Try another one.");
        // The converter's own sentence is shorter than the expected notice, so the member sees the
        // general text and not the failure passed through.
        QTest::newRow("converter failed") << QByteArray() << "This video could not be prepared." << unprepared
                                          << std::optional<qint64>();
        // An empty failure text lets the preparer succeed, so here and below it is the returned
        // video that gets refused.
        QTest::newRow("not a movie") << QByteArray("plain bytes") << "" << unprepared << std::optional<qint64>();
        QTest::newRow("movie without a picture size")
            << box("ftyp", QByteArray("isom\0\0\0\0", 8)) + box("moov", box("mvhd", QByteArray(4, '\0') + be32(0) + be32(0) + be32(1000) + be32(5000) + QByteArray(80, '\0')))
            << "" << unprepared << std::optional<qint64>();
        // Milliseconds past every 64-bit number (one unit a second, 2^62 of them) are no length.
        QByteArray absurd = movie(5000, 640, 360);
        // Turns the header into version 1, whose two dates take 8 bytes each: 4 + 16 = 20 bytes.
        // Both replacements keep the length, so the box sizes stay true.
        absurd.replace(absurd.indexOf("mvhd") + 4, 20, QByteArray(be32(0x01000000) + QByteArray(16, '\0')));
        // Skips the type and those 20 bytes, then writes a time scale of 1 and a 64-bit duration
        // of 2^62. Times 1000 for milliseconds, that is past 2^63.
        absurd.replace(absurd.indexOf("mvhd") + 24, 12, QByteArray(be32(1) + be32(0x40000000) + be32(0)));
        QTest::newRow("movie of an absurd length") << absurd << "" << unprepared << std::optional<qint64>();
        // The movie itself says 5 seconds, yet a negative figure from the preparer is refused and
        // not replaced by the movie's.
        QTest::newRow("converter gave a negative length") << movie(5000, 640, 360) << "" << unprepared
                                                          << std::optional<qint64>(-5);
    }
    void videosThatCannotBePreparedGiveANotice()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        QFETCH(QString, notice);
        QFETCH(std::optional<qint64>, reportedMs);
        Fixture f;
        f.clip(1000);
        f.preparer.result.bytes = bytes;
        f.preparer.result.durationMs = reportedMs;
        f.preparer.failure = failure;
        const FeedPickResult result = f.video();
        QCOMPARE(result.notice, notice);
        QVERIFY(result.picked.isEmpty());
    }

    void hugeOrClosedVideosAreNotPrepared()
    {
        Fixture f;
        FeedPickResult result = f.video();
        // Closing the picker is no failure, so there is neither a notice nor a pick.
        QCOMPARE(result.notice, QString());
        QVERIFY(result.picked.isEmpty());
        // One byte past 640 MB. The size alone refuses it, and the call count below, still 0,
        // covers both picks of this test.
        f.clip(16LL * 41943040 + 1);
        result = f.video(true);
        QCOMPARE(result.notice, QStringLiteral("This video is too large."));
        QCOMPARE(f.preparer.calls, 0);
    }
};

DEZ_TEST_MAIN(FeedMediaPickTest)
#include "feed_media_pick_test.moc"
