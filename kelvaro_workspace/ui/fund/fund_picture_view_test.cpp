/*
 * Checks the picture view, the device saver and the file writing with real widgets and temporary
 * folders. The view tests open the dialog through showFundPicture, put a recording saver in place
 * of the device one and follow the closing through a flag set by a detached coroutine. The
 * remaining tests drive the actual save dialog and write real files. Results arrive through the
 * event loop, which is why most expectations use the QTRY macros, and cleanup puts the device
 * saver back after each test.
 */
#include "kelvaro_workspace/ui/fund/fund_picture_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dez;
using namespace dez::testing;

namespace {

// Encodes a real 60 by 40 picture, so the decoding in the view is exercised and the size can be
// compared afterwards.
QByteArray pictureBytes(const char *format)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(0x28, 0x64, 0xED));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QCoro::Task<std::optional<FundStoredPicture>> readOf(std::optional<FundStoredPicture> picture)
{
    co_return picture;
}

// Wraps a ready answer as a read. With nullopt the read is still valid but yields no picture,
// which is a different path in the view from a read that was never started.
FundPictureRead stored(std::optional<FundStoredPicture> picture)
{
    return FundPictureRead::start(readOf(std::move(picture)));
}

// Keeps what it was asked to save and answers as told.
class KeptSaver : public FundPictureSaver {
public:
    // The request is recorded before the failure is thrown, so a failed save is counted in the
    // list too.
    QCoro::Task<QString> save(FundStoredPicture picture, QString fileName, std::optional<QRect> origin) override
    {
        saved.append({picture.mime, fileName});
        this->origin = origin;
        if (fails)
            throw StateError(QStringLiteral("No space left on the device."));
        // The same sentence the device saver gives, so the notice can be checked without opening a
        // file dialog.
        co_return QStringLiteral("Picture saved");
    }
    QList<QPair<QString, QString>> saved;
    std::optional<QRect> origin;
    bool fails = false;
};

QFileDialog *saveDialog()
{
    // The dialog has to be searched for among the top-level widgets because the saver does not
    // hand it out. Visibility is required so that one already closed but awaiting deletion is not
    // picked up.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"fund-picture-save-dialog" && top->isVisible())
            return qobject_cast<QFileDialog *>(top);
    }
    return nullptr;
}

// The flag must outlive the dialog, as the detached coroutine writes to it when the dialog closes.
FundPictureView *openView(QWidget &window, FundPictureRead read, bool *closed)
{
    QList<QPair<QString, QString>> rows{{QStringLiteral("Transfer to"), QStringLiteral("Kelvaro Co., Ltd.")},
                                        {QStringLiteral("Amount"), fundMoney(500000)}};
    auto showing = showFundPicture(&window, rows, QStringLiteral("kelvaro-fund-qr"), std::move(read),
                                   QStringLiteral("Save QR"), QStringLiteral("Scan to pay"), true);
    // The task and flag are parameters, not captures: parameters are copied into the coroutine's
    // frame, while captures would live in the temporary lambda and be gone after the first
    // suspension.
    startDetached([](QCoro::Task<> task, bool *flag) -> QCoro::Task<> {
        co_await std::move(task);
        *flag = true;
    }(std::move(showing), closed));
    // Can be looked up straight away because showFundPicture runs without suspending until the
    // dialog is built and shown.
    return window.findChild<FundPictureView *>(QStringLiteral("fund-picture-view"));
}

} // namespace

class FundPictureViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // Runs after failed tests too. The savers are locals of the test functions, so the pointer has
    // to be cleared before another test can use it.
    void cleanup() { setFundPictureSaver(nullptr); }

    void namesTheFileByItsType()
    {
        QCOMPARE(fundPictureFileName({QByteArray(), QStringLiteral("image/png")}, QStringLiteral("kelvaro-fund-qr")),
                 QStringLiteral("kelvaro-fund-qr.png"));
        QCOMPARE(fundPictureFileName({QByteArray(), QStringLiteral("image/jpeg")}, QStringLiteral("kelvaro-fund-payout")),
                 QStringLiteral("kelvaro-fund-payout.jpg"));
    }

    void showsThePictureAndSavesIt()
    {
        KeptSaver saver;
        setFundPictureSaver(&saver);
        QWidget window;
        // Large enough for both card limits to apply: 1200 - 48 and 900 - 48 exceed 520 and 820.
        window.resize(1200, 900);
        window.show();
        bool closed = false;
        FundPictureView *view = openView(window, stored(FundStoredPicture{pictureBytes("PNG"), QStringLiteral("image/png")}),
                                         &closed);
        QVERIFY(view);
        // The image stays null until the pool thread has decoded it, so its size can only be
        // compared after this wait.
        QTRY_VERIFY(!view->image().isNull());
        QCOMPARE(view->image().size(), QSize(60, 40));
        // A centred card on the desktop, at most 520 wide.
        QCOMPARE(view->width(), 520);
        QCOMPARE(view->height(), 820);
        view->saveButton()->click();
        QTRY_COMPARE(saver.saved.size(), 1);
        QCOMPARE(saver.saved.first(), (QPair<QString, QString>{QStringLiteral("image/png"), QStringLiteral("kelvaro-fund-qr")}));
        // The rectangle handed to the saver must be that of the button, as a platform may anchor
        // its dialog there.
        QVERIFY(saver.origin && saver.origin->size() == view->saveButton()->size());
        QTRY_COMPARE(view->notice()->text(), QStringLiteral("Picture saved"));
        saver.fails = true;
        view->saveButton()->click();
        // The saver throws a different sentence, so this also shows that the exception's reason
        // does not reach the member.
        QTRY_COMPARE(view->notice()->text(), QStringLiteral("The picture could not be saved."));
        QVERIFY(!closed);
        // A tap outside the card closes the dialog.
        QTest::mouseClick(view->parentWidget(), Qt::LeftButton, {}, QPoint(10, 10));
        // The card starts at (340, 40), so the press at (10, 10) lands on the barrier. The flag
        // proves that the awaited task finished, not merely that the dialog was hidden.
        QTRY_VERIFY(closed);
    }

    void anUnreadPictureSavesNothing()
    {
        KeptSaver saver;
        setFundPictureSaver(&saver);
        QWidget window;
        window.resize(800, 600);
        window.show();
        bool closed = false;
        FundPictureView *view = openView(window, stored(std::nullopt), &closed);
        // Waiting for this first makes sure the failure branch has run before the visibility of
        // its sentence is checked.
        QTRY_VERIFY(view->unread());
        auto *sentence = view->findChild<DezText *>(QStringLiteral("fund-picture-unread"));
        QVERIFY(sentence->isVisible());
        QCOMPARE(sentence->text(), QStringLiteral("This picture could not be opened. Close it and try again."));
        view->saveButton()->click();
        QCoreApplication::sendPostedEvents(); // a queued save would have reached the saver now
        QVERIFY(saver.saved.isEmpty());
        // The second way of closing: the button's signal goes through the view to the dialog.
        view->findChild<QToolButton *>(QStringLiteral("fund-picture-close"))->click();
        QTRY_VERIFY(closed);
    }

    void theDeviceSaverWritesWhereTheMemberChose()
    {
        QTemporaryDir folder;
        QWidget window;
        window.show();
        // The device saver parents its dialog to the active window, so the test sets one
        // explicitly.
        QApplication::setActiveWindow(&window);
        const FundStoredPicture picture{pictureBytes("JPEG"), QStringLiteral("image/jpeg")};
        const QString path = folder.filePath(QStringLiteral("transfer.jpg"));
        auto saving = fundPictureSaver().save(picture, QStringLiteral("kelvaro-fund-transfer"), std::nullopt);
        // A marker that the saver never returns, which keeps an unfinished save apart from a
        // cancelled one, whose message is empty.
        QString message = QStringLiteral("pending");
        startDetached([](QCoro::Task<QString> task, QString *out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        }(std::move(saving), &message));
        QTRY_VERIFY(saveDialog());
        QFileDialog *dialog = saveDialog();
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("JPEG picture (*.jpg)")});
        // Only the end is compared because the suggested folder depends on the machine.
        QVERIFY(dialog->selectedFiles().value(0).endsWith(QStringLiteral("kelvaro-fund-transfer.jpg")));
        dialog->selectFile(path);
        // accept is protected in QFileDialog, so it is called by name through the meta-object, as
        // a press of the Save button would end up doing.
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(message, QStringLiteral("Picture saved"));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), picture.bytes);
        // The side file must have been moved into place, not copied and left behind.
        QVERIFY(!QFile::exists(path + QStringLiteral(".pending")));
    }

    void aFailedWriteLeavesWhatWasThere()
    {
        QTemporaryDir folder;
        // The place is taken by a folder with a file in it: the write fails and both stay.
        const QString path = folder.filePath(QStringLiteral("kelvaro-fund-qr.png"));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("kelvaro-fund-qr.png")));
        QFile inside(path + QStringLiteral("/kept.txt"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
        inside.close();
        // The task is run to its end within the given limit, and the exception thrown inside the
        // coroutine must come out of runTask.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(writeFundPicture(path, pictureBytes("PNG")), 10000));
        QVERIFY(QFile::exists(path + QStringLiteral("/kept.txt")));
        QVERIFY(!QFile::exists(path + QStringLiteral(".pending")));
        // Here the folder "none" does not exist, so not even the side file can be created; this
        // failure must be reported in the same way.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 runTask(writeFundPicture(folder.filePath(QStringLiteral("none/x.png")), "x"), 10000));
    }
};

DEZ_TEST_MAIN(FundPictureViewTest)
#include "fund_picture_view_test.moc"
