/*
 * Keeps a small JSON map on disk, one entry per member and account, and rewrites the whole file
 * for every change. The public calls copy the path, key and entry into a step and hand it to the
 * chain, which runs steps in call order; the step then reads, checks, edits and writes as needed.
 * Since read throws for a damaged file before any step reaches write, such a file is left as it
 * was.
 */
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"

#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "platform/app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

namespace dez {

const QString FileTressaneJournal::kActivationFile = QStringLiteral("tressane-activation-v1.json");
const QString FileTressaneJournal::kSignalTestFile = QStringLiteral("tressane-signal-test-v1.json");
const QString FileTressaneJournal::kFullSentence = QStringLiteral("Activation journal is full");
const QString FileTressaneJournal::kNeedsReviewSentence = QStringLiteral("Activation journal needs review");

namespace {

// A missing or null requestId passes; a text one must be 36 characters of lower-case hex digits
// and dashes. Members the journal does not know are not looked at.
bool validEntry(const QJsonValue &value)
{
    static const QRegularExpression requestIdForm(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9-]{36}")));
    if (!value.isObject())
        return false;
    const QJsonObject entry = value.toObject();
    const QJsonValue requestId = entry.value(u"requestId");
    const bool requestIdOk = requestId.isUndefined() || requestId.isNull()
        || (requestId.isString() && requestIdForm.match(requestId.toString()).hasMatch());
    return isJsonInteger(entry.value(u"revision")) && entry.value(u"generation").isString() && requestIdOk;
}

// The entry with its members in their written order; members the journal does not know ride along.
QByteArray entryText(const QJsonObject &entry)
{
    OrderedJson ordered;
    // QJsonObject iterates by sorted key, which would put generation first; this pass fixes the
    // order and the next adds only what is left.
    for (const char *known : {"revision", "generation", "requestId"}) {
        if (entry.contains(QLatin1String(known)))
            ordered.insert(QLatin1String(known), entry.value(QLatin1String(known)));
    }
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (!ordered.contains(it.key()))
            ordered.insert(it.key(), it.value());
    }
    return ordered.compactJson();
}

} // namespace

FileTressaneJournal::FileTressaneJournal(QString fileName, QString folder)
    : m_fileName(std::move(fileName))
    , m_folder(std::move(folder))
    , m_chain(std::make_shared<WriteChain>())
{
}

QString FileTressaneJournal::path() const
{
    return QDir(m_folder.isEmpty() ? AppFolders::support() : m_folder).filePath(m_fileName);
}

// JSON quoting keeps pairs apart: ("a,b", "c") and ("a", "b,c") would be one text if simply joined
// by a comma.
QString FileTressaneJournal::key(const QString &memberId, const QString &accountId)
{
    return QString::fromUtf8(compactJsonValue(QJsonArray{memberId, accountId}));
}

FileTressaneJournal::Place FileTressaneJournal::place() const
{
    return Place{path()};
}

FileTressaneJournal::Entries FileTressaneJournal::read(const Place &place)
{
    QFile file(place.path);
    if (!file.exists())
        return {};
    // A damaged file may hold a request that went out; it is never repaired or moved, so it
    // refuses every operation until someone repairs or removes it.
    if (QFileInfo(place.path).size() > kMaxBytes)
        throw FormatError(kNeedsReviewSentence);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // One byte over the limit is enough to notice a file that grew after the size check, without
    // reading it all.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Tested before the parse error, since a text cut off at the limit would otherwise be reported
    // as malformed.
    if (bytes.size() > kMaxBytes)
        throw FormatError(kNeedsReviewSentence);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(QString());
    const QJsonObject map = document.object();
    // 40 entries still pass, 41 do not.
    if (map.size() > kMaxEntries)
        throw FormatError(QString());
    Entries entries;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // One bad entry refuses the whole file; skipping it would lose it at the next write.
        if (!validEntry(it.value()))
            throw FormatError(QString());
        entries.append(Entry{it.key(), it.value().toObject()});
    }
    return entries;
}

void FileTressaneJournal::write(const Place &place, const Entries &entries)
{
    // Put together by hand because a QJsonObject would sort the members again. No entries give {}.
    QByteArray text("{");
    for (const Entry &entry : entries) {
        if (text.size() > 1)
            text += ',';
        text += compactJsonValue(entry.key) + ':' + entryText(entry.value);
    }
    text += '}';
    QDir().mkpath(QFileInfo(place.path).absolutePath());
    // A failed replacement must throw: the sender of a signal test posts its order only once the
    // entry is on disk.
    if (const auto failure = replaceFile(place.path, place.path + QStringLiteral(".next"), text, Replace::Durable))
        throw std::runtime_error(failure->toStdString());
}

QCoro::Task<> FileTressaneJournal::record(QString memberId, QString accountId, qint64 revision, QString generation,
                                          std::optional<QString> requestId)
{
    QJsonObject entry{{QStringLiteral("revision"), revision}, {QStringLiteral("generation"), generation}};
    if (requestId)
        entry.insert(QStringLiteral("requestId"), *requestId);
    // Taken before the wait; the step holds copies and needs neither the arguments nor this
    // object.
    const Place where = place();
    const QString id = key(memberId, accountId);
    // Named, not a temporary: g++ 12 may destroy temporaries of a co_await twice.
    std::function<QCoro::Task<>()> step = [where, id, entry]() { return recordStep(where, id, entry); };
    co_await m_chain->run<void>(std::move(step));
}

QCoro::Task<std::optional<QJsonObject>> FileTressaneJournal::pending(QString memberId, QString accountId)
{
    const Place where = place();
    const QString id = key(memberId, accountId);
    std::function<QCoro::Task<std::optional<QJsonObject>>()> step = [where, id]() { return pendingStep(where, id); };
    co_return co_await m_chain->run<std::optional<QJsonObject>>(std::move(step));
}

QCoro::Task<> FileTressaneJournal::clear(QString memberId, QString accountId)
{
    const Place where = place();
    const QString id = key(memberId, accountId);
    std::function<QCoro::Task<>()> step = [where, id]() { return clearStep(where, id); };
    co_await m_chain->run<void>(std::move(step));
}

QCoro::Task<> FileTressaneJournal::recordStep(Place place, QString key, QJsonObject entry)
{
    Entries entries = read(place);
    for (Entry &existing : entries) {
        if (existing.key == key) {
            // The whole value is replaced, so an earlier requestId does not survive a record
            // without one.
            existing.value = entry;
            write(place, entries);
            co_return;
        }
    }
    // Only a new key gets this far, so a full journal still takes replacements; the throw comes
    // before any write.
    if (entries.size() >= kMaxEntries)
        throw StateError(kFullSentence);
    entries.append(Entry{key, entry});
    write(place, entries);
}

QCoro::Task<std::optional<QJsonObject>> FileTressaneJournal::pendingStep(Place place, QString key)
{
    // No entry means a missing file or a sound one without the key; a damaged file throws instead.
    for (const Entry &entry : read(place)) {
        if (entry.key == key)
            co_return entry.value;
    }
    co_return std::nullopt;
}

QCoro::Task<> FileTressaneJournal::clearStep(Place place, QString key)
{
    // Reading first makes a damaged file throw here instead of being overwritten with a fresh map.
    Entries entries = read(place);
    entries.removeIf([&](const Entry &entry) { return entry.key == key; });
    write(place, entries);
    co_return;
}

} // namespace dez
