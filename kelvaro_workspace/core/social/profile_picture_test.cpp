/*
 * Builds pictures in memory, runs them through the preparation and decodes the JPEG that comes
 * back to check its shape, colours, byte size and metadata. The helpers make the input: encode()
 * turns a drawn image into file bytes, turnedJpeg() adds an orientation to a JPEG, and result()
 * and near() read the output with room for compression loss. Table-driven slots take their rows
 * from the function of the same name ending in _data. Most cases call prepare() directly, while
 * the last one goes through the coroutine to show that results and failures cross the worker
 * thread.
 */
#include "kelvaro_workspace/core/social/profile_picture.h"

#include "kelvaro_workspace/core/base/failure.h"

#include "testing/failure_sentence.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A quality of -1 leaves the choice to the format's own default. The buffer writes straight into
// "out", so the bytes are complete once write() returns.
QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// RGB32 has no alpha channel, so pictures made here never touch the transparency handling.
QImage filled(int width, int height, QColor colour = QColor(90, 140, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Pixels no encoder can squeeze, so the size limit has to be met by lower quality and shrinking.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // RGB32 expects the top byte to be 0xFF; the mask leaves 24 random bits for the three
        // colours.
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

QImage result(const PreparedProfilePicture &picture)
{
    return QImage::fromData(picture.bytes, "JPEG");
}

// JPEG shifts colours a little, so exact comparison would fail. Each channel may differ by up to
// 39: pure red against white differs by 255 in green and is told apart clearly.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// A JPEG whose EXIF block says it is to be turned a quarter clockwise for display.
QByteArray turnedJpeg(const QImage &stored)
{
    const QByteArray jpeg = encode(stored, "jpeg", 95);
    // The explicit lengths matter: the pieces contain zero bytes, and without a length the array
    // would end at the first one.
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2)                  // one entry
        + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + QByteArray("\0\0\0\0", 4);           // orientation 6
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length field counts its own two bytes but not the two marker bytes before it. Here the
    // payload is 6 + 26 = 32 bytes, so 34 is written, high byte first.
    const quint16 length = quint16(payload.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // A JPEG opens with a two-byte start marker, and the new segment has to follow it directly,
    // ahead of the rest of the file.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

class ProfilePictureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shapeAndSize_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("input");
        QTest::addColumn<QSize>("output");
        // The expected sizes follow from crop, then scale: 4000 x 3000 is cut to 3000 x 3000 and
        // reduced to 640, and 3000 x 1000 is cut to 2000 x 1000 and reduced to 1600 x 800. Small
        // crops grow instead: 20 x 8 is cut to 16 x 8 and comes out as 32 x 16.
        QTest::newRow("4000 x 3000 photo") << QStringLiteral("photo") << QSize(4000, 3000) << QSize(640, 640);
        QTest::newRow("3000 x 1000 cover") << QStringLiteral("cover") << QSize(3000, 1000) << QSize(1600, 800);
        QTest::newRow("1000 x 3000 cover") << QStringLiteral("cover") << QSize(1000, 3000) << QSize(1000, 500);
        QTest::newRow("10 x 10 photo") << QStringLiteral("photo") << QSize(10, 10) << QSize(16, 16);
        QTest::newRow("20 x 8 cover") << QStringLiteral("cover") << QSize(20, 8) << QSize(32, 16);
        QTest::newRow("200 x 100 cover") << QStringLiteral("cover") << QSize(200, 100) << QSize(200, 100);
        QTest::newRow("any other kind is a photo") << QStringLiteral("avatar") << QSize(300, 200) << QSize(200, 200);
    }
    void shapeAndSize()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, input);
        // Red beyond the centred crop, white inside it: only white may be left.
        QImage image = filled(input.width(), input.height(), Qt::red);
        // Works out the expected crop independently of the code under test. A 1000 x 3000 cover
        // gives 1000 x 500, placed at y = 1250; the lower bound of 1 keeps a height for a picture
        // one pixel wide.
        QSize crop;
        if (kind != u"cover")
            crop = QSize(std::min(input.width(), input.height()), std::min(input.width(), input.height()));
        else if (input.width() >= 2 * input.height())
            crop = QSize(2 * input.height(), input.height());
        else
            crop = QSize(input.width(), std::max(input.width() / 2, 1));
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is encoded.
        QPainter(&image).fillRect(QRect(QPoint((input.width() - crop.width()) / 2, (input.height() - crop.height()) / 2), crop),
                                  Qt::white);
        const PreparedProfilePicture picture = profile_picture::prepare(encode(image, "png"), kind);
        const QImage out = result(picture);
        QTEST(out.size(), "output");
        QVERIFY(picture.bytes.size() <= 320000);
        // Opposite corners catch a shift in either direction, since a crop that is off centre
        // pulls red into one of them.
        for (const QPoint corner : {QPoint(1, 1), QPoint(out.width() - 2, out.height() - 2)})
            QVERIFY2(near(out.pixelColor(corner), Qt::white), "the crop is not centred");
    }

    void transparencyBecomesWhite_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QByteArray("png");
        QTest::newRow("palette gif") << QByteArray("gif");
    }
    void transparencyBecomesWhite()
    {
        QFETCH(QByteArray, format);
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(QRect(24, 24, 16, 16), Qt::blue);
        QByteArray bytes = encode(image, format.constData());
        if (format == "gif") {
            // Qt writes no GIF: a 1 x 1 palette GIF whose one pixel is the transparent black.
            bytes = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
        }
        const QImage out = result(profile_picture::prepare(bytes, QStringLiteral("photo")));
        QVERIFY(!out.isNull());
        // Qt::transparent is black with zero alpha, so merely dropping the alpha channel would
        // leave black here and fail.
        QVERIFY(near(out.pixelColor(0, 0), Qt::white));
    }

    void turnedPhotoComesOutUprightWithoutMetadata()
    {
        // Stored 40 x 20, red left and blue right; shown turned, red is on top.
        QImage stored = filled(40, 20, Qt::blue);
        QPainter(&stored).fillRect(QRect(0, 0, 20, 20), Qt::red);
        // Turned upright the picture is 20 x 40 with red in the upper 20 rows. The centred square
        // keeps rows 10 to 29, so red fills the top ten rows of the result and blue the lower ten.
        const PreparedProfilePicture picture = profile_picture::prepare(turnedJpeg(stored), QStringLiteral("photo"));
        const QImage out = result(picture);
        QCOMPARE(out.size(), QSize(20, 20));
        QVERIFY(near(out.pixelColor(10, 2), Qt::red));
        QVERIFY(near(out.pixelColor(10, 17), Qt::blue));
        QVERIFY(!picture.bytes.contains(QByteArray("Exif\0\0", 6)));

        // The second half covers metadata that arrives by other routes than EXIF: a text entry and
        // a colour profile, both carried by the PNG.
        QImage tagged = filled(50, 50);
        tagged.setText(QStringLiteral("Comment"), QStringLiteral("taken at home"));
        tagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        const PreparedProfilePicture clean = profile_picture::prepare(encode(tagged, "png"), QStringLiteral("photo"));
        QVERIFY(!clean.bytes.contains("ICC_PROFILE"));
        QVERIFY(!clean.bytes.contains("taken at home"));
        // QBuffer takes only a pointer to a mutable array; opening it read-only keeps the const
        // bytes unchanged.
        QBuffer buffer(const_cast<QByteArray *>(&clean.bytes));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        QVERIFY(!reader.read().colorSpace().isValid());
    }

    void noisyPicturesShrinkUnderTheLimit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("input");
        QTest::newRow("photo") << QStringLiteral("photo") << QSize(900, 900);
        QTest::newRow("cover") << QStringLiteral("cover") << QSize(1800, 900);
    }
    void noisyPicturesShrinkUnderTheLimit()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, input);
        // BMP keeps the noise exactly, whereas a lossy input format would smooth it and make the
        // limit easier to meet.
        const PreparedProfilePicture picture = profile_picture::prepare(encode(noise(input.width(), input.height()), "bmp"), kind);
        QVERIFY(picture.bytes.size() <= 320000);
        const QImage out = result(picture);
        QVERIFY(!out.isNull());
        // The final size is left open because it depends on how far the picture had to shrink, but
        // the proportions must stay exact even then.
        QCOMPARE(out.width(), kind == u"cover" ? out.height() * 2 : out.height());
    }

    void unreadableBytesAreNotAPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("name,price\nEURUSD,1.08\n");
        // A tiny file whose header claims 7500 x 7500 pixels is refused before it is decoded.
        QByteArray huge = encode(filled(1, 1), "bmp");
        // In a BMP header the width is at byte 18 and the height at byte 22, both little-endian.
        // 7500 x 7500 is 56,250,000 pixels, above the bound of 50,000,000.
        qToLittleEndian<qint32>(7500, huge.data() + 18);
        qToLittleEndian<qint32>(7500, huge.data() + 22);
        QTest::newRow("header beyond the pixel bound") << huge;
    }
    void unreadableBytesAreNotAPicture()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(failureSentence<FormatError>([&] { profile_picture::prepare(bytes, QStringLiteral("photo")); }),
                 QStringLiteral("Not a picture."));
    }

    void preparesInTheBackground()
    {
        // 300 x 150 is already 2:1 and needs neither crop nor scaling, so the size must come back
        // unchanged.
        const PreparedProfilePicture picture = runTask(prepareProfilePicture(encode(filled(300, 150), "png"), QStringLiteral("cover")));
        QCOMPARE(result(picture).size(), QSize(300, 150));
        // Stays empty if nothing is thrown, so a missing failure also fails the comparison below.
        QString sentence;
        try {
            runTask(prepareProfilePicture(QByteArray("no"), QStringLiteral("photo")));
        } catch (const FormatError &error) {
            sentence = error.sentence();
        }
        QCOMPARE(sentence, QStringLiteral("Not a picture."));
    }
};

DEZ_TEST_MAIN(ProfilePictureTest)
#include "profile_picture_test.moc"
