#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

namespace dez {

// A shadow named by its look: its colour, its blur and how far it falls.
struct KitShadowLook {
    QColor colour;
    double sigma = 0; // of the blur, in logical pixels
    QPointF offset;
    // How far the shadow of a box reaches past it on each side.
    QMargins room() const;
};

// The theme's menus: elevation 8 in the shadow colour 0x18152C4D.
KitShadowLook kitMenuShadow();
// Whether a see-through window shows what lies behind it. On X11 only while a compositing manager
// runs: without one the clear room round a menu's panel would show black.
bool kitWindowsBlend();
// A soft drop shadow under a card: black at 8 %, blurred 18 px, 6 px down.
KitShadowLook kitSoftShadow();

// The blurred shadow of a rounded box of a size, with the room around it, made once for each
// size, radius and look.
// The shadows made are kept for the next paint of the same size, up to this many bytes.
constexpr qsizetype kKitShadowMostBytes = 16 * 1024 * 1024;
// The bytes of the shadows kept on this thread.
qsizetype kitShadowBytesHeld();
QImage kitShadowImage(QSizeF box, double radius, const KitShadowLook &look, qreal dpr);
// Paints the shadow of a rounded box lying at `box`.
void paintKitShadow(QPainter &painter, const QRectF &box, double radius, const KitShadowLook &look);

// Casts a shadow under a widget: a sibling just under it draws it, so the shadow falls past the
// widget's own box and costs nothing when the widget repaints. The shadow stands on the parent of
// its anchor: the widget itself, or a wrapper around it whose box would clip the shadow.
class KitShadow : public QWidget {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter &painter, const QRectF &box)>;
    // `room`: how far the shadow reaches past the widget's box; `paint` draws it about that box.
    KitShadow(QWidget *target, QMargins room, Paint paint);
    void setAnchor(QWidget *anchor);
    QWidget *target() const { return m_target; }
    // Takes the place and visibility of the widget again.
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_anchor;
    QMargins m_room;
    Paint m_paint;
};

// The soft shadow of a rounded card, following it.
KitShadow *castKitSoftShadow(QWidget *card, double radius);

// Menus that need rows of 48 px, with dividers 16 px high.
void kitTallMenu(QMenu *menu);
// Every menu shown under a theme host takes the theme's shadow from then on; run once by the theme.
void installKitMenuShadows();

} // namespace dez
