#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_palette.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez {

// The saved layout of one chart: drawings, study configurations, appearance and toolbar,
// stamped with the chart it belongs to. Immutable and bounded; one deterministic JSON text.
class NativeChartDocument {
public:
    static constexpr int kMaxDrawings = 1000;
    static constexpr int kMaxStudies = 20;
    static constexpr qsizetype kMaxEncodedBytes = 2000000;

    // Throws NativeChartArgumentError: the study checks first ("Chart settings nesting exceeds
    // bound", "Chart settings exceed bound", "Chart settings must be finite JSON values"), then
    // "Invalid owner-scoped bounded chart layout". Each study keeps its keys, and those of every
    // object inside it, in their order.
    NativeChartDocument(QString owner, QString account, QString symbol, QString timeframe,
                        QList<NativeDrawing> drawings, QList<OrderedJson> studies,
                        NativeChartAppearance appearance, NativeDrawingPalette drawingPalette,
                        bool marketDrawings = false);

    NativeChartDocument withDrawings(QList<NativeDrawing> drawings) const;
    QString encode() const;
    // Throws FormatError for an oversize, malformed or foreign text, and whatever the drawing,
    // appearance, palette and constructor checks raise.
    static NativeChartDocument decode(const QString &text, const QString &account, const QString &owner,
                                      const QString &symbol, const QString &timeframe);

    const QString &owner() const { return m_owner; }
    const QString &account() const { return m_account; }
    const QString &symbol() const { return m_symbol; }
    const QString &timeframe() const { return m_timeframe; }
    const QList<NativeDrawing> &drawings() const { return m_drawings; }
    const QList<QJsonObject> &studies() const { return m_studies; }
    const NativeChartAppearance &appearance() const { return m_appearance; }
    const NativeDrawingPalette &drawingPalette() const { return m_drawingPalette; }
    bool marketDrawings() const { return m_marketDrawings; }

private:
    struct Studies {
        QList<QJsonObject> values;
        QList<JsonKeyOrder> orders; // how each was written
    };
    NativeChartDocument(Studies studies, QString owner, QString account, QString symbol, QString timeframe,
                        QList<NativeDrawing> drawings, NativeChartAppearance appearance,
                        NativeDrawingPalette drawingPalette, bool marketDrawings);
    static Studies studiesOf(const QList<OrderedJson> &studies);

    QString m_owner;
    QString m_account;
    QString m_symbol;
    QString m_timeframe;
    QList<NativeDrawing> m_drawings;
    QList<QJsonObject> m_studies;
    QList<JsonKeyOrder> m_studyOrders;
    NativeChartAppearance m_appearance;
    NativeDrawingPalette m_drawingPalette;
    bool m_marketDrawings = false;
};

} // namespace dez
