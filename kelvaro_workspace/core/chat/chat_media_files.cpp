/*
 * Downloads attachments into a folder per owner below the temporary folder and hands out the path
 * of the finished file. fetch() lets callers who want the same file share one Download, and
 * saved() does its work: it clears aged files, returns a kept file of the right size, or streams
 * the body into a ".part" file that takes its final name once the checks pass. Clearing and
 * destruction do not wait for a transfer; they set the stopped flag in the shared Download, which
 * the stream reads at its next step. The functions at the end hold the one cache the process uses.
 */
#include "kelvaro_workspace/core/chat/chat_media_files.h"

#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/app_folders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace dez {

const QString TemporaryChatMediaFiles::kNoName = QStringLiteral("This attachment has no name.");
const QString TemporaryChatMediaFiles::kNotWhole = QStringLiteral("The attachment did not arrive whole.");
const QString TemporaryChatMediaFiles::kTooLarge = QStringLiteral("This attachment is too large to keep.");
const QString TemporaryChatMediaFiles::kStopped = QStringLiteral("The attachment download was stopped.");

namespace {

const QString kNotSaved = QStringLiteral("The attachment could not be saved on this computer.");

// ASCII letters, digits and the hyphen. Dots and slashes fall out, so a name built from these
// characters cannot lead out of its folder.
bool keptCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'-';
}

} // namespace

// Shared by the map, the running transfer and its stream, so it outlives the cache when a transfer
// is still under way.
struct TemporaryChatMediaFiles::Download {
    // Kept for clear(), because the target path holds only a hash of the owner.
    QString owner;
    std::vector<ChatMediaProgress> listeners;
    SharedTask<QString> task;
    // Set once and not taken back; the transfer notices it at the head, at the next piece or after
    // the send has ended.
    bool stopped = false;
};

namespace {

// Writes the body into the side file as it arrives and tells the listeners how far it got.
class SideFileStream : public HttpBodyStream {
public:
    SideFileStream(QString side, qint64 expected, qint64 cap, std::shared_ptr<TemporaryChatMediaFiles::Download> download)
        : file(std::move(side))
        , m_expected(expected)
        , m_cap(cap)
        , m_download(std::move(download))
    {
    }

    bool head(const HttpResponse &response) override
    {
        // Stored before the answer is refused, so that saved() can name it. A status of 0 means
        // that no head arrived.
        status = response.status;
        if (status != 200 || stopped())
            return false;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            notSaved = true;
            return false;
        }
        return true;
    }

    bool piece(const QByteArray &bytes) override
    {
        if (stopped())
            return false;
        // Checked before writing, so the side file cannot grow past the cap even when the
        // announced size is unknown or too small. With a cap of 100 and 90 received, a piece of 20
        // is refused and 90 stay.
        if (received + bytes.size() > m_cap) {
            tooLarge = true;
            return false;
        }
        if (file.write(bytes) != bytes.size()) {
            notSaved = true;
            return false;
        }
        received += bytes.size();
        // Without a known size there is no share to tell. 50 of 200 bytes give 0.25, and a body
        // longer than announced stays at 1.0.
        if (m_expected >= 1) {
            const double share = std::clamp(double(received) / double(m_expected), 0.0, 1.0);
            // A copy: a listener may join while the others are told.
            const auto listeners = m_download->listeners;
            for (const auto &listener : listeners)
                listener(share);
        }
        return true;
    }

    bool stopped() const { return m_download->stopped; }

    QFile file;
    int status = 0;
    qint64 received = 0;
    bool notSaved = false;
    bool tooLarge = false;

private:
    qint64 m_expected;
    qint64 m_cap;
    std::shared_ptr<TemporaryChatMediaFiles::Download> m_download;
};

void removeQuietly(const QString &path)
{
    QFile::remove(path); // a file already gone is what we want
}

