#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

namespace dez {

class DezStore;

// One member in a follower list or a search answer.
struct TraderBrief {
    QString id;
    QString name;
    QString handle;
    QString avatar;
    QString photo;
    QString badge;
    bool team = false;
    bool following = false;
    bool followsYou = false;
    bool mine = false;

    // The service's founder.
    bool owner() const { return badge == u"owner"; }
    // None unless the value is a map with a non-empty text id.
    static std::optional<TraderBrief> of(const QJsonValue &value);
    friend bool operator==(const TraderBrief &, const TraderBrief &) = default;
};

// The follow and block state of one workspace store, shared by every screen that shows a follow
// button or a relation. A screen shows following(id, its own data) and refreshes on changed().
// A read takes `revision` before it sends and learns with it, so an answer sent before a local
// follow, unfollow or block of that trader never overwrites it. When the store's member changes
// the state is forgotten, and changes still in flight for the earlier member apply nothing.
class TraderFollows : public QObject {
    Q_OBJECT
public:
    static const QString kPath; // "/api/kelvaro-feed"

    // The store's follow state, made at first use; it lives as long as the store.
    static TraderFollows *of(DezStore *store);

    DezStore *store() const;
    bool following(const QString &traderId, bool fallback) const;
    // The known state, none when nothing is known.
    std::optional<bool> state(const QString &traderId) const;
    bool busy(const QString &traderId) const { return m_busy.contains(traderId); }
    qint64 revision() const { return m_revision; }
    qint64 blocks() const { return m_blocks; }

    void learn(const QString &traderId, bool value, qint64 since);
    // The authors' follow flags of a page of posts (those with a boolean `authorFollowing`).
    void learnAuthors(const QList<QJsonObject> &items, qint64 since);
    // Follows or unfollows: shown at once, the server's `following` once it answers, the earlier
    // state again when it fails (the failure is passed on). An empty or busy id sends nothing
    // and gives an empty map.
    QCoro::Task<QJsonObject> set(QString traderId, bool follow);
    // Records a block: the trader is no longer followed, and timelines read again.
    void blocked(const QString &traderId = {});

Q_SIGNALS:
    void changed();

private:
    explicit TraderFollows(DezStore *store);
    void stamp(const QString &traderId);
    // Forgets everything learnt for an earlier member of the store.
    void followOwner();
    static QCoro::Task<QJsonObject> send(QPointer<TraderFollows> self, QString traderId, bool follow);

    QPointer<DezStore> m_store;
    QString m_owner;
    quint64 m_epoch = 0;
    QHash<QString, bool> m_states;
    QHash<QString, qint64> m_stamps;
    QSet<QString> m_busy;
    qint64 m_revision = 0;
    qint64 m_blocks = 0;
};

} // namespace dez
