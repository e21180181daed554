/*
 * Holds the fixed table of studies with their inputs, plots, pane and levels, and the lookups over
 * it. Small builders (whole, real, choice, study) turn short rows into definitions, and
 * makeCatalogue lists the rows in the order they are offered. definitions builds the table once,
 * on first use, and definition and names read that one list. The pointers handed out lead into it,
 * so callers neither own nor free them.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_catalogue.h"

namespace dez::chart {

// The texts are spelt out one by one, so a new enumerator needs its own case here.
QString toString(NativeInputType type)
{
    switch (type) {
    case NativeInputType::integer:
        return QStringLiteral("NativeInputType.integer");
    case NativeInputType::decimal:
        return QStringLiteral("NativeInputType.decimal");
    case NativeInputType::choice:
        return QStringLiteral("NativeInputType.choice");
    }
    // Reached only by a value outside the enumerators, which gives an empty text.
    return {};
}

// Returns a pointer into this definition's own list, valid while that list is unchanged, or null
// when no input has exactly this key. Keys are unique within a study; the first match wins.
const NativeInputDefinition *NativeStudyDefinition::input(QStringView key) const
{
    for (const auto &i : inputs) {
        if (i.key == key)
            return &i;
    }
    return nullptr;
}

namespace {

// Bounds are double because all input types share the fields; the default goes in as qint64, so it
// holds the whole-number alternative. Keys and labels are read as Latin-1.
NativeInputDefinition whole(const char *key, const char *label, qint64 fallback, double min, double max)
{
    return {QString::fromLatin1(key), QString::fromLatin1(label), fallback, NativeInputType::integer, min, max, {}};
}

// A real input; its default keeps the form it is stored in (2 stays the whole number 2, 0.85 a real).
NativeInputDefinition real(const char *key, const char *label, NativeInputValue fallback, double min, double max)
{
    // The type is decimal even when the default is a qint64: the Bollinger multiplier starts as
    // the whole number 2 yet ranges from 0.001 to 50. Code reading such a default must accept both
    // number alternatives.
    return {QString::fromLatin1(key), QString::fromLatin1(label), std::move(fallback), NativeInputType::decimal,
            min, max, {}};
}

// The fallback must be one of the choices, as "close" is in sources() and "SMA" in averageTypes();
// it is not checked here, so a new row has to see to it.
NativeInputDefinition choice(const char *key, const char *label, const char *fallback, QStringList choices)
{
    return {QString::fromLatin1(key), QString::fromLatin1(label), QString::fromLatin1(fallback),
            NativeInputType::choice, 1, 10000, std::move(choices)};
}

QStringList sources()
{
    return {QStringLiteral("open"), QStringLiteral("high"), QStringLiteral("low"), QStringLiteral("close"),
            QStringLiteral("hl2"),  QStringLiteral("hlc3"), QStringLiteral("ohlc4")};
}

// Serves smoothing lines, the Bollinger basis and both MACD averages, so an entry added here is
// offered in all of them.
QStringList averageTypes()
{
    return {QStringLiteral("SMA"), QStringLiteral("EMA"), QStringLiteral("WMA")};
}

// Shared by the simple and the exponential average, so a change reaches both. The weighted average
// lists its three inputs itself, as it has no smoothing line.
QList<NativeInputDefinition> movingAverageInputs()
{
    return {
        whole("length", "Length", 9, 1, 10000),
        choice("source", "Source", "close", sources()),
        whole("offset", "Display offset", 0, -10000, 10000),
        choice("smoothingLine", "Smoothing type", "SMA", averageTypes()),
        whole("smoothingLength", "Smoothing length", 9, 1, 10000),
    };
}

// The optional arguments go by position, so a row with levels must spell out those before them.
// For MACD, "false, false, std::nullopt, {0}" means own pane, no auxiliary plot, no fixed range
// and one line at zero.
NativeStudyDefinition study(const char *name,
                            QList<NativeInputDefinition> inputs,
                            QStringList plots,
                            bool overlay,
                            bool auxiliaryPlots = false,
                            std::optional<std::pair<double, double>> fixedRange = std::nullopt,
                            QList<double> levels = {})
{
    // Filled in the order of the struct's fields. overlay and auxiliaryPlots are both bool, so
    // swapping them would still compile.
    return {QString::fromLatin1(name), std::move(inputs), std::move(plots), overlay, auxiliaryPlots,
            fixedRange,                std::move(levels)};
}

// Row order is the order in which studies are offered, and input order is the settings order, so
// moving a line changes what users see.
QList<NativeStudyDefinition> makeCatalogue()
{
    // The rows with this plot are those that set auxiliaryPlots, and each also has the
    // smoothingLine and smoothingLength inputs. Keep the three together when adding a row.
    const QString smoothed = QStringLiteral("Smoothed MA");
    // Low first, then high; used by the three studies with a fixed scale, whose levels, such as 30
    // and 70, lie inside it.
    const auto percentRange = std::make_pair(0.0, 100.0);
    return {
        study("Moving Average", movingAverageInputs(), {QStringLiteral("MA"), smoothed}, true, true),
        study("Moving Average Exponential", movingAverageInputs(), {QStringLiteral("EMA"), smoothed}, true, true),
        study("Moving Average Weighted",
              {
                  whole("length", "Length", 9, 1, 10000),
                  choice("source", "Source", "close", sources()),
                  whole("offset", "Display offset", 0, -10000, 10000),
              },
              {QStringLiteral("WMA")}, true),
        study("Bollinger Bands",
              {
                  whole("length", "Length", 20, 1, 10000),
                  real("multiplier", "Deviation multiplier", qint64(2), 0.001, 50),
                  whole("offset", "Display offset", 0, -10000, 10000),
                  choice("averageType", "Basis type", "SMA", averageTypes()),
              },
              {QStringLiteral("Basis"), QStringLiteral("Upper"), QStringLiteral("Lower")}, true),
        study("MACD",
              {
                  whole("fast", "Fast length", 12, 1, 2000),
                  whole("slow", "Slow length", 26, 1, 2000),
                  choice("source", "Source", "close", sources()),
                  whole("signal", "Signal length", 9, 1, 50),
                  choice("oscillatorMAType", "Oscillator type", "EMA", averageTypes()),
                  choice("signalLineMAType", "Signal type", "EMA", averageTypes()),
              },
              {QStringLiteral("MACD"), QStringLiteral("Signal"), QStringLiteral("Histogram")}, false, false,
              std::nullopt, {0}),
        study("Relative Strength Index",
              {
                  whole("length", "Length", 14, 1, 2000),
                  choice("smoothingLine", "Smoothing type", "SMA", averageTypes()),
                  whole("smoothingLength", "Smoothing length", 14, 1, 10000),
              },
              {QStringLiteral("RSI"), smoothed}, false, true, percentRange, {30, 70}),
        study("Average True Range", {whole("length", "Length", 14, 1, 2000)}, {QStringLiteral("ATR")}, false),
        study("Standard Deviation", {whole("length", "Length", 5, 1, 10000)}, {QStringLiteral("Deviation")},
              false),
        study("Awesome Oscillator", {}, {QStringLiteral("Awesome Oscillator")}, false, false, std::nullopt, {0}),
        study("Arnaud Legoux Moving Average",
              {
                  whole("length", "Window size", 9, 1, 5000),
                  real("offset", "Gaussian offset", 0.85, 0, 1),
                  real("sigma", "Sigma", qint64(6), 0.001, 10000),
              },
              {QStringLiteral("ALMA")}, true),
        study("Commodity Channel Index",
              {
                  whole("length", "Length", 20, 1, 2000),
                  choice("smoothingLine", "Smoothing type", "SMA", averageTypes()),
                  whole("smoothingLength", "Smoothing length", 20, 1, 10000),
              },
              {QStringLiteral("CCI"), smoothed}, false, true, std::nullopt, {-100, 100}),
        study("On Balance Volume",
              {
                  choice("smoothingLine", "Smoothing type", "SMA", averageTypes()),
                  whole("smoothingLength", "Smoothing length", 9, 1, 10000),
              },
              {QStringLiteral("OBV"), smoothed}, false, true),
        study("Momentum",
              {
                  whole("length", "Length", 10, 1, 2000),
                  choice("source", "Source", "close", sources()),
              },
              {QStringLiteral("Momentum")}, false, false, std::nullopt, {0}),
        study("Rate Of Change", {whole("length", "Length", 9, 1, 10000)}, {QStringLiteral("ROC")}, false, false,
              std::nullopt, {0}),
        study("Stochastic",
              {
                  whole("length", "%K length", 14, 1, 10000),
                  whole("smoothK", "%K smoothing", 1, 1, 10000),
                  whole("smoothD", "%D smoothing", 3, 1, 10000),
              },
              {QStringLiteral("%K"), QStringLiteral("%D")}, false, false, percentRange, {20, 80}),
        study("Stochastic RSI",
              {
                  whole("rsiLength", "RSI length", 14, 1, 10000),
                  whole("length", "Stochastic length", 14, 1, 10000),
                  whole("smoothK", "%K smoothing", 3, 1, 10000),
                  whole("smoothD", "%D smoothing", 3, 1, 10000),
              },
              {QStringLiteral("%K"), QStringLiteral("%D")}, false, false, percentRange, {20, 80}),
    };
}

} // namespace

namespace NativeStudyCatalogue {

const QList<NativeStudyDefinition> &definitions()
{
    // A local static is built once, even when several threads call first together, and stays in
    // place until the program ends. That is what keeps the pointers from definition valid.
    static const QList<NativeStudyDefinition> catalogue = makeCatalogue();
    return catalogue;
}

// Compares names exactly, so "moving average" finds nothing. Callers must be ready for null when
// the name comes from outside the catalogue.
const NativeStudyDefinition *definition(QStringView name)
{
    for (const auto &d : definitions()) {
        if (d.name == name)
            return &d;
    }
    return nullptr;
}

// Makes a new list on each call, which the caller may change without touching the catalogue.
QStringList names()
{
    QStringList out;
    for (const auto &d : definitions())
        out.append(d.name);
    return out;
}

} // namespace NativeStudyCatalogue
} // namespace dez::chart
