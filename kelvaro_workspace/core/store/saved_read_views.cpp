/*
 * Keeps JSON views in gzip files, one per owner and account, and hands them back only while they
 * are recent and intact. write picks the views that fit, assembles and packs the JSON text, then
 * replaces the target through a side file; read undoes the packing and checks what it finds. Large
 * contents and the disk sync go to Qt's thread pool, so both can suspend midway. clear raises a
 * shared generation, which write compares on entry and after each wait. File names encode owner
 * and account reversibly, so retain decides from the name alone.
 */
#include "kelvaro_workspace/core/store/saved_read_views.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/app_folders.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QtConcurrent>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <unistd.h>
#include <zlib.h>

namespace dez {

const QString SavedReadViews::kFolder = QStringLiteral("dez-read-views-v1");
const QStringList SavedReadViews::kKeptKeys = {
    QStringLiteral("month"),      QStringLiteral("period"),       QStringLiteral("fromDay"),
    QStringLiteral("throughDay"), QStringLiteral("timeZone"),     QStringLiteral("currency"),
    QStringLiteral("transactions"), QStringLiteral("cashFlowsComplete"), QStringLiteral("trades"),
    QStringLiteral("complete"),   QStringLiteral("days"),         QStringLiteral("net"),
    QStringLiteral("wins"),       QStringLiteral("losses"),       QStringLiteral("breakeven"),
    QStringLiteral("winRate"),    QStringLiteral("profitFactor"), QStringLiteral("warning"),
    QStringLiteral("checkedAt"),  QStringLiteral("stale"),        QStringLiteral("readError"),
    QStringLiteral("coach"),      QStringLiteral("behavior"),
};

namespace {

// A plain integer without a lock: only coroutine bodies touch it, and the functions handed to the
// thread pool must stay away from it.
qint64 g_writeGeneration = 0;

const QString kNotWritten = QStringLiteral("The saved views could not be kept on this device.");
const QString kNotCleared = QStringLiteral("The saved views could not be removed from this device.");
const QString kGz = QStringLiteral(".gz");
const QString kTmp = QStringLiteral(".tmp");

// A JSON string literal of the text, escaped as Qt's writer escapes it.
QString jsonString(const QString &text)
{
    // QJsonDocument takes an array or object as its root, so the text is wrapped in a one-element
    // array and the two brackets are cut off again: ["a1"] becomes "a1" with its quotes.
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

// Gzip of the bytes at level 6; empty when zlib refuses.
QByteArray gzip(const QByteArray &bytes)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&stream, 6, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // deflateBound covers the worst case, so a single deflate call with Z_FINISH can take the
    // whole input and no output loop is needed.
    out.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    // Empty is a clear failure signal, because even empty input packs to a header and trailer.
    if (result != Z_STREAM_END)
        return {};
    out.resize(written);
    return out;
}

QByteArray packText(const QString &text)
{
    return gzip(text.toUtf8());
}

// The gunzipped bytes, never more than the bound whatever the trailer claims; none for anything
// that is not one whole gzip stream.
std::optional<QByteArray> gunzip(const QByteArray &bytes)
{
    constexpr qint64 most = SavedReadViews::kMostFileBytes;
    // A gzip stream has at least a 10-byte header and an 8-byte trailer, hence 18; 1F 8B are its
    // two magic bytes.
    if (bytes.size() < 18 || uchar(bytes[0]) != 0x1F || uchar(bytes[1]) != 0x8B)
        return std::nullopt;
    // The last four bytes hold the unpacked length in little-endian order. It serves as an early
    // rejection and a first buffer size; the loop below enforces the bound on the real output.
    const auto *trailer = reinterpret_cast<const uchar *>(bytes.constData() + bytes.size() - 4);
    const quint32 claimed =
        quint32(trailer[0]) | quint32(trailer[1]) << 8 | quint32(trailer[2]) << 16 | quint32(trailer[3]) << 24;
    if (claimed > most)
        return std::nullopt;

    z_stream stream{};
    if (inflateInit2(&stream, MAX_WBITS + 16) != Z_OK)
        return std::nullopt;
    QByteArray out;
    // The floor of 1024 matters for a claim of 0: an empty buffer would stay empty however often
    // it is doubled.
    out.resize(std::max<qsizetype>(qsizetype(claimed), 1024));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    bool ended = false;
    while (true) {
        // The buffer is full but the stream has not ended, so it doubles, up to one byte past the
        // bound. That extra byte tells an output of exactly the bound, which is accepted, from a
        // longer one.
        if (qsizetype(stream.total_out) == out.size()) {
            if (out.size() > most)
                break;
            out.resize(std::min<qsizetype>(out.size() * 2, most + 1));
        }
        // Set again on each pass, since resizing may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + stream.total_out);
        stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Input used up before the end (a cut file), or a damaged stream.
        if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out != 0)
            break;
    }
    const qint64 total = qint64(stream.total_out);
    inflateEnd(&stream);
    // Reaching the stream end also means that zlib has matched the checksum and length in the
    // trailer.
    if (!ended || total > most)
        return std::nullopt;
    out.resize(qsizetype(total));
    return out;
}

std::optional<QJsonObject> unpack(const QByteArray &bytes)
{
    const std::optional<QByteArray> unpacked = gunzip(bytes);
    if (!unpacked)
        return std::nullopt;
    // This decoding serves as a strict check of the encoding; the JSON parser below works on the
    // bytes themselves.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(*unpacked);
    if (utf8.hasError() || text.size() > SavedReadViews::kMostFileBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*unpacked, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Takes a path and shares no state, so read can call it directly or run it on a pool thread. The
// one byte asked for beyond the bound reveals a file that is too long.
std::optional<QJsonObject> readAndUnpack(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since its size was checked.
    const QByteArray bytes = file.read(SavedReadViews::kMostFileBytes + 1);
    if (bytes.size() > SavedReadViews::kMostFileBytes)
        return std::nullopt;
    return unpack(bytes);
}

// Uses Qt's own file name encoding, so that std::filesystem addresses the same file as the QFile
// calls.
std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Reverses fileName without its suffix. The result is empty for a foreign name, which retain then
// treats as not kept. Encoding the decoded bytes again catches variants: "bTEKYTE=" decodes, but
// comes back as "bTEKYTE" and is refused.
QString decodedName(const QString &base)
{
    const QByteArray encoded = base.toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Only the form the writer makes counts: anything the decoder had to forgive is foreign.
    if (!decoded
        || decoded.decoded.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) != encoded)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(decoded.decoded);
    return utf8.hasError() ? QString() : text;
}

} // namespace

SavedReadViews::SavedReadViews(Directory directory, Clock clock)
    : m_directory(directory ? std::move(directory) : Directory(&AppFolders::support))
    , m_clock(std::move(clock))
{
}

qint64 SavedReadViews::writeGeneration()
{
    return g_writeGeneration;
}

QDateTime SavedReadViews::now() const
{
    return m_clock ? m_clock() : deviceNow();
}

QString SavedReadViews::folder() const
{
    return QDir(m_directory()).filePath(kFolder);
}

bool SavedReadViews::holds(const QString &key, const QString &account)
{
    // The colon before the account stops "a1" from matching a key that ends in ":ba1". Without the
    // empty check, a key ending in a bare colon would count as held by no account.
    return !account.isEmpty() && (key.startsWith(u"history:") || key.startsWith(u"home:"))
        && key.endsWith(u':' + account);
}

SavedReadViewList SavedReadViews::fitting(const QString &account, const SavedReadViewList &views)
{
    SavedReadViewList taken;
    qint64 chars = 0;
    for (const auto &view : views) {
        if (taken.size() >= kMostViews)
            break;
        const qint64 length = view.second.text.size();
        // Skips rather than stops, so a smaller view further on can still be taken. After one of
        // 11,999,990 characters a second of that size would reach 23,999,980 and is passed over,
        // while one of 2 characters fits.
        if (!holds(view.first, account) || length > kMostViewChars || chars + length > kMostTotalChars)
            continue;
        taken.append(view);
        chars += length;
    }
    return taken;
}

// Applied by read, not by write: the file holds each view's text as it was handed over. Absent
// keys stay absent instead of becoming null.
QJsonObject SavedReadViews::keptData(const QJsonObject &data)
{
    QJsonObject kept;
    for (const QString &key : kKeptKeys) {
        const auto found = data.constFind(key);
        if (found != data.constEnd())
            kept.insert(key, found.value());
    }
    return kept;
}

// The newline separates the two parts and decodedName relies on it. "m1" and "a1" give five bytes,
// hence "bTEKYTE.gz" with the one padding sign left out. The URL alphabet has no slash, so the
// result is always a single path component.
QString SavedReadViews::fileName(const QString &owner, const QString &account)
{
    const QByteArray name = (owner + u'\n' + account).toUtf8();
    return QString::fromLatin1(name.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + kGz;
}

// The parameters are taken by value because the coroutine outlives the call expression once it
// suspends; references could dangle after the first co_await.
QCoro::Task<> SavedReadViews::write(QString owner, QString account, SavedReadViewList views, qint64 generation)
{
    if (owner.isEmpty() || account.isEmpty() || generation != g_writeGeneration)
        co_return;
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw StateError(kNotWritten);
    const QString target = QDir(dir).filePath(fileName(owner, account));
    const QString side = target + kTmp;

    const SavedReadViewList taken = fitting(account, views);
    // With nothing to store, an earlier file is deleted, so read can't return views that this
    // write was meant to replace. A file that was never there is no error.
    if (taken.isEmpty()) {
        if (QFileInfo::exists(target) && !QFile::remove(target))
            throw StateError(kNotWritten);
        co_return;
    }

    // Assembled by hand: the file's key order is fixed, and each view's data is already JSON text.
    QString text = QStringLiteral("{\"version\":1,\"owner\":") + jsonString(owner) + QStringLiteral(",\"account\":")
        + jsonString(account) + QStringLiteral(",\"views\":[");
    // Each view's text goes in unchanged and must be valid JSON by itself. One broken text makes
    // the whole file unparsable, and read then returns none of its views.
    for (qsizetype i = 0; i < taken.size(); ++i) {
        if (i > 0)
            text += u',';
        text += QStringLiteral("{\"key\":") + jsonString(taken[i].first) + QStringLiteral(",\"at\":")
            + QString::number(taken[i].second.at.toMSecsSinceEpoch()) + QStringLiteral(",\"data\":")
            + taken[i].second.text + u'}';
    }
    text += QStringLiteral("]}");

    QByteArray packed;
    // Up to 200,000 characters are packed on the spot, without suspending; longer text goes to a
    // pool thread.
    if (text.size() <= kDirectPackChars) {
        packed = packText(text);
    } else {
        auto packing = QtConcurrent::run(packText, text);
        packed = co_await packing;
    }
    if (packed.isEmpty())
        throw StateError(kNotWritten);
    if (generation != g_writeGeneration)
        co_return; // cleared while packing

    // Writing to the side file leaves the previous target untouched until the new contents are
    // complete.
    QFile file(side);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StateError(kNotWritten);
    if (file.write(packed) != packed.size() || !file.flush()) {
        file.close();
        QFile::remove(side);
        throw StateError(kNotWritten);
    }
    // The flush to the disk can take a while: off the user-interface thread.
    const int handle = file.handle();
    // Needs the descriptor to stay open, so the file is closed only after the wait. The flush
    // above handed Qt's buffer to the system; fsync pushes it on to the disk before the move.
    auto syncing = QtConcurrent::run([handle] { return ::fsync(handle) == 0; });
    const bool synced = co_await syncing;
    file.close();
    // Tested before the sync result, so a cleared write ends quietly even when its sync failed.
    if (generation != g_writeGeneration) {
        QFile::remove(side); // cleared meanwhile: the folder must stay empty
        co_return;
    }
    if (!synced) {
        QFile::remove(side);
        throw StateError(kNotWritten);
    }
    std::error_code renameError;
    // Replaces an existing target in one step. QFile::rename would refuse to overwrite it, and
    // deleting the target first would leave a moment without any file.
    std::filesystem::rename(fsPath(side), fsPath(target), renameError);
    if (renameError) {
        QFile::remove(side);
        throw StateError(kNotWritten);
    }

    QFileInfoList files;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Side files don't count towards the limit and are not removed here.
        if (entry.fileName().endsWith(kGz))
            files.append(entry);
    }
    if (files.size() <= kMostFiles)
        co_return;
    // Newest first; the file just written counts as the newest whatever the clock's grain.
    std::stable_sort(files.begin(), files.end(), [&target](const QFileInfo &a, const QFileInfo &b) {
        const bool aJust = a.filePath() == target;
        const bool bJust = b.filePath() == target;
        if (aJust != bJust)
            return aJust;
        return a.lastModified() > b.lastModified();
    });
    // Runs from index 6, so with seven files just the oldest goes. A failed removal is ignored,
    // because the new file is already in place.
    for (qsizetype i = kMostFiles; i < files.size(); ++i)
        QFile::remove(files[i].filePath());
}

// The object must outlive the task, as the clock is called after the possible wait.
QCoro::Task<SavedReadViewSet> SavedReadViews::read(QString owner, QString account)
{
    // Owner and account are filled in first, so an empty result still says whom it was for.
    SavedReadViewSet set{owner, account, {}};
    if (owner.isEmpty() || account.isEmpty())
        co_return set;
    try {
        const QFileInfo info(QDir(folder()).filePath(fileName(owner, account)));
        if (!info.isFile() || info.size() > kMostFileBytes)
            co_return set;
        const QString path = info.filePath();
        std::optional<QJsonObject> decoded;
        if (info.size() <= kDirectUnpackBytes) {
            decoded = readAndUnpack(path);
        } else {
            auto unpacking = QtConcurrent::run(readAndUnpack, path);
            decoded = co_await unpacking;
        }
        // The name alone is not proof: a file copied to another member's name still carries its
        // old owner inside and is refused.
        if (!decoded || number(decoded->value(u"version")) != 1.0 || decoded->value(u"owner") != QJsonValue(owner)
            || decoded->value(u"account") != QJsonValue(account))
            co_return set;

        const qint64 nowMs = now().toMSecsSinceEpoch();
        QList<QJsonObject> views = objects(decoded->value(u"views"));
        // The cut to three comes before the checks on each view, so a view rejected below still
        // uses up a place.
        views = views.mid(0, kMostViews);
        for (const QJsonObject &view : views) {
            const QJsonValue key = view.value(u"key");
            const QJsonValue at = view.value(u"at");
            const QJsonValue data = view.value(u"data");
            if (!key.isString() || !isJsonInteger(at) || !data.isObject() || !holds(key.toString(), account))
                continue;
            const qint64 atMs = at.toInteger();
            // An age of exactly 259,200,000 ms still passes, one millisecond more does not. A time
            // ahead of the clock is dropped as well.
            if (atMs > nowMs || nowMs - atMs > kMostAgeSeconds * 1000)
                continue;
            set.views.append({key.toString(), SavedReadViewData{QDateTime::fromMSecsSinceEpoch(atMs), keptData(data.toObject())}});
        }
    } catch (...) {
        // A read never fails: whatever went wrong, the views are simply not there.
        set.views.clear();
    }
    co_return set;
}

// Judges files by name and never opens them. Files of other owners go too, and an empty account
// list removes every .gz file; names with another ending are left alone.
QCoro::Task<> SavedReadViews::retain(QString owner, QStringList accountIds)
{
    const QDir dir(folder());
    if (!dir.exists())
        co_return;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(kGz))
            continue;
        // An undecodable name gives an empty text, which splits into one part and so fails the
        // test for two.
        const QStringList lines = decodedName(name.chopped(kGz.size())).split(u'\n');
        const bool kept = lines.size() == 2 && lines[0] == owner && accountIds.contains(lines[1]);
        if (!kept)
            QFile::remove(entry.filePath());
    }
}

QCoro::Task<> SavedReadViews::clear()
{
    // First, so that a write already running stops before its move.
    ++g_writeGeneration;
    QDir dir(folder());
    // A missing folder counts as cleared. If removal fails, the generation stays raised, so older
    // writes remain stopped.
    if (dir.exists() && !dir.removeRecursively())
        throw StateError(kNotCleared);
    co_return;
}

} // namespace dez
