/*
 * Feeds picture preparation with images built in memory and inspects the JPEG that comes back. The
 * helpers encode a QImage with an optional turn, decode the result, read one sampling byte from
 * the raw JPEG, or build a bare BMP header. Success cases call the synchronous function directly,
 * while refusals run the coroutine, so failures must also reach the caller through the task.
 */
#include "kelvaro_workspace/core/fund/fund_picture.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

QByteArray fundEncoded(const QImage &image, const char *format, QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(turn);
    writer.write(image);
    return out;
}

QImage fundDecodedBack(const FundPicture &picture)
{
    return QImage::fromData(picture.bytes, "JPEG");
}

// The sampling factors of the first component in the JPEG's frame header.
int fundLumaSampling(const QByteArray &jpeg)
{
    // The scan starts past the two-byte start marker and looks for FF C0, the baseline frame
    // header. Marker 2, length 2, precision 1, height and width 4, component count 1 and component
    // id 1 put the sampling byte at offset 11. Without such a header the result is -1, which
    // matches no real factor.
    for (qsizetype i = 2; i + 11 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == 0xC0)
            return uchar(jpeg[i + 11]);
    }
    return -1;
}

// A BMP header that names a picture of the given size and carries no pixels.
QByteArray fundBmpHeader(qint32 width, qint32 height)
{
    // 54 bytes are the 14-byte file header plus the 40-byte info header. BMP fields are
    // little-endian whatever the host's order.
    QByteArray header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    qToLittleEndian<quint32>(54, header.data() + 10);
    qToLittleEndian<quint32>(40, header.data() + 14);
    qToLittleEndian<qint32>(width, header.data() + 18);
    qToLittleEndian<qint32>(height, header.data() + 22);
    qToLittleEndian<quint16>(1, header.data() + 26);
    qToLittleEndian<quint16>(24, header.data() + 28);
    return header;
}

} // namespace

class FundPictureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transparencyIsSentOnWhite()
    {
        QImage clear(40, 30, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const QImage sent = fundDecodedBack(prepareFundPictureNow(fundEncoded(clear, "PNG")));
        QCOMPARE(sent.size(), QSize(40, 30));
        // JPEG is lossy, so near white is accepted instead of exactly 255.
        QVERIFY(qGray(sent.pixel(20, 15)) > 245);
    }

    void turnedPhotoIsSentUpright()
    {
        QImage wide(60, 20, QImage::Format_RGB32);
        wide.fill(Qt::darkGreen);
        // The turn is stored as orientation metadata beside 60x20 pixels, so only a preparation
        // that applies it gives 20x60.
        const QByteArray turned = fundEncoded(wide, "JPEG", QImageIOHandler::TransformationRotate90);
        const FundPicture sent = prepareFundPictureNow(turned);
        QCOMPARE(fundDecodedBack(sent).size(), QSize(20, 60));
        QByteArray copy = sent.bytes;
        QBuffer buffer(&copy);
        QImageReader reader(&buffer);
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        QVERIFY(!sent.bytes.contains("Exif"));
    }

    void largePictureIsBoundAndSmall()
    {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&photo);
        painter.fillRect(photo.rect(), QLinearGradient(0, 0, 4000, 3000));
        painter.fillRect(QRect(500, 500, 2000, 1000), Qt::red);
        painter.end();
        const FundPicture sent = prepareFundPictureNow(fundEncoded(photo, "PNG"));
        const QImage back = fundDecodedBack(sent);
        QVERIFY(back.width() <= 2000 && back.height() <= 1500);
        QVERIFY(sent.bytes.size() <= fund_picture::kMostBytes);
    }

    void firstQualityKeepsFullColour()
    {
        QImage small(32, 32, QImage::Format_RGB32);
        small.fill(Qt::blue);
        // 0x11 is one sample each way for the first component; JPEGs with colour halved both ways
        // usually carry 0x22 here.
        QCOMPARE(fundLumaSampling(prepareFundPictureNow(fundEncoded(small, "PNG")).bytes), 0x11);
    }

    void unusableBytesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("format");
        QTest::newRow("a text file") << QByteArray("name,amount\nDara,25000\n") << true;
        QTest::newRow("nothing") << QByteArray() << true;
        // 8000 x 8000 is 64,000,000 pixels, over the limit of 50,000,000, so this row expects
        // StateError.
        QTest::newRow("a header naming 64 million pixels") << fundBmpHeader(8000, 8000) << false;
    }

    void unusableBytesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, format);
        try {
            runTask(prepareFundPicture(bytes));
            QFAIL("prepared");
        } catch (const FormatError &error) {
            QVERIFY(format);
            QCOMPARE(error.sentence(), QStringLiteral("Not a picture."));
        } catch (const StateError &) {
            QVERIFY(!format);
        }
    }

    void base64IsStandardWithPadding()
    {
        // FB FF splits into the values 62, 63 and 60, which give "+", "/" and "8", then one pad.
        // The URL-safe alphabet would give "-" and "_" instead.
        QCOMPARE(FundPicture{QByteArray("\xFB\xFF", 2)}.base64(), QStringLiteral("+/8="));
    }
};

DEZ_TEST_MAIN(FundPictureTest)
#include "fund_picture_test.moc"
