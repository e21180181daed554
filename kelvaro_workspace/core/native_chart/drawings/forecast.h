#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace dez {

class NativeDrawing;

// One bar of price history as a forecast is scored against it.
struct NativeForecastBar {
    double start = 0; // epoch seconds
    double end = 0;
    double high = 0;
    double low = 0;
    double close = 0;

    // Finite, ending after it starts, and closing within its range.
    bool isValid() const;
    friend bool operator==(const NativeForecastBar &, const NativeForecastBar &) = default;
};

enum class NativeForecastOutcome { pending, success, failure, unavailable };

// "NativeForecastOutcome.success" and the like.
QString nativeForecastOutcomeText(NativeForecastOutcome outcome);

// Whether the forecast from the drawing's first anchor to its second came true: only the bar that
// holds the target time decides. Bars in any order; invalid bars count as absent.
NativeForecastOutcome evaluateNativeForecast(const NativeDrawing &drawing, const QList<NativeForecastBar> &bars,
                                             std::optional<double> now);

} // namespace dez
