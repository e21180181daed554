#pragma once

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/core/feed/feed_pulse.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGridLayout;
class QScrollArea;

namespace dez {

using FeedPostAction = std::function<void(const QJsonObject &)>;

// Paints the ring of a live entry: a faint full circle, then a bright arc turned by the phase and
// the clock value.
void paintFeedLiveRing(QPainter &painter, const QRectF &area, QColor colour, double phase, double clockValue);

// The turning ring around a live author's face; it repaints on every tick of its clock.
class FeedLiveRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 50;
    FeedLiveRing(FeedClock *clock, double phase, QWidget *face, QWidget *parent = nullptr);

    double phase() const { return m_phase; }
    FeedClock *clock() const { return m_clock; }
    void setClock(FeedClock *clock);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<FeedClock> m_clock;
    QMetaObject::Connection m_tick;
    double m_phase;
};

// The sideways row of live positions, at most 12, each a chip that opens the post's thread.
class FeedLiveStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostChips = 12;
    static constexpr int kHeight = 60;
    struct Inputs {
        QList<FeedLiveTrade> live;
        FeedPostAction onThread;
        FeedPostAction onAuthor;
        bool badges = false;
        bool keyed = false;
    };
    explicit FeedLiveStrip(Inputs inputs, QWidget *parent = nullptr);
    ~FeedLiveStrip() override;

    FeedClock *clock() const { return m_clock; }
    QList<QWidget *> chips() const { return m_chips; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void runClock();

    FeedClock *m_clock;
    QList<QWidget *> m_chips;
};

// "Live now" and "Verified results" of the loaded posts, side by side on a wide card.
class FeedPulseCard : public GlassCard {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 560;
    static constexpr int kResultsWidth = 236;
    struct Inputs {
        FeedPulse pulse;
        QList<FeedLiveTrade> live;
        FeedPostAction onThread;
        bool badges = false;
        bool keyed = false;
        FeedPostAction onAuthor;
    };
    explicit FeedPulseCard(Inputs inputs, QWidget *parent = nullptr);

    // The page shows the card only when it has something to say.
    static bool worthShowing(const FeedPulse &pulse, const QList<FeedLiveTrade> &live);

    QWidget *liveColumn() const { return m_live; }
    QWidget *resultsColumn() const { return m_results; }
    FeedLiveStrip *strip() const { return m_strip; }
    bool sideBySide() const { return m_side; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool side);

    QWidget *m_live = nullptr;
    QWidget *m_results = nullptr;
    QWidget *m_divider = nullptr;
    FeedLiveStrip *m_strip = nullptr;
    QGridLayout *m_grid;
    bool m_side = false;
    bool m_arranged = false;
};

// The start tiles: sharing the width while they fit at 118 each, else 138 wide in a sideways row.
class FeedStartTiles : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 126;
    static constexpr int kLeast = 118;
    static constexpr int kWidest = 200;
    static constexpr int kScrolled = 138;
    static constexpr int kGap = 8;
    using StartAction = std::function<void(const FeedStart &)>;

    FeedStartTiles(QList<FeedStart> starts, StartAction onStart, QWidget *parent = nullptr);

    QList<QWidget *> tiles() const { return m_tiles; }
    int tileWidth() const { return m_tileWidth; }
    bool scrolls() const { return m_scrolls; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QScrollArea *m_scroll;
    QWidget *m_content;
    QList<QWidget *> m_tiles;
    int m_tileWidth = kLeast;
    bool m_scrolls = false;
};

} // namespace dez
