/*
 * Loads pictures over HTTP and shares one stream per address among those who ask for it. resolve()
 * hands back the held stream, or makes one and starts a detached fetch that downloads, decodes in
 * a worker and reports through the stream's signals. The hash and the order list carry the same
 * addresses; the list runs from least to most recently asked for, so its front goes first when the
 * cap is passed. A stream dropped from the hash lives on while a caller or its fetch still holds
 * it.
 */
#include "kelvaro_workspace/ui/academy/academy_pictures.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/http_client.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

namespace dez {

namespace {

// The parameters are taken by value because the coroutine frame outlives the call that starts it.
QCoro::Task<> fetchPicture(std::shared_ptr<HttpClient> client, QUrl address,
                           std::shared_ptr<AcademyPictureStream> stream,
                           std::function<void(AcademyPictureStream *, PagePicture)> finish)
{
    PagePicture picture;
    try {
        HttpRequest request;
        request.url = address;
        request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("image/*")});
        request.maxBodyBytes = AcademyPictures::kMostBytes;
        request.followRedirects = false;
        auto sending = client->send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        if (response.status == 200 && !response.body.isEmpty()) {
            auto decoding = QtConcurrent::run(AcademyPictures::decode, response.body);
            QImage image = co_await decoding;
            if (!image.isNull())
                picture = std::make_shared<const QImage>(std::move(image));
        }
    } catch (const Failure &) {
        // A missing answer is a failed picture; its sentence may hold the address, so it goes nowhere.
    }
    // Reached after a good answer, a bad status and a caught Failure alike, so listeners are not
    // left waiting.
    finish(stream.get(), picture);
}

} // namespace

void AcademyPictureStream::finish(PagePicture picture)
{
    // The state is set before the signal, so a slot that asks the stream sees the final values.
    m_done = true;
    m_picture = std::move(picture);
    if (m_picture)
        Q_EMIT arrived(m_picture);
    else
        Q_EMIT failedToLoad();
}

AcademyPictures::AcademyPictures() = default;

QImage AcademyPictures::decode(const QByteArray &bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAllocationLimit(128); // megabytes, for the picture as stored
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A picture of 3001 x 20 is read at 3000 x 19. The box is square, so a quarter turn by the
    // auto transform still fits it.
    if (size.isValid() && (size.width() > kLongestSide || size.height() > kLongestSide))
        reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

AcademyPictures &AcademyPictures::instance()
{
    static AcademyPictures *pictures = new AcademyPictures; // lives for the run
    return *pictures;
}

void AcademyPictures::setClient(std::shared_ptr<HttpClient> client)
{
    m_client = std::move(client);
}

std::shared_ptr<AcademyPictureStream> AcademyPictures::resolve(const QUrl &address)
{
    if (auto found = m_streams.value(address)) {
        // Moving the address to the back marks it as just used and puts off its removal.
        m_order.removeOne(address);
        m_order.append(address);
        return found;
    }
    if (!m_client)
        m_client = std::make_shared<NetworkHttpClient>();
    auto stream = std::make_shared<AcademyPictureStream>();
    m_streams.insert(address, stream);
    keep(address);
    ++m_fetches;
    QPointer<AcademyPictures> self(this);
    // The stream is compared as well as the address: after an evict and a new resolve, a late
    // failure of the old load must leave the new entry alone.
    auto finish = [self, address](AcademyPictureStream *done, PagePicture picture) {
        // A failed load is not kept: the next ask fetches again.
        if (!picture && self && self->m_streams.value(address).get() == done) {
            self->m_streams.remove(address);
            self->m_order.removeOne(address);
        }
        // The entry is gone before the signal goes out, so a slot that resolves the address again
        // starts a new load.
        done->finish(std::move(picture));
    };
    startDetached(fetchPicture(m_client, address, stream, std::move(finish)));
    return stream;
}

void AcademyPictures::evict(const QUrl &address)
{
    m_streams.remove(address);
    m_order.removeOne(address);
}

void AcademyPictures::keep(const QUrl &address)
{
    m_order.removeOne(address);
    m_order.append(address);
    // With 24 addresses held, a 25th pushes out the one at the front.
    while (m_order.size() > kMostKept) {
        const QUrl oldest = m_order.takeFirst();
        m_streams.remove(oldest);
    }
}

} // namespace dez

#include "moc_academy_pictures.cpp"
