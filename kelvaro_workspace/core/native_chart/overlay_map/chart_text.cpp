#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <QThread>

#include <cmath>

namespace dez {

QFont ChartText::font(double size, int weight, const QString &family)
{
    // Thousands of labels ask for the same few fonts on every frame: each is made once per thread
    // (and shares its data with the kept layouts' keys, which then compare at once), until the
    // application's font changes.
    struct Made {
        int pixels = 0;
        int weight = 0;
        QString family;
        QFont font;
    };
    thread_local QFont application;
    thread_local QList<Made> made;
    const QFont current;
    if (!(current == application)) {
        made.clear();
        application = current;
    }
    const int pixels = std::max(1, int(std::lround(size)));
    for (const Made &m : std::as_const(made)) {
        if (m.pixels == pixels && m.weight == weight && m.family == family)
            return m.font;
    }
    QFont f;
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    if (made.size() >= 64)
        made.clear();
    made.append(Made{pixels, weight, family, f});
    return f;
}

// Shaping a text costs most of drawing it, and a chart draws the same labels on every frame. The
// glyphs belong to the thread's own font engines, so only the thread that laid the text out uses
// them; they are shaped in the direction of the first painter that draws them, and used on
// painters of that direction that are moved by whole device pixels at most, where they land as
// the painter's own text does (a scaled painter shapes text for its scale).
struct ChartTextGlyphs {
    struct Line {
        QList<QGlyphRun> runs;
        double baseline = 0; // of the line's own layout
    };
    QThread *thread = QThread::currentThread();
    bool made = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QList<Line> lines;
};

namespace {
// A chart lays out the same few thousand labels again for every new frame and view: each text
// and style is laid out once per thread and kept until the cache fills, when it starts again.
struct KeptLayout {
    QStringList lines;
    QSizeF size;
    double lineSpacing = 0;
    double ascent = 0;
    double fontHeight = 0;
    std::shared_ptr<ChartTextGlyphs> glyphs;
};
constexpr qsizetype kMostKeptLayouts = 8192;

// The font itself is part of the key: a changed application font lays the texts out again.
struct LayoutKey {
    QString text;
    QFont font;
    double size = 0;
    double lineHeight = 0;
    double wrapWidth = 0;
    int maxLines = 0;
    bool ellipsis = false;
    bool operator==(const LayoutKey &) const = default;
};

size_t qHash(const LayoutKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.size, key.lineHeight, key.wrapWidth, key.maxLines, key.ellipsis);
}

QHash<LayoutKey, KeptLayout> &keptLayouts()
{
    thread_local QHash<LayoutKey, KeptLayout> kept;
    return kept;
}
} // namespace

ChartText::ChartText(QString text, const QColor &colour, Style style, double wrapWidth)
    : m_text(std::move(text))
    , m_colour(colour)
    , m_style(style)
    , m_font(font(style.size, style.weight, style.family))
{
    QHash<LayoutKey, KeptLayout> &kept = keptLayouts();
    const LayoutKey key{m_text, m_font, m_style.size, m_style.lineHeight, wrapWidth, m_style.maxLines, m_style.ellipsis};
    if (const auto found = kept.constFind(key); found != kept.cend()) {
        m_lines = found->lines;
        m_size = found->size;
        m_lineSpacing = found->lineSpacing;
        m_ascent = found->ascent;
        m_fontHeight = found->fontHeight;
        m_glyphs = found->glyphs;
        return;
    }
    layOut(wrapWidth);
    m_glyphs = std::make_shared<ChartTextGlyphs>();
    if (kept.size() >= kMostKeptLayouts)
        kept.clear();
    kept.insert(key, KeptLayout{m_lines, m_size, m_lineSpacing, m_ascent, m_fontHeight, m_glyphs});
}

void ChartText::layOut(double wrapWidth)
{
    const Style &style = m_style;
    const QFontMetricsF metrics(m_font);
    m_ascent = metrics.ascent();
    m_fontHeight = metrics.height();
    m_lineSpacing = style.lineHeight > 0 ? style.lineHeight * style.size : metrics.lineSpacing();
    const double limit = wrapWidth > 0 ? wrapWidth : 1e9;
    if (style.ellipsis) {
        // One line, cut with "…" where it would pass the limit.
        m_lines.append(metrics.elidedText(m_text, Qt::ElideRight, limit));
        m_size = QSizeF(std::min(metrics.horizontalAdvance(m_lines.last()), limit), m_lineSpacing);
        return;
    }
    // A line break in the text starts a new line, as in the toolkit's paragraphs.
    QString flowing = m_text;
    flowing.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flowing, m_font);
    QTextOption option;
    option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && m_lines.size() < std::max(style.maxLines, 1);
         line = layout.createLine()) {
        line.setLineWidth(limit);
        m_lines.append(flowing.mid(line.textStart(), line.textLength()).trimmed());
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    m_size = QSizeF(std::min(widest, limit), m_lineSpacing * double(m_lines.size()));
}

bool ChartText::drawsKeptGlyphs(const QPainter &canvas) const
{
    // Other engines (a picture, a printer, a recording) are given the words.
    const QPaintEngine *engine = canvas.paintEngine();
    return m_glyphs && m_glyphs->thread == QThread::currentThread() && engine && engine->type() == QPaintEngine::Raster
        && canvas.deviceTransform().type() <= QTransform::TxTranslate
        && (!m_glyphs->made || m_glyphs->direction == canvas.layoutDirection());
}

void ChartText::paint(QPainter &canvas, QPointF topLeft) const
{
    if (m_lines.isEmpty())
        return;
    // Each line sits in a box of the line spacing, its glyphs centred as the toolkit's text does.
    const double lead = (m_lineSpacing - m_fontHeight) / 2;
    const auto baseline = [&](qsizetype i) { return topLeft + QPointF(0, lead + m_ascent + m_lineSpacing * double(i)); };
    canvas.save();
    canvas.setFont(m_font);
    canvas.setPen(m_colour);
    if (drawsKeptGlyphs(canvas)) {
        if (!m_glyphs->made) {
            // Each line alone, as the painter shapes the words it is given.
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setTextDirection(canvas.layoutDirection());
            for (const QString &line : std::as_const(m_lines)) {
                QTextLayout layout(line, m_font);
                layout.setTextOption(option);
                layout.beginLayout();
                QTextLine laid = layout.createLine();
                if (laid.isValid())
                    laid.setLineWidth(1e9);
                layout.endLayout();
                m_glyphs->lines.append(ChartTextGlyphs::Line{layout.glyphRuns(), laid.isValid() ? laid.ascent() : 0});
            }
            m_glyphs->direction = canvas.layoutDirection();
            m_glyphs->made = true;
        }
        for (qsizetype i = 0; i < m_glyphs->lines.size(); ++i) {
            const ChartTextGlyphs::Line &line = m_glyphs->lines.at(i);
            for (const QGlyphRun &run : line.runs)
                canvas.drawGlyphRun(baseline(i) - QPointF(0, line.baseline), run);
        }
    } else {
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            canvas.drawText(baseline(i), m_lines.at(i));
    }
    canvas.restore();
}

} // namespace dez
