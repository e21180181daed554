#include "kelvaro_workspace/ui/bots/bot_glyphs.h"

#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QAbstractButton>
#include <QEvent>

namespace dez {

namespace {
const char *const kGlyph = "dezGlyph";
const char *const kGlyphSize = "dezGlyphSize";
const char *const kPainted = "dezGlyphPainted";

void paint(QAbstractButton *button)
{
    const char32_t glyph = char32_t(button->property(kGlyph).toUInt());
    const double size = button->property(kGlyphSize).toDouble();
    const QColor colour = button->palette().buttonText().color();
    const QString painted = QStringLiteral("%1/%2/%3").arg(uint(glyph)).arg(size).arg(colour.rgba());
    if (button->property(kPainted).toString() == painted)
        return;
    button->setProperty(kPainted, painted);
    button->setIcon(glyphIcon(glyph, size, colour, IconFont::material));
}

// Repaints the glyph of the button it watches when the button's colours may have changed.
class GlyphFollower : public QObject {
public:
    explicit GlyphFollower(QAbstractButton *button)
        : QObject(button)
    {
        setObjectName(QStringLiteral("dez-glyph-follower"));
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
            || event->type() == QEvent::Show)
            paint(static_cast<QAbstractButton *>(watched));
        return false;
    }
};
} // namespace

void setButtonGlyph(QAbstractButton *button, char32_t glyph, double size)
{
    if (!button->findChild<QObject *>(QStringLiteral("dez-glyph-follower"), Qt::FindDirectChildrenOnly))
        new GlyphFollower(button);
    button->setProperty(kGlyph, uint(glyph));
    button->setProperty(kGlyphSize, size);
    paint(button);
}

} // namespace dez
