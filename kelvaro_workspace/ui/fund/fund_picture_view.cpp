/*
 * Shows a fund picture over a window and lets the member save it. showFundPicture puts a view into
 * a dialog that the window owns, then waits for the dialog's closed signal. The view starts
 * reading as it is built, decodes on a pool thread and hands the image to its canvas; saving
 * awaits the same read again and passes the stored bytes to the current saver. Any wait may
 * outlast the widgets, so the coroutines hold guarded pointers and test them after resuming,
 * before touching members.
 */
#include "kelvaro_workspace/ui/fund/fund_picture_view.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "platform/image_picker.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent>

#include <algorithm>

namespace dez {

namespace {

const QString kUnsaved = QStringLiteral("The picture could not be saved.");
constexpr char32_t kCloseGlyph = 0xE1B2;       // x
constexpr char32_t kBrokenGlyph = 0xE3AD;      // Material "broken_image"
constexpr quint32 kNearBlack = 0xFF0B0C10;

class DeviceFundSaver : public FundPictureSaver {
public:
    // The picture and name are taken by value because the coroutine suspends while the dialog is
    // open, when references to the caller's objects could already be dead. A cancelled dialog
    // gives an empty string; a failed write leaves as an exception.
    QCoro::Task<QString> save(FundStoredPicture picture, QString fileName, std::optional<QRect> origin) override
    {
        Q_UNUSED(origin); // the desktop's dialog needs no anchor
        const bool png = picture.png();
        const QString name = fundPictureFileName(picture, fileName);
        // Qt returns an empty string when there is no such location; the bare name is then
        // suggested, without a leading slash.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // The active window owns the dialog and may be destroyed while the member is choosing,
        // deleting the dialog too. The guarded pointer turns that into a null that can be tested.
        QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QString(),
                                                       folder.isEmpty() ? name : folder + u'/' + name,
                                                       png ? QStringLiteral("PNG picture (*.png)")
                                                           : QStringLiteral("JPEG picture (*.jpg)"));
        dialog->setObjectName(QStringLiteral("fund-picture-save-dialog"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(png ? QStringLiteral("png") : QStringLiteral("jpg"));
        dialog->selectFile(name);
        // Unlike exec, open returns at once and runs no nested event loop; the answer comes
        // through the await below.
        dialog->open();
        const std::optional<int> result = co_await dialogResult(dialog);
        if (!dialog) // its window went first
            co_return QString();
        // The choice is read before the dialog is let go. deleteLater comes ahead of the cancel
        // test so that both outcomes dispose of it.
        const QStringList chosen = dialog->selectedFiles();
        dialog->deleteLater();
        if (result != QDialog::Accepted || chosen.isEmpty())
            co_return QString();
        auto writing = writeFundPicture(chosen.constFirst(), picture.bytes);
        co_await std::move(writing);
        co_return QStringLiteral("Picture saved");
    }
};

// The static is made on first use and lives until the process ends, so the reference stays valid
// across a suspended save.
DeviceFundSaver &deviceSaver()
{
    static DeviceFundSaver saver;
    return saver;
}

// Borrowed, not owned. Null stands for the device saver.
FundPictureSaver *g_saver = nullptr;

} // namespace

// Looked up afresh for each save, so a replacement takes effect from the next save on; one already
// running stays with the saver it started with.
FundPictureSaver &fundPictureSaver()
{
    return g_saver ? *g_saver : deviceSaver();
}

// The object must stay alive while it is set and until saves begun with it have finished, since
// only the bare pointer is kept.
void setFundPictureSaver(FundPictureSaver *saver)
{
    g_saver = saver;
}

// Anything that is not PNG is named .jpg. The suffix is appended without looking at the name, so
// passing "a.png" for a PNG would give "a.png.png".
QString fundPictureFileName(const FundStoredPicture &picture, const QString &fileName)
{
    return fileName + (picture.png() ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

QCoro::Task<> writeFundPicture(QString path, QByteArray bytes)
{
    // The lambda copies the path and bytes, so the pool thread shares no references with the
    // coroutine. The side file sits next to the target: for "x.png" it is "x.png.pending".
    auto writing = QtConcurrent::run([path, bytes] { return replaceFile(path, path + QStringLiteral(".pending"), bytes); });
    const std::optional<QString> reason = co_await writing;
    // An empty reason means success. The throw happens here, after the future has delivered, so it
    // reaches whoever awaits this task and not the pool thread.
    if (reason)
        throw StateError(*reason);
}

// The picture fitted whole on a white ground, zoomed with the wheel up to five times and panned
// by dragging.
class FundPictureCanvas : public QWidget {
public:
    // The code flag only chooses how pixels are scaled when painting; zooming and panning are the
    // same for both kinds.
    FundPictureCanvas(bool code, QWidget *parent)
        : QWidget(parent)
        , m_code(code)
    {
        setObjectName(QStringLiteral("fund-picture-canvas"));
        setMinimumHeight(120);
    }
    // A null image that is not marked broken paints nothing, which is the state while the picture
    // is still being read.
    void setImage(QImage image, bool broken)
    {
        m_image = std::move(image);
        m_broken = broken;
        update();
    }
    double zoom() const { return m_zoom; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(16, 8, -16, -8);
        if (m_broken) {
            paintGlyph(p, area, kBrokenGlyph, 40, withOpacity(Qt::white, 0.6), IconFont::material);
            return;
        }
        if (m_image.isNull())
            return;
        // Small pictures are enlarged as well. On a canvas of 520 by 400 the area is 488 by 384,
        // so a picture of 60 by 40 grows by 488/60 to about 488 by 325, limited by its width.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(area.center());
        p.setClipRect(rect());
        // Together these three steps scale about the picture's centre and then shift by the pan,
        // which stays in unscaled widget pixels so the picture follows the pointer one to one. At
        // zoom 2 with a pan of 30, a point 10 right of the centre lands 20 + 30 = 50 right of it.
        p.translate(target.center() + m_pan);
        p.scale(m_zoom, m_zoom);
        p.translate(-target.center());
        QPainterPath ground;
        ground.addRoundedRect(target, 12, 12);
        p.fillPath(ground, Qt::white);
        // Intersecting keeps the widget's own clip in force; the picture's corners are cut to the
        // rounded ground in the same scaled coordinates.
        p.setClipPath(ground, Qt::IntersectClip);
        // A QR's modules stay sharp; photos are smoothed.
        p.setRenderHint(QPainter::SmoothPixmapTransform, !m_code);
        p.drawImage(target, m_image);
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // One ordinary wheel notch reports 120, so it multiplies the zoom by 1.2. Eight notches
        // from 1 give about 4.3, and the ninth would give 5.16 and is held at 5. Fine-grained
        // devices send fractions of a notch, which the power handles smoothly.
        const double step = event->angleDelta().y() / 120.0;
        m_zoom = std::clamp(m_zoom * std::pow(1.2, step), 1.0, 5.0);
        // The clamp returns exactly 1.0 at its lower end. Dropping the pan there centres the
        // picture again, as dragging is refused at that zoom.
        if (m_zoom == 1)
            m_pan = QPointF();
        update();
        event->accept();
    }
    // The starting point for the first move; without it the picture would jump by the distance
    // from the previous drag's end.
    void mousePressEvent(QMouseEvent *event) override { m_last = event->position(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_zoom <= 1)
            return;
        const QPointF step = event->position() - m_last;
        m_last = event->position();
        // Scaling about the centre pushes half of the extra size past each edge, and that half is
        // the limit. At width 520 and zoom 2 the pan may reach 260 either way; at zoom 1.5, 130.
        const double w = width() * (m_zoom - 1) / 2, h = height() * (m_zoom - 1) / 2;
        m_pan = QPointF(std::clamp(m_pan.x() + step.x(), -w, w), std::clamp(m_pan.y() + step.y(), -h, h));
        update();
    }

private:
    bool m_code;
    bool m_broken = false;
    QImage m_image;
    double m_zoom = 1;
    QPointF m_pan;
    QPointF m_last;
};

FundPictureView::FundPictureView(QString title, QString saveLabel, QString fileName, FundPictureRead picture,
                                 QList<QPair<QString, QString>> rows, bool code, QWidget *parent)
    : QWidget(parent)
    , m_fileName(std::move(fileName))
    , m_picture(std::move(picture))
{
    setObjectName(QStringLiteral("fund-picture-view"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, argb(kNearBlack));
    setPalette(palette);
    // The details lie on a dark panel whatever the screen's theme.
    installDezTheme(this, dezTheme(true, nativeDesktop()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 0, 16, 0);
    header->setSpacing(10);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("fund-picture-close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setText(glyphText(kCloseGlyph));
    close->setFont(lucideFont(18));
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QToolButton{%1color:white;background:rgba(255,255,255,28);border:none;"
                                        "border-radius:18px;}")
                             .arg(lucideFontRule(18)));
    // The view does not close itself; it only asks, and the dialog that hosts it connects this
    // signal to its finish.
    connect(close, &QToolButton::clicked, this, &FundPictureView::closeRequested);
    header->addWidget(close, 0, Qt::AlignTop);
    auto *heading = new DezText(title, TextStyle{16, 700}, this);
    heading->setColour(Qt::white);
    heading->setMaxLines(2);
    header->addWidget(heading, 1);
    column->addLayout(header);

    m_canvas = new FundPictureCanvas(code, this);
    column->addWidget(m_canvas, 1);
    m_loading = new KitSpinner(22, 2.4, this);
    m_loading->setObjectName(QStringLiteral("fund-picture-loading"));
    column->addWidget(m_loading, 0, Qt::AlignHCenter);
    auto *failure = new DezText(QStringLiteral("This picture could not be opened. Close it and try again."),
                                TextStyle{14, 500}, this);
    failure->setObjectName(QStringLiteral("fund-picture-unread"));
    failure->setColour(Qt::white);
    failure->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_failure = failure;
    // Hidden until read finds no picture, when it takes the place of the spinner and canvas.
    m_failure->hide();
    column->addWidget(m_failure);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("fund-picture-panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#fund-picture-panel{background:#16181F;border-top-left-radius:22px;"
                                        "border-top-right-radius:22px;}"));
    auto *details = new QVBoxLayout(panel);
    details->setContentsMargins(18, 16, 18, 18);
    details->setSpacing(14);
    QList<QWidget *> lines;
    for (const auto &row : std::as_const(rows))
        lines.append(new FundKv(row.first, row.second));
    if (!lines.isEmpty())
        details->addWidget(new FundRows(lines, panel));
    FundButtonOptions options;
    // Capturing this is sound because the button is a descendant of the view and is destroyed with
    // it.
    options.onTap = [this] { startDetached(save()); };
    m_save = new FundButton(saveLabel, FundButtonKind::primary, options, panel);
    m_save->setObjectName(QStringLiteral("fund-picture-save"));
    details->addWidget(m_save);
    column->addWidget(panel);

    m_notice = new BriefNotice(this);
    // Must come last: a QCoro task runs at once up to its first suspension, and an invalid read
    // reaches the failure branch without suspending, using the spinner, canvas and failure text
    // set up above.
    startDetached(read());
}

double FundPictureView::zoom() const
{
    return m_canvas->zoom();
}

QCoro::Task<> FundPictureView::read()
{
    QPointer<FundPictureView> self(this);
    std::optional<FundStoredPicture> picture;
    if (m_picture.isValid()) {
        try {
            // The local copy lives in the coroutine's frame, so the awaited read does not depend
            // on the view's member if the view is destroyed meanwhile.
            const FundPictureRead reading = m_picture;
            picture = co_await reading.wait();
        } catch (const std::exception &) {
            // A read that failed shows as a picture that could not be opened.
        }
    }
    if (!self)
        co_return;
    // Covers an invalid read, one that threw and one that completed without a picture.
    if (!picture) {
        m_unread = true;
        m_loading->hide();
        m_canvas->hide();
        m_failure->show();
        co_return;
    }
    // Decoding a large picture would stall the window, so it runs on a pool thread with its own
    // copy of the bytes.
    auto decoding = QtConcurrent::run(decodedPicture, picture->bytes);
    QImage image = co_await decoding;
    if (!self)
        co_return;
    m_loading->hide();
    m_image = image;
    // The null test uses the member, as the local image is being moved from. Bytes that do not
    // decode show the broken glyph and leave m_unread false; they can still be saved, since save
    // passes on the stored bytes.
    m_canvas->setImage(std::move(image), m_image.isNull());
}

QCoro::Task<> FundPictureView::save()
{
    if (m_saving)
        co_return; // one save dialog at a time
    QPointer<FundPictureView> self(this);
    // Taken before the first wait, while the button is certain to exist, and in screen coordinates
    // as the saver expects.
    const QRect origin(m_save->mapToGlobal(QPoint(0, 0)), m_save->size());
    // Each path on which the view survives must clear this again, or the button would stay dead.
    m_saving = true;
    std::optional<FundStoredPicture> picture;
    try {
        const FundPictureRead reading = m_picture;
        if (reading.isValid())
            picture = co_await reading.wait();
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    // Ends without a notice, because read shows its own message for a picture that never arrived.
    if (!picture) {
        m_saving = false;
        co_return;
    }
    QString message;
    bool failed = false;
    // Both the call and the wait are inside the try, so a saver that throws at once is treated
    // like one that fails later.
    try {
        auto saving = fundPictureSaver().save(*picture, m_fileName, origin);
        message = co_await std::move(saving);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    m_saving = false;
    // The member sees the fixed sentence, not the exception's reason. An empty message, as after a
    // cancelled dialog, shows nothing.
    if (failed)
        m_notice->showNotice(QStringLiteral("fund-picture-unsaved"), kUnsaved, 4000);
    else if (!message.isEmpty())
        m_notice->showNotice(QStringLiteral("fund-picture-saved"), message, 4000);
}

// The dialog over a window: a dimmed barrier that closes it when tapped, the view on a centred
// card on the desktop and across the whole window on phones.
class FundPictureDialog : public QWidget {
    Q_OBJECT
public:
    FundPictureDialog(QWidget *window, FundPictureView *view)
        : QWidget(window)
        , m_view(view)
        , m_desktop(nativeDesktop())
    {
        setObjectName(QStringLiteral("fund-picture-dialog"));
        // Reparenting gives the dialog ownership and happens before show, so the view appears
        // together with it.
        m_view->setParent(this);
        connect(m_view, &FundPictureView::closeRequested, this, &FundPictureDialog::finish);
        window->installEventFilter(this);
        // Without focus the Escape key would not reach keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        place();
        show();
        raise();
        setFocus();
    }
    ~FundPictureDialog() override
    {
        // Reached unfinished when the window is destroyed and takes the dialog along; the signal
        // is still sent so that showFundPicture is not left waiting.
        if (!m_finished)
            Q_EMIT closed();
    }
    FundPictureView *view() const { return m_view; }

    // Runs its body once, however many ways of closing coincide. Deletion is deferred because the
    // call can come from the dialog's own event handler or from the close button's click.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT closed();
        hide();
        deleteLater();
    }

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only watches: the base result lets the window handle its resize too. Qt has already
        // updated the size when this event arrives, so place reads the new one.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 140));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Presses that the view's children ignore travel up to here as well, in this widget's
        // coordinates, so the position must be tested before closing.
        if (!m_view->geometry().contains(event->position().toPoint()))
            finish();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            finish();
        else
            QWidget::keyPressEvent(event);
    }

private:
    void place()
    {
        const QSize window = parentWidget()->size();
        setGeometry(QRect(QPoint(), window));
        if (!m_desktop) {
            m_view->setGeometry(rect());
            return;
        }
        // Leaves 24 px on each side until the limits apply. A window of 1200 by 900 gives a card
        // of 520 by 820 at (340, 40); one of 800 by 600 gives 520 by 552 at (140, 24). The outer
        // max keeps tiny windows from producing negative sizes.
        const int w = std::max(0, std::min(520, window.width() - 48));
        const int h = std::max(0, std::min(820, window.height() - 48));
        m_view->setGeometry((window.width() - w) / 2, (window.height() - h) / 2, w, h);
        // Rounded corners of the card.
        QPainterPath card;
        card.addRoundedRect(QRectF(0, 0, w, h), 16, 16);
        // The mask is in the view's own coordinates and does not follow a resize, so it is rebuilt
        // on every desktop placement.
        m_view->setMask(QRegion(card.toFillPolygon().toPolygon()));
    }

    FundPictureView *m_view;
    bool m_desktop;
    bool m_finished = false;
};

QCoro::Task<> showFundPicture(QWidget *context, QList<QPair<QString, QString>> rows, QString fileName,
                              FundPictureRead picture, QString saveLabel, QString title, bool code)
{
    // The context is used only before the first suspension, so it may be destroyed while the
    // dialog is open. A null context completes at once and opens nothing.
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        co_return;
    auto *view = new FundPictureView(std::move(title), std::move(saveLabel), std::move(fileName), std::move(picture),
                                     std::move(rows), code);
    auto *dialog = new FundPictureDialog(window, view);
    co_await qCoro(dialog, &FundPictureDialog::closed);
}

} // namespace dez

#include "fund_picture_view.moc"
#include "moc_fund_picture_view.cpp"
