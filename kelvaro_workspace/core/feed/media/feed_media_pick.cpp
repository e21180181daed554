/*
 * Lets a member pick photos or a video, prepares them for a feed post and holds them to the
 * store's limits. Both pick functions ask the current picker for files, refuse hopeless sizes
 * early, prepare the rest and then check the prepared bytes, since preparation changes the size.
 * Refusals come back as a notice in the result, while unexpected failures are thrown. File reading
 * and video cleaning run in worker threads, and the coroutines wait for them. The picker and the
 * video preparer can be replaced for the whole process.
 */
#include "kelvaro_workspace/core/feed/media/feed_media_pick.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/outside_name.h"
#include "kelvaro_workspace/core/chat/chat_photo.h"
#include "kelvaro_workspace/core/chat/chat_video.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "platform/image_picker.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <limits>

namespace dez {

const QString feed_pick::kNotPrepared = QStringLiteral("This video could not be prepared.");
const QString feed_pick::kPictureUnread = QStringLiteral("A picture could not be read, so it was left out.");

namespace {

// A multiple of a server limit that holds for any 64-bit figure the server sends.
qint64 timesLimit(qint64 times, qint64 limit)
{
    // Comparing with the quotient avoids an overflow in the product: for 16 times, a limit above
    // 576460752303423487 gives the largest value instead. times must be above zero, as it is the
    // divisor.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    if (limit > most / times)
        return most;
    if (limit < -(most / times))
        return -most;
    return times * limit;
}

// Neither pointer is owned, and null means the default. Whoever sets one must keep the object
// alive until it is replaced or reset.
FeedMediaPicker *g_picker = nullptr;
ChatVideoPreparer *g_preparer = nullptr;

// What the worker learnt of a file on the disk.
struct DiskFile {
    qint64 size = 0;
    QByteArray bytes;
    bool unreadable = false;
};

// Runs in a worker: a picked file may be large or on a slow disk. Read no further than the limit
// (a pipe has no size to check first).
DiskFile readFile(const QString &path, bool read, qint64 limit)
{
    DiskFile file;
    file.size = QFileInfo(path).size();
    // Without read only the size is learnt. A file already known to be over the limit is not
    // opened.
    if (!read || file.size > limit)
        return file;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        file.unreadable = true;
        return file;
    }
    // One byte more than allowed is asked for, so content longer than its stated size is noticed:
    // a pipe of size 0 with a limit of 10 yields 11 bytes, and the size becomes 11.
    file.bytes = source.read(limit + 1);
    file.unreadable = source.error() != QFileDevice::NoError;
    file.size = std::max<qint64>(file.size, file.bytes.size());
    return file;
}

// The path is taken by value because the coroutine may outlive the caller's string.
QCoro::Task<DiskFile> onDisk(QString path, bool read, qint64 limit)
{
    auto reading = QtConcurrent::run(readFile, std::move(path), read, limit);
    co_return co_await reading;
}

QString tooLargePhoto(qint64 limit)
{
    return QStringLiteral("A photo was too large. The limit is ") + chatSizeLabel(limit) + u'.';
}

} // namespace

QCoro::Task<QList<FeedPickedFile>> DeviceFeedMediaPicker::photos(int max)
{
    auto choosing = chooseFiles(QStringLiteral("Choose photos"), QStringLiteral("Pictures"),
                                {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                 QStringLiteral("webp"), QStringLiteral("gif")},
                                max > 1);
    const QStringList chosen = co_await std::move(choosing);
    QList<FeedPickedFile> files;
    // Size and content stay unset, which makes the pick functions get them from the disk.
    for (const QString &path : chosen)
        files.append(FeedPickedFile{path, QFileInfo(path).fileName(), std::nullopt, std::nullopt});
    co_return files;
}

