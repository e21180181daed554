/*
 * Shows a feed text whose mentions and post links are coloured and can be tapped, shortened with
 * an ellipsis when a line limit is set. Painting, hit testing and shownAt each build a fresh
 * layout through lay() from the same text, spans, style and limit, so a tap is matched against the
 * same lines that were drawn. Heights take the cheaper path through layLines() and are remembered
 * by width. Taps are passed to the post or mention handler, if one is set.
 */
#include "kelvaro_workspace/ui/feed/feed_words_view.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace dez {

namespace {

// The text laid out to a width, with the live runs in their own format; `shown` is what the
// lines hold.
struct Laid {
    // Owning the layout makes this type movable but not copyable. Any QTextLine taken from it is
    // valid only while the layout lives.
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
    QString shown;
    QList<FeedSpan> spans;
};

QList<QTextLayout::FormatRange> spanFormats(const QList<FeedSpan> &spans, const QColor &accent)
{
    QList<QTextLayout::FormatRange> formats;
    for (const FeedSpan &span : spans) {
        QTextLayout::FormatRange range;
        // Spans are half open: from 5 to 9 becomes start 5 and length 4.
        range.start = int(span.from);
        range.length = int(span.to - span.from);
        range.format.setForeground(accent);
        // The heavier weight widens the text, so spans matter for measuring too, even where the
        // colour does not.
        range.format.setFontWeight(QFont::DemiBold);
        formats.append(range);
    }
    return formats;
}

// Lays the text out in at most `lineLimit` lines (0 for all); true when some text was left over.
bool layLines(Laid &laid, const QString &text, const QList<FeedSpan> &spans, const TextStyle &style, const QColor &accent,
              int width, int lineLimit)
{
    laid.layout = std::make_unique<QTextLayout>(text, style.font());
    QTextOption option;
    // Breaking inside a word is the last resort; it keeps a long unbroken word from running past
    // the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->setFormats(spanFormats(spans, accent));
    // The style's line height is a factor of the font size; 0 or less means the font's own line
    // height is used.
    const qreal lineHeight = style.lineHeight > 0 ? style.lineHeight * style.size : 0;
    laid.height = 0;
    laid.layout->beginLayout();
    int lines = 0;
    bool over = false;
    while (true) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid())
            break;
        // Checked only after a further line proved to exist, so a text that fills exactly the
        // allowed lines does not count as left over.
        if (lineLimit > 0 && lines == lineLimit) {
            over = true;
            break;
        }
        // A width of zero or less is raised to 1, so a widget without a size yet can still be laid
        // out.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, laid.height));
        laid.height += lineHeight > 0 ? std::max(lineHeight, line.height()) : line.height();
        ++lines;
    }
    laid.layout->endLayout();
    laid.shown = text;
    laid.spans = spans;
    if (over && lines > 0) {
        const QTextLine last = laid.layout->lineAt(lines - 1);
        laid.shown = text.left(last.textStart() + last.textLength());
    }
    return over;
}

// The text kept to `keep` characters, without the blanks it ends in, and an ellipsis; the runs
// are cut with it, so what is left of a run keeps its colour.
std::pair<QString, QList<FeedSpan>> cutText(const QString &text, const QList<FeedSpan> &spans, qsizetype keep)
{
    QString kept = text.left(keep);
    // Keeping 6 characters of "Hello world" leaves "Hello " and, after this loop, "Hello" followed
    // directly by the ellipsis.
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    QList<FeedSpan> cut;
    for (FeedSpan span : spans) {
        // With 7 characters kept, a span from 7 to 12 is dropped and one from 4 to 10 becomes 4 to
        // 7. The ellipsis itself is never part of a span.
        if (span.from >= kept.size())
            continue;
        span.to = std::min(span.to, kept.size());
        cut.append(span);
    }
    return {kept + u'\u2026', cut};
}

Laid lay(const QString &text, const QList<FeedSpan> &spans, const TextStyle &style, const QColor &accent, int width,
         int lineLimit)
{
    Laid laid;
    if (!layLines(laid, text, spans, style, accent, width, lineLimit) || laid.layout->lineCount() == 0)
        return laid;
    // Text is left over: the last allowed line is laid again with as much of it as still fits
    // beside an ellipsis.
    const QTextLine last = laid.layout->lineAt(laid.layout->lineCount() - 1);
    const qsizetype start = last.textStart();
    qsizetype low = 0;
    qsizetype high = last.textLength();
    std::optional<Laid> best;
    // Binary search for the longest cut that fits. If high is 8, it tries 4; if that fits, it
    // tries 6; if that is too long, it ends with 5. Each try is a full layout, so the search keeps
    // their number small.
    while (low <= high) {
        const qsizetype keep = (low + high) / 2;
        const auto [cut, cutSpans] = cutText(text, spans, start + keep);
        Laid tried;
        if (layLines(tried, cut, cutSpans, style, accent, width, lineLimit)) {
            high = keep - 1;
        } else {
            // The latest fit is also the longest so far, because low only moves up after a fit.
            best = std::move(tried);
            low = keep + 1;
        }
    }
    if (best)
        return std::move(*best);
    // Not even the ellipsis fits beside the line's start: it ends the line before.
    const auto [cut, cutSpans] = cutText(text, spans, start);
    layLines(laid, cut, cutSpans, style, accent, width, lineLimit);
    return laid;
}

