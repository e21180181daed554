#pragma once

#include <QString>

#include <optional>

namespace dez {

// What the quick-scalp Bot's essentials compute: layer spacing on gold in dollars, and the lot
// sizes its layers would get.

// Gold's layer spacing is entered in dollars while the contract is gold with an automatic pip size.
bool goldLayerSpacing(const QString &symbol, double pipSizeOverride);
// 150 pips give "1.50"; 155.5 give "1.555".
QString goldDollarsText(double pips);
// The whole number of pips nearest to the dollars (halves away from zero); none when out of reach.
std::optional<qint64> goldDollarsToPips(double dollars);

struct LayerPreview {
    QString sizes;
    std::optional<QString> capNote;
    std::optional<QString> noLayersNote;
};

// The lot of layer `layer` (from 1) for a trade of `base` lots. Stays a double: a large power is
// infinite rather than undefined.
double layerLot(double base, double multiplier, int layer);
// The preview for a lot cap (0: the broker's maximum), a total of layers (0: no limit) and the
// multiplier; none unless the multiplier is above 0 and the total a whole number of at least 0.
std::optional<LayerPreview> layerPreview(double cap, double total, double multiplier);

} // namespace dez
