/*
 * Builds a five-slot bottom bar: four DockPlace children fill slots 0, 1, 3 and 4, and a round
 * MiddleButton stands for slot 2 above the capsule. A click just calls m_onSelect with the slot
 * number; the look changes when the owner calls setSelectedIndex, which marks the children and
 * then starts the highlight's slide and fade. Both animations write m_highlightSlot and
 * m_highlightOpacity, and paintEvent reads them back to draw the highlight under the children.
 * barRect and slotRect are the shared source of geometry for painting, child placement and the
 * label's tap test. FeedLiveMark is a separate small painted label.
 */
#include "kelvaro_workspace/ui/kit/floating_dez_navigation.h"

#include "kelvaro_workspace/ui/kit/backdrop_capture.h"
#include "kelvaro_workspace/ui/kit/blur.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_count_badge.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/liquid_glass.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace dez {

namespace {

// Gap between the capsule's edge and the slots on all four sides.
constexpr int kInside = 5;
// Shared by the middle button's painting, its hit test and its placement, so the three agree on
// one circle.
constexpr double kMiddleDiameter = 56;

// A duration of 0 is the signal that setSelected and animateTo test for: they then write the end
// value themselves instead of starting an animation.
int animationMs(int ms)
{
    return platformAccessibility().reducedMotion ? 0 : ms;
}

// One place of the bar: the icon over its label, grown a little when selected.
class DockPlace : public QAbstractButton {
public:
    DockPlace(const DezDockItem &item, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_item(item)
    {
        setText(item.label);
        setToolTip(item.label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        m_scale = new QVariantAnimation(this);
        m_scale->setDuration(animationMs(180));
        connect(m_scale, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_grow = v.toDouble();
            update();
        });
        // Not animated, so the first paint already shows the final size.
        setSelected(selected, false);
    }
    void setSelected(bool selected, bool animate)
    {
        setChecked(selected);
        QString name = m_item.label;
        // The count is drawn as a badge only, so it is added to the spoken name: a label "Inbox"
        // with 3 unread reads "Inbox, 3 unread".
        if (m_item.unread >= 1)
            name += QStringLiteral(", ") + QString::number(m_item.unread) + QStringLiteral(" unread");
        setAccessibleName(name);
        const double target = selected ? 1.06 : 1.0;
        if (!animate || m_scale->duration() == 0) {
            m_grow = target;
            update();
            return;
        }
        // Starts from the size now on screen, not from 1.0 or 1.06, so a selection reversed
        // halfway turns back without a jump.
        m_scale->stop();
        m_scale->setStartValue(m_grow);
        m_scale->setEndValue(target);
        m_scale->start();
    }
    double grow() const { return m_grow; }

protected:
    // The selection follows the owner's index; a tap alone never marks or unmarks a place.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        const DezTheme &theme = dezThemeOf(this);
        const bool selected = isChecked();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = selected ? dezTone(theme.dark, m_item.tone) : theme.textColour();
        const TextStyle label{10, selected ? 700 : 500, 0, 1.3};
        const double labelHeight = 13;
        // Icon 23, gap 3 and label 13 make a block of 39, centred as one: in a place 60 px high it
        // starts at 10.5.
        const double block = 23 + 3 + labelHeight;
        const double top = (height() - block) / 2;
        p.save();
        // 11.5 is half the icon's height, so the scaling below grows the icon around its own
        // middle. The restore comes before the label and badge, which keep their size.
        const QPointF centre(width() / 2.0, top + 11.5);
        p.translate(centre);
        p.scale(m_grow, m_grow);
        p.translate(-centre);
        paintGlyph(p, QRectF(width() / 2.0 - 12, top, 24, 23), m_item.icon, 23, c);
        p.restore();
        p.setFont(label.font());
        p.setPen(c);
        const QFontMetrics metrics(label.font());
        p.drawText(QRectF(2, top + 26, width() - 4, labelHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   metrics.elidedText(text(), Qt::ElideRight, width() - 4));
        if (m_item.unread > 0) {
            // The workspace's one count badge, over the icon's upper right.
            const QPoint at(width() / 2 + 4, int(top) - 5);
            paintKitCountBadge(p, QRect(at, kitCountBadgeSize(m_item.unread)), m_item.unread);
        }
    }

private:
    DezDockItem m_item;
    QVariantAnimation *m_scale;
    double m_grow = 1;
};

// The round button of the middle place, floating above the bar.
class MiddleButton : public QAbstractButton {
public:
    MiddleButton(const DezDockItem &item, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_item(item)
    {
        setObjectName(QStringLiteral("phone-navigation-middle"));
        setText(item.label);
        setToolTip(item.label);
        setAccessibleName(item.label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        m_scale = new QVariantAnimation(this);
        m_scale->setDuration(animationMs(180));
        connect(m_scale, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_grow = v.toDouble();
            update();
        });
        setSelected(selected, false);
    }
    // Works like DockPlace's setSelected, with a smaller growth and no unread count in the name.
    void setSelected(bool selected, bool animate)
    {
        setChecked(selected);
        const double target = selected ? 1.04 : 1.0;
        if (!animate || m_scale->duration() == 0) {
            m_grow = target;
            update();
            return;
        }
        m_scale->stop();
        m_scale->setStartValue(m_grow);
        m_scale->setEndValue(target);
        m_scale->start();
    }
    double grow() const { return m_grow; }

protected:
    // Empty as in DockPlace, so a click leaves the checked state as setSelected last put it.
    void nextCheckState() override {}
    // The widget is an 80 px square with a 56 px circle at its top, and the rest, kept for the
    // shadow, lies over the painted middle label. A press outside the circle is ignored by the
    // button and so reaches the bar's mousePressEvent. Accepting the whole square here would keep
    // label taps from getting there.
    bool hitButton(const QPoint &pos) const override
    {
        // The circle as drawn: from the top edge, centred across.
        return QLineF(pos, QPointF(width() / 2.0, kMiddleDiameter / 2)).length() <= kMiddleDiameter / 2;
    }
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = dezThemeOf(this).dark;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, kMiddleDiameter / 2);
        // This transform stays on for the rest of the paint, so shadow, disc and icon grow
        // together.
        p.translate(centre);
        p.scale(m_grow, m_grow);
        p.translate(-centre);
        const QRectF circle(centre.x() - kMiddleDiameter / 2, 0, kMiddleDiameter, kMiddleDiameter);
        // Blue shadow, 6 px down with a blur of 14.
        QImage shadow(size() * 2, QImage::Format_ARGB32_Premultiplied);
        // Twice the pixels at a ratio of 2 lets the shadow be drawn in widget coordinates. The
        // inner block ends its painter before the image is blurred.
        shadow.setDevicePixelRatio(2);
        shadow.fill(Qt::transparent);
        {
            QPainter sp(&shadow);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.setBrush(withOpacity(argb(0xFF2154E5), dark ? 0.40 : 0.26));
            sp.drawEllipse(circle.translated(0, 6));
        }
        p.drawImage(QPointF(0, 0), blurImage(shadow, 14 / 2.0));
        QLinearGradient fill(circle.topLeft(), circle.bottomRight());
        fill.setColorAt(0, argb(0xFF3687FA));
        fill.setColorAt(1, argb(0xFF2154E5));
        p.setPen(Qt::NoPen);
        // The plain disc shows as a 4 px ring, because the gradient disc on top is inset by 4 on
        // each side, 48 px across.
        p.setBrush(dark ? argb(0xFF212228) : QColor(Qt::white));
        p.drawEllipse(circle);
        p.setBrush(fill);
        p.drawEllipse(circle.adjusted(4, 4, -4, -4));
        paintGlyph(p, circle, m_item.icon, 25, Qt::white);
    }

private:
    DezDockItem m_item;
    QVariantAnimation *m_scale;
    double m_grow = 1;
};

} // namespace

