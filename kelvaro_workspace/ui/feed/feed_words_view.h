#pragma once

#include "kelvaro_workspace/core/feed/feed_words.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

// What the words show at a width: the text as far as the line limit lets it, and its live runs.
struct FeedWordsShown {
    QString text;
    QList<FeedSpan> spans;
};

// The text of a post or a reply with its live runs: each mention of a member and each post link
// is drawn in the accent blue, semi-bold, and opens the member or the post when clicked, as far
// as an opener is given. A run without an opener stays highlighted but does nothing.
class FeedWords : public QWidget {
    Q_OBJECT
public:
    using Opener = std::function<void(const QString &id)>;

    FeedWords(QString text, QList<FeedMention> mentions, TextStyle style, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    const QList<FeedSpan> &spans() const { return m_spans; }
    // 0 shows every line; otherwise the lines after the limit are left out.
    void setLineLimit(int lines);
    void setMentionOpener(Opener opener) { m_openMention = std::move(opener); }
    void setPostOpener(Opener opener) { m_openPost = std::move(opener); }
    FeedWordsShown shownAt(int width) const;
    // The live run under a point of the view, when there is one.
    std::optional<FeedSpan> spanAt(const QPoint &point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool tappable(const FeedSpan &span) const;

    QString m_text;
    QList<FeedMention> m_mentions;
    QList<FeedSpan> m_spans;
    TextStyle m_style;
    int m_lineLimit = 0;
    Opener m_openMention;
    Opener m_openPost;
    // Heights by width, the latest first: a layout pass asks the same widths over and over.
    mutable QList<std::pair<int, int>> m_heights;
    // The width of the whole text on one line, which shapes all of it.
    mutable std::optional<int> m_natural;
};

} // namespace dez
