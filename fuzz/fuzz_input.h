#pragma once

// What every fuzz entry shares: the input as Qt bytes, and a loud stop when a reader breaks one of
// its own promises (a crash the sanitizers would not see).

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace dez::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The one application object of the process, for entries whose readers need an event loop.
inline void startApplication(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
}

// The moment the seeds were made at: entries whose readers judge freshness fix the clock there, so
// the seeds' time stamps stay recent.
inline constexpr qint64 kSeedTimeMs = 1773014700000;

inline void fixClockAtSeedTime()
{
    setTimeSource([] { return QDateTime::fromMSecsSinceEpoch(kSeedTimeMs, Qt::UTC); });
}

// Runs one read whose refusal is one of its answers.
template<typename Refusal = Failure, typename Read>
void tolerant(Read read)
{
    try {
        read();
    } catch (const Refusal &) {
    }
}

// Inputs past this many bytes are skipped: the readers' own limits are far below, and long inputs
// only slow the search.
inline constexpr size_t kMaxInput = 256 * 1024;

[[noreturn]] inline void broken(const char *what)
{
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::abort();
}

inline void expect(bool holds, const char *what)
{
    if (!holds)
        broken(what);
}

// The input as a decoded JSON map (any other JSON value gives an empty map); none when it is too
// long or not JSON.
inline std::optional<QJsonObject> jsonInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return std::nullopt;
    const auto value = api::decodeJson(bytes(data, size));
    if (!value)
        return std::nullopt;
    return object(*value);
}

// The maps of the input's "frames" list, or the input itself as the one frame.
inline QList<QJsonObject> framesOf(const QJsonObject &input, bool aloneToo = true)
{
    QList<QJsonObject> frames = objects(input.value(QStringLiteral("frames")));
    if (frames.isEmpty() && aloneToo)
        frames.append(input);
    return frames;
}

// Lays a file of the input: a text as its UTF-8 bytes, any other JSON value as compact JSON, nothing
// for no value. A name the folder refuses is no input of the reader's.
inline void writeFile(const QString &path, const QJsonValue &value)
{
    if (value.isUndefined())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(value.isString() ? value.toString().toUtf8() : stableJson(value));
}

} // namespace dez::fuzz