// The height alone does not need the ellipsis: the lines are as many.
qreal layHeight(const QString &text, const QList<FeedSpan> &spans, const TextStyle &style, int width, int lineLimit)
{
    // The colour is left invalid as it does not change the height, but the spans are still needed
    // for their weight.
    Laid laid;
    layLines(laid, text, spans, style, QColor(), width, lineLimit);
    return laid.height;
}

} // namespace

// The spans are computed from the members, since the parameters have already been moved from.
// Members are initialised in the order of their declaration, so m_text and m_mentions have to be
// declared before m_spans.
FeedWords::FeedWords(QString text, QList<FeedMention> mentions, TextStyle style, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_mentions(std::move(mentions))
    , m_spans(feedSpans(m_text, m_mentions))
    , m_style(style)
{
    setObjectName(QStringLiteral("feed-words"));
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FeedWords::setLineLimit(int lines)
{
    // A negative limit becomes 0, which means all lines. The remembered heights belong to the old
    // limit and must go before updateGeometry() makes layouts ask again.
    m_lineLimit = std::max(0, lines);
    m_heights.clear();
    updateGeometry();
    update();
}

// A span with a post is a post link, any other is a mention; either can be tapped only while its
// handler is set.
bool FeedWords::tappable(const FeedSpan &span) const
{
    return span.post.isEmpty() ? bool(m_openMention) : bool(m_openPost);
}

int FeedWords::heightForWidth(int width) const
{
    // Layouts ask for the same few widths repeatedly, so the last four computed are kept, newest
    // first. The width is the only key: anything else that changes the height must clear the list.
    for (const auto &[known, height] : std::as_const(m_heights)) {
        if (known == width)
            return height;
    }
    const int height = int(std::ceil(layHeight(m_text, m_spans, m_style, width, m_lineLimit)));
    m_heights.prepend({width, height});
    if (m_heights.size() > 4)
        m_heights.removeLast();
    return height;
}

QSize FeedWords::sizeHint() const
{
    // The one-line width does not depend on the line limit, so it is measured once and kept. A
    // text 200 wide asks for 201, one 900 wide asks for 480 and the height it wraps to.
    if (!m_natural)
        m_natural = int(std::ceil(QFontMetricsF(m_style.font()).horizontalAdvance(m_text)));
    const int width = std::min(480, *m_natural + 1);
    return QSize(width, heightForWidth(width));
}

QSize FeedWords::minimumSizeHint() const
{
    return QSize(40, int(std::ceil(QFontMetricsF(m_style.font()).height())));
}

std::optional<FeedSpan> FeedWords::spanAt(const QPoint &point) const
{
    const Laid laid = lay(m_text, m_spans, m_style, QColor(), width(), m_lineLimit);
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
        const QTextLine line = laid.layout->lineAt(i);
        if (!line.rect().contains(QPointF(point)))
            continue;
        // Right of the text, xToCursor would still give a position at the line's end, and a span
        // ending there would react to taps on empty space.
        if (point.x() > line.naturalTextWidth())
            return std::nullopt;
        // CursorOnCharacter gives the character under the point rather than the nearest gap
        // between two, which suits the half-open test below.
        const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const FeedSpan &span : laid.spans) {
            if (at >= span.from && at < span.to)
                return span;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void FeedWords::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The pen colours the plain text; the spans carry their own foreground, set while laying out.
    painter.setPen(feedColour(this, FeedTone::ink));
    const Laid laid = lay(m_text, m_spans, m_style, feedColour(this, FeedTone::accent), width(), m_lineLimit);
    laid.layout->draw(&painter, QPointF(0, 0));
}

// Gives the text and spans as they would appear at any width, without painting or resizing the
// widget.
FeedWordsShown FeedWords::shownAt(int width) const
{
    const Laid laid = lay(m_text, m_spans, m_style, QColor(), width, m_lineLimit);
    return {laid.shown, laid.spans};
}

void FeedWords::mouseMoveEvent(QMouseEvent *event)
{
    // Each move lays the text out again through spanAt(), so the cost grows with the text.
    const auto span = spanAt(event->position().toPoint());
    if (span && tappable(*span))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void FeedWords::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void FeedWords::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button looks for a span. A release that meets no span, or one without a
    // handler, goes to the base class, which ignores it so that a parent can react.
    const auto span = event->button() == Qt::LeftButton ? spanAt(event->position().toPoint()) : std::nullopt;
    if (span && !span->post.isEmpty() && m_openPost)
        m_openPost(span->post);
    else if (span && span->post.isEmpty() && m_openMention)
        m_openMention(span->trader);
    else
        QWidget::mouseReleaseEvent(event);
}

} // namespace dez

#include "moc_feed_words_view.cpp"