QCoro::Task<std::optional<FeedPickedFile>> DeviceFeedMediaPicker::video()
{
    auto choosing = chooseFiles(QStringLiteral("Choose a video"), QStringLiteral("Videos"),
                                {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")}, false);
    const QStringList chosen = co_await std::move(choosing);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return FeedPickedFile{chosen.constFirst(), QFileInfo(chosen.constFirst()).fileName(), std::nullopt, std::nullopt};
}

FeedMediaPicker &feedMediaPicker()
{
    // Made on first use and kept until the program ends, so the returned reference stays valid.
    static DeviceFeedMediaPicker device;
    return g_picker ? *g_picker : device;
}

void setFeedMediaPicker(FeedMediaPicker *picker)
{
    g_picker = picker;
}

void setFeedVideoPreparer(ChatVideoPreparer *preparer)
{
    g_preparer = preparer;
}

QCoro::Task<FeedPicked> prepareFeedPhoto(QByteArray bytes, QString name)
{
    // The name goes out with the post: nothing in it may hide or turn what others read.
    auto preparing = prepareChatPhoto(std::move(bytes), withoutInvisibles(name));
    FeedPicked picked;
    picked.outgoing = co_await std::move(preparing);
    co_return picked;
}

QCoro::Task<FeedPickResult> pickFeedPhotos(DezStore *store, int max)
{
    const qint64 limit = FeedMediaBook::of(store)->imageBytes();
    auto picking = feedMediaPicker().photos(max);
    QList<FeedPickedFile> files = co_await std::move(picking);
    // A max of 0 or less still allows one photo, in line with the dialog, which then offers a
    // single choice.
    if (files.size() > std::max(max, 1))
        files.resize(std::max(max, 1));
    // There is one notice for the whole pick: each refusal overwrites the one before, so the last
    // reason is shown.
    FeedPickResult result;
    for (const FeedPickedFile &file : files) {
        // Huge files are refused before a byte of them is read, and none is read past the picker's
        // own limit, whatever figure the server sends.
        const qint64 readLimit = std::min(timesLimit(8, limit), kMostPickedPictureBytes);
        std::optional<qint64> size = file.size;
        if (!size && file.bytes)
            size = file.bytes->size();
        QByteArray bytes = file.bytes.value_or(QByteArray());
        // Content from the picker is used as it is. A file whose known size is over the limit is
        // not read and is refused below.
        if (!file.bytes && (!size || *size <= readLimit)) {
            auto reading = onDisk(file.path, true, readLimit);
            const DiskFile disk = co_await std::move(reading);
            // This ends the whole pick and gives up photos already prepared, whereas a FormatError
            // further down leaves out just one file.
            if (disk.unreadable)
                throw StateError(QStringLiteral("The file ") + withoutInvisibles(QFileInfo(file.path).fileName())
                                 + QStringLiteral(" could not be read from the disk."));
            size = std::max(size.value_or(0), disk.size);
            bytes = disk.bytes;
        }
        // The size is set by now, either known beforehand or filled in by the read. An original
        // may exceed the limit because it is re-encoded: with a limit of 1000 bytes, 8000 pass
        // here and 8001 do not, unless the picker's own limit is lower.
        if (*size > readLimit) {
            result.notice = tooLargePhoto(std::min(limit, kMostPickedPictureBytes));
            continue;
        }
        try {
            // The platform's own idea of the last path segment: a backslash is a plain
            // character of a name here.
            auto preparing = prepareFeedPhoto(bytes, QFileInfo(file.path).fileName());
            FeedPicked picked = co_await std::move(preparing);
            // The real limit applies to the prepared picture, whose size is known only now.
            if (picked.outgoing.bytes.size() > limit) {
                result.notice = tooLargePhoto(limit);
                continue;
            }
            result.picked.append(std::move(picked));
        } catch (const FormatError &) {
            result.notice = feed_pick::kPictureUnread;
        }
    }
    co_return result;
}

std::optional<std::pair<QByteArray, Mp4Facts>> feed_pick::clean(QByteArray bytes)
{
    // This has to run before the move below, which empties bytes.
    const std::optional<Mp4Facts> facts = cleanMp4(bytes);
    if (!facts)
        return std::nullopt;
    return std::make_pair(std::move(bytes), *facts);
}

QCoro::Task<FeedPicked> prepareFeedVideo(QString path, QString name, std::function<void(double)> progress,
                                         std::optional<qint64> maxBytes)
{
    ChatVideoPreparer &preparer = g_preparer ? *g_preparer : chatVideoPreparer();
    auto preparing = preparer.prepare(std::move(path), withoutInvisibles(name), std::move(progress), maxBytes);
    ChatOutgoing video = co_await std::move(preparing);
    // The worker gets its own copy of the bytes. If cleaning fails the video is refused, so the
    // uncleaned bytes are not sent instead.
    auto cleaning = QtConcurrent::run(feed_pick::clean, video.bytes);
    const std::optional<std::pair<QByteArray, Mp4Facts>> cleaned = co_await cleaning;
    if (!cleaned)
        throw FormatError(feed_pick::kNotPrepared);
    video.kind = QStringLiteral("video");
    video.bytes = cleaned->first;
    // Figures from the preparer come first; those found in the movie only fill gaps.
    if (!video.width)
        video.width = cleaned->second.width;
    if (!video.height)
        video.height = cleaned->second.height;
    if (!video.durationMs)
        video.durationMs = cleaned->second.durationMs;
    // A length of nothing or less would pass every length limit.
    if (!video.width || !video.height || !video.durationMs || *video.durationMs <= 0)
        throw FormatError(feed_pick::kNotPrepared);
    FeedPicked picked;
    picked.outgoing = std::move(video);
    co_return picked;
}

QCoro::Task<FeedPickResult> pickFeedVideo(DezStore *store, std::function<void(double)> progress, bool story)
{
    FeedMediaBook *book = FeedMediaBook::of(store);
    const qint64 byteLimit = story ? book->storyVideoBytes() : book->videoBytes();
    const qint64 timeLimit = story ? book->storyVideoMs() : book->videoMs();
    auto picking = feedMediaPicker().video();
    const std::optional<FeedPickedFile> file = co_await std::move(picking);
    if (!file)
        co_return FeedPickResult{};
    std::optional<qint64> size = file->size;
    if (!size) {
        // Only the size is asked for; the content is left to the preparer.
        auto stating = onDisk(file->path, false, 0);
        size = (co_await std::move(stating)).size;
    }
    // Conversion may shrink a video a lot, so just those over 16 times the limit are refused here:
    // with a limit of 10 MB, one of 160 MB still goes on to be prepared.
    if (*size > timesLimit(16, byteLimit))
        co_return FeedPickResult{QStringLiteral("This video is too large."), {}};
    const QString tooLarge = QStringLiteral("This video is too large. The limit is ") + chatSizeLabel(byteLimit) + u'.';
    try {
        // A video sent unconverted is held to the limit before it is read.
        auto preparing = prepareFeedVideo(file->path, file->name, std::move(progress), byteLimit);
        FeedPicked picked = co_await std::move(preparing);
        if (picked.outgoing.durationMs.value_or(0) > timeLimit) {
            // Limits are in milliseconds: 60000 reads as 60 seconds for a story, 600000 as 10
            // minutes for a post.
            const QString notice = story
                ? QStringLiteral("A story video runs up to %1 seconds. Trim it, or share it as a post.").arg(timeLimit / 1000)
                : QStringLiteral("A video runs up to %1 minutes.").arg(timeLimit / 60000);
            co_return FeedPickResult{notice, {}};
        }
        // A converted video has its final size only now, so it is measured again.
        if (picked.outgoing.bytes.size() > byteLimit)
            co_return FeedPickResult{tooLarge, {}};
        FeedPickResult result;
        result.picked.append(std::move(picked));
        co_return result;
    } catch (const ChatVideoTooLarge &) {
        // Thrown when an unconverted file is over the limit, so the member gets the same sentence
        // as for a converted one.
        co_return FeedPickResult{tooLarge, {}};
    } catch (const FormatError &) {
        co_return FeedPickResult{QStringLiteral("This video could not be prepared. Try another one."), {}};
    }
}

} // namespace dez
