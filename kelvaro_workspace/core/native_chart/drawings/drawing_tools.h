#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace dez {

// One row of the drawing tool catalogue.
struct NativeDrawingTool {
    QString id;
    QString label;
    int anchorCount = 0; // points the member places; 0: any number, at least 2, ended by the member
    bool freehand = false;
    friend bool operator==(const NativeDrawingTool &, const NativeDrawingTool &) = default;
};

using NativeDrawingToolGroup = QPair<QString, QList<NativeDrawingTool>>;

// The fixed catalogue: 9 groups, 78 tools, in the order the tool pickers walk.
const QList<NativeDrawingToolGroup> &nativeDrawingTools();
// The catalogue row of a tool id; none for an id outside the catalogue (the cursor, the
// marker and note tools that are drawn but not offered, ids of other versions).
std::optional<NativeDrawingTool> nativeDrawingTool(const QString &id);

const QList<double> &nativeDrawingDefaultLevels(const QString &toolId);
double nativeDrawingDefaultLineWidth(const QString &toolId);
bool isNativeFreehandTool(const QString &toolId);
// The 13 tools whose first geometry version is still drawn the first way.
bool isNativeLegacyGeometryTool(const QString &toolId);
bool isNativeVolumeTool(const QString &toolId);

} // namespace dez
