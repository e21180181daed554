/*
 * Keeps research results as JSON files, one per owner, market and frame, and prunes the folder
 * after a successful write. The read and write coroutines work out the path and copy the limits
 * first, pass plain values to a worker, and turn the state it returns into a result or an
 * exception. The free functions used by the worker touch no member of the cache. Both directions
 * apply the same test to "count" and "report", so write skips a result that read would turn down.
 */
#include "kelvaro_workspace/core/store/research_cache.h"

#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "platform/app_folders.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtConcurrent>

#include <algorithm>

namespace dez {

// The name is part of the path of every stored report, so files under a different folder name are
// neither read, pruned nor cleared.
const QString ResearchCache::kFolder = QStringLiteral("dez-research-v1");
const QString ResearchCache::kTooLargeSentence = QStringLiteral("Research report exceeds device cache limit.");

namespace {

// Used by read as well as write: read throws it when the folder cannot be created.
const QString kNotStored = QStringLiteral("The research report could not be kept on this device.");

struct Decoded {
    bool ok = false;
    QJsonObject object;
    JsonNumberTokens resultTokens;
};

// A syntax error gives ok == false. Valid JSON whose root is an array is no error here:
// document.object() is then empty, and read finds no matching owner in it.
Decoded decode(const QByteArray &bytes, bool withTokens)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    // The number places need another pass over the same bytes, so they are gathered only on
    // request. They are taken under "/result" because write gets its tokens beside the bare
    // result, not beside the whole record.
    return {true, object(document.object()),
            withTokens ? JsonNumberTokens::read(bytes).under(QStringLiteral("/result")) : JsonNumberTokens()};
}

// The record's text, in the key order of the file: owner, market, frame, inputs, result. The
// report is written once into a text of its final size: it may be 100 MB.
QByteArray encode(const QString &owner, const QString &market, const QString &frame, const QJsonObject &inputs,
                  const QJsonObject &result, const JsonNumberTokens &resultTokens)
{
    // Makes one name and value pair by writing an object of one member and cutting off its braces:
    // {"frame":"H1"} becomes "frame":"H1", with all escaping left to Qt. One object holding all
    // the fields would not do, since QJsonObject sorts its keys and "frame" would come first.
    const auto field = [](const QString &name, const QJsonValue &value) {
        const QByteArray pair = QJsonDocument(QJsonObject{{name, value}}).toJson(QJsonDocument::Compact);
        return pair.mid(1, pair.size() - 2);
    };
    const QByteArray head = "{" + field(QStringLiteral("owner"), owner) + ',' + field(QStringLiteral("market"), market) + ','
        + field(QStringLiteral("frame"), frame) + ',' + field(QStringLiteral("inputs"), inputs) + ",\"result\":";
    const QByteArray report = resultTokens.write(result);
    QByteArray text;
    // The extra byte is the closing brace, so neither append has to grow the buffer and copy the
    // report again.
    text.reserve(head.size() + report.size() + 1);
    text.append(head).append(report).append('}');
    return text;
}

// What the worker found, as a value: readRecord reports its outcomes as states, and read alone
// decides which of them become exceptions.
struct Loaded {
    enum class State { absent, noFolder, unreadable, damaged, read };
    State state = State::absent;
    QJsonObject record;
    JsonNumberTokens resultTokens;
};

// Runs in the worker. It creates the folder even though it only reads, so a first read on a device
// leaves an empty folder and returns absent.
Loaded readRecord(const QString &dir, const QString &path, qint64 mostBytes, bool withTokens)
{
    if (!QDir().mkpath(dir))
        return {Loaded::State::noFolder, {}, {}};
    const QFileInfo info(path);
    // The size is checked before the file is opened, so an oversized file is not loaded into
    // memory. The empty braces give the default state, absent, which makes "too large" look the
    // same as "not there".
    if (!info.isFile() || info.size() > mostBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Loaded::State::unreadable, {}, {}};
    const Decoded decoded = decode(file.readAll(), withTokens);
    if (!decoded.ok)
        return {Loaded::State::damaged, {}, {}};
    return {Loaded::State::read, decoded.object, decoded.resultTokens};
}

enum class Written { kept, tooLarge, failed };

// Runs in the worker. The size test comes before mkpath, so a text that is too large leaves the
// disk and the older reports as they were. The limit counts UTF-16 units: 100 letters "é" are 200
// bytes but count as 100.
Written writeRecord(const QString &dir, const QString &name, const QByteArray &text, qint64 mostChars, int kept)
{
    // UTF-8 never has fewer bytes than characters: count them only when the bytes are over.
    if (text.size() > mostChars && QString::fromUtf8(text).size() > mostChars)
        return Written::tooLarge;
    if (!QDir().mkpath(dir))
        return Written::failed;
    const QString side = QDir(dir).filePath(name + QStringLiteral(".tmp"));
    const QString target = QDir(dir).filePath(name + QStringLiteral(".json"));
    // A result that tests true means failure. Pruning comes after this return, so a failed write
    // costs no older report.
    if (replaceFile(target, side, text))
        return Written::failed;

    // Newest first; the report just written counts as the newest whatever the clock's grain.
    QFileInfoList reports = QDir(dir).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
    std::stable_sort(reports.begin(), reports.end(), [&target](const QFileInfo &a, const QFileInfo &b) {
        const bool aJust = a.filePath() == target;
        const bool bJust = b.filePath() == target;
        if (aJust != bJust)
            return aJust;
        return a.lastModified() > b.lastModified();
    });
    // With kept at 4 and five files, only index 4, the oldest, is removed. A file that cannot be
    // removed does not fail the write; it is tried again at the next pruning.
    for (qsizetype i = kept; i < reports.size(); ++i)
        QFile::remove(reports[i].filePath());
    return Written::kept;
}

} // namespace

