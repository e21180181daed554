/*
 * Measures and paints themed text in one of three fits (wrap, elide, shrink), and paints icon
 * glyphs. The style is resolved anew from role, theme and overrides whenever it is needed, and
 * measuring() drops results that belong to another font or line height. Results are looked up in
 * the widget first, then in a table shared by the process; finished layouts for painting have a
 * cache of their own. Measuring and painting must break lines by the same rules, or the height a
 * layout reserves will not fit what is drawn.
 */
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QCache>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace dez {

namespace {

// Screens are built again with the same texts at the same widths: a measure, once shaped, serves
// every text of that text, font and width in the process.
// Each key holds its whole text, so the measures are bounded by the characters they keep, and a
// long text (a post, an article) is measured again rather than kept once for every width.
constexpr qsizetype kLongestSharedKey = 2048;

struct SharedMeasures {
    static constexpr qsizetype kKeptCharacters = 2 * 1024 * 1024;
    QHash<QString, int> values;
    qsizetype characters = 0;

    std::optional<int> find(const QString &key) const
    {
        const auto found = values.constFind(key);
        return found == values.cend() ? std::nullopt : std::optional<int>(*found);
    }
    void keep(const QString &key, int value)
    {
        if (key.size() > kLongestSharedKey)
            return;
        // At the limit the whole table is dropped, with no order of age kept: at 2,097,100
        // characters a new key of 100 passes 2,097,152, so the table starts again with those 100.
        if (characters + key.size() > kKeptCharacters) {
            values.clear();
            characters = 0;
        }
        // Writing a key a second time must not count its characters twice, or the total would
        // drift above what is kept.
        if (!values.contains(key))
            characters += key.size();
        values.insert(key, value);
    }
};

SharedMeasures &sharedMeasures()
{
    static SharedMeasures measures;
    return measures;
}

// Bounded by the characters of the texts laid out, each layout costing its key's length.
QCache<QString, QTextLayout> &paintedLayouts()
{
    // The cache owns its layouts and deletes the least recently used ones to make room, so a
    // pointer taken from it holds only until a later insert.
    static QCache<QString, QTextLayout> layouts(1024 * 1024);
    return layouts;
}

QString measureKey(QChar kind, const QString &fontKey, double line, int maxLines, int width, const QString &text)
{
    return kind + fontKey + u'|' + QString::number(line) + u'|' + QString::number(maxLines) + u'|'
        + QString::number(width) + u'|' + text;
}

} // namespace

DezText::DezText(const QString &text, TextRole role, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_role(role)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

DezText::DezText(const QString &text, TextStyle style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void DezText::changed()
{
    // The old measures go first, because updateGeometry() makes the parent's layout ask for the
    // size again.
    m_measures = Measures();
    updateGeometry();
    update();
}

void DezText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    changed();
}

void DezText::setRole(TextRole role) { m_role = role; changed(); }
// The role is cleared because resolvedStyle() prefers it to m_style. Overrides such as setWeight()
// outlive a change of role or style, as they are laid on top of either.
void DezText::setStyle(TextStyle style) { m_role.reset(); m_style = style; changed(); }
void DezText::setWeight(int weight) { m_weight = weight; changed(); }
void DezText::setSize(double size) { m_size = size; changed(); }
void DezText::setLetterSpacing(double spacing) { m_letterSpacing = spacing; changed(); }
void DezText::setLineHeight(double lineHeight) { m_lineHeight = lineHeight; changed(); }
// Muting and colour leave the shape of the text alone, so a repaint will do and the measures stay.
void DezText::setMuted(bool muted) { m_muted = muted; update(); }
void DezText::setColour(QColor colour, bool toned) { m_colour = colour; m_toned = toned; update(); }
void DezText::clearColour() { m_colour.reset(); update(); }
void DezText::setAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }
void DezText::setMaxLines(int lines) { m_maxLines = lines; changed(); }
void DezText::setEllipsis(bool on) { m_ellipsis = on; changed(); }

QStringList DezText::shownLines() const
{
    const QString text = layoutText();
    const QFont font = resolvedFont();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width());
        // With two lines allowed, this holds once one line is in the list. The elided text is made
        // from all that remains, not from this line's share, so that the ellipsis comes where the
        // width runs out. A limit of 0 means no limit.
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            // The last line allowed holds the rest of the text, cut when it does not fit.
            const QString rest = text.mid(l.textStart());
            const bool cut = l.textStart() + l.textLength() < text.size();
            lines.append(cut && m_ellipsis ? QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width())
                                           : text.mid(l.textStart(), l.textLength()));
            break;
        }
        lines.append(text.mid(l.textStart(), l.textLength()));
    }
    layout.endLayout();
    return lines;
}

