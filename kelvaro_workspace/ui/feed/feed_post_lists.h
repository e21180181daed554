#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace dez {

class FeedPostBook;
class FeedPostCard;
class FeedThreadView;

// Opens a member's profile from a post list; empty until the workspace has profile pages.
using FeedMemberOpener = std::function<void(QWidget *context, const QString &memberId)>;

// Binds one post book to every action of a post card outside the feed page: like, vote and
// repost through the book, share, options, the thread, the quoted post and the profiles (never
// the profile the list stands on).
struct FeedBookCards {
    QPointer<FeedPostBook> book;
    QString profileId;
    FeedMemberOpener openMember;
    std::function<void()> onBlocked;

    // The card of one post, keyed by its id; `reply`, when given, replaces the card's reply.
    FeedPostCard *card(QWidget *context, const QJsonObject &post, bool flat = false, bool full = false,
                       std::function<void()> reply = {}) const;
    // The comment thread of one post as a page of its own.
    FeedThreadView *page(QWidget *context, const QJsonObject &post) const;
    // The comment thread of one post opened as a full page.
    QCoro::Task<> thread(QWidget *context, QJsonObject post) const;
};

// A section of a scrolling page that lists a book's posts as cards, with its loading, error,
// empty and end states, "Older posts", and a next page asked for near the end of the scroll.
// The book is the host's; the section never disposes it.
class FeedPostSliver : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageAhead = 480;

    struct Inputs {
        QPointer<FeedPostBook> book;
        QString profileId;
        std::function<QWidget *()> empty;
        std::function<bool(const QJsonObject &post)> keep;
        bool flat = false;
        FeedMemberOpener openMember;
        std::function<void()> onBlocked;
    };

    explicit FeedPostSliver(Inputs inputs, QWidget *parent = nullptr);

    FeedPostCard *card(const QString &postId) const;
    QList<QJsonObject> shown() const;
    QPushButton *olderButton() const { return m_older; }
    // The offset of the last page asked for by scrolling; -1 before the first.
    double lastAsked() const { return m_lastAsked; }

protected:
    bool event(QEvent *event) override;

private:
    void refresh();
    void watchScroll();
    void scrolled();
    QWidget *note(const QString &text);

    struct KeptCard {
        QWidget *box = nullptr;
        FeedPostCard *card = nullptr;
    };

    Inputs m_in;
    QVBoxLayout *m_column;
    QHash<QString, KeptCard> m_kept;
    QList<QWidget *> m_parts;
    QPushButton *m_older = nullptr;
    QPointer<QScrollBar> m_bar;
    double m_lastAsked = -1;
};

// The member's own posts on their own profile: a book of the "mine" query seeded with the first
// answer the profile read, reporting the own posts (and whether more exist) back to it.
class FeedOwnPostsSliver : public FeedPostSliver {
    Q_OBJECT
public:
    FeedOwnPostsSliver(class DezStore *store, QJsonObject first,
                       std::function<void(const QList<QJsonObject> &posts, bool more)> onChanged, QWidget *parent = nullptr);
    ~FeedOwnPostsSliver() override;
    FeedPostBook *ownBook() const { return m_book; }

private:
    FeedOwnPostsSliver(FeedPostBook *book, std::function<void(const QList<QJsonObject> &, bool)> onChanged,
                       QWidget *parent);
    FeedPostBook *m_book;
};

} // namespace dez
