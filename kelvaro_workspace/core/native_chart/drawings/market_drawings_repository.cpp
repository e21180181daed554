/*
 * Keeps a market's drawings on disk as one JSON file per owner and market. Reads and writes both
 * pass through the same write chain, so a read sees the result of the writes queued before it. A
 * write checks that it is still wanted, finds its path and leaves encoding and replacing the file
 * to a worker; a read loads and checks the file in a worker too. A copy that fails a check counts
 * as no copy instead of raising a failure. Queued steps carry their own values and shared pointers
 * and do not reach back into the repository.
 */
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "kelvaro_workspace/core/native_chart/model/chart_json.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "platform/app_folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent>

#include <QCoroFuture>

namespace dez {

namespace {

// Every element a map, else the copy is unreadable.
std::optional<QList<QJsonObject>> maps(const QJsonArray &list)
{
    QList<QJsonObject> out;
    for (const QJsonValue &value : list) {
        if (!value.isObject())
            return std::nullopt;
        out.append(value.toObject());
    }
    return out;
}

std::optional<NativeMarketDrawingsKept> decodeKept(const QByteArray &bytes, const QString &owner, const QString &symbol)
{
    const std::optional<QJsonValue> value = api::decodeJson(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    const QJsonObject copy = value->toObject();
    // The file name is a hash of owner and symbol, so the content has to name them itself. A file
    // put under the wrong name is refused here.
    if (copy.value(u"schema") != QJsonValue(1) || copy.value(u"owner") != owner || copy.value(u"symbol") != symbol
        || !copy.value(u"drawings").isArray())
        return std::nullopt;
    NativeMarketDrawingsKept kept;
    const std::optional<QList<QJsonObject>> drawings = maps(copy.value(u"drawings").toArray());
    if (!drawings)
        return std::nullopt;
    try {
        // The parsed drawing is thrown away; what counts is whether reading throws. The raw maps
        // are kept, so fields the parser ignores are not lost.
        for (const QJsonObject &drawing : *drawings)
            NativeDrawing::read(drawing);
    } catch (const Failure &) {
        return std::nullopt; // a drawing this version cannot read: no kept copy
    }
    kept.drawings = *drawings;
    // Null or a missing field leaves the optional empty, meaning never synced. An empty list is
    // different: synced, with no drawings on the server.
    if (copy.value(u"synced").isArray()) {
        kept.synced = maps(copy.value(u"synced").toArray());
        if (!kept.synced)
            return std::nullopt;
    }
    const QJsonValue revision = copy.value(u"revision");
    // A fraction fails the comparison, because toInteger gives 0 for it: 7.5 is not 0, so the
    // revision stays 0. A plain 7 passes.
    if (revision.isDouble() && revision.toDouble() == double(revision.toInteger()))
        kept.revision = revision.toInteger();
    // Handled more loosely than the drawings: entries that are not strings are skipped, and a
    // missing list gives an empty set.
    for (const QJsonValue &id : copy.value(u"adopted").toArray()) {
        if (id.isString())
            kept.adopted.insert(id.toString());
    }
    return kept;
}

QByteArray encodeKept(const QString &owner, const QString &symbol, const NativeMarketDrawingsKept &kept)
{
    QJsonArray adopted;
    for (const QString &id : kept.adopted)
        adopted.append(id);
    NativeJsonObject copy;
    // The keys are written in the order they are added, and the repository test compares the start
    // of the file with it. QJsonObject would sort them by name.
    copy.add(QStringLiteral("schema"), 1)
        .add(QStringLiteral("owner"), owner)
        .add(QStringLiteral("symbol"), symbol)
        .add(QStringLiteral("revision"), double(kept.revision))
        .add(QStringLiteral("synced"),
             kept.synced ? QJsonValue(nativeDrawingMapList(*kept.synced)) : QJsonValue(QJsonValue::Null))
        .add(QStringLiteral("drawings"), nativeDrawingMapList(kept.drawings))
        .add(QStringLiteral("adopted"), adopted);
    return copy.toText().toUtf8();
}

// The kept copy's path, made ready; none when there is no place for it (a link, no folder).
std::optional<QString> keptFile(const QString &support, const QString &owner, const QString &symbol)
{
    const QString folder = support + u'/' + NativeMarketDrawingsRepository::kFolder;
    // The link test comes first because mkpath also succeeds on a link to an existing folder.
    // Reads come through here as well, so a first read already creates the folder.
    if (QFileInfo(folder).isSymLink() || !QDir().mkpath(folder))
        return std::nullopt;
    const QString path = folder + u'/' + NativeMarketDrawingsRepository::fileName(owner, symbol);
    if (QFileInfo(path).isSymLink())
        return std::nullopt;
    return path;
}

std::optional<NativeMarketDrawingsKept> keptRead(QString support, QString owner, QString symbol)
{
    const std::optional<QString> path = keptFile(support, owner, symbol);
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    // Spares opening a file that is plainly too large. A missing file ends here too, as it is not
    // a regular file.
    if (!info.isFile() || info.size() > NativeMarketDrawingsRepository::kMostKeptBytes)
        return std::nullopt;
    QFile copy(*path);
    if (!copy.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than allowed, so a file that grew after the size test is noticed:
    // 6,000,001 bytes are refused, while exactly 6,000,000 pass.
    const QByteArray bytes = copy.read(NativeMarketDrawingsRepository::kMostKeptBytes + 1);
    if (bytes.size() > NativeMarketDrawingsRepository::kMostKeptBytes)
        return std::nullopt;
    return decodeKept(bytes, owner, symbol);
}

// A copy of 6 MB is read and checked away from the chart's thread.
QCoro::Task<std::optional<NativeMarketDrawingsKept>> keptReadOffThread(QPointer<QThreadPool> readers, QString support, QString owner,
                                                                       QString symbol)
{
    // Falls back to the application's pool when no pool was set or the one set has been destroyed.
    QThreadPool *pool = readers ? readers.data() : QThreadPool::globalInstance();
    if (pool->maxThreadCount() > 0) {
        QFuture<std::optional<NativeMarketDrawingsKept>> future = QtConcurrent::run(pool, keptRead, support, owner, symbol);
        co_await future;
        // A future that ended without a result must not be asked for one; the copy is then read on
        // the calling thread, as it is for a pool that allows no threads.
        if (future.isValid() && future.resultCount() > 0)
            co_return future.result();
    }
    co_return keptRead(support, owner, symbol);
}

QCoro::Task<> keptWrite(QString support, QString owner, QString symbol, NativeMarketDrawingsKept kept,
                        std::function<bool()> isCurrent, std::shared_ptr<qint64> counter)
{
    // Asked before the path is made, so an outdated write does not even create the folder. The
    // same question goes along with the replacement to be asked again later.
    if (!isCurrent())
        co_return;
    const std::optional<QString> path = keptFile(support, owner, symbol);
    if (!path)
        co_return;
    // A set of 6 MB is encoded, written and flushed away from the chart's thread.
    std::function<QByteArray()> bytes = [owner, symbol, kept] { return encodeKept(owner, symbol, kept); };
    auto replacing = replaceFileOffThread(*path, std::move(bytes), std::move(isCurrent), std::move(counter), Replace::Durable);
    co_await std::move(replacing);
}

} // namespace

const QString NativeMarketDrawingsRepository::kFolder = QStringLiteral("native-chart-drawings-v1");

NativeMarketDrawingsRepository::NativeMarketDrawingsRepository(std::function<QString()> supportFolder)
    : m_supportFolder(std::move(supportFolder))
{
}

NativeMarketDrawingsRepository::NativeMarketDrawingsRepository(std::shared_ptr<DezMarketDrawings> server, Timing timing,
                                                               std::function<QString()> supportFolder)
    : m_server(std::move(server))
    , m_timing(timing)
    , m_supportFolder(std::move(supportFolder))
{
}

QString NativeMarketDrawingsRepository::fileName(const QString &owner, const QString &symbol)
{
    // The JSON array keeps the border between the two parts: "ab" with "c" and "a" with "bc" hash
    // differently, where plain joining would give the same key. Hex digits also keep any character
    // of a symbol out of the file name. Another key form would leave existing copies unfound.
    const QByteArray key = QJsonDocument(QJsonArray{owner, symbol}).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".json");
}

QString NativeMarketDrawingsRepository::supportFolder() const
{
    // Asked anew at each call and not cached. readKept and writeKept ask when they are called, not
    // when their queued step runs.
    return m_supportFolder ? m_supportFolder() : AppFolders::support();
}

QCoro::Task<std::optional<NativeMarketDrawingsKept>> NativeMarketDrawingsRepository::readKept(QString owner, QString symbol)
{
    // Through the write chain: a copy is read only once the writes asked for before it are done.
    std::function<QCoro::Task<std::optional<NativeMarketDrawingsKept>>()> step = [readers = m_readers, support = supportFolder(), owner,
                                                                                   symbol] {
        // The arguments are passed by value, so the coroutine owns them and does not depend on
        // this lambda staying alive.
        return keptReadOffThread(readers, support, owner, symbol);
    };
    auto queued = m_writes->run<std::optional<NativeMarketDrawingsKept>>(std::move(step));
    co_return co_await std::move(queued);
}

QCoro::Task<> NativeMarketDrawingsRepository::writeKept(QString owner, QString symbol, NativeMarketDrawingsKept kept,
                                                   std::function<bool()> isCurrent)
{
    std::shared_ptr<qint64> counter = m_tempCounter;
    // The set moves into the step, so changes the caller makes while the write waits in the queue
    // do not reach the file.
    std::function<QCoro::Task<>()> step = [support = supportFolder(), owner, symbol, kept = std::move(kept), isCurrent,
                                           counter] { return keptWrite(support, owner, symbol, kept, isCurrent, counter); };
    auto queued = m_writes->run<void>(std::move(step)); // named: g++ 12 may destroy a co_await temporary twice
    co_await std::move(queued);
}

} // namespace dez
