#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThreadPool>
#include <QtConcurrent>

namespace dez::api {

namespace {
// Qt's parser reads "\xEF\xBB\xBF" at the start of a string as a byte order mark and drops it, so
// a key or text that begins with U+FEFF would not read back as Qt wrote it; escaped, it stays. A
// mark before the document is still skipped.
QByteArray keepingByteOrderMarks(const QByteArray &text)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    const qsizetype from = text.startsWith(mark) ? mark.size() : 0;
    if (text.indexOf(mark, from) < 0)
        return text;
    QByteArray out = text.left(from);
    qsizetype backslashes = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        // After an odd run of backslashes the mark stays as it is: an escape of it is no JSON.
        if (text.at(i) == '\xEF' && backslashes % 2 == 0 && QByteArrayView(text).sliced(i).startsWith(mark)) {
            out += "\\ufeff";
            i += mark.size() - 1;
            backslashes = 0;
            continue;
        }
        backslashes = text.at(i) == '\\' ? backslashes + 1 : 0;
        out += text.at(i);
    }
    return out;
}

std::optional<QJsonValue> parse(const QByteArray &body)
{
    // Qt's document parser takes an object or a list at the top; a lone value is read as the
    // single element of a list.
    const QByteArray text = keepingByteOrderMarks(body);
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
    const QJsonDocument doc = QJsonDocument::fromJson(keepingByteOrderMarks(line.toUtf8()), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace dez::api
