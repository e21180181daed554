/*
 * Keeps members' pictures in memory and fetches the ones it lacks. A view asks picture(), which
 * answers at once with the image or a null one and starts load() when needed; load() downloads,
 * has the bytes decoded on a worker thread and hands the result to keep(). That stores it, drops
 * old pictures beyond the caps and emits arrived(), the view's cue to ask again. A failure is
 * stored too, as an entry without an image, so that repeated painting does not repeat the request.
 */
#include "kelvaro_workspace/ui/chat/chat_pictures.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/http_client.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

#include <QCoroFuture>

namespace dez {

namespace {

constexpr int kRetryAfterSeconds = 60;
constexpr int kSide = 256; // the largest avatar drawn, at twice its size

QImage decode(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64); // megabytes: a small file may claim a huge picture
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The picture is shrunk while being read, which saves decoding it in full. Expanding makes the
    // shorter side 256: 1024 by 512 becomes 512 by 256, enough to fill a square avatar.
    if (size.isValid() && (size.width() > kSide || size.height() > kSide))
        reader.setScaledSize(size.scaled(kSide, kSide, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

// Everything is taken by value because the coroutine outlives its caller. The shared client stays
// alive through the wait even when setClient() replaces it meanwhile.
QCoro::Task<> load(QPointer<ChatPictures> self, std::shared_ptr<HttpClient> client, QUrl address,
                   std::function<void(const QUrl &, QImage)> done)
{
    QImage image;
    try {
        HttpRequest request;
        request.url = address;
        request.setHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("image/*"));
        request.maxBodyBytes = ChatPictures::kMostBytes;
        request.totalTimeoutMs = 30000;
        const HttpResponse response = co_await client->send(std::move(request));
        // Any other status leaves the image null, which keep() treats like a network error or
        // bytes that do not decode.
        if (response.status == 200)
            image = co_await QtConcurrent::run(decode, response.body);
    } catch (const std::exception &) {
        // No picture: the initials stay.
    }
    if (self)
        done(address, std::move(image));
}

} // namespace

ChatPictures &ChatPictures::instance()
{
    static ChatPictures *pictures = new ChatPictures; // for the whole run
    return *pictures;
}

ChatPictures::ChatPictures() = default;

void ChatPictures::setClient(std::shared_ptr<HttpClient> client)
{
    m_client = std::move(client);
    m_entries.clear();
    m_order.clear();
}

QImage ChatPictures::picture(const QUrl &address)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end()) {
        fetch(address);
        return QImage();
    }
    // An entry being fetched is left alone, so many views asking at once cause one request. After
    // a failure at 12:00:00 the next request goes out at 12:01:00 at the earliest.
    if (it->image.isNull() && !it->loading && it->failedAt.secsTo(QDateTime::currentDateTimeUtc()) >= kRetryAfterSeconds)
        fetch(address);
    return it->image;
}

bool ChatPictures::loading(const QUrl &address) const
{
    const auto it = m_entries.constFind(address);
    return it != m_entries.constEnd() && it->loading;
}

void ChatPictures::fetch(const QUrl &address)
{
    if (!m_client)
        m_client = std::make_shared<NetworkHttpClient>();
    Entry &entry = m_entries[address];
    entry.loading = true;
    // A retried address keeps its old place: age here counts from the first request, not from the
    // last use.
    if (!m_order.contains(address))
        m_order.append(address);
    QPointer self(this);
    startDetached(load(self, m_client, address, [self](const QUrl &url, QImage image) {
        if (self)
            self->keep(url, std::move(image));
    }));
}

qint64 ChatPictures::keptBytes() const
{
    qint64 bytes = 0;
    for (const Entry &entry : m_entries)
        bytes += entry.image.sizeInBytes();
    return bytes;
}

void ChatPictures::keep(const QUrl &address, QImage image)
{
    Entry &entry = m_entries[address];
    entry.loading = false;
    if (image.isNull()) {
        entry.failedAt = QDateTime::currentDateTimeUtc();
    } else {
        entry.image = std::move(image);
        entry.failedAt = QDateTime();
    }
    // The oldest go first, never the one that just came.
    qint64 bytes = keptBytes();
    // Removing shifts the list, so the index moves only past the new picture. That one stays even
    // if it alone exceeds the byte cap.
    for (qsizetype at = 0; at < m_order.size() && (m_order.size() > kMostKept || bytes > m_mostKeptBytes);) {
        if (m_order.at(at) == address) {
            ++at;
            continue;
        }
        const QUrl oldest = m_order.takeAt(at);
        bytes -= m_entries.value(oldest).image.sizeInBytes();
        m_entries.remove(oldest);
    }
    // Sent after the trimming and for failures as well, so a listener finds the final state.
    Q_EMIT arrived(address);
}

} // namespace dez

#include "moc_chat_pictures.cpp"
