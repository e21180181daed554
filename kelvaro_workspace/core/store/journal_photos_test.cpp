/*
 * Tests the journal picture code at three points: the judging of raw bytes, the pick with its
 * session check, and the fitting of large images. The byte cases run from a table through
 * refusal(), which turns a thrown FormatError into text that can be compared. The pick cases
 * replace the run's image picker with a scripted one, so no dialog is needed.
 */
#include "kelvaro_workspace/core/store/journal_photos.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "platform/image_picker.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtTest>

using namespace dez;

namespace {

const QString kNotAPicture = QStringLiteral("Choose a JPEG or PNG chart screenshot.");
const QString kTooLarge = QStringLiteral("This image is too large. Choose a smaller chart screenshot.");

// Gives the sentence of the FormatError, or an empty text when the bytes are accepted; the table's
// refused column follows the same convention.
QString refusal(const QByteArray &bytes)
{
    try {
        journalPhoto(bytes);
    } catch (const FormatError &error) {
        return error.sentence();
    }
    return QString();
}

// JPEG bytes whose data text is the longest one of whole base64 groups within `chars`
// (a JPEG's text is 23 + 4 k long, so 299,999 is the longest that fits, 300,003 the next).
QByteArray jpegOfDataLength(qsizetype chars)
{
    const qsizetype prefix = QStringLiteral("data:image/jpeg;base64,").size();
    // The integer division drops a part group, and a multiple of 3 bytes needs no padding. For
    // 300,000: 299,977 / 4 = 74,994 groups, so 224,982 bytes.
    QByteArray bytes((chars - prefix) / 4 * 3, 'a');
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    bytes[2] = char(0xFF);
    return bytes;
}

// Answers at once with the bytes set by the test and keeps the options it was given, so the test
// can check what pick() asked for.
class ScriptedPicker : public ImagePicker {
public:
    std::optional<QByteArray> bytes;
    bool clearsSession = false;
    int asked = 0;
    ImagePickOptions options;
    QCoro::Task<std::optional<QByteArray>> pickImage(ImagePickOptions given, QWidget *) override
    {
        ++asked;
        options = given;
        // This runs after pick() has noted the generation, so the counter differs when pick()
        // resumes.
        if (clearsSession)
            JournalPhotos::clear();
        co_return bytes;
    }
};

} // namespace

class JournalPhotosTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void judgesTheBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refused");
        QTest::newRow("three JPEG bytes") << QByteArray("\xFF\xD8\xFF", 3) << kNotAPicture;
        QTest::newRow("four JPEG bytes") << QByteArray("\xFF\xD8\xFF\xE0", 4) << QString();
        QTest::newRow("eight PNG bytes") << QByteArray("\x89PNG\r\n\x1A\n", 8) << kNotAPicture;
        // The length is given because the literal holds a null byte, at which the constructor
        // would otherwise stop. The ninth byte is what lifts this row over the size limit.
        QTest::newRow("nine PNG bytes") << QByteArray("\x89PNG\r\n\x1A\n\x00", 9) << QString();
        QTest::newRow("GIF") << QByteArray("GIF89a\x01\x00\x01\x00") << kNotAPicture;
        QTest::newRow("WebP") << QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) << kNotAPicture;
        QTest::newRow("longest data text that fits") << jpegOfDataLength(kMostJournalPhotoChars) << QString();
        QTest::newRow("one group longer") << jpegOfDataLength(kMostJournalPhotoChars + 4) << kTooLarge;
    }
    void judgesTheBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refused);
        QCOMPARE(refusal(bytes), refused);
        // A refused row has no photo to look at, and calling journalPhoto again would throw out of
        // the test.
        if (!refused.isEmpty())
            return;
        const QJsonObject photo = journalPhoto(bytes);
        // QJsonObject returns its keys sorted, so data comes before label whatever the order of
        // insertion.
        QCOMPARE(photo.keys(), (QStringList{QStringLiteral("data"), QStringLiteral("label")}));
        QCOMPARE(photo.value(u"label").toString(), QStringLiteral("Chart screenshot"));
        const QString data = photo.value(u"data").toString();
        const QString prefix = bytes.startsWith('\xFF') ? QStringLiteral("data:image/jpeg;base64,")
                                                        : QStringLiteral("data:image/png;base64,");
        QVERIFY(data.startsWith(prefix));
        // Decoding the text after the prefix must give back the input exactly, which shows that
        // nothing was cut or re-encoded.
        QCOMPARE(QByteArray::fromBase64(data.mid(prefix.size()).toLatin1()), bytes);
    }

    void pickHandsOverThePicture()
    {
        ScriptedPicker picker;
        setImagePicker(&picker);
        picker.bytes = QByteArray("\xFF\xD8\xFF\xE0 picture", 12);
        const std::optional<QJsonObject> photo = testing::runTask(JournalPhotos::pick());
        QVERIFY(photo);
        QVERIFY(photo->value(u"data").toString().startsWith(QStringLiteral("data:image/jpeg;base64,")));
        QCOMPARE(picker.options.quality, 55);
        QCOMPARE(picker.options.maxWidth, 800);
        QCOMPARE(picker.options.maxHeight, 800);

        picker.bytes.reset(); // cancelled
        QCOMPARE(testing::runTask(JournalPhotos::pick()), std::nullopt);

        picker.bytes = QByteArray("\xFF\xD8\xFF\xE0 picture", 12);
        picker.clearsSession = true; // another member signs in while the picker is open
        QCOMPARE(testing::runTask(JournalPhotos::pick()), std::nullopt);
        // The scripted picker lives on this function's stack, so it must be unset before the
        // function returns.
        setImagePicker(nullptr);
    }

    void bigPicturesAreFittedBeforeTheCheck()
    {
        QImage big(2400, 1200, QImage::Format_RGB32);
        big.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "PNG");
        const QByteArray fitted = fittedPicture(png, ImagePickOptions{});
        QBuffer read;
        read.setData(fitted);
        QImageReader reader(&read);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // 2400 x 1200 is scaled by one third to fit the 800 limit, which keeps the 2:1 shape.
        QCOMPARE(reader.size(), QSize(800, 400));
        // Unreadable bytes come back unchanged, which leaves their refusal to journalPhoto.
        QCOMPARE(fittedPicture(QByteArray("not a picture"), ImagePickOptions{}), QByteArray("not a picture"));
    }
};

// The moc file included below is needed because the Q_OBJECT class is defined in a .cpp and not in
// a header.
DEZ_TEST_MAIN(JournalPhotosTest)
#include "journal_photos_test.moc"
