#pragma once

#include "kelvaro_workspace/core/native_chart/model/native_broker_position.h"

#include <QList>
#include <QString>

#include <optional>

namespace dez {

// The positions the layer offers: those of the chart's broker identity, in order, at most 25.
QList<NativeBrokerPosition> nativeLayerPositions(const QList<NativeBrokerPosition> &positions,
                                                 const NativeChartIdentity &identity);
// The draft's stop or target when the draft is of this very position (same identity and terms).
std::optional<double> nativeDraftValue(const std::optional<NativeProtectionDraft> &draft,
                                       const NativeBrokerPosition &position, NativeProtectionLevel level);
// The broker's own level (0 when none).
double nativeBrokerLevel(const NativeBrokerPosition &position, NativeProtectionLevel level);
// The level the layer shows: the draft's, else the broker's, else a suggestion on the protecting
// side at the larger of 15 % of the visible range and 0.015 % of the entry.
double nativeLevelPrice(const NativeBrokerPosition &position, NativeProtectionLevel level,
                        const std::optional<NativeProtectionDraft> &draft, double lowestVisible, double highestVisible);
// "+12.50 USD", "−3.20 USD" or "P/L unavailable".
QString nativePositionMoney(const NativeBrokerPosition &position);
// The price on the tick grid, halves away from zero, as the double nearest to that multiple of
// the tick's decimal; none for a price no order can carry.
std::optional<double> nativeTickPrice(double price, std::optional<double> tick);
// The tops of labels h high for rows at the given line ys (top first): at least 4 pixels apart,
// from y = 38, pushed up together when the last would reach the plot's bottom less 4.
QList<double> nativePositionLabelTops(const QList<double> &ys, double h, double plotHeight);

} // namespace dez
