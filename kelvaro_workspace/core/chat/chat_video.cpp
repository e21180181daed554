/*
 * Prepares a picked video for sending and opens a received one in the system's player. Preparing
 * first tries an external converter, whose output lines feed the progress callback and give the
 * size and length; in several cases it falls back to PlainChatVideo, which sends the picked file
 * cleaned but not converted. File contents are read in a worker and come back through co_await,
 * where failures turn into exceptions. The converter's output file is claimed beforehand and
 * removed on each way out.
 */
#include "kelvaro_workspace/core/chat/chat_video.h"

#include "kelvaro_workspace/core/chat/chat_media_files.h"
#include "kelvaro_workspace/core/chat/chat_outside.h"
#include "kelvaro_workspace/core/chat/mp4_clean.h"
#include "platform/app_folders.h"
#include "platform/url_launcher.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroProcess>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QtConcurrent>

#include <chrono>

namespace dez {

// The %1 is filled with the limit as a readable size before the sentence is thrown.
const QString PlainChatVideo::kTooLarge = QStringLiteral("This video is too large to send. The limit is %1.");
const QString WindowsChatVideo::kNotPrepared = QStringLiteral("This video could not be prepared.");
const QString SystemPlayerChatVideo::kNoPlayer = QStringLiteral("No player opened the video.");

namespace {

const QString kNotRead = QStringLiteral("The video could not be read.");

// Carries failures back from the worker as plain values; readInWorker turns them into exceptions
// once it has resumed.
struct ReadVideo {
    QByteArray bytes;
    QString failure;
    bool tooLarge = false;
};

// Read in the worker, never past the limit (a pipe has no size to check first); the picked file
// is cleaned so that a video sent as it is carries no metadata boxes either (a file that is not
// MP4 stays as it is).
ReadVideo readAndClean(const QString &path, bool clean, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, kNotRead};
    // One byte more than allowed is enough to tell that a file is too large: with a limit of 100,
    // reading 101 bytes means too large, while exactly 100 passes. A negative limit reads
    // everything.
    ReadVideo read{limit >= 0 ? file.read(limit + 1) : file.readAll(), {}};
    // A read that breaks off can still return some bytes, so the error state is checked before
    // they are used.
    if (file.error() != QFileDevice::NoError)
        return {{}, kNotRead};
    if (limit >= 0 && read.bytes.size() > limit)
        return {{}, {}, true};
    if (clean)
        cleanMp4(read.bytes);
    return read;
}

// The arguments are taken by value because the coroutine outlives the call that started it. No
// limit is passed on as -1, so tooLarge can be set only when maxBytes holds a value.
QCoro::Task<QByteArray> readInWorker(QString path, bool clean, std::optional<qint64> maxBytes = std::nullopt)
{
    auto reading = QtConcurrent::run([](QString file, bool blank, qint64 limit) { return readAndClean(file, blank, limit); },
                                     std::move(path), clean, maxBytes.value_or(-1));
    ReadVideo read = co_await reading;
    if (read.tooLarge)
        throw ChatVideoTooLarge(PlainChatVideo::kTooLarge.arg(chatSizeLabel(*maxBytes)));
    if (!read.failure.isEmpty())
        throw FormatError(read.failure);
    co_return std::move(read.bytes);
}

// A fresh output name, created here so that no other conversion or program holds it.
std::optional<QString> claimOutput()
{
    QString folder;
    try {
        folder = AppFolders::temporary();
    } catch (const Failure &) {
        return std::nullopt;
    }
    // Scaling milliseconds by 1000 leaves room to count up: the sixteen attempts add at most 15
    // and so stay within the same millisecond's range.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch() * 1000;
    for (int attempt = 0; attempt < 16; ++attempt, ++stamp) {
        const QString path = QDir(folder).filePath(QStringLiteral("kelvaro-video-%1.mp4").arg(stamp));
        QFile file(path);
        // NewOnly fails when the name is taken, so checking and creating are one step. The claimed
        // file stays behind empty, which is why a result of size 0 later counts as no result.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
    }
    return std::nullopt;
}

// The converter's lines: progress to the callback, the last "done" line kept.
struct ConverterLines {
    std::function<void(double)> onProgress;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    // Holds the start of a line whose end has not arrived. "progress 4" followed by "2\n" is read
    // as one line and reports 0.42.
    QByteArray pending;

