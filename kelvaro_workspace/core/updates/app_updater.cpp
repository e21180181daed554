/*
 * Fetches the signed release feed, keeps the last verified one on disk, and downloads, hashes and
 * hands over the installer it names. start() reads the installed version, restores the saved feed
 * and runs check(), which replaces the pending release; download() and verifiedInstallerUri() work
 * from that release, and openAppUpdate() chains the two before launching. The coroutines share
 * m_status, m_pending and m_installer, and a check may end while a download runs, so these members
 * are looked at again after a co_await. A QPointer to the updater is tested after a suspension
 * because the object may be gone by then. Failures travel as exceptions and end as a status and a
 * sentence for the member.
 */
#include "kelvaro_workspace/core/updates/app_updater.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/updates/update_client.h"
#include "kelvaro_workspace/core/updates/update_feed.h"
#include "platform/app_folders.h"
#include "platform/dez_origin.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <cmath>
#include <memory>

namespace dez {

namespace {

const QString kWindows = QStringLiteral("windows");
const QString kSavedFeed = QStringLiteral("checked-release.json");
// Side file for replaceFile(), in the same folder as the feed so that a rename can put it in
// place.
const QString kSavedFeedSide = QStringLiteral("checked-release.tmp");
// The revision of the last feed taken, kept apart from the feed: the feed expires, the floor it
// set for replays must not.
const QString kRevisionFloor = QStringLiteral("update-revision");
const QString kRevisionFloorSide = QStringLiteral("update-revision.tmp");
// Given to the client as its limit and tested again on the body in check(): 100000 bytes pass,
// 100001 are refused.
constexpr qint64 kMaxFeedAnswerBytes = 100000;
constexpr qint64 kUncheckedGapMs = 900000; // an unforced check waits this long after the last one
// Least gap between two change signals while chunks arrive, so that a fast download does not
// signal for each chunk.
constexpr qint64 kProgressGapMs = 100;

const QString kCheckFailedSentence = QStringLiteral("Could not check updates. Try again when connected.");
// Used when a release is still pending after a failed check; the sentence before it serves when
// none is.
const QString kRefreshFailedSentence
    = QStringLiteral("Could not refresh updates. The verified update is still required. Retry when connected.");
const QString kDownloadFailedSentence
    = QStringLiteral("The update could not be verified. Nothing was installed. Retry the download.");
const QString kInstallerChangedSentence
    = QStringLiteral("The downloaded update changed. Download it again before installing.");

// Broken JSON and JSON whose root is an array both give an empty object, so callers need no parse
// error of their own and leave the verdict to verifyUpdateFeed().
QJsonObject parsedObject(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isObject() ? document.object() : QJsonObject();
}

// A key of a release, with a missing release or key read as null so that two absences match.
QJsonValue releaseValue(const std::optional<QJsonObject> &release, const QString &key)
{
    if (!release || !release->contains(key))
        return QJsonValue(QJsonValue::Null);
    return release->value(key);
}

// A size that is missing or not a number counts as 0. The fraction is cut and the result held
// between 0 and 9.0e15, which fits a qint64, so the cast cannot overflow: 1234.9 becomes 1234.
qint64 releaseBytes(const QJsonObject &release)
{
    const double bytes = number(release.value(QStringLiteral("bytes"))).value_or(0);
    return qint64(std::clamp(std::trunc(bytes), 0.0, 9.0e15));
}

// Lower-case hex SHA-256 of a file, read as a stream; empty when it cannot be read.
QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Hashing up to 160 MiB runs in a worker so that the window never freezes.
QCoro::Task<QString> hashInWorker(QString path)
{
    // The worker gets its own copy of the path and touches no member of the updater. An unreadable
    // file comes back as an empty digest, not as an exception, so the caller must compare the
    // result.
    QFuture<QString> future = QtConcurrent::run(sha256OfFile, path);
    const QString digest = co_await future;
    co_return digest;
}

// On these platforms the release address itself is opened and nothing is downloaded here. The
// prefix test also takes names that carry a suffix after "android".
bool opensReleaseAddress(const QString &platform)
{
    return platform == u"ios" || platform == u"mac" || platform.startsWith(u"android");
}

// The state a download shares with its chunk handler.
struct DownloadRun {
    // Weak, so that a chunk arriving after the updater was destroyed finds null instead of a
    // dangling pointer.
    QPointer<AppUpdater> updater;
    QFile side;
    // The size the release states: a length in the response head must equal it, and the running
    // total may not pass it.
    qint64 expected = 0;
    // Invalid until its first start, which lets the first chunk signal at once.
    QElapsedTimer sinceNotice;
};

} // namespace

// There is no default label, so a compiler can warn when a status is added without a text. The
// empty text covers a value outside the enum.
QString updateStatusText(UpdateStatus status)
{
    switch (status) {
    case UpdateStatus::idle: return QStringLiteral("idle");
    case UpdateStatus::checking: return QStringLiteral("checking");
    case UpdateStatus::current: return QStringLiteral("current");
    case UpdateStatus::available: return QStringLiteral("available");
    case UpdateStatus::offline: return QStringLiteral("offline");
    case UpdateStatus::downloading: return QStringLiteral("downloading");
    case UpdateStatus::verifying: return QStringLiteral("verifying");
    case UpdateStatus::ready: return QStringLiteral("ready");
    case UpdateStatus::error: return QStringLiteral("error");
    }
    return {};
}

// Splits at the first plus. Text without one gives no build, and "1.2.3+" gives an empty build
// text; start() turns both into build 0.
InstalledRelease platformInstalledRelease()
{
    const QString text = QCoreApplication::applicationVersion();
    const qsizetype plus = text.indexOf(u'+');
    if (plus < 0)
        return {text, std::nullopt};
    return {text.left(plus), text.mid(plus + 1)};
}

// Platform and build stay unset here, so check() returns at once until start() has filled them.
AppUpdater::AppUpdater(AppUpdaterOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_client(new UpdateClient(this))
{
}

AppUpdater::~AppUpdater() = default;

QString AppUpdater::updatesDirectory()
{
    // mkpath also succeeds when the folder exists, so callers can ask for it at each use.
    const QString folder = QDir(AppFolders::support()).filePath(QStringLiteral("updates"));
    QDir().mkpath(folder);
    return folder;
}

std::optional<double> AppUpdater::progress() const
{
    if (!m_pending)
        return std::nullopt;
    const double bytes = number(m_pending->value(QStringLiteral("bytes"))).value_or(0);
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    // With 1000 bytes stated and 250 received the result is 0.25.
    if (!(bytes > 0))
        return std::nullopt;
    return double(m_received) / bytes;
}

// State may still change after dispose() while coroutines unwind, but no signal leaves the object
// then.
void AppUpdater::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// The floor of an earlier run; none, or anything but a whole number, is no floor (a store from
// before it was kept).
qint64 AppUpdater::savedRevisionFloor()
{
    QFile file(QDir(AppFolders::support()).filePath(kRevisionFloor));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool whole = false;
    // At most 32 bytes are read, however long a damaged file is, and a line end is trimmed. "5\n"
    // gives 5, while "five", "5.5" and "-3" give 0.
    const qint64 revision = file.read(32).trimmed().toLongLong(&whole);
    return whole && revision > 0 ? revision : 0;
}

void AppUpdater::saveRevisionFloor(qint64 revision)
{
    // The floor lies in the support folder itself, beside the updates folder. A true result from
    // replaceFile() means failure, here and in saveEnvelope().
    const QDir folder(AppFolders::support());
    if (replaceFile(folder.filePath(kRevisionFloor), folder.filePath(kRevisionFloorSide), QByteArray::number(revision)))
        throw StateError(QStringLiteral("Could not save the checked release"));
}

void AppUpdater::restoreSaved()
{
    // Read before the saved feed, so that the floor already holds in m_revision when the feed is
    // missing or verifyUpdateFeed() throws below.
    m_revisionFloor = savedRevisionFloor();
    m_revision = std::max(m_revision, m_revisionFloor);
    QFile file(QDir(updatesDirectory()).filePath(kSavedFeed));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject payload = verifyUpdateFeed(parsedObject(file.readAll()));
    const auto release = releaseFor(payload, m_platform, m_build);
    const qint64 revision = feedRevision(payload);
    // check() writes the floor before the feed, so the floor on disk can be ahead of the saved
    // feed. The larger of the two counts.
    m_revision = std::max(m_revision, revision);
    // The saved feed sets the floor too: it may expire before any check of a later run succeeds.
    if (revision > m_revisionFloor) {
        try {
            saveRevisionFloor(revision);
            m_revisionFloor = revision;
        } catch (const Failure &) {
            // Only the floor is lost: this run still refuses older feeds, and the next check writes it.
        }
    }
    // Set before any network answer, so a pending release is known even when the device is
    // offline.
    m_pending = release;
    m_status = release ? UpdateStatus::available : UpdateStatus::current;
    notify();
}

QCoro::Task<> AppUpdater::start()
{
    try {
        // Calling an empty std::function would throw std::bad_function_call, so an unset source is
        // read as a release without a build.
        const InstalledRelease installed = m_options.installedRelease ? m_options.installedRelease()
                                                                      : InstalledRelease{};
        m_version = installed.version;
        bool whole = false;
        // Text such as "4a" leaves whole false, and the build becomes 0, which bars all checks.
        const qint64 build = installed.build ? installed.build->toLongLong(&whole) : 0;
        m_build = whole ? build : 0;
        // Must be set, like the build, before restoreSaved(), which picks the release by both.
        m_platform = kWindows;
        restoreSaved();
    } catch (const Failure &) {
        // A saved feed that no longer verifies is ignored; the network check decides.
    }
    // Without a positive build there is nothing to compare a release with, so neither the first
    // check nor the timer starts.
    if (m_disposed || m_platform.isEmpty() || m_build <= 0)
        co_return;
    QPointer self(this);
    co_await check(true);
    // dispose() may have run during the check. It can stop only a timer that exists, so none may
    // be created after it.
    if (!self || m_disposed)
        co_return;
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &AppUpdater::periodicCheck);
    m_timer->start(m_options.checkIntervalMs);
}

// A timer slot has nobody to await the task, so it is detached. Ticks that come too soon after a
// forced check are dropped by the gap test in check().
void AppUpdater::periodicCheck()
{
    // check() never fails.
    startDetached(check(false));
}

// Stores the whole envelope instead of its payload, so that restoreSaved() can verify the
// signature again.
void AppUpdater::saveEnvelope(const QJsonObject &envelope)
{
    const QDir folder(updatesDirectory());
    const QByteArray json = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    // One rename that replaces the old file, so no moment exists without a verified feed on disk.
    if (replaceFile(folder.filePath(kSavedFeed), folder.filePath(kSavedFeedSide), json))
        throw StateError(QStringLiteral("Could not save the checked release"));
}

QCoro::Task<> AppUpdater::check(bool force)
{
    // m_busy keeps two checks from overlapping, and a running download keeps a new check from
    // overwriting its status.
    if (m_disposed || m_busy || downloadRunning() || m_platform.isEmpty() || m_build <= 0)
        co_return;
    const QDateTime now = deviceNow();
    // An unforced check 100000 ms after the last one returns here; at exactly 900000 ms it goes
    // on.
    if (!force && m_lastCheck && m_lastCheck->msecsTo(now) < kUncheckedGapMs)
        co_return;
    m_busy = true;
    // Stamped at the start, so a check that fails also counts for the gap.
    m_lastCheck = now;
    m_status = UpdateStatus::checking;
    m_message.clear();
    notify();

    QPointer self(this);
    bool failed = false;
    try {
        const QUrl url(DezOrigin::current() + QStringLiteral("/api/mobile/updates"));
        HttpResponse response = co_await m_client->get(url, m_options.feedLimitMs, kMaxFeedAnswerBytes);
        if (!self)
            co_return;
        // Any other status is refused, even if the body is a correctly signed feed.
        if (response.status != 200 || response.body.size() > kMaxFeedAnswerBytes)
            throw FormatError(QStringLiteral("Update check unavailable"));
        const QJsonObject envelope = parsedObject(response.body);
        const QJsonObject payload = verifyUpdateFeed(envelope);
        const qint64 revision = feedRevision(payload);
        // An equal revision passes so that an unchanged feed can be read again: with m_revision at
        // 5, revision 4 throws and 5 is taken.
        if (revision < m_revision)
            throw FormatError(QStringLiteral("An older update feed was refused"));
        const auto release = releaseFor(payload, m_platform, m_build);
        // Both writes come before m_revision and m_pending change, so a failed write leaves the
        // pending release as it was. The floor goes first: if the feed cannot be written after it,
        // a later run still refuses older answers from the server.
        if (revision > m_revisionFloor) {
            saveRevisionFloor(revision);
            m_revisionFloor = revision;
        }
        saveEnvelope(envelope);
        const QString sha = QStringLiteral("sha256");
        const QString build = QStringLiteral("build");
        // A downloaded file belongs to one hash and one build. If either differs, or the release
        // is gone, its path is forgotten; when the same release comes again it is kept.
        if (!sameJson(releaseValue(release, sha), releaseValue(m_pending, sha))
            || !sameJson(releaseValue(release, build), releaseValue(m_pending, build)))
            m_installer.clear();
        m_revision = revision;
        m_pending = release;
        // A download that began meanwhile keeps its own status; it checks the release it copied.
        if (!downloadRunning())
            m_status = release ? UpdateStatus::available : UpdateStatus::current;
    } catch (const Failure &) {
        failed = true;
    }
    if (!self)
        co_return;
    // A check that fails while a download runs leaves status and message to the download.
    if (failed && !downloadRunning()) {
        m_status = UpdateStatus::offline;
        m_message = m_pending ? kRefreshFailedSentence : kCheckFailedSentence;
    }
    m_busy = false;
    notify();
}

QCoro::Task<QString> AppUpdater::download()
{
    if (!m_pending || m_platform == u"ios" || downloadRunning())
        throw StateError(QStringLiteral("Choose an available desktop or Android update"));
    // A copy, because a check that ends during the download may replace m_pending.
    const QJsonObject copy = *m_pending;
    // The result is dropped: the copy is wrapped as a feed payload for one platform so that
    // releaseFor() examines it again, and what counts is that it does not throw.
    releaseFor(QJsonObject{{QStringLiteral("platforms"), QJsonObject{{m_platform, copy}}}}, m_platform, m_build);
    const QUrl uri(copy.value(QStringLiteral("url")).toString());
    const QString digest = copy.value(QStringLiteral("sha256")).toString();
    const QDir folder(updatesDirectory());
    const QString target = QFileInfo(folder.filePath(installerFileName(uri))).absoluteFilePath();
    // The file name is taken from the release address, so the target must be a direct child of the
    // updates folder. Otherwise the download could write elsewhere.
    if (QFileInfo(target).absolutePath() != QFileInfo(folder.path()).absoluteFilePath())
        throw FormatError(QStringLiteral("Invalid installer metadata"));
    // The bytes stay under this name until size and hash match; the installer's own name is given
    // after that.
    const QString sidePath = target + QStringLiteral(".partial");

    // Set before the first co_await, so that a second call made meanwhile meets downloadRunning()
    // and throws.
    m_status = UpdateStatus::downloading;
    m_received = 0;
    m_installer.clear();
    m_message.clear();
    notify();

    // Both handlers hold a reference, so the file object lives as long as the client keeps either
    // of them.
    auto run = std::make_shared<DownloadRun>();
    run->updater = this;
    run->side.setFileName(sidePath);
    run->expected = releaseBytes(copy);

    QPointer self(this);
    std::exception_ptr failure;
    try {
        const qint64 expected = run->expected;
        // A head without a length passes here; the chunk count and the hash decide then. The file
        // is opened only after the head was accepted, so a refused answer creates none.
        UpdateClient::HeadCheck onHead = [run, expected](const StreamHead &head) {
            // A redirect is refused too: the signed address is the only source.
            if (head.status != 200 || (head.contentLength && *head.contentLength != expected))
                throw FormatError(QStringLiteral("Installer size did not match release"));
            if (!run->side.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw StateError(QStringLiteral("Could not write the installer"));
        };
        UpdateClient::ChunkSink onChunk = [run](const QByteArray &chunk) {
            AppUpdater *updater = run->updater;
            if (!updater || updater->m_disposed)
                throw StateError(QStringLiteral("Download interrupted or oversized"));
            // Counted before the write, so the chunk that goes too far is not written: with 1000
            // expected and 990 received, a chunk of 20 makes 1010 and throws.
            updater->m_received += chunk.size();
            if (updater->m_received > run->expected)
                throw StateError(QStringLiteral("Download interrupted or oversized"));
            if (run->side.write(chunk) != chunk.size())
                throw StateError(QStringLiteral("Could not write the installer"));
            if (!run->sinceNotice.isValid() || run->sinceNotice.elapsed() >= kProgressGapMs) {
                run->sinceNotice.start();
                updater->notify();
            }
        };
        co_await m_client->stream(uri, m_options.headLimitMs, m_options.chunkGapMs, onHead, onChunk);
        if (!self)
            throw StateError(QStringLiteral("Download interrupted or oversized"));
        // The worker reads the file through its own handle, so buffered bytes must be written out
        // first or the hash would miss the end.
        if (!run->side.flush())
            throw StateError(QStringLiteral("Could not write the installer"));
        run->side.close();
        m_status = UpdateStatus::verifying;
        notify();
        const QString actual = co_await hashInWorker(sidePath);
        if (!self)
            throw StateError(QStringLiteral("Download interrupted or oversized"));
        // The chunk handler refuses too many bytes; a stream that ended too early is caught here.
        if (m_received != run->expected || actual != digest)
            throw FormatError(QStringLiteral("Installer integrity check failed"));
        // QFile::rename does not overwrite, so an installer from an earlier download must go
        // first.
        if (QFile::exists(target) && !QFile::remove(target))
            throw StateError(QStringLiteral("Could not replace the installer"));
        if (!QFile::rename(sidePath, target))
            throw StateError(QStringLiteral("Could not replace the installer"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached for exceptions of any type, so the partial file is removed whatever was thrown. It
    // is closed first because Windows does not delete an open file. Members are touched only while
    // the updater exists, but the exception goes on to the caller either way.
    if (failure) {
        if (run->side.isOpen())
            run->side.close();
        QFile::remove(sidePath);
        if (self) {
            m_status = UpdateStatus::error;
            m_message = kDownloadFailedSentence;
            notify();
        }
        std::rethrow_exception(failure);
    }
    // A check during the download may have brought another release: this file is not its installer.
    const QString sha = QStringLiteral("sha256");
    const QString build = QStringLiteral("build");
    if (sameJson(releaseValue(m_pending, sha), copy.value(sha))
        && sameJson(releaseValue(m_pending, build), copy.value(build))) {
        m_installer = target;
        m_status = UpdateStatus::ready;
    } else {
        // m_installer stays empty, so verifiedInstallerUri() does not accept the file just
        // downloaded.
        m_status = m_pending ? UpdateStatus::available : UpdateStatus::current;
    }
    notify();
    co_return target;
}

QCoro::Task<QUrl> AppUpdater::verifiedInstallerUri()
{
    QPointer self(this);
    bool holds = false;
    QString path;
    // Cheap tests first: a missing file or one of another size is refused without hashing it.
    if (!m_installer.isEmpty() && m_pending && QFileInfo(m_installer).isFile()
        && QFileInfo(m_installer).size() == releaseBytes(*m_pending)) {
        path = m_installer;
        const QString expected = m_pending->value(QStringLiteral("sha256")).toString();
        const QString actual = co_await hashInWorker(path);
        if (!self)
            throw StateError(QStringLiteral("Cached installer integrity check failed"));
        // The release or the file may have changed while hashing.
        holds = m_installer == path && m_pending && actual == expected
            && actual == m_pending->value(QStringLiteral("sha256")).toString();
    }
    if (!holds) {
        // Forgetting the path makes the next openAppUpdate() download again instead of failing on
        // the same file.
        m_installer.clear();
        m_status = UpdateStatus::error;
        m_message = kInstallerChangedSentence;
        notify();
        throw FormatError(QStringLiteral("Cached installer integrity check failed"));
    }
    co_return QUrl::fromLocalFile(path);
}

// An unset launcher gives false instead of the exception an empty std::function would throw.
bool AppUpdater::launch(const QUrl &url) const
{
    return m_options.launcher && m_options.launcher(url);
}

QString AppUpdater::openFailureSentence()
{
    const QUrl origin = DezOrigin::currentUrl();
    QString host = origin.host();
    // QUrl::port() gives -1 when the address names no port; otherwise it is added, as in
    // "host:8080".
    if (origin.port() != -1)
        host += u':' + QString::number(origin.port());
    return QStringLiteral("Could not open the update. Retry, or download it from ") + host
        + QStringLiteral("/download.");
}

// Changes the message and leaves the status, so a verified installer stays "ready" for another
// try.
void AppUpdater::reportOpenFailure()
{
    m_message = openFailureSentence();
    notify();
}

void AppUpdater::dispose()
{
    if (m_disposed)
        return;
    // Set before the timer and the client are stopped, so that whatever this sets off already
    // finds it: notify() is silent, the chunk handler throws and start() creates no timer.
    m_disposed = true;
    if (m_timer)
        m_timer->stop();
    m_client->close();
}

QCoro::Task<> openAppUpdate(AppUpdater *updater)
{
    if (!updater || !updater->pending())
        co_return;
    QPointer guard(updater);
    bool failed = false;
    try {
        if (opensReleaseAddress(updater->platform())) {
            const QUrl address(updater->pending()->value(QStringLiteral("url")).toString());
            if (!updater->launch(address))
                throw StateError(QStringLiteral("Could not open installer"));
        } else {
            // A kept installer skips the download but not the second hash below, since the file
            // may have changed on disk.
            if (updater->installer().isEmpty()) {
                const QString downloaded = co_await updater->download();
                Q_UNUSED(downloaded);
                if (!guard)
                    co_return;
            }
            const QUrl address = co_await updater->verifiedInstallerUri();
            if (!guard)
                co_return;
            if (!updater->launch(address))
                throw StateError(QStringLiteral("Could not open installer"));
        }
    } catch (const Failure &) {
        // The sentence that download() or verifiedInstallerUri() set is replaced below by the one
        // with the download page.
        failed = true;
    }
    if (failed && guard)
        updater->reportOpenFailure();
}

} // namespace dez
