/*
 * Paints translucent rounded surfaces and runs the chooser that sets how translucent they are. The
 * level and the contrast flag travel as dynamic properties on a host widget, and a surface looks
 * them up through its parents when it paints or is asked for its profile. In the chooser a segment
 * click writes to the store, the store's change signal calls `refresh`, and `refresh` installs the
 * new scope above the preview and repaints it. Platform high contrast overrides whatever level a
 * scope holds.
 */
#include "kelvaro_workspace/ui/kit/liquid_glass.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/backdrop_capture.h"
#include "kelvaro_workspace/ui/kit/blur.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/kit_store.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

const char kGlassLevelProperty[] = "dezGlassLevel";
const char kGlassContrastProperty[] = "dezGlassHighContrast";

// Takes the task by value, so the coroutine's own frame keeps it alive until the panel closes. The
// result is dropped, which gives `startDetached` a task without a value.
QCoro::Task<> waitForPanel(QCoro::Task<std::optional<QVariant>> panel)
{
    co_await std::move(panel);
}

} // namespace

std::optional<LiquidGlassScope> LiquidGlassScope::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant level = w->property(kGlassLevelProperty);
        // Validity marks a scope, not the number: level 0 is a valid value, so a clear scope ends
        // the search too. The contrast flag comes from that same widget and is not merged with
        // scopes further up.
        if (level.isValid())
            return LiquidGlassScope{level.toInt(), w->property(kGlassContrastProperty).toBool()};
    }
    return std::nullopt;
}

void LiquidGlassScope::install(QWidget *host, LiquidGlassScope scope)
{
    // The old values have to be read before they are overwritten, or the comparison would find
    // them equal every time. A host without a scope counts as changed, even when the new one
    // equals the defaults.
    const QVariant oldLevel = host->property(kGlassLevelProperty);
    const bool same = oldLevel.isValid() && oldLevel.toInt() == scope.level
        && host->property(kGlassContrastProperty).toBool() == scope.highContrast;
    host->setProperty(kGlassLevelProperty, scope.level);
    host->setProperty(kGlassContrastProperty, scope.highContrast);
    if (!same)
        host->update();
}

GlassProfile GlassProfile::forLevel(int level, bool dark, bool highContrast)
{
    // Contrast is tested before the level, so a clear level under high contrast still gives the
    // opaque profile without blur. A level that is neither clear nor solid falls through to the
    // balanced numbers: level 7 in dark gives opacity 0.77 and blur 12.
    if (highContrast || level == glassSolid)
        return {1.0, 0, 0, 1.0};
    if (level == glassClear)
        return {dark ? 0.27 : 0.16, 1.5, 22, 1.33};
    return {dark ? 0.77 : 0.70, 12, 14, 1.18};
}

bool glassIsSolid(const QWidget *context)
{
    const auto scope = LiquidGlassScope::of(context);
    if (scope && (scope->highContrast || scope->level == glassSolid))
        return true;
    // Reached when no scope demands solid. A scope can therefore add solidity but cannot lift what
    // the platform asks for.
    return platformAccessibility().highContrast;
}

LiquidSurface::LiquidSurface(QWidget *child, double inset, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_inset(inset)
{
    // The surface becomes the child's Qt parent and so deletes it. The guarded member turns null
    // if the child is destroyed earlier.
    if (child)
        child->setParent(this);
}

GlassProfile LiquidSurface::profile() const
{
    const bool dark = dezThemeOf(this).dark;
    const auto scope = LiquidGlassScope::of(this);
    const int level = scope ? scope->level : glassBalanced;
    // `solid()` goes in as the contrast argument because it also covers the platform setting,
    // which the scope's level knows nothing about.
    return GlassProfile::forLevel(level, dark, solid());
}

void LiquidSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The child is placed by hand, as the surface has no layout. The cast truncates, so an inset
    // of 2.9 moves the edges by 2.
    if (m_child)
        m_child->setGeometry(rect().adjusted(int(m_inset), int(m_inset), -int(m_inset), -int(m_inset)));
}

