#pragma once

#include "kelvaro_workspace/core/feed/feed_pulse.h"

#include <QAbstractButton>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;

namespace dez {

class DezStore;
class FeedStoryBook;
struct FeedStoryGroup;

// One card of the story tray: a rounded frame with a fill and an edge, its content clipped to
// it, pressed as one button whose accessible name is the card's label.
class FeedTrayCard : public QAbstractButton {
    Q_OBJECT
public:
    FeedTrayCard(QSize size, QColor fill, std::optional<QColor> edge, const QString &label, QWidget *parent = nullptr);
    // The card's edge; the divider colour of the theme when the card gives none.
    QColor edge() const;
    // Draws the drift line of a live card in this tone.
    std::optional<QColor> drift;
    bool rising = true;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    std::optional<QColor> m_edge;
};

// The strip of cards at the top of the feed: the member's own card, up to eight live positions
// of the loaded posts, one card per other member with stories, and a hint while nobody else has
// any. It only reads the story book and rebuilds whenever the book changes (once a page pushed
// over it is closed, when one is); every tap is the feed page's action.
class FeedStoryTray : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostLive = 8;

    struct Inputs {
        QPointer<DezStore> store;
        QPointer<FeedStoryBook> book;
        QString name;
        bool founder = false;
        QString photo;
        QString word;
        std::function<void()> onAdd;
        std::function<void(std::shared_ptr<FeedStoryGroup>)> onOpen;
        QList<FeedLiveTrade> live;
        std::function<void(const QJsonObject &)> onThread;
        bool wide = false;
    };

    explicit FeedStoryTray(Inputs inputs, QWidget *parent = nullptr);

    // The cards in strip order, the hint last when shown.
    QList<QWidget *> cards() const { return m_cards; }
    QWidget *card(const QString &key) const;
    // The label of a story card: the name, then "a story" or the count and " stories", then
    // ", watched" once every story of the group is seen.
    static QString storyLabel(const FeedStoryGroup &group);
    // Points y(i) of the drift line for a card W wide and H high.
    static QList<QPointF> driftPoints(QSizeF size, bool rising);

private:
    void rebuild();
    void bookChanged();
    void uncovered();
    QWidget *ownCard();
    QWidget *liveCard(const FeedLiveTrade &pair);
    QWidget *storyCard(const std::shared_ptr<FeedStoryGroup> &group);
    QWidget *hintCard();
    QSize cardSize() const;

    Inputs m_in;
    QHBoxLayout *m_row;
    QList<QWidget *> m_cards;
    QList<QWidget *> m_liveCards; // made once: the strip's positions do not change
    // The book changed while a page stood over the strip.
    bool m_stale = false;
    // What the strip was made from: the book's groups, every story's seen mark, and whether the
    // book had answered. A change of none of it (a load setting out) makes no card again.
    struct BookShown {
        QList<std::shared_ptr<FeedStoryGroup>> groups;
        QList<bool> seen;
        bool loaded = false;
        friend bool operator==(const BookShown &, const BookShown &) = default;
    };
    BookShown bookShown() const;
    BookShown m_shown;
};

} // namespace dez
