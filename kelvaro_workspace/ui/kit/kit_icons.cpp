#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace dez {

namespace {

struct GlyphKey {
    char32_t codePoint;
    double size;
    QRgb colour;
    int font;
    qreal dpr;
    friend bool operator==(const GlyphKey &, const GlyphKey &) = default;
};

size_t qHash(const GlyphKey &key, size_t seed = 0)
{
    return qHashMulti(seed, uint(key.codePoint), key.size, key.colour, key.font, key.dpr);
}

// Screens draw the same few glyphs at the same sizes again and again; a glyph is rendered once
// per look. The icons go with the application, before their pixmaps' platform does.
QHash<GlyphKey, QIcon> &renderedGlyphs()
{
    static QHash<GlyphKey, QIcon> *icons = [] {
        auto *made = new QHash<GlyphKey, QIcon>;
        qAddPostRoutine([] { renderedGlyphs().clear(); });
        return made;
    }();
    return *icons;
}

constexpr qsizetype kMostGlyphs = 512;

} // namespace

QIcon glyphIcon(char32_t codePoint, double size, QColor colour, IconFont font)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QHash<GlyphKey, QIcon> &icons = renderedGlyphs();
    const GlyphKey key{codePoint, size, colour.rgba(), int(font), dpr};
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    const int side = int(std::ceil(size));
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlyph(painter, QRectF(0, 0, side, side), codePoint, size, colour, font);
    painter.end();
    if (icons.size() >= kMostGlyphs)
        icons.clear();
    return icons.insert(key, QIcon(pixmap)).value();
}

} // namespace dez
