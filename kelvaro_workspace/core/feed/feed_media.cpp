/*
 * Reads media descriptions out of feed JSON and keeps, for each store, the pass needed to view
 * them. Callers fetch the book with of(), await ensure(), then build addresses with uri(). A read
 * asks the feed for a pass and hands the answer to learn(), which replaces pass, expiry and limits
 * together. Two things guard against late answers: the owner is compared again after the wait, and
 * a read counter tells whether the pending slot still belongs to that read.
 */
#include "kelvaro_workspace/core/feed/feed_media.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QDateTime>
#include <QHash>
#include <QUrlQuery>

#include <cmath>

namespace dez {

namespace {

// One clock shared by all books; an empty function means the system clock.
std::function<qint64()> &clock()
{
    static std::function<qint64()> now;
    return now;
}

// The books by store; a book is the store's child, so it goes with it.
QHash<const DezStore *, FeedMediaBook *> &books()
{
    static QHash<const DezStore *, FeedMediaBook *> table;
    return table;
}

// Null and missing values become empty text here, which lets the key check in FeedMedia::of refuse
// them.
QString text(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return plainJsonText(value);
}

std::optional<qint64> integer(const QJsonValue &value)
{
    const auto n = number(value);
    // Beyond 64 bits a figure has no whole value.
    if (!n || !(std::abs(*n) < 9.2e18))
        return std::nullopt;
    // Truncation drops the fraction towards zero: 10.7 gives 10 and -2.9 gives -2. The range check
    // comes first because converting a double that does not fit is undefined; NaN fails it as
    // well.
    return qint64(std::trunc(*n));
}

} // namespace

std::optional<FeedMedia> FeedMedia::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = object(value);
    FeedMedia media;
    media.kind = text(map.value(u"kind"));
    media.key = text(map.value(u"key"));
    if ((media.kind != u"image" && media.kind != u"video") || media.key.isEmpty())
        return std::nullopt;
    media.mime = text(map.value(u"mime"));
    media.bytes = integer(map.value(u"bytes")).value_or(0);
    media.width = integer(map.value(u"width")).value_or(0);
    media.height = integer(map.value(u"height")).value_or(0);
    media.durationMs = integer(map.value(u"durationMs"));
    media.thumb = map.value(u"thumb").isBool() && map.value(u"thumb").toBool();
    return media;
}

QList<FeedMedia> FeedMedia::listOf(const QJsonValue &value)
{
    QList<FeedMedia> list;
    if (!value.isArray())
        return list;
    for (const QJsonValue &item : value.toArray())
        if (auto media = of(item))
            list.append(std::move(*media));
    return list;
}

