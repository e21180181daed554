/*
 * Paints the parts of a story that are drawn and not photographed: a coloured ground with an
 * invented candle chart, the member's text over it, and a mood badge. feedStoryClose gives the
 * curve, feedStoryChart turns it into shapes for a size, and paintFeedStoryGround draws them for
 * both FeedStoryGround and FeedStoryPicture. The chart uses no random or live values, so the same
 * size, style and mood give the same picture, which lets FeedStoryPicture keep a painted copy. A
 * story with media skips this: a child FeedMediaImage fills the widget instead.
 */
#include "kelvaro_workspace/ui/feed/feed_story_faces.h"

#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// The last index also appears as a plain number, as 17.0 in feedStoryClose and as 17 and 17.5 in
// feedStoryChart, so a change here has to be made there too.
constexpr int kCandles = 18;

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, opacity);
}

// The sign is in screen terms, where y grows downwards: a rising market needs a smaller y, hence
// -1 for bull. An empty or unknown mood gives a level chart.
double trend(const QString &mood)
{
    if (mood == u"bull")
        return -1;
    if (mood == u"bear")
        return 1;
    return 0;
}

} // namespace

// The first entry doubles as the fallback in feedStoryStyle. Widgets keep pointers into this list,
// so it must stay unchanged while the program runs.
const QList<FeedStoryStyle> storyGrounds{
    {QStringLiteral("night"), 0xFF0F1B3D, 0xFF1C2F72}, {QStringLiteral("dawn"), 0xFF1D4FC4, 0xFF2F6DF2},
    {QStringLiteral("ember"), 0xFF5F1522, 0xFFB53A4F}, {QStringLiteral("mint"), 0xFF053F3A, 0xFF0A857A},
    {QStringLiteral("gold"), 0xFF5A3D08, 0xFFB27A1C},  {QStringLiteral("ink"), 0xFF0B0D12, 0xFF1D222D},
};

const FeedStoryStyle &feedStoryStyle(const QString &key)
{
    for (const FeedStoryStyle &style : storyGrounds)
        if (style.key == key)
            return style;
    return storyGrounds.constFirst();
}

// Returns a y position, not a price. Two sine waves give the wobble and the mood tilts the whole:
// for bull at height 100, the first close lies 14.4 px lower and the last 14.4 px higher than
// without a mood (0.45 of the amplitude 32). The weights keep each close between about 0.46 and
// 0.98 of the height, leaving the upper part calmer for text.
double feedStoryClose(int i, double height, const QString &mood)
{
    const double amplitude = 0.32 * height;
    const double d = trend(mood);
    return 0.56 * height
        + amplitude * (0.5 + 0.9 * d * (i / 17.0 - 0.5) + 0.16 * std::sin(1.31 * i) + 0.2 * std::sin(0.47 * i + 1.2));
}

FeedStoryChart feedStoryChart(QSizeF size, const QString &mood)
{
    const double w = size.width();
    const double h = size.height();
    const double amplitude = 0.32 * h;
    const double pitch = w / kCandles;
    FeedStoryChart chart;
    for (int k = 1; k <= 5; ++k)
        chart.grid.append(k * h / 6);
    // The sizes scale with the width but have floors, so a small tile still shows them. At width
    // 360 the pitch is 20 and the wick 1.6 px; at width 100 the wick would be 0.44 px and is drawn
    // at 1.
    chart.wickWidth = std::max(0.08 * pitch, 1.0);
    chart.lineWidth = std::max(0.006 * w, 1.5);
    chart.dotRadius = std::max(0.014 * w, 3.0);
    chart.haloRadius = std::max(0.034 * w, 7.0);
    for (int i = 0; i < kCandles; ++i) {
        const double x = (i + 0.5) * pitch;
        const double close = feedStoryClose(i, h, mood);
        // A candle opens at the previous close, so the bodies join up. The first has no
        // predecessor and opens slightly below its close, which makes it a rising one.
        const double open = i == 0 ? close + 0.06 * amplitude : feedStoryClose(i - 1, h, mood);
        const double lo = std::min(open, close);
        const double hi = std::max(open, close);
        FeedStoryCandle candle;
        // Here lo is the upper end on screen, as y grows downwards. The remainders by 3 and 4 vary
        // the wick lengths in a pattern that repeats after 12 candles.
        candle.wick = QLineF(x, lo - (0.05 + 0.025 * (i % 3)) * amplitude, x, hi + (0.04 + 0.02 * (i % 4)) * amplitude);
        // A body is at least 2 px high, so a candle whose open and close nearly meet does not
        // vanish.
        candle.body = QRectF(QPointF(x - 0.28 * pitch, lo), QPointF(x + 0.28 * pitch, std::max(hi, lo + 2)));
        chart.candles.append(candle);
        chart.closes.append(QPointF(x, close));
    }
    chart.last = QPointF(17.5 * pitch, feedStoryClose(17, h, mood));
    return chart;
}

