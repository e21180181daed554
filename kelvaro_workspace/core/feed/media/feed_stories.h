#pragma once

#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/media/feed_upload.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace dez {

class DezStore;

// One 24-hour story as the server sends it. seen, liked and likeCount change in place, so the
// tray and the viewer, which hold the same object, see the change.
struct FeedStory {
    QString id;
    QString kind; // "image", "video" or "text"
    std::optional<FeedMedia> media; // never for a text story
    QString text;
    QString symbol;
    QString mood;  // "bull", "bear" or empty
    QString style; // the ground of a text story
    qint64 createdAt = 0;
    bool seen = false;
    bool liked = false;
    qint64 likeCount = 0;
    std::optional<qint64> viewCount; // the member's own stories only

    bool video() const { return kind == u"video"; }
    bool take() const { return kind == u"text"; }
    static std::optional<FeedStory> of(const QJsonValue &value);
};

// The stories of one author, in server order; never empty when read.
struct FeedStoryGroup {
    QString authorId;
    QString author;
    QString authorPhoto; // under "/api/creators/media/", or empty
    QString authorAvatar;
    bool ownerBadge = false;
    bool mine = false;
    QList<std::shared_ptr<FeedStory>> items;

    // The first story not yet seen, else the last.
    std::shared_ptr<FeedStory> next() const;
    bool seen() const;
    static std::optional<FeedStoryGroup> of(const QJsonValue &value);
};

// The stories of the members one member follows, for one workspace store: loads them,
// publishes, likes, batches the seen marks and reports or removes a story. Answers that arrive
// after a sign-out, a change of member or a newer load are dropped.
class FeedStoryBook : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeenBatch = 20;
    static constexpr int kSeenDelayMs = 2000;
    static const QString kAlreadyPublished; // "This story is already published."

    explicit FeedStoryBook(DezStore *store, QObject *parent = nullptr);
    ~FeedStoryBook() override;

    const QString &owner() const { return m_owner; }
    const QList<std::shared_ptr<FeedStoryGroup>> &groups() const { return m_groups; }
    bool loaded() const { return m_loaded; }
    bool loading() const { return m_loading; }
    bool canModerate() const { return m_canModerate; }
    // The member's own group, else none.
    std::shared_ptr<FeedStoryGroup> mine() const;

    // Never fails: a failed load keeps the groups it had.
    QCoro::Task<> load();
    // Uploads the picked file once (its key is kept on it for a retry) and publishes the story
    // under id; fails with the upload's or the server's failure.
    QCoro::Task<> publish(QString id, QString kind, QString text, QString symbol, QString mood, QString style,
                          std::shared_ptr<FeedPicked> picked = {}, std::function<void(double)> progress = {});
    // Likes or unlikes at once and settles with the server's count; never fails.
    QCoro::Task<> like(std::shared_ptr<FeedStory> story);
    // The viewer showed the story: marks it seen and sends the mark with the next batch.
    void watched(const std::shared_ptr<FeedStoryGroup> &group, const std::shared_ptr<FeedStory> &story);
    // Sends up to twenty seen marks not yet sent.
    QCoro::Task<> tell();
    // "" once done, else the failure's sentence.
    QCoro::Task<QString> report(std::shared_ptr<FeedStory> story, QString reason);
    QCoro::Task<QString> remove(std::shared_ptr<FeedStory> story);
    static QString newId();
    // Sends the seen marks still pending once, stops the timer and stops telling the watchers.
    void dispose();
    bool disposed() const { return m_disposed; }
    // The wait of the armed seen timer (2 s, also after a failed send); -1 while none is armed.
    int seenDelayMs() const;
    bool seenPending() const;

Q_SIGNALS:
    void changed();

private:
    bool current() const;
    void notify();
    void armSeen();
    void drop(const QString &id);
    static QCoro::Task<> loadStories(QPointer<FeedStoryBook> self, quint64 generation);
    static QCoro::Task<> sendSeen(QPointer<FeedStoryBook> self, QStringList ids);
    static QCoro::Task<QString> act(QPointer<FeedStoryBook> self, QString id, QJsonObject body);

    QPointer<DezStore> m_store;
    QString m_owner;
    QList<std::shared_ptr<FeedStoryGroup>> m_groups;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_canModerate = false;
    QStringList m_seenOrder;
    QSet<QString> m_seen;
    QSet<QString> m_told;
    QSet<QString> m_liking;
    QTimer *m_seenTimer = nullptr;
    quint64 m_generation = 0;
    bool m_disposed = false;
};

} // namespace dez
