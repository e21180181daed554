#include "platform/image_picker.h"

#include "platform/failure.h"
#include "testing/encoded_picture.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace dez;

namespace {

QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

using dez::testing::pngOf;

} // namespace

class ImagePickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The member picks a file in the run's dialog: a picture within the limit is fitted and
    // handed over, one over it is refused with a sentence before it is read whole.
    void dialogHandsOverTheChosenFile_data()
    {
        QTest::addColumn<qint64>("size"); // bytes of the chosen file; 0 for a real picture
        QTest::addColumn<QString>("refused");
        QTest::newRow("a big screenshot") << qint64(0) << QString();
        QTest::newRow("just within the limit") << kMostPickedPictureBytes << QString();
        QTest::newRow("one byte over the limit") << kMostPickedPictureBytes + 1
                                                 << QStringLiteral("This picture is larger than 25 MB. Choose a smaller one.");
    }
    void dialogHandsOverTheChosenFile()
    {
        QFETCH(qint64, size);
        QFETCH(QString, refused);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("chart.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray picture = pngOf(QSize(2400, 1200));
        QVERIFY(file.write(picture) == picture.size());
        if (size > 0)
            QVERIFY(file.resize(size)); // a picture with a long tail of zeros
        file.close();

        auto picking = imagePicker().pickImage(ImagePickOptions{}, nullptr);
        QTRY_VERIFY(openDialog());
        QFileDialog *dialog = openDialog();
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept(); // the dialog checks the choice as on a click

        std::optional<QByteArray> bytes;
        QString sentence;
        try {
            bytes = testing::runTask(std::move(picking));
        } catch (const Failure &failure) {
            sentence = failure.sentence();
        }
        QCOMPARE(sentence, refused);
        if (!refused.isEmpty())
            return;
        QVERIFY(bytes);
        QBuffer read;
        read.setData(*bytes);
        QImageReader reader(&read);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(800, 400));
    }

    // A file that arrives slowly (a pipe, a far network folder) is read in a worker: the window
    // keeps turning meanwhile.
    void theWindowTurnsWhileTheFileIsRead()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("slow.png")));
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        const QByteArray picture = pngOf(QSize(1600, 1600));

        std::atomic<bool> begun = false;  // the reader has the first bytes' worth of the file open
        std::atomic<bool> turned = false; // the window's loop turned after that
        bool turnedWhileReading = false;  // ... before the rest of the file was written
        std::thread writer([&] {
            QFile pipe(QFile::decodeName(path));
            if (!pipe.open(QIODevice::WriteOnly)) // waits for the reader
                return;
            pipe.write(picture.left(100));
            pipe.flush();
            begun = true;
            // Bounded only so that a frozen window fails the test instead of hanging it.
            for (int i = 0; i < 3000 && !turned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            turnedWhileReading = turned;
            pipe.write(picture.mid(100));
        });
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (begun)
                turned = true;
        });
        watch.start(5);

        auto picking = imagePicker().pickImage(ImagePickOptions{}, nullptr);
        QTRY_VERIFY(openDialog());
        openDialog()->selectFile(QFile::decodeName(path));
        static_cast<QDialog *>(openDialog())->accept();
        std::optional<QByteArray> bytes;
        try {
            bytes = testing::runTask(std::move(picking));
        } catch (...) {
            writer.join();
            throw;
        }
        writer.join();
        QVERIFY2(turnedWhileReading, "the window froze while the picture was read");
        QVERIFY(bytes);
        QBuffer read;
        read.setData(*bytes);
        QCOMPARE(QImageReader(&read).size(), QSize(800, 800));
    }

    // The dialog opens in the Pictures folder, or at home when there is none (Qt would
    // otherwise put the missing folder's name in the file name field).
    void theDialogOpensWhereTheresAFolder_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("a Pictures folder") << true;
        QTest::newRow("no Pictures folder") << false;
    }
    void theDialogOpensWhereTheresAFolder()
    {
        QFETCH(bool, pictures);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        if (pictures)
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        auto picking = imagePicker().pickImage(ImagePickOptions{}, nullptr);
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QTRY_VERIFY(openDialog());
        const QString expected = pictures ? home.filePath(QStringLiteral("Pictures")) : home.path();
        QCOMPARE(QDir(openDialog()->directory()).canonicalPath(), QDir(expected).canonicalPath());
        const auto *name = openDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QString());
        openDialog()->reject();
        QCOMPARE(testing::runTask(std::move(picking)), std::nullopt);
    }

    // A received file is saved where the member says: the dialog opens in Downloads (or at home)
    // with the file's name filled in.
    void theSaveDialogOffersTheNameInDownloads_data()
    {
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a Downloads folder, saved") << true << true;
        QTest::newRow("no Downloads folder, cancelled") << false << false;
    }
    void theSaveDialogOffersTheNameInDownloads()
    {
        QFETCH(bool, downloads);
        QFETCH(bool, accepted);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        if (downloads)
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        auto saving = chooseSaveFile(QStringLiteral("Save as…"), QStringLiteral("setup.exe"));
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QTRY_VERIFY(openDialog());
        const QString folder = downloads ? home.filePath(QStringLiteral("Downloads")) : home.path();
        QCOMPARE(QDir(openDialog()->directory()).canonicalPath(), QDir(folder).canonicalPath());
        QCOMPARE(openDialog()->windowTitle(), QStringLiteral("Save as…"));
        const auto *name = openDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("setup.exe"));
        if (!accepted) {
            openDialog()->reject();
            QCOMPARE(testing::runTask(std::move(saving)), QString());
            return;
        }
        static_cast<QDialog *>(openDialog())->accept();
        QCOMPARE(QFileInfo(testing::runTask(std::move(saving))).absoluteFilePath(),
                 QFileInfo(QDir(folder).filePath(QStringLiteral("setup.exe"))).absoluteFilePath());
    }

    // A named pipe or a file that grows has no size to check first: it is read no further than
    // the limit, and one byte past it refuses the file.
    void aPickedPictureIsReadNoFurtherThanTheLimit_data()
    {
        QTest::addColumn<qint64>("written");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << kMostPickedPictureBytes << true;
        QTest::newRow("one byte over") << kMostPickedPictureBytes + 1 << false;
    }
    void aPickedPictureIsReadNoFurtherThanTheLimit()
    {
        QFETCH(qint64, written);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("picture.png"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        std::thread writer([pipe, written] {
            QFile end(pipe);
            if (end.open(QIODevice::WriteOnly))
                end.write(QByteArray(written, 'x'));
        });
        const std::optional<QByteArray> bytes = readPickedPicture(pipe);
        writer.join();
        QCOMPARE(bytes.has_value(), read);
        if (bytes)
            QCOMPARE(bytes->size(), written);
        QCOMPARE(readPickedPicture(dir.filePath(QStringLiteral("missing.png"))), std::optional<QByteArray>());
    }

    void cancellingGivesNone()
    {
        auto picking = imagePicker().pickImage(ImagePickOptions{}, nullptr);
        QTRY_VERIFY(openDialog());
        openDialog()->reject();
        QCOMPARE(testing::runTask(std::move(picking)), std::nullopt);
    }
};

DEZ_TEST_MAIN(ImagePickerTest)
#include "image_picker_test.moc"