// Draws from back to front in coordinates that start at the area's corner, and restores the
// painter for the caller. The gradient is opaque and fills the whole area; FeedStoryPicture relies
// on that when it paints into a fresh pixmap.
void paintFeedStoryGround(QPainter &painter, const QRectF &area, const FeedStoryStyle &style, const QString &mood)
{
    painter.save();
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = area.size();
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor::fromRgba(style.top));
    fill.setColorAt(1, QColor::fromRgba(style.bottom));
    painter.fillRect(QRectF(QPointF(), size), fill);

    const FeedStoryChart chart = feedStoryChart(size, mood);
    painter.setPen(QPen(white(0.05), 1));
    for (double y : chart.grid)
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    for (const FeedStoryCandle &candle : chart.candles) {
        painter.setPen(QPen(white(0.16), chart.wickWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(candle.wick);
        // Without this the body would also be outlined with the wick's pen, brighter where outline
        // and fill overlap.
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.16));
        painter.drawRoundedRect(candle.body, 1.5, 1.5);
    }
    QPainterPath line;
    line.addPolygon(chart.closes);
    // The candle brush has to go first, or drawPath would fill the area under the open curve.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white(0.5), chart.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPath(line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(1));
    painter.drawEllipse(chart.last, chart.dotRadius, chart.dotRadius);
    // The halo goes over the dot without harm, since faint white on full white stays white.
    painter.setBrush(white(0.18));
    painter.drawEllipse(chart.last, chart.haloRadius, chart.haloRadius);
    painter.restore();
}

// Keeps a pointer to an entry of storyGrounds, which it does not own. An unknown key points to the
// first entry, so the pointer is not null.
FeedStoryGround::FeedStoryGround(const QString &style, const QString &mood, QWidget *parent)
    : QWidget(parent)
    , m_style(&feedStoryStyle(style))
    , m_mood(mood)
{
}

void FeedStoryGround::setGround(const QString &style, const QString &mood)
{
    const FeedStoryStyle *next = &feedStoryStyle(style);
    // Only the colours and the mood change the picture: another key of the same pair does not.
    const bool same = next->top == m_style->top && next->bottom == m_style->bottom && trend(mood) == trend(m_mood);
    m_style = next;
    m_mood = mood;
    if (!same)
        update();
}

void FeedStoryGround::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFeedStoryGround(painter, rect(), *m_style, m_mood);
}

// Whatever is not "bull" is shown as bearish, an empty mood included, so the caller should create
// a badge only for a story that has a mood.
FeedStoryMood::FeedStoryMood(const QString &mood, bool large, QWidget *parent)
    : QWidget(parent)
    , m_bull(mood == u"bull")
    , m_large(large)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor FeedStoryMood::colour() const
{
    return QColor::fromRgba(m_bull ? 0xFF2FD3B5 : 0xFFFF7B8E);
}

QString FeedStoryMood::word() const
{
    return m_bull ? QStringLiteral("Bullish") : QStringLiteral("Bearish");
}

QFont FeedStoryMood::iconFont() const
{
    return materialIconsFont(m_large ? 15 : 11);
}

QFont FeedStoryMood::wordFont() const
{
    return TextStyle{12.5, 700}.font();
}

// The small badge is 23 by 17: an 11 px icon with 6 px at the sides and 3 px above and below.
// paintEvent repeats the icon size, side padding and gap, so the two must change together or the
// word is cut.
QSize FeedStoryMood::sizeHint() const
{
    const double across = m_large ? 10 : 6;
    const double down = m_large ? 5 : 3;
    const double icon = m_large ? 15 : 11;
    double width = icon;
    double height = icon;
    if (m_large) {
        const QFontMetricsF metrics(wordFont());
        width += 6 + metrics.horizontalAdvance(word());
        height = std::max(height, metrics.height());
    }
    return QSize(int(std::ceil(width + 2 * across)), int(std::ceil(height + 2 * down)));
}

void FeedStoryMood::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = m_large ? 10 : 7;
    QColor border = colour();
    border.setAlphaF(0.6);
    painter.setPen(QPen(border, 1));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45));
    // Moved in by half a pixel, so the 1 px border lies wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const double across = m_large ? 10 : 6;
    const double icon = m_large ? 15 : 11;
    painter.setPen(colour());
    painter.setFont(iconFont());
    const QRectF iconBox(across, (height() - icon) / 2, icon, icon);
    // The glyph is a single code point with no terminator after it, so the length 1 has to be
    // given.
    painter.drawText(iconBox, Qt::AlignCenter, QString::fromUcs4(m_bull ? &feedglyph::buy : &feedglyph::sell, 1));
    if (m_large) {
        painter.setFont(wordFont());
        painter.drawText(QRectF(iconBox.right() + 6, 0, width() - iconBox.right() - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         word());
    }
}

