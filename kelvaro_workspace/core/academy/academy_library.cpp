/*
 * Loads the academy's items, holds the pass that goes into their media addresses, and keeps the
 * member's places until the server has them. A turned page is stored as pending and restarts a
 * timer; when that runs out, flush posts the pending places one after another, and dispose sends
 * off what is left. The library may be deleted while a coroutine waits, so the coroutines hold a
 * guarded pointer and test it before they touch members again.
 */
#include "kelvaro_workspace/core/academy/academy_library.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/server/dez_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace dez {

namespace {
const QString kPath = QStringLiteral("/api/academy");
const QString kMediaPath = QStringLiteral("/api/academy/media");
const QString kUnopened = QStringLiteral("The Academy could not be opened. Try again.");

bool fits(const QString &text, const QRegularExpression &pattern)
{
    return pattern.match(text).hasMatch();
}

// Keeps a place within 0 to pages, where 0 means not begun and pages means finished. With 10
// pages, -3 becomes 0 and 14 becomes 10.
qint64 clampPlace(qint64 page, qint64 pages)
{
    return std::min(std::max(page, qint64(0)), pages);
}

// Encodes separators too, so a slash becomes %2F and an ampersand in a value cannot begin a new
// query field. The result is plain ASCII, which makes the Latin-1 conversion lossless.
QString component(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

std::optional<qint64> academyInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A number held as an integer is taken directly, since a double cannot hold every whole number
    // beyond 2^53. The bounds below differ because -2^63 fits in a qint64 while 2^63 is one too
    // many.
    if (value.toVariant().metaType().id() == QMetaType::LongLong)
        return value.toInteger();
    const double number = value.toDouble();
    // Rounding a number beyond the 64-bit range is undefined: such a value reads as no number.
    if (!std::isfinite(number) || number < -0x1p63 || number >= 0x1p63)
        return std::nullopt;
    const double rounded = std::round(number);
    if (rounded < -0x1p63 || rounded >= 0x1p63)
        return std::nullopt;
    return qint64(rounded);
}

// A bad kind, id, media, title, page count or size rejects the whole item. A bad description,
// place, reading time or draft mark only falls back to its default.
std::optional<AcademyBook> AcademyBook::from(const QJsonValue &value)
{
    // Anchored, so that a final line break cannot pass as the whole text.
    static const QRegularExpression idPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    static const QRegularExpression mediaPattern(QRegularExpression::anchoredPattern(QStringLiteral("a/[0-9a-f-]{36}")));
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    AcademyBook book;
    const QJsonValue kind = o.value(u"kind");
    // A missing or null kind counts as a book; any other unknown value rejects the item.
    if (!kind.isUndefined() && !kind.isNull()) {
        if (kind != QJsonValue(QStringLiteral("book")) && kind != QJsonValue(QStringLiteral("video")))
            return std::nullopt;
        book.video = kind.toString() == u"video";
    }
    const QJsonValue id = o.value(u"id");
    const QJsonValue media = o.value(u"media");
    const QJsonValue title = o.value(u"title");
    if (!id.isString() || !fits(id.toString(), idPattern) || !media.isString() || !fits(media.toString(), mediaPattern)
        || !title.isString() || title.toString().trimmed().isEmpty())
        return std::nullopt;
    book.id = id.toString();
    book.media = media.toString();
    book.title = title.toString().trimmed();
    // A missing or unusable number reads as 0. That fails the lower bounds of pages, width and
    // height, but is a valid "nothing saved" for page and readAt.
    auto integer = [&o](const char *key) { return academyInteger(o.value(QLatin1String(key))).value_or(0); };
    book.pages = integer("pages");
    book.width = integer("width");
    book.height = integer("height");
    // For a video the limit is in seconds: 14400 is four hours.
    if (book.pages < 1 || book.pages > (book.video ? 14400 : 200))
        return std::nullopt;
    if (book.width < 16 || book.width > 4096 || book.height < 16 || book.height > 4096)
        return std::nullopt;
    const QJsonValue description = o.value(u"description");
    book.description = description.isString() ? description.toString().trimmed() : QString();
    book.page = clampPlace(integer("page"), book.pages);
    book.readAt = integer("readAt");
    // Only a JSON true counts; the number 1 or the text "true" leaves the item a normal one.
    book.draft = o.value(u"draft") == QJsonValue(true);
    return book;
}

AcademyLibrary::AcademyLibrary(DezApi *api, int flushDelayMs, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(flushDelayMs);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { startDetached(flush()); });
}

AcademyLibrary::~AcademyLibrary()
{
    if (!m_disposed)
        dispose();
}

