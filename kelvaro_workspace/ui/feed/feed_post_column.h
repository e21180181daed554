#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class ChatController;
class DezStore;
class FeedNotice;
class FeedStoryBook;
struct FeedLiveTrade;
struct FeedStoryGroup;
class FeedPostBook;
class FeedPostCard;

// Everyone's posts, or the followed traders', as live cards, newest first, under the feed's head
// (the hero or the post bar, the compose bar, the pulse card and the scope tabs) and, on wide
// windows, beside the side rail: likes, votes and reposts go through the column's post book, the
// options dialog removes or hides what it answered for, and older pages load on request. The
// workspace shows it at "/app/feed".
class FeedPostColumn : public QWidget {
    Q_OBJECT
public:
    explicit FeedPostColumn(DezStore *store, QWidget *parent = nullptr);
    ~FeedPostColumn() override;

    FeedPostBook *book() const { return m_book; }
    FeedPostCard *card(const QString &postId) const { return m_cards.value(postId); }
    FeedNotice *notice() const { return m_notice; }
    FeedStoryBook *storyBook() const { return m_stories; }
    QWidget *head() const { return m_headView; }
    QWidget *rail() const { return m_railView; }
    bool following() const { return m_following; }
    // Switches between everyone's posts and the followed traders'; the same scope changes nothing.
    void showFollowing(bool on);

    // From this width on the column stands beside the rail and the heads take their wide forms.
    static constexpr int kWideFrom = 1040;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void buildHead();
    void buildRail();
    void watch(FeedPostBook *book);
    FeedPostCard *makeCard(const QJsonObject &post);
    void choose(const QJsonObject &post, const QString &key);
    void say(const QString &sentence);
    void react(QCoro::Task<std::optional<QString>> reaction);
    static QCoro::Task<> settle(QPointer<FeedPostColumn> self, QCoro::Task<std::optional<QString>> reaction);
    static QCoro::Task<> options(QPointer<FeedPostColumn> self, QJsonObject post);
    // Opens the composer, quoting the post when one is given, and lists what was published.
    static QCoro::Task<> composed(QPointer<FeedPostColumn> self, std::optional<QJsonObject> quoted,
                                  QString kind = QStringLiteral("idea"), QString attach = QString(),
                                  QString start = QString());
    // The stories of the day, made on first use; loaded once the feed says stories are on.
    FeedStoryBook *stories();
    void followStories();
    // The head's refresh: the stories too when they are on, and the first page.
    void reload();
    QWidget *buildTray(const QString &author, bool founder, const QString &photo, const QString &word,
                       QList<FeedLiveTrade> live);
    QCoro::Task<> watchStories(std::shared_ptr<FeedStoryGroup> group);
    static QCoro::Task<> addStory(QPointer<FeedPostColumn> self);
    // Opens the decorations shop for the member; what they wear shows in the feed at once.
    QCoro::Task<> decorate(QString author, bool founder, QString photo);
    void wearNow(std::optional<FeedWear> wear);
    static QCoro::Task<> messageMember(QPointer<FeedPostColumn> self, QPointer<ChatController> chat, QString memberId);

    QPointer<DezStore> m_store;
    FeedPostBook *m_book;
    QVBoxLayout *m_list;
    FeedNotice *m_notice;
    QVBoxLayout *m_headSlot;
    QWidget *m_headView = nullptr;
    QScrollArea *m_listScroll;
    QScrollArea *m_railScroll;
    QVBoxLayout *m_railSlot;
    QWidget *m_railView = nullptr;
    bool m_wide = false;
    bool m_following = false;
    bool m_sparse = false;
    QPushButton *m_older;
    FeedStoryBook *m_stories = nullptr;
    QHash<QString, FeedPostCard *> m_cards;
};

} // namespace dez