// The story must not be null. The body reads m_story because the parameter has been moved from by
// then.
FeedStoryPicture::FeedStoryPicture(DezStore *store, std::shared_ptr<FeedStory> story, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_story(std::move(story))
    , m_compact(compact)
{
    if (m_story->media)
        m_media = new FeedMediaImage(store, *m_story->media, compact, FeedFit::Cover, this);
}

// Counts code points and not UTF-16 units, so an emoji made of a surrogate pair counts once. 59
// characters give 30, 60 give 24 and 140 give 19.
double FeedStoryPicture::takeTextSize(const QString &text, bool compact)
{
    if (compact)
        return 11.5;
    const qsizetype characters = text.toUcs4().size();
    return characters < 60 ? 30 : characters < 140 ? 24 : 19;
}

double FeedStoryPicture::textSize() const
{
    return takeTextSize(m_story->text, m_compact);
}

QFont FeedStoryPicture::textFont() const
{
    return TextStyle{textSize(), 800, m_compact ? 0.0 : -0.3}.font();
}

// Breaks the text into lines once per width and keeps them. The width is the sole key, so the
// story's text is taken as fixed for the life of the widget.
const QList<FeedStoryPicture::Line> &FeedStoryPicture::layOut() const
{
    if (m_media || width() == m_laidWidth)
        return m_lines;
    m_laidWidth = width();
    m_lines.clear();
    ++m_layouts;
    const int most = m_compact ? 4 : 9;
    // At width 360 the full size leaves 360 - 56 = 304 px. The floor of 1 keeps the width positive
    // when the widget is narrower than its margins.
    const double room = std::max(1.0, width() - 2.0 * (m_compact ? 9 : 28));
    QString text = m_story->text;
    // QTextLayout breaks at the line separator and not at a newline. One character replaces one,
    // so positions in the text stay the same.
    text.replace(u'\n', QChar::LineSeparator);
    const QFont font = textFont();
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<Line> &lines = m_lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        if (lines.size() == most - 1) {
            // The last line allowed: the rest of the text, cut where it no longer fits.
            const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, u' ').trimmed();
            const QFontMetricsF metrics(font);
            // A rest that fits comes back unchanged. Its line breaks are spaces by now, so several
            // short lines at the end are joined into one.
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, room);
            lines.append(Line{shown, metrics.horizontalAdvance(shown)});
            break;
        }
        lines.append(Line{text.mid(line.textStart(), line.textLength()).replace(QChar::LineSeparator, u' ').trimmed(),
                          line.naturalTextWidth()});
    }
    layout.endLayout();
    return m_lines;
}

QStringList FeedStoryPicture::lines() const
{
    QStringList texts;
    for (const Line &line : layOut())
        texts.append(line.text);
    return texts;
}

// Puts 37.5% of the free height above the text, or 40% when compact: at height 640 with a block of
// 240, the top is at 150.
double FeedStoryPicture::textTop() const
{
    const double block = layOut().size() * lineHeight();
    return (height() - block) * (m_compact ? 0.40 : 0.375);
}

void FeedStoryPicture::resizeEvent(QResizeEvent *)
{
    if (m_media)
        m_media->setGeometry(rect());
}

void FeedStoryPicture::paintEvent(QPaintEvent *)
{
    if (m_media)
        return;
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    QPainter painter(this);
    // Both values are compared because different sizes can have equal pixels: 200 wide at ratio
    // 1.5 and 300 wide at 1 both give 300.
    if (m_picture.size() == pixels && m_picture.devicePixelRatio() == ratio) {
        painter.drawPixmap(0, 0, m_picture);
        return;
    }
    // A size painted once (a frame of the viewer's opening) is drawn straight; painted again, it
    // is kept, and its repaints copy it.
    if (pixels != m_paintedPixels) {
        m_paintedPixels = pixels;
        paintTake(painter);
        return;
    }
    // The ground covers every pixel: nothing to clear first.
    m_picture = QPixmap(pixels);
    // Set before the painter opens, so paintTake can go on drawing in widget coordinates.
    m_picture.setDevicePixelRatio(ratio);
    QPainter into(&m_picture);
    paintTake(into);
    into.end();
    painter.drawPixmap(0, 0, m_picture);
}

void FeedStoryPicture::paintTake(QPainter &painter) const
{
    ++m_drawn;
    paintFeedStoryGround(painter, rect(), feedStoryStyle(m_story->style), m_story->mood);
    // The reference stays good through textTop(), which calls layOut() again but at the same width
    // and so changes nothing.
    const QList<Line> &lines = layOut();
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const double step = lineHeight();
    double y = textTop();
    for (const Line &line : lines) {
        // drawText at a point takes the baseline, so the font's box is centred in the step first:
        // with step 30, height 24 and ascent 18, the baseline is 21 below y.
        const double baseline = y + (step - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF((width() - line.width) / 2, baseline), line.text);
        y += step;
    }
}

} // namespace dez

#include "moc_feed_story_faces.cpp"
