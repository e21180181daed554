#pragma once

// The plot the drawing tests project into.
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QMetaType>
#include <QStringList>

namespace dez::testing {

// A plot 1000 × 500 where a time is its own x and a price its own y.
inline NativeDrawingViewport identityViewport()
{
    NativeDrawingViewport v;
    v.width = 1000;
    v.height = 500;
    v.x = [](double t) { return t; };
    v.y = [](double p) { return p; };
    return v;
}

inline NativeDrawing testDrawing(const QString &tool, QList<NativeAnchor> anchors, NativeDrawing::Fields fields = {})
{
    return NativeDrawing(QStringLiteral("d1"), tool, std::move(anchors), std::move(fields));
}

// "unavailable", the sentence of the argument error, or empty when the drawing projects.
inline QString projectionFailure(const NativeDrawing &d, const NativeDrawingViewport &v = identityViewport())
{
    try {
        projectNativeDrawing(d, v);
    } catch (const NativeDrawingUnavailable &) {
        return QStringLiteral("unavailable");
    } catch (const NativeChartArgumentError &e) {
        return e.sentence();
    }
    return QString();
}

inline QList<NativePrimitive> ofKind(const QList<NativePrimitive> &primitives, const QString &kind)
{
    QList<NativePrimitive> out;
    for (const NativePrimitive &p : primitives) {
        if (p.kind == kind)
            out.append(p);
    }
    return out;
}

inline QStringList primitiveKinds(const QList<NativePrimitive> &primitives)
{
    QStringList out;
    for (const NativePrimitive &p : primitives)
        out.append(p.kind);
    return out;
}

inline QStringList primitiveTexts(const QList<NativePrimitive> &primitives)
{
    QStringList out;
    for (const NativePrimitive &p : ofKind(primitives, QStringLiteral("text")))
        out.append(p.style.text);
    return out;
}

} // namespace dez::testing

Q_DECLARE_METATYPE(dez::NativeAnchor)
