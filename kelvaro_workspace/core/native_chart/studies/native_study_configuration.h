#pragma once

#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/native_chart/model/plot_appearance.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_catalogue.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace dez::chart {

// The normalised value of one input, or FormatError with the input's sentence.
NativeInputValue validateInput(const NativeInputDefinition &input, const QJsonValue &value);

// One study placed on one chart: the catalogue study, a stable identity, its checked input values
// and plot looks, and two display flags. Every instance passed the checks against the catalogue.
class NativeStudyConfiguration {
public:
    using Inputs = QList<QPair<QString, NativeInputValue>>;             // in the definition's order
    using Appearance = QList<QPair<QString, NativePlotAppearance>>;     // in the plot order

    // Checks the inputs, then the appearance, then the id; throws FormatError with the first
    // broken rule. Inputs left out or null take their defaults.
    NativeStudyConfiguration(QString id, QString name, const QJsonObject &inputs = {},
                             const QHash<QString, NativePlotAppearance> &appearance = {}, bool showLabel = true,
                             bool visible = true);

    // Throws FormatError ("Study schema differs" and the checks above) or NativeChartTypeError.
    static NativeStudyConfiguration read(const QJsonObject &json);
    // The stored object, keys in their stored order and the inputs in the definition's.
    OrderedJson toJson() const;
    // The same study, hidden.
    NativeStudyConfiguration copyWith() const;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const Inputs &inputs() const { return m_inputs; }
    const Appearance &appearance() const { return m_appearance; }
    bool showLabel() const { return m_showLabel; }
    bool visible() const { return m_visible; }

    const NativeStudyDefinition *definition() const;
    bool auxiliaryPlots() const;
    QList<QPair<QString, QString>> options() const;
    QList<QPair<QString, double>> numericInputs() const;
    // Equal for two configurations that calculate the same: the name, the inputs and the
    // auxiliary-plots flag.
    QString calculationKey() const;

private:
    QString m_id;
    QString m_name;
    Inputs m_inputs;
    Appearance m_appearance;
    bool m_showLabel = true;
    bool m_visible = true;
};

} // namespace dez::chart