QString dockBadgeText(int unread)
{
    return unread <= 0 ? QString() : kitCountText(unread);
}

// At scale 1 this is 57 + 13 = 70, and at 1.5 it is 57 + 20 = 77, from 19.5 rounded up. Taking off
// 1e-9 keeps a product that lands a hair above a whole number from costing an extra pixel.
int floatingBarHeight(double textScale)
{
    return 57 + int(std::ceil(1.3 * (10 * textScale) - 1e-9));
}

// Solid wins over the other levels, and high contrast from either the scope or the platform forces
// it. A context without a scope gets the last, more strongly blurred glass.
DockGlass dockGlassFor(const QWidget *context, bool dark)
{
    const auto scope = LiquidGlassScope::of(context);
    const bool solid = (scope && (scope->level == glassSolid || scope->highContrast)) || platformAccessibility().highContrast;
    if (solid)
        return {true, 0, 1};
    if (scope && scope->level == glassClear)
        return {false, 8, dark ? 0.72 : 0.68};
    return {false, 18, dark ? 0.90 : 0.87};
}

FloatingDezNavigation::FloatingDezNavigation(QList<DezDockItem> items, int selectedIndex, std::function<void(int)> onSelect,
                                             QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_selected(selectedIndex)
    , m_onSelect(std::move(onSelect))
{
    // Fills up with blank items, since the code below reads m_items[0] to m_items[4] without a
    // check.
    while (m_items.size() < 5)
        m_items << DezDockItem{};
    for (int i = 0; i < 5; ++i) {
        if (i == 2) {
            m_places << nullptr;
            continue;
        }
        auto *place = new DockPlace(m_items[i], i == selectedIndex, this);
        // Reports the slot number i, not the position in m_places; the two differ after the
        // middle.
        connect(place, &QAbstractButton::clicked, this, [this, i] {
            // A selection click on the desktop has no haptic engine to drive.
            if (m_onSelect)
                m_onSelect(i);
        });
        m_places << place;
    }
    m_middle = new MiddleButton(m_items[2], selectedIndex == 2, this);
    connect(m_middle, &QAbstractButton::clicked, this, [this] {
        if (m_onSelect)
            m_onSelect(2);
    });
    // Drops the gap left for slot 2, so m_places holds four entries for slots 0, 1, 3 and 4, and
    // slot 3 is m_places[2]. Loops over the slots therefore need a second counter.
    m_places.removeAll(nullptr);
    m_slide = new QVariantAnimation(this);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_highlightSlot = v.toDouble();
        update();
    });
    m_fade = new QVariantAnimation(this);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_highlightOpacity = v.toDouble();
        update();
    });
    // The middle slot and any index outside the bar, such as -1, have no highlight. Its slot then
    // rests at 0, which does not show at opacity 0.
    const bool shown = selectedIndex == 0 || selectedIndex == 1 || selectedIndex == 3 || selectedIndex == 4;
    m_highlightSlot = shown ? selectedIndex : 0;
    m_highlightOpacity = shown ? 1 : 0;
    // The extra 16 px above the capsule let the middle button rise over it: at text scale 1 the
    // widget is 86 high and the bar starts at y 16.
    setFixedHeight(barHeight() + 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int FloatingDezNavigation::barHeight() const
{
    return floatingBarHeight(platformAccessibility().textScale);
}

QSize FloatingDezNavigation::sizeHint() const
{
    return QSize(360, barHeight() + 16);
}

// Anchored to the bottom, which leaves the spare height above the bar.
QRectF FloatingDezNavigation::barRect() const
{
    const int h = barHeight();
    return QRectF(0, height() - h, width(), h);
}

// At a width of 360 the inner width is 350 and each slot 70, so slot 3 starts at 5 + 3 × 70 = 215.
QRectF FloatingDezNavigation::slotRect(int slot) const
{
    const QRectF inner = barRect().adjusted(kInside, kInside, -kInside, -kInside);
    const double w = inner.width() / 5;
    return QRectF(inner.left() + slot * w, inner.top(), w, inner.height());
}

bool FloatingDezNavigation::highlightShown() const
{
    return m_selected == 0 || m_selected == 1 || m_selected == 3 || m_selected == 4;
}

// m_highlightSlot is fractional during a slide: 2.5 with slots of 70 px moves the rectangle 175 px
// from slot 0.
QRectF FloatingDezNavigation::highlightRect() const
{
    const QRectF first = slotRect(0);
    return first.translated(m_highlightSlot * first.width(), 0);
}

// Does not call m_onSelect, so the owner can call this from its own callback without a loop. An
// index that matches no slot unmarks every place.
void FloatingDezNavigation::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    // Must be set before animateTo, which asks highlightShown about the new selection.
    m_selected = index;
    int placeIndex = 0;
    for (int i = 0; i < 5; ++i) {
        if (i == 2)
            continue;
        // The cast holds because the constructor puts nothing but DockPlace objects in m_places.
        static_cast<DockPlace *>(m_places[placeIndex++])->setSelected(i == index, true);
    }
    static_cast<MiddleButton *>(m_middle)->setSelected(index == 2, true);
    animateTo(index);
    update();
}

