/*
 * Draws the window's caption in widgets and turns mouse input on it into window commands. A frame
 * stacks a title bar over its child, and the bar holds the brand, a drag area and the caption
 * buttons. None of them keeps its own copy of the window state: they read DezWindow and follow its
 * notifier, so the caption appears and disappears with the custom flag. An override can lay its
 * own bar over the outermost frame's caption; that bar becomes the frame's child, but the override
 * still controls its visibility, palette and deletion. Logo pixmaps come from one cache shared by
 * all brands.
 */
#include "kelvaro_dez_next/window/window_frame.h"

#include "platform/brand_mark.h"

#include "kelvaro_dez_next/window/window_channel_client.h"

#include <QEnterEvent>
#include <QHash>
#include <QImage>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace dez {

namespace {

const QString kProductName = QStringLiteral("Kelvaro Dez");
constexpr int kLogoSize = 20;
constexpr int kBrandPadding = 12;
constexpr int kBrandGap = 8;
constexpr qreal kPanSlop = 2; // a mouse pan starts after this many pixels
constexpr QRgb kCloseHover = 0xFFE81123;

QString &logoFile()
{
    static QString file;
    return file;
}

QColor withOpacity(QColor colour, qreal opacity)
{
    // Multiplies the alpha the colour already has: an opaque colour at 0.08 ends at 0.08, and one
    // at 0.5 with 0.82 ends at 0.41.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QFont brandFont()
{
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

QPixmap paintedLogo(int size, qreal ratio)
{
    return paintedBrandMark(size, ratio);
}

} // namespace

QColor captionSurface(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base);
}

QColor captionOnSurface(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

QColor captionOutline(const QWidget *widget)
{
    return widget->palette().color(QPalette::Mid);
}

// The file decoded once and each size scaled once: every caption paints the logo on every paint.
struct LogoCache {
    QString file;
    QImage decoded;
    // Keyed by logical size and pixel ratio together, so screens with different scaling each keep
    // a sharp copy.
    QHash<QPair<int, qreal>, QPixmap> sizes;
};

LogoCache &logoCache()
{
    static LogoCache cache;
    return cache;
}

// Only records the path. The cache compares it at the next windowLogo() call, so a caption already
// on screen shows the new logo when it next paints, and a file rewritten under the same path is
// not read again.
void setWindowLogoFile(const QString &path)
{
    logoFile() = path;
}

QPixmap windowLogo(int logicalSize, qreal devicePixelRatio)
{
    LogoCache &cache = logoCache();
    if (cache.file != logoFile()) {
        cache.file = logoFile();
        // A file that can't be decoded leaves a null image. As the path is remembered too, the
        // failed read is not repeated on each paint; the painted mark is used until the path
        // changes.
        cache.decoded = QImage(cache.file);
        cache.sizes.clear();
    }
    if (cache.decoded.isNull())
        return paintedLogo(logicalSize, devicePixelRatio);
    const QPair<int, qreal> key(logicalSize, devicePixelRatio);
    auto found = cache.sizes.constFind(key);
    if (found == cache.sizes.constEnd()) {
        // Scaled in device pixels and then tagged with the ratio: size 20 at ratio 1.5 gives 30
        // pixels that are drawn as 20. A logo that is not square keeps its shape and comes out
        // shorter on one side.
        QPixmap scaled = QPixmap::fromImage(cache.decoded).scaled(QSize(logicalSize, logicalSize) * devicePixelRatio,
                                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(devicePixelRatio);
        found = cache.sizes.insert(key, scaled);
    }
    return found.value();
}

// ---- WindowBrand

WindowBrand::WindowBrand(std::function<void()> action, QString tooltip, bool showName, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_showName(showName)
{
    if (m_action) {
        setToolTip(tooltip.isEmpty() ? kProductName : tooltip);
        setCursor(Qt::PointingHandCursor);
    } else {
        // Without an action the brand is only a picture, so mouse events pass to whatever lies
        // under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize WindowBrand::sizeHint() const
{
    // 12 + 20 + 12 = 44 pixels for the logo alone; the name adds the gap of 8 and its measured
    // width. Measuring and painting must use the same brandFont(), or the text would be cut off.
    int width = kBrandPadding + kLogoSize + kBrandPadding;
    if (m_showName)
        width += kBrandGap + QFontMetrics(brandFont()).horizontalAdvance(kProductName);
    return {width, WindowTitleBar::kHeight};
}

void WindowBrand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = (height() - kLogoSize) / 2;
    painter.drawPixmap(kBrandPadding, top, windowLogo(kLogoSize, devicePixelRatioF()));
    if (!m_showName)
        return;
    painter.setFont(brandFont());
    painter.setPen(captionOnSurface(this));
    const int left = kBrandPadding + kLogoSize + kBrandGap;
    painter.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     kProductName);
}

void WindowBrand::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release, and only inside the widget, so a press can be cancelled by moving off
    // before letting go.
    if (m_action && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_action();
}

// ---- WindowDragArea

WindowDragArea::WindowDragArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("window-drag-area"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WindowDragArea::mousePressEvent(QMouseEvent *event)
{
    // While the caption is off, the press goes to the base class, which ignores it, so it can
    // travel on to the parent.
    if (event->button() != Qt::LeftButton || !DezWindow::custom())
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragSent = false;
    // Global coordinates, so the distance measured stays right even if the window itself moves
    // under the pointer.
    m_pressAt = event->globalPosition();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent *event)
{
    // One press sends at most one drag command; after that the moves are left to the base class.
    if (!m_pressed || m_dragSent)
        return QWidget::mouseMoveEvent(event);
    const QPointF moved = event->globalPosition() - m_pressAt;
    // The distance is the sum of both axes: 1 across and 1 down gives 2 and does nothing yet, 2
    // across and 1 down gives 3 and starts the drag.
    if (qAbs(moved.x()) + qAbs(moved.y()) > kPanSlop) {
        m_dragSent = true;
        DezWindow::drag();
    }
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this in place of the second press, so m_pressed is not set here and moving with the
    // button still down starts no drag.
    if (event->button() == Qt::LeftButton && DezWindow::custom())
        DezWindow::toggleMaximize();
}

// ---- CaptionButton

CaptionButton::CaptionButton(Glyph glyph, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_action(std::move(action))
{
    setFixedSize(46, 40);
    setToolTip(label(glyph)); // the tooltip shows after the pointer rests 700 ms
    setAttribute(Qt::WA_Hover);
}

QString CaptionButton::label(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Minimize:
        return QStringLiteral("Minimize");
    case Glyph::Maximize:
        return QStringLiteral("Maximize");
    case Glyph::Restore:
        return QStringLiteral("Restore");
    case Glyph::Close:
        return QStringLiteral("Close to the tray");
    }
    return {};
}

int CaptionButton::iconSize(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Minimize:
        return 15;
    case Glyph::Maximize:
        return 12;
    case Glyph::Restore:
        return 13;
    case Glyph::Close:
        return 16;
    }
    return 0;
}

// Changes picture and tooltip but not the action, which suits the middle button: both of its
// glyphs send the same toggle command. An unchanged glyph returns early and saves a repaint.
void CaptionButton::setGlyph(Glyph glyph)
{
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    setToolTip(label(glyph));
    update();
}

void CaptionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor onSurface = captionOnSurface(this);
    // Close turns solid red with white ink under the pointer; the others get an 8% tint of the
    // text colour, which works on light and dark palettes alike.
    if (m_hovered)
        painter.fillRect(rect(), isClose() ? QColor::fromRgba(kCloseHover) : withOpacity(onSurface, 0.08));
    const QColor ink = m_hovered && isClose() ? QColor(Qt::white) : withOpacity(onSurface, 0.82);

    painter.setRenderHint(QPainter::Antialiasing);
    const qreal size = iconSize(m_glyph);
    // Centres the glyph in the 46 by 40 button: size 15 starts at 15.5 across and 12.5 down.
    const QRectF box(QPointF((width() - size) / 2.0, (height() - size) / 2.0), QSizeF(size, size));
    // The line grows with the glyph but never goes below one pixel: size 12 gives 1.0 and size 16
    // gives about 1.33.
    QPen pen(ink, qMax<qreal>(1.0, size / 12.0), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (m_glyph) {
    case Glyph::Minimize: {
        const qreal y = box.center().y();
        // Spans 5/24 to 19/24 of the box, so at size 15 the line runs from 3.125 to 11.875. The
        // size is a qreal, so the divisions keep their fractions.
        painter.drawLine(QPointF(box.left() + size * 5 / 24, y), QPointF(box.left() + size * 19 / 24, y));
        break;
    }
    case Glyph::Maximize:
        painter.drawRect(box.adjusted(1, 1, -1, -1));
        break;
    case Glyph::Restore: {
        // At size 13 the front square covers 1 to 9.5 across and 3.5 to 12 down, a side of 8.5,
        // leaving room above and to the right for the one behind.
        const QRectF front = box.adjusted(1, 3.5, -3.5, -1);
        painter.drawRect(front);
        QPainterPath back;
        // Traces only the part of the rear square that the front one does not hide: up from the
        // front's top edge, across, down, and back to its right edge. Nothing has to be filled to
        // cover hidden lines.
        back.moveTo(front.left() + 2.5, front.top());
        back.lineTo(front.left() + 2.5, box.top() + 1);
        back.lineTo(box.right() - 1, box.top() + 1);
        back.lineTo(box.right() - 1, front.bottom() - 2.5);
        back.lineTo(front.right(), front.bottom() - 2.5);
        painter.drawPath(back);
        break;
    }
    case Glyph::Close: {
        const QRectF cross = box.adjusted(size * 5 / 24, size * 5 / 24, -size * 5 / 24, -size * 5 / 24);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
        break;
    }
    }
}

void CaptionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CaptionButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void CaptionButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

// ---- WindowCaptionButtons

WindowCaptionButtons::WindowCaptionButtons(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("window-caption-buttons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The order is fixed: it is the order on screen, and follow() takes the button at index 1 as
    // the one that switches between Maximize and Restore.
    m_buttons = {
        new CaptionButton(CaptionButton::Glyph::Minimize, &DezWindow::minimize, this),
        new CaptionButton(CaptionButton::Glyph::Maximize, &DezWindow::toggleMaximize, this),
        new CaptionButton(CaptionButton::Glyph::Close, &DezWindow::close, this),
    };
    for (CaptionButton *button : std::as_const(m_buttons))
        row->addWidget(button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(DezWindow::notifier(), &DezWindowNotifier::customChanged, this, &WindowCaptionButtons::follow);
    connect(DezWindow::notifier(), &DezWindowNotifier::maximizedChanged, this, &WindowCaptionButtons::follow);
    // The signals report changes only, so the present state has to be read once by hand.
    follow();
}

void WindowCaptionButtons::follow()
{
    setVisible(DezWindow::custom());
    m_buttons[1]->setGlyph(DezWindow::maximized() ? CaptionButton::Glyph::Restore : CaptionButton::Glyph::Maximize);
}

// ---- WindowTitleBar

WindowTitleBar::WindowTitleBar(QWidget *parent)
    : QWidget(parent)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("window-title-bar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Taken straight from the palette, so the first paint shows the right colour without a fade.
    m_background = captionSurface(this);
    m_fade->setDuration(200);
    // m_background holds the colour in between while a fade runs; paintEvent uses it as it stands.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_background = value.value<QColor>();
        update();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 1); // the bottom pixel is the outline
    row->setSpacing(0);
    row->addWidget(new WindowBrand({}, {}, true, this));
    // The stretch gives the drag area all the width that the brand and the buttons leave.
    row->addWidget(new WindowDragArea(this), 1);
    row->addWidget(new WindowCaptionButtons(this));
}

void WindowTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    painter.fillRect(QRect(0, height() - 1, width(), 1), captionOutline(this));
}

void WindowTitleBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        const QColor target = captionSurface(this);
        // The fade starts from the colour now on screen, not from the old palette's. If the
        // palette switches back halfway through the 200 ms, the bar turns round from the mixed
        // colour without a jump.
        if (target != m_background) {
            m_fade->stop();
            m_fade->setStartValue(m_background);
            m_fade->setEndValue(target);
            m_fade->start();
        }
    }
    QWidget::changeEvent(event);
}

// ---- WindowFrame

WindowFrame::WindowFrame(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_titleBar(new WindowTitleBar(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    // The title bar is already in the column, so the child lands below it.
    setChild(child);
    connect(DezWindow::notifier(), &DezWindowNotifier::customChanged, this, &WindowFrame::follow);
    follow();
}

// The frame takes over the child and disposes of the one before. Passing the same widget again
// must return early, or it would be scheduled for deletion while still in use. Null leaves the
// frame with the title bar alone.
void WindowFrame::setChild(QWidget *child)
{
    if (child == m_child)
        return;
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_child) {
        column->removeWidget(m_child);
        // Deleted from the event loop, so the swap may be started from inside the old child's own
        // event handler.
        m_child->deleteLater();
    }
    m_child = child;
    if (m_child)
        column->addWidget(m_child, 1);
    // A widget newly added to the frame is stacked on top of its siblings, so the pinned bars have
    // to be raised again.
    placePinned();
}

void WindowFrame::follow()
{
    // Only the caption comes and goes: the child stays the same widget, with all its state.
    m_titleBar->setVisible(DezWindow::custom());
    placePinned();
}

// The bar stays outside the layout and is placed over the caption by hand. Qt hides a widget when
// its parent changes, so the caller has to show it afterwards.
void WindowFrame::pinBar(QWidget *bar)
{
    bar->setParent(this);
    m_pinned.append(bar);
    placePinned();
}

void WindowFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePinned();
}

void WindowFrame::placePinned()
{
    // Bars deleted elsewhere have turned into null pointers here; they must go before the loop,
    // which uses each entry unchecked.
    m_pinned.removeAll(nullptr);
    for (const QPointer<QWidget> &bar : std::as_const(m_pinned)) {
        bar->setGeometry(0, 0, width(), WindowTitleBar::kHeight);
        // Raised in list order, so where several bars are pinned the latest ends on top.
        bar->raise();
    }
}

// ---- WindowBarOverride

WindowBarOverride::WindowBarOverride(BarBuilder barBuilder, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_barBuilder(std::move(barBuilder))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child);
    // No follow() here: the widget is not visible yet, and showEvent makes the first call.
    connect(DezWindow::notifier(), &DezWindowNotifier::customChanged, this, &WindowBarOverride::follow);
}

WindowBarOverride::~WindowBarOverride()
{
    // Once pinned, the bar is the frame's child and not this widget's, so it would otherwise stay
    // over the caption after the override is gone.
    delete m_bar.data();
}

void WindowBarOverride::follow()
{
    const bool wanted = DezWindow::custom() && isVisible();
    if (wanted && !m_bar) {
        // The outermost frame holds the layer above every caption.
        WindowFrame *frame = nullptr;
        // The walk doesn't stop at the first match: with one frame nested in another, the outer
        // one is found last and wins.
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (auto *found = qobject_cast<WindowFrame *>(up))
                frame = found;
        }
        if (!frame || !m_barBuilder)
            return;
        // Built on first need only; later calls just show or hide the same bar, so it keeps its
        // state.
        m_bar = m_barBuilder(this);
        if (!m_bar)
            return;
        // As a child of the frame the bar would inherit the frame's palette, so this widget's own
        // is handed over, here and again on each palette change.
        m_bar->setPalette(palette());
        frame->pinBar(m_bar);
    }
    if (m_bar)
        m_bar->setVisible(wanted);
}

void WindowBarOverride::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt already counts the widget as visible during its show event, so follow() may build or show
    // the bar now.
    follow();
}

void WindowBarOverride::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The bar lives in the frame and would not disappear along with this widget by itself.
    if (m_bar)
        m_bar->hide();
}

void WindowBarOverride::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_bar)
        m_bar->setPalette(palette());
    QWidget::changeEvent(event);
}

bool WindowBarOverride::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A new parent may bring a frame within reach where there was none, so the search is tried
    // again once the base class has handled the event.
    if (event->type() == QEvent::ParentChange)
        follow();
    return handled;
}

} // namespace dez

#include "moc_window_frame.cpp"
