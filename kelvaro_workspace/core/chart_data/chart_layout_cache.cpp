/*
 * Finds and reads the cached chart layout of one owner and account, giving nothing when any step
 * fails. The path is built first, on the caller's side, and may create the folder; the file itself
 * is then read on the global thread pool, or directly when the pool gives no result.
 */
#include "kelvaro_workspace/core/chart_data/chart_layout_cache.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chart_data/advanced_layout.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "platform/app_folders.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent>

namespace dez {

namespace {

// "ran" separates a read that found no usable layout from one that never took place; only the
// second is repeated.
struct ReadResult {
    bool ran = false;
    std::optional<QJsonObject> layout;
};

ReadResult readLayoutFile(const QString &path)
{
    ReadResult result{true, std::nullopt};
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kAdvancedLayoutLimit)
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Read one byte past the limit so that a file grown since the size check is still refused.
    const QByteArray bytes = file.read(kAdvancedLayoutLimit + 1);
    if (bytes.size() > kAdvancedLayoutLimit)
        return result;
    if (const auto value = api::decodeJson(bytes))
        result.layout = advancedLayout(*value);
    return result;
}

} // namespace

QString ChartLayoutCache::file(const QString &owner, const QString &accountId)
{
    if (owner.isEmpty() || accountId.isEmpty())
        throw StateError(QStringLiteral("Chart owner required"));
    const QString folder = AppFolders::support() + QStringLiteral("/chart-layouts");
    if (!QDir().mkpath(folder))
        throw StateError(QStringLiteral("The chart layout folder could not be created."));
    // The JSON array keeps the border between the two texts, so "ab" with "c" and "a" with "bc"
    // get different names. Hashing then gives a fixed length without characters a file system
    // might refuse. Changing either step orphans the files already stored.
    const QByteArray name = QJsonDocument(QJsonArray{owner, accountId}).toJson(QJsonDocument::Compact);
    return folder + u'/' + QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex())
           + QStringLiteral(".json");
}

QCoro::Task<std::optional<QJsonObject>> ChartLayoutCache::read(QString owner, QString accountId) const
{
    QString path;
    try {
        path = file(owner, accountId);
    } catch (const StateError &) {
        co_return std::nullopt; // a missing owner or folder just means no cached layout
    }
    ReadResult result;
    // A pool without threads would never start the job, and the await would not end.
    if (QThreadPool::globalInstance()->maxThreadCount() > 0) {
        QFuture<ReadResult> reading = QtConcurrent::run(readLayoutFile, path);
        co_await reading;
        if (reading.isValid() && reading.resultCount() > 0)
            result = reading.result();
    }
    if (!result.ran)
        result = readLayoutFile(path);
    co_return result.layout;
}

} // namespace dez
