#pragma once

#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/core/feed/feed_trade_card.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QPainter;
class QTimer;
class QVariantAnimation;

namespace dez {

class DezText;

// The colours of the stop-to-target track.
struct FeedTrackColours {
    QColor card, win, loss, line, surface;
};
// The track over an area: faint loss and win halves split at the entry, the progress from the
// entry to the last price, the entry tick and the marker of the last price.
void paintFeedTradeTrack(QPainter &painter, const QRectF &area, const FeedTradeTrack &track, const FeedTrackColours &colours);

// The verification lines under a card's divider, side by side while they fit.
struct FeedSealLine {
    char32_t icon;
    QString text;
    FeedTone tone;
    bool strong = false;
};
QWidget *feedSealSection(const QList<FeedSealLine> &lines, QWidget *parent);
// The frame of a verified card: tinted and bordered with the card tone, rounded by kFeedCardRadius.
inline constexpr double kFeedCardRadius = 14;
void paintFeedCardFrame(QPainter &painter, const QRectF &area, QColor tone);
// A head band whose top corners follow the card's rounded frame.
void clipFeedCardBand(QPainter &painter, const QRectF &band);

// The blinking dot of a live band.
class FeedLivePulse : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1100;
    explicit FeedLivePulse(FeedTone tone, QWidget *parent = nullptr);

    bool halo() const { return m_halo; }
    bool ticking() const;
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    FeedTone m_tone;
    bool m_halo = true;
    double m_haloOpacity = 0.32;
    QTimer *m_timer = nullptr;
    QVariantAnimation *m_fade;
};

// The card of a broker-verified trade: live or result band, market, figures, the track of an
// open trade and the verification lines.
class FeedVerifiedTrade : public QWidget {
    Q_OBJECT
public:
    explicit FeedVerifiedTrade(FeedTrade trade, QWidget *parent = nullptr);

    const FeedTrade &trade() const { return m_trade; }
    FeedTone tone() const { return m_tone; }
    int cellsPerRow() const { return m_perRow; }
    QList<DezText *> cellValues() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrangeCells();

    FeedTrade m_trade;
    FeedTone m_tone;
    QList<FeedTradeCell> m_cells;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    int m_perRow = 0;
    QWidget *m_watchedWindow = nullptr;
};

// One line of a trade: side chip, title, subtitle (tappable when it has an action), trailing figure.
class FeedTradeLine : public QWidget {
    Q_OBJECT
public:
    struct Input {
        bool buy = true;
        QString title;
        QString subtitle;
        std::optional<QString> trailing;
        std::optional<QColor> trailingColour;
        std::function<void()> onSubtitle;
        QString subtitleKey;
    };
    explicit FeedTradeLine(Input input, QWidget *parent = nullptr);
};

} // namespace dez
