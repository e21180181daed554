#include "kelvaro_dez_next/updates/app_dialog_layer.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace dez {

namespace {
constexpr int kMargin = 24;     // between the dialog and the edges of the layer
constexpr qreal kRadius = 20;
const QColor kBarrier(0, 0, 0, 0x8A);
} // namespace

QWidget *AppDialogLayer::hostFor(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        auto *stack = qobject_cast<DezPageStack *>(w);
        if (stack && stack->applicationRoutes())
            return stack->parentWidget() ? stack->parentWidget() : stack;
    }
    return context->window();
}

AppDialogLayer *AppDialogLayer::open(QDialog *dialog, QWidget *context)
{
    auto *layer = new AppDialogLayer(dialog, hostFor(context));
    // The barrier holds the routes beneath; the dialog is no window that could block the whole program.
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    layer->place();
    if (QWidget *first = dialog->focusWidget() ? dialog->focusWidget() : dialog->nextInFocusChain())
        first->setFocus(Qt::PopupFocusReason);
    return layer;
}

AppDialogLayer::AppDialogLayer(QDialog *dialog, QWidget *host)
    : QWidget(host)
    , m_dialog(dialog)
{
    setObjectName(QStringLiteral("app-dialog-layer"));
    setAttribute(Qt::WA_NoMousePropagation);
    // A child of the layer, no window of its own: it lies within the frame.
    dialog->setParent(this, Qt::Widget);
    dialog->setAutoFillBackground(false);
    connect(dialog, &QDialog::finished, this, &QWidget::hide);
    connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
    // Looked at after the change: the focus also moves while a widget is being taken down.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        QMetaObject::invokeMethod(this, &AppDialogLayer::keepFocus, Qt::QueuedConnection);
    });
    host->installEventFilter(this);
    dialog->installEventFilter(this);
    setGeometry(host->rect());
    show();
    raise();
}

void AppDialogLayer::place()
{
    if (!m_dialog || !parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    const QSize room = rect().size() - QSize(2 * kMargin, 2 * kMargin);
    QSize size = m_dialog->sizeHint().expandedTo(m_dialog->minimumSize()).boundedTo(m_dialog->maximumSize());
    size = size.boundedTo(room).expandedTo(QSize(0, 0));
    if (m_dialog->hasHeightForWidth())
        size.setHeight(std::min(room.height(), std::max(size.height(), m_dialog->heightForWidth(size.width()))));
    m_dialog->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    update();
}

bool AppDialogLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded && isVisible())
            // A page placed later must not lie over the open dialog.
            QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
    } else if (watched == m_dialog && event->type() == QEvent::LayoutRequest) {
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QDialog *AppDialogLayer::dialog() const
{
    return static_cast<QDialog *>(m_dialog.data());
}

void AppDialogLayer::keepFocus()
{
    QWidget *now = QApplication::focusWidget();
    // The routes beneath are covered: the keyboard must not reach them either.
    if (!now || !isVisible() || !m_dialog || m_dialog->isAncestorOf(now) || now == m_dialog)
        return;
    if (parentWidget() && parentWidget()->isAncestorOf(now) && !isAncestorOf(now)) {
        // A later layer over this one keeps its own focus.
        for (QWidget *w = now; w; w = w->parentWidget()) {
            if (w != this && qobject_cast<AppDialogLayer *>(w))
                return;
        }
        m_dialog->setFocus(Qt::OtherFocusReason);
        if (QWidget *first = m_dialog->nextInFocusChain(); first && m_dialog->isAncestorOf(first))
            first->setFocus(Qt::TabFocusReason);
    }
}

void AppDialogLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kBarrier);
    if (!m_dialog)
        return;
    QPainterPath card;
    card.addRoundedRect(QRectF(m_dialog->geometry()), kRadius, kRadius);
    p.fillPath(card, dezThemeOf(this).surface());
}

void AppDialogLayer::mousePressEvent(QMouseEvent *event)
{
    // The barrier does not close the dialog.
    event->accept();
}

} // namespace dez

#include "moc_app_dialog_layer.cpp"
