/*
 * Keeps every entry in one JSON object in one file; a change loads the whole object, alters one
 * key and replaces the whole file. The public methods build the key and queue a short step on
 * m_chain, so the load and store of one step are not mixed with those of another on the same
 * journal object. Size and entry limits are checked both on loading and before storing, and a
 * refused change leaves the previous file in place.
 */
#include "kelvaro_dez_next/terminal/trade_journal.h"

#include "kelvaro_dez_next/terminal/terminal_records.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "platform/app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace dez::terminal {

const QString FileTradeJournal::kFileName = QStringLiteral("quick-trade-requests-v1.json");

namespace {
const QString kEntryNeedsReview = QStringLiteral("The saved request needs review.");
const QString kReviewJournal = QStringLiteral("Review the saved request journal.");
const QString kCannotRead = QStringLiteral(
    "The saved request journal cannot be read. Check your orders in MT5, then repair or remove "
    "quick-trade-requests-v1.json before another order.");
const QString kFull = QStringLiteral("The saved request journal is full. Resolve an open request before another review.");

// A missing file counts as an empty journal, so the first write needs no setup. A file that exists
// but cannot be opened is a StateError, while bad content is a FormatError.
QJsonObject all(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(file.errorString());
    // One byte more than allowed is enough to recognise an oversized file without loading all of
    // it: 32768 bytes pass, 32769 do not.
    const QByteArray bytes = file.read(FileTradeJournal::kMaxBytes + 1);
    file.close();
    // A file nobody can read may hold a request that went out: it is left as it is, and every
    // operation on it, for any account, fails the same way until someone repairs or removes it.
    if (bytes.size() > FileTradeJournal::kMaxBytes)
        throw FormatError(kReviewJournal);
    const std::optional<QJsonValue> decoded = api::decodeJson(bytes);
    if (!decoded || !decoded->isObject() || decoded->toObject().size() > FileTradeJournal::kMaxEntries)
        throw FormatError(kCannotRead);
    return decoded->toObject();
}

void store(const QString &path, const QJsonObject &map)
{
    const QByteArray bytes = QJsonDocument(map).toJson(QJsonDocument::Compact);
    // Checked on the finished map, so a full journal of 100 entries still lets an existing key be
    // replaced; only a 101st key is refused.
    if (bytes.size() > FileTradeJournal::kMaxBytes || map.size() > FileTradeJournal::kMaxEntries)
        throw FormatError(kFull);
    if (const auto failure = replaceFile(path, path + QStringLiteral(".next"), bytes, Replace::Durable))
        throw StateError(*failure);
}

// The key is taken by value because a coroutine keeps its own copy of such parameters, whatever
// happens to the caller's string. Only the requested entry is validated, so a malformed one blocks
// no other account.
QCoro::Task<std::optional<QJsonObject>> readNow(QString key)
{
    const QJsonObject map = all(FileTradeJournal::file());
    if (!map.contains(key))
        co_return std::nullopt;
    const QJsonValue entry = map.value(key);
    if (!FileTradeJournal::validEntry(entry))
        throw FormatError(kEntryNeedsReview);
    co_return entry.toObject();
}

// Skips validation on purpose: a malformed entry must be obtainable so that it can be handed to
// clearIf.
QCoro::Task<std::optional<QJsonValue>> storedNow(QString key)
{
    const QJsonObject map = all(FileTradeJournal::file());
    if (!map.contains(key))
        co_return std::nullopt;
    co_return map.value(key);
}

QCoro::Task<bool> clearIfNow(QString key, QJsonValue seen)
{
    const QString path = FileTradeJournal::file();
    QJsonObject map = all(path);
    // The comparison and the removal belong to one step of the chain, so no queued write can come
    // between them. On a mismatch nothing is written.
    if (!map.contains(key) || map.value(key) != seen)
        co_return false;
    map.remove(key);
    store(path, map);
    co_return true;
}

// No entry means removal. The file is stored even if the key was absent, so clearing without a
// file creates one that holds {}.
QCoro::Task<> changeNow(QString key, std::optional<QJsonObject> entry)
{
    const QString path = FileTradeJournal::file();
    QJsonObject map = all(path);
    if (entry)
        map.insert(key, *entry);
    else
        map.remove(key);
    store(path, map);
    co_return;
}
} // namespace

QString FileTradeJournal::file()
{
    const QString folder = AppFolders::support();
    QDir().mkpath(folder);
    return QDir(folder).filePath(kFileName);
}

// JSON quoting keeps the pairs apart: m1 and a1 give ["m1","a1"], and a comma or quote inside an
// id cannot make two pairs share a key.
QString FileTradeJournal::key(const QString &memberId, const QString &accountId)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{memberId, accountId}).toJson(QJsonDocument::Compact));
}

bool FileTradeJournal::validEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QJsonObject entry = value.toObject();
    static const QStringList keys = {QStringLiteral("id"), QStringLiteral("generation"), QStringLiteral("createdAt"),
                                     QStringLiteral("stage")};
    // This loop refuses extra keys; a missing key fails in the checks below, where its value is
    // undefined.
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (!keys.contains(it.key()))
            return false;
    }
    const QJsonValue stage = entry.value(u"stage");
    return uuid(entry.value(u"id")) && uuid(entry.value(u"generation")) && integerValue(entry.value(u"createdAt"))
        && stage.isString() && (stage.toString() == u"preview" || stage.toString() == u"submit");
}

QCoro::Task<std::optional<QJsonObject>> FileTradeJournal::read(QString memberId, QString accountId)
{
    return m_chain.run<std::optional<QJsonObject>>([k = key(memberId, accountId)] { return readNow(k); });
}

QCoro::Task<std::optional<QJsonValue>> FileTradeJournal::stored(QString memberId, QString accountId)
{
    return m_chain.run<std::optional<QJsonValue>>([k = key(memberId, accountId)] { return storedNow(k); });
}

QCoro::Task<> FileTradeJournal::write(QString memberId, QString accountId, QJsonObject entry)
{
    // Refused before anything is queued. Since this is a coroutine, the error reaches the caller
    // when the task is awaited, not at the call.
    if (!validEntry(entry))
        throw FormatError(kEntryNeedsReview);
    // Named values: g++ 12 may destroy the temporaries of a co_await expression twice.
    std::function<QCoro::Task<>()> step = [k = key(memberId, accountId), entry] { return changeNow(k, entry); };
    auto storing = m_chain.run<void>(std::move(step));
    co_await std::move(storing);
}

QCoro::Task<> FileTradeJournal::clear(QString memberId, QString accountId)
{
    // Does not look at the entry, so a malformed one can be cleared too.
    return m_chain.run<void>([k = key(memberId, accountId)] { return changeNow(k, std::nullopt); });
}

QCoro::Task<bool> FileTradeJournal::clearIf(QString memberId, QString accountId, QJsonValue seen)
{
    return m_chain.run<bool>([k = key(memberId, accountId), seen] { return clearIfNow(k, seen); });
}

} // namespace dez::terminal
