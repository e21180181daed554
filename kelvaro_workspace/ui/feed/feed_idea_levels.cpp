/*
 * Shows the levels of a trade idea as a tinted card, and the bull and bear votes as two buttons
 * with a summary and a split bar. Both widgets build their children once, in the constructor, from
 * the values they are given. A click on a vote button only passes its side to the callback; the
 * counts and the chosen look stay as built. The vote widget also picks between a row and a stack
 * by its width, once at construction and again on every resize.
 */
#include "kelvaro_workspace/ui/feed/feed_idea_levels.h"

#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace dez {

namespace {

// The column belongs to the given parent and owns its two texts; the caller still has to add it to
// a layout.
QWidget *ideaLevelColumn(const QString &label, double price, FeedTone tone, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(1);
    auto *name = new DezText(label, TextStyle{11, 500}, column);
    setFeedTone(name, FeedTone::muted);
    auto *value = new DezText(feedPrice(price), TextStyle{13, 700}, column);
    // Lets a long price be shortened when three columns share a narrow card.
    value->setFit(DezText::Fit::elide);
    setFeedTone(value, tone);
    box->addWidget(name);
    box->addWidget(value);
    return column;
}

// One vote button: the side's icon and its label with the count.
class FeedVoteButton : public QWidget {
public:
    // Any side other than "bull" gets the bear icon, label and loss tone, while the side string
    // itself is kept unchanged for the object name and the callback.
    FeedVoteButton(const QString &side, qint64 count, bool chosen, std::function<void(const QString &)> onVote, QWidget *parent)
        : QWidget(parent)
        , m_tone(side == u"bull" ? FeedTone::win : FeedTone::loss)
        , m_chosen(chosen)
        , m_side(side)
        , m_onVote(std::move(onVote))
    {
        setObjectName(QStringLiteral("feed-vote-") + side);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 12, 6);
        row->setSpacing(6);
        auto *icon = new DezIcon(side == u"bull" ? feedglyph::bull : feedglyph::bear, 15, IconFont::material, this);
        setFeedTone(icon, m_tone);
        m_text = new DezText((side == u"bull" ? QStringLiteral("Bullish ") : QStringLiteral("Bearish ")) + QString::number(count),
                             TextStyle{12.5, 600}, this);
        m_text->setFit(DezText::Fit::elide);
        // Together with eliding, this lets the label shrink, so the button can become narrower
        // than its full text when the widgets are stacked.
        m_text->setMinimumWidth(0);
        // The icon keeps the side's tone either way; the label takes it only for the reader's own
        // vote.
        setFeedTone(m_text, m_chosen ? m_tone : FeedTone::ink);
        row->addWidget(icon);
        row->addWidget(m_text, 1);
        // The parameter has been moved from by now, so the member is what must be tested. Without
        // a callback the button keeps the ordinary cursor and ignores clicks.
        if (m_onVote)
            setCursor(Qt::PointingHandCursor);
    }

    bool chosen() const { return m_chosen; }
    DezText *text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The one-pixel pen is centred on the path, so half a pixel of inset keeps the border on
        // whole pixels inside the widget: at width 100 the path runs from 0.5 to 99.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor tone = feedColour(this, m_tone);
        p.setPen(QPen(m_chosen ? tone : feedColour(this, FeedTone::line), 1));
        p.setBrush(m_chosen ? withOpacity(tone, 0.12) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 9, 9);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The vote counts on release and only while the pointer is still over the button, so
        // dragging off before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onVote)
            m_onVote(m_side);
    }

private:
    FeedTone m_tone;
    bool m_chosen;
    QString m_side;
    std::function<void(const QString &)> m_onVote;
    DezText *m_text;
};

} // namespace

FeedIdeaLevels::FeedIdeaLevels(FeedIdea idea, QWidget *parent)
    : QWidget(parent)
    , m_idea(std::move(idea))
{
    setObjectName(QStringLiteral("feed-idea-levels"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum); // as tall as its content, in any list
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 12);
    box->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new FeedSideChip(m_idea.isLong ? feedglyph::longSide : feedglyph::shortSide,
                                     m_idea.isLong ? QStringLiteral("LONG") : QStringLiteral("SHORT"),
                                     m_idea.isLong ? FeedTone::win : FeedTone::loss, false, this));
    // An idea without a timeframe gets no text at all, so the header has no empty gap there.
    if (!m_idea.timeframe.isEmpty()) {
        auto *timeframe = new DezText(m_idea.timeframe, TextStyle{12, 600}, this);
        setFeedTone(timeframe, FeedTone::muted);
        timeframe->setFit(DezText::Fit::elide);
        head->addWidget(timeframe);
    }
    auto *ratio = new DezText(m_idea.ratioText(), TextStyle{12, 600}, this);
    ratio->setObjectName(QStringLiteral("feed-idea-ratio"));
    ratio->setFit(DezText::Fit::elide);
    ratio->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ratio->setMinimumWidth(0);
    // The ratio takes all the spare width and aligns right, so it stays at the right edge with or
    // without a timeframe.
    head->addWidget(ratio, 1);
    box->addLayout(head);

    auto *levels = new QHBoxLayout;
    levels->setSpacing(8);
    // Equal stretch of 1 on the three columns shares the width evenly between them.
    levels->addWidget(ideaLevelColumn(QStringLiteral("Entry"), m_idea.entry, FeedTone::ink, this), 1);
    levels->addWidget(ideaLevelColumn(QStringLiteral("Stop"), m_idea.stop, FeedTone::loss, this), 1);
    levels->addWidget(ideaLevelColumn(QStringLiteral("Target"), m_idea.target, FeedTone::win, this), 1);
    box->addLayout(levels);

    // The weights come back as loss first and win second, and they go to the bar in that order
    // with matching tones.
    const auto [loss, win] = m_idea.barWeights();
    auto *bar = new FeedSplitBar({{FeedTone::loss, double(loss)}, {FeedTone::win, double(win)}}, 4, this);
    bar->setObjectName(QStringLiteral("feed-idea-bar"));
    box->addWidget(bar);
}

