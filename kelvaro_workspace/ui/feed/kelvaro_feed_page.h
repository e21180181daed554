#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace dez {

class ChatController;
class DezStore;
class FeedNotice;
class FeedStoryBook;
class FeedTimeline;
struct FeedLiveTrade;
struct FeedStoryGroup;
class FeedPostBook;
class FeedPostCard;

// The members' feed of the hosted workspace at "/app/feed": the head (the stories tray and post
// bar, or the hero and compose bar), the scope tabs, the topic, "My posts", result and market
// chips, the timeline's post cards a page at a time, the notice, the empty states and the
// "new posts" button, and on wide windows the side rail. Live counts and new posts arrive through
// the workspace's chat controller.
class KelvaroFeedPage : public QWidget {
    Q_OBJECT
public:
    explicit KelvaroFeedPage(DezStore *store, QWidget *parent = nullptr);
    ~KelvaroFeedPage() override;

    FeedTimeline *timeline() const { return m_timeline; }
    FeedPostBook *book() const;
    FeedPostCard *card(const QString &postId) const { return m_cards.value(postId); }
    FeedNotice *notice() const { return m_notice; }
    FeedStoryBook *storyBook() const { return m_stories; }
    // The parts a page not shown yet has not made are made when asked for.
    QWidget *head();
    QWidget *rail();
    QWidget *emptyState();
    QPushButton *freshButton() const { return m_fresh; }
    QPushButton *olderButton() const { return m_older; }
    bool following() const;
    bool wide() const { return m_wide; }
    void showFollowing(bool on);
    // The chat controller the page follows, or none.
    ChatController *chat() const { return m_chat; }

    // From this width on the page stands beside the rail and the heads take their wide forms.
    static constexpr int kWideFrom = 1040;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    static constexpr int kColumnWidth = 720;
    void refresh();
    // Makes the head, the empty state and the rail again when what they show changed.
    void refreshParts();
    // Makes what a refresh left for the page's show.
    void settleParts();
    // Puts a card in the column for each post shown, in order; a piece makes one more card of
    // those that waited for the first screenful to be painted.
    void placeCards(bool piece);
    // The height the first screenful leaves for cards under the head.
    int cardRoom() const;
    // Grows the scrolled column to what it holds before the column's layout runs.
    void growColumn();
    void buildHead();
    void buildRail();
    void buildEmpty();
    QWidget *buildChips();
    QWidget *buildTrending();
    void placeFresh();
    void followStore();
    // Follows the chat controller of the nearest chat scope.
    void linkChat();
    void chatChanged();
    // A card of the post, or, given one, that card shown again with the post and the actions
    // now offered.
    FeedPostCard *makeCard(const QJsonObject &post, FeedPostCard *into = nullptr);
    // Which of the post's like, vote and repost wait for their answer, one bit each.
    int reactionsHeld(const QString &postId) const;
    void choose(const QJsonObject &post, const QString &key);
    void say(const QString &sentence);
    static QCoro::Task<> reposted(QPointer<KelvaroFeedPage> self, QJsonObject post);
    static QCoro::Task<> options(QPointer<KelvaroFeedPage> self, QJsonObject post);
    static QCoro::Task<> blocked(QPointer<KelvaroFeedPage> self);
    // The post's comment thread as a full page, its card drawn from the timeline.
    static QCoro::Task<> thread(QPointer<KelvaroFeedPage> self, QJsonObject post);
    // Opens the composer, quoting the post when one is given, and takes what was published.
    static QCoro::Task<> composed(QPointer<KelvaroFeedPage> self, std::optional<QJsonObject> quoted,
                                  QString kind = QStringLiteral("idea"), QString attach = QString(),
                                  QString start = QString());
    // The stories of the day, made on first use; loaded once the feed says stories are on.
    FeedStoryBook *stories();
    void followStories();
    // The head's refresh: the stories too when they are on, and the first page.
    void reload();
    // Opens a post's comment thread.
    std::function<void(const QJsonObject &)> threadOpener();
    // Opens a post's author: the member's own profile for the member's own post.
    std::function<void(const QJsonObject &)> authorOpener();
    void openOwn();
    QWidget *buildTray(const QString &author, bool founder, const QString &photo, const QString &word,
                       QList<FeedLiveTrade> live);
    QCoro::Task<> watchStories(std::shared_ptr<FeedStoryGroup> group);
    // Opens the decorations shop for the member; what they wear shows in the feed at once.
    QCoro::Task<> decorate(QString author, bool founder, QString photo);
    void wearNow(std::optional<FeedWear> wear);
    static QCoro::Task<> addStory(QPointer<KelvaroFeedPage> self);
    static QCoro::Task<> messageMember(QPointer<KelvaroFeedPage> self, QPointer<ChatController> chat, QString memberId);

    QPointer<DezStore> m_store;
    FeedTimeline *m_timeline;
    QLabel *m_signIn;
    QWidget *m_body;
    QVBoxLayout *m_list;
    FeedNotice *m_notice;
    QProgressBar *m_progress;
    QVBoxLayout *m_headSlot;
    QWidget *m_headView = nullptr;
    QVBoxLayout *m_emptySlot;
    QWidget *m_emptyView = nullptr;
    QScrollArea *m_listScroll;
    QScrollArea *m_railScroll;
    QVBoxLayout *m_railSlot;
    QWidget *m_railView = nullptr;
    QPushButton *m_fresh;
    bool m_wide = false;
    bool m_wasCurrent = false;
    QPushButton *m_older;
    FeedStoryBook *m_stories = nullptr;
    QPointer<ChatController> m_chat;
    QHash<QString, FeedPostCard *> m_cards;
    QHash<QString, int> m_held; // what each card was made with, by reactionsHeld
    // What the head, the empty state and the rail were last made from, and whether a change
    // waits for the page to be shown.
    QJsonArray m_partsShown;
    QJsonArray m_headShown; // the part of it the head shows
    QJsonArray m_railShown; // the part of it the rail shows
    bool m_partsStale = false;
    // The column holds a part or a card its scroll area has not been grown for yet.
    bool m_grown = false;
    // The timeline has answered once (or failed): what the features allow is known.
    bool m_answered = false;
    QTimer *m_pieces = nullptr;
};

} // namespace dez
