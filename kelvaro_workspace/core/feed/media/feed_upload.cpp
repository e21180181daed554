#include "kelvaro_workspace/core/feed/media/feed_upload.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace dez {

const QString feed_upload::kAttachAgain = QStringLiteral("Attach it again.");
const QString feed_upload::kCancelled = QStringLiteral("Cancelled.");

namespace {

constexpr int kPartAttempts = 3;

// A whole number of the plan; 0 (an unusable plan) for anything past the exact whole numbers
// of a double, which no file size or part count comes near.
qint64 planNumber(const QJsonValue &value)
{
    constexpr double kMostExact = 9007199254740992.0; // 2^53
    const auto n = number(value);
    return n && std::abs(*n) <= kMostExact ? qint64(std::trunc(*n)) : 0;
}

QString answerText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return plainJsonText(value);
}

// A part that got no answer at all (broken or timed out) is worth another try; a refusal is not.
QCoro::Task<QJsonObject> sendPart(DezApi *api, QString upload, QString part, QByteArray bytes)
{
    for (int attempt = 1;; ++attempt) {
        try {
            auto sending = api->uploadFeedPart(upload, part, bytes);
            co_return co_await std::move(sending);
        } catch (const DezApiError &error) {
            if (error.status() != 0 || attempt >= kPartAttempts)
                throw;
        }
    }
}

} // namespace

std::optional<QByteArray> FeedPicked::preview() const
{
    if (outgoing.kind == u"video")
        return outgoing.thumb;
    return outgoing.bytes;
}

QCoro::Task<QString> uploadFeedMedia(DezApi *api, ChatOutgoing outgoing, QString use, FeedUploadOptions options)
{
    const qint64 size = outgoing.bytes.size();
    QJsonObject begin{{QStringLiteral("action"), QStringLiteral("begin")},
                      {QStringLiteral("use"), use},
                      {QStringLiteral("kind"), outgoing.kind},
                      {QStringLiteral("mime"), outgoing.mime},
                      {QStringLiteral("bytes"), size}};
    if (outgoing.width)
        begin.insert(QStringLiteral("width"), *outgoing.width);
    if (outgoing.height)
        begin.insert(QStringLiteral("height"), *outgoing.height);
    if (outgoing.durationMs)
        begin.insert(QStringLiteral("durationMs"), *outgoing.durationMs);
    const bool hasThumb = outgoing.thumb && !outgoing.thumb->isEmpty();
    if (hasThumb)
        begin.insert(QStringLiteral("thumb"), true);
    auto beginning = api->post(QStringLiteral("/api/kelvaro-feed/media"), begin);
    const QJsonObject plan = co_await std::move(beginning);

    const QString upload = answerText(plan.value(u"upload"));
    const qint64 parts = planNumber(plan.value(u"parts"));
    const qint64 partBytes = planNumber(plan.value(u"partBytes"));
    // Only a plan that covers the file exactly: a part past its end would be an empty or
    // wrapped slice, and a short plan would store half a file.
    if (upload.isEmpty() || parts < 1 || partBytes < 1 || parts != size / partBytes + (size % partBytes ? 1 : 0))
        throw DezApiError(feed_upload::kAttachAgain);

    QJsonArray sent;
    for (qint64 n = 1; n <= parts; ++n) {
        const qint64 from = (n - 1) * partBytes;
        const qint64 length = std::min(partBytes, size - from);
        // A view into the prepared bytes, not a copy.
        QByteArray slice = QByteArray::fromRawData(outgoing.bytes.constData() + from, length);
        auto sending = sendPart(api, upload, QString::number(n), slice);
        const QJsonObject answer = co_await std::move(sending);
        sent.append(QJsonObject{{QStringLiteral("part"), n}, {QStringLiteral("etag"), answer.value(u"etag")}});
        if (options.cancelled && options.cancelled())
            throw DezApiError(feed_upload::kCancelled);
        if (options.onProgress)
            options.onProgress(double(n) / double(parts + 1));
    }
    if (hasThumb && plan.value(u"thumb") == QJsonValue(true)) {
        try {
            auto sending = api->uploadFeedPart(upload, QStringLiteral("thumb"), *outgoing.thumb);
            co_await std::move(sending);
        } catch (const DezApiError &) {
            // The media is completed without its preview; the views show a placeholder.
        }
    }
    QJsonObject complete{{QStringLiteral("action"), QStringLiteral("complete")}, {QStringLiteral("upload"), upload}};
    if (parts > 1)
        complete.insert(QStringLiteral("parts"), sent);
    auto completing = api->post(QStringLiteral("/api/kelvaro-feed/media"), complete);
    const QJsonObject done = co_await std::move(completing);
    if (options.onProgress)
        options.onProgress(1.0);
    const QString media = answerText(done.value(u"media"));
    if (media.isEmpty())
        throw DezApiError(feed_upload::kAttachAgain);
    co_return media;
}

} // namespace dez
