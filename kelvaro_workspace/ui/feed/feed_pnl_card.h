#pragma once

#include "kelvaro_workspace/core/feed/feed_pnl.h"
#include "kelvaro_workspace/core/feed/feed_text.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace dez {

class FeedSplitBar;

// The win-rate ring: a full circle in the line colour, then the won share clockwise from the top.
void paintFeedPnlRing(QPainter &painter, const QRectF &area, double fraction, QColor line, QColor win);

// The card of a verified profit-and-loss summary.
class FeedPnlCard : public QWidget {
    Q_OBJECT
public:
    explicit FeedPnlCard(FeedPnl pnl, QWidget *parent = nullptr);

    const FeedPnl &pnl() const { return m_pnl; }
    FeedTone tone() const;
    FeedSplitBar *split() const { return m_split; }
    // The ring, or none when there is no win rate to show.
    QWidget *ring() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FeedPnl m_pnl;
    FeedSplitBar *m_split;
    QWidget *m_ring = nullptr;
};

} // namespace dez
