/*
 * Renders icon-font glyphs to icons and keeps them on buttons in the button's text colour.
 * `glyphIcon` looks in a shared cache first and paints only on a miss. `setKitButtonGlyph` stores
 * the glyph, size and font as properties of the button, and an event filter reads them again
 * whenever the colours may have changed.
 */
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace dez {

namespace {

// Holds everything the rendered pixels depend on. An input added to the painting must be added
// here and to `qHash` as well, or two different looks would share one icon.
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
    // The hash itself is never deleted, so no static destructor touches it after the application
    // has gone; the routine, registered on first use, only empties it.
    static QHash<GlyphKey, QIcon> *icons = [] {
        auto *made = new QHash<GlyphKey, QIcon>;
        qAddPostRoutine([] { renderedGlyphs().clear(); });
        return made;
    }();
    return *icons;
}

// Limits the cache: a miss that finds 512 icons empties it whole before adding its own.
constexpr qsizetype kMostGlyphs = 512;

const char *const kGlyph = "dezGlyph";
const char *const kGlyphSize = "dezGlyphSize";
const char *const kGlyphFont = "dezGlyphFont";
const char *const kPainted = "dezGlyphPainted";

void paintButtonGlyph(QAbstractButton *button)
{
    const char32_t glyph = char32_t(button->property(kGlyph).toUInt());
    const double size = button->property(kGlyphSize).toDouble();
    const auto font = IconFont(button->property(kGlyphFont).toInt());
    const QColor colour = button->palette().buttonText().color();
    // Names the look last set on the button. Show and style events often come without a change of
    // colour, and an equal name then skips setting the icon again.
    const QString painted = QStringLiteral("%1/%2/%3/%4").arg(uint(glyph)).arg(size).arg(int(font)).arg(colour.rgba());
    if (button->property(kPainted).toString() == painted)
        return;
    button->setProperty(kPainted, painted);
    button->setIcon(glyphIcon(glyph, size, colour, font));
}

// Repaints the glyph of the button it watches when the button's colours may have changed.
class GlyphFollower : public QObject {
public:
    // The button is the parent, so the follower goes with it and can be found among its direct
    // children.
    explicit GlyphFollower(QAbstractButton *button)
        : QObject(button)
    {
        setObjectName(QStringLiteral("dez-glyph-follower"));
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast holds because the filter is installed only on the button given to the
        // constructor. Returning false lets the button still handle the event itself.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
            || event->type() == QEvent::Show)
            paintButtonGlyph(static_cast<QAbstractButton *>(watched));
        return false;
    }
};

} // namespace

QIcon glyphIcon(char32_t codePoint, double size, QColor colour, IconFont font)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QHash<GlyphKey, QIcon> &icons = renderedGlyphs();
    const GlyphKey key{codePoint, size, colour.rgba(), int(font), dpr};
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    const int side = int(std::ceil(size));
    // The pixmap is sized in device pixels and painted in logical ones: a size of 17.5 gives a
    // side of 18, which is 36 by 36 pixels at a ratio of 2.
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlyph(painter, QRectF(0, 0, side, side), codePoint, size, colour, font);
    painter.end();
    // Emptied before the insert, so the new icon is not lost with the old ones. Icons already
    // handed out stay valid, as each `QIcon` shares ownership of its data.
    if (icons.size() >= kMostGlyphs)
        icons.clear();
    return icons.insert(key, QIcon(pixmap)).value();
}

void setKitButtonGlyph(QAbstractButton *button, char32_t codePoint, double size, IconFont font)
{
    // One follower is enough for a button: a later call only changes the properties that it reads.
    if (!button->findChild<QObject *>(QStringLiteral("dez-glyph-follower"), Qt::FindDirectChildrenOnly))
        new GlyphFollower(button);
    button->setProperty(kGlyph, uint(codePoint));
    button->setProperty(kGlyphSize, size);
    button->setProperty(kGlyphFont, int(font));
    paintButtonGlyph(button);
}

} // namespace dez
