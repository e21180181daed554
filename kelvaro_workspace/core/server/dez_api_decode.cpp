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

AnswerReading readParts(const QByteArray &body, AnswerParts parts)
{
    AnswerReading out;
    if (parts.value)
        out.value = decodeJson(body);
    if (parts.numberTokens)
        out.numberTokens = JsonNumberTokens::read(body);
    if (parts.keyOrder)
        out.keyOrder = JsonKeyOrder::read(body);
    return out;
}

struct Read {
    bool ran = false;
    AnswerReading reading;
};

Read readInWorker(const QByteArray &body, AnswerParts parts)
{
    return Read{true, readParts(body, parts)};
}
} // namespace

std::optional<QJsonValue> decodeJson(const QByteArray &body)
{
    if (!body.isValidUtf8())
        return std::nullopt;
    return parse(body);
}

QCoro::Task<AnswerReading> readAnswer(QByteArray body, qint64 workerAbove, AnswerParts parts)
{
    if (body.size() <= workerAbove)
        co_return readParts(body, parts);
    Read read;
    if (QThreadPool::globalInstance()->maxThreadCount() > 0) {
        QFuture<Read> future = QtConcurrent::run(readInWorker, body, parts);
        co_await future;
        if (future.isValid() && future.resultCount() > 0)
            read = future.result();
    }
    if (!read.ran)
        co_return readParts(body, parts);
    co_return read.reading;
}

QCoro::Task<std::optional<QJsonValue>> decodeAnswer(QByteArray body, qint64 workerAbove)
{
    auto reading = readAnswer(std::move(body), workerAbove, AnswerParts());
    AnswerReading read = co_await std::move(reading);
    co_return read.value;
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
