/*
 * Keeps a table of follow states for each store, filled from two sides: answers of reads come in
 * through learn, the member's own changes through set and blocked. A change shows the wanted state
 * first, and a coroutine then settles or undoes it when the post ends. Two guards keep the writers
 * in order: a revision stamp for each trader turns away older reads, and an epoch raised with the
 * store's owner cuts off posts begun for the earlier one.
 */
#include "kelvaro_workspace/core/social/trader_follows.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"

namespace dez {

const QString TraderFollows::kPath = QStringLiteral("/api/kelvaro-feed");

namespace {

// The follow states by store; each is the store's child, so it goes with it.
QHash<const DezStore *, TraderFollows *> &followTable()
{
    static QHash<const DezStore *, TraderFollows *> table;
    return table;
}

QString textOr(const QJsonObject &map, const char *key, const QString &fallback = {})
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// Text "true" and the number 1 both count as false, as does a missing key.
bool exactlyTrue(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

} // namespace

std::optional<TraderBrief> TraderBrief::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    TraderBrief brief;
    brief.id = textOr(map, "id");
    if (brief.id.isEmpty())
        return std::nullopt;
    brief.name = textOr(map, "name");
    if (brief.name.isEmpty())
        brief.name = QStringLiteral("Trader");
    brief.handle = textOr(map, "handle");
    brief.avatar = textOr(map, "avatar");
    brief.photo = textOr(map, "photo");
    // Only a path under this prefix is kept, so "/elsewhere/p.jpg" leaves the photo empty while
    // the rest of the brief stands.
    if (!brief.photo.startsWith(u"/api/creators/media/"))
        brief.photo.clear();
    brief.badge = textOr(map, "badge");
    brief.team = exactlyTrue(map, "team");
    brief.following = exactlyTrue(map, "following");
    brief.followsYou = exactlyTrue(map, "followsYou");
    brief.mine = exactlyTrue(map, "mine");
    return brief;
}

TraderFollows::TraderFollows(DezStore *store)
    : QObject(store)
    , m_store(store)
    , m_owner(store->owner())
{
    connect(store, &DezStore::changed, this, &TraderFollows::followOwner);
}

TraderFollows *TraderFollows::of(DezStore *store)
{
    TraderFollows *follows = followTable().value(store);
    if (!follows) {
        follows = new TraderFollows(store);
        followTable().insert(store, follows);
        // The entry must go with the object, or a later store at the same address would be handed
        // a dangling pointer. The captured store serves only as the key here.
        QObject::connect(follows, &QObject::destroyed, [store] { followTable().remove(store); });
    }
    // Looks at the owner on each request too, so a caller does not depend on the store having
    // announced a new one.
    follows->followOwner();
    return follows;
}

void TraderFollows::followOwner()
{
    if (!m_store || m_store->owner() == m_owner)
        return;
    m_owner = m_store->owner();
    ++m_epoch; // changes in flight belong to the earlier member
    const bool had = !m_states.isEmpty() || !m_busy.isEmpty();
    m_states.clear();
    m_stamps.clear();
    m_busy.clear();
    if (had)
        Q_EMIT changed();
}

bool TraderFollows::following(const QString &traderId, bool fallback) const
{
    return state(traderId).value_or(fallback);
}

std::optional<bool> TraderFollows::state(const QString &traderId) const
{
    const auto found = m_states.constFind(traderId);
    if (found == m_states.constEnd())
        return std::nullopt;
    return *found;
}

// Each stamp takes a new, higher revision, so stamps compare by order of change across all
// traders.
void TraderFollows::stamp(const QString &traderId)
{
    ++m_revision;
    m_stamps.insert(traderId, m_revision);
}

void TraderFollows::learn(const QString &traderId, bool value, qint64 since)
{
    // If a read is sent at revision 4 and a follow then stamps the trader 5, 5 > 4 drops that
    // read's answer. Learnt values get no stamp themselves, so a later read can replace them.
    if (traderId.isEmpty() || m_busy.contains(traderId) || m_stamps.value(traderId, 0) > since)
        return;
    // An unknown state equals neither true nor false, so a first "false" is still recorded and
    // announced.
    if (state(traderId) == value)
        return;
    m_states.insert(traderId, value);
    Q_EMIT changed();
}

void TraderFollows::learnAuthors(const QList<QJsonObject> &items, qint64 since)
{
    for (const QJsonObject &item : items) {
        const QJsonValue flag = item.value(u"authorFollowing");
        if (!flag.isBool())
            continue;
        const QJsonValue author = item.value(u"authorId");
        // An author id that is not text becomes empty, which learn ignores.
        learn(author.isString() ? author.toString() : QString(), flag.toBool(), since);
    }
}

QCoro::Task<QJsonObject> TraderFollows::set(QString traderId, bool follow)
{
    followOwner();
    if (traderId.isEmpty() || m_busy.contains(traderId))
        co_return QJsonObject{};
    co_return co_await send(QPointer<TraderFollows>(this), std::move(traderId), follow);
}

// Static with a guarded pointer because the object may be destroyed while the post is awaited;
// self must be tested again before any use after that.
QCoro::Task<QJsonObject> TraderFollows::send(QPointer<TraderFollows> self, QString traderId, bool follow)
{
    const quint64 epoch = self->m_epoch;
    // Read before the wanted state overwrites it; a failure needs this value to go back.
    const std::optional<bool> before = self->state(traderId);
    self->m_busy.insert(traderId);
    self->m_states.insert(traderId, follow);
    self->stamp(traderId);
    Q_EMIT self->changed();

    const QPointer<DezStore> store = self->m_store;
    QJsonObject body{{QStringLiteral("action"), follow ? QStringLiteral("follow") : QStringLiteral("unfollow")},
                     {QStringLiteral("traderId"), traderId}};
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        // Having no store or api takes the same way back as a failed post.
        if (!store || !store->api())
            throw DezApiError(QString());
        auto posting = store->api()->post(kPath, body);
        answer = co_await std::move(posting);
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone, or now the store of another member: nothing of this change is the new member's.
    if (!self || self->m_epoch != epoch) {
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }
    if (failure) {
        // With nothing known before, the entry is removed rather than set to false, so callers use
        // their own fallback again.
        if (before)
            self->m_states.insert(traderId, *before);
        else
            self->m_states.remove(traderId);
    } else {
        const QJsonValue server = answer.value(u"following");
        self->m_states.insert(traderId, server.isBool() ? server.toBool() : follow);
    }
    // The second stamp also outdates reads sent while the post was in flight, which carry the
    // revision of the first.
    self->stamp(traderId);
    self->m_busy.remove(traderId);
    Q_EMIT self->changed();
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

void TraderFollows::blocked(const QString &traderId)
{
    followOwner();
    if (!traderId.isEmpty()) {
        m_states.insert(traderId, false);
        stamp(traderId);
    }
    ++m_blocks;
    Q_EMIT changed();
}

DezStore *TraderFollows::store() const
{
    return m_store.data();
}

} // namespace dez

#include "moc_trader_follows.cpp"
