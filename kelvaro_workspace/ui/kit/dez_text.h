#pragma once

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace dez {

// One text of the kit, painted in a theme text style. The colour is the style's own (text or
// muted), or a given colour, toned for a dark theme when asked.
class DezText : public QWidget {
    Q_OBJECT
    // What it shows, for whatever reads widgets by their properties (the program's tour does).
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    enum class Fit {
        wrap,   // as many lines as needed, height for width
        elide,  // one line cut with an ellipsis
        shrink, // one line scaled down to fit, never up
    };

    DezText(const QString &text, TextRole role, QWidget *parent = nullptr);
    DezText(const QString &text, TextStyle style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // A theme role follows the theme in force; a fixed style does not.
    void setRole(TextRole role);
    void setStyle(TextStyle style);
    // Overrides applied on top of the role's or style's values.
    void setWeight(int weight);
    void setSize(double size);
    void setLetterSpacing(double spacing);
    void setLineHeight(double lineHeight);
    void setMuted(bool muted);
    void setColour(QColor colour, bool toned = false);
    void clearColour();
    void setFit(Fit fit);
    void setAlignment(Qt::Alignment alignment);
    void setMaxLines(int lines);
    // A wrapped text cut by its line limit ends its last line with an ellipsis.
    void setEllipsis(bool on);
    // The lines a wrapped text shows at its present width, the last one as cut.
    QStringList shownLines() const;

    TextStyle resolvedStyle() const;
    QColor resolvedColour() const;
    QFont resolvedFont() const { return resolvedStyle().font(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_fit == Fit::wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void changed();
    double lineHeightPx(const QFont &font) const;
    QString layoutText() const;
    // The measures of the text in its font, made again when the font or the line height changes.
    void measuring(const QFont &font, double line) const;

    QString m_text;
    std::optional<TextRole> m_role;
    TextStyle m_style;
    std::optional<int> m_weight;
    std::optional<double> m_size;
    std::optional<double> m_letterSpacing;
    std::optional<double> m_lineHeight;
    std::optional<bool> m_muted;
    std::optional<QColor> m_colour;
    bool m_toned = false;
    Fit m_fit = Fit::wrap;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    int m_maxLines = 0;
    bool m_ellipsis = false;

    // A layout pass asks the same widths many times over, and each answer shapes the text; the
    // answers are kept until the text or its style changes.
    struct Measures {
        QFont font;
        QString fontKey; // the font's key, which is slow to make, for the shared measures
        double line = -1;
        std::optional<int> natural;
        QList<std::pair<int, int>> heights; // width, height; the latest first
        std::optional<std::pair<int, QString>> elided; // width, the text shown cut at it
    };
    mutable Measures m_measures;
};

enum class IconFont { lucide, material };

// One glyph of an icon font by code point, in a colour (toned when asked) or the theme's text colour.
class DezIcon : public QWidget {
    Q_OBJECT
public:
    DezIcon(char32_t codePoint, double size, IconFont font = IconFont::lucide, QWidget *parent = nullptr);

    char32_t codePoint() const { return m_codePoint; }
    void setCodePoint(char32_t codePoint);
    void setColour(QColor colour, bool toned = false);
    void clearColour();
    void setMuted(bool muted);
    QColor resolvedColour() const;
    double iconSize() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_codePoint;
    double m_size;
    IconFont m_font;
    std::optional<QColor> m_colour;
    bool m_toned = false;
    bool m_muted = false;
};

QString glyphText(char32_t codePoint);
// Paints a glyph centred in a rectangle.
void paintGlyph(QPainter &painter, const QRectF &rect, char32_t codePoint, double size, QColor colour,
                IconFont font = IconFont::lucide);

} // namespace dez