QString FeedMedia::length() const
{
    if (!durationMs)
        return {};
    // Minutes are not split into hours: 3725000 ms is 3725 s, shown as 62:05. A negative duration
    // shows as 0:00.
    const qint64 seconds = std::max<qint64>(0, *durationMs / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

FeedMediaBook::FeedMediaBook(DezStore *store)
    : QObject(store)
    , m_store(store)
{
}

FeedMediaBook *FeedMediaBook::of(DezStore *store)
{
    FeedMediaBook *book = books().value(store);
    if (!book) {
        book = new FeedMediaBook(store);
        books().insert(store, book);
        // The table holds raw pointers, so the entry must go with the book; a later store at the
        // same address would otherwise be handed a dead one.
        QObject::connect(book, &QObject::destroyed, [store] { books().remove(store); });
    }
    // The owner is compared only here, so a book pointer kept across a sign-in holds the old pass
    // until of() is called again. Dropping the pending read lets the new owner start its own
    // instead of joining the earlier one.
    const QString owner = store->owner();
    if (book->m_owner != owner) {
        book->m_owner = owner;
        book->m_pass.clear();
        book->m_expiresAt = 0;
        book->m_pending = {};
        ++book->m_reads; // a read still running belongs to the earlier owner
        book->m_media = {};
    }
    return book;
}

void FeedMediaBook::setNow(std::function<qint64()> now)
{
    clock() = std::move(now);
}

qint64 FeedMediaBook::now()
{
    return clock() ? clock()() : QDateTime::currentMSecsSinceEpoch();
}

void FeedMediaBook::learn(const QJsonObject &answer)
{
    const QJsonValue value = answer.value(u"media");
    if (!value.isObject())
        return;
    const QJsonObject media = value.toObject();
    const QString pass = text(media.value(u"pass"));
    if (pass.isEmpty())
        return;
    // Compared before the assignment, and signalled after all fields are set, so listeners see the
    // new pass with its expiry and limits.
    const bool differs = pass != m_pass;
    m_pass = pass;
    m_expiresAt = integer(media.value(u"passExpiresAt")).value_or(now() + 3600000);
    m_media = media;
    if (differs)
        Q_EMIT changed();
}

bool FeedMediaBook::ready() const
{
    return !m_pass.isEmpty() && m_expiresAt - now() > kMarginMs;
}

qint64 FeedMediaBook::limit(const QString &key, qint64 fallback) const
{
    // The server's figure holds as sent, zero or below included: it may close an upload that way.
    return integer(m_media.value(key)).value_or(fallback);
}

QCoro::Task<> FeedMediaBook::ensure()
{
    if (ready())
        co_return;
    // A finished read that is still stored does not block a new one.
    if (!m_pending.isValid() || m_pending.isDone()) {
        const quint64 read = ++m_reads;
        m_pending = SharedTask<void>::start(readPass(QPointer<FeedMediaBook>(this), read));
    }
    // The waiter keeps the read alive even when the book drops it meanwhile.
    const SharedTask<void> pending = m_pending;
    auto waiting = pending.wait();
    co_await std::move(waiting);
}

QCoro::Task<> FeedMediaBook::readPass(QPointer<FeedMediaBook> self, quint64 read)
{
    // Noted before the wait. Afterwards both owners are compared with it: the store may have
    // changed member while the book's copy, updated only in of(), still matches.
    const QString owner = self->m_owner;
    QPointer<DezStore> store = self->m_store;
    try {
        if (store && store->api()) {
            DezQuery query{{QStringLiteral("mediaPass"), QStringLiteral("1")}};
            auto reading = store->api()->get(QStringLiteral("/api/kelvaro-feed"), query);
            const QJsonObject answer = co_await std::move(reading);
            // Only for the member it was asked for: a late answer of an earlier one is dropped.
            if (self && store && store->owner() == owner && self->m_owner == owner)
                self->learn(answer);
        }
    } catch (const std::exception &) {
        // A failed read leaves the pass as it was; the views show their placeholders.
    }
    // An overtaken read must not clear the slot, which may already hold the new owner's read.
    if (self && self->m_reads == read)
        self->m_pending = {}; // the next ensure may try again
}

// Expiry is not checked here; an address built from an expired pass is still returned, so await
// ensure() first.
std::optional<QUrl> FeedMediaBook::uri(const FeedMedia &media, bool thumb) const
{
    if (m_pass.isEmpty() || !m_store || !m_store->api())
        return std::nullopt;
    QUrl address(m_store->api()->origin());
    address.setPath(QStringLiteral("/api/kelvaro-feed/media"));
    QUrlQuery query;
    // Encoded beforehand so that separators inside the values survive: "feed/p&1" becomes
    // "feed%2Fp%261", and a "+" in the pass becomes "%2B".
    query.addQueryItem(QStringLiteral("k"), QString::fromLatin1(QUrl::toPercentEncoding(media.key)));
    query.addQueryItem(QStringLiteral("t"), QString::fromLatin1(QUrl::toPercentEncoding(m_pass)));
    if (thumb && media.thumb)
        query.addQueryItem(QStringLiteral("thumb"), QStringLiteral("1"));
    address.setQuery(query);
    return address;
}

} // namespace dez

#include "moc_feed_media.cpp"
