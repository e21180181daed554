#pragma once

// The page the story viewer shows one story on. Only the viewer's files include it.

#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace dez {

class StoryBars;
class StorySurface;
class StoryTap;

// One page of the viewer: the story's ground, the shade, the tap surface, the bars and head row
// at the top, the tags and caption at the bottom left and the actions at the bottom right.
class FeedStoryPage : public QWidget {
public:
    FeedStoryPage(FeedStoryViewer *viewer, FeedStoryViewer::Pair pair, QWidget *parent);

    const FeedStoryViewer::Pair &pair() const { return m_pair; }

    void setCurrent(bool current);

    void refreshBars();
    QWidget *moreButton() const { return m_more; }

    // Rebuilt when the book changes what they show: likes, counts and the like state move in
    // place; a seen mark or another story's change leaves them as they are.
    void refreshActions();

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place();

    QPointer<FeedStoryViewer> m_viewer;
    FeedStoryViewer::Pair m_pair;
    QWidget *m_ground = nullptr;
    QWidget *m_shade;
    StorySurface *m_surface;
    QWidget *m_top;
    StoryBars *m_bars;
    StoryTap *m_author;
    DezText *m_name;
    FeedStoryRound *m_more;
    FeedStoryRound *m_close;
    QWidget *m_bottom;
    DezText *m_caption = nullptr;
    QWidget *m_actions;
    // What the actions were made from; none before they are made.
    QList<qint64> m_actionsShown;
};

} // namespace dez
