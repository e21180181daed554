/*
 * Moves one market's drawing set between this device and the server, and merges two sets that grew
 * apart. Drawings travel as raw JSON maps and are parsed just to compare them, so a map this
 * program cannot read still passes through a merge unchanged. A caller reads the set with its
 * revision and hands that revision back when writing; a 409 answer means the server has moved on,
 * and the caller has to read and merge before writing again. The merge finds drawings by their id
 * text and tells edits from deletions by comparing canonical texts with the last synced set.
 */
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "kelvaro_workspace/core/server/dez_api.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace dez {

namespace {

using Index = QHash<QString, QJsonObject>;

// The last map of each id, and the ids in the order they first appear.
Index indexById(const QList<QJsonObject> &list, QStringList *order = nullptr)
{
    Index index;
    for (const QJsonObject &map : list) {
        const QString id = nativeDrawingMapId(map);
        // Must be asked before the insert below, or the id would already be present and the order
        // would stay empty. For a1, b1, a2 the order is a, b and the index holds a2 for a.
        if (order && !index.contains(id))
            order->append(id);
        index.insert(id, map);
    }
    return index;
}

bool sameVersion(const QJsonObject &a, const QJsonObject &b)
{
    return nativeDrawingCanonicalText(a) == nativeDrawingCanonicalText(b);
}

} // namespace

NativeMarketDrawingsConflict::NativeMarketDrawingsConflict()
    : Failure(QStringLiteral("The market's drawings changed on another device."))
{
}

NativeMarketDrawingsUnreadable::NativeMarketDrawingsUnreadable()
    : Failure(QStringLiteral("These drawings were saved by a newer app. Update this app to keep drawings the same on every device."))
{
}