// Several loads may overlap, and only the newest may change state. When it fails, the items of an
// earlier load stay in place beside the error.
QCoro::Task<> AcademyLibrary::load()
{
    const QPointer<AcademyLibrary> self(this);
    const qint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    // Tests self first, because the other two conditions read members of an object that may be
    // gone.
    auto latest = [self, generation] { return self && !self->m_disposed && self->m_generation == generation; };
    try {
        if (!m_api)
            throw std::runtime_error("no server client");
        auto reading = m_api->get(kPath);
        const QJsonObject answer = co_await std::move(reading);
        if (!latest())
            co_return;
        QList<AcademyBook> books;
        QSet<QString> ids;
        const QJsonValue list = answer.value(u"books");
        // An answer without a list of books gives an empty shelf, not an error.
        if (list.isArray()) {
            for (const QJsonValue &item : list.toArray()) {
                // Places are kept by id: a second item of an id would show the first one's place.
                std::optional<AcademyBook> book = AcademyBook::from(item);
                if (book && !ids.contains(book->id)) {
                    ids.insert(book->id);
                    books.append(*book);
                }
            }
        }
        m_books = books;
        // An answer without a usable pass marks the academy as not open, yet a pass taken earlier
        // is kept.
        m_notOpen = !takePass(answer.value(u"media"));
        // Places the server already has are dropped, so its own value counts again. Pending ones
        // stay: with page 7 still unsent and 5 in the answer, the member keeps seeing 7.
        for (auto it = m_places.begin(); it != m_places.end();) {
            if (m_pending.contains(it.key()))
                ++it;
            else
                it = m_places.erase(it);
        }
    } catch (const DezApiError &failure) {
        if (!latest())
            co_return;
        m_error = failure.message();
    } catch (...) {
        if (!latest())
            co_return;
        m_error = kUnopened;
    }
    if (!latest())
        co_return;
    // An outdated load returns before this point and so cannot end the loading state of the newer
    // one.
    m_loading = false;
    Q_EMIT changed();
}

// Checks everything before it stores anything, so pass and expiry always belong together.
bool AcademyLibrary::takePass(const QJsonValue &media)
{
    if (!media.isObject())
        return false;
    const QJsonObject o = media.toObject();
    const QJsonValue pass = o.value(u"pass");
    const std::optional<qint64> expiry = academyInteger(o.value(u"passExpiresAt"));
    if (!pass.isString() || pass.toString().isEmpty() || !expiry)
        return false;
    m_pass = pass.toString();
    m_passExpiry = *expiry;
    return true;
}

// Fresh means more than kFreshMs, five minutes, is left. With an expiry of 1000000, the pass is
// fresh at 650000 but no longer at 700000, when exactly 300000 remain.
bool AcademyLibrary::passFresh() const
{
    // The expiry is the server's instant; the device clock may be minutes off it.
    return m_pass && m_passExpiry - DezTime::nowMillis() > kFreshMs;
}

// Takes only the pass from the answer; items, error and the not-open mark stay as they are, and
// changed is not emitted.
QCoro::Task<> AcademyLibrary::renewal()
{
    const QPointer<AcademyLibrary> self(this);
    try {
        if (!m_api)
            co_return;
        DezQuery query;
        query.insert(QStringLiteral("pass"), QStringLiteral("1"));
        auto reading = m_api->get(kPath, query);
        const QJsonObject answer = co_await std::move(reading);
        if (self && !self->m_disposed)
            self->takePass(answer.value(u"media"));
    } catch (...) {
        // A failed renewal is silent: the caller sees that no fresh pass is held.
    }
}

// Callers that arrive during a renewal join it instead of asking the server again. Force skips the
// freshness test but still joins. The result tells whether a fresh pass is held, so it can be true
// after a failed forced renewal if the old pass still has time left.
QCoro::Task<bool> AcademyLibrary::renewPass(bool force)
{
    if (!force && passFresh())
        co_return true;
    const QPointer<AcademyLibrary> self(this);
    if (!m_renewal.isValid())
        m_renewal = SharedTask<void>::start(renewal());
    const SharedTask<void> running = m_renewal;
    co_await running.wait();
    if (!self)
        co_return false;
    // Another waiter may have cleared this renewal and a new one begun meanwhile; the comparison
    // keeps the new one from being wiped.
    if (self->m_renewal == running)
        self->m_renewal = SharedTask<void>();
    co_return self->passFresh();
}

QUrl AcademyLibrary::mediaUri(const AcademyBook &book, const QString &file) const
{
    const QString origin = m_api ? m_api->origin() : QString();
    const QString text = origin + kMediaPath + QStringLiteral("?k=") + component(book.media + u'/' + file)
                         + QStringLiteral("&t=") + component(m_pass.value_or(QString()));
    // The text is already encoded, so it is parsed as such; a media path a/x with file p3 travels
    // as a%2Fx%2Fp3.
    return QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
}

QUrl AcademyLibrary::pageUri(const AcademyBook &book, qint64 page) const
{
    return mediaUri(book, QStringLiteral("p") + QString::number(page));
}

QUrl AcademyLibrary::coverUri(const AcademyBook &book) const
{
    return mediaUri(book, QStringLiteral("cover"));
}

QUrl AcademyLibrary::videoUri(const AcademyBook &book) const
{
    return mediaUri(book, QStringLiteral("video"));
}

