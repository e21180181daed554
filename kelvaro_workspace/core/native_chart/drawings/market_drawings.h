#pragma once

#include "kelvaro_workspace/core/base/failure.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

namespace dez {

class DezApi;

// The server holds the market's drawings at another revision (409).
class NativeMarketDrawingsConflict : public Failure {
public:
    NativeMarketDrawingsConflict();
};

// The server refused the set (413); the sentence is the server client's.
class NativeMarketDrawingsRefused : public Failure {
public:
    using Failure::Failure;
};

// The server's set was written by a newer version of the program.
class NativeMarketDrawingsUnreadable : public Failure {
public:
    NativeMarketDrawingsUnreadable();
};

// The id of a drawing map as text.
QString nativeDrawingMapId(const QJsonObject &drawing);
// The drawing maps as one JSON list, in their order.
QJsonArray nativeDrawingMapList(const QList<QJsonObject> &drawings);
// The text two versions of a drawing are compared by: the map read back as a drawing and written
// out again (the map's own compact text when it is not a drawing).
QString nativeDrawingCanonicalText(const QJsonObject &drawing);

struct NativeDrawingMerge {
    QList<QJsonObject> drawings;
    int dropped = 0; // over the 1000-drawing limit
};

// The three-way merge by id of this device's set and the server's, with the last synced set as
// the common base: the server's order first, then this device's new drawings, at most 1000. Each
// id is taken once, in the place of its first appearance, with the last map a list holds for it.
NativeDrawingMerge mergeNativeDrawingSets(const QList<QJsonObject> &base, const QList<QJsonObject> &local,
                                          const QList<QJsonObject> &remote);

// One market's drawing set on the server: the workspace document "chart-drawings:" + market.
struct NativeMarketDrawingsRead {
    QList<QJsonObject> drawings;
    qint64 revision = 0;
};

class DezMarketDrawings {
public:
    static constexpr int kMostDrawings = 1000;

    explicit DezMarketDrawings(DezApi *api);

    static QString documentKey(const QString &market);
    // Throws NativeMarketDrawingsUnreadable for a newer or unreadable set, FormatError "Not a set
    // of chart drawings" for anything else, and the server client's own failures.
    QCoro::Task<NativeMarketDrawingsRead> read(QString market);
    // The new revision. Throws NativeMarketDrawingsConflict (409), NativeMarketDrawingsRefused
    // (413) and the server client's other failures.
    QCoro::Task<qint64> write(QString market, qint64 revision, QList<QJsonObject> drawings);

private:
    QPointer<DezApi> m_api;
};

} // namespace dez
