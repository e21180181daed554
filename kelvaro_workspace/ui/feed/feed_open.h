#pragma once

#include "kelvaro_workspace/ui/feed/feed_post_lists.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace dez {

class DezStore;
class FeedPostBook;

// The chart a market's posts open on the terminal: one of the four markets the chart serves,
// found at the start of the cleaned symbol (a broker's suffix does not matter), at the timeframe
// when the chart takes it, else at "M15". None for any other market.
struct FeedChartTarget {
    QString instrument;
    QString timeframe;
    friend bool operator==(const FeedChartTarget &, const FeedChartTarget &) = default;
};
std::optional<FeedChartTarget> feedChartTarget(const QString &symbol, const QString &timeframe = QString());

// Opens one post with its replies as a full page; nothing for an empty id, in the sample
// workspace or signed out. Completes when the page closes.
QCoro::Task<> openFeedPost(QWidget *context, DezStore *store, QString postId, FeedMemberOpener openMember = {});
// Opens the posts about one market as a full page, under the same conditions. The page keeps the
// workspace navigation found from the context for its "Open chart".
QCoro::Task<> openFeedSymbol(QWidget *context, DezStore *store, QString symbol, FeedMemberOpener openMember = {});
// Puts the market on the member's chart (the "preferences" document, saved at the revision it
// was read at and read again once when another device saved meanwhile) and opens the terminal:
// through the workspace navigation (the given one, else the context's) after every page and
// window over the workspace has gone, else as a page of the workspace router.
QCoro::Task<> openFeedChart(QWidget *context, DezStore *store, QString symbol, WorkspaceNavigation *navigation = nullptr);
// Opens what a social notice names: its post, else the trader's profile, else its chat. False
// when the notice is not the feed's to open.
bool openFeedNotice(QWidget *context, DezStore *store, const QJsonObject &notice, FeedMemberOpener openMember = {});

// One post and its replies: a spinner, the read's failure with "Try again", the gone note, or the
// post's comment thread.
class FeedPostPage : public QWidget {
    Q_OBJECT
public:
    FeedPostPage(DezStore *store, QString postId, FeedMemberOpener openMember = {}, QWidget *parent = nullptr);
    ~FeedPostPage() override;
    FeedPostBook *book() const { return m_book; }
    QWidget *shown() const { return m_shown; }

private:
    void refresh();

    FeedPostBook *m_book;
    FeedMemberOpener m_openMember;
    QStackedLayout *m_stack;
    QWidget *m_shown = nullptr;
    QString m_shape;
};

// The posts that name one market, newest first, with "Open chart" for a market the chart serves.
class FeedSymbolPage : public QWidget {
    Q_OBJECT
public:
    FeedSymbolPage(DezStore *store, QString symbol, FeedMemberOpener openMember = {}, QWidget *parent = nullptr);
    ~FeedSymbolPage() override;
    FeedPostBook *book() const { return m_book; }
    // The navigation of the place the page was opened from: the page itself lies outside it.
    void setNavigation(WorkspaceNavigation *navigation) { m_navigation = navigation; }

private:
    FeedPostBook *m_book;
    QPointer<WorkspaceNavigation> m_navigation;
};

} // namespace dez
