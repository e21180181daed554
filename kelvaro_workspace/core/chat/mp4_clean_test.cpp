/*
 * Builds small MP4 files byte by byte and checks what cleanMp4 and trimMp4 make of them. The
 * helpers nest: be32 and be64 write numbers, box wraps a body, and file and soundFile put boxes
 * together into a whole file. The cleaning tests use file, whose media is mere filling. The
 * trimming tests mostly use soundFile, whose sample tables and marked chunks show whether an
 * offset still points at the right bytes. Tests of refusals keep a copy of the input and compare
 * it afterwards, since a refused file must come back unchanged.
 */
#include "kelvaro_workspace/core/chat/mp4_clean.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {

// Most significant byte first, the order MP4 numbers are stored in: 9000 becomes 00 00 23 28.
QByteArray be32(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    // The explicit length keeps zero bytes, at which a plain C string would end.
    return QByteArray(bytes, 4);
}

// The high word goes first, so the eight bytes form one big-endian number.
QByteArray be64(quint64 v)
{
    return be32(quint32(v >> 32)) + be32(quint32(v));
}

// The size counts its own four bytes and the four of the type, so a body of one byte makes a box
// of 9. A literal passed as body ends at its first zero byte; bodies with zeros are built with an
// explicit length.
QByteArray box(const char *type, const QByteArray &body)
{
    return be32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

// Version 1 widens the two dates and the duration to 64 bits, while the scale stays at 32. In
// version 0 the duration is narrowed to 32 bits, so longer values need version 1.
QByteArray mvhd(quint32 scale, quint64 duration, int version = 0)
{
    QByteArray body = QByteArray(1, char(version)) + QByteArray(3, '\0');
    if (version == 1)
        body += be64(0) + be64(0) + be32(scale) + be64(duration);
    else
        body += be32(0) + be32(0) + be32(scale) + be32(quint32(duration));
    // The 80 bytes stand for the rest of the header (rate, volume, matrix, next track id) and
    // bring a version 0 box to its regular 108 bytes.
    return box("mvhd", body + QByteArray(80, '\0'));
}

// A track header of width x height with the plain matrix, or the matrix of a quarter turn.
QByteArray tkhd(quint32 width, quint32 height, bool quarter = false, int version = 0)
{
    QByteArray body = QByteArray(1, char(version)) + QByteArray(3, '\0');
    // The dates, track id, reserved word and duration take 20 bytes in version 0 and 32 in version
    // 1. The next 16 are reserved space, layer, group and volume, so the matrix starts at the
    // right place in either version.
    body += QByteArray(version == 1 ? 32 : 20, '\0') + QByteArray(16, '\0');
    const quint32 one = 0x00010000;
    // The matrix holds 16.16 fixed-point numbers, where 0x00010000 is 1. A quarter turn has a and
    // d at 0, b at 1 and c at -1, stored as 0xFFFF0000.
    const quint32 a = quarter ? 0 : one, b = quarter ? one : 0, c = quarter ? quint32(-qint32(one)) : 0,
                  d = quarter ? 0 : one;
    body += be32(a) + be32(b) + be32(0) + be32(c) + be32(d) + be32(0) + be32(0) + be32(0) + be32(0x40000000);
    // Width and height are 16.16 fixed point too: 1280 is stored as 0x05000000.
    body += be32(width << 16) + be32(height << 16);
    return box("tkhd", body);
}

// The user-data box inside the media box is there to be left alone: cleaning reaches the children
// of the movie and of its tracks, not deeper. What is passed as `more` lies directly in the track.
QByteArray trak(const QByteArray &header, const QByteArray &more = {})
{
    return box("trak", header + box("mdia", box("udta", "deep")) + more);
}

// The media follows the movie box, so a cleaning that changed the movie's size would shift it.
// `before` and `after` are top-level boxes.
QByteArray file(const QByteArray &moovBody, const QByteArray &before = {}, const QByteArray &after = {})
{
    return box("ftyp", QByteArray("isom\0\0\0\0", 8)) + before + box("moov", moovBody) + box("mdat", QByteArray(64, 'm')) + after;
}


// How a sound track is laid out: its time scales, header versions, offset and size tables.
struct Layout {
    quint32 movieScale = 1000;
    quint32 mediaScale = 1000;
    bool wideHeaders = false;   // version 1 movie, track and media headers
    bool wideOffsets = false;   // co64 rather than stco
    bool uniformSizes = false;  // one sample size for all, no size table
    // Zero means the real offset is used.
    quint64 firstOffset = 0;    // the first chunk's offset instead of its real one
};

// A sound track of ten samples of one second each, four to a chunk (4, 4, 2), each chunk's bytes
// marked "C1".."C3" in the media box; the movie box before or after the media.
QByteArray soundFile(bool movieFirst, QByteArray edits = {}, const Layout &layout = {})
{
    const QByteArray head = box("ftyp", QByteArray("M4A \0\0\0\0", 8));
    QByteArray media;
    QList<quint32> at;
    // The chunks are 62, 62 and 32 bytes long and start at 0, 62 and 124 within the media. These
    // lengths are independent of the sizes in the sample table; the tests look only at the two
    // mark bytes.
    for (int chunk = 1; chunk <= 3; ++chunk) {
        at.append(quint32(media.size()));
        media += "C" + QByteArray::number(chunk) + QByteArray(chunk < 3 ? 60 : 30, 's');
    }
    const quint64 seconds = 10;
    // The movie and media headers share this run of fields: two dates, scale and duration. At a
    // scale of 2^31 ten seconds are more units than 32 bits hold, which is why such layouts ask
    // for wide headers.
    const auto timing = [&](quint32 scale) -> QByteArray {
        const quint64 length = seconds * scale;
        return layout.wideHeaders ? be64(0) + be64(0) + be32(scale) + be64(length)
                                  : be32(0) + be32(0) + be32(scale) + be32(quint32(length));
    };
    const QByteArray version = layout.wideHeaders ? be32(0x01000000) : be32(0);
    // Chunk offsets count from the start of the file, so `base` is the file position of the first
    // media byte, just after the header of the media box.
    const auto movie = [&](quint32 base) {
        QByteArray offsets = be32(0) + be32(3);
        for (int i = 0; i < at.size(); ++i) {
            const quint64 offset = i == 0 && layout.firstOffset ? layout.firstOffset : base + at[i];
            offsets += layout.wideOffsets ? be64(offset) : be32(quint32(offset));
        }
        // A uniform size of 0 announces one size per sample, here 10 to 19. Any other value stands
        // for the ten samples together and no list follows.
        QByteArray sizes = be32(0) + be32(layout.uniformSizes ? 10 : 0) + be32(10);
        for (int i = 0; i < 10 && !layout.uniformSizes; ++i)
            sizes += be32(10 + i);
        // The single chunk map entry starts at chunk 1 and holds until the last, so it gives the
        // third chunk four samples as well; the sample count of ten leaves it two.
        const QByteArray table = box("stsd", be32(0) + be32(0))
            + box("stts", be32(0) + be32(1) + be32(10) + be32(layout.mediaScale))
            + box("stsc", be32(0) + be32(1) + be32(1) + be32(4) + be32(1)) + box("stsz", sizes)
            + box(layout.wideOffsets ? "co64" : "stco", offsets);
        const QByteArray mdhd = box("mdhd", version + timing(layout.mediaScale) + be32(0));
        const quint64 presented = seconds * layout.movieScale;
        // The 60 zero bytes cover the matrix, width and height, so the track has no display size
        // and counts as sound.
        const QByteArray header = layout.wideHeaders
            ? version + be64(0) + be64(0) + be32(1) + be32(0) + be64(presented) + QByteArray(60, '\0')
            : version + be32(0) + be32(0) + be32(1) + be32(0) + be32(quint32(presented)) + QByteArray(60, '\0');
        const QByteArray mvhd = box("mvhd", version + timing(layout.movieScale) + QByteArray(80, '\0'));
        return box("moov", mvhd + box("trak", box("tkhd", header) + edits
                                                   + box("mdia", mdhd + box("minf", box("stbl", table)))));
    };
    if (!movieFirst)
        return head + box("mdat", media) + movie(quint32(head.size() + 8));
    // The offsets depend on the size of the movie box that holds them. They have a fixed width, so
    // a first build with base 0 already has the final size.
    const qsizetype size = movie(0).size();
    return head + movie(quint32(head.size() + size + 8)) + box("mdat", media);
}

// Reads the entries of the first box of this type as a flat list of words. `skip` counts the words
// between the version word and the entry count: 1 for stsz, whose uniform size comes first. The
// type must occur in the bytes.
QList<quint32> table(const QByteArray &bytes, const char *type, int skip = 0)
{
    const qsizetype at = bytes.indexOf(type) + 4;
    // Each byte is made unsigned before it is widened; a plain char of 0x80 or more could spread
    // its sign over the higher bits.
    const auto read = [&bytes](qsizetype i) {
        return quint32(quint8(bytes[i])) << 24 | quint32(quint8(bytes[i + 1])) << 16 | quint32(quint8(bytes[i + 2])) << 8
            | quint32(quint8(bytes[i + 3]));
    };
    QList<quint32> values;
    const quint32 count = read(at + 4 + 4 * skip);
    // An stsc entry has three words and an stts entry two. For an elst only one word per entry is
    // read, which for a single version 0 edit is its length.
    const int width = QByteArray(type) == "stsc" ? 3 : QByteArray(type) == "stts" ? 2 : 1;
    for (quint32 i = 0; i < count * width; ++i)
        values.append(read(at + 8 + 4 * skip + 4 * i));
    return values;
}

// The file with the entry count of its first `type` table (the word after `skip` words of its
// body) set to `count`, more than the box holds.
QByteArray overstated(QByteArray bytes, const char *type, int skip, quint32 count)
{
    // Here `skip` includes the version word, unlike in table(): the count of an stsz is at 2 here
    // and at 1 there.
    const qsizetype at = bytes.indexOf(type) + 4 + 4 * skip;
    bytes.replace(at, 4, be32(count));
    return bytes;
}

// The movie's chunk offset table cut to its version and flags, the box sizes above it kept whole.
QByteArray truncatedOffsets(const QByteArray &bytes)
{
    const qsizetype at = bytes.indexOf("stco") - 4;
    // With three chunks the box has 28 bytes: 12 go to the cut table and 16 to the free box, 8 of
    // them its header.
    const quint32 size = quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
        | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
    // Same length: the cut words become a free box of their own after it.
    return bytes.left(at) + be32(12) + "stco" + be32(0) + be32(size - 12) + "free" + QByteArray(size - 20, '\0')
        + bytes.mid(at + size);
}

// A movie box holding a movie box, `depth` times over, the innermost holding a movie header.
QByteArray nestedMovies(int depth)
{
    const QByteArray inner = mvhd(1000, 10000);
    QByteArray bytes = box("ftyp", "isom");
    bytes.reserve(bytes.size() + 8 * depth + inner.size());
    // Writes only the headers, outermost first, each size 8 less than the one before; the
    // innermost is 8 plus the movie header. Wrapping with box() would copy the whole body again at
    // each level.
    for (int level = 0; level < depth; ++level)
        bytes += be32(quint32(8 * (depth - level) + inner.size())) + "moov";
    return bytes + inner;
}

} // namespace