// For an index without a highlight just the fade runs, and no new slide begins. Otherwise both
// run, each from its present value, so a change in mid-move carries on smoothly.
void FloatingDezNavigation::animateTo(int index)
{
    const bool shown = highlightShown();
    m_fade->stop();
    m_fade->setDuration(animationMs(180));
    m_fade->setStartValue(m_highlightOpacity);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    if (shown) {
        m_slide->stop();
        m_slide->setDuration(animationMs(300));
        // A hidden highlight starts at its new slot and fades in there, instead of sliding over
        // from where it was last seen.
        m_slide->setStartValue(m_highlightOpacity > 0 ? m_highlightSlot : double(index));
        m_slide->setEndValue(double(index));
        if (m_slide->duration() == 0)
            m_highlightSlot = index;
        else
            m_slide->start();
    }
    if (m_fade->duration() == 0)
        m_highlightOpacity = shown ? 1 : 0;
    else
        m_fade->start();
}

void FloatingDezNavigation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void FloatingDezNavigation::placeChildren()
{
    int placeIndex = 0;
    for (int i = 0; i < 5; ++i) {
        if (i == 2)
            continue;
        // Rounds outward to whole pixels, so neighbours can overlap by one: at a width of 362 slot
        // 0 ends at 75.4 and becomes 76, while slot 1 starts at 75.
        m_places[placeIndex++]->setGeometry(slotRect(i).toAlignedRect());
    }
    // 80 px leaves 12 px beside the circle and 24 px below it for the shadow, which is shifted
    // down by 6.
    const int side = int(kMiddleDiameter) + 24;
    m_middle->setGeometry(int(width() / 2.0 - side / 2.0), 0, side, side);
    // Keeps the button above the places, whose edges its square overlaps.
    m_middle->raise();
}