// An empty function falls back to AppFolders::support. Only the function is stored, and folder()
// calls it each time, so building a cache does not look up the folder.
ResearchCache::ResearchCache(std::function<QString()> supportFolder, ResearchCacheLimits limits)
    : m_supportFolder(supportFolder ? std::move(supportFolder) : std::function<QString()>(&AppFolders::support))
    , m_limits(limits)
{
}

// The URL alphabet matters because plain base64 contains "/", which would split the file name into
// folders. "m1:XAU_USD:H1" is 13 bytes and gives 18 characters once the two "=" are left off.
QString ResearchCache::key(const QString &owner, const QString &market, const QString &frame)
{
    const QByteArray text = (owner + u':' + market + u':' + frame).toUtf8();
    return QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ResearchCache::folder() const
{
    return QDir(m_supportFolder()).filePath(kFolder);
}

// The parameters are taken by value because the coroutine uses them after the co_await, when
// references to the caller's strings might no longer be valid.
QCoro::Task<std::optional<QJsonObject>> ResearchCache::read(QString owner, QString market, QString frame,
                                                            std::shared_ptr<JsonNumberTokens> resultTokens)
{
    if (owner.isEmpty())
        co_return std::nullopt;
    // A report may be 100 MB: the file is read and decoded in a worker, never on the caller's thread.
    const QString dir = folder();
    const QString path = QDir(dir).filePath(key(owner, market, frame) + QStringLiteral(".json"));
    const qint64 mostBytes = m_limits.mostFileBytes;
    const bool withTokens = bool(resultTokens);
    // The lambda captures copies and not this, and nothing after the co_await uses a member, so
    // the read does not depend on the cache object staying alive.
    auto reading = QtConcurrent::run([dir, path, mostBytes, withTokens] { return readRecord(dir, path, mostBytes, withTokens); });
    const Loaded loaded = co_await reading;
    switch (loaded.state) {
    case Loaded::State::absent:
        co_return std::nullopt;
    case Loaded::State::noFolder:
        throw ResearchCacheError(kNotStored);
    case Loaded::State::unreadable:
        throw ResearchCacheError(QStringLiteral("The saved research report could not be opened."));
    case Loaded::State::damaged:
        throw FormatError(QStringLiteral("The saved research report is damaged."));
    case Loaded::State::read:
        break;
    }
    const QJsonObject &record = loaded.record;
    const QJsonObject result = object(record.value(QStringLiteral("result")));
    // The file name alone does not prove whose report it is: owner "a:b" with market "c" and owner
    // "a" with market "b:c" give the same key. The fields inside decide, and a mismatch reads as
    // none rather than as damage.
    if (record.value(QStringLiteral("owner")) != QJsonValue(owner) || record.value(QStringLiteral("market")) != QJsonValue(market)
        || record.value(QStringLiteral("frame")) != QJsonValue(frame) || !number(result.value(QStringLiteral("count")))
        || !result.value(QStringLiteral("report")).isObject())
        co_return std::nullopt;
    // Filled only once the record is accepted, so after none or an exception the caller's tokens
    // are unchanged.
    if (resultTokens)
        *resultTokens = loaded.resultTokens;
    co_return record;
}

QCoro::Task<> ResearchCache::write(QString owner, QString market, QString frame, QJsonObject inputs, QJsonObject result,
                                   JsonNumberTokens resultTokens)
{
    // Returns without an exception, so a caller cannot tell from the call that nothing was stored.
    // An earlier report under the same key stays.
    if (owner.isEmpty() || !result.value(QStringLiteral("report")).isObject()
        || !number(result.value(QStringLiteral("count"))))
        co_return;
    const QString dir = folder();
    const QString name = key(owner, market, frame);

    // Encoding, writing and pruning run in a worker: nothing of the cache is read there, since its
    // owner may let it go meanwhile.
    const qint64 mostChars = m_limits.mostTextChars;
    const int kept = m_limits.keptReports;
    auto writing = QtConcurrent::run([dir, name, owner, market, frame, inputs, result, resultTokens, mostChars, kept] {
        return writeRecord(dir, name, encode(owner, market, frame, inputs, result, resultTokens), mostChars, kept);
    });
    const Written written = co_await writing;
    // The worker's outcome becomes an exception here, in the coroutine. Too large has its own
    // sentence; a folder that cannot be made and a file that cannot be replaced share the other.
    switch (written) {
    case Written::tooLarge:
        throw ResearchCacheError(kTooLargeSentence);
    case Written::failed:
        throw ResearchCacheError(kNotStored);
    case Written::kept:
        break;
    }
}

// Unlike read and write, this deletes on the caller's thread. A missing folder counts as cleared,
// and the next read or write creates it again.
QCoro::Task<> ResearchCache::clear()
{
    QDir dir(folder());
    if (dir.exists() && !dir.removeRecursively())
        throw ResearchCacheError(QStringLiteral("The saved research reports could not be removed."));
    co_return;
}

} // namespace dez
