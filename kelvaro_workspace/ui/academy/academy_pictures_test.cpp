/*
 * Checks AcademyPictures::decode on bytes in memory: a table of stored and expected sizes around
 * the side cap, then input that must give a null image. No client or stream takes part.
 */
#include "kelvaro_workspace/ui/academy/academy_pictures.h"

#include "testing/encoded_picture.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QtTest>

using namespace dez;

using dez::testing::pngOf;

class AcademyPicturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A few kilobytes of PNG can claim a picture of gigabytes: a page is decoded no larger than
    // it is ever shown.
    void pagesAreDecodedNoLargerThanShown_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("decoded");
        const int side = AcademyPictures::kLongestSide;
        QTest::newRow("small") << QSize(400, 600) << QSize(400, 600);
        QTest::newRow("wide at the cap") << QSize(side, 20) << QSize(side, 20);
        // 20 * 3000 / 3001 is 19.99, cut to 19 in whole numbers; in the next row 30 becomes 29 the
        // same way.
        QTest::newRow("wide one over") << QSize(side + 1, 20) << QSize(side, 19);
        QTest::newRow("tall one over") << QSize(30, side + 1) << QSize(29, side);
    }
    void pagesAreDecodedNoLargerThanShown()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, decoded);
        const QImage page = AcademyPictures::decode(pngOf(stored));
        QCOMPARE(page.size(), decoded);
    }

    void undecodableBytesGiveNoPicture()
    {
        QVERIFY(AcademyPictures::decode(QByteArrayLiteral("not a picture")).isNull());
        // The PNG signature and header take 33 bytes, so the first 40 hold no complete pixel data.
        QVERIFY(AcademyPictures::decode(pngOf(QSize(40, 40)).left(40)).isNull());
    }
};

DEZ_TEST_MAIN(AcademyPicturesTest)
#include "academy_pictures_test.moc"
