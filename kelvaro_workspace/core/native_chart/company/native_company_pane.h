#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// A maker's pane colour: "#RRGGBB" or "#RRGGBBAA" (alpha last), nothing for any other value.
std::optional<QColor> nativeCompanyColor(const QJsonValue &value);

enum class NativeCompanyPlotStyle { line, histogram, circles, area };

// "NativeCompanyPlotStyle.line" and so on.
QString nativeCompanyPlotStyleText(NativeCompanyPlotStyle style);

struct NativeCompanyBand {
    QColor color;
    double value = 0;
};

// A shading between plots[from] and plots[to] of its pane; always two different plots.
struct NativeCompanyFill {
    QColor color;
    int from = 0;
    int to = 0;
};

// One plot of a maker's indicator pane, with one value per chart bar (NaN where it has none), so
// painters read it by bar index.
struct NativeCompanyPlot {
    QString id;
    NativeCompanyPlotStyle style = NativeCompanyPlotStyle::line;
    QColor color;
    double width = 1;          // 0.5 … 6
    QList<QColor> colors;      // the per-bar palette, at most 512
    QList<double> values;      // one per bar
    QList<qint16> colorIndexes; // one palette index per bar, -1 where none; empty without a palette

    // The palette colour stored for the bar, else the base colour.
    QColor colorAt(qsizetype index) const;
};

// One maker's indicator sub-pane of a chart answer. Built once per answer and never changed.
struct NativeCompanyPane {
    QString id;
    QString name;
    QList<NativeCompanyPlot> plots; // 1 … 24
    QList<NativeCompanyBand> bands; // at most 16
    QList<NativeCompanyFill> fills; // at most 8

    // The first four usable panes of the answer's "companyPanes", rows matched to the bars by time
    // ("D" matches the nearest UTC midnight). Never fails: what breaks a rule is left out.
    static QList<NativeCompanyPane> read(const QJsonValue &value, const QList<Bar> &bars, const QJsonValue &timeframe);
};

// The answer's "companyBarColors" as bar index -> colour; a later entry for a bar wins.
QHash<int, QColor> readNativeCompanyBarColors(const QJsonValue &value, const QList<Bar> &bars,
                                              const QJsonValue &timeframe);

} // namespace dez