void LiquidSurface::paintEvent(QPaintEvent *)
{
    const bool dark = dezThemeOf(this).dark;
    const bool isSolid = solid();
    const GlassProfile p = profile();
    const QRectF area = rect();
    QPainterPath shape;
    shape.addRoundedRect(area, kRadius, kRadius);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the rectangular blurred image and the fill inside the rounded corners.
    painter.setClipPath(shape);
    if (!isSolid && p.blur > 0) {
        // The blur near an edge needs pixels from beyond it, so the capture is asked for with
        // twice the blur on each side: 3 for clear (1.5), 24 for balanced (12). Drawing from minus
        // the margin lines the picture up with the surface again, and the clip cuts the surplus.
        const int margin = int(std::ceil(p.blur * 2));
        const QImage behind = blurImage(captureBehind(this, margin), p.blur);
        painter.drawImage(QPointF(-margin, -margin), behind);
    }
    const QColor base = argb(dark ? 0xFF122039 : 0xFFFFFFFF);
    QLinearGradient fill(area.topLeft(), area.bottomRight());
    fill.setColorAt(0, withOpacity(mixColours(base, argb(tone::accentBlue), dark ? 0.06 : 0.015), p.opacity));
    // The middle is thinner than the ends: balanced light has 0.70 at the corners and 0.86 * 0.70
    // = 0.602 here. Solid needs the separate 1.0, or the backdrop would show through the centre.
    fill.setColorAt(0.5, withOpacity(base, isSolid ? 1.0 : 0.86 * p.opacity));
    fill.setColorAt(1, withOpacity(mixColours(base, argb(tone::gainGreen), dark ? 0.08 : 0.035), p.opacity));
    painter.fillPath(shape, fill);
    paintGlassRim(painter, area, kRadius, dark);
}

void paintGlassRim(QPainter &painter, const QRectF &rect, double radius, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.25 pen is 0.625, so an inset of 0.7 keeps the whole stroke inside the
    // rectangle and the surface's clip does not shave it.
    const QRectF r = rect.adjusted(0.7, 0.7, -0.7, -0.7);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    const QColor white(Qt::white);
    g.setColorAt(0, withOpacity(white, dark ? 0.36 : 0.95));
    g.setColorAt(0.28, withOpacity(argb(0xFF96C6FF), 0.24));
    g.setColorAt(0.52, withOpacity(white, dark ? 0.045 : 0.18));
    g.setColorAt(0.76, withOpacity(argb(0xFFAA97ED), dark ? 0.25 : 0.32));
    g.setColorAt(1, withOpacity(white, dark ? 0.18 : 0.85));
    painter.setPen(QPen(QBrush(g), 1.25));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
}

void paintPreviewScene(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect.topLeft(), rect.topRight());
    g.setColorAt(0, argb(0xFF98CAFF));
    g.setColorAt(0.5, argb(0xFFC3B5FF));
    g.setColorAt(1, argb(0xFF8EE4CA));
    painter.fillRect(rect, g);
    const QColor white(Qt::white);
    // Both ends are included when the size divides evenly: a width of 320 draws 21 vertical lines,
    // from 0 to 320.
    for (double x = rect.left(); x <= rect.right(); x += 16) {
        painter.setPen(QPen(withOpacity(white, 0.65), 2));
        painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
    }
    for (double y = rect.top(); y <= rect.bottom(); y += 16) {
        painter.setPen(QPen(withOpacity(white, 0.5), 2));
        painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(argb(0xFF2768E9), 0.65));
    // The centre follows the width but stays 52 below the top. With radius 32 it spans 20 to 84 in
    // the preview, a little beyond the glass that covers 25 to 80.
    painter.drawEllipse(QPointF(rect.left() + 0.28 * rect.width(), rect.top() + 52), 32, 32);
    painter.setBrush(withOpacity(argb(0xFF087D74), 0.60));
    painter.drawEllipse(QPointF(rect.left() + 0.73 * rect.width(), rect.top() + 50), 27, 27);
    painter.restore();
}

GlassModePreview::GlassModePreview(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(105);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *label = new DezText(QStringLiteral("Your workspace"), TextStyle{14, 700});
    label->setFit(DezText::Fit::elide);
    label->setAlignment(Qt::AlignCenter);
    m_surface = new LiquidSurface(label, 0, this);
}

void GlassModePreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Leaves 55 of the 105 pixels of height to the glass, with the scene visible around it.
    m_surface->setGeometry(rect().adjusted(14, 25, -14, -25));
}

void GlassModePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 22, 22);
    painter.setClipPath(clip);
    // A parent paints before its children, so the scene is there for the glass on top of it to
    // blur.
    paintPreviewScene(painter, rect());
}

