#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;

namespace dez {

struct ChartTextGlyphs;

// A chart text laid out once, left to right, in the given family (the default typeface when none) at a size in
// logical pixels that the system's text size does not scale. Its size is known before it is drawn,
// so labels can be placed around each other.
class ChartText {
public:
    struct Style {
        double size = 9;
        int weight = 400;
        double lineHeight = 0; // a multiple of the size; 0 keeps the font's own line spacing
        int maxLines = 1;
        bool ellipsis = false; // one line only, ending in "…" where it is cut
        QString family;        // empty: the platform's default family
    };

    ChartText() = default;
    // wrapWidth 0 lays out without a limit; otherwise lines break at that width.
    ChartText(QString text, const QColor &colour, Style style, double wrapWidth = 0);

    const QString &text() const { return m_text; }
    const QStringList &lines() const { return m_lines; }
    const QColor &colour() const { return m_colour; }
    const Style &style() const { return m_style; }
    const QFont &font() const { return m_font; }
    // The widest line, never wider than the wrap width; the height of the kept lines.
    QSizeF size() const { return m_size; }
    double width() const { return m_size.width(); }
    double height() const { return m_size.height(); }

    void paint(QPainter &canvas, QPointF topLeft) const;
    // Whether a paint on this canvas draws the glyphs kept for these words instead of shaping them.
    bool drawsKeptGlyphs(const QPainter &canvas) const;

    static QFont font(double size, int weight = 400, const QString &family = QString());

private:
    void layOut(double wrapWidth);

    QString m_text;
    QColor m_colour;
    Style m_style;
    QFont m_font;
    QStringList m_lines;
    QSizeF m_size;
    double m_lineSpacing = 0;
    double m_ascent = 0;
    double m_fontHeight = 0;
    // The lines' glyphs as the painter shapes them, made at the first paint and shared by every
    // copy of this layout.
    std::shared_ptr<ChartTextGlyphs> m_glyphs;
};

} // namespace dez