    void take(const QByteArray &bytes)
    {
        pending += bytes;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            line(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    }
    void line(const QString &text)
    {
        const QStringList words = text.trimmed().split(u' ');
        if (words.size() == 2 && words[0] == u"progress") {
            bool ok = false;
            const int percent = words[1].toInt(&ok);
            if (ok && onProgress)
                onProgress(percent / 100.0);
        } else if (words.size() == 4 && words[0] == u"done") {
            // A word that is not a number leaves the field unset instead of making it 0.
            auto number = [](const QString &word) -> std::optional<qint64> {
                bool ok = false;
                const qint64 value = word.toLongLong(&ok);
                return ok ? std::optional<qint64>(value) : std::nullopt;
            };
            width = number(words[1]);
            height = number(words[2]);
            durationMs = number(words[3]);
        }
    }
};

} // namespace

QCoro::Task<ChatOutgoing> PlainChatVideo::prepare(QString path, QString name, std::optional<qint64> maxBytes)
{
    // The size first: a file too large to send is never read into memory.
    const QFileInfo picked(path);
    // The reading has the same limit again, because the size reported here can be missing or out
    // of date by then.
    if (maxBytes && picked.size() > *maxBytes)
        throw ChatVideoTooLarge(kTooLarge.arg(chatSizeLabel(*maxBytes)));
    const QString lower = name.toLower();
    auto reading = readInWorker(path, true, maxBytes);
    ChatOutgoing video;
    video.kind = QStringLiteral("video");
    video.bytes = co_await std::move(reading);
    video.name = name;
    // The type comes from the name alone, in any letter case: "CLIP.MOV" is sent as QuickTime,
    // anything else as MP4.
    video.mime = lower.endsWith(u".mov") ? QStringLiteral("video/quicktime") : QStringLiteral("video/mp4");
    co_return video;
}

WindowsChatVideo::WindowsChatVideo(QString converter, int limitMs)
    : m_converter(converter.isEmpty() ? defaultConverter() : std::move(converter))
    , m_limitMs(limitMs)
{
}

// The converter is expected next to the program itself; applicationDirPath needs the
// QCoreApplication to exist already.
QString WindowsChatVideo::defaultConverter()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvaro_video_convert"));
}

// "clip.mov" becomes "clip.mp4" and "a.b.mov" becomes "a.b.mp4". A dot in first place does not
// start a suffix, so ".mov" becomes ".mov.mp4".
QString WindowsChatVideo::mp4Name(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".mp4");
}