QString nativeDrawingMapId(const QJsonObject &drawing)
{
    const QJsonValue id = drawing.value(u"id");
    if (id.isString())
        return id.toString();
    if (id.isDouble())
        return textValue(id, QString());
    // A JSON document holds an array or object at its top, so the id is wrapped in an array and
    // the two brackets are cut off again: true becomes [true] and then the text true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QJsonArray nativeDrawingMapList(const QList<QJsonObject> &drawings)
{
    QJsonArray list;
    for (const QJsonObject &drawing : drawings)
        list.append(drawing);
    return list;
}

QString nativeDrawingCanonicalText(const QJsonObject &drawing)
{
    try {
        // The round trip levels out differences of spelling that reading drops, so they do not
        // count as an edit.
        return NativeDrawing::read(drawing).toJson().toText();
    } catch (const Failure &) {
        // Not a drawing this version reads: compared as the server sent it.
        return QString::fromUtf8(QJsonDocument(drawing).toJson(QJsonDocument::Compact));
    }
}

NativeDrawingMerge mergeNativeDrawingSets(const QList<QJsonObject> &base, const QList<QJsonObject> &local,
                                          const QList<QJsonObject> &remote)
{
    QStringList remoteOrder;
    QStringList localOrder;
    // An empty base makes nothing look deleted: the result is then the union of both sets, with
    // the local map winning for shared ids.
    const Index baseIndex = indexById(base);
    const Index localIndex = indexById(local, &localOrder);
    const Index remoteIndex = indexById(remote, &remoteOrder);
    QList<QJsonObject> taken;
    for (const QString &id : remoteOrder) {
        const QJsonObject r = remoteIndex.value(id);
        const auto l = localIndex.constFind(id);
        const auto b = baseIndex.constFind(id);
        if (l != localIndex.constEnd()) {
            // The local map wins if it is new or edited here, even when the server's also changed.
            // With base price 1, local 2 and remote 3, the result is 2; with local still 1, it is
            // 3.
            taken.append(b == baseIndex.constEnd() || !sameVersion(*l, *b) ? *l : r);
        } else if (b == baseIndex.constEnd() || !sameVersion(r, *b)) {
            // Missing here, but new or edited on the server: a remote edit outlives a local
            // deletion. A map equal to the base was deleted here and is left out.
            taken.append(r);
        }
    }
    for (const QString &id : localOrder) {
        if (remoteIndex.contains(id))
            continue;
        const QJsonObject l = localIndex.value(id);
        const auto b = baseIndex.constFind(id);
        if (b != baseIndex.constEnd() && sameVersion(l, *b))
            continue; // deleted there, unchanged here
        // Either new here or edited here after the other side deleted it, so the local edit
        // outlives that deletion.
        taken.append(l);
    }
    NativeDrawingMerge merge;
    // The cut falls at the end, where the drawings missing on the server stand. 1003 taken maps
    // give 3 dropped; 5 give 0, since the negative difference is raised to 0.
    merge.dropped = int(std::max<qsizetype>(0, taken.size() - DezMarketDrawings::kMostDrawings));
    merge.drawings = taken.mid(0, DezMarketDrawings::kMostDrawings);
    return merge;
}

DezMarketDrawings::DezMarketDrawings(DezApi *api)
    : m_api(api)
{
}

QString DezMarketDrawings::documentKey(const QString &market)
{
    return QStringLiteral("chart-drawings:") + market;
}

QCoro::Task<NativeMarketDrawingsRead> DezMarketDrawings::read(QString market)
{
    // The pointer turns null when the client object is destroyed, so it is tested before the call.
    // After the await no member is used.
    if (!m_api)
        throw StateError(QStringLiteral("The workspace closed."));
    auto reading = m_api->get(QStringLiteral("/api/workspace"), DezQuery{{QStringLiteral("key"), documentKey(market)}});
    const QJsonObject answer = co_await std::move(reading);
    NativeMarketDrawingsRead read;
    if (const std::optional<double> revision = number(answer.value(u"revision")))
        read.revision = qint64(std::trunc(*revision));
    const QJsonValue value = answer.value(u"value");
    // No stored value means a market without drawings: an empty set with the revision read above,
    // or 0 if none came.
    if (value.isNull() || value.isUndefined())
        co_return read;
    const QJsonObject set = value.toObject();
    const std::optional<double> version = number(set.value(u"version"));
    // Tested before the shape of the set, so a version 2 set with an unknown layout is reported as
    // newer and not as malformed.
    if (value.isObject() && version && *version > 1)
        throw NativeMarketDrawingsUnreadable();
    if (!value.isObject() || !version || *version != 1 || !set.value(u"drawings").isArray())
        throw FormatError(QStringLiteral("Not a set of chart drawings"));
    for (const QJsonValue &drawing : set.value(u"drawings").toArray()) {
        // One odd entry refuses the whole set. Skipping it would make the merge take it for a
        // deletion on the server.
        if (!drawing.isObject())
            throw NativeMarketDrawingsUnreadable();
        read.drawings.append(drawing.toObject());
    }
    co_return read;
}

QCoro::Task<qint64> DezMarketDrawings::write(QString market, qint64 revision, QList<QJsonObject> drawings)
{
    if (!m_api)
        throw StateError(QStringLiteral("The workspace closed."));
    const QJsonObject set{{QStringLiteral("version"), 1}, {QStringLiteral("drawings"), nativeDrawingMapList(drawings)}};
    const QJsonObject body{{QStringLiteral("revision"), revision}, {QStringLiteral("value"), set}};
    QJsonObject answer;
    std::optional<DezApiError> refusal;
    try {
        auto writing = m_api->put(body, DezQuery{{QStringLiteral("key"), documentKey(market)}});
        answer = co_await std::move(writing);
    } catch (const DezApiError &error) {
        // Other statuses leave with their own error; these two are turned into failures that
        // callers can tell apart by type.
        if (error.status() != 409 && error.status() != 413)
            throw;
        refusal = error;
    }
    if (refusal && refusal->status() == 409)
        throw NativeMarketDrawingsConflict();
    if (refusal)
        throw NativeMarketDrawingsRefused(refusal->message());
    if (const std::optional<double> next = number(answer.value(u"revision")))
        co_return qint64(std::trunc(*next));
    // An answer without a numeric revision is taken as one step forward: 7 becomes 8.
    co_return revision + 1;
}

} // namespace dez
