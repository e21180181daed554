#pragma once

#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <optional>

namespace dez {

class DezStore;

// A post's shareable link on the Dez server's origin.
QString feedPostLink(const QString &postId);
// The link prefix: the origin followed by "/feed/p/".
QString feedPostLinkPrefix();
// Finds post links in text; group 1 is the post id (a lower-case version 4 UUID that does not run
// on into a letter, digit or dash).
const QRegularExpression &feedPostLinkPattern();

// The member's own feed identity and the server's feature flags, learnt from every feed answer;
// one per store, forgotten when the store's member changes.
class FeedSelf : public QObject {
    Q_OBJECT
public:
    static FeedSelf *of(DezStore *store);

    const QString &owner() const { return m_owner; }
    const QString &author() const { return m_author; }
    // The member's own member id and avatar colour word in the feed; empty until an answer told them.
    const QString &authorId() const { return m_authorId; }
    const QString &avatarWord() const { return m_avatarWord; }
    // The decorations the member wears, as the last feed answer told them.
    const std::optional<FeedWear> &wear() const { return m_wear; }
    const QString &photo() const { return m_photo; }
    bool founder() const { return m_founder; }
    const QJsonObject &features() const { return m_features; }
    bool repostsOn() const { return m_repostsOn; }
    bool mentionsOn() const { return m_mentionsOn; }

    void learn(const QJsonObject &answer);
    // What the member wears now, as the shop answered; the next feed answer tells it again.
    void wearNow(std::optional<FeedWear> wear) { m_wear = std::move(wear); }

private:
    explicit FeedSelf(DezStore *store);

    QString m_owner;
    QString m_author;
    QString m_authorId;
    QString m_avatarWord;
    std::optional<FeedWear> m_wear;
    QString m_photo;
    bool m_founder = false;
    QJsonObject m_features;
    bool m_repostsOn = false;
    bool m_mentionsOn = false;
};

// The posts of one query of the feed: the first page, older pages by cursor, and the like, vote
// and repost of a member, each sent at most once per post at a time and merged into the post when
// the server answers. Only the latest load's answer is taken. Once disposed, or once its store is
// signed out or belongs to another member, it sends nothing and takes no answer.
class FeedPostBook : public QObject {
    Q_OBJECT
public:
    static const QString kPath; // "/api/kelvaro-feed"

    // `first`, a GET answer the caller already read, is taken at once as the first page.
    FeedPostBook(DezStore *store, DezQuery query, std::optional<QJsonObject> first = std::nullopt,
                 QObject *parent = nullptr);
    ~FeedPostBook() override;

    DezStore *store() const;
    const DezQuery &query() const { return m_query; }
    const QString &owner() const { return m_owner; }
    const QList<QJsonObject> &posts() const { return m_posts; }
    const QString &cursor() const { return m_cursor; }
    const QString &error() const { return m_error; }
    const QJsonObject &features() const { return m_features; }
    // The flags exactly as the last answer sent them: empty when it sent no map of them.
    const QJsonObject &answerFeatures() const { return m_answerFeatures; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool missing() const { return m_missing; }
    qint64 loadCount() const { return m_loadCount; }
    bool disposed() const { return m_disposed; }

    // Not disposed, and the store still holds the signed-in member the book was made for.
    bool current() const;
    // Never fails: a failure lands in error() and missing().
    QCoro::Task<> load(bool append = false);
    // Each gives nothing when it succeeded or was not sent, else the sentence to show.
    QCoro::Task<std::optional<QString>> like(QJsonObject post);
    QCoro::Task<std::optional<QString>> vote(QJsonObject post, QString side);
    QCoro::Task<std::optional<QString>> repost(QJsonObject post);
    bool liking(const QString &postId) const { return m_liking.contains(postId); }
    bool voting(const QString &postId) const { return m_voting.contains(postId); }
    bool reposting(const QString &postId) const { return m_reposting.contains(postId); }
    bool can(const QString &feature) const;

    // Merges the entries into the post with that id; the id itself never changes.
    void patch(const QString &postId, const QJsonObject &changes);
    // Puts the post first, in place of one with the same id.
    void insert(const QJsonObject &post);
    // Puts the post in place of one with the same id: first when it is pinned, else after the
    // pinned posts at the top.
    void place(const QJsonObject &post);
    // Keeps only the member's own posts of every page (a server may send others).
    void setOnlyMine(bool on) { m_onlyMine = on; }
    void remove(const QString &postId);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    enum class Reaction { like, vote, repost };
    QSet<QString> &flight(Reaction reaction);
    void notify();
    void take(const QJsonObject &answer, bool append);
    static QCoro::Task<> run(QPointer<FeedPostBook> self, bool append);
    static QCoro::Task<std::optional<QString>> react(QPointer<FeedPostBook> self, Reaction reaction, QString postId,
                                                     QJsonObject body);

    QPointer<DezStore> m_store;
    DezQuery m_query;
    QString m_owner;
    QList<QJsonObject> m_posts;
    QSet<QString> m_liking;
    QSet<QString> m_voting;
    QSet<QString> m_reposting;
    QString m_cursor;
    QString m_error;
    QJsonObject m_features;
    QJsonObject m_answerFeatures;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_missing = false;
    qint64 m_loadCount = 0;
    bool m_disposed = false;
    bool m_onlyMine = false;
};

} // namespace dez
