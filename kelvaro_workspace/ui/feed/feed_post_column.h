#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class DezStore;
class FeedNotice;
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
    QHash<QString, FeedPostCard *> m_cards;
};

} // namespace dez
