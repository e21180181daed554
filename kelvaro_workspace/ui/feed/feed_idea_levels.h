#pragma once

#include "kelvaro_workspace/core/feed/feed_idea.h"

#include <QWidget>

#include <functional>

class QBoxLayout;

namespace dez {

class DezText;
class FeedSplitBar;

// A trade idea's side, levels, risk-to-reward ratio and the stop-to-target bar.
class FeedIdeaLevels : public QWidget {
    Q_OBJECT
public:
    explicit FeedIdeaLevels(FeedIdea idea, QWidget *parent = nullptr);
    const FeedIdea &idea() const { return m_idea; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FeedIdea m_idea;
};

// The bullish and bearish vote buttons of a trade idea and the summary of its votes.
class FeedSentiment : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowWidth = 420;
    FeedSentiment(qint64 bulls, qint64 bears, const QString &myVote, std::function<void(const QString &side)> onVote,
                  QWidget *parent = nullptr);

    QWidget *button(const QString &side) const;
    DezText *summary() const { return m_summary; }
    FeedSplitBar *bar() const { return m_bar; }
    // One row at 420 pixels or more, else the buttons above the summary.
    bool inOneRow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    QBoxLayout *m_layout;
    QBoxLayout *m_buttons;
    QWidget *m_bull;
    QWidget *m_bear;
    QWidget *m_summaryBox;
    DezText *m_summary;
    FeedSplitBar *m_bar = nullptr;
};

} // namespace dez
