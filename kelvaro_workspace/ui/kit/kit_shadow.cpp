#include "kelvaro_workspace/ui/kit/kit_shadow.h"

#include "kelvaro_workspace/ui/kit/blur.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <tuple>

#if QT_CONFIG(xcb) && __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define DEZ_X11_COMPOSITING_CHECK 1
#endif

namespace dez {

QMargins KitShadowLook::room() const
{
    const int reach = int(std::ceil(3 * sigma));
    return QMargins(std::max(0, reach - int(std::floor(offset.x()))), std::max(0, reach - int(std::floor(offset.y()))),
                    reach + int(std::ceil(std::max(0.0, offset.x()))), reach + int(std::ceil(std::max(0.0, offset.y()))));
}

KitShadowLook kitMenuShadow()
{
    return {QColor::fromRgba(0x18152C4D), 4, QPointF(0, 4)};
}

bool kitWindowsBlend()
{
#ifdef DEZ_X11_COMPOSITING_CHECK
    // Asked once: a menu's look is set when the theme is made.
    static const bool blends = [] {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return true; // not X11: the other window systems compose every window
        // A compositing manager owns the selection _NET_WM_CM_S<screen> (the first screen here).
        static const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom
            = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (!atom)
            return false;
        xcb_get_selection_owner_reply_t *owner
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool composited = owner && owner->owner != XCB_NONE;
        free(owner);
        free(atom);
        return composited;
    }();
    return blends;
#else
    return true;
#endif
}

KitShadowLook kitSoftShadow()
{
    return {QColor::fromRgbF(0, 0, 0, 0.08), 6, QPointF(0, 6)}; // a blur of 18 px reaches three sigmas
}

namespace {

qsizetype &heldShadowBytes()
{
    thread_local qsizetype held = 0;
    return held;
}

} // namespace

QImage kitShadowImage(QSizeF box, double radius, const KitShadowLook &look, qreal dpr)
{
    // Menus and cards open again and again at the same few sizes; the blur costs more than the
    // rest of their painting, so each shadow is made once.
    using Key = std::tuple<double, double, double, QRgb, double, qreal>;
    thread_local std::map<Key, QImage> made;
    qsizetype &held = heldShadowBytes();
    const Key key{box.width(), box.height(), radius, look.colour.rgba(), look.sigma, dpr};
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    const int reach = int(std::ceil(3 * look.sigma));
    QImage shadow((QSizeF(box.width() + 2 * reach, box.height() + 2 * reach) * dpr).toSize(),
                  QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(dpr);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(reach, reach), box), radius, radius);
        p.fillPath(shape, look.colour);
    }
    // A window resized with large cards shown makes a new size at every step: what is kept is
    // bounded in bytes as well as in count.
    const QImage blurred = look.sigma > 0 ? blurImage(shadow, look.sigma) : shadow;
    if (made.size() >= 64 || held + blurred.sizeInBytes() > kKitShadowMostBytes) {
        made.clear();
        held = 0;
    }
    held += blurred.sizeInBytes();
    return made.emplace(key, blurred).first->second;
}

qsizetype kitShadowBytesHeld()
{
    return heldShadowBytes();
}

void paintKitShadow(QPainter &painter, const QRectF &box, double radius, const KitShadowLook &look)
{
    const int reach = int(std::ceil(3 * look.sigma));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawImage(box.topLeft() + look.offset - QPointF(reach, reach), kitShadowImage(box.size(), radius, look, dpr));
}

KitShadow::KitShadow(QWidget *target, QMargins room, Paint paint)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_anchor(target)
    , m_room(room)
    , m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this] { deleteLater(); });
}

void KitShadow::setAnchor(QWidget *anchor)
{
    anchor = anchor ? anchor : m_target.data();
    if (anchor == m_anchor)
        return;
    if (m_anchor && m_anchor != m_target)
        m_anchor->removeEventFilter(this);
    m_anchor = anchor;
    if (m_anchor && m_anchor != m_target)
        m_anchor->installEventFilter(this);
    follow();
}