void DezText::setFit(Fit fit)
{
    m_fit = fit;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (fit == Fit::wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Layouts ask heightForWidth() only of widgets whose policy says so. The other two fits
        // keep to one line and a fixed height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    changed();
}

TextStyle DezText::resolvedStyle() const
{
    // The theme is asked on each call, so a role follows a change of theme; a plain style does not
    // depend on it.
    TextStyle s = m_role ? dezThemeOf(this).text(*m_role) : m_style;
    if (m_weight) s.weight = *m_weight;
    if (m_size) s.size = *m_size;
    if (m_letterSpacing) s.letterSpacing = *m_letterSpacing;
    if (m_lineHeight) s.lineHeight = *m_lineHeight;
    if (m_muted) s.muted = *m_muted;
    return s;
}

QColor DezText::resolvedColour() const
{
    const DezTheme &theme = dezThemeOf(this);
    if (m_colour)
        return m_toned ? dezTone(theme.dark, *m_colour) : *m_colour;
    return theme.colourOf(resolvedStyle());
}

QString DezText::layoutText() const
{
    // A line break in the text starts a new line of the layout.
    QString text = m_text;
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

double DezText::lineHeightPx(const QFont &font) const
{
    const TextStyle s = resolvedStyle();
    // The line height is a factor of the size: size 12 with 1.5 gives 18. Zero or less means the
    // font's own height.
    return s.lineHeight > 0 ? s.size * s.lineHeight : QFontMetricsF(font).height();
}

void DezText::measuring(const QFont &font, double line) const
{
    // Has to run before m_measures is read or filled: the width, the heights and the elided text
    // belong to one font and line height, and the font key used in shared keys is set here.
    if (m_measures.line == line && m_measures.font == font)
        return;
    m_measures = Measures();
    m_measures.font = font;
    m_measures.fontKey = font.key();
    m_measures.line = line;
}

QSize DezText::sizeHint() const
{
    const QFont font = resolvedFont();
    const double line = lineHeightPx(font);
    measuring(font, line);
    // The natural width depends on neither the line height nor a given width, so those fields are
    // 0. The fit takes the place of the line limit, since a wrapped text is measured in a further
    // way below.
    const QString naturalKey = m_measures.natural ? QString() : measureKey(u'n', m_measures.fontKey, 0, int(m_fit), 0, m_text);
    if (!m_measures.natural)
        m_measures.natural = sharedMeasures().find(naturalKey);
    if (!m_measures.natural) {
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(m_text);
        double natural = 0;
        if (m_fit == Fit::wrap) {
            // The layout that paints can need a little more than the font's advance (bold, kerning,
            // its fixed-point widths); at the advance alone a short bold name lost its last letter.
            QTextLayout layout(layoutText(), font);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                // A line this wide does not wrap by itself, so breaks come from line separators
                // alone.
                l.setLineWidth(1e6);
                natural = std::max(natural, l.naturalTextWidth());
            }
            layout.endLayout();
        }
        // Rounded up, since a width of 83.2 cut to 83 could push the last letter to another line.
        m_measures.natural = int(std::ceil(std::max(width, natural)));
        sharedMeasures().keep(naturalKey, *m_measures.natural);
    }
    const int w = *m_measures.natural;
    if (m_fit != Fit::wrap)
        return QSize(w, int(std::ceil(line)));
    return QSize(w, heightForWidth(std::max(w, 1)));
}

QSize DezText::minimumSizeHint() const
{
    // The width may shrink to nothing, so a long text does not stop its window from getting
    // narrower; the height keeps room for one line.
    if (m_fit == Fit::wrap)
        return QSize(0, int(std::ceil(lineHeightPx(resolvedFont()))));
    return QSize(0, sizeHint().height());
}

int DezText::heightForWidth(int width) const
{
    const QFont font = resolvedFont();
    const double line = lineHeightPx(font);
    // An empty text still takes one line, so a label does not collapse while it waits for its
    // text.
    if (m_fit != Fit::wrap || m_text.isEmpty())
        return int(std::ceil(line));
    measuring(font, line);
    for (const auto &[known, height] : std::as_const(m_measures.heights)) {
        if (known == width)
            return height;
    }
    // A few widths: the layouts of a resize ask the old width and the new one in turn.
    constexpr qsizetype kWidthsKept = 4;
    const QString key = measureKey(u'h', m_measures.fontKey, line, m_maxLines, width, m_text);
    if (const std::optional<int> shared = sharedMeasures().find(key)) {
        // New widths go in front and the fifth pushes out the one added first; a hit does not move
        // its entry.
        m_measures.heights.prepend({width, *shared});
        if (m_measures.heights.size() > kWidthsKept)
            m_measures.heights.removeLast();
        return *shared;
    }
    QTextLayout layout(layoutText(), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (;;) {
        QTextLine l = layout.createLine();
        if (!l.isValid())
            break;
        // The width must be set before the next createLine(), which starts where this line ended.
        l.setLineWidth(width);
        ++lines;
        if (m_maxLines > 0 && lines == m_maxLines)
            break;
    }
    layout.endLayout();
    // Three lines of 18.2 make 54.6, which is rounded up to 55 so that the last line is not
    // clipped.
    const int height = int(std::ceil(std::max(1, lines) * line));
    sharedMeasures().keep(key, height);
    m_measures.heights.prepend({width, height});
    if (m_measures.heights.size() > kWidthsKept)
        m_measures.heights.removeLast();
    return height;
}

void DezText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = resolvedFont();
    painter.setFont(font);
    painter.setPen(resolvedColour());
    const QFontMetricsF metrics(font);
    const double line = lineHeightPx(font);
    // Half of what the line height adds to the font goes above the glyphs: a line of 20 with a
    // font height of 16 gives 2. It is negative when the line is the tighter of the two.
    const double leading = (line - metrics.height()) / 2;
    const QRectF area = rect();

    // A paint may come before any size was asked for or after the theme changed, and both the
    // elided text and the key below rely on current measures.
    measuring(font, line);
    if (m_fit == Fit::elide) {
        // Cutting the text shapes it: once per width, not at every paint.
        if (!m_measures.elided || m_measures.elided->first != width())
            m_measures.elided.emplace(width(), metrics.elidedText(m_text, Qt::ElideRight, area.width()));
        painter.drawText(area, int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_measures.elided->second);
        return;
    }
    if (m_fit == Fit::shrink) {
        const double natural = metrics.horizontalAdvance(m_text);
        // The text is scaled down but not up. At 200 wide in 150 the scale is 0.75, and a line of
        // 20 becomes 15, so in an area 20 high it starts 2.5 down. An empty text has width 0 and
        // keeps the scale of 1.
        const double scale = natural > area.width() && natural > 0 ? area.width() / natural : 1.0;
        painter.save();
        const double drawnWidth = natural * scale;
        double x = 0;
        if (m_alignment & Qt::AlignRight)
            x = area.width() - drawnWidth;
        else if (m_alignment & Qt::AlignHCenter)
            x = (area.width() - drawnWidth) / 2;
        const double h = line * scale;
        painter.translate(x, (area.height() - h) / 2);
        painter.scale(scale, scale);
        // Coordinates here are those before scaling, hence the natural width; the extra 1 leaves
        // room for rounding.
        painter.drawText(QRectF(0, 0, natural + 1, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
        painter.restore();
        return;
    }
    if (m_ellipsis && m_maxLines > 0) {
        const int flags = int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
        double top = 0;
        for (const QString &shown : shownLines()) {
            // A wrapped line can end with the space or separator it broke at, which would shift
            // centred or right-aligned text.
            painter.drawText(QRectF(0, top, area.width(), line), flags, shown.trimmed());
            top += line;
        }
        return;
    }
    // The laid-out text is kept for the next paint of this text, or of a text alike in a screen
    // built again: shaping is most of what painting a text costs.
    const QString key = measureKey(u'p', m_measures.fontKey, line, m_maxLines, int(area.width()), m_text) + u'|'
        + QString::number(int(m_alignment & Qt::AlignHorizontal_Mask));
    const bool keep = key.size() <= kLongestSharedKey;
    std::unique_ptr<QTextLayout> unkept;
    QTextLayout *layout = keep ? paintedLayouts().object(key) : nullptr;
    if (!layout) {
        // A layout with a short key is handed to the cache once it is finished; one with a long
        // key belongs to unkept and is deleted when this paint ends.
        layout = new QTextLayout(layoutText(), font);
        if (!keep)
            unkept.reset(layout);
        // Without it the layout drops its glyphs at endLayout() and shapes the text again at every draw.
        layout->setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
        layout->setTextOption(option);
        layout->beginLayout();
        double y = leading;
        int lines = 0;
        for (;;) {
            QTextLine l = layout->createLine();
            if (!l.isValid())
                break;
            l.setLineWidth(area.width());
            l.setPosition(QPointF(0, y));
            // Rows advance by the same line height that heightForWidth() multiplies, so the drawn
            // block matches the reserved height.
            y += line;
            ++lines;
            if (m_maxLines > 0 && lines == m_maxLines)
                break;
        }
        layout->endLayout();
        // The key's length is at most 2048, far below the cache's limit. That matters because
        // QCache deletes at once an object that costs more than the limit, and the layout is still
        // drawn below.
        if (keep)
            paintedLayouts().insert(key, layout, key.size());
    }
    layout->draw(&painter, QPointF(0, 0));
}

void DezText::changeEvent(QEvent *event)
{
    // The theme is looked up from the widget, so a new palette or parent can change the font as
    // well as the colour, and the measures go too.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        changed();
    QWidget::changeEvent(event);
}

QString glyphText(char32_t codePoint)
{
    // A code point above 0xFFFF becomes two UTF-16 units, which a plain QChar could not hold.
    return QString::fromUcs4(&codePoint, 1);
}

void paintGlyph(QPainter &painter, const QRectF &rect, char32_t codePoint, double size, QColor colour, IconFont font)
{
    // Font and pen are put back afterwards, so a caller can go on painting with its own.
    painter.save();
    painter.setFont(font == IconFont::lucide ? lucideFont(size) : materialIconsFont(size));
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, glyphText(codePoint));
    painter.restore();
}

DezIcon::DezIcon(char32_t codePoint, double size, IconFont font, QWidget *parent)
    : QWidget(parent)
    , m_codePoint(codePoint)
    , m_size(size)
    , m_font(font)
{
    // The size is fixed once here; the setters below change the glyph or its colour and need only
    // a repaint.
    setFixedSize(sizeHint());
}

void DezIcon::setCodePoint(char32_t codePoint) { m_codePoint = codePoint; update(); }
void DezIcon::setColour(QColor colour, bool toned) { m_colour = colour; m_toned = toned; update(); }
void DezIcon::clearColour() { m_colour.reset(); update(); }
void DezIcon::setMuted(bool muted) { m_muted = muted; update(); }

QColor DezIcon::resolvedColour() const
{
    const DezTheme &theme = dezThemeOf(this);
    // A colour set by hand wins over muting, which chooses between the theme's two text colours.
    if (m_colour)
        return m_toned ? dezTone(theme.dark, *m_colour) : *m_colour;
    return m_muted ? theme.mutedColour() : theme.textColour();
}

QSize DezIcon::sizeHint() const
{
    // Rounded up to whole pixels: a size of 17.5 takes a square of 18.
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void DezIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlyph(painter, rect(), m_codePoint, m_size, resolvedColour(), m_font);
}

} // namespace dez

#include "moc_dez_text.cpp"
