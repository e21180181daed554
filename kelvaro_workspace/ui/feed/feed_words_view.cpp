#include "kelvaro_workspace/ui/feed/feed_words_view.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace dez {

namespace {

// The text laid out to a width, with the live runs in their own format.
struct Laid {
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
};

Laid lay(const QString &text, const QList<FeedSpan> &spans, const TextStyle &style, const QColor &accent, int width,
         int lineLimit)
{
    Laid laid;
    laid.layout = std::make_unique<QTextLayout>(text, style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const FeedSpan &span : spans) {
        QTextLayout::FormatRange range;
        range.start = int(span.from);
        range.length = int(span.to - span.from);
        range.format.setForeground(accent);
        range.format.setFontWeight(QFont::DemiBold);
        formats.append(range);
    }
    laid.layout->setFormats(formats);
    const qreal lineHeight = style.lineHeight > 0 ? style.lineHeight * style.size : 0;
    laid.layout->beginLayout();
    int lines = 0;
    while (lineLimit <= 0 || lines < lineLimit) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, laid.height));
        laid.height += lineHeight > 0 ? std::max(lineHeight, line.height()) : line.height();
        ++lines;
    }
    laid.layout->endLayout();
    return laid;
}

} // namespace

FeedWords::FeedWords(QString text, QList<FeedMention> mentions, TextStyle style, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_mentions(std::move(mentions))
    , m_spans(feedSpans(m_text, m_mentions))
    , m_style(style)
{
    setObjectName(QStringLiteral("feed-words"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FeedWords::setLineLimit(int lines)
{
    m_lineLimit = std::max(0, lines);
    m_heights.clear();
    updateGeometry();
    update();
}

bool FeedWords::tappable(const FeedSpan &span) const
{
    return span.post.isEmpty() ? bool(m_openMention) : bool(m_openPost);
}

int FeedWords::heightForWidth(int width) const
{
    for (const auto &[known, height] : std::as_const(m_heights)) {
        if (known == width)
            return height;
    }
    const int height = int(std::ceil(lay(m_text, m_spans, m_style, QColor(), width, m_lineLimit).height));
    m_heights.prepend({width, height});
    if (m_heights.size() > 4)
        m_heights.removeLast();
    return height;
}

QSize FeedWords::sizeHint() const
{
    const int width = std::min(480, int(std::ceil(QFontMetricsF(m_style.font()).horizontalAdvance(m_text))) + 1);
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
        if (point.x() > line.naturalTextWidth())
            return std::nullopt;
        const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const FeedSpan &span : m_spans) {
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
    painter.setPen(feedColour(this, FeedTone::ink));
    const Laid laid = lay(m_text, m_spans, m_style, feedColour(this, FeedTone::accent), width(), m_lineLimit);
    laid.layout->draw(&painter, QPointF(0, 0));
}

void FeedWords::mouseMoveEvent(QMouseEvent *event)
{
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