// The member's kept files: the downloads, and the copies made to open them outside, which lie in
// "open-" folders beside them and count against the same age and cap.
QFileInfoList keptFiles(const QString &folder)
{
    const QDir dir(folder);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &copies : dir.entryInfoList({QStringLiteral("open-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        files += QDir(copies.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    return files;
}

void dropEmptyCopyFolders(const QString &folder)
{
    const QDir dir(folder);
    for (const QFileInfo &copies : dir.entryInfoList({QStringLiteral("open-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        dir.rmdir(copies.fileName()); // one that still holds a copy stays
}

void prune(const QString &folder, qint64 maxAgeMs)
{
    // Goes by the time of last change, so side files left by a broken transfer and copies in the
    // "open-" folders age out as well.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-maxAgeMs);
    for (const QFileInfo &entry : keptFiles(folder))
        if (entry.lastModified().toUTC() < before)
            removeQuietly(entry.filePath()); // an entry that cannot go stays; the walk goes on
    dropEmptyCopyFolders(folder);
}

} // namespace

TemporaryChatMediaFiles::TemporaryChatMediaFiles(HttpClient *http, ChatMediaLimits limits)
    : m_http(http)
    , m_limits(limits)
    , m_alive(std::make_shared<bool>(true))
{
    // Without a client from outside the cache makes and owns one; a client passed in stays the
    // caller's and must outlive the cache and its transfers.
    if (!m_http) {
        m_ownHttp = std::make_unique<NetworkHttpClient>();
        m_http = m_ownHttp.get();
    }
}

TemporaryChatMediaFiles::~TemporaryChatMediaFiles()
{
    for (const auto &download : std::as_const(m_downloads))
        download->stopped = true;
}

QString TemporaryChatMediaFiles::kind(const QString &mime)
{
    if (mime == u"video/quicktime")
        return QStringLiteral("mov");
    if (mime == u"video/mp4")
        return QStringLiteral("mp4");
    if (mime == u"audio/mp4" || mime == u"audio/m4a" || mime == u"audio/x-m4a")
        return QStringLiteral("m4a");
    if (mime == u"audio/aac")
        return QStringLiteral("aac");
    // The comparison is exact, so images, unknown types and a type with parameters end up here
    // too.
    return QStringLiteral("bin");
}

QString TemporaryChatMediaFiles::fileName(const ChatAttachment &attachment)
{
    // The key rooms/7/ab_c-1.jpg with video/mp4 becomes abc-1jpg.mp4: only the last part counts,
    // and its dot and underscore are dropped. A key that ends in a slash leaves nothing, and the
    // empty result makes fetch() throw.
    const QString last = attachment.key.section(u'/', -1);
    QString name;
    for (const QChar c : last)
        if (keptCharacter(c))
            name.append(c);
    if (name.isEmpty())
        return {};
    return name + u'.' + kind(attachment.mime);
}

QString TemporaryChatMediaFiles::root()
{
    return QDir(AppFolders::temporary()).filePath(QStringLiteral("kelvaro-chat-media"));
}

QString TemporaryChatMediaFiles::folderOf(const QString &owner)
{
    // The first 32 hex digits give each owner a steady folder name of fixed length, whatever
    // characters the owner holds.
    const QByteArray hash = QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(root()).filePath(QString::fromLatin1(hash));
}

QCoro::Task<QString> TemporaryChatMediaFiles::fetch(QString owner, QUrl address, ChatAttachment attachment,
                                                    ChatMediaProgress onProgress)
{
    const QString name = fileName(attachment);
    if (name.isEmpty())
        throw FormatError(kNoName);
    const QString folder = folderOf(owner);
    const QString target = QDir(folder).filePath(name);
    // A caller who finds a running download joins it; its own address and attachment are then not
    // used.
    std::shared_ptr<Download> download = m_downloads.value(target);
    if (!download) {
        download = std::make_shared<Download>();
        download->owner = owner;
        m_downloads.insert(target, download);
        // A QCoro task runs at once up to its first wait, so a kept file can be found, or an error
        // raised, within this line.
        download->task = SharedTask<QString>::start(saved(this, address, attachment, folder, target, download));
        std::weak_ptr<bool> alive = m_alive;
        // The callback holds the download weakly, since a strong pointer kept by the download's
        // own task would hold it in memory.
        std::weak_ptr<Download> entry = download;
        download->task.onDone([this, alive, entry, target] {
            // The cache may be gone by now, so no member may be touched before this check.
            if (!alive.lock())
                return;
            if (m_downloads.value(target) == entry.lock())
                m_downloads.remove(target);
        });
    }
    // A listener that joins late hears from the next piece on, and a file that was already kept
    // reports no progress at all.
    if (onProgress)
        download->listeners.push_back(std::move(onProgress));
    // The local download keeps the shared task alive, and nothing after the wait uses the cache.
    auto waiting = download->task.wait();
    co_return co_await std::move(waiting);
}

QCoro::Task<QString> TemporaryChatMediaFiles::saved(TemporaryChatMediaFiles *self, QUrl address,
                                                    ChatAttachment attachment, QString folder, QString target,
                                                    std::shared_ptr<Download> download)
{
    // Only what the start needs of the cache: it may be gone when the transfer ends.
    HttpClient *http = self->m_http;
    const ChatMediaLimits limits = self->m_limits;
    std::weak_ptr<bool> alive = self->m_alive;

    if (!QDir().mkpath(folder))
        throw ChatMediaError(kNotSaved);
    // Runs before the look at the target, so a file past its age is fetched again instead of being
    // returned.
    prune(folder, limits.maxAgeMs);
    // A size of 0 or less counts as unknown: a kept file cannot be confirmed then, so it is
    // downloaded anew, and the length check at the end is skipped.
    if (attachment.bytes > 0) {
        const QFileInfo kept(target);
        if (kept.isFile() && kept.size() == attachment.bytes)
            co_return target;
    }
    if (attachment.bytes > limits.folderBytes)
        throw ChatMediaError(kTooLarge);

    // Beside the target, so the final step is a rename within one folder and an unfinished body
    // does not stand under the final name.
    const QString side = target + QStringLiteral(".part");
    auto stream = std::make_shared<SideFileStream>(side, attachment.bytes, limits.folderBytes, download);
    HttpRequest request;
    request.url = address; // no cookie and no header of our own: the address carries its pass
    request.headersTimeoutMs = limits.waitMs;
    request.idleTimeoutMs = limits.waitMs;
    request.stream = stream;
    std::exception_ptr failure;
    try {
        auto sending = http->send(request);
        co_await std::move(sending);
    } catch (...) {
        // Held back instead of passed on, because the file must be closed and the side file
        // removed first, and the stream may know a more exact reason.
        failure = std::current_exception();
    }
    // Windows does not remove or rename a file that is still open, so this comes before each path
    // below.
    stream->file.close();

    auto fail = [&side](const QString &sentence) {
        removeQuietly(side);
        return ChatMediaError(sentence);
    };
    // The stream's own reasons come before the client's failure: a refused body may also end the
    // send with an error, which would hide why it was refused.
    if (download->stopped)
        throw fail(kStopped);
    if (stream->status != 0 && stream->status != 200)
        throw fail(QStringLiteral("The attachment answered %1.").arg(stream->status));
    if (stream->notSaved)
        throw fail(kNotSaved);
    if (stream->tooLarge)
        throw fail(kTooLarge);
    if (failure) {
        removeQuietly(side);
        std::rethrow_exception(failure); // the client's sentences name no address
    }
    // A connection that ends early can look like success: 4200 bytes of an announced 5000 are
    // refused here.
    if (attachment.bytes > 0 && stream->received != attachment.bytes)
        throw fail(kNotWhole);
    // QFile::rename does not replace an existing file, so an old target has to go first.
    if (QFile::exists(target) && !QFile::remove(target))
        throw fail(kNotSaved);
    if (!QFile::rename(side, target))
        throw fail(kNotSaved);
    // The cache is used only if it still lives, and nothing waits between this check and the call.
    if (alive.lock())
        self->trim(folder, target);
    co_return target;
}

void TemporaryChatMediaFiles::trim(const QString &folder, const QString &keep) const
{
    QFileInfoList files = keptFiles(folder);
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified(); // the oldest go first
    });
    qint64 total = 0;
    for (const QFileInfo &file : std::as_const(files))
        total += file.size();
    // With a cap of 100 and files of 60, 30 and a new one of 50, the total is 140; removing the
    // oldest leaves 80 and the loop ends. A file that cannot be removed still counts, so the next
    // one is tried.
    for (const QFileInfo &file : std::as_const(files)) {
        if (total <= m_limits.folderBytes)
            break;
        if (file.filePath() == keep || file.fileName().endsWith(u".part"))
            continue; // the new file, and downloads still running
        if (QFile::remove(file.filePath()))
            total -= file.size();
    }
    dropEmptyCopyFolders(folder);
}

void TemporaryChatMediaFiles::clear(std::optional<QString> owner)
{
    // Flags the transfers before their folder goes, so that they give up instead of finishing;
    // without an owner this covers all of them.
    for (const auto &download : std::as_const(m_downloads))
        if (!owner || download->owner == *owner)
            download->stopped = true;
    try {
        QDir(owner ? folderOf(*owner) : root()).removeRecursively();
    } catch (const Failure &) {
        // Without a temporary folder there is nothing kept to clear.
    }
}

ChatAttachment feedAttachment(const FeedMedia &media)
{
    ChatAttachment attachment;
    attachment.key = media.key;
    // Any kind but video is named as a photo. The name on disk does not come from here, since
    // fileName() uses the key and the type.
    attachment.name = media.kind == u"video" ? QStringLiteral("video.mp4") : QStringLiteral("photo.jpg");
    attachment.mime = media.mime;
    attachment.bytes = media.bytes;
    attachment.width = media.width;
    attachment.height = media.height;
    attachment.durationMs = media.durationMs;
    attachment.thumb = media.thumb;
    return attachment;
}

namespace {
std::shared_ptr<ChatMediaFiles> &currentFiles()
{
    // Made at first use, so it does not depend on the order in which other files' statics are
    // built.
    static std::shared_ptr<ChatMediaFiles> files;
    return files;
}
} // namespace

ChatMediaFiles &chatMediaFiles()
{
    auto &files = currentFiles();
    // Also runs after setChatMediaFiles() was given null, which brings the default cache back. Ask
    // again after a replacement, since the earlier object may be gone with it.
    if (!files)
        files = std::make_shared<TemporaryChatMediaFiles>();
    return *files;
}

void setChatMediaFiles(std::shared_ptr<ChatMediaFiles> files)
{
    currentFiles() = std::move(files);
}

} // namespace dez
