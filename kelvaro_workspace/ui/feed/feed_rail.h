#pragma once

#include "kelvaro_workspace/core/feed/feed_timeline.h"
#include "kelvaro_workspace/ui/feed/feed_home_strip.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

namespace dez {

// The column of small cards beside the posts on wide windows, worked out from the posts the page
// has loaded: live trades, market sentiment, trending markets, the most liked posts, what
// "Verified by Dez" means and the community rules.
class FeedRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 312;
    struct Inputs {
        QList<QJsonObject> posts;
        FeedPostAction onAuthor;
        bool social = false;
        bool trades = false;
        bool votes = false;
        std::function<void(const QString &)> onMarket;
        FeedPostAction onThread;
        std::function<void()> onBlocked;
        std::function<void()> onSupport;
    };
    // Works its figures out from the posts.
    explicit FeedRail(Inputs inputs, QWidget *parent = nullptr);
    // Takes the figures of a view the page has already worked out; the posts are not read.
    FeedRail(Inputs inputs, const FeedTimelineView &figures, QWidget *parent = nullptr);

    // The titles of the cards shown, top to bottom.
    QStringList titles() const { return m_titles; }

private:
    void addCard(char32_t icon, QColor tone, const QString &title, QWidget *content, const QString &note = QString());

    QStringList m_titles;
};

} // namespace dez