void FloatingDezNavigation::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    const bool dark = theme.dark;
    const DockGlass glass = dockGlassFor(this, dark);
    const QRectF bar = barRect();
    // Half the height as the radius turns the ends into half circles.
    const double radius = bar.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bar, radius, radius);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A light shadow: black at 3 %, blur 10.
    {
        QImage shadow(size() * 2, QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(2);
        shadow.fill(Qt::transparent);
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.fillPath(capsule, QColor(0, 0, 0, 8));
        // The painter has to finish before the image it draws on is blurred.
        sp.end();
        p.drawImage(QPointF(0, 0), blurImage(shadow, 5));
    }
    p.save();
    // Holds the blurred backdrop, fill and highlight inside the capsule; the restore lifts the
    // clip before the edge and label are drawn.
    p.setClipPath(capsule);
    if (!glass.solid) {
        // Captures twice the blur beyond the widget, 36 px for a blur of 18, so the blur has
        // surroundings to draw on at the edges. Drawing from the negative margin puts the picture
        // back in line.
        const int margin = int(std::ceil(glass.blur * 2));
        const QImage behind = blurImage(captureBehind(this, margin), glass.blur);
        p.drawImage(QPointF(-margin, -margin), behind);
    }
    const QColor fill = dark ? argb(0xFF212228) : QColor(Qt::white);
    p.fillPath(capsule, withOpacity(fill, glass.opacity));
    // The range test guards the lookup below, as m_selected may be -1 while the old highlight is
    // still fading.
    if (m_highlightOpacity > 0 && m_selected >= 0 && m_selected < m_items.size()) {
        const QColor tone = dezTone(dark, m_items[m_selected].tone);
        p.setPen(Qt::NoPen);
        // The fade scales the tint: in dark mode, half faded gives 0.16 × 0.5 = 0.08.
        p.setBrush(withOpacity(tone, (dark ? 0.16 : 0.10) * m_highlightOpacity));
        p.drawRoundedRect(highlightRect(), 26, 26);
    }
    p.restore();
    p.setPen(QPen(dark ? withOpacity(Qt::white, 0.12) : argb(0xFFEFF1F3), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel inset centres the 1 px pen on a pixel row and keeps it inside the widget.
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // The middle place's label at the bottom of its slot.
    const bool middleSelected = m_selected == 2;
    const TextStyle label{10, middleSelected ? 700 : 600, 0, 1.3};
    p.setFont(label.font());
    p.setPen(dezTone(dark, m_items[2].tone));
    const QRectF labelRect = middleLabelRect();
    p.drawText(labelRect, Qt::AlignCenter,
               QFontMetrics(label.font()).elidedText(m_items[2].label, Qt::ElideRight, int(labelRect.width())));
}

// In a widget 86 px high the slot ends at 81, so the label runs from 65 to 78, below the circle's
// end at 56.
QRectF FloatingDezNavigation::middleLabelRect() const
{
    const QRectF slot = slotRect(2);
    return QRectF(slot.left(), slot.bottom() - 16, slot.width(), 13);
}

// The middle label is painted, not a child: a tap on it chooses the middle place as its button does.
void FloatingDezNavigation::mousePressEvent(QMouseEvent *event)
{
    // Remembers a press on the label for the release to complete; other presses go on to the base
    // class.
    m_labelPressed = event->button() == Qt::LeftButton && middleLabelRect().contains(event->position());
    if (!m_labelPressed)
        QWidget::mousePressEvent(event);
}

void FloatingDezNavigation::mouseReleaseEvent(QMouseEvent *event)
{
    // Counts as a tap only if press and release both fall on the label, so sliding off before
    // letting go cancels it.
    const bool tapped = m_labelPressed && event->button() == Qt::LeftButton && middleLabelRect().contains(event->position());
    // Cleared before the callback runs, so no press is pending whatever the owner does in it.
    m_labelPressed = false;
    if (tapped && m_onSelect)
        m_onSelect(2);
    else if (!tapped)
        QWidget::mouseReleaseEvent(event);
}

FeedLiveMark::FeedLiveMark(bool onBanner, QWidget *parent)
    : QWidget(parent)
    , m_onBanner(onBanner)
{
    setToolTip(QStringLiteral("New posts, likes and replies show as they happen"));
    setFixedSize(sizeHint());
}

QColor FeedLiveMark::markColour() const
{
    // The banner colour is fixed, while the plain mark follows the theme.
    return m_onBanner ? argb(0xFF6FF0C8) : dezTone(this, argb(tone::gainGreen));
}

QSize FeedLiveMark::sizeHint() const
{
    const QFontMetricsF m(TextStyle{11.5, 700}.font());
    // Dot 7, gap 6, then the text. paintEvent repeats these numbers and the padding, so change
    // them together.
    const double content = 7 + 6 + m.horizontalAdvance(QStringLiteral("Live"));
    const double pad = m_onBanner ? 10 : 0;
    return QSize(int(std::ceil(content + 2 * pad)), m_onBanner ? 24 : 16);
}

void FeedLiveMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = markColour();
    const double pad = m_onBanner ? 10 : 0;
    if (m_onBanner) {
        p.setPen(QPen(withOpacity(c, 0.40), 1));
        p.setBrush(withOpacity(c, 0.14));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(pad, height() / 2.0 - 3.5, 7, 7));
    p.setFont(TextStyle{11.5, 700}.font());
    p.setPen(c);
    // 13 is the dot and its gap from sizeHint.
    p.drawText(QRectF(pad + 13, 0, width() - pad - 13, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Live"));
}

} // namespace dez

#include "moc_floating_dez_navigation.cpp"
