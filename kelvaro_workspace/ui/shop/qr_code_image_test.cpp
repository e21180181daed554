/*
 * Checks a drawn symbol by its size and by sample pixels along the diagonal, and checks that empty
 * or oversized text gives no image.
 */
#include "kelvaro_workspace/ui/shop/qr_code_image.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

class QrCodeImageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawsWithQuietZoneAndFinder()
    {
        const auto image = qrCodeImage(QStringLiteral("00020101021229370016abaakhppxxx@abaa"), 240);
        QVERIFY(image);
        QCOMPARE(image->width(), image->height());
        QVERIFY(image->width() <= 240);
        // Version 3 for this payload: 29 modules and a quiet zone of 4 on each side.
        const int scale = image->width() / 37;
        QCOMPARE(image->width(), 37 * scale);
        QCOMPARE(image->pixel(scale * 2, scale * 2), qRgb(255, 255, 255));
        QCOMPARE(image->pixel(scale * 4, scale * 4), qRgb(0, 0, 0));     // the finder's outer ring
        // Counted with the quiet zone, the finder begins at module 4 with its black ring, module 5
        // is the white ring, and 6 to 8 are the black centre.
        QCOMPARE(image->pixel(scale * 5 + 1, scale * 5 + 1), qRgb(255, 255, 255));
        QCOMPARE(image->pixel(scale * 7, scale * 7), qRgb(0, 0, 0));     // the finder's centre
    }

    void refusesWhatNoVersionHolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        // Byte mode spends eight bits on each digit, and version 40 at level M holds 2331 bytes.
        QTest::newRow("4096 characters") << QString(4096, u'7');
    }
    void refusesWhatNoVersionHolds()
    {
        QFETCH(QString, text);
        QVERIFY(!qrCodeImage(text, 240));
    }
};

DEZ_TEST_GUILESS_MAIN(QrCodeImageTest)
#include "qr_code_image_test.moc"