// Lets these types serve as columns of the data-driven tests.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(Layout)

class Mp4CleanTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void metadataBoxesBecomeFreeBoxesInPlace()
    {
        const QByteArray udta = box("udta", "GPS +11.55+104.91 camera");
        QByteArray bytes = file(mvhd(600, 9000) + trak(tkhd(1280, 720)) + udta);
        const QByteArray before = bytes;
        const auto facts = cleanMp4(bytes);
        QVERIFY(facts);
        QCOMPARE(facts->durationMs, std::optional<qint64>(15000));
        QCOMPARE(facts->width, std::optional<qint64>(1280));
        QCOMPARE(facts->height, std::optional<qint64>(720));
        QCOMPARE(bytes.size(), before.size());
        // Searches for the whole box, not just its type: the track before it has a user-data box
        // of its own, with other contents.
        const qsizetype at = before.indexOf(udta);
        // Size and position stay while only the type changes, so the chunk offsets elsewhere in
        // the file remain valid.
        QCOMPARE(bytes.mid(at, 8), be32(quint32(udta.size())) + "free");
        QCOMPARE(bytes.mid(at + 8, udta.size() - 8), QByteArray(udta.size() - 8, '\0'));
        // Every other byte is as it was; the box deep inside the track's media box is left alone.
        QCOMPARE(bytes.left(at), before.left(at));
        QCOMPARE(bytes.mid(at + udta.size()), before.mid(at + udta.size()));
        QVERIFY(bytes.contains("deep"));
    }

    void topLevelBoxesOutsideTheListAreBlanked()
    {
        const QByteArray uuid = box("uuid", "xmp data");
        const QByteArray meta = box("meta", "title");
        // These three are on the known list, so they must survive with their contents, even though
        // they are filler boxes.
        const QByteArray kept = box("free", "a") + box("skip", "b") + box("wide", "c");
        QByteArray bytes = file(mvhd(1000, 1000) + trak(tkhd(10, 10)), uuid + kept, meta);
        QVERIFY(cleanMp4(bytes));
        QVERIFY(!bytes.contains("xmp data"));
        QVERIFY(!bytes.contains("title"));
        QVERIFY(!bytes.contains("uuid"));
        QVERIFY(bytes.contains(kept));
        // Track-level metadata goes too.
        QByteArray tracked = file(mvhd(1000, 1000) + trak(tkhd(10, 10), box("meta", "handler")));
        QVERIFY(cleanMp4(tracked));
        QVERIFY(!tracked.contains("handler"));
    }

    // Several rows also hold a box that cleaning would blank in an accepted file, so a check that
    // came only after the first write would show up as changed bytes.
    void refusedStructuresStayUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray movie = mvhd(600, 600) + trak(tkhd(10, 10));
        QTest::newRow("two movies") << file(movie, box("moov", movie));
        QTest::newRow("no movie") << (box("ftyp", "isom") + box("mdat", "x") + box("udta", "secret"));
        QTest::newRow("trailing bytes") << file(movie) + QByteArray("\0\0\0", 3);
        // The media box claims 72 bytes and 68 are left.
        QTest::newRow("box past the end") << file(movie).chopped(4);
        QTest::newRow("size below its header") << file(movie) + be32(4) + QByteArray("udta");
        // The child of the track claims 99 bytes in a body of 8. The user-data box after it must
        // keep its text, since the whole file is refused.
        QTest::newRow("broken track") << file(mvhd(600, 600) + box("trak", be32(99) + "tkhd") + box("udta", "secret"));
        // Well formed apart from its size, so the size of the movie box alone leads to the
        // refusal.
        QTest::newRow("movie of 9 MiB") << file(movie + box("udta", QByteArray(9 * 1024 * 1024, 's')));
    }
    void refusedStructuresStayUntouched()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray before = bytes;
        QVERIFY(!cleanMp4(bytes));
        QCOMPARE(bytes, before);
    }

    // A size of 0 lets the last box run to the end of the file. A size of 1 says that the real one
    // follows the type in 64 bits: 16 bytes of header and 4 of media make 20.
    void aLastBoxOfSizeZeroRunsToTheEnd()
    {
        QByteArray bytes = box("ftyp", "isom") + box("moov", mvhd(600, 600) + trak(tkhd(10, 10))) + be32(0) + "mdat"
            + QByteArray(100, 'm');
        QVERIFY(cleanMp4(bytes));
        // A 64-bit size is read too.
        QByteArray large = box("ftyp", "isom") + box("moov", mvhd(600, 600)) + be32(1) + "mdat" + be64(16 + 4) + "mmmm";
        QVERIFY(cleanMp4(large));
    }

    void theDisplaySizeComesFromTheFirstVisualTrack()
    {
        QByteArray turned = file(mvhd(600, 600) + trak(tkhd(1280, 720, true)));
        auto facts = cleanMp4(turned);
        QCOMPARE(facts->width, std::optional<qint64>(720));
        QCOMPARE(facts->height, std::optional<qint64>(1280));
        // The first track has no size and is passed over, the second gives the answer from a
        // version 1 header, and the third must not replace it.
        QByteArray audioFirst = file(mvhd(600, 600) + trak(tkhd(0, 0)) + trak(tkhd(640, 360, false, 1)) + trak(tkhd(8, 8)));
        facts = cleanMp4(audioFirst);
        QCOMPARE(facts->width, std::optional<qint64>(640));
        QCOMPARE(facts->height, std::optional<qint64>(360));
        QByteArray soundOnly = file(mvhd(1000, 2500) + trak(tkhd(0, 0)));
        facts = cleanMp4(soundOnly);
        QCOMPARE(facts->durationMs, std::optional<qint64>(2500));
        QVERIFY(!facts->width);
        // A movie without a header is still accepted; only the duration is missing.
        QByteArray noHeader = file(trak(tkhd(4, 4)));
        facts = cleanMp4(noHeader);
        QVERIFY(facts);
        QVERIFY(!facts->durationMs);
    }

    void durations_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<std::optional<qint64>>("durationMs");
        QTest::newRow("version 0") << mvhd(600, 9000) << std::optional<qint64>(15000);
        // All 32 bits set is the format's mark for a duration that is not known.
        QTest::newRow("unknown length") << mvhd(600, 0xFFFFFFFF) << std::optional<qint64>();
        QTest::newRow("version 1") << mvhd(1000, 65000, 1) << std::optional<qint64>(65000);
        QTest::newRow("no time scale") << mvhd(0, 65000) << std::optional<qint64>();
        QTest::newRow("zero") << mvhd(600, 0) << std::optional<qint64>();
        QTest::newRow("negative") << mvhd(600, 0x8000000000000000ull, 1) << std::optional<qint64>();
        // More milliseconds than a 64-bit number holds: no length rather than the lowest number.
        QTest::newRow("past every number") << mvhd(1, 1ull << 62, 1) << std::optional<qint64>();
        // The product 2^62 * 1000 passes 64 bits, but the quotient by 2^32 - 1 fits: 2^30 * 1000
        // and about 250 more.
        QTest::newRow("long at a fine scale") << mvhd(0xFFFFFFFF, 1ull << 62, 1) << std::optional<qint64>(1073741824250LL);
        // Less than half a millisecond is no length either, not a length of nothing.
        QTest::newRow("below half a millisecond") << mvhd(0xFFFFFFFF, 1, 1) << std::optional<qint64>();
        QTest::newRow("half a millisecond rounds up") << mvhd(2000, 1) << std::optional<qint64>(1);
        // 1000 / 3 is 333.33, which goes to the nearest whole millisecond.
        QTest::newRow("half rounds away") << mvhd(3, 1) << std::optional<qint64>(333);
        // Twelve bytes hold the version and both dates and end just before the time scale.
        QTest::newRow("body too short") << box("mvhd", QByteArray(12, '\0')) << std::optional<qint64>();
    }
    void durations()
    {
        QFETCH(QByteArray, header);
        QByteArray bytes = file(header);
        const auto facts = cleanMp4(bytes);
        // An unreadable duration is no reason to refuse the file, so facts are expected in each
        // row.
        QVERIFY(facts);
        QTEST(facts->durationMs, "durationMs");
    }

    void trimmingKeepsTheSamplesThatEndByTheLimit_data()
    {
        QTest::addColumn<bool>("movieFirst");
        QTest::newRow("movie before the media") << true;
        QTest::newRow("movie after the media") << false;
    }
    void trimmingKeepsTheSamplesThatEndByTheLimit()
    {
        QFETCH(bool, movieFirst);
        QByteArray bytes = soundFile(movieFirst);
        // The sixth sample ends at 6000 ms and the seventh at 7000, so a limit of 6500 keeps six.
        QVERIFY(trimMp4(bytes, 6500));
        QCOMPARE(cleanMp4(bytes)->durationMs, std::optional<qint64>(6000));
        QCOMPARE(table(bytes, "stts"), (QList<quint32>{6, 1000}));
        // The second chunk keeps two of its four samples, the third goes.
        QCOMPARE(table(bytes, "stsc"), (QList<quint32>{1, 4, 1, 2, 2, 1}));
        QCOMPARE(table(bytes, "stsz", 1), (QList<quint32>{10, 11, 12, 13, 14, 15}));
        // With the movie first, the rewritten tables change its size and shift the media: 12 bytes
        // more for the chunk map, 4 fewer for the offsets and 16 fewer for the sample sizes.
        // Reading the marks through the offsets proves that they moved along.
        const QList<quint32> offsets = table(bytes, "stco");
        QCOMPARE(offsets.size(), 2);
        QCOMPARE(bytes.mid(offsets[0], 2), QByteArray("C1"));
        QCOMPARE(bytes.mid(offsets[1], 2), QByteArray("C2"));
        // In version 0 the duration follows the version, two dates and the scale, 16 bytes into
        // the body. The track header has a track id and a reserved word instead of the scale, so
        // there it is at 20.
        const qsizetype mdhd = bytes.indexOf("mdhd") + 4;
        QCOMPARE(bytes.mid(mdhd + 16, 4), be32(6000));
        const qsizetype tkhd = bytes.indexOf("tkhd") + 4;
        QCOMPARE(bytes.mid(tkhd + 20, 4), be32(6000));
    }

    void trimmedLengthsHoldAtEveryScale_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<qint64>("maxMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::newRow("milliseconds") << Layout{} << qint64(6500) << qint64(6000);
        // The movie's length in its own scale is the media's times the movie scale over the media
        // scale: the product passes 64 bits.
        QTest::newRow("scales of 2^31") << Layout{1u << 31, 1u << 31, true} << qint64(6500) << qint64(6000);
        // The limit equals the end of the sixth sample, which stays: ending exactly at the limit
        // counts as in time.
        QTest::newRow("a movie scale of 2^32 - 1") << Layout{0xFFFFFFFF, 0xFFFFFF00, true} << qint64(6000) << qint64(6000);
        // The limit in media units passes 64 bits: nothing is cut.
        QTest::newRow("a limit of 2^40 ms") << Layout{1000, 0x80000001, true} << (qint64(1) << 40) << qint64(10000);
    }
    void trimmedLengthsHoldAtEveryScale()
    {
        QFETCH(Layout, layout);
        QFETCH(qint64, maxMs);
        QByteArray bytes = soundFile(true, {}, layout);
        QVERIFY(trimMp4(bytes, maxMs));
        // A missing duration becomes -1, which no row expects, and so fails the comparison.
        QTEST(cleanMp4(bytes)->durationMs.value_or(-1), "durationMs");
    }

    void trimmingClampsTheEditList()
    {
        // A priming edit that starts 500 units into the media and runs 9500 ms.
        const QByteArray edits = box("edts", box("elst", be32(0) + be32(1) + be32(9500) + be32(500) + be32(0x00010000)));
        QByteArray bytes = soundFile(true, edits);
        QVERIFY(trimMp4(bytes, 7000));
        // Seven samples leave 7000 units of media. The edit starts at 500, so 6500 remain for it,
        // and the movie's length follows the edit rather than the media.
        QCOMPARE(table(bytes, "elst"), (QList<quint32>{6500}));
        QCOMPARE(cleanMp4(bytes)->durationMs, std::optional<qint64>(6500));
    }

    void untrimmableStructuresStayUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxMs");
        // The first sample ends at 1000 ms, so a limit of 999 keeps none.
        QTest::newRow("nothing would be left") << soundFile(true) << qint64(999);
        // Tables that claim more entries than their box holds, also where nothing is cut.
        for (const qint64 maxMs : {qint64(20000), qint64(6500)}) {
            // The sound lasts 10 seconds, so a limit of 20000 cuts nothing; the tables must be
            // checked even then.
            const QByteArray cut = maxMs < 10000 ? " (cut)" : " (whole)";
            const auto row = [&cut](const char *name) -> QTestData & {
                return QTest::newRow(QByteArray(QByteArray(name) + cut).constData());
            };
            row("chunk offsets past their box") << overstated(soundFile(true), "stco", 1, 0x10000) << maxMs;
            row("chunk offsets past their box, movie last")
                << overstated(soundFile(false), "stco", 1, 0x10000) << maxMs;
            row("chunk map past its box") << overstated(soundFile(true), "stsc", 1, 0x10000) << maxMs;
            row("sample sizes past their box") << overstated(soundFile(true), "stsz", 2, 0x10000) << maxMs;
            row("sample times past their box") << overstated(soundFile(true), "stts", 1, 0x10000) << maxMs;
        }
        QTest::newRow("a chunk offset table without its count") << truncatedOffsets(soundFile(true)) << qint64(20000);
        // Guards against a walk that calls itself for each level, which would need 200,000 stack
        // frames here.
        QTest::newRow("movie boxes nested 200,000 deep") << nestedMovies(200000) << qint64(6000);
        QTest::newRow("fragments") << soundFile(true) + box("moof", "x") << qint64(6000);
        QTest::newRow("no sample table") << file(mvhd(1000, 10000) + trak(tkhd(0, 0))) << qint64(6000);
        QTest::newRow("no movie header") << file(trak(tkhd(0, 0))) << qint64(6000);
        // The cut adds a chunk map entry, so the media moves 4 bytes on: past the last 64-bit number.
        Layout farOffset;
        // The uniform size keeps the size table from shrinking. The chunk map grows by 12 bytes
        // and the 64-bit offset table loses 8, which gives the 4 bytes that push the first offset
        // past the largest signed number.
        farOffset.wideOffsets = farOffset.uniformSizes = true;
        farOffset.firstOffset = 0x7FFFFFFFFFFFFFFEull;
        QTest::newRow("a 64-bit chunk offset moved past every number") << soundFile(true, {}, farOffset) << qint64(6500);
        // An edit of version 0 cannot hold the length the movie scale gives the media left.
        QTest::newRow("an edit longer than 32 bits")
            << soundFile(true, box("edts", box("elst", be32(0) + be32(1) + be32(0) + be32(0) + be32(0x00010000))),
                         Layout{0xFFFFFFFF, 1000, true})
            << qint64(6500);
    }
    void untrimmableStructuresStayUntouched()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxMs);
        const QByteArray before = bytes;
        QVERIFY(!trimMp4(bytes, maxMs));
        QCOMPARE(bytes, before);
    }
};

// The class is defined in a source file, so its generated meta-object code is included below,
// after the definition.
DEZ_TEST_MAIN(Mp4CleanTest)
#include "mp4_clean_test.moc"
