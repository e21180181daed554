/*
 * Sends plain GET requests and returns either a whole answer or a body passed on chunk by chunk.
 * Both routes start from plainGet, add their own limits and wait on m_http. When streaming, a
 * CallbackStream carries the head and the chunks to the caller's two callbacks and holds on to an
 * exception thrown by either, so that stream can raise it in place of the HttpError that follows.
 */
#include "kelvaro_workspace/core/updates/update_client.h"

#include <exception>

namespace dez {

namespace {

// Hands the body of a streamed answer to the updater's checks; a check that throws refuses the
// answer, and its failure is what the caller gets.
class CallbackStream : public HttpBodyStream {
public:
    CallbackStream(UpdateClient::HeadCheck onHead, UpdateClient::ChunkSink onChunk)
        : m_onHead(std::move(onHead))
        , m_onChunk(std::move(onChunk))
    {
    }

    bool head(const HttpResponse &head) override
    {
        StreamHead streamHead{head.status, std::nullopt};
        bool sized = false;
        // Text that does not parse as a whole number leaves contentLength unset instead of 0, so
        // onHead can tell an unknown length from an empty body.
        const qint64 length = headerValue(head.headers, "content-length").trimmed().toLongLong(&sized);
        if (sized)
            streamHead.contentLength = length;
        return call([&] { m_onHead(streamHead); });
    }

    bool piece(const QByteArray &bytes) override
    {
        return call([&] { m_onChunk(bytes); });
    }

    std::exception_ptr refused;

private:
    template<typename Step>
    bool call(Step step)
    {
        try {
            step();
            return true;
        } catch (...) {
            // The bool result can only say that the answer was refused; the reason is kept here
            // until stream picks it up.
            refused = std::current_exception();
            return false;
        }
    }

    UpdateClient::HeadCheck m_onHead;
    UpdateClient::ChunkSink m_onChunk;
};

HttpRequest plainGet(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    request.followRedirects = false;
    return request;
}

} // namespace

UpdateClient::UpdateClient(QObject *parent)
    : QObject(parent)
    , m_http(new NetworkHttpClient(this))
{
}

UpdateClient::~UpdateClient() = default;

void UpdateClient::close()
{
    m_http->close();
}

QCoro::Task<HttpResponse> UpdateClient::get(QUrl url, int limitMs, qint64 maxBytes)
{
    HttpRequest request = plainGet(url);
    request.headersTimeoutMs = limitMs;
    request.idleTimeoutMs = limitMs;
    request.totalTimeoutMs = limitMs;
    request.maxBodyBytes = maxBytes;
    co_return co_await m_http->send(std::move(request));
}

QCoro::Task<> UpdateClient::stream(QUrl url, int headMs, int gapMs, HeadCheck onHead, ChunkSink onChunk)
{
    // Shared with the request, which is moved into send, because refused is still read after send
    // has failed.
    auto sink = std::make_shared<CallbackStream>(std::move(onHead), std::move(onChunk));
    HttpRequest request = plainGet(url);
    request.headersTimeoutMs = headMs;
    request.idleTimeoutMs = gapMs;
    request.stream = sink;
    try {
        co_await m_http->send(std::move(request));
    } catch (const HttpError &) {
        // Set only when a callback threw. Otherwise the failure came from the request itself, and
        // the HttpError goes on unchanged.
        if (sink->refused)
            std::rethrow_exception(sink->refused);
        throw;
    }
}

} // namespace dez