// The picked file goes out unconverted when the converter is missing or does not start, when no
// output name can be claimed, or when the result is no gain. Exit code 1 and a run past the time
// limit throw kNotPrepared instead.
QCoro::Task<ChatOutgoing> WindowsChatVideo::prepare(QString path, QString name,
                                                    std::function<void(double)> onProgress,
                                                    std::optional<qint64> maxBytes)
{
    if (!QFileInfo(m_converter).isFile()) {
        auto plain = PlainChatVideo::prepare(path, name, maxBytes);
        co_return co_await std::move(plain);
    }
    const std::optional<QString> output = claimOutput();
    if (!output) {
        auto plain = PlainChatVideo::prepare(path, name, maxBytes);
        co_return co_await std::move(plain);
    }
    const int limitMs = m_limitMs;
    const QString converter = m_converter;

    // Shared with the lambda below, which keeps it alive for as long as the connection exists.
    auto lines = std::make_shared<ConverterLines>();
    lines->onProgress = std::move(onProgress);
    QProcess process;
    process.setProgram(converter);
    process.setArguments({path, *output}); // no shell
    process.setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [lines, p = &process] { lines->take(p->readAllStandardOutput()); });
    int exitCode = 1;
    bool started = false;
    {
        auto starting = qCoro(process).start();
        started = co_await std::move(starting);
    }
    if (started) {
        auto finishing = qCoro(process).waitForFinished(std::chrono::milliseconds(limitMs));
        const bool finished = co_await std::move(finishing);
        if (!finished) {
            // Running out of time is treated like exit code 1, so it ends in an error and not in
            // sending the picked file.
            process.kill();
            exitCode = 1;
        } else {
            // Takes output that no readyRead signal has delivered yet; the "done" line comes at
            // the end and could be lost without this.
            lines->take(process.readAllStandardOutput());
            // A crash becomes -1, which is neither success nor the refusal code 1, so the picked
            // file is sent instead.
            exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        }
    }
    // The process object lives until the coroutine ends, so its signals are cut off before the
    // further awaits.
    QObject::disconnect(&process, nullptr, nullptr, nullptr);
    if (!started) {
        QFile::remove(*output);
        auto plain = PlainChatVideo::prepare(path, name, maxBytes);
        co_return co_await std::move(plain);
    }
    if (exitCode == 1) {
        QFile::remove(*output);
        throw FormatError(kNotPrepared);
    }
    const QFileInfo result(*output);
    // A result of the same size or larger is dropped: conversion is worth using only if it saves
    // bytes.
    const bool smaller =
        exitCode == 0 && result.isFile() && result.size() > 0 && result.size() < QFileInfo(path).size();
    if (!smaller) {
        QFile::remove(*output);
        auto plain = PlainChatVideo::prepare(path, name, maxBytes);
        co_return co_await std::move(plain);
    }
    ChatOutgoing video;
    try {
        auto reading = readInWorker(*output, false);
        video.bytes = co_await std::move(reading);
    } catch (...) {
        QFile::remove(*output);
        throw;
    }
    QFile::remove(*output);
    video.kind = QStringLiteral("video");
    video.name = mp4Name(name);
    video.mime = QStringLiteral("video/mp4");
    // Taken from the converter's last "done" line; without one these stay unset.
    video.width = lines->width;
    video.height = lines->height;
    video.durationMs = lines->durationMs;
    co_return video;
}

QCoro::Task<> SystemPlayerChatVideo::open(QString owner, QUrl address, ChatAttachment attachment)
{
    auto fetching = chatMediaFiles().fetch(std::move(owner), std::move(address), std::move(attachment));
    const QString file = co_await std::move(fetching);
    // Only a file the cache named as a video, whose first bytes say it is one, goes to the
    // system: a ".bin" could be anything, and the type a sender gave is only their word.
    const QString suffix = QFileInfo(file).suffix();
    if (suffix != u"mp4" && suffix != u"mov")
        throw FormatError(kNoPlayer);
    // The inner scope closes the file before the player is asked to open it. If it cannot be
    // opened, head stays empty and the check below decides on that.
    QByteArray head;
    {
        QFile reading(file);
        if (reading.open(QIODevice::ReadOnly))
            head = reading.read(kChatOpenableHead);
    }
    if (chatOpenableKind(QFileInfo(file).fileName(), head) != suffix)
        throw FormatError(kNoPlayer);
    auto opening = urlLauncher().openFile(file);
    if (!co_await std::move(opening))
        throw FormatError(kNoPlayer);
}

ChatVideoPreparer &chatVideoPreparer()
{
    // Built on the first call, not at program start, and then shared by all callers.
    static WindowsChatVideo preparer;
    return preparer;
}

ChatVideoOpener &chatVideoOpener()
{
    static SystemPlayerChatVideo opener;
    return opener;
}

} // namespace dez
