#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace dez::chart {

enum class NativeInputType { integer, decimal, choice };

// "NativeInputType." followed by the value's name.
QString toString(NativeInputType type);

// A whole number, a real or a text.
using NativeInputValue = std::variant<qint64, double, QString>;

// One typed input of a catalogue study.
struct NativeInputDefinition {
    QString key;      // the key in configurations, numeric inputs and options
    QString label;    // shown in the settings dialog and in validation messages
    NativeInputValue defaultValue;
    NativeInputType type = NativeInputType::integer;
    double min = 1;   // inclusive; choice inputs carry 1 and 10,000, which validation ignores
    double max = 10000;
    QStringList choices; // empty for numeric inputs

    friend bool operator==(const NativeInputDefinition &, const NativeInputDefinition &) = default;
};

// One row of the study catalogue: the inputs, plots and pane of a study.
struct NativeStudyDefinition {
    QString name;
    QList<NativeInputDefinition> inputs; // in settings-dialog and stored order
    QStringList plots;                   // in drawing and appearance order
    bool overlay = false;                // drawn on the price pane by default
    bool auxiliaryPlots = false;         // offers the optional "Smoothed MA" plot
    std::optional<std::pair<double, double>> fixedRange; // low, high of the study's own pane
    QList<double> levels;                // horizontal lines across the study's pane

    const NativeInputDefinition *input(QStringView key) const;

    friend bool operator==(const NativeStudyDefinition &, const NativeStudyDefinition &) = default;
};

// The fixed, ordered catalogue of the studies that take typed settings.
namespace NativeStudyCatalogue {
// Every definition, in catalogue order (the order in which the chart offers studies).
const QList<NativeStudyDefinition> &definitions();
// The definition of exactly this name (case-sensitive), or none.
const NativeStudyDefinition *definition(QStringView name);
// The names, in catalogue order.
QStringList names();
} // namespace NativeStudyCatalogue

} // namespace dez::chart
