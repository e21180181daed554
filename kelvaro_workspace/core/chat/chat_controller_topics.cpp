// The chat controller's phone push topics: the member's rooms followed under the device's mark,
// one change after another.

#include "kelvaro_workspace/core/chat/chat_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "platform/phone_push_client.h"

namespace dez {

namespace {

// A push-topic call: true when it went through.
QCoro::Task<bool> tell(QCoro::Task<> call)
{
    // The result is a flag and not an exception, so one refused topic does not end the loop that
    // called and the caller can leave it out of the saved set.
    try {
        co_await std::move(call);
        co_return true;
    } catch (...) {
        // A topic that failed stays as it was and is tried again by the next sync.
        co_return false;
    }
}

// A QSet has no fixed order; sorting makes the sequence of push calls the same on every run.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list = set.values();
    list.sort();
    return list;
}

} // namespace

// 32-bit FNV-1a, taken over UTF-16 units and not bytes, with unsigned wrap-around intended. For
// "a": 811c9dc5 xor 61 is 811c9da4, and times 16777619 it wraps to e40c292c. Short results are
// padded with zeros to eight digits.
QString ChatController::markOf(const QString &token)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : token) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

void ChatController::setPhoneToken(const QString &token)
{
    if (token.isEmpty())
        return;
    const QString mark = markOf(token);
    if (mark == m_phoneMark)
        return;
    // The new mark is kept even while nothing can be synced yet, so a later sync works under it.
    m_phoneMark = mark;
    if (m_phoneNotifications && m_homeRead)
        followTopics();
}

void ChatController::setPhoneNotifications(bool on)
{
    if (m_disposed || on == m_phoneNotifications)
        return;
    m_phoneNotifications = on;
    if (!on)
        dropTopics();
    else if (m_homeRead)
        followTopics();
}

QSet<QString> ChatController::wantedTopics() const
{
    QSet<QString> wanted;
    for (const ChatInboxItem &entry : m_inbox) {
        if (entry.kind == u"direct" || entry.muted)
            continue;
        // An entry without a room id, or with one that is not among the rooms, gives no topic.
        const ChatRoom *itemRoom = room(entry.room.value_or(QString()));
        if (!itemRoom || !itemRoom->joined)
            continue;
        if (const std::optional<QString> topic = chatPushTopic(*itemRoom))
            wanted.insert(*topic);
    }
    return wanted;
}

void ChatController::afterTopics(std::function<QCoro::Task<>()> task)
{
    // One task at a time, in the order they were queued; a failing one does not stop the next.
    startDetached(m_topicChain.run<void>(std::move(task)));
}

// The wanted set and the mark are fixed when the task is queued, so a later token change cannot
// move this sync to another mark.
void ChatController::followTopics()
{
    const QPointer self(this);
    const QSet<QString> wanted = wantedTopics();
    const QString mark = m_phoneMark;
    afterTopics([self, wanted, mark]() { return syncTopics(self, wanted, mark); });
}

void ChatController::dropTopics()
{
    const QPointer self(this);
    const QString mark = m_phoneMark;
    afterTopics([self, mark]() { return unsubscribeAll(self, mark); });
}

// Takes its arguments by value, because they must live through every wait. Only differences are
// sent: with a and b wanted and b and c saved, it subscribes a and unsubscribes c.
QCoro::Task<> ChatController::syncTopics(QPointer<ChatController> self, QSet<QString> wanted, QString mark)
{
    if (!self || !self->m_phoneNotifications || !self->m_store)
        co_return;
    QSet<QString> saved = self->m_store->chatPushTopics(mark);
    const QSet<QString> toAdd = wanted - saved;
    const QSet<QString> toRemove = saved - wanted;
    if (toAdd.isEmpty() && toRemove.isEmpty())
        co_return;
    for (const QString &topic : sorted(toAdd)) {
        // Checked before each topic, since the controller may be gone or notifications switched
        // off during the previous wait.
        if (!self || !self->m_phoneNotifications)
            break;
        if (co_await tell(phonePush().subscribe(topic)))
            saved.insert(topic);
    }
    for (const QString &topic : sorted(toRemove)) {
        if (!self || !self->m_phoneNotifications)
            break;
        if (co_await tell(phonePush().unsubscribe(topic)))
            saved.remove(topic);
    }
    // Saved even after notifications went off midway: the drop waiting in the queue reads this
    // set, and a topic subscribed but not saved would stay subscribed.
    if (self && !self->m_disposed && self->m_store)
        co_await self->m_store->saveChatPushTopics(saved, mark);
}

QCoro::Task<> ChatController::unsubscribeAll(QPointer<ChatController> self, QString mark)
{
    if (!self || !self->m_store)
        co_return;
    QSet<QString> saved = self->m_store->chatPushTopics(mark);
    if (saved.isEmpty())
        co_return;
    // The loop runs over a sorted copy, so topics can be removed from `saved` on the way. Refused
    // ones remain in it.
    for (const QString &topic : sorted(saved)) {
        if (co_await tell(phonePush().unsubscribe(topic)))
            saved.remove(topic);
    }
    if (self && !self->m_disposed && self->m_store)
        co_await self->m_store->saveChatPushTopics(saved, mark);
}

} // namespace dez
