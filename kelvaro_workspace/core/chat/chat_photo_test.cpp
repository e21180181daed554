/*
 * Checks the photo preparation end to end on pictures built in memory, mostly through
 * prepareChatPhoto and its worker, and in one test on the GIF rewrite directly. The helpers plant
 * things that must vanish, such as a text entry, a GIF comment and an XMP block, and a coloured
 * corner that shows which way up the result is. The tests then decode the output or search its raw
 * bytes.
 */
#include "kelvaro_workspace/core/chat/chat_photo.h"

#include "kelvaro_workspace/core/base/failure.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtTest>

#include <zlib.h>

using namespace dez;

namespace {

// The corner is yellow on a blue ground, two colours far enough apart to be told from each other
// after lossy JPEG encoding.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(30, 90, 200));
    painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(240, 200, 20)); // marks the top left
    painter.end();
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int transformation = 0)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Zero leaves the orientation unset; otherwise the pixels are stored as given and the turn is
    // just noted for the reader to apply.
    if (transformation)
        writer.setTransformation(QImageIOHandler::Transformations(transformation));
    // Planted so that a later search for "camera text" proves the source's text did not survive.
    writer.setText(QStringLiteral("Description"), QStringLiteral("camera text"));
    writer.write(image);
    return out;
}

// Bytes that do not decode leave a null image of size 0 x 0, so the size comparisons in the tests
// fail on them.
QImage decodedOf(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// The sampling byte of every component of the JPEG's frame header (0x11 is full colour).
QList<int> samplings(const QByteArray &jpeg)
{
    // FF C0 opens a baseline frame header. Without one the list stays empty and the comparison in
    // the test fails.
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (at < 0)
        return {};
    // Counted from the marker: 2 bytes of marker, 2 of length, 1 of precision, 4 of height and
    // width, then the component count at +9. Components take 3 bytes with the sampling second, so
    // it sits at +11, +14 and +17.
    const int count = quint8(jpeg[at + 9]);
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list.append(quint8(jpeg[at + 11 + 3 * i]));
    return list;
}

// An animation of two 1 x 1 frames with a loop block, a comment and an XMP block.
QByteArray animatedGif(const QByteArray &afterFrames = QByteArray("\x3B", 1), bool strayIntroducer = false)
{
    // The pieces below pass explicit lengths because they contain zero bytes, at which a plain C
    // string would end.
    QByteArray gif("GIF89a");
    gif += QByteArray("\x01\x00\x01\x00\x80\x00\x00", 7);          // 1 x 1 screen, 2-colour table
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);              // black, white
    gif += QByteArray("\x21\xFF\x0B", 3) + "NETSCAPE2.0" + QByteArray("\x03\x01\x00\x00\x00", 5);
    gif += QByteArray("\x21\xFE\x05", 3) + "hello" + QByteArray(1, '\0'); // comment
    gif += QByteArray("\x21\xFF\x0B", 3) + "XMP DataXMP" + QByteArray("\x04", 1) + "<x/>" + QByteArray(1, '\0');
    for (int frame = 0; frame < 2; ++frame) {
        gif += QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8); // 100 ms
        gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif += QByteArray("\x02\x02\x44\x01\x00", 5);
        // Placed between the two frames, where the walk expects an introducer and knows none with
        // this value.
        if (strayIntroducer && frame == 0)
            gif += QByteArray("\x99", 1);
    }
    return gif + afterFrames;
}

} // namespace

class ChatPhotoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void picturesBecomeUprightBoundedJpegs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("preparedName");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("thumb");
        // Orientation 6: the camera held a quarter turn; 3200 x 2400 stands up as 2400 x 3200.
        QTest::newRow("turned camera JPEG") << encoded(picture(3200, 2400), "jpeg", QImageIOHandler::TransformationRotate90)
                                            << QStringLiteral("IMG_1.jpeg") << QStringLiteral("IMG_1.jpg")
                                            << QSize(1920, 2560) << QSize(270, 360);
        // The longer side is within 2560, so the size stays; the thumbnail is scaled by 360/1200,
        // which turns 800 into 240. The upper-case ending is replaced like any other.
        QTest::newRow("PNG") << encoded(picture(1200, 800), "png") << QStringLiteral("chart.PNG")
                             << QStringLiteral("chart.jpg") << QSize(1200, 800) << QSize(360, 240);
        // Both sides are below 360 already, so neither result is enlarged.
        QTest::newRow("small picture") << encoded(picture(300, 200), "png") << QStringLiteral("scan")
                                       << QStringLiteral("scan.jpg") << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("name of only a dot") << encoded(picture(300, 200), "png") << QStringLiteral(".hidden")
                                            << QStringLiteral(".hidden.jpg") << QSize(300, 200) << QSize(300, 200);
    }
    void picturesBecomeUprightBoundedJpegs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const ChatOutgoing out = testing::runTask(prepareChatPhoto(bytes, name));
        QCOMPARE(out.kind, QStringLiteral("image"));
        QCOMPARE(out.mime, QStringLiteral("image/jpeg"));
        QTEST(out.name, "preparedName");
        const QImage full = decodedOf(out.bytes);
        QTEST(full.size(), "size");
        // The recorded size must be that of the encoded picture, not of the source.
        QCOMPARE(QSize(int(*out.width), int(*out.height)), full.size());
        QVERIFY(out.thumb);
        QTEST(decodedOf(*out.thumb).size(), "thumb");
        // Upright: the marked corner is at the top right after a quarter turn, else top left.
        const bool turned = full.width() < full.height() && QByteArray(QTest::currentDataTag()).startsWith("turned");
        const QColor corner = full.pixelColor(turned ? full.width() - 5 : 5, 5);
        // Thresholds instead of exact values allow for JPEG loss: the yellow corner has red 240
        // and blue 20, the ground red 30 and blue 200.
        QVERIFY2(corner.red() > 200 && corner.blue() < 100, qPrintable(corner.name()));
        for (const QByteArray &jpeg : {out.bytes, *out.thumb}) {
            // "Exif" and "ICC_PROFILE" are the identifiers that open those metadata segments in a
            // JPEG, so a plain byte search finds them.
            QVERIFY(!jpeg.contains("Exif"));
            QVERIFY(!jpeg.contains("camera text"));
            QVERIFY(!jpeg.contains("ICC_PROFILE"));
        }
    }

    void jpegsKeepFullColour()
    {
        const ChatOutgoing out = testing::runTask(prepareChatPhoto(encoded(picture(64, 48), "png"), QStringLiteral("a.png")));
        // Three components with equal 0x11 sampling mean that colour is stored at the same
        // resolution as brightness.
        QCOMPARE(samplings(out.bytes), QList<int>({0x11, 0x11, 0x11}));
        QCOMPARE(samplings(*out.thumb), QList<int>({0x11, 0x11, 0x11}));
    }

    void animatedGifsKeepOnlyTheirAnimation()
    {
        const QByteArray gif = animatedGif();
        // Confirms the fixture first: preparePhoto tries the GIF path only from two frames up.
        QCOMPARE(QImageReader(new QBuffer(new QByteArray(gif)), "gif").imageCount(), 2);
        // The upper-case ending checks that the name is compared without regard to case, and that
        // it is returned unchanged.
        const ChatOutgoing out = testing::runTask(prepareChatPhoto(gif, QStringLiteral("party.GIF")));
        QCOMPARE(out.name, QStringLiteral("party.GIF"));
        QCOMPARE(out.mime, QStringLiteral("image/gif"));
        QVERIFY(out.bytes.contains("NETSCAPE2.0"));
        QVERIFY(!out.bytes.contains("hello"));
        QVERIFY(!out.bytes.contains("XMP"));
        QCOMPARE(QSize(int(*out.width), int(*out.height)), QSize(1, 1));
        QVERIFY(out.thumb);
        // The rewritten bytes must still decode after blocks were taken out.
        QCOMPARE(decodedOf(out.bytes).size(), QSize(1, 1));
    }

    void theRewriteMendsTheEndOrGivesUp()
    {
        // The input stops right after the last frame, on a block boundary, which is the one place
        // where an ending is supplied.
        const auto withoutTrailer = chat_photo::animationOnly(animatedGif(QByteArray()));
        QVERIFY(withoutTrailer);
        QVERIFY(withoutTrailer->endsWith('\x3B'));
        const auto trailing = chat_photo::animationOnly(animatedGif(QByteArray("\x3Bjunk", 5)));
        QVERIFY(trailing);
        QVERIFY(trailing->endsWith('\x3B'));
        QVERIFY(!trailing->contains("junk"));
        QVERIFY(!chat_photo::animationOnly(animatedGif(QByteArray("\x3B", 1), true)));
        // 8 bytes, short of the 13 the header needs.
        QVERIFY(!chat_photo::animationOnly(QByteArray("GIF89a\x01\x00", 8)));
        // Exactly 13 bytes, so the length check passes and the signature is what refuses it.
        QVERIFY(!chat_photo::animationOnly(QByteArray("PNG89a\x01\x00\x01\x00\x00\x00\x00", 13)));
    }

    void gifsThatAreNotAnimationsBecomeJpegs()
    {
        // A stray introducer: the rewrite gives up and the first frame goes as a JPEG.
        const ChatOutgoing stray = testing::runTask(prepareChatPhoto(animatedGif(QByteArray("\x3B", 1), true),
                                                                     QStringLiteral("party.gif")));
        QCOMPARE(stray.mime, QStringLiteral("image/jpeg"));
        QCOMPARE(stray.name, QStringLiteral("party.jpg"));
        // An animation under another name is a picture like any other.
        const ChatOutgoing renamed = testing::runTask(prepareChatPhoto(animatedGif(), QStringLiteral("party.png")));
        QCOMPARE(renamed.mime, QStringLiteral("image/jpeg"));
    }

    void unreadableOrHugePicturesFail()
    {
        try {
            testing::runTask(prepareChatPhoto(QByteArray("plain words, not a picture"), QStringLiteral("a.jpg")));
            // Reached only when nothing was thrown; without it a picture accepted by mistake would
            // pass the test.
            QFAIL("no failure");
        } catch (const FormatError &error) {
            QCOMPARE(error.sentence(), QStringLiteral("Not a picture."));
        }
        // A small PNG whose header announces 10000 x 10000 pixels is refused before decoding.
        QByteArray png = encoded(picture(4, 4), "png");
        const qsizetype ihdr = png.indexOf("IHDR");
        // 0x2710 is 10000, written as two big-endian 32-bit numbers. The product, 100,000,000
        // pixels, is above the cap of 64,000,000.
        const QByteArray huge("\x00\x00\x27\x10\x00\x00\x27\x10", 8);
        png.replace(ihdr + 4, 8, huge);
        // A PNG chunk checksum covers the 4 type bytes and the 13 data bytes, hence 17. It has to
        // match the changed size, or the header would be rejected as damaged and the size cap
        // never tested.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(png.constData() + ihdr), 17);
        // PNG stores the checksum with its highest byte first, whatever the machine's own order.
        const char crcBytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        png.replace(ihdr + 17, 4, QByteArray(crcBytes, 4));
        try {
            testing::runTask(prepareChatPhoto(png, QStringLiteral("huge.png")));
            QFAIL("no failure");
        } catch (const FormatError &error) {
            QCOMPARE(error.sentence(), QStringLiteral("This picture is too large to prepare."));
        }
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
DEZ_TEST_MAIN(ChatPhotoTest)
#include "chat_photo_test.moc"