// A place recorded on this device wins over the one that came with the book.
qint64 AcademyLibrary::placeOf(const AcademyBook &book) const
{
    const auto place = m_places.constFind(book.id);
    return clampPlace(place != m_places.cend() ? place->page : book.page, book.pages);
}

// Picks the item read last among those begun and not finished. On equal times the earlier one in
// the list stays. An item with a single page is never picked, since its place is either 0 or
// already the end.
std::optional<AcademyBook> AcademyLibrary::current() const
{
    if (!m_books)
        return std::nullopt;
    std::optional<AcademyBook> found;
    qint64 foundAt = 0;
    for (const AcademyBook &book : *m_books) {
        const qint64 place = placeOf(book);
        if (place <= 0 || place >= book.pages)
            continue;
        const auto local = m_places.constFind(book.id);
        const qint64 at = local != m_places.cend() ? local->at : book.readAt;
        if (!found || at > foundAt) {
            found = book;
            foundAt = at;
        }
    }
    return found;
}

void AcademyLibrary::turned(const AcademyBook &book, qint64 page)
{
    if (m_disposed || page < 1 || page > book.pages)
        return;
    // Compares with the newest place known, not just the saved one. If the server has 5 and 7 is
    // pending, turning back to 5 is a change and must be recorded.
    qint64 present = book.page;
    if (m_pending.contains(book.id))
        present = m_pending.value(book.id);
    else if (m_places.contains(book.id))
        present = m_places.value(book.id).page;
    if (page == present)
        return;
    m_places.insert(book.id, Place{deviceNowMillis(), page});
    // An id enters the order once, at its first unsent turn; later turns only replace its page.
    if (!m_pending.contains(book.id))
        m_pendingOrder.append(book.id);
    m_pending.insert(book.id, page);
    // Starting a running timer begins its delay anew, so quick page turns end in one send.
    m_flushTimer.start();
    Q_EMIT changed();
}

AcademyLibrary::Sent AcademyLibrary::pendingNow() const
{
    Sent sent;
    for (const QString &id : m_pendingOrder)
        sent.append({id, m_pending.value(id)});
    return sent;
}

// Static, with the library passed as a guard, so that it can finish without one. Given a null
// library it posts the list exactly as handed over.
QCoro::Task<> AcademyLibrary::send(QPointer<AcademyLibrary> self, QPointer<DezApi> api, Sent sent)
{
    for (const auto &entry : std::as_const(sent)) {
        const QString id = entry.first;
        // A place recorded since the send began goes out as it stands now.
        qint64 page = entry.second;
        if (self) {
            if (!self->m_pending.contains(id))
                continue;
            page = self->m_pending.value(id);
        }
        if (!api)
            co_return;
        bool settled = false;
        try {
            QJsonObject body{{QStringLiteral("action"), QStringLiteral("progress")},
                             {QStringLiteral("book"), id},
                             {QStringLiteral("page"), page}};
            auto posting = api->post(kPath, body);
            co_await std::move(posting);
            settled = true;
        } catch (const DezApiError &failure) {
            // With status 400 or 404 the place is given up, as repeating it would not help. After
            // any other failure it stays pending for a later flush.
            settled = failure.status() == 400 || failure.status() == 404;
        } catch (...) {
        }
        // If the member turned to page 8 while 7 was being posted, 8 is still unsent and must
        // stay. The default of -1 matches no page, since recorded pages start at 1.
        if (settled && self && self->m_pending.value(id, -1) == page) {
            self->m_pending.remove(id);
            self->m_pendingOrder.removeAll(id);
        }
    }
}

// Keeps to one send at a time. A call made during a send waits for it, then starts another only if
// places are still pending and no other waiter was quicker.
QCoro::Task<> AcademyLibrary::flush()
{
    const QPointer<AcademyLibrary> self(this);
    m_flushTimer.stop();
    if (m_send.isValid()) {
        const SharedTask<void> earlier = m_send;
        co_await earlier.wait();
        if (!self || self->m_pending.isEmpty())
            co_return;
    }
    if (self->m_send.isValid()) {
        // Another flush started the next send while this one waited: that send serves both.
        const SharedTask<void> later = self->m_send;
        co_await later.wait();
        co_return;
    }
    // With nothing pending the list is empty and the send ends without a post.
    const SharedTask<void> running = SharedTask<void>::start(send(self, self->m_api, self->pendingNow()));
    self->m_send = running;
    co_await running.wait();
    if (self && self->m_send == running)
        self->m_send = SharedTask<void>();
}

// Runs once, whether called directly or by the destructor. Afterwards turned records nothing and
// answers still on their way are ignored.
void AcademyLibrary::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_flushTimer.stop();
    // The null library makes this last send work from its own copy of the places, so it can go on
    // after the object is destroyed.
    if (!m_pending.isEmpty())
        startDetached(send(QPointer<AcademyLibrary>(), m_api, pendingNow()));
    disconnect(this, &AcademyLibrary::changed, nullptr, nullptr);
}

} // namespace dez
