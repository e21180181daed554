#include "kelvaro_workspace/core/chat/mp4_clean.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {

QByteArray be32(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

QByteArray be64(quint64 v)
{
    return be32(quint32(v >> 32)) + be32(quint32(v));
}

QByteArray box(const char *type, const QByteArray &body)
{
    return be32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

QByteArray mvhd(quint32 scale, quint64 duration, int version = 0)
{
    QByteArray body = QByteArray(1, char(version)) + QByteArray(3, '\0');
    if (version == 1)
        body += be64(0) + be64(0) + be32(scale) + be64(duration);
    else
        body += be32(0) + be32(0) + be32(scale) + be32(quint32(duration));
    return box("mvhd", body + QByteArray(80, '\0'));
}

// A track header of width x height with the plain matrix, or the matrix of a quarter turn.
QByteArray tkhd(quint32 width, quint32 height, bool quarter = false, int version = 0)
{
    QByteArray body = QByteArray(1, char(version)) + QByteArray(3, '\0');
    body += QByteArray(version == 1 ? 32 : 20, '\0') + QByteArray(16, '\0');
    const quint32 one = 0x00010000;
    const quint32 a = quarter ? 0 : one, b = quarter ? one : 0, c = quarter ? quint32(-qint32(one)) : 0,
                  d = quarter ? 0 : one;
    body += be32(a) + be32(b) + be32(0) + be32(c) + be32(d) + be32(0) + be32(0) + be32(0) + be32(0x40000000);
    body += be32(width << 16) + be32(height << 16);
    return box("tkhd", body);
}

QByteArray trak(const QByteArray &header, const QByteArray &more = {})
{
    return box("trak", header + box("mdia", box("udta", "deep")) + more);
}

QByteArray file(const QByteArray &moovBody, const QByteArray &before = {}, const QByteArray &after = {})
{
    return box("ftyp", QByteArray("isom\0\0\0\0", 8)) + before + box("moov", moovBody) + box("mdat", QByteArray(64, 'm')) + after;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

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
        const qsizetype at = before.indexOf(udta);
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

    void refusedStructuresStayUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray movie = mvhd(600, 600) + trak(tkhd(10, 10));
        QTest::newRow("two movies") << file(movie, box("moov", movie));
        QTest::newRow("no movie") << (box("ftyp", "isom") + box("mdat", "x") + box("udta", "secret"));
        QTest::newRow("trailing bytes") << file(movie) + QByteArray("\0\0\0", 3);
        QTest::newRow("box past the end") << file(movie).chopped(4);
        QTest::newRow("size below its header") << file(movie) + be32(4) + QByteArray("udta");
        QTest::newRow("broken track") << file(mvhd(600, 600) + box("trak", be32(99) + "tkhd") + box("udta", "secret"));
        QTest::newRow("movie of 9 MiB") << file(movie + box("udta", QByteArray(9 * 1024 * 1024, 's')));
    }
    void refusedStructuresStayUntouched()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray before = bytes;
        QVERIFY(!cleanMp4(bytes));
        QCOMPARE(bytes, before);
    }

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
        QByteArray audioFirst = file(mvhd(600, 600) + trak(tkhd(0, 0)) + trak(tkhd(640, 360, false, 1)) + trak(tkhd(8, 8)));
        facts = cleanMp4(audioFirst);
        QCOMPARE(facts->width, std::optional<qint64>(640));
        QCOMPARE(facts->height, std::optional<qint64>(360));
        QByteArray soundOnly = file(mvhd(1000, 2500) + trak(tkhd(0, 0)));
        facts = cleanMp4(soundOnly);
        QCOMPARE(facts->durationMs, std::optional<qint64>(2500));
        QVERIFY(!facts->width);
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
        QTest::newRow("unknown length") << mvhd(600, 0xFFFFFFFF) << std::optional<qint64>();
        QTest::newRow("version 1") << mvhd(1000, 65000, 1) << std::optional<qint64>(65000);
        QTest::newRow("no time scale") << mvhd(0, 65000) << std::optional<qint64>();
        QTest::newRow("zero") << mvhd(600, 0) << std::optional<qint64>();
        QTest::newRow("negative") << mvhd(600, 0x8000000000000000ull, 1) << std::optional<qint64>();
        QTest::newRow("half rounds away") << mvhd(3, 1) << std::optional<qint64>(333);
        QTest::newRow("body too short") << box("mvhd", QByteArray(12, '\0')) << std::optional<qint64>();
    }
    void durations()
    {
        QFETCH(QByteArray, header);
        QByteArray bytes = file(header);
        const auto facts = cleanMp4(bytes);
        QVERIFY(facts);
        QTEST(facts->durationMs, "durationMs");
    }
};

DEZ_TEST_MAIN(Mp4CleanTest)
#include "mp4_clean_test.moc"