QString glassLevelSentence(qint64 level, bool accessibilitySolid)
{
    // Accessibility comes first, so the line explains why a chosen clear or balanced level does
    // not show.
    if (accessibilitySolid)
        return QStringLiteral("Your device accessibility settings currently require Solid glass.");
    if (level == 0)
        return QStringLiteral("Clear: transparent lens, stronger edge refraction.");
    if (level == 1)
        return QStringLiteral("Balanced: frosted glass for comfortable contrast.");
    return QStringLiteral("Solid: opaque navigation with refraction and blur off.");
}

GlassAppearancePanel::GlassAppearancePanel(WorkspaceKitStore *store, bool outerHighContrast, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_outerHighContrast(outerHighContrast)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    column->addWidget(new DezText(QStringLiteral("Liquid Glass"), TextRole::titleLarge));
    column->addWidget(new DezText(
        QStringLiteral("Choose how much light passes through navigation and controls. Your charts and trading data stay clear."),
        TextRole::bodyMedium));
    // A host of its own for the scope, so the level being tried reaches the preview and not the
    // rest of the panel.
    m_previewScope = new QWidget(this);
    auto *scopeLayout = new QVBoxLayout(m_previewScope);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    m_preview = new GlassModePreview(m_previewScope);
    scopeLayout->addWidget(m_preview);
    column->addWidget(m_previewScope);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // A button group is exclusive by default, so one segment at most is checked. The ids and the
    // loop index double as glass levels.
    auto *group = new QButtonGroup(this);
    const QString labels[] = {QStringLiteral("Clear"), QStringLiteral("Balanced"), QStringLiteral("Solid")};
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QPushButton(labels[i], this);
        setKitButtonLook(segment, KitButtonLook::segment);
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment, i);
        segments->addWidget(segment);
        m_segments << segment;
        // The click only writes to the store; the checked segment, the line and the preview follow
        // through the change signal. Without a store it writes nothing.
        connect(segment, &QPushButton::clicked, this, [this, i] {
            if (m_store)
                m_store->setGlassLevel(i);
        });
    }
    column->addLayout(segments);
    m_line = new DezText(QString(), TextStyle{12});
    m_line->setMuted(true);
    column->addWidget(m_line);
    column->addStretch();
    if (store)
        connect(store, &WorkspaceKitStore::changed, this, &GlassAppearancePanel::refresh);
    // Must come last, since it uses the preview, the segments and the line built above.
    refresh();
}

QString GlassAppearancePanel::lineText() const
{
    return m_line->text();
}

void GlassAppearancePanel::refresh()
{
    const qint64 level = m_store ? m_store->glassLevel() : qint64(glassBalanced);
    LiquidGlassScope::install(m_previewScope, LiquidGlassScope{int(level), m_outerHighContrast});
    // An exclusive group ignores unchecking its checked button, so going from 0 to 2 leaves
    // segment 0 checked until segment 2 is set, which then clears it.
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(qint64(i) == level);
    m_line->setText(glassLevelSentence(level, m_outerHighContrast || platformAccessibility().highContrast));
    // Installing an equal scope repaints nothing, and the platform's contrast flag is not part of
    // the scope, so both widgets are updated explicitly.
    m_preview->update();
    m_preview->surface()->update();
}

GlassAppearanceButton::GlassAppearanceButton(WorkspaceKitStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setText(glyphText(0xE412));
    m_button->setFont(lucideFont(20));
    m_button->setToolTip(QStringLiteral("Glass appearance"));
    m_button->setAutoRaise(true);
    m_button->setFixedSize(nativeDesktop() ? 36 : 44, nativeDesktop() ? 36 : 44);
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, [this] { openPanel(); });
}

GlassAppearancePanel *GlassAppearanceButton::openPanel()
{
    const auto outer = LiquidGlassScope::of(this);
    const bool outerHighContrast = outer ? outer->highContrast : false;
    GlassAppearancePanel *panel = nullptr;
    QPointer<WorkspaceKitStore> store = m_store;
    // The builder writes the panel through a reference to a local, so it has to run before this
    // method returns. The store goes in as a guarded pointer, and the panel accepts null if the
    // store is gone.
    auto builder = [&panel, store, outerHighContrast]() -> QWidget * {
        panel = new GlassAppearancePanel(store.data(), outerHighContrast);
        return transparentScrollArea(panel);
    };
    // The chooser closes without a result, so nobody waits for it.
    startDetached(waitForPanel(showDezPanel(builder, this, DezPanelOptions{true, true, false})));
    return panel;
}

} // namespace dez

#include "moc_liquid_glass.cpp"