bool KitShadow::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        follow();
        break;
    default:
        break;
    }
    return false;
}

void KitShadow::follow()
{
    QWidget *host = m_anchor ? m_anchor->parentWidget() : nullptr;
    if (!m_target || !host || !(m_anchor == m_target || m_anchor->isAncestorOf(m_target))) {
        hide();
        return;
    }
    if (parentWidget() != host)
        setParent(host);
    const QRect box(m_target->mapTo(host, QPoint(0, 0)), m_target->size());
    const QRect shadow = box.marginsAdded(m_room);
    if (geometry() != shadow)
        setGeometry(shadow);
    setVisible(m_target->isVisibleTo(host) && host->isVisible());
    // Under every sibling, so it never shades what stands beside the widget; moved there only when
    // it is not there already, as each move tells the siblings again.
    if (isVisible() && host->children().constFirst() != this)
        lower();
}

void KitShadow::paintEvent(QPaintEvent *)
{
    if (!m_target || !m_paint)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, QRectF(QPointF(m_room.left(), m_room.top()), QSizeF(m_target->size())));
}

KitShadow *castKitSoftShadow(QWidget *card, double radius)
{
    const KitShadowLook look = kitSoftShadow();
    auto *shadow = new KitShadow(card, look.room(), [radius, look](QPainter &painter, const QRectF &box) {
        paintKitShadow(painter, box, radius, look);
    });
    shadow->setObjectName(QStringLiteral("kit-soft-shadow"));
    shadow->follow();
    return shadow;
}

void kitTallMenu(QMenu *menu)
{
    menu->setProperty("dezMenu", QStringLiteral("tall"));
}

namespace {

constexpr double kMenuRadius = 12;

// Paints a menu's shadow in the clear room the theme leaves around its panel, before the menu
// paints itself.
class MenuShadows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            auto *menu = qobject_cast<QMenu *>(watched);
            // Only a menu under a theme host takes the theme's room for the shadow; made before
            // its window, so the window is made see-through.
            if (menu && !menu->property("dezMenuShadow").toBool() && !menu->testAttribute(Qt::WA_WState_Created)
                && dezThemeHostOf(menu) && kitWindowsBlend()) {
                menu->setProperty("dezMenuShadow", true);
                menu->setAttribute(Qt::WA_TranslucentBackground);
                menu->setWindowFlag(Qt::NoDropShadowWindowHint);
                menu->installEventFilter(this);
            }
            return false;
        }
        if (event->type() == QEvent::Show && watched->property("dezMenuShadow").toBool()) {
            // The panel stands where the menu was asked for, its shadow around it.
            // A menu shown again where this moved it, not placed anew, stays there.
            auto *menu = static_cast<QMenu *>(watched);
            const QVariant at = menu->property("dezMenuAt");
            if (at.isValid() && at.toPoint() == menu->pos())
                return false;
            const QMargins room = kitMenuShadow().room();
            menu->move(menu->pos() - QPoint(room.left(), room.top()));
            menu->setProperty("dezMenuAt", menu->pos());
            return false;
        }
        if (event->type() == QEvent::Paint && watched->property("dezMenuShadow").toBool()) {
            auto *menu = static_cast<QMenu *>(watched);
            QPainter painter(menu);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF panel = QRectF(menu->rect()).marginsRemoved(QMarginsF(kitMenuShadow().room()));
            paintKitShadow(painter, panel, kMenuRadius, kitMenuShadow());
        }
        return false;
    }
};

} // namespace

void installKitMenuShadows()
{
    static QPointer<MenuShadows> installed;
    if (installed || !qApp)
        return;
    installed = new MenuShadows(qApp);
    qApp->installEventFilter(installed);
}

} // namespace dez

#include "moc_kit_shadow.cpp"
