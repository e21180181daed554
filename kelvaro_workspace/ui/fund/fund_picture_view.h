#pragma once

#include "kelvaro_workspace/core/fund/fund_picture.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

namespace dez {

class BriefNotice;
class FundButton;


// Saves fund pictures to the device. Completes with a sentence for the member, empty for none;
// throws when the picture could not be saved.
class FundPictureSaver {
public:
    virtual ~FundPictureSaver() = default;
    // `fileName` has no extension; `origin` is the screen rectangle of the control that asked.
    virtual QCoro::Task<QString> save(FundStoredPicture picture, QString fileName, std::optional<QRect> origin) = 0;
};

// The saver of this run: the device's save-file dialog, unless a test put another in its place.
FundPictureSaver &fundPictureSaver();
// Replaces the run's saver; none gives the device saver back. The caller keeps ownership.
void setFundPictureSaver(FundPictureSaver *saver);

// The file name a picture is saved under: the name and ".png" or ".jpg".
QString fundPictureFileName(const FundStoredPicture &picture, const QString &fileName);
// Writes the bytes to the file off the UI thread, through a side file, so that a failed write
// leaves whatever was there before. Throws StateError with the reason.
QCoro::Task<> writeFundPicture(QString path, QByteArray bytes);

// The full picture with its details and a save button, on a near-black page.
class FundPictureView : public QWidget {
    Q_OBJECT
public:
    FundPictureView(QString title, QString saveLabel, QString fileName, FundPictureRead picture,
                    QList<QPair<QString, QString>> rows, bool code, QWidget *parent = nullptr);

    // The picture as shown, once read and decoded.
    const QImage &image() const { return m_image; }
    bool unread() const { return m_unread; }
    double zoom() const;
    FundButton *saveButton() const { return m_save; }
    BriefNotice *notice() const { return m_notice; }

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<> read();
    QCoro::Task<> save();

    QString m_fileName;
    FundPictureRead m_picture;
    QImage m_image;
    bool m_unread = false;
    class FundPictureCanvas *m_canvas;
    QWidget *m_loading;
    QWidget *m_failure;
    FundButton *m_save;
    BriefNotice *m_notice;
    bool m_saving = false;
};

// Opens the picture view in a dialog over the window of the context, closed by a tap outside it;
// completes when it closes.
QCoro::Task<> showFundPicture(QWidget *context, QList<QPair<QString, QString>> rows, QString fileName,
                              FundPictureRead picture, QString saveLabel, QString title, bool code = false);

} // namespace dez
