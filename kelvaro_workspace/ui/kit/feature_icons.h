#pragma once

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QPainterPath;

namespace dez {

enum class DezGlyph {
    history, stats, tradeManager, orderFlow, terminal, research, journal, accounts, calendar, pnlCalendar,
    positions, affiliates, scaleUp, assistant, connection, billing, profile, feed, chat, features, fund, academy,
};

// "DezGlyph." followed by the value's name.
QString dezGlyphText(DezGlyph glyph);
// The glyph of a feature title, by the first keyword found in it; none when none is.
std::optional<DezGlyph> dezGlyphFor(const QString &title);
QColor dezGlyphColor(std::optional<DezGlyph> glyph);

// Paints the glossy rounded tile over the whole area and gives its dark tone.
QColor paintDezIconTile(QPainter &painter, QSizeF size, QColor base, bool strongShadow, bool withShadow = true);
// The tile's blurred shadow at a device pixel ratio, made once for each size and colour.
QImage dezIconTileShadow(QSizeF size, QColor base, bool strongShadow, qreal dpr);
// Runs the action with the painter mapped onto the 24 by 24 figure grid centred in the area.
void paintOnDezIconGrid(QPainter &painter, QSizeF size, const std::function<void(QPainter &)> &paint);
// The four-point star of the figures around (x, y), in grid units.
QPainterPath dezIconStar(double x, double y, double r);
// The white figure of a glyph on the grid (the painter already mapped).
void paintDezGlyphFigure(QPainter &painter, DezGlyph glyph, QColor darkTone);

class FeatureIcon : public QWidget {
    Q_OBJECT
public:
    FeatureIcon(const QString &title, char32_t fallbackIcon, double size, QWidget *parent = nullptr,
                IconFont fallbackFont = IconFont::lucide);
    std::optional<DezGlyph> glyph() const { return m_glyph; }
    QColor tileColour() const { return dezGlyphColor(m_glyph); }
    double iconSize() const { return m_size; }
    QSize sizeHint() const override;
    // Paints the icon into an area of its size.
    void paintIcon(QPainter &painter) const;
    // The shadow stands on the parent of `anchor`, a wrapper around the icon whose box would clip it.
    void setShadowAnchor(QWidget *anchor);

    ~FeatureIcon() override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintIcon(QPainter &painter, bool withShadow) const;
    // The shadow falls past the icon's own square: a sibling under it draws it there.
    void followShadow();

    std::optional<DezGlyph> m_glyph;
    char32_t m_fallback;
    IconFont m_fallbackFont;
    double m_size;
    QPointer<KitShadow> m_shadow;
    QPointer<QWidget> m_shadowAnchor;
};

// Where the lock mark lies against an icon of a size: a square of 0.46 × size whose right and
// bottom edges stand 0.12 × size outside the icon's.
QRectF lockMarkRect(double size);
void paintLockMark(QPainter &painter, const QRectF &rect, QColor disc, QColor ring, QColor padlock);

// A feature icon with a padlock mark at its lower right while locked. The mark reaches past the
// icon, so a locked icon's widget is that much larger, the icon at its top left.
class LockedFeatureIcon : public QWidget {
    Q_OBJECT
public:
    LockedFeatureIcon(const QString &title, char32_t icon, double size, bool locked, QWidget *parent = nullptr);
    bool locked() const { return m_locked; }
    FeatureIcon *icon() const { return m_icon; }
    QWidget *lockMark() const { return m_mark; }

private:
    FeatureIcon *m_icon;
    QWidget *m_mark = nullptr;
    bool m_locked;
};

} // namespace dez
