#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class DezStore;
class FeedNotice;
class FeedPostBook;
class FeedPostCard;

// Everyone's posts as live cards, newest first: likes, votes and reposts go through the column's
// post book, the options dialog removes or hides what it answered for, and older pages load on
// request. The workspace shows it at "/app/feed".
class FeedPostColumn : public QWidget {
    Q_OBJECT
public:
    explicit FeedPostColumn(DezStore *store, QWidget *parent = nullptr);
    ~FeedPostColumn() override;

    FeedPostBook *book() const { return m_book; }
    FeedPostCard *card(const QString &postId) const { return m_cards.value(postId); }
    FeedNotice *notice() const { return m_notice; }

private:
    void refresh();
    FeedPostCard *makeCard(const QJsonObject &post);
    void choose(const QJsonObject &post, const QString &key);
    void say(const QString &sentence);
    void react(QCoro::Task<std::optional<QString>> reaction);
    static QCoro::Task<> settle(QPointer<FeedPostColumn> self, QCoro::Task<std::optional<QString>> reaction);
    static QCoro::Task<> options(QPointer<FeedPostColumn> self, QJsonObject post);
    // Opens the composer, quoting the post when one is given, and lists what was published.
    static QCoro::Task<> composed(QPointer<FeedPostColumn> self, std::optional<QJsonObject> quoted);

    QPointer<DezStore> m_store;
    FeedPostBook *m_book;
    QVBoxLayout *m_list;
    FeedNotice *m_notice;
    QPushButton *m_older;
    QHash<QString, FeedPostCard *> m_cards;
};

} // namespace dez
