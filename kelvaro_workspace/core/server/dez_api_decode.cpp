#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThreadPool>
#include <QtConcurrent>

namespace dez::api {

namespace {
std::optional<QJsonValue> parse(const QByteArray &text)
{
    // Qt's document parser takes an object or a list at the top; a lone value is read as the
    // single element of a list.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    QJsonParseError wrapped{};
    const QJsonDocument single = QJsonDocument::fromJson('[' + text + ']', &wrapped);
    if (wrapped.error != QJsonParseError::NoError || single.array().size() != 1)
        return std::nullopt;
    return single.array().first();
}

struct Decoded {
    bool ran = false;
    std::optional<QJsonValue> value;
};

Decoded decodeInWorker(const QByteArray &body)
{
    return Decoded{true, decodeJson(body)};
}
} // namespace

std::optional<QJsonValue> decodeJson(const QByteArray &body)
{
    if (!body.isValidUtf8())
        return std::nullopt;
    return parse(body);
}

QCoro::Task<std::optional<QJsonValue>> decodeAnswer(QByteArray body, qint64 workerAbove)
{
    if (body.size() <= workerAbove)
        co_return decodeJson(body);
    Decoded decoded;
    if (QThreadPool::globalInstance()->maxThreadCount() > 0) {
        QFuture<Decoded> future = QtConcurrent::run(decodeInWorker, body);
        co_await future;
        if (future.isValid() && future.resultCount() > 0)
            decoded = future.result();
    }
    if (!decoded.ran)
        co_return decodeJson(body);
    co_return decoded.value;
}

std::optional<QJsonObject> researchEvent(const QString &line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace dez::api