void FeedIdeaLevels::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is looked up on every paint instead of being stored, and the frame and the much
    // fainter fill both derive from it, so they match the direction chip.
    const QColor tone = feedColour(this, m_idea.isLong ? FeedTone::win : FeedTone::loss);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(tone, 0.35), 1));
    p.setBrush(withOpacity(tone, 0.06));
    p.drawRoundedRect(box, 12, 12);
}

FeedSentiment::FeedSentiment(qint64 bulls, qint64 bears, const QString &myVote,
                             std::function<void(const QString &side)> onVote, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-sentiment"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum); // as tall as its content, in any list
    // Negative counts become 0 before anything uses them, so the buttons, the summary and the bar
    // agree: -3 and 5 are shown as 0 and 5.
    bulls = std::max<qint64>(0, bulls);
    bears = std::max<qint64>(0, bears);
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // Each button keeps its own copy of the callback and reports its own side through it. A myVote
    // that is neither "bull" nor "bear" leaves both unchosen.
    m_bull = new FeedVoteButton(QStringLiteral("bull"), bulls, myVote == u"bull", onVote, this);
    m_bear = new FeedVoteButton(QStringLiteral("bear"), bears, myVote == u"bear", onVote, this);
    m_buttons->addWidget(m_bull);
    m_buttons->addWidget(m_bear);
    m_layout->addLayout(m_buttons);
    m_layout->setAlignment(m_buttons, Qt::AlignTop);

    m_summaryBox = new QWidget(this);
    auto *summary = new QVBoxLayout(m_summaryBox);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(4);
    m_summary = new DezText(feedSentimentSummary(bulls, bears), TextStyle{12, 600}, m_summaryBox);
    m_summary->setObjectName(QStringLiteral("feed-vote-summary"));
    m_summary->setFit(DezText::Fit::elide);
    setFeedTone(m_summary, FeedTone::muted);
    summary->addWidget(m_summary);
    // With no votes there is nothing to split, so only the summary text is added.
    if (bulls + bears > 0) {
        QList<FeedSplitBar::Part> parts;
        // A side with no votes is left out of the parts: 3 bulls and 0 bears give a single win
        // part of weight 3.
        if (bulls > 0)
            parts.append({FeedTone::win, double(bulls)});
        if (bears > 0)
            parts.append({FeedTone::loss, double(bears)});
        m_bar = new FeedSplitBar(parts, 4, m_summaryBox);
        summary->addWidget(m_bar);
    }
    // Keeps the text and the bar at the top when the buttons beside them are taller.
    summary->addStretch();
    m_layout->addWidget(m_summaryBox, 1);
    // Sets a valid arrangement before the first resize; the width is provisional here, and
    // resizeEvent decides again with the real one.
    arrange(width());
}

// Returns null for any side other than "bull" or "bear", so callers must check the result.
QWidget *FeedSentiment::button(const QString &side) const
{
    return side == u"bull" ? m_bull : side == u"bear" ? m_bear : nullptr;
}

bool FeedSentiment::inOneRow() const
{
    // The layout's direction is the only record of the arrangement, so this answer cannot drift
    // from what is shown.
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

void FeedSentiment::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void FeedSentiment::arrange(int width)
{
    const bool row = width >= kRowWidth;
    // Only the outer layout turns: when stacked, the summary moves below the buttons, but the two
    // buttons stay next to each other.
    m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In a row the buttons keep their natural width and the summary gets the rest; when stacked
    // they may grow or shrink with the widget.
    const QSizePolicy::Policy policy = row ? QSizePolicy::Fixed : QSizePolicy::Preferred;
    for (QWidget *button : {m_bull, m_bear}) {
        button->setSizePolicy(policy, QSizePolicy::Fixed);
        // In a row the size hint is also the minimum, so the labels are not squeezed. It must go
        // back to 0 for the stack, or the old minimum would stop the buttons from shrinking.
        button->setMinimumWidth(row ? button->sizeHint().width() : 0);
    }
}

} // namespace dez

#include "moc_feed_idea_levels.cpp"
